/*
 * Builds a UserProfile from one backend JSON object, reading every member strictly through the
 * wirejson readers.
 */
#include "backend/UserProfile.h"

#include "backend/WireJson.h"

UserProfile UserProfile::fromJson(const QJsonObject &o)
{
    return UserProfile{
        .id = wirejson::integer(o, "id"),
        .email = wirejson::string(o, "email"),
        .name = wirejson::string(o, "name"),
        .role = wirejson::string(o, "role"),
    };
}
