#include "model/RecordJson.h"

#include "model/RecordDecodingError.h"

#include <QJsonArray>
#include <QRegularExpression>

namespace recordjson {

namespace {
[[noreturn]] void fail(const char *key, const char *problem)
{
    throw RecordDecodingError(QStringLiteral("member \"%1\" %2")
                                  .arg(QLatin1String(key), QLatin1String(problem)));
}

QJsonValue required(const QJsonObject &o, const char *key)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined())
        fail(key, "is missing");
    if (v.isNull())
        fail(key, "is null");
    return v;
}
}

QString formatDate(const QDateTime &date)
{
    return QDateTime::fromSecsSinceEpoch(date.toSecsSinceEpoch(), Qt::UTC).toString(Qt::ISODate);
}

std::optional<QDateTime> parseDate(const QString &text)
{
    static const QRegularExpression form(
        QStringLiteral("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}(Z|[+-]\\d{2}:?\\d{2})$"));
    if (!form.match(text).hasMatch())
        return std::nullopt;
    const QDateTime d = QDateTime::fromString(text, Qt::ISODate);
    if (!d.isValid())
        return std::nullopt;
    return d.toUTC();
}

QString formatUuid(const QUuid &id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

QJsonObject object(const QJsonValue &value, const char *what)
{
    if (!value.isObject())
        throw RecordDecodingError(QStringLiteral("%1 is not an object").arg(QLatin1String(what)));
    return value.toObject();
}

QString string(const QJsonObject &o, const char *key)
{
    const QJsonValue v = required(o, key);
    if (!v.isString())
        fail(key, "is not a string");
    return v.toString();
}

double number(const QJsonObject &o, const char *key)
{
    const QJsonValue v = required(o, key);
    if (!v.isDouble())
        fail(key, "is not a number");
    return v.toDouble();
}

bool boolean(const QJsonObject &o, const char *key)
{
    const QJsonValue v = required(o, key);
    if (!v.isBool())
        fail(key, "is not true or false");
    return v.toBool();
}

QUuid uuid(const QJsonObject &o, const char *key)
{
    static const QRegularExpression form(QStringLiteral(
        "^[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}$"));
    const QString text = string(o, key);
    if (!form.match(text).hasMatch())
        fail(key, "is not a UUID");
    return QUuid::fromString(text);
}

QDateTime date(const QJsonObject &o, const char *key)
{
    const auto d = parseDate(string(o, key));
    if (!d)
        fail(key, "is not an ISO 8601 date");
    return *d;
}

QJsonArray array(const QJsonObject &o, const char *key)
{
    const QJsonValue v = required(o, key);
    if (!v.isArray())
        fail(key, "is not an array");
    return v.toArray();
}

std::optional<QString> optionalString(const QJsonObject &o, const char *key)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    if (!v.isString())
        fail(key, "is not a string");
    return v.toString();
}

}
