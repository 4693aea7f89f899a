#include "model/TranscriptSegment.h"

#include "model/RecordJson.h"
#include "model/TimeText.h"

QString TranscriptSegment::formattedTimestamp() const
{
    return timetext::minutesSeconds(timestamp);
}

TranscriptSegment TranscriptSegment::fromJson(const QJsonValue &value)
{
    const QJsonObject o = recordjson::object(value, "transcript segment");
    return TranscriptSegment{.id = recordjson::uuid(o, "id"),
                             .timestamp = recordjson::number(o, "timestamp"),
                             .text = recordjson::string(o, "text"),
                             .speaker = recordjson::optionalString(o, "speaker")};
}
