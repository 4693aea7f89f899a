#pragma once

#include "backend/UserProfile.h"

#include <QJsonObject>
#include <QString>

// The answer of sign-up and sign-in.
struct AuthResponse
{
    QString token;
    UserProfile user;

    static AuthResponse fromJson(const QJsonObject &o);
};
