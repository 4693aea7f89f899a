// What the desktop decides for the application: its colour scheme, through a stand-in of the
// desktop portal on the test bus, and Qt's own texts in the interface language.
#include "DesktopPortal.h"
#include "TestEnvironment.h"
#include "model/AppSettings.h"
#include "ui/kit/DesktopAppearance.h"
#include "ui/kit/QtTranslations.h"
#include "ui/kit/Theme.h"

#include <QApplication>
#include <QDBusConnection>
#include <QLineEdit>
#include <QMenu>
#include <QtTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {
using Portal = vantrell::test::DesktopPortal;

// Builds the edit's standard context menu and returns the text of its first entry. The unique_ptr
// deletes the menu on return, since createStandardContextMenu gives it to the caller. The returned
// text comes from Qt's own catalogue, so it shows which translation of Qt is installed.
QString firstEntry(QLineEdit &edit)
{
    std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
    // The entry's text, without the shortcut Qt appends after a tab.
    return menu->actions().constFirst()->text().section(u'\t', 0, 0);
}
}

class TestDesktop : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void schemeAtStart_data();
    void schemeAtStart();
    void windowFollowsTheDesktop();
    void qtTextsFollowTheInterfaceLanguage();
};

// Clears the appearance variable so the environment cannot override what the portal reports. It
// then needs a session bus and refuses to go on if a portal already answers there, since every
// test would otherwise read that portal's scheme.
void TestDesktop::initTestCase()
{
    qunsetenv("VANTRELL_APPEARANCE");
    QVERIFY(QDBusConnection::sessionBus().isConnected());
    QVERIFY2(!Portal::running(), "another desktop portal runs on the test bus");
    // The offscreen platform's own palette is light: that is what no preference falls back to.
    QCOMPARE(Theme::preferredAppearance(), Appearance::light);
}

// Each row pairs the integer the portal reports with the scheme DesktopAppearance should read.
// Both 0 and a value outside the known ones (7) must read as no scheme at all.
void TestDesktop::schemeAtStart_data()
{
    QTest::addColumn<int>("scheme");
    QTest::addColumn<std::optional<Appearance>>("expected");
    QTest::newRow("no preference") << 0 << std::optional<Appearance>();
    QTest::newRow("dark") << 1 << std::optional(Appearance::dark);
    QTest::newRow("light") << 2 << std::optional(Appearance::light);
    QTest::newRow("unknown value") << 7 << std::optional<Appearance>();
}

// The inner scope creates and destroys a DesktopAppearance before any portal runs; with nothing on
// the bus, its scheme is nullopt. Only then does the portal start with the row's value. The test
// waits up to 10 s for it to appear, and a new DesktopAppearance must read the row's scheme when
// it is constructed.
void TestDesktop::schemeAtStart()
{
    QFETCH(int, scheme);
    QFETCH(std::optional<Appearance>, expected);
    {
        DesktopAppearance noPortal;
        QCOMPARE(noPortal.scheme(), std::nullopt);
    }
    Portal portal{uint(scheme)};
    QTRY_VERIFY_WITH_TIMEOUT(Portal::running(), 10000);
    DesktopAppearance appearance;
    QCOMPARE(appearance.scheme(), expected);
}

// applyAndFollow makes the application react to later scheme changes. After each setScheme, QTRY
// keeps the event loop running until the window's palette has caught up, so the notice need not
// arrive at once.
void TestDesktop::windowFollowsTheDesktop()
{
    Portal portal(0);
    QTRY_VERIFY_WITH_TIMEOUT(Portal::running(), 10000);
    DesktopAppearance appearance;
    appearance.applyAndFollow();
    QWidget window;
    window.show();
    QVERIFY(!Theme::isDark(&window));

    portal.setScheme(1);
    QTRY_VERIFY(Theme::isDark(&window));
    portal.setScheme(0);
    QTRY_VERIFY(!Theme::isDark(&window));
    portal.setScheme(1);
    QTRY_VERIFY(Theme::isDark(&window));
    portal.setScheme(2);
    QTRY_VERIFY(!Theme::isDark(&window));

    // The environment's choice holds over the desktop's.
    qputenv("VANTRELL_APPEARANCE", "dark");
    // With the variable set to dark, scheme() still reports what the desktop says, first dark and
    // then light, yet the window stays dark. The variable decides the applied theme, not the
    // reported scheme.
    portal.setScheme(1);
    QTRY_COMPARE(appearance.scheme(), std::optional(Appearance::dark));
    portal.setScheme(2);
    QTRY_COMPARE(appearance.scheme(), std::optional(Appearance::light));
    QVERIFY(Theme::isDark(&window));
    // Unset again so the override does not reach tests that run after this one.
    qunsetenv("VANTRELL_APPEARANCE");
}

// English comes first because no Qt translation is installed yet.
void TestDesktop::qtTextsFollowTheInterfaceLanguage()
{
    QLineEdit edit;
    const QString english = firstEntry(edit);
    QCOMPARE(english, u"&Undo"_s);

    // The language is set before QtTranslations is constructed, so the constructor must pick up
    // the current setting. The next context menu already shows the German text.
    AppSettings::shared().setAppLanguage(AppLanguage::german);
    QtTranslations texts;
    QCOMPARE(texts.installedLanguage(), u"de"_s);
    QCOMPARE(firstEntry(edit), u"&Rückgängig"_s);

    // Changed while the object lives: switching back to English removes the catalogue, which
    // leaves installedLanguage empty, and the menu shows the untranslated text again.
    AppSettings::shared().setAppLanguage(AppLanguage::english);
    QCOMPARE(texts.installedLanguage(), QString());
    QCOMPARE(firstEntry(edit), english);
}

VANTRELL_TEST_MAIN_IMPL(QApplication, TestDesktop)
#include "tst_desktop.moc"
