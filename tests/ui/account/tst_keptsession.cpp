#include "AccountSession.h"
#include "AwaitTask.h"
#include "PrivateKeyring.h"
#include "TestEnvironment.h"

#include "app/ContentView.h"
#include "model/AppLanguage.h"
#include "model/AppSettings.h"
#include "ui/account/AccountView.h"
#include "ui/kit/ErrorCaption.h"
#include "ui/kit/Spinner.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

#include <memory>

using namespace Qt::Literals::StringLiterals;
using vantrell::test::AccountSession;
using vantrell::test::await;
using vantrell::test::kEmail;
using vantrell::test::kPassword;
using vantrell::test::PrivateKeyring;
using vantrell::test::TestEnvironment;

Q_DECLARE_METATYPE(AppLanguage)

// The account sheet where the keyring keeps the session that Sign Out or a switch would end, on a
// keyring of the test's own that it locks.
class TestKeptSession : public QObject
{
    Q_OBJECT

private slots:
    // Before anything speaks to a keyring.
    void initTestCase() { m_keyring = std::make_unique<PrivateKeyring>(); }
    void init() { TestEnvironment::reset(); }
    // A test that failed while it held the keyring leaves it to answer the next.
    void cleanup() { m_keyring->letGo(); }

    void keptSessionIsToldInTheSheet_data();
    void keptSessionIsToldInTheSheet();

private:
    std::unique_ptr<PrivateKeyring> m_keyring;
    TokenStore m_tokens;
};

void TestKeptSession::keptSessionIsToldInTheSheet_data()
{
    QTest::addColumn<bool>("viaSwitch");
    QTest::addColumn<AppLanguage>("language");
    QTest::addColumn<QString>("message");
    QTest::newRow("Sign Out") << false << AppLanguage::english
                              << u"You are still signed in on this computer: the keyring did not delete your "
                                 "session. The keyring is locked; unlock it and sign out again."_s;
    QTest::newRow("Switch Account, confirmed, German")
        << true << AppLanguage::german
        << u"Du bist auf diesem Computer weiterhin angemeldet: Der Schlüsselbund hat deine Sitzung nicht "
           "gelöscht. Der Schlüsselbund ist gesperrt; entsperre ihn und melde dich erneut ab."_s;
}

void TestKeptSession::keptSessionIsToldInTheSheet()
{
    QFETCH(bool, viaSwitch);
    QFETCH(AppLanguage, language);
    QFETCH(QString, message);

    AppSettings::shared().setHasCompletedSetup(true);
    AppSettings::shared().setAppLanguage(language);
    AccountSession session(m_tokens);
    await(session.auth.login(kEmail, kPassword));
    QTRY_VERIFY(!session.auth.isLoading());
    ContentView window(session.auth);
    window.show();
    window.presentAccount();
    QPointer<AccountView> sheet = qobject_cast<AccountView *>(window.accountSheet());
    QVERIFY(sheet);
    // Gone with the sheet, should the sheet close.
    QPointer<ErrorCaption> error = sheet->findChild<ErrorCaption *>(u"error"_s);
    QVERIFY(error && error->isHidden());

    QVERIFY(m_keyring->lock());
    // And it does not answer, until it is let go.
    QVERIFY(m_keyring->hold());
    const auto signOut = [&] {
        const auto press = [](QWidget *button) {
            QVERIFY(button);
            QTest::mouseClick(button, Qt::LeftButton);
        };
        if (!viaSwitch) {
            press(sheet->findChild<QAbstractButton *>(u"signOut"_s));
            return;
        }
        press(sheet->findChild<QAbstractButton *>(u"switchAccount"_s));
        QMessageBox *alert = sheet->switchAlert();
        QVERIFY(alert && alert->isVisible());
        press(alert->findChild<QPushButton *>(u"confirm"_s));
    };
    signOut();
    // The sheet shows that it works while the keyring is awaited, and nothing else can be started
    // or close it meanwhile.
    auto *spinner = sheet->findChild<Spinner *>(u"spinner"_s);
    QVERIFY(spinner && spinner->isVisible() && spinner->isSpinning());
    QList<QAbstractButton *> buttons = sheet->findChildren<QAbstractButton *>();
    // Not those of the closed alert, which goes only later.
    buttons.removeIf([&sheet](QAbstractButton *button) { return button->window() != sheet; });
    QCOMPARE(buttons.size(), 6); // close, edit profile, the three rows, Sign Out
    for (QAbstractButton *button : buttons)
        QVERIFY2(!button->isEnabled(), qPrintable(button->objectName()));
    QTest::keyClick(sheet, Qt::Key_Escape);
    QVERIFY(sheet->isVisible());
    QVERIFY(session.auth.isLoggedIn());
    QVERIFY(error->isHidden());

    // Its answer gives everything back, with the truth.
    QVERIFY(m_keyring->letGo());
    QTRY_VERIFY(error && error->isVisible());
    QCOMPARE(error->text(), message);
    QVERIFY(!spinner->isVisible());
    for (QAbstractButton *button : buttons)
        QVERIFY2(button->isEnabled(), qPrintable(button->objectName()));
    // Nothing pretends: the sheet stays over the signed-in window.
    QVERIFY(sheet && sheet->isVisible());
    QVERIFY(session.auth.isLoggedIn());
    QCOMPARE(session.auth.currentUser()->name, u"Ada"_s);
    QVERIFY(window.isShowingMainView());

    // Unlocked at the next login: the next attempt clears the caption and goes through.
    QVERIFY(m_keyring->unlock());
    signOut();
    QVERIFY(error->isHidden());
    QTRY_VERIFY(!sheet);
    QVERIFY(!session.auth.isLoggedIn());
    QVERIFY(!window.isShowingMainView());
    QCOMPARE(m_keyring->itemCount(u"app.vantrell.auth"_s, u"authToken"_s), 0);
}

VANTRELL_TEST_MAIN_IMPL(QApplication, TestKeptSession)
#include "tst_keptsession.moc"
