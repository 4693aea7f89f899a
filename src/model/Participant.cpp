/*
 * Reads a Participant from a stored JSON object through the recordjson helpers, taking its id,
 * name and isDetectedByAI members.
 */
#include "model/Participant.h"

#include "model/RecordJson.h"

Participant Participant::fromJson(const QJsonValue &value)
{
    const QJsonObject o = recordjson::object(value, "participant");
    return Participant{.id = recordjson::uuid(o, "id"),
                       .name = recordjson::string(o, "name"),
                       .isDetectedByAI = recordjson::boolean(o, "isDetectedByAI")};
}
