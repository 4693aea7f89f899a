#pragma once

#include "StandinServer.h"

#include "backend/APIService.h"
#include "backend/AuthService.h"
#include "backend/TokenStore.h"

#include <QString>

namespace vantrell::test {

inline const QString kEmail = QStringLiteral("ada@example.com");
inline const QString kPassword = QStringLiteral("correct horse");

// A session of its own against a fresh stand-in that knows one account, Ada. The server is
// declared first so the client's connections close before it stops.
struct AccountSession
{
    explicit AccountSession(TokenStore &tokens) : api(server.baseURL(), tokens), auth(api)
    {
        adaId = server.addUser(kEmail, kPassword, QStringLiteral("Ada"));
    }

    int requestsTo(const QString &path) const
    {
        int n = 0;
        for (const standin::ReceivedRequest &r : server.requests())
            n += r.path == path;
        return n;
    }

    StandinServer server;
    APIService api;
    AuthService auth;
    qint64 adaId = 0;
};

}
