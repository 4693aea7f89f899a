#include "backend/AuthService.h"

#include "backend/APIError.h"
#include "backend/APIService.h"

#include <QPointer>
#include <QScopeGuard>

AuthService &AuthService::shared()
{
    static AuthService *const instance = new AuthService(APIService::shared());
    return *instance;
}

AuthService::AuthService(APIService &api, QObject *parent) : QObject(parent), m_api(api)
{
    // The first window must know whether to ask for a sign-in, so wait for the keyring here.
    m_isLoggedIn = QCoro::waitFor(m_api.isLoggedIn());
    if (m_isLoggedIn) [[maybe_unused]]
        auto fetch = refreshProfile();
}

AuthService::~AuthService() = default;

void AuthService::setCurrentUser(std::optional<UserProfile> user)
{
    if (user == m_currentUser)
        return;
    const bool wasAdmin = isAdmin();
    m_currentUser = std::move(user);
    emit currentUserChanged();
    if (isAdmin() != wasAdmin)
        emit isAdminChanged(isAdmin());
}

void AuthService::setIsLoggedIn(bool on)
{
    if (on == m_isLoggedIn)
        return;
    m_isLoggedIn = on;
    emit isLoggedInChanged(on);
}

void AuthService::setIsLoading(bool on)
{
    if (on == m_isLoading)
        return;
    m_isLoading = on;
    emit isLoadingChanged(on);
}

template<typename SignIn>
QCoro::Task<> AuthService::signIn(SignIn start)
{
    QPointer<AuthService> self(this);
    setIsLoading(true);
    auto done = qScopeGuard([self] {
        if (self)
            self->setIsLoading(false);
    });
    const AuthResponse answer = co_await start();
    if (!self)
        co_return;
    ++m_session;
    setCurrentUser(answer.user);
    setIsLoggedIn(true);
    co_await refreshProfile();
}

// The sign-in task is named, not awaited in place: GCC 12 destroys a lambda twice when it is
// passed to a coroutine template inside the co_await expression, and these lambdas hold strings.
QCoro::Task<> AuthService::login(QString email, QString password)
{
    auto attempt = signIn([this, email, password] { return m_api.login(email, password); });
    co_await attempt;
}

QCoro::Task<> AuthService::register_(QString email, QString password, QString name)
{
    auto attempt = signIn([this, email, password, name] { return m_api.register_(email, password, name); });
    co_await attempt;
}

QCoro::Task<> AuthService::logout()
{
    QPointer<AuthService> self(this);
    auto removal = m_api.logout();
    co_await removal;
    if (self)
        self->endSession();
}

void AuthService::endSession()
{
    ++m_session;
    setCurrentUser(std::nullopt);
    setIsLoggedIn(false);
}

QCoro::Task<> AuthService::refreshProfile()
{
    QPointer<AuthService> self(this);
    const quint64 session = m_session;
    try {
        UserProfile profile = co_await m_api.fetchProfile();
        if (!self || session != m_session)
            co_return;
        setCurrentUser(std::move(profile));
        setIsLoggedIn(true);
    } catch (const APIError &error) {
        // The client has deleted the token already, or tried: the server refuses it either way.
        if (error.kind() == APIError::Kind::unauthorized && self && session == m_session)
            endSession();
    } catch (const std::exception &) {
        // Transport and other failures leave the session as it is; nothing is shown.
    }
}
