#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QUuid>

#include <optional>

struct Recording;

// Strict readers and the date form shared by the stored records.
namespace recordjson {

// The list as recordings.json holds it: indented, members of every object in key order,
// optional members left out when absent. Fails, naming the cause in `problem`, when a number is
// not finite (a null in its place would make the file unreadable).
std::optional<QByteArray> encodeRecordings(const QList<Recording> &recordings, QString *problem);

// Dates are written as whole seconds in UTC with "Z".
QString formatDate(const QDateTime &date);
// Accepts "yyyy-MM-ddTHH:mm:ss" with "Z" or a numeric offset; nothing else (no fraction).
std::optional<QDateTime> parseDate(const QString &text);
// Upper-case 36-character form.
QString formatUuid(const QUuid &id);

// Each throws RecordDecodingError naming the member when it is missing, null or of another type.
QJsonObject object(const QJsonValue &value, const char *what);
QString string(const QJsonObject &o, const char *key);
double number(const QJsonObject &o, const char *key);
bool boolean(const QJsonObject &o, const char *key);
QUuid uuid(const QJsonObject &o, const char *key);
QDateTime date(const QJsonObject &o, const char *key);
QJsonArray array(const QJsonObject &o, const char *key);
// Missing or null reads as absent.
std::optional<QString> optionalString(const QJsonObject &o, const char *key);

}
