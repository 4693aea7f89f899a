#include "backend/TokenStore.h"

#include <qt6keychain/keychain.h>

#include <QCoro/QCoroSignal>
#include <QLoggingCategory>
#include <QStringDecoder>

#include <memory>

Q_LOGGING_CATEGORY(lcTokenStore, "com.vantrell.app.TokenStore")

namespace {
struct DeleteLater
{
    void operator()(QObject *o) const { o->deleteLater(); }
};
template<typename Job>
using JobPtr = std::unique_ptr<Job, DeleteLater>;

template<typename Job>
JobPtr<Job> makeJob(const QString &service, const QString &key)
{
    JobPtr<Job> job(new Job(service));
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    job->setKey(key);
    return job;
}
}

TokenStore &TokenStore::shared()
{
    static TokenStore *const instance = new TokenStore;
    return *instance;
}

TokenStore::TokenStore(QString service, QString key)
    : m_state(std::make_shared<State>(State{.service = std::move(service), .key = std::move(key)}))
{}

QCoro::Task<> TokenStore::run(QKeychain::Job *job)
{
    // Some failures (no backend at all) finish inside start().
    bool finished = false;
    const auto connection = QObject::connect(job, &QKeychain::Job::finished, job, [&finished] { finished = true; });
    job->start();
    if (!finished)
        co_await qCoro(job, &QKeychain::Job::finished);
    QObject::disconnect(connection);
}

QCoro::Task<std::optional<QString>> TokenStore::read()
{
    const std::shared_ptr<State> state = m_state;
    // A copy: QCoro moves from an lvalue given to co_return.
    if (state->sessionOnly)
        co_return QString(*state->sessionOnly);
    auto job = makeJob<QKeychain::ReadPasswordJob>(state->service, state->key);
    co_await run(job.get());
    if (job->error() != QKeychain::NoError) {
        // Every request reads the token: say it once, not on each one.
        if (job->error() != QKeychain::EntryNotFound && !state->readFailureLogged)
            qCWarning(lcTokenStore, "cannot read the session token from the keyring: %s",
                      qPrintable(job->errorString()));
        state->readFailureLogged = job->error() != QKeychain::EntryNotFound;
        co_return std::nullopt;
    }
    state->readFailureLogged = false;
    const QByteArray bytes = job->binaryData();
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString token = utf8(bytes);
    if (utf8.hasError())
        co_return std::nullopt;
    co_return token;
}

QCoro::Task<> TokenStore::write(QString token)
{
    const std::shared_ptr<State> state = m_state;
    auto job = makeJob<QKeychain::WritePasswordJob>(state->service, state->key);
    job->setTextData(token);
    co_await run(job.get());
    if (job->error() == QKeychain::NoError) {
        state->sessionOnly.reset();
        co_return;
    }
    qCWarning(lcTokenStore,
              "cannot store the session token in the keyring (%s); it is kept for this "
              "session only",
              qPrintable(job->errorString()));
    state->sessionOnly = std::move(token);
}

QCoro::Task<> TokenStore::remove()
{
    const std::shared_ptr<State> state = m_state;
    state->sessionOnly.reset();
    auto job = makeJob<QKeychain::DeletePasswordJob>(state->service, state->key);
    co_await run(job.get());
    if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound)
        qCWarning(lcTokenStore, "cannot delete the session token from the keyring: %s", qPrintable(job->errorString()));
}
