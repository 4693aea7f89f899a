#include "BackendTestSupport.h"
#include "PrivateKeyring.h"
#include "StandinServer.h"
#include "TestEnvironment.h"

#include "backend/APIService.h"
#include "backend/AuthService.h"
#include "backend/KeyringError.h"

#include <QProcess>

#include <memory>

using namespace Qt::Literals::StringLiterals;
using namespace backendtest;
using vantrell::test::await;
using vantrell::test::PrivateKeyring;
using vantrell::test::StandinServer;
using vantrell::test::TestEnvironment;

namespace {
// The stored token as the next start of the application finds it: read by another process.
QByteArray tokenSeenByAnotherProcess()
{
    QProcess tool;
    tool.start(u"secret-tool"_s, {u"lookup"_s, u"server"_s, u"app.vantrell.auth"_s, u"user"_s, u"authToken"_s});
    if (!tool.waitForFinished(10000))
        qFatal("secret-tool did not finish");
    return tool.readAllStandardOutput();
}
}

// A sign-out whose token the keyring keeps, on a real keyring of the test's own that can be locked
// or taken away: the user hears of it, and the session stays as the keyring keeps it.
class TestRefusingKeyring : public QObject
{
    Q_OBJECT

private slots:
    // Before anything speaks to a keyring.
    void initTestCase() { m_keyring = std::make_unique<PrivateKeyring>(); }
    void init() { TestEnvironment::reset(); }
    // A test that failed while it held the keyring leaves it to answer the next.
    void cleanup() { m_keyring->letGo(); }

    void tokenInMemoryStaysUntilTheDeleteSucceeded_data();
    void tokenInMemoryStaysUntilTheDeleteSucceeded();
    void keptTokenIsToldAndTheSessionStays_data();
    void keptTokenIsToldAndTheSessionStays();

private:
    std::unique_ptr<PrivateKeyring> m_keyring;
};

void TestRefusingKeyring::tokenInMemoryStaysUntilTheDeleteSucceeded_data()
{
    QTest::addColumn<bool>("olderTokenKept");
    // The keyring does not answer for a while, then deletes.
    QTest::newRow("keyring held, then let go") << false;
    // The locked keyring keeps a token of an earlier session, so the sign-out is refused.
    QTest::newRow("keyring keeps an older token") << true;
}

void TestRefusingKeyring::tokenInMemoryStaysUntilTheDeleteSucceeded()
{
    QFETCH(bool, olderTokenKept);
    StandinServer server;
    server.addUser(u"ann@example.com"_s, u"pass-word-1"_s, u"Ann"_s);
    TokenStore tokens;
    APIService api(server.baseURL(), tokens);
    AuthService auth(api);
    if (olderTokenKept)
        storeToken(tokens, u"older"_s);
    // Locked, the keyring refuses the session's token: it lives in memory only.
    QVERIFY(m_keyring->lock());
    await(auth.login(u"ann@example.com"_s, u"pass-word-1"_s));
    const std::optional<QString> token = storedToken(tokens);
    QVERIFY(token && *token != u"older"_s);
    const auto sessionGoesOn = [&] {
        QCOMPARE(storedToken(tokens).value_or(u"(none)"_s), *token);
        QVERIFY(auth.isLoggedIn());
        QCOMPARE(await(api.fetchProfile()).name, u"Ann"_s);
    };

    if (olderTokenKept) {
        QVERIFY_THROWS_EXCEPTION(KeyringError, await(auth.logout()));
        sessionGoesOn();
        QVERIFY(m_keyring->unlock());
        await(auth.logout());
    } else {
        QVERIFY(m_keyring->hold());
        auto ending = auth.logout();
        sessionGoesOn();
        QVERIFY(m_keyring->letGo());
        await(std::move(ending));
        QVERIFY(m_keyring->unlock());
    }
    // Deleted: the token is gone from memory too.
    QVERIFY(!auth.isLoggedIn());
    QCOMPARE(storedToken(tokens), std::nullopt);
    QCOMPARE(m_keyring->itemCount(u"app.vantrell.auth"_s, u"authToken"_s), 0);
}

void TestRefusingKeyring::keptTokenIsToldAndTheSessionStays_data()
{
    QTest::addColumn<bool>("locked");
    // A locked collection keeps its items while QtKeychain reports the delete as done.
    QTest::newRow("keyring locked") << true;
    // The delete fails outright. Last: after the keyring's restart this process stores nothing.
    QTest::newRow("keyring gone") << false;
}

void TestRefusingKeyring::keptTokenIsToldAndTheSessionStays()
{
    QFETCH(bool, locked);
    StandinServer server;
    server.addUser(u"ann@example.com"_s, u"pass-word-1"_s, u"Ann"_s);
    TokenStore tokens;
    APIService api(server.baseURL(), tokens);
    AuthService auth(api);
    await(auth.login(u"ann@example.com"_s, u"pass-word-1"_s));
    const std::optional<QString> token = storedToken(tokens);
    QVERIFY(token);
    QCOMPARE(m_keyring->itemCount(u"app.vantrell.auth"_s, u"authToken"_s), 1);

    QVERIFY(locked ? m_keyring->lock() : m_keyring->stop());
    std::optional<KeyringError> told;
    try {
        await(auth.logout());
    } catch (const KeyringError &error) {
        told = error;
    }
    QVERIFY2(told, "the sign-out was reported as done");
    QCOMPARE(told->isLocked(), locked);
    QVERIFY2(told->description().startsWith(u"You are still signed in on this computer"_s),
             qPrintable(told->description()));
    QVERIFY(auth.isLoggedIn());
    QCOMPARE(auth.currentUser()->name, u"Ann"_s);

    // At the next login the keyring opens again, and the next start finds the same session: it was
    // right not to show the user as signed out.
    QVERIFY(locked ? m_keyring->unlock() : m_keyring->start());
    QCOMPARE(tokenSeenByAnotherProcess(), token->toUtf8());

    // Once the keyring takes the delete, the sign-out goes through.
    await(auth.logout());
    QVERIFY(!auth.isLoggedIn());
    QVERIFY(!auth.currentUser());
    QCOMPARE(m_keyring->itemCount(u"app.vantrell.auth"_s, u"authToken"_s), 0);
    QCOMPARE(tokenSeenByAnotherProcess(), QByteArray());
}

VANTRELL_TEST_MAIN(TestRefusingKeyring)
#include "tst_refusingkeyring.moc"
