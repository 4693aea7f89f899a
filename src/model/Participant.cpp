#include "model/Participant.h"

#include "model/RecordJson.h"

QJsonObject Participant::toJson() const
{
    return QJsonObject{{QStringLiteral("id"), recordjson::formatUuid(id)},
                       {QStringLiteral("name"), name},
                       {QStringLiteral("isDetectedByAI"), isDetectedByAI}};
}

Participant Participant::fromJson(const QJsonValue &value)
{
    const QJsonObject o = recordjson::object(value, "participant");
    return Participant{.id = recordjson::uuid(o, "id"),
                       .name = recordjson::string(o, "name"),
                       .isDetectedByAI = recordjson::boolean(o, "isDetectedByAI")};
}
