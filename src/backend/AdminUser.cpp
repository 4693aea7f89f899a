/*
 * Turns JSON answers into AdminUser records: one object field by field, or a list answer element
 * by element through that same single-record path.
 */
#include "backend/AdminUser.h"

#include "backend/WireJson.h"

AdminUser AdminUser::fromJson(const QJsonObject &o)
{
    return AdminUser{
        .id = wirejson::integer(o, "id"),
        .email = wirejson::string(o, "email"),
        .name = wirejson::string(o, "name"),
        .role = wirejson::string(o, "role"),
        .recordings_count = wirejson::integer(o, "recordings_count"),
        .created_at = wirejson::optionalString(o, "created_at"),
    };
}

QList<AdminUser> AdminUser::listFromJson(const QJsonObject &o)
{
    QList<AdminUser> users;
    // The list is read from the object's "users" member, and each element is taken as an object
    // before fromJson reads it.
    const QJsonArray list = wirejson::array(o, "users");
    // Reserving the array's size first keeps the list from reallocating while elements are
    // appended.
    users.reserve(list.size());
    for (const QJsonValue &element : list)
        users.append(fromJson(wirejson::object(element)));
    return users;
}
