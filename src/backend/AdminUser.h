#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// One user as the admin panel lists it; two records with the same id are the same user.
struct AdminUser
{
    qint64 id = 0;
    QString email;
    QString name;
    QString role;
    qint64 recordings_count = 0;
    // The server's own text, never parsed.
    std::optional<QString> created_at;

    bool isAdmin() const { return role == QLatin1String("admin"); }

    static AdminUser fromJson(const QJsonObject &o);
    // The "users" array of the list answer, in server order; one bad element fails all.
    static QList<AdminUser> listFromJson(const QJsonObject &o);

    friend bool operator==(const AdminUser &, const AdminUser &) = default;
};
