#include "BackendTestSupport.h"
#include "StandinServer.h"
#include "TestEnvironment.h"

#include "backend/APIService.h"
#include "backend/AuthService.h"

using namespace Qt::Literals::StringLiterals;
using namespace backendtest;
using vantrell::test::await;
using vantrell::test::StandinServer;
using vantrell::test::TestEnvironment;

namespace {
// Every published change of a session, in order.
class ChangeLog : public QObject
{
public:
    // Each of the four signals appends one entry, in emission order; using this as the connection
    // context drops the connections when the log is destroyed.
    explicit ChangeLog(AuthService &auth)
    {
        connect(&auth, &AuthService::isLoggedInChanged, this,
                [this](bool on) { entries << (on ? u"signed in"_s : u"signed out"_s); });
        connect(&auth, &AuthService::isLoadingChanged, this,
                [this](bool on) { entries << (on ? u"loading"_s : u"idle"_s); });
        // Reads currentUser() when the signal fires, so the entry shows the value after the
        // change. Because auth is captured by reference, each test declares the log after the
        // service so it is destroyed first.
        connect(&auth, &AuthService::currentUserChanged, this, [this, &auth] {
            entries << (auth.currentUser() ? u"user "_s + auth.currentUser()->name : u"no user"_s);
        });
        connect(&auth, &AuthService::isAdminChanged, this,
                [this](bool on) { entries << (on ? u"admin"_s : u"not admin"_s); });
    }
    QStringList entries;
};

// Counts only exact path matches; each comparison adds 0 or 1.
int countRequests(const standin::BackendStandin &server, const QString &path)
{
    int n = 0;
    for (const standin::ReceivedRequest &r : server.requests())
        n += r.path == path;
    return n;
}
}

class TestAuthService : public QObject
{
    Q_OBJECT

private slots:
    // Runs before every test, so no test inherits a token or a session from the one before it.
    void init()
    {
        TestEnvironment::reset();
        removeToken(m_tokens);
    }
    // Leaves no token in the keyring once the whole suite has run.
    void cleanupTestCase() { removeToken(m_tokens); }

    void startWithoutTokenIsSignedOut();
    void restoreWithAcceptedToken();
    void restoreWithRejectedToken();
    void restoreWithoutServer();
    void signInAndSignUp();
    void failedSignInChangesNothing();
    void signInWhoseProfileFetchIsUnauthorized();
    void staleProfileAfterLogoutChangesNothing();
    void staleProfileAfterAnotherSignInChangesNothing();
    void unauthorizedElsewhereKeepsTheSession();
    void logoutTwiceSendsNothing();
    void currentUserCanBeAssigned();

private:
    // Shared by every APIService the tests build; storeToken, storedToken and removeToken all act
    // on it.
    TokenStore m_tokens;
};

void TestAuthService::startWithoutTokenIsSignedOut()
{
    StandinServer server;
    APIService api(server.baseURL(), m_tokens);
    AuthService auth(api);
    QVERIFY(!auth.isLoggedIn());
    QVERIFY(!auth.currentUser());
    QVERIFY(!auth.isLoading());
    QVERIFY(!auth.isAdmin());
    // A profile request of the test's own, through the same keyring and client: a request the
    // service had sent on its own would have reached the stand-in before this one is answered.
    QVERIFY(apiErrorOf(api.fetchProfile()));
    // A single request, the test's own, shows the service sent nothing on start when no token was
    // stored.
    QCOMPARE(server.requests().size(), 1);
    QCOMPARE(countRequests(server, u"/api/auth/me"_s), 1);
}

void TestAuthService::restoreWithAcceptedToken()
{
    StandinServer server;
    const qint64 id = server.addUser(u"root@example.com"_s, u"secret1"_s, u"Root"_s, u"admin"_s);
    storeToken(m_tokens, server.issueToken(id));
    // The profile reply is delayed by 200 ms, so the checks right after construction run before it
    // arrives.
    server.script("GET", u"/api/auth/me"_s, {.status = 0, .delayMs = 200});
    APIService api(server.baseURL(), m_tokens);

    AuthService auth(api);
    ChangeLog log(auth);
    // Signed in before anything was asked of the backend; the profile follows.
    QVERIFY(auth.isLoggedIn());
    QVERIFY(!auth.currentUser());
    QVERIFY(!auth.isAdmin());
    // QTRY_VERIFY spins the event loop until the condition holds or the wait times out.
    QTRY_VERIFY(auth.currentUser().has_value());
    QCOMPARE(auth.currentUser()->email, u"root@example.com"_s);
    QVERIFY(auth.isAdmin());
    // The log is attached after construction, when the session already counts as signed in, so
    // only the profile's arrival is recorded.
    QCOMPARE(log.entries, (QStringList{u"user Root"_s, u"admin"_s}));
}

void TestAuthService::restoreWithRejectedToken()
{
    StandinServer server;
    // The server never issued this token. The service counts as signed in at first, then drops the
    // session and the stored token once the profile fetch is rejected.
    storeToken(m_tokens, u"no-longer-valid"_s);
    APIService api(server.baseURL(), m_tokens);

    AuthService auth(api);
    QVERIFY(auth.isLoggedIn());
    QTRY_VERIFY(!auth.isLoggedIn());
    QVERIFY(!auth.currentUser());
    QCOMPARE(storedToken(m_tokens), std::nullopt);
}

void TestAuthService::restoreWithoutServer()
{
    // Starting a server and letting it go out of scope yields a port that nothing listens on.
    int deadPort = 0;
    {
        StandinServer gone;
        deadPort = gone.port();
    }
    storeToken(m_tokens, u"kept"_s);
    APIService api(u"http://127.0.0.1:%1/api"_s.arg(deadPort), m_tokens);
    AuthService auth(api);
    QVERIFY(auth.isLoggedIn());
    // A second fetch ends the same way as the one the start made: signed in, no profile.
    await(auth.refreshProfile());
    QVERIFY(auth.isLoggedIn());
    QVERIFY(!auth.currentUser());
    QVERIFY(!auth.isLoading());
    QCOMPARE(storedToken(m_tokens), u"kept"_s);
}

void TestAuthService::signInAndSignUp()
{
    StandinServer server;
    server.addUser(u"ann@example.com"_s, u"secret1"_s, u"Ann"_s);
    APIService api(server.baseURL(), m_tokens);
    AuthService auth(api);
    ChangeLog log(auth);

    await(auth.login(u"ann@example.com"_s, u"secret1"_s));
    QVERIFY(auth.isLoggedIn());
    QCOMPARE(auth.currentUser()->name, u"Ann"_s);
    QVERIFY(!auth.isLoading());
    QVERIFY(!auth.isAdmin());
    // Signed in while still loading: the window switches before the profile fetch ends.
    QCOMPARE(log.entries, (QStringList{u"loading"_s, u"user Ann"_s, u"signed in"_s, u"idle"_s}));
    // Exactly one profile fetch per sign-in.
    QCOMPARE(countRequests(server, u"/api/auth/me"_s), 1);
    QVERIFY(storedToken(m_tokens).has_value());

    await(auth.logout());
    // Cleared so the sign-up's entries are compared on their own.
    log.entries.clear();
    await(auth.register_(u"bo@example.com"_s, u"secret2"_s, u"Bo"_s));
    QCOMPARE(auth.currentUser()->email, u"bo@example.com"_s);
    QCOMPARE(log.entries, (QStringList{u"loading"_s, u"user Bo"_s, u"signed in"_s, u"idle"_s}));
}

void TestAuthService::failedSignInChangesNothing()
{
    StandinServer server;
    server.addUser(u"ann@example.com"_s, u"secret1"_s, u"Ann"_s);
    APIService api(server.baseURL(), m_tokens);
    AuthService auth(api);
    ChangeLog log(auth);

    try {
        await(auth.login(u"ann@example.com"_s, u"wrong"_s));
        QFAIL("signed in with a wrong password");
    } catch (const APIError &error) {
        // login rethrows the server's rejection, with the server's own message as the description.
        QCOMPARE(error.kind(), APIError::Kind::badRequest);
        QCOMPARE(error.description(), u"Invalid email or password"_s);
    }
    // Only the loading flag flips; no session, user or admin signal fires.
    QCOMPARE(log.entries, (QStringList{u"loading"_s, u"idle"_s}));
    QVERIFY(!auth.isLoggedIn());
    QCOMPARE(storedToken(m_tokens), std::nullopt);

    // Signed in, a failed sign-up keeps the session as it was.
    await(auth.login(u"ann@example.com"_s, u"secret1"_s));
    const std::optional<QString> token = storedToken(m_tokens);
    log.entries.clear();
    // Registering an email that already exists fails; the existing session, user and token stay as
    // they were.
    QVERIFY(apiErrorOf(auth.register_(u"ann@example.com"_s, u"secret9"_s, u"Again"_s)));
    QCOMPARE(log.entries, (QStringList{u"loading"_s, u"idle"_s}));
    QCOMPARE(auth.currentUser()->name, u"Ann"_s);
    QVERIFY(auth.isLoggedIn());
    QCOMPARE(storedToken(m_tokens), token);
}

void TestAuthService::signInWhoseProfileFetchIsUnauthorized()
{
    StandinServer server;
    server.addUser(u"ann@example.com"_s, u"secret1"_s, u"Ann"_s);
    // The credentials are accepted, but the follow-up profile fetch gets a 401.
    server.script("GET", u"/api/auth/me"_s, {.status = 401, .body = R"({"error":"revoked"})"});
    APIService api(server.baseURL(), m_tokens);
    AuthService auth(api);

    // The 401 ends the new session and removes its token instead of surfacing as an error.
    await(auth.login(u"ann@example.com"_s, u"secret1"_s)); // does not throw
    QVERIFY(!auth.isLoggedIn());
    QVERIFY(!auth.currentUser());
    QVERIFY(!auth.isLoading());
    QCOMPARE(storedToken(m_tokens), std::nullopt);
}

void TestAuthService::staleProfileAfterLogoutChangesNothing()
{
    StandinServer server;
    const qint64 id = server.addUser(u"ann@example.com"_s, u"secret1"_s, u"Ann"_s);
    APIService api(server.baseURL(), m_tokens);
    AuthService auth(api);
    // The token is stored only after the service is built, so the one /me request is the fetch
    // this test starts.
    storeToken(m_tokens, server.issueToken(id));
    server.script("GET", u"/api/auth/me"_s, {.status = 0, .delayMs = 300});

    QCoro::Task<> fetch = auth.refreshProfile();
    // Waits until the fetch has reached the server, so the logout happens while the reply is in
    // flight.
    QTRY_COMPARE(countRequests(server, u"/api/auth/me"_s), 1);
    await(auth.logout());
    // The reply lands after logout and must not bring back a user.
    await(std::move(fetch));
    QVERIFY(!auth.isLoggedIn());
    QVERIFY(!auth.currentUser());
}

void TestAuthService::staleProfileAfterAnotherSignInChangesNothing()
{
    StandinServer server;
    const qint64 ann = server.addUser(u"ann@example.com"_s, u"secret1"_s, u"Ann"_s);
    server.addUser(u"bo@example.com"_s, u"secret2"_s, u"Bo"_s);
    APIService api(server.baseURL(), m_tokens);
    AuthService auth(api);
    ChangeLog log(auth);
    storeToken(m_tokens, server.issueToken(ann));
    // Ann's reply is held until release("ann").
    server.script("GET", u"/api/auth/me"_s, {.status = 0, .hold = "ann"});

    QCoro::Task<> annFetch = auth.refreshProfile();
    QTRY_COMPARE(countRequests(server, u"/api/auth/me"_s), 1);
    // Bo signs in while Ann's profile is on its way; Ann's answer comes once Bo's session asks
    // for its own profile, which comes last.
    server.script("GET", u"/api/auth/me"_s, {.status = 0, .hold = "bo"});
    QCoro::Task<> signIn = auth.login(u"bo@example.com"_s, u"secret2"_s);
    QTRY_COMPARE(countRequests(server, u"/api/auth/me"_s), 2);
    // Ann's stale reply is let through while Bo's is still held, so it lands during Bo's sign-in.
    server.release("ann");
    await(std::move(annFetch));
    server.release("bo");
    await(std::move(signIn));
    QCOMPARE(auth.currentUser()->name, u"Bo"_s);
    // No entry for Ann shows her profile was never published, not even briefly.
    QVERIFY(!log.entries.contains(u"user Ann"_s));
}

void TestAuthService::unauthorizedElsewhereKeepsTheSession()
{
    StandinServer server;
    server.addUser(u"ann@example.com"_s, u"secret1"_s, u"Ann"_s);
    APIService api(server.baseURL(), m_tokens);
    AuthService auth(api);
    await(auth.login(u"ann@example.com"_s, u"secret1"_s));

    // A 401 from an unrelated endpoint clears the stored token inside APIService, but
    // AuthService's published state does not follow it.
    server.script("POST", u"/api/summarize"_s, {.status = 401});
    QCOMPARE(apiErrorOf(api.summarize(u"text"_s, u"en"_s))->kind(), APIError::Kind::unauthorized);
    QCOMPARE(storedToken(m_tokens), std::nullopt);
    QVERIFY(auth.isLoggedIn());
    QCOMPARE(auth.currentUser()->name, u"Ann"_s);
}

void TestAuthService::logoutTwiceSendsNothing()
{
    StandinServer server;
    server.addUser(u"ann@example.com"_s, u"secret1"_s, u"Ann"_s);
    APIService api(server.baseURL(), m_tokens);
    AuthService auth(api);
    await(auth.login(u"ann@example.com"_s, u"secret1"_s));
    // Cleared so the check below counts only what the two logouts send, which is nothing.
    server.clearRequests();

    await(auth.logout());
    await(auth.logout());
    QVERIFY(!auth.isLoggedIn());
    QVERIFY(!auth.currentUser());
    QCOMPARE(storedToken(m_tokens), std::nullopt);
    QCOMPARE(server.requests().size(), 0);
}

void TestAuthService::currentUserCanBeAssigned()
{
    StandinServer server;
    APIService api(server.baseURL(), m_tokens);
    AuthService auth(api);
    ChangeLog log(auth);
    auth.setCurrentUser(UserProfile{.id = 1, .email = u"a@b.c"_s, .name = u"New Name"_s, .role = u"admin"_s});
    // An equal second assignment emits no further signals, so the log holds only the first one's
    // entries.
    auth.setCurrentUser(UserProfile{.id = 1, .email = u"a@b.c"_s, .name = u"New Name"_s, .role = u"admin"_s});
    QCOMPARE(log.entries, (QStringList{u"user New Name"_s, u"admin"_s}));
    // Reading through property() checks that currentUser and isAdmin are reachable through Qt's
    // meta-object system, not just through C++ accessors.
    QCOMPARE(auth.property("currentUser").value<std::optional<UserProfile>>()->name, u"New Name"_s);
    QVERIFY(auth.property("isAdmin").toBool());
}

VANTRELL_TEST_MAIN(TestAuthService)
#include "tst_authservice.moc"
