#include "model/TranscriptSegment.h"

#include "model/RecordJson.h"
#include "model/TimeText.h"

QString TranscriptSegment::formattedTimestamp() const
{
    return timetext::minutesSeconds(timestamp);
}

QJsonObject TranscriptSegment::toJson() const
{
    QJsonObject o{{QStringLiteral("id"), recordjson::formatUuid(id)},
                  {QStringLiteral("timestamp"), timestamp},
                  {QStringLiteral("text"), text}};
    if (speaker)
        o.insert(QStringLiteral("speaker"), *speaker);
    return o;
}

TranscriptSegment TranscriptSegment::fromJson(const QJsonValue &value)
{
    const QJsonObject o = recordjson::object(value, "transcript segment");
    return TranscriptSegment{.id = recordjson::uuid(o, "id"),
                             .timestamp = recordjson::number(o, "timestamp"),
                             .text = recordjson::string(o, "text"),
                             .speaker = recordjson::optionalString(o, "speaker")};
}
