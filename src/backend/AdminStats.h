#pragma once

#include <QJsonObject>

// The counters the admin panel shows.
struct AdminStats
{
    qint64 total_users = 0;
    qint64 total_recordings = 0;
    qint64 new_users_7d = 0;

    static AdminStats fromJson(const QJsonObject &o);

    friend bool operator==(const AdminStats &, const AdminStats &) = default;
};
