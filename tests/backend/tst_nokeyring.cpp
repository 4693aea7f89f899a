/*
 * Runs sign-in and sign-out with the session bus pointed at a socket path where nothing listens,
 * so the keyring cannot store the token. A message handler collects everything logged during
 * login. The test then checks four things. The session still works from memory. Neither the token
 * nor the password shows up in any log message or any file under the test home. A freshly built
 * TokenStore finds nothing. Logout drops the token, so the next request carries no Authorization
 * header.
 */
#include "BackendTestSupport.h"
#include "StandinServer.h"
#include "TestEnvironment.h"

#include "backend/APIService.h"
#include "backend/AuthService.h"

#include <QDirIterator>

using namespace Qt::Literals::StringLiterals;
using namespace backendtest;
using vantrell::test::await;
using vantrell::test::StandinServer;
using vantrell::test::TestEnvironment;

namespace {
// Filled only while collect is installed as the message handler, which is just around the login
// call.
QStringList g_messages;

void collect(QtMsgType, const QMessageLogContext &, const QString &message)
{
    g_messages << message;
}

// Files under the test's home that hold the text.
QStringList filesHolding(const QByteArray &text)
{
    QStringList found;
    // Hidden and System are included so dotfiles and special files are searched as well, and
    // Subdirectories walks the whole tree under the home.
    QDirIterator it(TestEnvironment::home(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        // A file that cannot be opened is skipped without notice and counts as not holding the
        // text.
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(text))
            found << file.fileName();
    }
    return found;
}
}

// A process whose session bus (and so keyring) cannot be reached.
class TestNoKeyring : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Set in initTestCase, before any test slot builds a TokenStore or talks to the keyring.
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/vantrell-no-bus");
        TestEnvironment::reset();
    }

    void signInLastsForTheSessionAndNothingIsWrittenInTheClear();
};

void TestNoKeyring::signInLastsForTheSessionAndNothingIsWrittenInTheClear()
{
    StandinServer server;
    server.addUser(u"ann@example.com"_s, u"pass-word-1"_s, u"Ann"_s);
    TokenStore tokens;
    APIService api(server.baseURL(), tokens);
    AuthService auth(api);
    QVERIFY(!auth.isLoggedIn());

    // The previous handler is kept so it can be restored right after login, which limits
    // collection to that call.
    const QtMessageHandler previous = qInstallMessageHandler(collect);
    await(auth.login(u"ann@example.com"_s, u"pass-word-1"_s));
    qInstallMessageHandler(previous);

    QVERIFY(auth.isLoggedIn());
    QCOMPARE(auth.currentUser()->name, u"Ann"_s); // the profile fetch carried the token
    const QByteArray authorization = server.requests().last().header("Authorization");
    QVERIFY(authorization.startsWith("Bearer "));
    // Skips the seven characters of "Bearer " to leave the bare token.
    const QByteArray token = authorization.mid(7);

    QVERIFY(!g_messages.isEmpty()); // the failed write was reported
    for (const QString &message : std::as_const(g_messages)) {
        // The token is compared as UTF-8 text because messages are QStrings.
        QVERIFY2(!message.contains(QString::fromUtf8(token)), qPrintable(message));
        QVERIFY2(!message.contains(u"pass-word-1"_s), qPrintable(message));
    }
    QCOMPARE(filesHolding(token), QStringList());
    QCOMPARE(filesHolding("pass-word-1"), QStringList());
    // Another process start finds nothing.
    TokenStore restarted;
    QCOMPARE(storedToken(restarted), std::nullopt);

    await(auth.logout());
    QCOMPARE(storedToken(tokens), std::nullopt);
    server.clearRequests();
    QVERIFY(apiErrorOf(api.fetchProfile()));
    QVERIFY(!server.requests().first().hasHeader("Authorization"));
}

VANTRELL_TEST_MAIN(TestNoKeyring)
#include "tst_nokeyring.moc"
