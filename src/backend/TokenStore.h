#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>
#include <optional>

namespace QKeychain {
class Job;
}

// The session token in the desktop keyring (Secret Service through QtKeychain): one item,
// service "app.vantrell.auth", key "authToken", the token as UTF-8. Nothing is cached: every read
// asks the keyring. QtKeychain's plain-text fallback is never used; when the keyring refuses a
// write the token lives in this object's memory for the rest of the session, never on disk.
// Keyring failures are logged without the value and reported to no caller. A read, write or
// removal still running when the store is destroyed finishes on its own and touches nothing freed.
class TokenStore
{
public:
    static TokenStore &shared();

    explicit TokenStore(QString service = QStringLiteral("app.vantrell.auth"),
                        QString key = QStringLiteral("authToken"));

    // The stored token; none when there is no item, the keyring fails, or the bytes are not
    // valid UTF-8.
    QCoro::Task<std::optional<QString>> read();
    // Replaces the stored token.
    QCoro::Task<> write(QString token);
    QCoro::Task<> remove();

private:
    // Shared with the operations that run, so they outlive the store.
    struct State
    {
        QString service;
        QString key;
        std::optional<QString> sessionOnly;
        bool readFailureLogged = false;
    };

    static QCoro::Task<> run(QKeychain::Job *job);

    std::shared_ptr<State> m_state;
};
