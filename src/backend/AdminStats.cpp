/*
 * Builds the admin panel's counters from one JSON object, reading each integer by its wire name.
 */
#include "backend/AdminStats.h"

#include "backend/WireJson.h"

AdminStats AdminStats::fromJson(const QJsonObject &o)
{
    return AdminStats{
        .total_users = wirejson::integer(o, "total_users"),
        .total_recordings = wirejson::integer(o, "total_recordings"),
        .new_users_7d = wirejson::integer(o, "new_users_7d"),
    };
}
