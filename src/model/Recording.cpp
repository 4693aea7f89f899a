#include "model/Recording.h"

#include "model/DateText.h"
#include "model/RecordJson.h"
#include "model/RecordDecodingError.h"
#include "model/TimeText.h"

#include <QJsonArray>

QString Recording::formattedDate() const
{
    return DateText::mediumDateShortTime(date);
}

QString Recording::formattedDuration() const
{
    return timetext::hoursMinutesSeconds(duration);
}

QString Recording::fullTranscript() const
{
    QStringList lines;
    lines.reserve(transcriptSegments.size());
    for (const TranscriptSegment &s : transcriptSegments) {
        QString line = u'[' + s.formattedTimestamp() + QStringLiteral("] ");
        if (s.speaker)
            line += u'[' + *s.speaker + QStringLiteral("] ");
        line += s.text;
        lines.append(line);
    }
    return lines.join(u'\n');
}

Recording Recording::fromJson(const QJsonValue &value)
{
    const QJsonObject o = recordjson::object(value, "recording");
    const auto status = recordingStatusFromRawValue(recordjson::string(o, "status"));
    if (!status)
        throw RecordDecodingError(QStringLiteral("member \"status\" is not a known status"));
    Recording r{.id = recordjson::uuid(o, "id"),
                .title = recordjson::string(o, "title"),
                .date = recordjson::date(o, "date"),
                .duration = recordjson::number(o, "duration"),
                .audioFileName = recordjson::string(o, "audioFileName"),
                .status = *status,
                .transcriptSegments = {},
                .summary = recordjson::optionalString(o, "summary"),
                .participants = {}};
    const QJsonArray segments = recordjson::array(o, "transcriptSegments");
    r.transcriptSegments.reserve(segments.size());
    for (const QJsonValue &s : segments)
        r.transcriptSegments.append(TranscriptSegment::fromJson(s));
    for (const QJsonValue &p : recordjson::array(o, "participants"))
        r.participants.append(Participant::fromJson(p));
    return r;
}
