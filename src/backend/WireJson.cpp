/*
 * Reads backend answers into Qt JSON values and throws APIError::decodingError() on anything off
 * the expected shape. Each keyed reader first goes through the shared required() lookup, which
 * treats a missing and a null member alike, and then checks the JSON type. optionalString skips
 * that lookup, so a missing member is allowed there.
 */
#include "backend/WireJson.h"

#include "backend/APIError.h"

#include <QJsonDocument>
#include <QJsonParseError>

#include <cmath>

namespace wirejson {

namespace {
QJsonValue required(const QJsonObject &o, const char *key)
{
    const QJsonValue v = o.value(QLatin1String(key));
    // A JSON null fails just as a missing key does, so callers never get a null QJsonValue.
    if (v.isUndefined() || v.isNull())
        throw APIError::decodingError();
    return v;
}
}

QJsonObject parseObject(const QByteArray &bytes)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    // Valid JSON whose top level is an array or a plain value is rejected too.
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        throw APIError::decodingError();
    return doc.object();
}

QJsonObject object(const QJsonValue &value)
{
    if (!value.isObject())
        throw APIError::decodingError();
    return value.toObject();
}

QJsonObject object(const QJsonObject &o, const char *key)
{
    return object(required(o, key));
}

QString string(const QJsonObject &o, const char *key)
{
    const QJsonValue v = required(o, key);
    if (!v.isString())
        throw APIError::decodingError();
    return v.toString();
}

qint64 integer(const QJsonObject &o, const char *key)
{
    const QJsonValue v = required(o, key);
    if (!v.isDouble())
        throw APIError::decodingError();
    const double d = v.toDouble();
    // 2^63 is exactly representable; anything at or beyond it does not fit.
    if (!std::isfinite(d) || std::trunc(d) != d || std::fabs(d) >= 9223372036854775808.0)
        throw APIError::decodingError();
    // Here d already holds a whole number within range: 3.0 gives 3, while 3.5 and 1e19 were
    // thrown out above.
    return v.toInteger(static_cast<qint64>(d));
}

QJsonArray array(const QJsonObject &o, const char *key)
{
    const QJsonValue v = required(o, key);
    if (!v.isArray())
        throw APIError::decodingError();
    return v.toArray();
}

std::optional<QString> optionalString(const QJsonObject &o, const char *key)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    if (!v.isString())
        throw APIError::decodingError();
    return v.toString();
}

}
