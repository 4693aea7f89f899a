/*
 * Reads a sign-in answer: its token, and its nested "user" object as a UserProfile.
 */
#include "backend/AuthResponse.h"

#include "backend/WireJson.h"

AuthResponse AuthResponse::fromJson(const QJsonObject &o)
{
    return AuthResponse{
        .token = wirejson::string(o, "token"),
        .user = UserProfile::fromJson(wirejson::object(o, "user")),
    };
}
