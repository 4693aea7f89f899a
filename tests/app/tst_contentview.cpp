// The main window against real parts: a session of the backend stand-in kept in the test keyring,
// the recorder view model, and the test sound server for the recording that runs at quit.
#include "AwaitTask.h"
#include "CaptureStdout.h"
#include "QueuedCalls.h"
#include "SmallFileSystem.h"
#include "StandinServer.h"
#include "StoredList.h"
#include "TestEnvironment.h"

#include "app/AppDelegate.h"
#include "app/ContentView.h"
#include "app/RecordingListModel.h"
#include "app/SidebarRecordButton.h"
#include "app/SidebarView.h"
#include "app/record/MainRecordView.h"
#include "app/record/ProcessingBar.h"
#include "app/record/RecordButton.h"
#include "app/record/WaveformSection.h"
#include "backend/APIService.h"
#include "backend/AuthService.h"
#include "backend/TokenStore.h"
#include "model/AppSettings.h"
#include "model/L10n.h"
#include "model/StorageService.h"
#include "platform/media/AudioFileDecoder.h"
#include "ui/account/AccountView.h"
#include "ui/account/ChangePasswordView.h"
#include "ui/account/EditProfileView.h"
#include "ui/account/LoginView.h"
#include "ui/admin/AdminView.h"
#include "ui/admin/EditUserSheet.h"
#include "ui/admin/UserRow.h"
#include "ui/detail/RecordingDetailView.h"
#include "ui/kit/EmptyStateView.h"
#include "ui/kit/FirstFrame.h"
#include "ui/kit/PlainLabel.h"
#include "ui/kit/PrimaryButton.h"
#include "ui/kit/SymbolButton.h"
#include "ui/kit/TextButton.h"
#include "ui/kit/Theme.h"
#include "ui/settings/SettingsView.h"
#include "ui/settings/SetupView.h"
#include "ui/settings/UpdateCard.h"
#include "workflow/RecorderViewModel.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QTextLayout>
#include <QTimer>
#include <QToolBar>

#include <csignal>

using namespace Qt::Literals::StringLiterals;
using vantrell::test::await;
using vantrell::test::SmallFileSystem;
using vantrell::test::StandinServer;
using vantrell::test::TestEnvironment;

namespace {
const QString kAdmin = u"root@vantrell.local"_s;
const QString kUser = u"ann@vantrell.local"_s;
const QString kPassword = u"correct-horse"_s;

// One window's session: its own client of the stand-in over the test keyring.
struct Session
{
    Session(const QString &baseURL, TokenStore &tokens) : api(baseURL, tokens), auth(api) {}
    APIService api;
    AuthService auth;

    void signIn(const QString &email) { await(auth.login(email, kPassword)); }
};

QStringList visibleToolNames(ContentView &window)
{
    QStringList names;
    for (QAction *action : window.toolBar()->actions()) {
        if (!action->objectName().isEmpty() && action->isVisible())
            names << action->objectName();
    }
    return names;
}

QString toolTipOf(ContentView &window, QAction *action)
{
    return window.toolBar()->widgetForAction(action)->toolTip();
}

// A sheet that loads as it opens (the admin panel, on the window's client) has loaded, so no
// request outlives the session of the test.
void settle(QDialog *sheet)
{
    if (auto *panel = qobject_cast<AdminView *>(sheet)) {
        QTRY_VERIFY_WITH_TIMEOUT(!panel->isLoading(), 10000);
        QCOMPARE(panel->errorMessage(), QString());
    }
    // The settings sheet's update check ends before the test's client goes, so no request is
    // left waiting on a client that is gone.
    if (auto *card = sheet->findChild<UpdateCard *>())
        QTRY_VERIFY_WITH_TIMEOUT(card->status() != UpdateCard::Status::checking, 10000);
}

void store(QList<Recording> recordings)
{
    QDateTime date = QDateTime::currentDateTime();
    for (Recording &r : recordings) {
        r.date = date;
        date = date.addSecs(-60);
    }
    StorageService::shared().saveRecordings(recordings);
}

// The longest time the event loop could not run while it watched: a timer that asks for a tick
// every millisecond keeps the longest gap between two ticks.
class Heartbeat
{
public:
    Heartbeat()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 now = m_clock.elapsed();
            m_longest = std::max(m_longest, now - m_last);
            m_last = now;
        });
        m_clock.start();
        m_timer.start();
    }
    qint64 longestMs() const { return m_longest; }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
};

// Runs work from the event loop, so its time counts as the loop's, and waits until the window
// has painted after it.
void fromTheLoop(QWidget &window, const std::function<void()> &work)
{
    struct Painted : QObject
    {
        bool seen = false;
        bool eventFilter(QObject *, QEvent *event) override
        {
            seen = seen || event->type() == QEvent::Paint;
            return false;
        }
    } painted;
    bool done = false;
    QTimer::singleShot(0, &window, [&] {
        work();
        qApp->installEventFilter(&painted);
        window.update();
        done = true;
    });
    QVERIFY(QTest::qWaitFor([&] { return done && painted.seen; }, 600000));
    qApp->removeEventFilter(&painted);
}

// The lines a word-wrapped label shows at its width.
QStringList wrappedLines(const QLabel &label)
{
    QTextLayout layout(label.text(), label.font());
    layout.setTextOption(QTextOption(Qt::AlignLeft));
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(label.contentsRect().width());
        lines << label.text().mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines;
}

Recording completed(const QString &title, int segments = 0)
{
    Recording r{
        .title = title, .duration = 30, .audioFileName = title + u".m4a"_s, .status = RecordingStatus::completed};
    for (int i = 0; i < segments; ++i)
        r.transcriptSegments.append(TranscriptSegment{.timestamp = double(i), .text = u"we talked"_s});
    return r;
}
}

class TestContentView : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void gateAndMinimumSizes();
    void toolbar_data();
    void toolbar();
    void adminButtonAppearsWhenTheProfileArrives();
    void setupSheetOpensOnceAfterSignIn_data();
    void setupSheetOpensOnceAfterSignIn();
    void setupSheetAtLaunchAndAcrossSignOut();
    void errorAlert();
    void unreadableListIsNamedInTheAlertAtLaunch();
    void detailPaneIdentity();
    void settingsSheetActsOnTheWindow();
    void failedStartReturnsToTheRecordScreen();
    void recordScreenTextsKeepTheirInkInTheWindow();
    void quittingFinishesTheRecording_data();
    void quittingFinishesTheRecording();
    void quittingWritesWhatIsNotSaved_data();
    void quittingWritesWhatIsNotSaved();
    void quitShortcutWorksOverEverySheet_data();
    void quitShortcutWorksOverEverySheet();
    void aLongListIsReadAfterTheFirstFrame();
    void longTextsOpenWithoutAStall_data();
    void longTextsOpenWithoutAStall();

private:
    std::unique_ptr<StandinServer> m_server;
    TokenStore m_tokens;
    qint64 m_adminId = 0;
};

void TestContentView::initTestCase()
{
    QVERIFY2(!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"), "no test services: source scripts/dev-services");
    m_server = std::make_unique<StandinServer>();
    m_adminId = m_server->addUser(kAdmin, kPassword, u"Root"_s, u"admin"_s);
    QVERIFY(m_server->addUser(kUser, kPassword, u"Ann"_s) > 0);
    // The summary step of the view model uses the process's client.
    qputenv("VANTRELL_API_URL", m_server->baseURL().toUtf8());
}

void TestContentView::init()
{
    TestEnvironment::reset();
    await(m_tokens.remove());
    m_server->clearScripts();
}

void TestContentView::cleanup()
{
    // Sheets and views let go with deleteLater.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TestContentView::cleanupTestCase()
{
    await(m_tokens.remove());
}

void TestContentView::gateAndMinimumSizes()
{
    AppSettings::shared().setHasCompletedSetup(true);
    Session session(m_server->baseURL(), m_tokens);
    ContentView window(session.auth);
    window.show();
    QCOMPARE(window.size(), ContentView::defaultSize);

    // Signed out: only the sign-in screen, with its own minimum.
    QVERIFY(!window.isShowingMainView());
    QPointer<LoginView> login = qobject_cast<LoginView *>(window.centralWidget());
    QVERIFY(login);
    QVERIFY(!window.toolBar());
    QVERIFY(window.findChildren<QToolBar *>().isEmpty());
    QCOMPARE(window.minimumSizeHint(), QSize(500, 600));

    session.signIn(kUser);
    QVERIFY(window.isShowingMainView());
    QVERIFY(window.toolBar());
    QCOMPARE(window.mainView()->minimumSize(), ContentView::mainMinimumSize);
    QTRY_VERIFY(!login);
    QVERIFY(window.minimumSizeHint().width() >= 960);
    QVERIFY(window.minimumSizeHint().height() >= 640 + window.toolBar()->height());
    window.resize(500, 600);
    QTRY_VERIFY(window.width() >= 960 && window.height() >= 640);
    // The sidebar holds its own minimum inside the split view.
    QCOMPARE(window.sidebar()->minimumWidth(), SidebarView::minimumColumnWidth);

    // Signing out takes the toolbar away and brings a fresh sign-in screen back.
    RecorderViewModel *viewModel = &window.viewModel();
    await(session.auth.logout());
    QVERIFY(!window.isShowingMainView());
    QVERIFY(qobject_cast<LoginView *>(window.centralWidget()));
    QVERIFY(!window.toolBar());
    QTRY_VERIFY(window.findChildren<QToolBar *>().isEmpty());
    QTRY_COMPARE(window.minimumSizeHint(), QSize(500, 600));
    QCOMPARE(&window.viewModel(), viewModel);
}

void TestContentView::toolbar_data()
{
    QTest::addColumn<QString>("email");
    QTest::addColumn<bool>("german");
    QTest::addColumn<QStringList>("buttons");
    QTest::addColumn<QStringList>("tooltips");
    const QStringList all{u"adminAction"_s, u"accountAction"_s, u"settingsAction"_s};
    const QStringList two{u"accountAction"_s, u"settingsAction"_s};
    QTest::newRow("administrator") << kAdmin << false << all
                                   << QStringList{u"Admin Panel"_s, u"My Account"_s, QString()};
    QTest::newRow("administrator, de") << kAdmin << true << all
                                       << QStringList{u"Admin-Panel"_s, u"Mein Konto"_s, QString()};
    QTest::newRow("user") << kUser << false << two << QStringList{u"My Account"_s, QString()};
    QTest::newRow("user, de") << kUser << true << two << QStringList{u"Mein Konto"_s, QString()};
}

void TestContentView::toolbar()
{
    QFETCH(QString, email);
    QFETCH(bool, german);
    QFETCH(QStringList, buttons);
    QFETCH(QStringList, tooltips);
    AppSettings::shared().setHasCompletedSetup(true);
    AppSettings::shared().setAppLanguage(german ? AppLanguage::german : AppLanguage::english);
    Session session(m_server->baseURL(), m_tokens);
    session.signIn(email);
    ContentView window(session.auth);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    QCOMPARE(visibleToolNames(window), buttons);
    QStringList shownTips;
    for (const QString &name : buttons)
        shownTips << toolTipOf(window, window.toolBar()->findChild<QAction *>(name));
    QCOMPARE(shownTips, tooltips);

    // Each button opens its own sheet, window-modal, a new one each time.
    const QList<std::pair<QAction *, std::function<QDialog *()>>> sheets{
        {window.adminAction(), [&] { return window.adminSheet(); }},
        {window.accountAction(), [&] { return window.accountSheet(); }},
        {window.settingsAction(), [&] { return window.settingsSheet(); }},
    };
    for (const auto &[action, sheet] : sheets) {
        if (!action->isVisible())
            continue;
        QTest::mouseClick(window.toolBar()->widgetForAction(action), Qt::LeftButton);
        QPointer<QDialog> first = sheet();
        QVERIFY2(first, qPrintable(action->objectName()));
        QVERIFY(first->isVisible());
        QCOMPARE(first->windowModality(), Qt::WindowModal);
        settle(first);
        QTest::keyClick(first, Qt::Key_Escape);
        QVERIFY(!sheet());
        action->trigger();
        QVERIFY(sheet());
        QVERIFY(sheet() != first);
        QTRY_VERIFY(!first);
        settle(sheet());
        sheet()->reject();
        QTRY_VERIFY(!sheet());
    }

    // The other language shows at once.
    AppSettings::shared().setAppLanguage(german ? AppLanguage::english : AppLanguage::german);
    QCOMPARE(toolTipOf(window, window.accountAction()), german ? u"My Account"_s : u"Mein Konto"_s);
    QCOMPARE(toolTipOf(window, window.adminAction()), german ? u"Admin Panel"_s : u"Admin-Panel"_s);
    QVERIFY(toolTipOf(window, window.settingsAction()).isEmpty());
}

void TestContentView::adminButtonAppearsWhenTheProfileArrives()
{
    AppSettings::shared().setHasCompletedSetup(true);
    await(m_tokens.write(m_server->issueToken(m_adminId)));
    m_server->script("GET", u"/api/auth/me"_s, {.status = 0, .delayMs = 400});
    Session session(m_server->baseURL(), m_tokens);
    QVERIFY(session.auth.isLoggedIn());
    ContentView window(session.auth);
    window.show();

    QVERIFY(window.isShowingMainView());
    QCOMPARE(visibleToolNames(window), (QStringList{u"accountAction"_s, u"settingsAction"_s}));
    window.presentAdmin();
    QVERIFY(!window.adminSheet());
    QTRY_VERIFY(session.auth.isAdmin());
    QCOMPARE(visibleToolNames(window), (QStringList{u"adminAction"_s, u"accountAction"_s, u"settingsAction"_s}));
}

void TestContentView::setupSheetOpensOnceAfterSignIn_data()
{
    QTest::addColumn<QString>("how");
    // A close button rejects; so do Esc and the window's own close button.
    QTest::newRow("rejected") << u"rejected"_s;
    QTest::newRow("escape") << u"escape"_s;
    QTest::newRow("window close") << u"window close"_s;
    QTest::newRow("wizard finishes") << u"wizard finishes"_s;
}

void TestContentView::setupSheetOpensOnceAfterSignIn()
{
    QFETCH(QString, how);
    Session session(m_server->baseURL(), m_tokens);
    ContentView window(session.auth);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(!window.setupSheet());

    session.signIn(kUser);
    QPointer<QDialog> sheet = window.setupSheet();
    QVERIFY(sheet);
    QVERIFY(sheet->isVisible());
    QCOMPARE(sheet->windowModality(), Qt::WindowModal);
    QVERIFY(!AppSettings::shared().hasCompletedSetup());

    if (how == u"rejected")
        sheet->reject();
    else if (how == u"escape")
        QTest::keyClick(sheet, Qt::Key_Escape);
    else if (how == u"window close")
        sheet->close();
    else {
        // Next on every step, then Let's Go.
        auto *wizard = qobject_cast<SetupView *>(sheet.data());
        QVERIFY(wizard);
        for (int step = 0; step < SetupView::stepCount; ++step)
            QTest::mouseClick(wizard->primaryButton(), Qt::LeftButton);
    }
    QTRY_VERIFY(!sheet);
    QVERIFY(!window.setupSheet());
    QVERIFY(AppSettings::shared().hasCompletedSetup());

    // Never again: not at the next sign-in, not in a new window. The sheet would be up by the
    // time the main view shows, and by the time a new window is exposed.
    await(session.auth.logout());
    session.signIn(kUser);
    QVERIFY(window.isShowingMainView());
    QVERIFY(!window.setupSheet());
    ContentView next(session.auth);
    next.show();
    QVERIFY(QTest::qWaitForWindowExposed(&next));
    QVERIFY(!next.setupSheet());
}

void TestContentView::setupSheetAtLaunchAndAcrossSignOut()
{
    // A restored session with setup not completed: the wizard shows with the window.
    await(m_tokens.write(m_server->issueToken(m_adminId)));
    Session session(m_server->baseURL(), m_tokens);
    ContentView window(session.auth);
    QVERIFY(!window.setupSheet());
    window.show();
    // Once the window is on screen, so the sheet can be placed over it.
    QTRY_VERIFY(window.setupSheet());

    // Signing out takes it away without completing setup; the next sign-in brings it back.
    QPointer<QDialog> sheet = window.setupSheet();
    await(session.auth.logout());
    QVERIFY(!window.setupSheet());
    QTRY_VERIFY(!sheet);
    QVERIFY(!AppSettings::shared().hasCompletedSetup());
    session.signIn(kUser);
    QVERIFY(window.setupSheet());
}

void TestContentView::errorAlert()
{
    AppSettings::shared().setHasCompletedSetup(true);
    store({completed(u"Weekly"_s, 2)});
    Session session(m_server->baseURL(), m_tokens);
    session.signIn(kUser);
    ContentView window(session.auth);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    RecorderViewModel &viewModel = window.viewModel();
    QTRY_VERIFY(!viewModel.isLoading());
    QVERIFY(!window.errorAlert());

    // No text: the fallback message.
    viewModel.setShowError(true);
    QPointer<QMessageBox> alert = window.errorAlert();
    QVERIFY(alert);
    QVERIFY(alert->isVisible());
    QCOMPARE(alert->windowTitle(), u"Error"_s);
    QCOMPARE(alert->text(), u"Error"_s);
    QCOMPARE(alert->informativeText(), u"Unknown error"_s);
    QCOMPARE(alert->buttons().size(), 1);
    QCOMPARE(alert->buttons().first()->text(), u"OK"_s);

    // Two more errors while it shows: the alert the user is reading keeps its text, and each
    // later one comes as an alert of its own once the one before is dismissed, in order.
    const QString serverText = u"<b>Summaries</b> are down & out"_s;
    const QString laterText = u"Summaries are back soon"_s;
    for (const QString &text : {serverText, laterText}) {
        m_server->script("POST", u"/api/summarize"_s,
                         {.status = 500, .body = QJsonDocument(QJsonObject{{u"error"_s, text}}).toJson()});
        await(viewModel.summarizeRecording(viewModel.recordings().first()));
    }
    QCOMPARE(window.findChildren<QMessageBox *>().size(), 1);
    QCOMPARE(window.errorAlert(), alert.data());
    QCOMPARE(alert->informativeText(), u"Unknown error"_s);
    for (const QString &text : {serverText, laterText}) {
        QTest::mouseClick(window.errorAlert()->buttons().first(), Qt::LeftButton);
        QTRY_VERIFY(!alert);
        alert = window.errorAlert();
        QVERIFY(alert);
        QVERIFY(alert->isVisible());
        QCOMPARE(alert->informativeText(), text);
        for (QLabel *label : alert->findChildren<QLabel *>())
            QCOMPARE(label->textFormat(), Qt::PlainText);
        QVERIFY(viewModel.showError());
    }

    // OK on the last one closes it and writes false back; the message stays.
    QTest::mouseClick(alert->buttons().first(), Qt::LeftButton);
    QTRY_VERIFY(!alert);
    QVERIFY(!window.errorAlert());
    QVERIFY(!viewModel.showError());
    QCOMPARE(viewModel.errorMessage(), std::optional(laterText));

    // The next error opens it again, titled in the interface language.
    AppSettings::shared().setAppLanguage(AppLanguage::german);
    viewModel.setShowError(true);
    QVERIFY(window.errorAlert());
    QCOMPARE(window.errorAlert()->windowTitle(), u"Fehler"_s);
    QCOMPARE(window.errorAlert()->buttons().first()->text(), u"OK"_s);
    QCOMPARE(window.errorAlert()->informativeText(), laterText);
    QTest::keyClick(window.errorAlert(), Qt::Key_Escape);
    QTRY_VERIFY(!window.errorAlert());
    QVERIFY(!viewModel.showError());

    // A sentence gets the width it needs: no line of a few words each down a narrow box.
    const QString sentence = u"Die Zusammenfassung konnte nicht erstellt werden, weil der Dienst gerade überlastet "
                             u"ist. Bitte versuche es in einigen Minuten noch einmal."_s;
    m_server->script("POST", u"/api/summarize"_s,
                     {.status = 503, .body = QJsonDocument(QJsonObject{{u"error"_s, sentence}}).toJson()});
    await(viewModel.summarizeRecording(viewModel.recordings().first()));
    QVERIFY(window.errorAlert());
    const auto *message = window.errorAlert()->findChild<QLabel *>(u"qt_msgbox_informativelabel"_s);
    QVERIFY(message);
    QCOMPARE(message->text(), sentence);
    const QStringList lines = wrappedLines(*message);
    QVERIFY2(lines.size() <= 3, qPrintable(lines.join(u'\n')));
    for (const QString &line : lines.first(lines.size() - 1))
        QVERIFY2(line.split(u' ', Qt::SkipEmptyParts).size() > 3, qPrintable(lines.join(u'\n')));
    QVERIFY(window.errorAlert()->width() <= window.errorAlert()->screen()->availableGeometry().width());
    QTest::keyClick(window.errorAlert(), Qt::Key_Escape);
    QTRY_VERIFY(!window.errorAlert());
}

// The window shows before the list is read; when the list file turns out unreadable, the alert
// names where it was set aside.
void TestContentView::unreadableListIsNamedInTheAlertAtLaunch()
{
    AppSettings::shared().setHasCompletedSetup(true);
    const QString folder = AppSettings::shared().storageURL();
    QFile file(folder + u"/recordings.json"_s);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("not a list");
    file.close();
    Session session(m_server->baseURL(), m_tokens);
    session.signIn(kUser);
    ContentView window(session.auth);
    window.show();
    QTRY_VERIFY(window.errorAlert());
    const QStringList aside = QDir(folder).entryList({u"recordings.json.unreadable-*"_s});
    QCOMPARE(aside.size(), 1);
    QVERIFY2(window.errorAlert()->informativeText().contains(folder + u'/' + aside[0]),
             qPrintable(window.errorAlert()->informativeText()));
    QTest::keyClick(window.errorAlert(), Qt::Key_Escape);
    QTRY_VERIFY(!window.errorAlert());
    QVERIFY(!window.viewModel().showError());
}

void TestContentView::detailPaneIdentity()
{
    AppSettings::shared().setHasCompletedSetup(true);
    store({completed(u"Alpha"_s), completed(u"Beta"_s), completed(u"Gamma"_s)});
    Session session(m_server->baseURL(), m_tokens);
    session.signIn(kUser);
    ContentView window(session.auth);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    RecorderViewModel &viewModel = window.viewModel();
    QTRY_VERIFY(!viewModel.isLoading());
    const QList<Recording> listed = viewModel.recordings();

    QPointer<QWidget> recordScreen = qobject_cast<MainRecordView *>(window.detailContent());
    QVERIFY(recordScreen);

    // From the record screen: a new detail view.
    viewModel.setSelectedRecording(listed.at(0));
    QPointer<RecordingDetailView> detail = qobject_cast<RecordingDetailView *>(window.detailContent());
    QVERIFY(detail);
    QCOMPARE(detail->recording().id, listed.at(0).id);
    QTRY_VERIFY(!recordScreen);

    // The selection moves: the same view, given the new recording.
    viewModel.setSelectedRecording(listed.at(1));
    QCOMPARE(window.detailContent(), detail.data());
    QCOMPARE(detail->recording().id, listed.at(1).id);
    QListView *list = window.sidebar()->listView();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualRect(window.sidebar()->listModel()->index(2)).center());
    QCOMPARE(window.detailContent(), detail.data());
    QCOMPARE(detail->recording().title, u"Gamma"_s);

    // Back to the record screen and out again: a new detail view.
    viewModel.setSelectedRecording(std::nullopt);
    QVERIFY(qobject_cast<MainRecordView *>(window.detailContent()));
    QTRY_VERIFY(!detail);
    viewModel.setSelectedRecording(listed.at(0));
    detail = qobject_cast<RecordingDetailView *>(window.detailContent());
    QVERIFY(detail);

    // The pane shows the list's entry: a step's progress and failure show, although the view
    // model keeps its selected copy as it was.
    QList<RecordingStatus> shown;
    QObject watch;
    connect(&viewModel, &RecorderViewModel::recordingsChanged, &watch, [&] { shown << detail->recording().status; });
    await(viewModel.transcribeRecording(listed.at(0)));
    QVERIFY(shown.contains(RecordingStatus::transcribing));
    QCOMPARE(detail->recording().status, RecordingStatus::failed);
    QCOMPARE(viewModel.selectedRecording()->status, RecordingStatus::completed);

    // A selection the list no longer holds shows the record screen.
    const Recording gone{.title = u"Gone"_s, .status = RecordingStatus::completed};
    viewModel.setSelectedRecording(gone);
    QVERIFY(qobject_cast<MainRecordView *>(window.detailContent()));
}

void TestContentView::failedStartReturnsToTheRecordScreen()
{
    AppSettings::shared().setHasCompletedSetup(true);
    store({completed(u"Weekly"_s)});
    // A file where the audio folder goes: the microphone is found, the recording's file cannot be
    // made.
    const QString audioFolder = AppSettings::shared().audioDirectory();
    QVERIFY(QDir(audioFolder).removeRecursively());
    QFile file(audioFolder);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    Session session(m_server->baseURL(), m_tokens);
    session.signIn(kUser);
    ContentView window(session.auth);
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    RecorderViewModel &viewModel = window.viewModel();
    QTRY_VERIFY(!viewModel.isLoading());

    // Started by keyboard: the focus waits on the stop button while the capture starts.
    QWidget *recordButton = window.detailContent()->findChild<RecordButton *>();
    QCOMPARE(QApplication::focusWidget(), recordButton);
    QTest::keyClick(recordButton, Qt::Key_Space);
    QVERIFY(qobject_cast<RecordingDetailView *>(window.detailContent()));
    QCOMPARE(window.focusWidget(), window.sidebar()->recordButton());
    QTRY_VERIFY_WITH_TIMEOUT(window.errorAlert(), 10000);
    // The new entry is gone, and its detail with it: the record screen, and no row selected.
    QCOMPARE(viewModel.recordings().size(), 1);
    QCOMPARE(window.sidebar()->listModel()->rowCount(), 1);
    QVERIFY(!window.sidebar()->listModel()->isSelected(0));
    QVERIFY(qobject_cast<MainRecordView *>(window.detailContent()));
    // The start never began: the keyboard is back on the record button, to try again.
    QCOMPARE(window.focusWidget(), window.detailContent()->findChild<RecordButton *>());

    // The next row the user picks shows as any other.
    QTest::keyClick(window.errorAlert(), Qt::Key_Escape);
    QTRY_VERIFY(!window.errorAlert());
    QListView *list = window.sidebar()->listView();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualRect(window.sidebar()->listModel()->index(0)).center());
    QVERIFY(window.sidebar()->listModel()->isSelected(0));
    const auto *detail = qobject_cast<RecordingDetailView *>(window.detailContent());
    QVERIFY(detail);
    QCOMPARE(detail->recording().title, u"Weekly"_s);
}

void TestContentView::recordScreenTextsKeepTheirInkInTheWindow()
{
    AppSettings::shared().setHasCompletedSetup(true);
    Theme::apply(Appearance::dark);
    const auto light = qScopeGuard([] { Theme::apply(Appearance::light); });
    Session session(m_server->baseURL(), m_tokens);
    session.signIn(kUser);
    ContentView window(session.auth);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto *screen = qobject_cast<MainRecordView *>(window.detailContent());
    QVERIFY(screen);
    screen->display({.formattedDuration = u"00:00"_s, .isProcessing = true, .processingStatus = u"Transcribing..."_s});
    QTRY_VERIFY(screen->findChild<ProcessingBar *>()->isVisible());

    // The brightest pixel of each text, inside the whole window: white at the text's opacity over
    // the dark pane, never the full-strength text colour (229).
    const QImage shot = window.grab().toImage();
    const auto brightest = [&](QWidget *text) {
        const QRect area(text->mapTo(&window, QPoint()), text->size());
        int most = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                most = qMax(most, qRed(shot.pixel(x, y)));
        return most;
    };
    const int hint = brightest(screen->findChild<WaveformSection *>()->hint());
    QVERIFY2(hint > 60 && hint < 120, qPrintable(QString::number(hint)));
    const int status = brightest(screen->findChild<ProcessingBar *>()->findChild<PlainLabel *>());
    QVERIFY2(status > 120 && status < 180, qPrintable(QString::number(status)));
}

void TestContentView::settingsSheetActsOnTheWindow()
{
    AppSettings::shared().setHasCompletedSetup(true);
    AppSettings::shared().setAutoTranscribe(false);
    const QString a = TestEnvironment::home() + u"/A"_s;
    const QString b = TestEnvironment::home() + u"/B"_s;
    for (const auto &[folder, titles] :
         {std::pair{b, QStringList{u"B one"_s, u"B two"_s}}, std::pair{a, QStringList{u"A one"_s}}}) {
        QDir().mkpath(folder);
        AppSettings::shared().setStorageDirectory(folder);
        QList<Recording> list;
        for (const QString &title : titles)
            list << completed(title);
        store(list);
    }
    const auto listFile = [](const QString &folder) {
        QFile file(folder + u"/recordings.json"_s);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const QByteArray listA = listFile(a);
    const QByteArray listB = listFile(b);
    const auto sidebarTitles = [](ContentView &window) {
        QStringList titles;
        for (const Recording &r : window.sidebar()->listModel()->recordings())
            titles << r.title;
        return titles;
    };

    // The window's own session and client: a stand-in that offers a newer build, while the
    // process's client talks to one that does not.
    StandinServer own({.latestVersion = u"3.1.0"_s, .latestBuild = 31});
    own.addUser(kUser, kPassword, u"Ann"_s);
    Session session(own.baseURL(), m_tokens);
    session.signIn(kUser);
    ContentView window(session.auth);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The window reads its list in the background.
    QTRY_VERIFY(!window.viewModel().isLoading());
    QCOMPARE(sidebarTitles(window), QStringList{u"A one"_s});
    window.presentSettings();
    auto *sheet = qobject_cast<SettingsView *>(window.settingsSheet());
    QVERIFY(sheet);
    QTRY_COMPARE(sheet->updateCard()->status(), UpdateCard::Status::offer);
    QCOMPARE(sheet->updateCard()->updateAvailable()->version, u"3.1.0"_s);

    // Folder B: the window lists B's recordings, and neither list file changes.
    sheet->setFolderChooser([&](QWidget *, std::function<void(const QString &)> chosen) { chosen(b); });
    TextButton *change = sheet->storageRow()->changeButton();
    QTest::mouseClick(change, Qt::LeftButton);
    QTRY_VERIFY(!window.viewModel().isLoading());
    QCOMPARE(sidebarTitles(window), (QStringList{u"B one"_s, u"B two"_s}));
    QCOMPARE(listFile(a), listA);
    QCOMPARE(listFile(b), listB);

    // While a recording is captured, the folder cannot change.
    RecorderViewModel &viewModel = window.viewModel();
    viewModel.toggleRecording();
    QVERIFY(!change->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(viewModel.isRecording(), 10000);
    QVERIFY(!change->isEnabled());
    sheet->setFolderChooser([&](QWidget *, std::function<void(const QString &)> chosen) { chosen(a); });
    QTest::mouseClick(change, Qt::LeftButton);
    QCOMPARE(AppSettings::shared().storageDirectory(), b);
    viewModel.toggleRecording();
    // Free again once the stop has finished the file and saved the entry.
    QTRY_VERIFY_WITH_TIMEOUT(change->isEnabled(), 30000);
    // The recording landed in B, and A's list is as it was.
    QCOMPARE(sidebarTitles(window).size(), 3);
    QCOMPARE(vantrell::test::storedRecordings().size(), 3);
    QCOMPARE(listFile(a), listA);
}

void TestContentView::quittingFinishesTheRecording_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("window closed") << u"close"_s;
    QTest::newRow("quit shortcut") << u"shortcut"_s;
    QTest::newRow("window destroyed") << u"destroy"_s;
}

void TestContentView::quittingFinishesTheRecording()
{
    QFETCH(QString, how);
    AppSettings::shared().setHasCompletedSetup(true);
    AppSettings::shared().setAutoTranscribe(true);
    Session session(m_server->baseURL(), m_tokens);
    session.signIn(kUser);
    auto window = std::make_unique<ContentView>(session.auth);
    window->show();
    RecorderViewModel &viewModel = window->viewModel();
    viewModel.toggleRecording();
    QTRY_VERIFY_WITH_TIMEOUT(viewModel.isRecording(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(viewModel.recordingDuration() >= 2, 30000);

    if (how != u"destroy"_s) {
        if (how == u"shortcut"_s) {
            window->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(window.get()));
            QTest::keyClick(window.get(), Qt::Key_Q, Qt::ControlModifier);
            QVERIFY(!window->isVisible());
        } else {
            window->close();
        }
        QVERIFY(!viewModel.isRecording());
        // No transcription follows a quit: it would have been queued by the stop.
        QVERIFY(vantrell::test::runQueuedCalls());
        QVERIFY(!viewModel.isProcessing());
    } else {
        window.reset();
    }

    const QList<Recording> stored = vantrell::test::storedRecordings();
    QCOMPARE(stored.size(), 1);
    QCOMPARE(stored.first().status, RecordingStatus::completed);
    const std::optional<QString> file = vantrell::test::storedAudioFile(stored.first());
    QVERIFY(file);
    AudioFileDecoder decoder(*file);
    QVERIFY2(decoder.duration() >= 1, qPrintable(QString::number(decoder.duration())));
    // With the length the file holds: about the two seconds the clock counted.
    QVERIFY2(std::abs(stored.first().duration - decoder.duration()) < 0.03,
             qPrintable(u"stored %1 s, the file %2 s"_s.arg(stored.first().duration).arg(decoder.duration())));
    std::vector<float> samples;
    QVERIFY(decoder.decode(samples));
    QVERIFY(!samples.empty());
}

void TestContentView::quittingWritesWhatIsNotSaved_data()
{
    // How the quit comes; whether room is made on the disk before it; what the user answers the
    // box with, one click each time it shows, with room made before the last.
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("roomBefore");
    QTest::addColumn<QStringList>("answers");
    QTest::newRow("room before the close") << u"close"_s << true << QStringList();
    QTest::newRow("still full, room before trying again")
        << u"close"_s << false << QStringList{u"tryAgain"_s, u"tryAgain"_s};
    QTest::newRow("still full, quit anyway") << u"close"_s << false << QStringList{u"quitAnyway"_s};
    // Nobody is asked at a termination signal: one more write, and the quit goes on.
    QTest::newRow("termination signal, room before") << u"signal"_s << true << QStringList();
    QTest::newRow("termination signal, still full") << u"signal"_s << false << QStringList();
}

// A change whose save failed for want of space is written at the quit; when it still cannot be,
// the window stays until the user tries again or quits without it.
void TestContentView::quittingWritesWhatIsNotSaved()
{
    QFETCH(QString, how);
    QFETCH(bool, roomBefore);
    QFETCH(QStringList, answers);
    SmallFileSystem disk(TestEnvironment::home() + u"/disk"_s, 256 * 1024);
    if (!disk.isMounted())
        QSKIP(qPrintable(disk.problem()));
    AppSettings::shared().setHasCompletedSetup(true);
    AppSettings::shared().setStorageDirectory(disk.path());
    store({completed(u"Before"_s)});
    const auto storedTitle = [&disk] {
        return StorageService::loadRecordingsFrom(disk.path()).recordings.value(0).title;
    };
    const auto makeRoom = [&disk] { QVERIFY(QFile::remove(disk.path() + u"/.filler"_s)); };
    Session session(m_server->baseURL(), m_tokens);
    session.signIn(kUser);
    auto window = std::make_unique<ContentView>(session.auth);
    window->show();
    RecorderViewModel &viewModel = window->viewModel();
    QTRY_COMPARE_WITH_TIMEOUT(viewModel.recordings().size(), 1, 10000);

    disk.fill(0);
    viewModel.renameRecording(viewModel.recordings().first(), u"After"_s);
    QTRY_VERIFY(window->errorAlert());
    window->errorAlert()->close();
    if (roomBefore)
        makeRoom();

    if (how == u"signal"_s) {
        AppDelegate delegate;
        delegate.quitOnTerminationSignals();
        QTimer::singleShot(0, [] { std::raise(SIGTERM); });
        QTimer stuck;
        stuck.setSingleShot(true);
        connect(&stuck, &QTimer::timeout, [] { QCoreApplication::exit(1); });
        stuck.start(30000);
        std::optional<vantrell::test::CaptureStdout> err(std::in_place, STDERR_FILENO);
        QCOMPARE(delegate.exec(), 0);
        const QString said = err->text();
        err.reset();
        QVERIFY(!window->unsavedAlert());
        QCOMPARE(storedTitle(), roomBefore ? u"After"_s : u"Before"_s);
        if (roomBefore)
            return;
        // What could not be written is kept for the next start, which takes it back and saves it.
        QVERIFY2(said.contains(u"; what was not saved is kept in "_s), qPrintable(said));
        window.reset();
        makeRoom();
        auto next = std::make_unique<ContentView>(session.auth);
        next->show();
        QTRY_VERIFY_WITH_TIMEOUT(next->errorAlert(), 10000);
        QCOMPARE(next->errorAlert()->informativeText(), L10n::unsavedChangesTakenBack());
        QCOMPARE(next->viewModel().recordings().value(0).title, u"After"_s);
        QTRY_COMPARE_WITH_TIMEOUT(storedTitle(), u"After"_s, 10000);
        return;
    }

    window->close();
    for (qsizetype i = 0; i < answers.size(); ++i) {
        QMessageBox *box = window->unsavedAlert();
        QVERIFY(box);
        QVERIFY(window->isVisible());
        QCOMPARE(box->windowModality(), Qt::WindowModal);
        QCOMPARE(box->text(), L10n::recordingsNotSavedAtQuit());
        QCOMPARE(box->informativeText(), L10n::unsavedChangesLostAtQuit(L10n::noSpaceLeft()));
        QCOMPARE(box->buttons().size(), 2);
        QCOMPARE(storedTitle(), u"Before"_s);
        if (i == answers.size() - 1 && answers[i] == u"tryAgain"_s)
            makeRoom();
        auto *button = box->findChild<QPushButton *>(answers[i]);
        QVERIFY(button);
        const QPointer<QMessageBox> answered(box);
        button->click();
        // Trying again while the disk is still full asks again.
        QTRY_VERIFY(!window->isVisible() || (!answered && window->unsavedAlert()));
    }
    QTRY_VERIFY(!window->isVisible());
    QVERIFY(!window->unsavedAlert());
    QCOMPARE(storedTitle(), answers.endsWith(u"quitAnyway"_s) ? u"Before"_s : u"After"_s);
}

void TestContentView::quitShortcutWorksOverEverySheet_data()
{
    // The sheet in front when Ctrl+Q is pressed, and whether a recording runs then.
    QTest::addColumn<QString>("sheet");
    QTest::addColumn<bool>("recording");
    for (const QString &sheet : {u"settings"_s, u"account"_s, u"edit profile"_s, u"change password"_s, u"admin"_s,
                                 u"edit user"_s, u"setup wizard"_s})
        QTest::newRow(qPrintable(sheet)) << sheet << false;
    QTest::newRow("edit profile, while recording") << u"edit profile"_s << true;
}

// The quit shortcut quits from a sheet as from the window: the window closes, a recording that
// runs is finished first.
void TestContentView::quitShortcutWorksOverEverySheet()
{
    QFETCH(QString, sheet);
    QFETCH(bool, recording);
    AppSettings::shared().setHasCompletedSetup(sheet != u"setup wizard"_s);
    Session session(m_server->baseURL(), m_tokens);
    session.signIn(kAdmin);
    auto window = std::make_unique<ContentView>(session.auth);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    QTRY_VERIFY_WITH_TIMEOUT(window->adminAction()->isVisible(), 10000);
    RecorderViewModel &viewModel = window->viewModel();
    if (recording) {
        viewModel.toggleRecording();
        QTRY_VERIFY_WITH_TIMEOUT(viewModel.isRecording(), 10000);
    }

    QDialog *front = nullptr;
    if (sheet == u"settings"_s) {
        window->settingsAction()->trigger();
        front = window->settingsSheet();
    } else if (sheet == u"setup wizard"_s) {
        QTRY_VERIFY(window->setupSheet());
        front = window->setupSheet();
    } else if (sheet == u"admin"_s || sheet == u"edit user"_s) {
        window->adminAction()->trigger();
        auto *admin = qobject_cast<AdminView *>(window->adminSheet());
        QVERIFY(admin);
        QTRY_VERIFY_WITH_TIMEOUT(!admin->isLoading(), 10000);
        front = admin;
        if (sheet == u"edit user"_s) {
            auto *row = admin->findChild<UserRow *>();
            QVERIFY(row);
            row->editButton()->click();
            front = admin->editSheet();
        }
    } else {
        window->accountAction()->trigger();
        auto *account = qobject_cast<AccountView *>(window->accountSheet());
        QVERIFY(account);
        front = account;
        if (sheet == u"edit profile"_s) {
            account->findChild<QAbstractButton *>(u"editProfile"_s)->click();
            front = account->profileSheet();
        } else if (sheet == u"change password"_s) {
            account->findChild<QAbstractButton *>(u"changePassword"_s)->click();
            front = account->passwordSheet();
        }
    }
    QVERIFY(front);
    if (sheet == u"settings"_s)
        settle(front);
    front->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(front));

    QTest::keyClick(front, Qt::Key_Q, Qt::ControlModifier);
    QVERIFY2(!window->isVisible(), "the window stayed open");
    // Nothing is left on screen to keep the application running.
    for (QWidget *shown : QApplication::topLevelWidgets())
        QVERIFY2(!shown->isVisible(), shown->metaObject()->className());
    QVERIFY(!viewModel.isRecording());
    if (recording) {
        const QList<Recording> stored = vantrell::test::storedRecordings();
        QCOMPARE(stored.size(), 1);
        QCOMPARE(stored.first().status, RecordingStatus::completed);
    }
}

void TestContentView::longTextsOpenWithoutAStall_data()
{
    // A megabyte in one word: the worst for a line breaker, and what a store or a server can
    // hold (the backend's answers go up to 4 MiB).
    const QString word(1 << 20, u'x');
    QTest::addColumn<Recording>("recording");
    Recording title = completed(word);
    title.audioFileName = u"title.m4a"_s;
    QTest::newRow("title") << title;
    Recording summary = completed(u"Summary"_s, 1);
    summary.summary = word;
    QTest::newRow("summary") << summary;
    Recording bullets = completed(u"Bullets"_s, 1);
    bullets.summary = u"## Points\n"_s + (u"- a point\n"_s).repeated(100000);
    QTest::newRow("summary of many lines") << bullets;
    Recording participant = completed(u"Participant"_s, 1);
    participant.participants = {Participant{.name = word}};
    QTest::newRow("participant") << participant;
    Recording line = completed(u"Transcript"_s);
    line.transcriptSegments = {TranscriptSegment{.timestamp = 0, .text = word}};
    QTest::newRow("transcript line") << line;
}

void TestContentView::aLongListIsReadAfterTheFirstFrame()
{
    AppSettings::shared().setHasCompletedSetup(true);
    Recording talk = completed(u"Talk"_s);
    talk.transcriptSegments = {TranscriptSegment{.timestamp = 0, .text = u"word "_s.repeated(400000)}};
    store({talk, completed(u"Weekly"_s, 2)});
    QVERIFY(StorageService::listReadTakesSeveralCores(AppSettings::shared().storageURL()));
    Session session(m_server->baseURL(), m_tokens);
    session.signIn(kUser);

    // Its read would take the cores the first frame needs: nothing is read before it, and the
    // sidebar claims no empty library meanwhile.
    {
        ContentView window(session.auth);
        RecorderViewModel &viewModel = window.viewModel();
        QVERIFY(viewModel.isLoading());
        QVERIFY(viewModel.recordings().isEmpty());
        auto *empty = window.sidebar()->findChild<EmptyStateView *>();
        QVERIFY(empty);
        QVERIFY(!empty->isVisibleTo(&window));
        QStringList order;
        afterFirstFrame(&window, [&order] { order << u"first frame"_s; });
        connect(&viewModel, &RecorderViewModel::recordingsChanged, &window, [&order] { order << u"list"_s; });
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_VERIFY(!viewModel.isLoading());
        QCOMPARE(order, QStringList({u"first frame"_s, u"list"_s}));
        QCOMPARE(viewModel.recordings().size(), 2);
        QVERIFY(!empty->isVisibleTo(&window));
    }
    // A window that is not shown reads it all the same, a moment later.
    ContentView hidden(session.auth);
    QSignalSpy loaded(&hidden.viewModel(), &RecorderViewModel::isLoadingChanged);
    QVERIFY(loaded.wait(10000));
    QVERIFY(!hidden.viewModel().isLoading());
    QCOMPARE(hidden.viewModel().recordings().size(), 2);
}

void TestContentView::longTextsOpenWithoutAStall()
{
    QFETCH(Recording, recording);
    AppSettings::shared().setHasCompletedSetup(true);
    store({recording});
    Session session(m_server->baseURL(), m_tokens);
    session.signIn(kUser);
    ContentView window(session.auth);
    Heartbeat heartbeat;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    RecorderViewModel &viewModel = window.viewModel();
    QTRY_VERIFY(!viewModel.isLoading());
    fromTheLoop(window, [&] { viewModel.setSelectedRecording(viewModel.recordings().first()); });
    auto *detail = qobject_cast<RecordingDetailView *>(window.detailContent());
    QVERIFY(detail);
    for (int tab : {0, 1, 2})
        fromTheLoop(window, [&] { detail->selectTab(tab); });
    qInfo("longest time the window's thread was busy: %lld ms", heartbeat.longestMs());
    // The faulty layout kept the loop busy for minutes; what is left takes tens of milliseconds
    // (bench_window measures it), so a busy machine stays far below this bound.
    QVERIFY2(heartbeat.longestMs() < 10000, qPrintable(u"the window was busy for %1 ms"_s.arg(heartbeat.longestMs())));
}

VANTRELL_TEST_MAIN_IMPL(QApplication, TestContentView)
#include "tst_contentview.moc"
