#pragma once

#include <QCoro/QCoroTask>
#include <QDeadlineTimer>
#include <QFuture>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// The session token in the desktop keyring (Secret Service through QtKeychain): one item,
// service "app.vantrell.auth", key "authToken", the token as UTF-8. Nothing is cached: every read
// asks the keyring. QtKeychain's plain-text fallback is never used; when the keyring refuses a
// write the token lives in this object's memory for the rest of the session, never on disk.
// Keyring failures are logged without the value; only a removal that leaves the token stored is
// reported to its caller. A read, write or removal still running when the store is destroyed
// finishes on its own and touches nothing freed. The keyring is spoken to on a thread of its own,
// one for every store, in the order asked.
class TokenStore
{
public:
    static TokenStore &shared();

    explicit TokenStore(QString service = QStringLiteral("app.vantrell.auth"),
                        QString key = QStringLiteral("authToken"));

    // The stored token; none when there is no item, the keyring fails, or the bytes are not
    // valid UTF-8.
    QCoro::Task<std::optional<QString>> read();
    // Starts reading now, before anyone asks, so the keyring's answer arrives while the caller
    // does other work; the next read() takes it unless a write or removal came in between. Does
    // nothing before the application object exists: the keyring's thread needs it.
    void startReading();
    // Replaces the stored token.
    QCoro::Task<> write(QString token);
    // Deletes the stored token. Throws KeyringError when the keyring keeps it: it refused the
    // delete, or the item is still there afterwards (a locked collection keeps its items while
    // QtKeychain reports the delete as done). A token that only this object holds is read until
    // the delete has succeeded, and kept where it throws.
    QCoro::Task<> remove();

    // Waits until the keyring has answered every write and removal asked for so far, by any
    // store, or until the deadline; false when the deadline came first. A sign-out just before
    // the quit must reach the keyring, or the next start is signed in again. Reads are not waited
    // for: nothing is lost with one.
    static bool finishChanges(QDeadlineTimer deadline);

private:
    // Whether the keyring still holds an item after a delete.
    enum class Leftover { none, unlocked, locked, unknown };

    // What the keyring said to one job.
    struct KeyringAnswer
    {
        int error = 0;
        QString errorString;
        QByteArray data;
        Leftover left = Leftover::unknown;
    };

    // Shared with the operations that run, so they outlive the store.
    struct State
    {
        QString service;
        QString key;
        std::optional<QString> sessionOnly;
        bool readFailureLogged = false;
        std::optional<QFuture<KeyringAnswer>> earlyRead;
    };
    struct Reply;

    // Runs one job of the given kind on the keyring's thread; prepare sets what the kind needs.
    template<typename Job>
    static QFuture<KeyringAnswer> ask(const State &state, std::function<void(Job &)> prepare = {});
    // Asks the Secret Service on the keyring's thread; unknown when it does not answer.
    static Leftover leftover(const QString &service, const QString &key);

    std::shared_ptr<State> m_state;
};
