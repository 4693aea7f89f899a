#pragma once

#include <QJsonObject>
#include <QMetaType>
#include <QString>

#include <optional>

// The signed-in user as the backend describes it.
struct UserProfile
{
    qint64 id = 0;
    QString email;
    QString name;
    QString role;

    // Exactly "admin": letter case counts and nothing is trimmed.
    bool isAdmin() const { return role == QLatin1String("admin"); }

    // Throws APIError::decodingError() unless every member is present with its type.
    static UserProfile fromJson(const QJsonObject &o);

    friend bool operator==(const UserProfile &, const UserProfile &) = default;
};

Q_DECLARE_METATYPE(UserProfile)
Q_DECLARE_METATYPE(std::optional<UserProfile>)
