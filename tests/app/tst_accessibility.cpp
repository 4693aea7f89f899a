// Every control of the signed-in window that a user can act on has a name that assistive
// technology reads out, in the interface language, and Tab reaches it: the sidebar, the toolbar,
// the record screen, the detail view with each of its tabs, and the account and admin sheets.
// The window runs against a session of the backend stand-in kept in the test keyring.
#include "AwaitTask.h"
#include "SignedInWindow.h"
#include "StandinServer.h"
#include "TabChain.h"
#include "TestEnvironment.h"

#include "app/ContentView.h"
#include "app/RecordingListModel.h"
#include "app/SidebarView.h"
#include "backend/APIService.h"
#include "backend/AuthService.h"
#include "backend/TokenStore.h"
#include "model/AppSettings.h"
#include "model/StorageService.h"
#include "ui/admin/AdminView.h"
#include "ui/detail/ParticipantList.h"
#include "ui/detail/RecordingDetailView.h"
#include "workflow/RecorderViewModel.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextEdit>
#include <QToolBar>

using namespace Qt::Literals::StringLiterals;
using vantrell::test::await;
using vantrell::test::detailOf;
using vantrell::test::openSignedInWindow;
using vantrell::test::Session;
using vantrell::test::showsOnlyTab;
using vantrell::test::StandinServer;
using vantrell::test::TabChain;
using vantrell::test::TestEnvironment;

namespace {
const QString kAdmin = u"root@vantrell.local"_s;
const QString kPassword = u"correct-horse"_s;

// What a user can act on: the standard controls, whatever takes the focus, and surfaces that
// show the pointing hand. Scroll bars are parts of their scroll area, announced by their role.
bool isInteractive(const QWidget *w)
{
    if (qobject_cast<const QScrollBar *>(w))
        return false;
    return qobject_cast<const QAbstractButton *>(w) || qobject_cast<const QLineEdit *>(w)
        || qobject_cast<const QAbstractSlider *>(w) || qobject_cast<const QComboBox *>(w)
        || qobject_cast<const QAbstractSpinBox *>(w) || qobject_cast<const QAbstractItemView *>(w)
        || qobject_cast<const QTextEdit *>(w) || qobject_cast<const QPlainTextEdit *>(w)
        || w->focusPolicy() != Qt::NoFocus
        || (w->testAttribute(Qt::WA_SetCursor) && w->cursor().shape() == Qt::PointingHandCursor);
}

QString accessibleName(QWidget *w)
{
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(w);
    return iface ? iface->text(QAccessible::Name) : QString();
}

// The control's classes and object names from below its window down to it.
QString pathOf(const QWidget *w)
{
    QStringList path;
    for (const QWidget *at = w; at && !at->isWindow(); at = at->parentWidget()) {
        QString step = QString::fromLatin1(at->metaObject()->className());
        if (!at->objectName().isEmpty())
            step += u'#' + at->objectName();
        path.prepend(step);
    }
    return path.join(u" > "_s);
}

// The visible interactive controls of the window that have no name, each told by where it is.
QStringList unnamedControls(QWidget *window, const QString &where)
{
    QStringList unnamed;
    for (QWidget *w : window->findChildren<QWidget *>()) {
        if (w->isVisible() && isInteractive(w) && accessibleName(w).trimmed().isEmpty())
            unnamed << where + u": "_s + pathOf(w);
    }
    return unnamed;
}

// The controls of the window, shown and active, that a user can act on and Tab does not reach,
// each told by where it is. A disabled control waits for its rule; a text that the pointer
// selects (focus by click only) is read, not worked, and the line or the view that holds it is
// the stop.
QStringList unreachableControls(QWidget *window, const QString &where)
{
    const QList<QWidget *> reached = TabChain::walk(window);
    QStringList unreachable;
    for (QWidget *w : window->findChildren<QWidget *>()) {
        if (!w->isVisible() || !w->isEnabled() || !isInteractive(w) || w->focusPolicy() == Qt::ClickFocus)
            continue;
        if (!reached.contains(w->focusProxy() ? w->focusProxy() : w))
            unreachable << where + u": "_s + pathOf(w);
    }
    return unreachable;
}

// A recording with everything the detail view can show: lines with and without a speaker, a
// summary, and participants named by the summary and by hand.
Recording fullRecording()
{
    return Recording{
        .title = u"Standup"_s,
        .duration = 42,
        .audioFileName = u"standup.m4a"_s,
        .status = RecordingStatus::completed,
        .transcriptSegments = {TranscriptSegment{.timestamp = 0, .text = u"Good morning"_s, .speaker = u"Ann"_s},
                               TranscriptSegment{.timestamp = 65, .text = u"Let us begin"_s}},
        .summary = u"# Standup\n- Release on Friday\n\nAll agreed."_s,
        .participants = {Participant{.name = u"Ann"_s, .isDetectedByAI = true}, Participant{.name = u"Ben"_s}},
    };
}
}

class TestAccessibility : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void everyControlHasANameAndTabReachesIt_data();
    void everyControlHasANameAndTabReachesIt();
    void namesFollowTheLanguageAndTheState();

private:
    // The signed-in window showing the stored full recording's detail view.

    std::unique_ptr<StandinServer> m_server;
    TokenStore m_tokens;
};

void TestAccessibility::initTestCase()
{
    QVERIFY2(!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"), "no test services: source scripts/dev-services");
    m_server = std::make_unique<StandinServer>();
    QVERIFY(m_server->addUser(kAdmin, kPassword, u"Root"_s, u"admin"_s) > 0);
}

void TestAccessibility::init()
{
    TestEnvironment::reset();
    await(m_tokens.remove());
    AppSettings::shared().setHasCompletedSetup(true);
    StorageService::shared().saveRecordings({fullRecording()});
}

void TestAccessibility::cleanup()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TestAccessibility::cleanupTestCase()
{
    await(m_tokens.remove());
}

void TestAccessibility::everyControlHasANameAndTabReachesIt_data()
{
    QTest::addColumn<AppLanguage>("language");
    QTest::newRow("English") << AppLanguage::english;
    QTest::newRow("German") << AppLanguage::german;
}

void TestAccessibility::everyControlHasANameAndTabReachesIt()
{
    QFETCH(AppLanguage, language);
    AppSettings::shared().setAppLanguage(language);
    Session session(m_server->baseURL(), m_tokens);
    std::unique_ptr<ContentView> window = openSignedInWindow(session, kAdmin, kPassword);
    QVERIFY(window);
    QStringList unnamed;

    // The record screen, with a search typed so the field's clear button shows.
    window->sidebar()->setSearchText(u"Stand"_s);
    QCOMPARE(window->sidebar()->listModel()->rowCount(), 1);
    unnamed << unnamedControls(window.get(), u"record screen"_s);
    QStringList unreachable = unreachableControls(window.get(), u"record screen"_s);

    // The detail view, each tab in turn; on the participants tab a rename open too.
    RecorderViewModel &viewModel = window->viewModel();
    viewModel.setSelectedRecording(viewModel.recordings().first());
    RecordingDetailView *detail = detailOf(*window);
    QVERIFY(detail);
    for (int tab :
         {RecordingDetailView::transcriptTab, RecordingDetailView::summaryTab, RecordingDetailView::participantsTab}) {
        detail->selectTab(tab);
        QTRY_VERIFY(showsOnlyTab(detail, tab));
        unnamed << unnamedControls(window.get(), u"detail view, tab %1"_s.arg(tab));
        unreachable << unreachableControls(window.get(), u"detail view, tab %1"_s.arg(tab));
    }
    auto *edit = detail->tabContent()->findChild<QAbstractButton *>(u"edit"_s);
    QVERIFY(edit);
    edit->click();
    QVERIFY(detail->tabContent()->findChild<QLineEdit *>(u"renameField"_s)->isVisible());
    unnamed << unnamedControls(window.get(), u"detail view, renaming"_s);
    unreachable << unreachableControls(window.get(), u"detail view, renaming"_s);

    // The sheets the toolbar opens.
    for (QAction *action : {window->accountAction(), window->adminAction()}) {
        action->trigger();
        QDialog *sheet = action == window->adminAction() ? window->adminSheet() : window->accountSheet();
        QVERIFY(sheet);
        QVERIFY(QTest::qWaitForWindowExposed(sheet));
        if (auto *panel = qobject_cast<AdminView *>(sheet)) {
            QTRY_VERIFY_WITH_TIMEOUT(!panel->isLoading(), 10000);
            QVERIFY(panel->findChild<QWidget *>(u"userRow"_s));
        }
        unnamed << unnamedControls(sheet, action->objectName());
        QTRY_COMPARE(QApplication::activeWindow(), sheet);
        unreachable << unreachableControls(sheet, action->objectName());
        sheet->reject();
        // The window manager's part, which the offscreen platform leaves to the test.
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
    }

    QVERIFY2(unnamed.isEmpty(), qPrintable(u"controls without a name:\n"_s + unnamed.join(u'\n')));
    QVERIFY2(unreachable.isEmpty(), qPrintable(u"controls Tab does not reach:\n"_s + unreachable.join(u'\n')));
}

void TestAccessibility::namesFollowTheLanguageAndTheState()
{
    AppSettings::shared().setAppLanguage(AppLanguage::english);
    Session session(m_server->baseURL(), m_tokens);
    std::unique_ptr<ContentView> window = openSignedInWindow(session, kAdmin, kPassword);
    QVERIFY(window);
    RecorderViewModel &viewModel = window->viewModel();
    viewModel.setSelectedRecording(viewModel.recordings().first());
    RecordingDetailView *detail = detailOf(*window);
    QVERIFY(detail);
    detail->selectTab(RecordingDetailView::participantsTab);
    QTRY_VERIFY(showsOnlyTab(detail, RecordingDetailView::participantsTab));
    window->sidebar()->setSearchText(u"Stand"_s);
    window->accountAction()->trigger();
    QDialog *sheet = window->accountSheet();
    QVERIFY(sheet);

    struct Expected
    {
        std::function<QWidget *()> control;
        QString english;
        QString german;
    };
    const auto named = [](QWidget *root, const QString &name) {
        return [root, name] { return root->findChild<QWidget *>(name); };
    };
    const auto tool = [&window](QAction *action) {
        return [&window, action] { return window->toolBar()->widgetForAction(action); };
    };
    const QList<Expected> table{
        {tool(window->settingsAction()), u"Settings"_s, u"Einstellungen"_s},
        {tool(window->accountAction()), u"My Account"_s, u"Mein Konto"_s},
        {tool(window->adminAction()), u"Admin Panel"_s, u"Admin-Panel"_s},
        {[&] { return window->sidebar()->listView(); }, u"Recordings"_s, u"Aufnahmen"_s},
        {named(window.get(), u"clearSearch"_s), u"Clear Search"_s, u"Suche leeren"_s},
        {named(detail, u"track"_s), u"Playback Position"_s, u"Wiedergabeposition"_s},
        {named(detail, u"skipBack"_s), u"Back 15 Seconds"_s, u"15 Sekunden zurück"_s},
        {named(detail, u"playPause"_s), u"Play"_s, u"Abspielen"_s},
        {named(detail, u"skipForward"_s), u"Forward 15 Seconds"_s, u"15 Sekunden vor"_s},
        {named(detail, u"rate"_s), u"Playback Speed"_s, u"Wiedergabegeschwindigkeit"_s},
        {named(detail, u"titleField"_s), u"Title"_s, u"Titel"_s},
        {named(detail, u"edit"_s), u"Rename"_s, u"Umbenennen"_s},
        {named(detail, u"remove"_s), u"Remove"_s, u"Entfernen"_s},
        {named(detail, u"addButton"_s), u"Add Participant"_s, u"Teilnehmer hinzufügen"_s},
        {[&] { return detail->tabContent()->findChild<ParticipantList *>(); }, u"Participants"_s, u"Teilnehmer"_s},
        {[&] { return sheet->findChild<QAbstractButton *>(u"close"_s); }, u"Close"_s, u"Schließen"_s},
    };
    const auto names = [&](bool german) {
        QStringList shown, expected;
        for (const Expected &row : table) {
            QWidget *control = row.control();
            shown << (control ? accessibleName(control) : u"(missing)"_s);
            expected << (german ? row.german : row.english);
        }
        return std::pair{shown, expected};
    };
    {
        const auto [shown, expected] = names(false);
        QCOMPARE(shown, expected);
    }
    // The same controls, switched over while they are on screen.
    AppSettings::shared().setAppLanguage(AppLanguage::german);
    {
        const auto [shown, expected] = names(true);
        QCOMPARE(shown, expected);
    }

    // The rate button tells its rate beside its name; the participant buttons whose they are.
    QCOMPARE(detail->findChild<QWidget *>(u"rate"_s)->accessibleDescription(), u"1x"_s);
    QStringList owners;
    for (QWidget *edit : detail->tabContent()->findChildren<QWidget *>(u"edit"_s))
        owners << edit->accessibleDescription();
    QCOMPARE(owners, (QStringList{u"Ann"_s, u"Ben"_s}));

    // Transcript lines read as one: time, speaker, text.
    sheet->reject();
    detail->selectTab(RecordingDetailView::transcriptTab);
    QTRY_VERIFY(showsOnlyTab(detail, RecordingDetailView::transcriptTab));
    QStringList lines;
    for (QWidget *bubble : detail->tabContent()->findChildren<QWidget *>(u"bubble"_s))
        lines << bubble->parentWidget()->accessibleName();
    QCOMPARE(lines, (QStringList{u"00:00, Ann: Good morning"_s, u"01:05: Let us begin"_s}));
    // And the text alone, where a reader steps into the line.
    QCOMPARE(accessibleName(detail->tabContent()->findChild<QWidget *>(u"text"_s)), u"Good morning"_s);
}

VANTRELL_TEST_MAIN_IMPL(QApplication, TestAccessibility)
#include "tst_accessibility.moc"
