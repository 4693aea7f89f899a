#pragma once

#include "backend/UserProfile.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <optional>

class APIService;

// The process's one sign-in session, observed by the screens. All state changes happen on the
// main thread; each property notifies after its new value is stored.
//
// Made with a stored token, the session counts as signed in at once (the token is read before the
// constructor returns) and fetches the profile in the background. A profile fetch that started
// before a logout() or before another sign-in changes nothing when it ends.
class AuthService : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isLoggedIn READ isLoggedIn NOTIFY isLoggedInChanged)
    Q_PROPERTY(std::optional<UserProfile> currentUser READ currentUser WRITE setCurrentUser NOTIFY currentUserChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(bool isAdmin READ isAdmin NOTIFY isAdminChanged)

public:
    // The process's session on APIService::shared(); the first call restores a stored session.
    static AuthService &shared();

    explicit AuthService(APIService &api, QObject *parent = nullptr);
    ~AuthService() override;

    // The client this session signs in through; screens of the same window call it directly.
    APIService &api() const { return m_api; }

    bool isLoggedIn() const { return m_isLoggedIn; }
    const std::optional<UserProfile> &currentUser() const { return m_currentUser; }
    // The profile sheet stores the profile its name change returned.
    void setCurrentUser(std::optional<UserProfile> user);
    // Changes at every sign-in and sign-out: an answer to a request made under another value
    // belongs to a session that has ended, and must not touch this one.
    quint64 session() const { return m_session; }
    // True from the start to the end of a sign-in or sign-up, its profile fetch included.
    bool isLoading() const { return m_isLoading; }
    // The current user's role is exactly "admin"; false while there is no current user.
    bool isAdmin() const { return m_currentUser && m_currentUser->isAdmin(); }

    // Throw what APIService throws and then leave the session as it was.
    QCoro::Task<> login(QString email, QString password);
    QCoro::Task<> register_(QString email, QString password, QString name);
    // Forgets the stored token (nothing goes to the backend), then signs out. Where the keyring
    // keeps the token, throws KeyringError and leaves the session as it is: the next start would
    // sign the same user in again, so the user is still signed in on this computer.
    QCoro::Task<> logout();
    // Never throws: only an unauthorized answer changes the session (it signs out).
    QCoro::Task<> refreshProfile();

signals:
    void isLoggedInChanged(bool isLoggedIn);
    void currentUserChanged();
    void isLoadingChanged(bool isLoading);
    void isAdminChanged(bool isAdmin);

private:
    template<typename SignIn>
    QCoro::Task<> signIn(SignIn start);
    // Signed out: no user, and answers to requests made before are dropped.
    void endSession();
    void setIsLoggedIn(bool on);
    void setIsLoading(bool on);

    APIService &m_api;
    bool m_isLoggedIn = false;
    std::optional<UserProfile> m_currentUser;
    bool m_isLoading = false;
    // Counts sign-ins and sign-outs, so an answer that belongs to an earlier session is dropped.
    quint64 m_session = 0;
};
