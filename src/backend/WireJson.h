#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

// Strict readers of the backend's answers. Each throws APIError::decodingError() when a required
// member is missing, null or of another JSON type; members nobody asks for are ignored.
namespace wirejson {

// The whole answer as one JSON object.
QJsonObject parseObject(const QByteArray &bytes);
QJsonObject object(const QJsonValue &value);
QJsonObject object(const QJsonObject &o, const char *key);
QString string(const QJsonObject &o, const char *key);
// A JSON number without a fractional part that fits 64 bits.
qint64 integer(const QJsonObject &o, const char *key);
QJsonArray array(const QJsonObject &o, const char *key);
// Missing or null reads as absent; any other type fails.
std::optional<QString> optionalString(const QJsonObject &o, const char *key);

}
