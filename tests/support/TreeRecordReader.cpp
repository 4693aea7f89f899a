/*
 * Decodes a JSON array of recordings by first parsing all the bytes into Qt's document tree and
 * then building each Recording from its object. The small readers in the unnamed namespace each
 * fetch one member of one type. On failure they throw RecordDecodingError, naming the member and
 * its problem. recording() builds its transcript segments and participants through segment() and
 * participant(). The first fault anywhere ends the whole read, so the caller gets either every
 * record or an exception, never a partial list.
 */
#include "TreeRecordReader.h"

#include "model/RecordDecodingError.h"
#include "model/RecordJson.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace vantrell::test {

namespace {
[[noreturn]] void fail(const char *key, const char *problem)
{
    throw RecordDecodingError(QStringLiteral("member \"%1\" %2").arg(QLatin1String(key), QLatin1String(problem)));
}

// Tells a missing member from a null one in the message. Every reader of a required member passes
// through here before checking the type.
QJsonValue required(const QJsonObject &o, const char *key)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined())
        fail(key, "is missing");
    if (v.isNull())
        fail(key, "is null");
    return v;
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

// Any JSON number passes, whole or fractional: a timestamp of 12 and one of 12.5 both read.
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
    // The pattern is checked before QUuid::fromString, which also accepts a braced form. Here only
    // the bare 8-4-4-4-12 hex form passes, so a braced one is refused.
    static const QRegularExpression form(
        QStringLiteral("^[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}$"));
    const QString text = string(o, key);
    if (!form.match(text).hasMatch())
        fail(key, "is not a UUID");
    return QUuid::fromString(text);
}

QDateTime date(const QJsonObject &o, const char *key)
{
    // parseDate reports unreadable text by returning an empty optional, which becomes the ISO 8601
    // fault here.
    const auto d = recordjson::parseDate(string(o, key));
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

// An absent member and a null one both give no value. Any other non-string type is still a fault,
// unlike a missing optional.
std::optional<QString> optionalString(const QJsonObject &o, const char *key)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    if (!v.isString())
        fail(key, "is not a string");
    return v.toString();
}

TranscriptSegment segment(const QJsonValue &value)
{
    const QJsonObject o = object(value, "transcript segment");
    return TranscriptSegment{.id = uuid(o, "id"),
                             .timestamp = number(o, "timestamp"),
                             .text = string(o, "text"),
                             .speaker = optionalString(o, "speaker")};
}

Participant participant(const QJsonValue &value)
{
    const QJsonObject o = object(value, "participant");
    return Participant{.id = uuid(o, "id"), .name = string(o, "name"), .isDetectedByAI = boolean(o, "isDetectedByAI")};
}

Recording recording(const QJsonValue &value)
{
    const QJsonObject o = object(value, "recording");
    // The status is read and checked before any other member of the record, so a bad status
    // decides the error even when later members are also wrong.
    const auto status = recordingStatusFromRawValue(string(o, "status"));
    if (!status)
        throw RecordDecodingError(QStringLiteral("member \"status\" is not a known status"));
    Recording r{.id = uuid(o, "id"),
                .title = string(o, "title"),
                .date = date(o, "date"),
                .duration = number(o, "duration"),
                .audioFileName = string(o, "audioFileName"),
                .status = *status,
                .transcriptSegments = {},
                .summary = optionalString(o, "summary"),
                .participants = {}};
    // Members are read in the order written, so the first bad one decides the message. Segments
    // are reserved up front because their count is known from the array.
    const QJsonArray segments = array(o, "transcriptSegments");
    r.transcriptSegments.reserve(segments.size());
    for (const QJsonValue &s : segments)
        r.transcriptSegments.append(segment(s));
    for (const QJsonValue &p : array(o, "participants"))
        r.participants.append(participant(p));
    return r;
}
}

QList<Recording> readRecordingsThroughTree(const QByteArray &bytes)
{
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &parseError);
    // Qt's own parse message passes through unchanged as the error text.
    if (parseError.error != QJsonParseError::NoError)
        throw RecordDecodingError(parseError.errorString());
    // A top-level object or scalar is refused, even when it is valid JSON.
    if (!doc.isArray())
        throw RecordDecodingError(QStringLiteral("the file holds no list"));
    const QJsonArray array = doc.array();
    QList<Recording> recordings;
    recordings.reserve(array.size());
    for (const QJsonValue &v : array)
        recordings.append(recording(v));
    return recordings;
}

}
