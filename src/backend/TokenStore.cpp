#include "backend/TokenStore.h"

#include "backend/KeyringError.h"

#include <qt6keychain/keychain.h>

#include <QCoreApplication>
#include <QCoroFuture>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDeadlineTimer>
#include <QLoggingCategory>
#include <QPromise>
#include <QStringDecoder>
#include <QThread>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <type_traits>
#include <utility>

Q_LOGGING_CATEGORY(lcTokenStore, "com.vantrell.app.TokenStore")

namespace {
// A Secret Service that takes longer to list its items is taken as not answering.
constexpr int searchTimeoutMs = 3000;

// The keyring's thread: its event loop carries every job and the keyring's answers, so the key
// exchange and the decryption never hold up the window's thread. Made once the application object
// exists (an event loop needs it) and stopped with it.
QThread *keyringThread = nullptr;

// Writes and removals asked for and not answered yet, of every store. Never destroyed: an answer
// may come while the process ends.
struct PendingChanges
{
    std::mutex mutex;
    std::condition_variable answered;
    int count = 0;
};

PendingChanges &pendingChanges()
{
    static PendingChanges *const changes = new PendingChanges;
    return *changes;
}

QObject *keyringContext()
{
    static QObject *const context = [] {
        keyringThread = new QThread;
        keyringThread->setObjectName(QStringLiteral("keyring"));
        auto *object = new QObject;
        object->moveToThread(keyringThread);
        keyringThread->start();
        qAddPostRoutine([] {
            keyringThread->quit();
            // A keyring that hangs must not hold the quit up for long.
            keyringThread->wait(QDeadlineTimer(2000));
        });
        return object;
    }();
    return context;
}
}

// The answer to one job; a job that never ran, as when its thread stopped first, answers with an
// error instead of leaving its caller waiting.
struct TokenStore::Reply
{
    QPromise<KeyringAnswer> promise;
    bool answered = false;
    // A write or removal: counted until it is answered.
    bool change = false;

    explicit Reply(bool isChange) : change(isChange)
    {
        promise.start();
        if (change) {
            std::lock_guard lock(pendingChanges().mutex);
            ++pendingChanges().count;
        }
    }
    ~Reply()
    {
        if (!answered)
            answer({.error = QKeychain::OtherError, .errorString = QStringLiteral("the keyring's thread has stopped")});
    }
    void answer(KeyringAnswer answer)
    {
        promise.addResult(std::move(answer));
        promise.finish();
        answered = true;
        if (std::exchange(change, false)) {
            PendingChanges &changes = pendingChanges();
            std::lock_guard lock(changes.mutex);
            --changes.count;
            changes.answered.notify_all();
        }
    }
};

template<typename Job>
QFuture<TokenStore::KeyringAnswer> TokenStore::ask(const State &state, std::function<void(Job &)> prepare)
{
    auto reply = std::make_shared<Reply>(!std::is_same_v<Job, QKeychain::ReadPasswordJob>);
    QFuture<KeyringAnswer> answer = reply->promise.future();
    QMetaObject::invokeMethod(
        keyringContext(),
        [reply, service = state.service, key = state.key, prepare = std::move(prepare)] {
            // Deletes itself once it has finished.
            auto *job = new Job(service);
            job->setInsecureFallback(false);
            job->setKey(key);
            if (prepare)
                prepare(*job);
            // Some failures (no backend at all) finish inside start(): connected first.
            QObject::connect(job, &QKeychain::Job::finished, job, [reply, job, service, key] {
                KeyringAnswer done{.error = job->error(), .errorString = job->errorString()};
                if constexpr (std::is_same_v<Job, QKeychain::ReadPasswordJob>)
                    done.data = job->binaryData();
                if constexpr (std::is_same_v<Job, QKeychain::DeletePasswordJob>)
                    done.left = leftover(service, key);
                reply->answer(std::move(done));
            });
            job->start();
        },
        Qt::QueuedConnection);
    return answer;
}

TokenStore::Leftover TokenStore::leftover(const QString &service, const QString &key)
{
    [[maybe_unused]] static const bool registered = [] {
        qDBusRegisterMetaType<QMap<QString, QString>>();
        return true;
    }();
    QDBusMessage search = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.secrets"), QStringLiteral("/org/freedesktop/secrets"),
        QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("SearchItems"));
    // QtKeychain names the key "user" and the service "server".
    search << QVariant::fromValue(
        QMap<QString, QString>{{QStringLiteral("server"), service}, {QStringLiteral("user"), key}});
    const QDBusMessage found = QDBusConnection::sessionBus().call(search, QDBus::Block, searchTimeoutMs);
    if (found.type() != QDBusMessage::ReplyMessage || found.arguments().size() != 2)
        return Leftover::unknown;
    if (!qdbus_cast<QList<QDBusObjectPath>>(found.arguments().at(1)).isEmpty())
        return Leftover::locked;
    if (!qdbus_cast<QList<QDBusObjectPath>>(found.arguments().at(0)).isEmpty())
        return Leftover::unlocked;
    return Leftover::none;
}

TokenStore &TokenStore::shared()
{
    static TokenStore *const instance = new TokenStore;
    return *instance;
}

TokenStore::TokenStore(QString service, QString key)
    : m_state(std::make_shared<State>(State{.service = std::move(service), .key = std::move(key)}))
{}

bool TokenStore::finishChanges(QDeadlineTimer deadline)
{
    PendingChanges &changes = pendingChanges();
    std::unique_lock lock(changes.mutex);
    const auto allAnswered = [&changes] { return changes.count == 0; };
    if (deadline.isForever()) {
        changes.answered.wait(lock, allAnswered);
        return true;
    }
    return changes.answered.wait_for(lock, deadline.remainingTimeAsDuration(), allAnswered);
}

void TokenStore::startReading()
{
    if (!QCoreApplication::instance())
        return;
    if (!m_state->sessionOnly && !m_state->earlyRead)
        m_state->earlyRead = ask<QKeychain::ReadPasswordJob>(*m_state);
}

QCoro::Task<std::optional<QString>> TokenStore::read()
{
    const std::shared_ptr<State> state = m_state;
    // A copy: QCoro moves from an lvalue given to co_return.
    if (state->sessionOnly)
        co_return QString(*state->sessionOnly);
    QFuture<KeyringAnswer> pending =
        state->earlyRead ? *std::exchange(state->earlyRead, std::nullopt) : ask<QKeychain::ReadPasswordJob>(*state);
    const KeyringAnswer answer = co_await pending;
    if (answer.error != QKeychain::NoError) {
        // Every request reads the token: say it once, not on each one.
        if (answer.error != QKeychain::EntryNotFound && !state->readFailureLogged)
            qCWarning(lcTokenStore, "cannot read the session token from the keyring: %s",
                      qPrintable(answer.errorString));
        state->readFailureLogged = answer.error != QKeychain::EntryNotFound;
        co_return std::nullopt;
    }
    state->readFailureLogged = false;
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString token = utf8(answer.data);
    if (utf8.hasError())
        co_return std::nullopt;
    co_return token;
}

QCoro::Task<> TokenStore::write(QString token)
{
    const std::shared_ptr<State> state = m_state;
    // An earlier read would answer with what is replaced now.
    state->earlyRead.reset();
    QFuture<KeyringAnswer> pending =
        ask<QKeychain::WritePasswordJob>(*state, [token](QKeychain::WritePasswordJob &job) { job.setTextData(token); });
    const KeyringAnswer answer = co_await pending;
    if (answer.error == QKeychain::NoError) {
        state->sessionOnly.reset();
        co_return;
    }
    qCWarning(lcTokenStore,
              "cannot store the session token in the keyring (%s); it is kept for this "
              "session only",
              qPrintable(answer.errorString));
    state->sessionOnly = std::move(token);
}

QCoro::Task<> TokenStore::remove()
{
    const std::shared_ptr<State> state = m_state;
    // A token the keyring refused to store lives only here: no keyring holds it. It stays until
    // the keyring has answered, and for good where the keyring keeps the session: the session
    // goes on with it meanwhile.
    const std::optional<QString> inMemory = state->sessionOnly;
    state->earlyRead.reset();
    QFuture<KeyringAnswer> pending = ask<QKeychain::DeletePasswordJob>(*state);
    const KeyringAnswer answer = co_await pending;
    const bool refused = answer.error != QKeychain::NoError && answer.error != QKeychain::EntryNotFound;
    // Where the Secret Service does not answer, the delete's own answer is all there is to go by.
    const bool kept = answer.left == Leftover::locked || answer.left == Leftover::unlocked
        || (answer.left == Leftover::unknown && refused && !inMemory);
    if (!kept) {
        // Not a token written meanwhile.
        if (state->sessionOnly == inMemory)
            state->sessionOnly.reset();
        if (refused)
            qCWarning(lcTokenStore, "cannot delete the session token from the keyring: %s",
                      qPrintable(answer.errorString));
        co_return;
    }
    if (answer.left == Leftover::locked) {
        qCWarning(lcTokenStore, "the session token stays in the keyring: its collection is locked");
        throw KeyringError::locked();
    }
    qCWarning(lcTokenStore, "cannot delete the session token from the keyring: %s", qPrintable(answer.errorString));
    throw KeyringError::refused(answer.errorString);
}
