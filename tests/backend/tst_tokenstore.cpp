#include "BackendTestSupport.h"
#include "TestEnvironment.h"

#include "backend/APIService.h"

#include <QProcess>

using namespace Qt::Literals::StringLiterals;
using namespace backendtest;
using vantrell::test::await;
using vantrell::test::TestEnvironment;

namespace {
// The keyring as another process sees it; returns what the tool printed.
QByteArray secretTool(const QStringList &arguments, const QByteArray &input = {})
{
    QProcess tool;
    tool.start(u"secret-tool"_s, arguments);
    tool.write(input);
    tool.closeWriteChannel();
    if (!tool.waitForFinished(10000))
        qFatal("secret-tool did not finish");
    return tool.readAllStandardOutput();
}

QByteArray lookupItem()
{
    return secretTool({u"lookup"_s, u"server"_s, u"app.vantrell.auth"_s, u"user"_s, u"authToken"_s});
}

int itemCount()
{
    const QByteArray listing = secretTool({u"search"_s, u"--all"_s, u"server"_s, u"app.vantrell.auth"_s});
    return int(listing.count("schema = org.qt.keychain"));
}
}

class TestTokenStore : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // These tests need the keyring that scripts/dev-services starts; without it they must fail.
        QVERIFY2(!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"),
                 "no session bus: source scripts/dev-services");
    }
    void init()
    {
        TestEnvironment::reset();
        removeToken(m_tokens);
    }
    void cleanupTestCase() { removeToken(m_tokens); }

    void roundTripThroughTheKeyring();
    void savingAgainLeavesOneItem();
    void logoutDeletesAndIsHarmlessWhenNothingIsStored();
    void emptyTokenCountsAsSignedIn();
    void itemThatIsNotUTF8ReadsAsNoToken();
    void readStartedEarlyNeverAnswersWithAReplacedToken();

private:
    TokenStore m_tokens;
};

void TestTokenStore::roundTripThroughTheKeyring()
{
    const QString token = u"tok-\u00e9\u4e2d-123"_s;
    storeToken(m_tokens, token);
    // Another process finds the one item under the service and key, holding the UTF-8 bytes.
    QCOMPARE(lookupItem(), token.toUtf8());
    QCOMPARE(itemCount(), 1);
    // A new store, as after a restart, reads it back.
    TokenStore restarted;
    QCOMPARE(storedToken(restarted), token);

    APIService api(u"http://127.0.0.1:9/api"_s, restarted);
    QVERIFY(await(api.isLoggedIn()));
}

void TestTokenStore::savingAgainLeavesOneItem()
{
    storeToken(m_tokens, u"first"_s);
    storeToken(m_tokens, u"second"_s);
    QCOMPARE(itemCount(), 1);
    QCOMPARE(lookupItem(), QByteArray("second"));
    QCOMPARE(storedToken(m_tokens), u"second"_s);
}

void TestTokenStore::logoutDeletesAndIsHarmlessWhenNothingIsStored()
{
    APIService api(u"http://127.0.0.1:9/api"_s, m_tokens);
    storeToken(m_tokens, u"to-be-deleted"_s);
    await(api.logout());
    QVERIFY(!await(api.isLoggedIn()));
    QCOMPARE(itemCount(), 0);
    TokenStore restarted;
    QCOMPARE(storedToken(restarted), std::nullopt);

    await(api.logout());
    QVERIFY(!await(api.isLoggedIn()));
}

void TestTokenStore::emptyTokenCountsAsSignedIn()
{
    storeToken(m_tokens, QString());
    APIService api(u"http://127.0.0.1:9/api"_s, m_tokens);
    QVERIFY(await(api.isLoggedIn()));
}

void TestTokenStore::itemThatIsNotUTF8ReadsAsNoToken()
{
    const auto storeRaw = [](const QByteArray &bytes) {
        secretTool({u"store"_s, u"--label=app.vantrell.auth"_s, u"xdg:schema"_s, u"org.qt.keychain"_s, u"server"_s,
                    u"app.vantrell.auth"_s, u"user"_s, u"authToken"_s, u"type"_s, u"plaintext"_s},
                   bytes);
    };
    // The same way of storing gives a readable item when its bytes are good.
    storeRaw("good");
    QCOMPARE(storedToken(m_tokens), u"good"_s);

    storeRaw(QByteArray("\xff\xfe bad"));
    QCOMPARE(itemCount(), 1);
    QCOMPARE(storedToken(m_tokens), std::nullopt);
    APIService api(u"http://127.0.0.1:9/api"_s, m_tokens);
    QVERIFY(!await(api.isLoggedIn()));
}

void TestTokenStore::readStartedEarlyNeverAnswersWithAReplacedToken()
{
    storeToken(m_tokens, u"before"_s);
    // Started early, read later: the keyring's answer from the start.
    TokenStore early;
    early.startReading();
    QCOMPARE(storedToken(early), u"before"_s);

    // A write or a removal in between: the read answers with what the keyring holds now (the
    // keyring takes jobs in the order asked, so the early read was answered before the write).
    early.startReading();
    storeToken(early, u"after"_s);
    QCOMPARE(storedToken(early), u"after"_s);
    early.startReading();
    removeToken(early);
    QCOMPARE(storedToken(early), std::nullopt);
}

VANTRELL_TEST_MAIN(TestTokenStore)
#include "tst_tokenstore.moc"
