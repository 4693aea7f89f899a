#include "BackendTestSupport.h"
#include "StandinServer.h"
#include "TestEnvironment.h"

#include "backend/APIService.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;
using namespace backendtest;
using vantrell::test::await;
using vantrell::test::StandinServer;
using vantrell::test::TestEnvironment;
using Kind = APIError::Kind;
using standin::BackendStandin;

namespace {
// A default-built RawAnswer (status 0, empty body) is what exchange returns when no well-formed
// HTTP/1.1 answer arrived.
struct RawAnswer
{
    int status = 0;
    QByteArray body;
};

// Sends the bytes as they are, so a request can be framed in ways the client never would, and
// reads the answer until the connection closes or the announced body is in.
RawAnswer exchange(int port, const QByteArray &request)
{
    // Only blocking waits are used, so exchange needs no running event loop.
    QTcpSocket socket;
    socket.connectToHost(u"127.0.0.1"_s, quint16(port));
    if (!socket.waitForConnected(10000))
        return {};
    socket.write(request);
    QByteArray answer;
    qsizetype end = -1;
    qsizetype length = -1;
    // Keeps reading until the blank line after the header has been seen and the header, its four
    // separator bytes and the announced body are all in. For example, with the separator at index
    // 40 and Content-Length 12, the loop stops once at least 56 bytes have arrived.
    while (end < 0 || answer.size() < end + 4 + length) {
        // A 30 s silence or a closed connection ends the loop with whatever arrived so far.
        if (!socket.waitForReadyRead(30000))
            break;
        answer += socket.readAll();
        end = answer.indexOf("\r\n\r\n");
        static const QRegularExpression contentLength(u"\r\ncontent-length: *(\\d+)"_s,
                                                      QRegularExpression::CaseInsensitiveOption);
        // While no separator has been seen, end is -1 and left returns the whole answer. Once the
        // separator is found, only the header is searched. A missing Content-Length counts as 0,
        // so a header-only answer also ends the loop.
        const QRegularExpressionMatch match = contentLength.match(QString::fromLatin1(answer.left(end)));
        length = match.hasMatch() ? match.captured(1).toLongLong() : 0;
    }
    // Anything that is not an HTTP/1.1 status line, or that has no complete header, is reported as
    // status 0.
    if (end < 0 || !answer.startsWith("HTTP/1.1 "))
        return {};
    // "HTTP/1.1 " is nine bytes long, so mid(9, 3) is the status code. For example, "HTTP/1.1 404
    // Not Found" gives 404. The body is everything after the separator, including any bytes beyond
    // the announced length.
    return RawAnswer{.status = answer.mid(9, 3).toInt(), .body = answer.mid(end + 4)};
}

QByteArray post(const QByteArray &path, const QByteArray &body)
{
    // Content-Length is always the exact byte count of the body, so every request built here is
    // framed correctly.
    return "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
        + "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

QByteArray loginBody(const QByteArray &email, const QByteArray &password)
{
    // The values are pasted in without escaping, so callers pass only plain ASCII without quotes
    // or backslashes. An empty password still gives valid JSON, which the body-cap rows rely on to
    // measure the frame.
    return R"({"email":")" + email + R"(","password":")" + password + R"("})";
}

QByteArray login(const QByteArray &email, const QByteArray &password)
{
    return post("/api/auth/login", loginBody(email, password));
}

// Starts the stand-in's executable and returns what it printed up to its address, or nothing when
// it did not get that far.
QString startExecutable(QProcess &standin, const QStringList &arguments, const QProcessEnvironment &environment)
{
    standin.setProcessEnvironment(environment);
    // The path of the executable comes from the STANDIN_EXECUTABLE macro.
    standin.start(QStringLiteral(STANDIN_EXECUTABLE), arguments);
    if (!standin.waitForStarted())
        return {};
    QByteArray printed;
    // Reads until the output holds "listening on " and ends on a newline, so the address line is
    // complete. If 10 s pass without output, or the process exits first, the result is an empty
    // string.
    while (!printed.contains("listening on ") || !printed.endsWith('\n')) {
        if (!standin.waitForReadyRead(10000))
            return {};
        printed += standin.readAllStandardOutput();
    }
    return QString::fromUtf8(printed);
}

// What the stand-in's executable did with a command line it ends on by itself.
struct Ended
{
    int exitCode = -1; // -1: it did not end by itself within 30 s
    QString error;
    QByteArray printed;
};

Ended runToEnd(const QStringList &arguments)
{
    QProcess standin;
    standin.start(QStringLiteral(STANDIN_EXECUTABLE), arguments);
    // A crash, or a process still running after 30 s, yields exitCode -1 and standard output only.
    // The still-running process is left to QProcess's destructor, which kills it.
    if (!standin.waitForFinished(30000) || standin.exitStatus() != QProcess::NormalExit)
        return {.printed = standin.readAllStandardOutput()};
    // Standard error is kept only for a normal exit, since the tests that read it check exact
    // refusal messages.
    return {.exitCode = standin.exitCode(),
            .error = QString::fromUtf8(standin.readAllStandardError()),
            .printed = standin.readAllStandardOutput()};
}

QString addressOf(const QString &printed)
{
    // Captures the base URL up to /api. It matches only a loopback address followed by a newline.
    // Without such a line, captured returns an empty string.
    static const QRegularExpression listening(u"listening on (http://127\\.0\\.0\\.1:\\d+/api)\\n"_s);
    return listening.match(printed).captured(1);
}
}

class TestStandin : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        TestEnvironment::reset();
        // Every test builds its APIService on m_tokens, so a token left by the previous test would
        // otherwise be sent along.
        removeToken(m_tokens);
    }
    // Leaves no token in the store after the last test.
    void cleanupTestCase() { removeToken(m_tokens); }

    void accountsThroughTheClient();
    void adminRoutesAreForAdministratorsOnly();
    void lastAdministratorRemains();
    void summaryIsMadeFromTheTranscript();
    void usersFileKeepsOnlyHashes();
    void scriptedAnswersAndReceivedRequests();
    void executablePrintsItsAddressAndSeeds();
    void seededPasswordIsGivenOrMadeAtEachStart_data();
    void seededPasswordIsGivenOrMadeAtEachStart();
    void namesAndAddressesAreBounded_data();
    void namesAndAddressesAreBounded();
    void bodiesAreCappedBeforeTheyAreRead_data();
    void bodiesAreCappedBeforeTheyAreRead();
    void anOversizedBodyIsRefusedBeforeItArrives();
    void pipelinedRequestsAreAllAnsweredOrTheConnectionCloses();
    void aPasswordChangeEndsTheOtherSessions();
    void unknownAccountAndWrongPasswordAnswerAlike();
    void aRequestIsAnsweredWhileManyAreHeld();
    void slowRequestsAreCutOffAndFreeTheirWorkers_data();
    void slowRequestsAreCutOffAndFreeTheirWorkers();
    void aConnectionThatSentNothingIsClosedWithoutAnAnswer();
    void commandLinesItCannotFollowAreUsageErrors_data();
    void commandLinesItCannotFollowAreUsageErrors();
    void aUsersFileItCannotTakeIsRefusedAndKept_data();
    void aUsersFileItCannotTakeIsRefusedAndKept();
    void aTakenPortIsRefusedUntilItsHolderStops();

private:
    // Shared by all test slots. Tests switch identity by storing another token into it.
    TokenStore m_tokens;
};

void TestStandin::accountsThroughTheClient()
{
    StandinServer server;
    APIService api(server.baseURL(), m_tokens);

    // The new account's role is expected to be "user", and the request to land on
    // /api/auth/register.
    const AuthResponse created = await(api.register_(u"ann@example.com"_s, u"secret1"_s, u"Ann"_s));
    QCOMPARE(created.user.role, u"user"_s);
    QCOMPARE(server.requests().last().path, u"/api/auth/register"_s);
    QCOMPARE(apiErrorOf(api.register_(u"ANN@example.com"_s, u"secret2"_s, u"Other"_s))->message(),
             u"Email already registered"_s);
    // A five-character password is refused, and the message states six as the minimum.
    QCOMPARE(apiErrorOf(api.register_(u"bo@example.com"_s, u"12345"_s, u"Bo"_s))->message(),
             u"Password must be at least 6 characters"_s);

    // No token was stored after register_, yet fetchProfile succeeds. The test therefore expects
    // register_ to leave its token in m_tokens.
    QCOMPARE(await(api.fetchProfile()), created.user);
    QCOMPARE(await(api.updateProfile(u"Ann B."_s)).name, u"Ann B."_s);
    QCOMPARE(await(api.fetchProfile()).name, u"Ann B."_s);

    // A wrong current password is refused before anything changes. After the real change, the old
    // password no longer signs in.
    QCOMPARE(apiErrorOf(api.changePassword(u"wrong1"_s, u"secret9"_s))->message(), u"Current password is incorrect"_s);
    await(api.changePassword(u"secret1"_s, u"secret9"_s));
    QCOMPARE(apiErrorOf(api.login(u"ann@example.com"_s, u"secret1"_s))->message(), u"Invalid email or password"_s);
    QCOMPARE(await(api.login(u"ann@example.com"_s, u"secret9"_s)).user.name, u"Ann B."_s);

    // The offered build is the build's own by default: no update.
    QCOMPARE(await(api.checkForUpdate()), std::nullopt);
    // An unknown token is refused.
    storeToken(m_tokens, u"forged"_s);
    QCOMPARE(apiErrorOf(api.fetchProfile())->kind(), Kind::unauthorized);
}

void TestStandin::adminRoutesAreForAdministratorsOnly()
{
    StandinServer server;
    // The fourth argument of addUser sets the role. The returned id is what the admin routes take.
    const qint64 admin = server.addUser(u"root@example.com"_s, u"secret1"_s, u"Root"_s, u"admin"_s);
    const qint64 user = server.addUser(u"ann@example.com"_s, u"secret1"_s, u"Ann"_s);
    APIService api(server.baseURL(), m_tokens);

    storeToken(m_tokens, server.issueToken(user));
    // Each of the four admin routes, called with a plain user's token, must fail with the same
    // kind and message. The target administrator's role must stay as it was.
    for (const std::optional<APIError> &error :
         {apiErrorOf(api.fetchAdminUsers()), apiErrorOf(api.fetchAdminStats()),
          apiErrorOf(api.updateUser(admin, u"user"_s)), apiErrorOf(api.deleteUser(admin))}) {
        QVERIFY(error);
        QCOMPARE(error->kind(), Kind::forbidden);
        QCOMPARE(error->message(), u"Admin access required"_s);
    }
    QCOMPARE(server.role(admin), u"admin"_s);

    storeToken(m_tokens, server.issueToken(admin));
    const QList<AdminUser> users = await(api.fetchAdminUsers());
    QCOMPARE(users.size(), 2);
    QCOMPARE(users.first().email, u"root@example.com"_s);
    QVERIFY(users.first().created_at.has_value());
    // Both accounts were just created, so both count as new within seven days.
    QCOMPARE(await(api.fetchAdminStats()), (AdminStats{.total_users = 2, .total_recordings = 0, .new_users_7d = 2}));

    QVERIFY(await(api.updateUser(user, u"admin"_s)).isAdmin());
    // Passing no role leaves the role as it is, so the earlier promotion stands.
    QCOMPARE(await(api.updateUser(user, std::nullopt)).role, u"admin"_s);
    // Role names are compared exactly: "Admin" with a capital letter is a bad request, not a
    // promotion.
    QCOMPARE(apiErrorOf(api.updateUser(user, u"Admin"_s))->kind(), Kind::badRequest);
    // The test expects an unknown id such as 999 to come back as serverError.
    QCOMPARE(apiErrorOf(api.updateUser(999, u"user"_s))->kind(), Kind::serverError);
    // An administrator cannot delete their own account, even though the route is open to them.
    QCOMPARE(apiErrorOf(api.deleteUser(admin))->message(), u"You cannot delete your own account"_s);
    await(api.deleteUser(user));
    QVERIFY(!server.hasUser(user));
}

void TestStandin::lastAdministratorRemains()
{
    StandinServer server;
    const qint64 root = server.addUser(u"root@example.com"_s, u"secret1"_s, u"Root"_s, u"admin"_s);
    const qint64 ann = server.addUser(u"ann@example.com"_s, u"secret1"_s, u"Ann"_s);
    APIService api(server.baseURL(), m_tokens);
    storeToken(m_tokens, server.issueToken(root));

    // The only administrator can neither be demoted nor deleted, by anyone.
    for (const std::optional<APIError> &error :
         {apiErrorOf(api.updateUser(root, u"user"_s)), apiErrorOf(api.deleteUser(root))}) {
        QVERIFY(error);
        QCOMPARE(error->kind(), Kind::badRequest);
        // Both demotion and deletion of the sole administrator are refused with the same
        // badRequest message, lastAdminError.
        QCOMPARE(error->message(), QString::fromLatin1(standin::BackendStandin::lastAdminError));
    }
    // Keeping the role is no demotion.
    QCOMPARE(await(api.updateUser(root, u"admin"_s)).role, u"admin"_s);
    QCOMPARE(server.role(root), u"admin"_s);

    // With a second administrator either may step down, but not both.
    await(api.updateUser(ann, u"admin"_s));
    QCOMPARE(await(api.updateUser(ann, u"user"_s)).role, u"user"_s);
    await(api.updateUser(ann, u"admin"_s));
    QCOMPARE(await(api.updateUser(root, u"user"_s)).role, u"user"_s);
    // With Ann's own token, her demotion now fails too: the last-administrator rule holds no
    // matter who asks.
    storeToken(m_tokens, server.issueToken(ann));
    QCOMPARE(apiErrorOf(api.updateUser(ann, u"user"_s))->message(),
             QString::fromLatin1(standin::BackendStandin::lastAdminError));
    QCOMPARE(server.role(ann), u"admin"_s);
}

void TestStandin::summaryIsMadeFromTheTranscript()
{
    StandinServer server;
    APIService api(server.baseURL(), m_tokens);
    await(api.register_(u"ann@example.com"_s, u"secret1"_s, u"Ann"_s));

    const QString transcript = u"Hello, my name is anna. I'm Ben and I am not sure. We ship on Friday! "
                               u"Carla asks about tests. This is the end."_s;
    const QString summary = await(api.summarize(transcript, u"en"_s));
    // The test expects the first three sentences as bullets. Participants are expected to be
    // "Anna", capitalized from "anna", and "Ben". Carla is not expected among them.
    QCOMPARE(summary,
             u"## Summary\n\n- Hello, my name is anna.\n- I'm Ben and I am not sure.\n- We ship on Friday!\n\n"
             u"PARTICIPANTS: Anna, Ben"_s);
    // Summarizing the same transcript twice must give the same text.
    QCOMPARE(await(api.summarize(transcript, u"en"_s)), summary);
    // The language argument "de" switches the heading to German.
    QVERIFY(await(api.summarize(u"Ich bin Dora."_s, u"de"_s)).startsWith(u"## Zusammenfassung\n"_s));
    // With no names found, the PARTICIPANTS line is still present, just empty.
    QVERIFY(await(api.summarize(u"no names here"_s, u"en"_s)).endsWith(u"\nPARTICIPANTS: "_s));
    // An empty transcript is refused as a bad request.
    QCOMPARE(apiErrorOf(api.summarize(QString(), u"en"_s))->kind(), Kind::badRequest);
}

void TestStandin::usersFileKeepsOnlyHashes()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(u"users.json"_s);
    QString token;
    {
        StandinServer server({.usersFile = file});
        APIService api(server.baseURL(), m_tokens);
        token = await(api.register_(u"ann@example.com"_s, u"very-secret-pw"_s, u"Ann"_s)).token;
    }
    QFile stored(file);
    QVERIFY(stored.open(QIODevice::ReadOnly));
    const QByteArray content = stored.readAll();
    QVERIFY(content.contains("ann@example.com"));
    // Neither the password nor the session token may appear in the file in readable form.
    QVERIFY(!content.contains("very-secret-pw"));
    QVERIFY(!content.contains(token.toUtf8()));
    // Both the group-read and the other-read permission bits must be clear.
    QCOMPARE(stored.permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());

    // A restart keeps the account and the session.
    StandinServer server({.usersFile = file});
    APIService api(server.baseURL(), m_tokens);
    QCOMPARE(await(api.fetchProfile()).email, u"ann@example.com"_s);
    QCOMPARE(await(api.login(u"ann@example.com"_s, u"very-secret-pw"_s)).user.name, u"Ann"_s);
}

void TestStandin::scriptedAnswersAndReceivedRequests()
{
    StandinServer server;
    APIService api(server.baseURL(), m_tokens);
    storeToken(m_tokens, u"t0k"_s);
    // The PUT is answered with this fixed body after a 300 ms delay, whatever token or name it
    // carries.
    server.script("PUT", u"/api/auth/profile"_s,
                  {.status = 200, .body = R"({"id":1,"email":"e","name":"Scripted","role":"user"})", .delayMs = 300});

    QElapsedTimer clock;
    clock.start();
    QCOMPARE(await(api.updateProfile(u"Zoe"_s)).name, u"Scripted"_s);
    // The answer cannot come before the scripted delay has passed.
    QVERIFY(clock.elapsed() >= 300);

    const standin::ReceivedRequest request = server.requests().last();
    QCOMPARE(request.method, QByteArray("PUT"));
    QCOMPARE(request.path, u"/api/auth/profile"_s);
    // The header is looked up in lower case while the client sent "Authorization", so the lookup
    // is expected to ignore case.
    QCOMPARE(request.header("authorization"), QByteArray("Bearer t0k"));
    QCOMPARE(request.jsonBody(), (QJsonObject{{u"name"_s, u"Zoe"_s}}));

    server.clearScripts();
    server.clearRequests();
    // With the scripts cleared, the real route refuses the made-up token t0k. The request is still
    // logged, giving one entry.
    QCOMPARE(apiErrorOf(api.updateProfile(u"Zoe"_s))->kind(), Kind::unauthorized);
    QCOMPARE(server.requests().size(), 1);

    // Only the latest requests are kept.
    for (int i = 0; i <= BackendStandin::keptRequests; ++i) {
        // A request line with no headers at all, for a path no route serves, must be answered 404.
        const QByteArray request = "GET /api/nowhere/" + QByteArray::number(i) + " HTTP/1.1\r\n\r\n";
        QCOMPARE(exchange(server.port(), request).status, 404);
    }
    QCOMPARE(server.requests().size(), BackendStandin::keptRequests);
    QCOMPARE(server.requests().first().path, u"/api/nowhere/1"_s);
}

void TestStandin::executablePrintsItsAddressAndSeeds()
{
    QTemporaryDir dir;
    const QString portFile = dir.filePath(u"port"_s);
    QProcess standin;
    // Port 0 lets the system choose a port, which is then written to the port file. --seed creates
    // the demo and admin accounts with the given password.
    standin.start(QStringLiteral(STANDIN_EXECUTABLE),
                  {u"--port"_s, u"0"_s, u"--port-file"_s, portFile, u"--seed"_s, u"--seed-password"_s, u"demo-pw-1"_s,
                   u"--latest-version"_s, u"2.0.0"_s, u"--latest-build"_s, u"5"_s});
    QVERIFY(standin.waitForStarted());
    QByteArray printed;
    static const QRegularExpression listening(u"listening on (http://127\\.0\\.0\\.1:(\\d+)/api)\\n"_s);
    QRegularExpressionMatch match;
    // Each retry appends any newly printed output and matches it again. The comma expression
    // yields hasMatch, and retries continue for up to 10 s.
    QTRY_VERIFY_WITH_TIMEOUT((printed += standin.readAllStandardOutput(),
                              match = listening.match(QString::fromUtf8(printed)), match.hasMatch()),
                             10000);
    QFile port(portFile);
    QVERIFY(port.open(QIODevice::ReadOnly));
    // The port file, trimmed, must hold the same digits as the printed address.
    QCOMPARE(port.readAll().trimmed(), match.captured(2).toUtf8());

    APIService api(match.captured(1), m_tokens);
    QCOMPARE(await(api.login(QString::fromLatin1(standin::BackendStandin::demoEmail), u"demo-pw-1"_s)).user.role,
             u"user"_s);
    // Both seeded accounts share the one seed password. Only the admin account is an
    // administrator.
    QVERIFY(await(api.login(QString::fromLatin1(standin::BackendStandin::adminEmail), u"demo-pw-1"_s)).user.isAdmin());
    // With --latest-version and --latest-build given, an update is offered, unlike the default
    // case checked in accountsThroughTheClient.
    QCOMPARE(await(api.checkForUpdate())->version, u"2.0.0"_s);

    standin.terminate();
    QVERIFY(standin.waitForFinished(10000));
    QCOMPARE(standin.exitStatus(), QProcess::NormalExit);
    QCOMPARE(standin.exitCode(), 0);
}

void TestStandin::seededPasswordIsGivenOrMadeAtEachStart_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("fromEnvironment");
    // The "option" row passes both an option and an environment value, and the option must win.
    QTest::addColumn<QString>("password"); // empty: one made by the stand-in

    QTest::newRow("option") << QStringList{u"--seed-password"_s, u"option-pw-1"_s} << u"environment-pw"_s
                            << u"option-pw-1"_s;
    QTest::newRow("environment") << QStringList() << u"environment-pw"_s << u"environment-pw"_s;
    QTest::newRow("neither") << QStringList() << QString() << QString();
}

void TestStandin::seededPasswordIsGivenOrMadeAtEachStart()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, fromEnvironment);
    QFETCH(QString, password);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Removed first so that a value inherited from the test runner cannot turn the "neither" row
    // into a given password.
    environment.remove(u"VANTRELL_STANDIN_SEED_PASSWORD"_s);
    if (!fromEnvironment.isEmpty())
        environment.insert(u"VANTRELL_STANDIN_SEED_PASSWORD"_s, fromEnvironment);
    arguments << u"--port"_s << u"0"_s << u"--seed"_s;

    // A made password is sixteen letters or digits, printed on its own line.
    static const QRegularExpression made(u"\npassword of both: ([A-Za-z0-9]{16})\n"_s);
    QStringList passwords;
    // Each row starts the executable twice, so passwords from separate starts can be compared.
    for (int start = 0; start < 2; ++start) {
        QProcess standin;
        const QString printed = startExecutable(standin, arguments, environment);
        const QString address = addressOf(printed);
        QVERIFY2(!address.isEmpty(), qPrintable(printed));
        const QRegularExpressionMatch match = made.match(printed);
        // A password given is never printed; one made is, as there is no other way to learn it.
        QCOMPARE(match.hasMatch(), password.isEmpty());
        const QString expected = password.isEmpty() ? match.captured(1) : password;
        if (!password.isEmpty())
            QVERIFY(!printed.contains(password));
        passwords << expected;

        APIService api(address, m_tokens);
        QCOMPARE(await(api.login(QString::fromLatin1(BackendStandin::demoEmail), expected)).user.role, u"user"_s);
        QVERIFY(await(api.login(QString::fromLatin1(BackendStandin::adminEmail), expected)).user.isAdmin());
        // A fixed literal must not sign in, so the seeded accounts have no built-in password.
        QCOMPARE(apiErrorOf(api.login(QString::fromLatin1(BackendStandin::adminEmail), u"vantrell-demo"_s))->message(),
                 u"Invalid email or password"_s);
        standin.terminate();
        QVERIFY(standin.waitForFinished(10000));
    }
    // A made password is new at every start.
    QCOMPARE(passwords.first() == passwords.last(), !password.isEmpty());
}

void TestStandin::namesAndAddressesAreBounded_data()
{
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("error"); // empty: accepted

    // Builds an address of exactly the given length: length minus 12 'a' characters, followed by
    // the 12-character "@example.com". For example, address(20) is eight a's followed by
    // @example.com.
    const auto address = [](qsizetype length) { return QString(length - 12, u'a') + u"@example.com"_s; };
    const QString nameTooLong = u"Name is too long (at most 100 characters)"_s;
    QTest::newRow("both at their limits")
        << address(BackendStandin::maxEmailLength) << QString(BackendStandin::maxNameLength, u'n') << QString();
    QTest::newRow("a name one too long") << address(20) << QString(BackendStandin::maxNameLength + 1, u'n')
                                         << nameTooLong;
    // A name far past the limit must get the same name error as one just over it, not some other
    // refusal.
    QTest::newRow("a name of 900 KB") << address(20) << QString(900 * 1024, u'n') << nameTooLong;
    // Only the address is too long in this row. The name "Ann" fits.
    QTest::newRow("an address one too long") << address(BackendStandin::maxEmailLength + 1) << u"Ann"_s
                                             << u"Email address is too long (at most 254 characters)"_s;
}

void TestStandin::namesAndAddressesAreBounded()
{
    QFETCH(QString, email);
    QFETCH(QString, name);
    QFETCH(QString, error);
    StandinServer server;
    // The administrator is named Root, so the profile part can tell whether an update took effect.
    const qint64 admin = server.addUser(u"root@example.com"_s, u"secret1"_s, u"Root"_s, u"admin"_s);
    APIService api(server.baseURL(), m_tokens);

    const std::optional<APIError> signUp = apiErrorOf(api.register_(email, u"secret1"_s, name));
    QCOMPARE(signUp ? signUp->message() : QString(), error);
    // A profile takes the same names as a sign-up.
    storeToken(m_tokens, server.issueToken(admin));
    // The profile part depends on the name alone. In the long-address row, "Ann" fits and the
    // profile is renamed.
    const bool nameFits = name.size() <= BackendStandin::maxNameLength;
    const std::optional<APIError> profile = apiErrorOf(api.updateProfile(name));
    QCOMPARE(profile ? profile->message() : QString(),
             nameFits ? QString() : u"Name is too long (at most 100 characters)"_s);
    // A refused name leaves the profile with the name Root.
    QCOMPARE(await(api.fetchProfile()).name, nameFits ? name : u"Root"_s);
    // The user list holds only what was accepted.
    QCOMPARE(await(api.fetchAdminUsers()).size(), error.isEmpty() ? 2 : 1);
}

void TestStandin::bodiesAreCappedBeforeTheyAreRead_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("error");
    QTest::addColumn<bool>("routed");

    // frame is the size of the login JSON with an empty password. Padding the password with
    // maxBodyBytes - frame x's makes the body exactly maxBodyBytes long. For example, a frame of
    // 50 with a cap of 1000 takes 950 x's.
    const qsizetype frame = loginBody("ann@example.com", "").size();
    const QByteArray largest = loginBody("ann@example.com", QByteArray(BackendStandin::maxBodyBytes - frame, 'x'));
    // A body exactly at the cap is routed, and the padded password simply fails to sign in.
    QTest::newRow("at the cap") << post("/api/auth/login", largest) << 400 << QByteArray("Invalid email or password")
                                << true;
    // One extra byte puts the body over the cap. It is refused with 413 and never routed.
    QTest::newRow("over the cap") << post("/api/auth/login", largest + ' ') << 413
                                  << QByteArray("Request body too large") << false;
    // Chunked framing is not accepted. It gets 411 before any routing.
    QTest::newRow("chunked") << QByteArray("POST /api/auth/login HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n"
                                           "2\r\n{}\r\n0\r\n\r\n")
                             << 411 << QByteArray("Length required") << false;
    // A body with no Content-Length gets 411 even though Connection: close marks where it ends.
    QTest::newRow("no length") << QByteArray("POST /api/auth/login HTTP/1.1\r\nConnection: close\r\n\r\n{}") << 411
                               << QByteArray("Length required") << false;
    // Two lengths would let the stand-in and whatever sits in front of it read different requests
    // from the same bytes.
    QTest::newRow("two lengths that differ")
        << QByteArray("POST /api/auth/login HTTP/1.1\r\nContent-Length: 2\r\nContent-Length: 30\r\n\r\n{}") << 400
        << QByteArray("Invalid Content-Length") << false;
    QTest::newRow("a list of lengths that differ")
        << QByteArray("POST /api/auth/login HTTP/1.1\r\nContent-Length: 2, 30\r\n\r\n{}") << 400
        << QByteArray("Invalid Content-Length") << false;
    QTest::newRow("a length that is no number")
        << QByteArray("POST /api/auth/login HTTP/1.1\r\nContent-Length: 2x\r\n\r\n{}") << 400
        << QByteArray("Invalid Content-Length") << false;
    // No blank may stand between a field's name and its colon: one who reads the field with it and
    // one who reads it without would disagree on the body.
    QTest::newRow("a blank before the colon")
        << QByteArray("POST /api/auth/login HTTP/1.1\r\nContent-Length : 2\r\n\r\n{}") << 400
        << QByteArray("Malformed header field") << false;
    QTest::newRow("a tab before the colon of another field")
        << QByteArray("GET /api/versions/latest HTTP/1.1\r\nHost\t: 127.0.0.1\r\n\r\n") << 400
        << QByteArray("Malformed header field") << false;
    QTest::newRow("a field folded onto the one before")
        << QByteArray("GET /api/versions/latest HTTP/1.1\r\nHost: 127.0.0.1\r\n Content-Length: 2\r\n\r\n") << 400
        << QByteArray("Malformed header field") << false;
    // Identical repeated lengths are accepted, so the request is routed. Its empty JSON object
    // lacks both fields.
    QTest::newRow("the same length twice")
        << QByteArray("POST /api/auth/login HTTP/1.1\r\nContent-Length: 2\r\nContent-Length: 2\r\n\r\n{}") << 400
        << QByteArray("Email and password are required") << true;
}

void TestStandin::bodiesAreCappedBeforeTheyAreRead()
{
    QFETCH(QByteArray, request);
    QFETCH(int, status);
    QFETCH(QByteArray, error);
    QFETCH(bool, routed);
    StandinServer server;
    server.addUser(u"ann@example.com"_s, u"secret1"_s, u"Ann"_s);

    const RawAnswer answer = exchange(server.port(), request);
    QCOMPARE(answer.status, status);
    // The error text is taken from the "error" member of the JSON answer.
    QCOMPARE(QJsonDocument::fromJson(answer.body).object().value(u"error"_s).toString().toUtf8(), error);
    // A refused body never reaches the routes or the log of requests.
    QCOMPARE(server.requests().size(), routed ? 1 : 0);
}

void TestStandin::anOversizedBodyIsRefusedBeforeItArrives()
{
    StandinServer server;
    QTcpSocket socket;
    socket.connectToHost(u"127.0.0.1"_s, quint16(server.port()));
    QVERIFY(socket.waitForConnected(10000));
    // The announced length is one byte over the cap.
    const qint64 announced = BackendStandin::maxBodyBytes + 1;
    socket.write("POST /api/summarize HTTP/1.1\r\nContent-Length: " + QByteArray::number(announced) + "\r\n\r\n");
    // The body comes slowly, as from a slow link, and the answer must not wait for its end: it
    // comes while the body still does.
    const QDeadlineTimer deadline(30s);
    qint64 sent = 0;
    while (socket.bytesAvailable() == 0 && !deadline.hasExpired()) {
        if (socket.state() == QAbstractSocket::ConnectedState && sent < announced) {
            sent += socket.write(QByteArray(512, 'x'));
            socket.waitForBytesWritten(1000);
        }
        socket.waitForReadyRead(50);
    }
    QVERIFY2(socket.bytesAvailable() > 0, "no answer while the body was coming");
    // Fewer bytes sent than announced shows the refusal came before the body was complete.
    QVERIFY(sent < announced);
    const QByteArray answer = socket.readAll();
    QVERIFY2(answer.startsWith("HTTP/1.1 413 "), answer.constData());
    QCOMPARE(server.requests().size(), 0);

    // A client that sends the whole body before it reads still gets the answer, not a reset.
    server.addUser(u"ann@example.com"_s, u"secret1"_s, u"Ann"_s);
    APIService api(server.baseURL(), m_tokens);
    await(api.login(u"ann@example.com"_s, u"secret1"_s));
    const std::optional<APIError> error =
        apiErrorOf(api.summarize(QString(2 * BackendStandin::maxBodyBytes, u'x'), u"en"_s));
    QVERIFY(error);
    QCOMPARE(error->message(), u"Request body too large"_s);
}

void TestStandin::pipelinedRequestsAreAllAnsweredOrTheConnectionCloses()
{
    StandinServer server;
    QTcpSocket socket;
    socket.connectToHost(u"127.0.0.1"_s, quint16(server.port()));
    QVERIFY(socket.waitForConnected(10000));
    const QByteArray request = "GET /api/versions/latest HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    // The four requests go out in one write, so they can arrive in a single read.
    socket.write(request + request + request + request);
    QByteArray answers;
    // Reads until four 200 status lines are in or the connection ends. A 30 s silence while still
    // connected fails the test.
    while (socket.state() == QAbstractSocket::ConnectedState && answers.count("HTTP/1.1 200 OK") < 4) {
        if (!socket.waitForReadyRead(30000) && socket.state() == QAbstractSocket::ConnectedState)
            QFAIL("neither an answer nor the end of the connection came");
        answers += socket.readAll();
    }
    // Picks up any bytes that arrived together with the close.
    answers += socket.readAll();
    const qsizetype answered = answers.count("HTTP/1.1 200 OK");
    // Either all four requests are answered, or exactly one is answered with Connection: close and
    // the connection is closed. Anything in between fails the test.
    if (answered < 4) {
        // Told to go: the client knows to send the rest again.
        QCOMPARE(answered, 1);
        QVERIFY2(answers.contains("\r\nConnection: close\r\n"), answers.constData());
        QCOMPARE(socket.state(), QAbstractSocket::UnconnectedState);
    }
}

void TestStandin::aPasswordChangeEndsTheOtherSessions()
{
    StandinServer server;
    const qint64 ann = server.addUser(u"ann@example.com"_s, u"secret1"_s, u"Ann"_s);
    // Two sessions of Ann: "here" makes the change, "elsewhere" stands for another device.
    const QString elsewhere = server.issueToken(ann);
    const QString here = server.issueToken(ann);
    const QString others = server.issueToken(server.addUser(u"bo@example.com"_s, u"secret2"_s, u"Bo"_s));
    APIService api(server.baseURL(), m_tokens);

    storeToken(m_tokens, here);
    await(api.changePassword(u"secret1"_s, u"secret9"_s));
    // The session that changed the password stays valid. Bo's session is not affected.
    QCOMPARE(await(api.fetchProfile()).name, u"Ann"_s);
    storeToken(m_tokens, others);
    QCOMPARE(await(api.fetchProfile()).name, u"Bo"_s);
    storeToken(m_tokens, elsewhere);
    // Ann's other session ends with the change and is refused as unauthorized.
    const std::optional<APIError> ended = apiErrorOf(api.fetchProfile());
    QVERIFY(ended);
    QCOMPARE(ended->kind(), Kind::unauthorized);
    // A sign-in with the new password opens a session again.
    QCOMPARE(await(api.login(u"ann@example.com"_s, u"secret9"_s)).user.name, u"Ann"_s);
    QCOMPARE(await(api.fetchProfile()).name, u"Ann"_s);
}

void TestStandin::unknownAccountAndWrongPasswordAnswerAlike()
{
    StandinServer server;
    server.addUser(u"ann@example.com"_s, u"secret1"_s, u"Ann"_s);

    // A wrong password and an unknown account must give the same status and a byte-identical body,
    // so the answer does not reveal whether the address is registered.
    const RawAnswer wrongPassword = exchange(server.port(), login("ann@example.com", "secret2"));
    const RawAnswer unknownAccount = exchange(server.port(), login("bo@example.com", "secret2"));
    QCOMPARE(wrongPassword.status, 400);
    QCOMPARE(unknownAccount.status, wrongPassword.status);
    QCOMPARE(unknownAccount.body, wrongPassword.body);
    // The correct password on the same account gets 200.
    QCOMPARE(exchange(server.port(), login("ann@example.com", "secret1")).status, 200);
}

void TestStandin::aRequestIsAnsweredWhileManyAreHeld()
{
    StandinServer server;
    // Held until the stand-in stops, as a burst of slow sign-ins would hold their workers.
    server.script("POST", u"/api/summarize"_s, {.status = 0, .delayMs = 3600 * 1000});
    std::vector<std::unique_ptr<QTcpSocket>> held;
    // keptRequests connections each hold one summarize request.
    for (qsizetype i = 0; i < BackendStandin::keptRequests; ++i) {
        auto &socket = held.emplace_back(std::make_unique<QTcpSocket>());
        socket->connectToHost(u"127.0.0.1"_s, quint16(server.port()));
        QVERIFY(socket->waitForConnected(10000));
        socket->write(post("/api/summarize", R"({"transcript":"held"})"));
        QVERIFY(socket->waitForBytesWritten(10000));
    }
    // Waits until all held requests have been received and logged.
    QTRY_COMPARE_WITH_TIMEOUT(server.requests().size(), BackendStandin::keptRequests, 30000);

    // A fresh request must still be answered 200 while the others are held.
    QCOMPARE(exchange(server.port(), "GET /api/versions/latest HTTP/1.1\r\n\r\n").status, 200);
}

void TestStandin::slowRequestsAreCutOffAndFreeTheirWorkers_data()
{
    QTest::addColumn<QByteArray>("start");
    QTest::addColumn<bool>("bodies");
    QTest::addColumn<int>("answerWithinMs");
    QTest::addColumn<QByteArray>("error");

    // A slow header holds no worker: a whole request is answered while it comes.
    QTest::newRow("headers") << QByteArray("GET /api/versions/latest HTTP/1.1\r\n") << false << 30000
                             << QByteArray("Request header not received in time");
    // A slow body holds its worker until its time is up, not until its last byte.
    QTest::newRow("bodies") << QByteArray("POST /api/summarize HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                          "Content-Type: application/json\r\nContent-Length: 100000\r\n\r\n{")
                            << true << 90000 << QByteArray("Request body not received in time");
}

void TestStandin::slowRequestsAreCutOffAndFreeTheirWorkers()
{
    QFETCH(QByteArray, start);
    QFETCH(bool, bodies);
    QFETCH(int, answerWithinMs);
    QFETCH(QByteArray, error);
    StandinServer server;
    // More clients than the stand-in has workers, each sending its request a header line or a
    // body byte at a time, more often than any one read waits.
    constexpr int slowCount = 300;
    struct Slow
    {
        // Each socket is owned through unique_ptr. The vector is not resized after it is built, so
        // the references captured in the lambdas stay valid.
        std::unique_ptr<QTcpSocket> socket = std::make_unique<QTcpSocket>();
        QByteArray answer;
    };
    int closed = 0;
    int line = 0;
    std::vector<Slow> slow(slowCount);
    for (Slow &client : slow) {
        QTcpSocket *socket = client.socket.get();
        connect(socket, &QTcpSocket::readyRead, this, [&client] { client.answer += client.socket->readAll(); });
        connect(socket, &QTcpSocket::disconnected, this, [&closed] { ++closed; });
        socket->connectToHost(u"127.0.0.1"_s, quint16(server.port()));
        QVERIFY(socket->waitForConnected(10000));
        socket->write(start);
        QVERIFY(socket->waitForBytesWritten(10000));
    }
    QTimer trickle;
    connect(&trickle, &QTimer::timeout, this, [&] {
        // The bodies row sends one space per tick. The headers row sends a new numbered header
        // line, X-Line-1, X-Line-2 and so on.
        const QByteArray more = bodies ? QByteArray(" ") : "X-Line-" + QByteArray::number(++line) + ": 1\r\n";
        for (Slow &client : slow) {
            // Writing stops for each client once its connection has been closed.
            if (client.socket->state() == QAbstractSocket::ConnectedState)
                client.socket->write(more);
        }
    });
    // One piece per second for each connected client.
    trickle.start(1000);

    // A request that comes whole is answered.
    QByteArray answer;
    QTcpSocket normal;
    connect(&normal, &QTcpSocket::readyRead, this, [&] { answer += normal.readAll(); });
    normal.connectToHost(u"127.0.0.1"_s, quint16(server.port()));
    QVERIFY(normal.waitForConnected(10000));
    normal.write("GET /api/versions/latest HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    // Waits for the normal connection to close, so the whole answer is in before it is checked.
    QSignalSpy answered(&normal, &QTcpSocket::disconnected);
    QVERIFY2(answered.wait(answerWithinMs), "no answer while slow requests were coming");
    QVERIFY2(answer.startsWith("HTTP/1.1 200 "), answer.constData());

    // A request still not whole after its time is answered 408, however steadily its bytes come.
    QTRY_COMPARE_WITH_TIMEOUT(closed, slowCount, 60000);
    trickle.stop();
    for (const Slow &client : slow) {
        QVERIFY2(client.answer.startsWith("HTTP/1.1 408 "), client.answer.constData());
        // Each slow client must get 408 with the row's error as the JSON body.
        QVERIFY2(client.answer.endsWith(R"({"error":")" + error + R"("})"), client.answer.constData());
    }
    // Only the normal request is logged. The cut-off ones never reached the routes.
    QCOMPARE(server.requests().size(), 1);
}

void TestStandin::aConnectionThatSentNothingIsClosedWithoutAnAnswer()
{
    StandinServer server;
    // A spare connection a client holds open for its next request, and a request that stalled
    // in its header.
    struct Connection
    {
        // spare sends nothing. stalled sends a request line without the blank line that ends the
        // header.
        QTcpSocket socket;
        QByteArray received;
    };
    Connection spare;
    Connection stalled;
    int closed = 0;
    for (Connection *connection : {&spare, &stalled}) {
        QTcpSocket *socket = &connection->socket;
        connect(socket, &QTcpSocket::readyRead, this,
                [connection] { connection->received += connection->socket.readAll(); });
        connect(socket, &QTcpSocket::disconnected, this, [&closed] { ++closed; });
        socket->connectToHost(u"127.0.0.1"_s, quint16(server.port()));
        QVERIFY(socket->waitForConnected(10000));
    }
    stalled.socket.write("GET /api/versions/latest HTTP/1.1\r\n");
    QVERIFY(stalled.socket.waitForBytesWritten(10000));

    // Both connections must be closed within 60 s.
    QTRY_COMPARE_WITH_TIMEOUT(closed, 2, 60000);
    // An answer there would be read as the answer to the request the client sends next.
    QCOMPARE(spare.received + spare.socket.readAll(), QByteArray());
    const QByteArray answer = stalled.received + stalled.socket.readAll();
    // The stalled request gets 408. The empty spare connection, checked above, is closed without a
    // word.
    QVERIFY2(answer.startsWith("HTTP/1.1 408 "), answer.constData());
    // Neither connection produced a logged request.
    QCOMPARE(server.requests().size(), 0);
}

void TestStandin::commandLinesItCannotFollowAreUsageErrors_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("error");

    // Each row gives the message expected on standard error after the program name.
    QTest::newRow("an unknown option") << QStringList{u"--prot"_s, u"8080"_s} << u"Unknown option 'prot'."_s;
    QTest::newRow("an option without its value") << QStringList{u"--port"_s} << u"Missing value after '--port'."_s;
    QTest::newRow("an argument that is no option") << QStringList{u"8080"_s} << u"Unexpected argument '8080'."_s;
    QTest::newRow("a port that is no number")
        << QStringList{u"--port"_s, u"http"_s} << u"--port takes a number, not 'http'"_s;
    QTest::newRow("a port above the range")
        << QStringList{u"--port"_s, u"99999"_s} << u"--port 99999 is out of range (0 to 65535)"_s;
    QTest::newRow("a port below the range")
        << QStringList{u"--port"_s, u"-1"_s} << u"--port -1 is out of range (0 to 65535)"_s;
    // A number beyond any integer is reported as out of range, not as "not a number".
    QTest::newRow("a port beyond any integer") << QStringList{u"--port"_s, u"99999999999999999999"_s}
                                               << u"--port 99999999999999999999 is out of range (0 to 65535)"_s;
    QTest::newRow("a build number that is no number")
        << QStringList{u"--latest-build"_s, u"1.2"_s} << u"--latest-build takes a number, not '1.2'"_s;
    QTest::newRow("a build number below the range")
        << QStringList{u"--latest-build"_s, u"-1"_s}
        << u"--latest-build -1 is out of range (0 to 9223372036854775807)"_s;
    QTest::newRow("a build number beyond any integer")
        << QStringList{u"--latest-build"_s, u"99999999999999999999"_s}
        << u"--latest-build 99999999999999999999 is out of range (0 to 9223372036854775807)"_s;
}

void TestStandin::commandLinesItCannotFollowAreUsageErrors()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, error);
    const Ended ended = runToEnd(arguments);
    // Usage errors exit with code 2, print one line to standard error, and print nothing to
    // standard output.
    QCOMPARE(ended.exitCode, 2);
    QVERIFY2(ended.error.startsWith(u"vantrell-backend-standin: "_s + error + u'\n'), qPrintable(ended.error));
    QVERIFY(ended.printed.isEmpty());
}

void TestStandin::aUsersFileItCannotTakeIsRefusedAndKept_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("why");

    // A real users file is written by a StandinServer, so the cut-short and broken rows come from
    // its actual content.
    QTemporaryDir dir;
    const QString written = dir.filePath(u"users.json"_s);
    {
        StandinServer server({.usersFile = written});
        server.issueToken(server.addUser(u"ann@example.com"_s, u"secret1"_s, u"Ann"_s));
    }
    QFile file(written);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray whole = file.readAll();
    QVERIFY(whole.contains("ann@example.com"));

    QTest::newRow("a text file") << QByteArray("Call Ann on Monday.\n")
                                 << u"it is not JSON (illegal value at byte 1)"_s;
    // Only the first half of the real file is kept, so the JSON ends abruptly.
    QTest::newRow("a users file cut short") << whole.left(whole.size() / 2) << u"it is not JSON ("_s;
    QTest::newRow("an empty file") << QByteArray() << u"it is not JSON ("_s;
    QTest::newRow("JSON of another kind") << QByteArray(R"({"theme":"dark"})") << u"it holds no users and sessions"_s;
    // Renaming the "hash" key leaves the file valid JSON but makes a user unusable.
    QTest::newRow("a broken user") << QByteArray(whole).replace("\"hash\"", "\"hush\"") << u"it holds a broken user"_s;
}

void TestStandin::aUsersFileItCannotTakeIsRefusedAndKept()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, why);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"notes.txt"_s);
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(content), content.size());
    file.close();

    // Seeding is a change: a file taken for one without users would be written over at once.
    const Ended ended =
        runToEnd({u"--port"_s, u"0"_s, u"--users-file"_s, path, u"--seed"_s, u"--seed-password"_s, u"seed-pw-1"_s});
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), content);
    QCOMPARE(ended.exitCode, 1);
    const QString told = u"vantrell-backend-standin: cannot use the users file %1: "_s.arg(path);
    // Standard error must name the path, give the row's reason, and end with a newline.
    QVERIFY2(ended.error.startsWith(told + why) && ended.error.endsWith(u'\n'), qPrintable(ended.error));
    QVERIFY2(!ended.printed.contains("listening"), ended.printed.constData());
}

void TestStandin::aTakenPortIsRefusedUntilItsHolderStops()
{
    const QString refusal = u"vantrell-backend-standin: cannot listen on 127.0.0.1:%1\n"_s;
    // Another program listens there.
    QTcpServer other;
    QVERIFY(other.listen(QHostAddress::LocalHost));
    const Ended besideOther = runToEnd({u"--port"_s, QString::number(other.serverPort())});
    QCOMPARE(besideOther.exitCode, 1);
    QCOMPARE(besideOther.error, refusal.arg(other.serverPort()));

    // Another stand-in does: a second one beside it would take half of the connections.
    const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    QProcess first;
    const QString address = addressOf(startExecutable(first, {u"--port"_s, u"0"_s}, environment));
    QVERIFY(!address.isEmpty());
    // The port is read back from the printed address.
    const auto port = quint16(QUrl(address).port());
    APIService api(address, m_tokens);
    QCOMPARE(await(api.checkForUpdate()), std::nullopt);
    const Ended besideStandin = runToEnd({u"--port"_s, QString::number(port)});
    QCOMPARE(besideStandin.exitCode, 1);
    QCOMPARE(besideStandin.error, refusal.arg(port));
    QVERIFY2(!besideStandin.printed.contains("listening"), besideStandin.printed.constData());
    first.terminate();
    QVERIFY(first.waitForFinished(10000));

    // Once it stops, a new one binds the port at once, while the connections it closed linger.
    QProcess restarted;
    QCOMPARE(addressOf(startExecutable(restarted, {u"--port"_s, QString::number(port)}, environment)), address);
    QCOMPARE(await(api.checkForUpdate()), std::nullopt);
    restarted.terminate();
    QVERIFY(restarted.waitForFinished(10000));
}

VANTRELL_TEST_MAIN(TestStandin)
#include "tst_standin.moc"
