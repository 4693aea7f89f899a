// The main window from the keyboard alone, against real parts: a session of the backend stand-in
// kept in the test keyring, and the test sound server for recording and playback. Tab goes
// through the window as the eye reads it and every stop shows its focus; the list and the record
// button answer their keys; and a user who never touches the pointer records, opens, plays and
// renames a recording, opens the settings and the account sheet and signs out.
#include "AwaitTask.h"
#include "SignedInWindow.h"
#include "StandinServer.h"
#include "StoredList.h"
#include "TabChain.h"
#include "TestEnvironment.h"

#include "app/ContentView.h"
#include "app/RecordingListModel.h"
#include "app/RecordingRow.h"
#include "app/SearchField.h"
#include "app/SidebarRecordButton.h"
#include "app/SidebarView.h"
#include "app/record/RecordButton.h"
#include "audio/AudioPlayerService.h"
#include "backend/APIService.h"
#include "backend/AuthService.h"
#include "backend/TokenStore.h"
#include "model/AppSettings.h"
#include "model/L10n.h"
#include "model/StorageService.h"
#include "ui/account/AccountView.h"
#include "ui/account/FormField.h"
#include "ui/account/LoginView.h"
#include "ui/account/RegisterView.h"
#include "ui/admin/AdminView.h"
#include "ui/admin/EditUserSheet.h"
#include "ui/admin/UserRow.h"
#include "ui/detail/ParticipantsTabView.h"
#include "ui/detail/RecordingDetailView.h"
#include "ui/kit/ColumnScrollArea.h"
#include "ui/kit/FieldEdit.h"
#include "ui/kit/KeyboardFocus.h"
#include "ui/kit/PrimaryButton.h"
#include "ui/kit/SymbolButton.h"
#include "ui/kit/Theme.h"
#include "workflow/RecorderViewModel.h"

#include <QAbstractButton>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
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

Q_DECLARE_METATYPE(Appearance)

namespace {
const QString kAdmin = u"root@vantrell.local"_s;
const QString kPassword = u"correct-horse"_s;
const QString kUser = u"ann@vantrell.local"_s;

Recording recording(const QString &title, int minutesAgo = 0)
{
    return Recording{.title = title,
                     .date = QDateTime::currentDateTime().addSecs(-60 * minutesAgo),
                     .duration = 42,
                     .audioFileName = title + u".m4a"_s,
                     .status = RecordingStatus::completed};
}

// Everything the detail view can show: two lines, a summary, two participants.
Recording fullRecording()
{
    Recording r = recording(u"Standup"_s);
    r.transcriptSegments = {TranscriptSegment{.timestamp = 0, .text = u"Good morning"_s, .speaker = u"Ann"_s},
                            TranscriptSegment{.timestamp = 65, .text = u"Let us begin"_s}};
    r.summary = u"# Standup\n- Release on Friday"_s;
    r.participants = {Participant{.name = u"Ann"_s, .isDetectedByAI = true}, Participant{.name = u"Ben"_s}};
    return r;
}

// A transcript with no summary yet: the header offers Summarize.
Recording transcribedRecording()
{
    Recording r = recording(u"Standup"_s);
    r.transcriptSegments = {TranscriptSegment{.timestamp = 0, .text = u"Good morning"_s}};
    return r;
}

QWidget *focused()
{
    return QApplication::focusWidget();
}

void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QTest::keyClick(focused(), key, modifiers);
}

// Presses Tab until target has the focus; false when it never comes.
bool tabTo(const QWidget *target, int limit = 60)
{
    for (int i = 0; i < limit && focused() != target; ++i)
        press(Qt::Key_Tab);
    return focused() == target;
}

// Opens the account sheet from its toolbar button by keyboard; null when it never becomes active.
AccountView *openAccountByKeyboard(ContentView &window)
{
    if (!tabTo(window.toolBar()->widgetForAction(window.accountAction())))
        return nullptr;
    press(Qt::Key_Return);
    auto *sheet = qobject_cast<AccountView *>(window.accountSheet());
    if (!sheet || !QTest::qWaitFor([sheet] { return QApplication::activeWindow() == sheet; }))
        return nullptr;
    return sheet;
}

QString selectedTitle(RecorderViewModel &viewModel)
{
    return viewModel.selectedRecording() ? viewModel.selectedRecording()->title : QString();
}
}

class TestKeyboard : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void tabReadsTheWindow_data();
    void tabReadsTheWindow();
    void listAnswersItsKeys();
    void menusHoldOnlyTheirOwnEntries();
    void recordButtonAnswersSpaceAndReturn_data();
    void recordButtonAnswersSpaceAndReturn();
    void theMainRoadWithoutAPointer();
    void startsOnTheRecordButton();
    void focusStaysWhereTheWorkGoesOn_data();
    void focusStaysWhereTheWorkGoesOn();
    void signInFormShowsItsFocusAfterASignOut_data();
    void signInFormShowsItsFocusAfterASignOut();
    void alertOpenedByKeyboardRingsItsButton_data();
    void alertOpenedByKeyboardRingsItsButton();

private:
    // The signed-in administrator's window, shown and active, its list read.
    // Walks the window from the first toolbar button: the stops are expected, in the order the
    // eye reads them, and each shows its focus.
    void checkRound(ContentView &window, const QList<QWidget *> &expected, const QString &where);

    std::unique_ptr<StandinServer> m_server;
    TokenStore m_tokens;
};

void TestKeyboard::initTestCase()
{
    QVERIFY2(!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"), "no test services: source scripts/dev-services");
    m_server = std::make_unique<StandinServer>();
    QVERIFY(m_server->addUser(kAdmin, kPassword, u"Root"_s, u"admin"_s) > 0);
    QVERIFY(m_server->addUser(kUser, kPassword, u"Ann"_s) > 0);
    qputenv("VANTRELL_API_URL", m_server->baseURL().toUtf8());
    // A steady caret: a focused field shows it in every picture.
    QApplication::setCursorFlashTime(0);
}

void TestKeyboard::init()
{
    TestEnvironment::reset();
    await(m_tokens.remove());
    AppSettings::shared().setHasCompletedSetup(true);
    AppSettings::shared().setAutoTranscribe(false);
    AppSettings::shared().setAutoSummarize(false);
}

void TestKeyboard::cleanup()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    Theme::apply(Appearance::light);
}

void TestKeyboard::cleanupTestCase()
{
    await(m_tokens.remove());
}

void TestKeyboard::checkRound(ContentView &window, const QList<QWidget *> &expected, const QString &where)
{
    const QStringList faults =
        TabChain::verify(&window, expected, {window.toolBar(), window.sidebar(), window.detailContent()});
    QVERIFY2(faults.isEmpty(), qPrintable(where + u":\n"_s + faults.join(u'\n')));
}

void TestKeyboard::tabReadsTheWindow_data()
{
    QTest::addColumn<AppLanguage>("language");
    QTest::addColumn<Appearance>("appearance");
    QTest::newRow("English, light") << AppLanguage::english << Appearance::light;
    QTest::newRow("German, dark") << AppLanguage::german << Appearance::dark;
}

void TestKeyboard::tabReadsTheWindow()
{
    QFETCH(AppLanguage, language);
    QFETCH(Appearance, appearance);
    AppSettings::shared().setAppLanguage(language);
    Theme::apply(appearance);
    StorageService::shared().saveRecordings({fullRecording()});
    Session session(m_server->baseURL(), m_tokens);
    std::unique_ptr<ContentView> window = openSignedInWindow(session, kAdmin, kPassword);
    QVERIFY(window);
    // A search, so the field's clear button shows too.
    window->sidebar()->setSearchText(u"Stand"_s);
    SidebarView *sidebar = window->sidebar();
    const auto tool = [&](QAction *action) { return window->toolBar()->widgetForAction(action); };
    const QList<QWidget *> top{
        tool(window->adminAction()), tool(window->accountAction()),      tool(window->settingsAction()),
        sidebar->recordButton(),     sidebar->searchField()->lineEdit(), sidebar->searchField()->clearButton(),
        sidebar->listView()};

    // The record screen: the toolbar, the sidebar, then the record button.
    checkRound(*window, top + QList<QWidget *>{window->detailContent()->findChild<RecordButton *>()},
               u"record screen"_s);

    // The detail view: header, player bar left to right, the tabs, then the tab's content.
    RecorderViewModel &viewModel = window->viewModel();
    viewModel.setSelectedRecording(viewModel.recordings().first());
    RecordingDetailView *detail = detailOf(*window);
    QVERIFY(detail);
    QTRY_VERIFY(detail->isVisible());
    const auto named = [detail](const QString &name) { return detail->findChild<QWidget *>(name); };
    QList<QWidget *> view = top;
    view << named(u"title"_s) << named(u"export"_s) << named(u"track"_s) << named(u"skipBack"_s)
         << named(u"playPause"_s) << named(u"skipForward"_s) << named(u"rate"_s);
    QList<QWidget *> tabs;
    for (QWidget *w : detail->findChildren<QWidget *>()) {
        if (QString::fromLatin1(w->metaObject()->className()) == u"DetailTabButton"_s)
            tabs << w;
    }
    QCOMPARE(tabs.size(), 3);
    view << tabs;

    // The transcript is one stop, at its first line; the arrow keys go through the rest.
    const QList<QWidget *> bubbles = detail->tabContent()->findChildren<QWidget *>(u"bubble"_s);
    QCOMPARE(bubbles.size(), 2);
    checkRound(*window, view + QList<QWidget *>{bubbles.first()->parentWidget()}, u"transcript tab"_s);

    detail->selectTab(RecordingDetailView::summaryTab);
    QTRY_VERIFY(showsOnlyTab(detail, RecordingDetailView::summaryTab));
    // The summary is text only: its view takes the focus, so the keys scroll it.
    checkRound(*window, view + QList<QWidget *>{detail->tabContent()->findChild<ColumnScrollArea *>()},
               u"summary tab"_s);

    detail->selectTab(RecordingDetailView::participantsTab);
    QTRY_VERIFY(showsOnlyTab(detail, RecordingDetailView::participantsTab));
    QList<QWidget *> people;
    const QList<QWidget *> edits = detail->tabContent()->findChildren<QWidget *>(u"edit"_s);
    const QList<QWidget *> removes = detail->tabContent()->findChildren<QWidget *>(u"remove"_s);
    QCOMPARE(edits.size(), 2);
    for (int i = 0; i < 2; ++i)
        people << edits[i] << removes[i];
    // The add button takes part once there is a name to add.
    people << detail->tabContent()->findChild<QLineEdit *>(u"addField"_s);
    checkRound(*window, view + people, u"participants tab"_s);

    // A participant added later still comes before the field below the rows.
    viewModel.addParticipant(viewModel.recordings().first(), u"Cem"_s, false);
    QTRY_COMPARE(detail->tabContent()->findChildren<QWidget *>(u"edit"_s).size(), 3);
    const QList<QWidget *> edited = detail->tabContent()->findChildren<QWidget *>(u"edit"_s);
    people.insert(4, edited.last());
    people.insert(5, detail->tabContent()->findChildren<QWidget *>(u"remove"_s).last());
    checkRound(*window, view + people, u"participants tab, a row added"_s);

    // A focused title or rename field shows its caret, given the focus as the screen gives it,
    // with nothing selected.
    QTest::keyClick(named(u"title"_s), Qt::Key_Return);
    QTest::keyClick(edited.first(), Qt::Key_Space);
    const QList<QWidget *> fields{named(u"titleField"_s),
                                  detail->tabContent()->findChild<QLineEdit *>(u"renameField"_s)};
    QCOMPARE(TabChain::withoutVisibleFocus(window.get(), fields, Qt::OtherFocusReason), QStringList());

    // Each field rings while it has the focus, from a click as from a key: the frameless ones a
    // gap outside, the search field just inside its rounded edge.
    SearchField *search = sidebar->searchField();
    const QRect searchShape(-search->lineEdit()->pos(), search->size());
    QStringList weak;
    for (Qt::FocusReason reason : {Qt::TabFocusReason, Qt::MouseFocusReason}) {
        for (QWidget *field : fields + QList<QWidget *>{detail->tabContent()->findChild<QLineEdit *>(u"addField"_s)})
            weak << TabChain::ringFault(window.get(), field,
                                        {.againstFill = false, .controlUnchanged = false, .reason = reason});
        weak << TabChain::ringFault(window.get(), search->lineEdit(),
                                    {.controlUnchanged = false, .shape = searchShape, .reason = reason});
    }
    weak.removeAll(QString());
    QVERIFY2(weak.isEmpty(), qPrintable(weak.join(u'\n')));
}

void TestKeyboard::listAnswersItsKeys()
{
    StorageService::shared().saveRecordings({recording(u"Alpha"_s), recording(u"Beta"_s, 1), recording(u"Gamma"_s, 2)});
    Session session(m_server->baseURL(), m_tokens);
    std::unique_ptr<ContentView> window = openSignedInWindow(session, kAdmin, kPassword);
    QVERIFY(window);
    RecorderViewModel &viewModel = window->viewModel();
    QListView *list = window->sidebar()->listView();
    QVERIFY(tabTo(list));

    // None selected: the menu has no row to act on, and Down selects the first row.
    press(Qt::Key_Menu);
    QVERIFY(!QApplication::activePopupWidget());
    const QList<std::pair<Qt::Key, QString>> moves{{Qt::Key_Down, u"Alpha"_s},     {Qt::Key_Down, u"Beta"_s},
                                                   {Qt::Key_End, u"Gamma"_s},      {Qt::Key_Down, u"Gamma"_s},
                                                   {Qt::Key_Home, u"Alpha"_s},     {Qt::Key_Up, u"Alpha"_s},
                                                   {Qt::Key_PageDown, u"Gamma"_s}, {Qt::Key_Up, u"Beta"_s}};
    for (const auto &[key, title] : moves) {
        press(key);
        QCOMPARE(selectedTitle(viewModel), title);
        // Selecting opens the recording, as a click does, and the keys stay with the list.
        QTRY_COMPARE(detailOf(*window) ? detailOf(*window)->recording().title : QString(), title);
        QCOMPARE(focused(), list);
    }

    // The menu opens at the selected row, however it is asked for.
    const QRect row = list->visualRect(window->sidebar()->listModel()->index(1, 0));
    const QPoint under = list->viewport()->mapToGlobal(QPoint(row.left(), row.top() + RecordingRow::height));
    const QList<std::pair<QString, std::function<void()>>> ways{
        {u"menu key"_s, [] { press(Qt::Key_Menu); }},
        {u"Shift+F10"_s, [] { press(Qt::Key_F10, Qt::ShiftModifier); }},
        {u"keyboard context menu event"_s,
         [list] {
             // As the desktop's platform sends it for the menu key, at the text cursor.
             QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(1, 1), list->mapToGlobal(QPoint(1, 1)));
             QApplication::sendEvent(list, &event);
         }},
    };
    for (const auto &[way, ask] : ways) {
        ask();
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        QVERIFY2(menu, qPrintable(way));
        QCOMPARE(menu->pos(), under);
        QCOMPARE(menu->actions().first()->text(), L10n::export_());
        QTest::keyClick(menu, Qt::Key_Escape);
        QTRY_VERIFY(!QApplication::activePopupWidget());
        QCOMPARE(selectedTitle(viewModel), u"Beta"_s);
    }

    // The menu's entries act from the keyboard too.
    press(Qt::Key_Menu);
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    QVERIFY(menu);
    for (int i = 0; i < 5 && (!menu->activeAction() || menu->activeAction()->text() != L10n::delete_()); ++i)
        QTest::keyClick(menu, Qt::Key_Down);
    QCOMPARE(menu->activeAction()->text(), L10n::delete_());
    QTest::keyClick(menu, Qt::Key_Return);
    QTRY_COMPARE(viewModel.recordings().size(), 2);
    QVERIFY(std::none_of(viewModel.recordings().begin(), viewModel.recordings().end(),
                         [](const Recording &r) { return r.title == u"Beta"_s; }));
}

// Every popup menu of the window lists only the entries its owner gave it: nothing the window
// hands its sheets (the quit shortcut) creeps in, and Up from the top reaches a named entry.
void TestKeyboard::menusHoldOnlyTheirOwnEntries()
{
    StorageService::shared().saveRecordings({fullRecording()});
    Session session(m_server->baseURL(), m_tokens);
    std::unique_ptr<ContentView> window = openSignedInWindow(session, kAdmin, kPassword);
    QVERIFY(window);
    RecorderViewModel &viewModel = window->viewModel();
    viewModel.setSelectedRecording(viewModel.recordings().first());
    RecordingDetailView *detail = nullptr;
    QTRY_VERIFY((detail = detailOf(*window)) && detail->isVisible());
    QListView *list = window->sidebar()->listView();
    QLineEdit *search = window->sidebar()->searchField()->lineEdit();
    auto *rate = detail->findChild<QAbstractButton *>(u"rate"_s);
    QVERIFY(rate);

    const QList<std::pair<QString, std::function<void()>>> menus{
        {u"row menu"_s,
         [list] {
             list->setFocus(Qt::TabFocusReason);
             QTest::keyClick(list, Qt::Key_Menu);
         }},
        {u"speed menu"_s, [rate] { QTest::mouseClick(rate, Qt::LeftButton); }},
        {u"search field's menu"_s,
         [search] {
             // Text to act on, so its entries are enabled.
             search->setText(u"Stand"_s);
             search->setFocus(Qt::TabFocusReason);
             QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(1, 1), search->mapToGlobal(QPoint(1, 1)));
             QApplication::sendEvent(search, &event);
         }},
    };
    for (const auto &[name, open] : menus) {
        open();
        QTRY_VERIFY2(qobject_cast<QMenu *>(QApplication::activePopupWidget()), qPrintable(name));
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        QAction *lastNamed = nullptr;
        for (QAction *action : menu->actions()) {
            QVERIFY2(action->isSeparator() || !action->text().isEmpty(),
                     qPrintable(name + u": an entry without text, "_s + action->shortcut().toString()));
            if (!action->isSeparator() && action->isVisible() && action->isEnabled())
                lastNamed = action;
        }
        QVERIFY2(lastNamed, qPrintable(name));
        menu->setActiveAction(nullptr);
        QTest::keyClick(menu, Qt::Key_Up);
        QCOMPARE(menu->activeAction(), lastNamed);
        QTest::keyClick(menu, Qt::Key_Escape);
        QTRY_VERIFY(!QApplication::activePopupWidget());
        QVERIFY(window->isVisible());
    }
}

void TestKeyboard::recordButtonAnswersSpaceAndReturn_data()
{
    QTest::addColumn<Qt::Key>("key");
    QTest::newRow("Space") << Qt::Key_Space;
    QTest::newRow("Return") << Qt::Key_Return;
}

void TestKeyboard::recordButtonAnswersSpaceAndReturn()
{
    QFETCH(Qt::Key, key);
    Session session(m_server->baseURL(), m_tokens);
    std::unique_ptr<ContentView> window = openSignedInWindow(session, kAdmin, kPassword);
    QVERIFY(window);
    RecorderViewModel &viewModel = window->viewModel();
    auto *button = window->detailContent()->findChild<RecordButton *>();
    QVERIFY(button);
    QVERIFY(tabTo(button));

    press(key);
    QTRY_VERIFY_WITH_TIMEOUT(viewModel.isRecording(), 10000);
    // The new recording's detail took the record screen's place; the focus went to what stops
    // the recording, showing its ring, so the same key stops it.
    QVERIFY(detailOf(*window));
    SidebarRecordButton *stop = window->sidebar()->recordButton();
    QCOMPARE(focused(), stop);
    QCOMPARE(stop->text(), L10n::stopRecording());
    QVERIFY(KeyboardFocus::showsRing(stop));
    // Looked at: VANTRELL_SHOT_DIR=<folder> keeps the window while it records.
    if (const QString folder = qEnvironmentVariable("VANTRELL_SHOT_DIR"); !folder.isEmpty())
        QVERIFY(window->grab().save(
            QDir(folder).filePath(u"recording-started-by-%1-focus-on-stop.png"_s.arg(QTest::currentDataTag()))));

    press(key);
    QTRY_VERIFY_WITH_TIMEOUT(!viewModel.isRecording(), 10000);
    QTRY_COMPARE(viewModel.recordings().first().status, RecordingStatus::completed);
    QCOMPARE(vantrell::test::storedRecordings().size(), 1);
    QCOMPARE(focused(), stop);
}

void TestKeyboard::startsOnTheRecordButton()
{
    Session session(m_server->baseURL(), m_tokens);
    std::unique_ptr<ContentView> window = openSignedInWindow(session, kAdmin, kPassword);
    QVERIFY(window);
    auto *button = window->detailContent()->findChild<RecordButton *>();
    QVERIFY(button);
    QCOMPARE(focused(), button);

    // Space does what the record button does, and opens no sheet.
    press(Qt::Key_Space);
    QTRY_VERIFY_WITH_TIMEOUT(window->viewModel().isRecording(), 10000);
    QVERIFY(!window->adminSheet());
    QVERIFY(!QApplication::activeModalWidget());
    window->viewModel().toggleRecording();
    QTRY_VERIFY_WITH_TIMEOUT(!window->viewModel().isRecording(), 10000);
}

void TestKeyboard::focusStaysWhereTheWorkGoesOn_data()
{
    QTest::addColumn<QString>("action");
    QTest::newRow("a participant added with the add button") << u"add participant"_s;
    QTest::newRow("the search cleared with its button") << u"clear search"_s;
    QTest::newRow("a sign-in, setup done") << u"sign in"_s;
    QTest::newRow("a sign-up, the window active again before its new screen shows") << u"sign up"_s;
    QTest::newRow("Save in Edit Profile") << u"edit profile"_s;
    QTest::newRow("Change Password") << u"change password"_s;
    QTest::newRow("Save in Edit User") << u"edit user"_s;
}

void TestKeyboard::focusStaysWhereTheWorkGoesOn()
{
    QFETCH(QString, action);
    Session session(m_server->baseURL(), m_tokens);
    StorageService::shared().saveRecordings({fullRecording()});
    const auto sheetOpens = [](QWidget *sheet) {
        return sheet && QTest::qWaitFor([sheet] { return QApplication::activeWindow() == sheet; });
    };

    if (action == u"sign in"_s) {
        ContentView window(session.auth);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QTest::keyClicks(focused(), kAdmin);
        press(Qt::Key_Tab);
        QTest::keyClicks(focused(), kPassword);
        press(Qt::Key_Tab);
        press(Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(window.isShowingMainView(), 10000);
        QCOMPARE(focused(), window.detailContent()->findChild<RecordButton *>());
        // Signed in by keyboard: its ring shows at once.
        QVERIFY(KeyboardFocus::showsRing(focused()));
        return;
    }

    if (action == u"sign up"_s) {
        ContentView window(session.auth);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        auto *login = qobject_cast<LoginView *>(window.centralWidget());
        QVERIFY(tabTo(login->findChild<QWidget *>(u"signUp"_s)));
        press(Qt::Key_Space);
        QPointer<RegisterView> sheet = login->registerSheet();
        QVERIFY(sheetOpens(sheet));
        for (const QString &text : {u"Cem"_s, u"cem@vantrell.local"_s, kPassword, kPassword}) {
            QTest::keyClicks(focused(), text);
            press(Qt::Key_Tab);
        }
        QCOMPARE(focused(), sheet->findChild<QWidget *>(u"signUp"_s));
        // The sheet goes as the session signs in, and the desktop activates the window before
        // the window's events have run: the offscreen platform leaves that to the test.
        connect(&session.auth, &AuthService::isLoggedInChanged, &window,
                [&window] { QApplication::setActiveWindow(&window); });
        press(Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(window.isShowingMainView(), 10000);
        auto *record = window.detailContent()->findChild<RecordButton *>();
        QTRY_VERIFY(record->isVisible());
        QCOMPARE(focused(), record);
        QVERIFY(KeyboardFocus::showsRing(record));
        return;
    }

    std::unique_ptr<ContentView> window = openSignedInWindow(session, kAdmin, kPassword);
    QVERIFY(window);
    const auto tool = [&](QAction *a) { return window->toolBar()->widgetForAction(a); };

    if (action == u"add participant"_s) {
        RecorderViewModel &viewModel = window->viewModel();
        viewModel.setSelectedRecording(viewModel.recordings().first());
        RecordingDetailView *detail = detailOf(*window);
        QVERIFY(detail);
        detail->selectTab(RecordingDetailView::participantsTab);
        QTRY_VERIFY(showsOnlyTab(detail, RecordingDetailView::participantsTab));
        auto *field = detail->tabContent()->findChild<QLineEdit *>(u"addField"_s);
        QWidget *add = detail->tabContent()->findChild<QWidget *>(u"addButton"_s);
        QVERIFY(tabTo(field));
        QTest::keyClicks(field, u"Cem"_s);
        press(Qt::Key_Tab);
        QCOMPARE(focused(), add);
        press(Qt::Key_Return);
        QTRY_COMPARE(viewModel.recordings().first().participants.size(), 3);
        // On to the next name, in the field the last one was typed in.
        QCOMPARE(focused(), field);
        QVERIFY(field->text().isEmpty());
    } else if (action == u"clear search"_s) {
        SidebarView *sidebar = window->sidebar();
        QLineEdit *field = sidebar->searchField()->lineEdit();
        QVERIFY(tabTo(field));
        QTest::keyClicks(field, u"Stand"_s);
        press(Qt::Key_Tab);
        QCOMPARE(focused(), sidebar->searchField()->clearButton());
        press(Qt::Key_Space);
        QVERIFY(field->text().isEmpty());
        QCOMPARE(focused(), field);
    } else if (action == u"edit profile"_s || action == u"change password"_s) {
        const bool profile = action == u"edit profile"_s;
        QVERIFY(tabTo(tool(window->accountAction())));
        press(Qt::Key_Return);
        QPointer<QDialog> account = window->accountSheet();
        QVERIFY(sheetOpens(account));
        QVERIFY(tabTo(account->findChild<QWidget *>(profile ? u"editProfile"_s : u"changePassword"_s)));
        press(Qt::Key_Return);
        QDialog *sheet = nullptr;
        QVERIFY(QTest::qWaitFor([&] {
            sheet = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            return sheet && sheet != account;
        }));
        QVERIFY(sheetOpens(sheet));
        auto *button = sheet->findChild<PrimaryButton *>(profile ? u"save"_s : u"change"_s);
        QVERIFY(button);
        if (profile) {
            QTest::keyClicks(focused(), u"!"_s);
        } else {
            // The same password again: the account stays as the other cases need it.
            for (int i = 0; i < 3; ++i) {
                QTest::keyClicks(focused(), kPassword);
                press(Qt::Key_Tab);
            }
        }
        QVERIFY(tabTo(button));
        const QString path = profile ? u"/api/auth/profile"_s : u"/api/auth/password"_s;
        m_server->script("PUT", path, {.status = 0, .hold = "save"});
        press(Qt::Key_Return);
        // While it saves, and after, the focus stays on the button; Return there closes nothing.
        QVERIFY(button->isBusy());
        QCOMPARE(focused(), button);
        press(Qt::Key_Return);
        m_server->release("save");
        QTRY_VERIFY_WITH_TIMEOUT(!button->isBusy(), 10000);
        m_server->clearScripts();
        QVERIFY(sheet->findChild<QWidget *>(u"success"_s)->isVisible());
        QCOMPARE(focused(), button);
        press(Qt::Key_Return);
        QVERIFY(sheet->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(!button->isBusy(), 10000);
    } else if (action == u"edit user"_s) {
        QVERIFY(tabTo(tool(window->adminAction())));
        press(Qt::Key_Return);
        auto *admin = qobject_cast<AdminView *>(window->adminSheet());
        QVERIFY(sheetOpens(admin));
        QTRY_VERIFY_WITH_TIMEOUT(!admin->isLoading(), 10000);
        const auto editOf = [admin] {
            for (UserRow *row : admin->findChildren<UserRow *>())
                if (row->user().email == kUser)
                    return static_cast<QWidget *>(row->editButton());
            return static_cast<QWidget *>(nullptr);
        };
        QVERIFY(tabTo(editOf()));
        press(Qt::Key_Return);
        QPointer<EditUserSheet> sheet = admin->editSheet();
        QVERIFY(sheetOpens(sheet));
        QVERIFY(tabTo(sheet->findChild<QWidget *>(u"save"_s)));
        press(Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(!sheet, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!admin->isLoading() && editOf() && editOf()->isVisible(), 10000);
        if (QApplication::activeWindow() != admin)
            admin->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(admin));
        QTRY_COMPARE(focused(), editOf());
    }
}

void TestKeyboard::theMainRoadWithoutAPointer()
{
    Session session(m_server->baseURL(), m_tokens);
    ContentView window(session.auth);
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    auto *login = qobject_cast<LoginView *>(window.centralWidget());
    QVERIFY(login);

    // Sign in: the address field has the focus from the start.
    QCOMPARE(focused(), login->findChild<QWidget *>(u"email"_s)->focusProxy());
    QTest::keyClicks(focused(), kAdmin);
    press(Qt::Key_Tab);
    QTest::keyClicks(focused(), kPassword);
    press(Qt::Key_Tab);
    QCOMPARE(focused()->objectName(), u"signIn"_s);
    press(Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(window.isShowingMainView(), 10000);
    QTRY_VERIFY(!window.viewModel().isLoading());
    // The work goes on at the record button.
    QCOMPARE(focused(), window.detailContent()->findChild<RecordButton *>());
    RecorderViewModel &viewModel = window.viewModel();
    SidebarView *sidebar = window.sidebar();

    // Start a recording with the record button, stop it with the sidebar's button.
    QVERIFY(tabTo(window.detailContent()->findChild<RecordButton *>()));
    press(Qt::Key_Space);
    QTRY_VERIFY_WITH_TIMEOUT(viewModel.isRecording(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(viewModel.recordingDuration() >= 2, 10000);
    QVERIFY(tabTo(sidebar->recordButton()));
    QCOMPARE(sidebar->recordButton()->text(), L10n::stopRecording());
    press(Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(!viewModel.isRecording(), 10000);
    QTRY_COMPARE(viewModel.recordings().first().status, RecordingStatus::completed);
    const QString title = viewModel.recordings().first().title;

    // Back to the record screen, then open the recording from the list.
    QCOMPARE(focused(), sidebar->recordButton());
    press(Qt::Key_Space);
    QTRY_VERIFY(!detailOf(window));
    QVERIFY(tabTo(sidebar->listView()));
    press(Qt::Key_Down);
    QTRY_VERIFY(detailOf(window));
    QCOMPARE(detailOf(window)->recording().title, title);

    // Play it.
    RecordingDetailView *detail = detailOf(window);
    QTRY_VERIFY_WITH_TIMEOUT(detail->player().duration() >= 1, 10000);
    QVERIFY(tabTo(detail->findChild<QWidget *>(u"playPause"_s)));
    press(Qt::Key_Space);
    QTRY_VERIFY_WITH_TIMEOUT(detail->player().isPlaying(), 10000);
    press(Qt::Key_Return);
    QTRY_VERIFY(!detail->player().isPlaying());

    // Rename it: Return on the title opens the field, Return in the field stores the title, and
    // the focus stays on the title, where Space opens nothing.
    QWidget *titleText = detail->findChild<QWidget *>(u"title"_s);
    QVERIFY(tabTo(titleText));
    press(Qt::Key_Return);
    auto *field = detail->findChild<QLineEdit *>(u"titleField"_s);
    QCOMPARE(focused(), field);
    press(Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(field, u"Road test"_s);
    press(Qt::Key_Return);
    QTRY_COMPARE(vantrell::test::storedRecordings().first().title, u"Road test"_s);
    QCOMPARE(focused(), titleText);
    press(Qt::Key_Space);
    QVERIFY(!QApplication::activeModalWidget());

    // The settings sheet, and Escape back.
    QVERIFY(tabTo(window.toolBar()->widgetForAction(window.settingsAction())));
    press(Qt::Key_Space);
    QPointer<QDialog> settings = window.settingsSheet();
    QVERIFY(settings);
    QTRY_COMPARE(QApplication::activeWindow(), settings.data());
    press(Qt::Key_Escape);
    QTRY_VERIFY(!settings);
    // The desktop's window manager gives the window back its activation; the offscreen platform
    // leaves that to the test.
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));

    // The account sheet, and Sign Out in it.
    QCOMPARE(focused(), window.toolBar()->widgetForAction(window.settingsAction()));
    press(Qt::Key_Backtab);
    QCOMPARE(focused(), window.toolBar()->widgetForAction(window.accountAction()));
    press(Qt::Key_Return);
    QPointer<QDialog> account = window.accountSheet();
    QVERIFY(account);
    QTRY_COMPARE(QApplication::activeWindow(), account.data());
    QVERIFY(tabTo(account->findChild<QWidget *>(u"signOut"_s)));
    press(Qt::Key_Space);
    QTRY_VERIFY(!session.auth.isLoggedIn());
    QTRY_VERIFY(qobject_cast<LoginView *>(window.centralWidget()));
    // The next person types their address at once.
    QTRY_VERIFY(!account);
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QTRY_COMPARE(focused(), window.centralWidget()->findChild<QWidget *>(u"email"_s)->focusProxy());
}

void TestKeyboard::signInFormShowsItsFocusAfterASignOut_data()
{
    QTest::addColumn<QString>("way");
    QTest::addColumn<bool>("activeBeforeShown");
    for (const char *way : {"signOut", "switchAccount"}) {
        QTest::addRow("%s, the window active again before its new screen shows", way)
            << QString::fromLatin1(way) << true;
        QTest::addRow("%s, the window active again once it shows", way) << QString::fromLatin1(way) << false;
    }
}

// Signed out from the account sheet by keyboard, the window's sign-in form has the keys and
// shows it: the address field's caret and ring, whenever the desktop gives the window back its
// activation as the sheet goes.
void TestKeyboard::signInFormShowsItsFocusAfterASignOut()
{
    QFETCH(QString, way);
    QFETCH(bool, activeBeforeShown);
    Session session(m_server->baseURL(), m_tokens);
    std::unique_ptr<ContentView> window = openSignedInWindow(session, kAdmin, kPassword);
    QVERIFY(window);
    if (activeBeforeShown) {
        // As a window manager may: at once, before the window's events have run. The offscreen
        // platform leaves it to the test.
        connect(&session.auth, &AuthService::isLoggedInChanged, window.get(),
                [&window] { QApplication::setActiveWindow(window.get()); });
    }
    QPointer<AccountView> account = openAccountByKeyboard(*window);
    QVERIFY(account);
    QVERIFY(tabTo(account->findChild<QWidget *>(way)));
    press(Qt::Key_Space);
    if (way == u"switchAccount"_s) {
        QMessageBox *alert = account->switchAlert();
        QVERIFY(alert);
        QTRY_COMPARE(QApplication::activeWindow(), alert);
        QVERIFY(tabTo(alert->findChild<QWidget *>(u"confirm"_s)));
        press(Qt::Key_Space);
    }
    QTRY_VERIFY(!session.auth.isLoggedIn());
    QTRY_VERIFY(!account);
    if (!activeBeforeShown) {
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
    }
    auto *login = qobject_cast<LoginView *>(window->centralWidget());
    QVERIFY(login);
    QLineEdit *field = login->findChild<FormField *>(u"email"_s)->field();
    QTRY_VERIFY(field->isVisible());
    // The keys go to the field; it shows so, and holds the application's focus.
    QCOMPARE(window->focusWidget(), field);
    QVERIFY2(TabChain::showsCaret(field), "no caret");
    QCOMPARE(focused(), field);
    const QString weak = TabChain::ringFault(window.get(), field, {.controlUnchanged = false, .reason = std::nullopt});
    QVERIFY2(weak.isEmpty(), qPrintable(weak));
}

void TestKeyboard::alertOpenedByKeyboardRingsItsButton_data()
{
    QTest::addColumn<QString>("alert");
    QTest::newRow("the window's error alert") << u"error"_s;
    QTest::newRow("the account sheet's Switch Account alert") << u"switch account"_s;
}

// An alert that a key opened rings its focused button at once, outside its border, without a Tab.
void TestKeyboard::alertOpenedByKeyboardRingsItsButton()
{
    QFETCH(QString, alert);
    StorageService::shared().saveRecordings({transcribedRecording()});
    Session session(m_server->baseURL(), m_tokens);
    std::unique_ptr<ContentView> window = openSignedInWindow(session, kAdmin, kPassword);
    QVERIFY(window);
    QPointer<QMessageBox> box;
    if (alert == u"error"_s) {
        RecorderViewModel &viewModel = window->viewModel();
        viewModel.setSelectedRecording(viewModel.recordings().first());
        RecordingDetailView *detail = nullptr;
        QTRY_VERIFY((detail = detailOf(*window)) && detail->isVisible());
        m_server->script("POST", u"/api/summarize"_s, {.status = 500, .body = R"({"error":"summaries are down"})"});
        QVERIFY(tabTo(detail->findChild<QWidget *>(u"summarize"_s)));
        press(Qt::Key_Space);
        QTRY_VERIFY_WITH_TIMEOUT(window->errorAlert(), 10000);
        m_server->clearScripts();
        box = window->errorAlert();
    } else {
        AccountView *account = openAccountByKeyboard(*window);
        QVERIFY(account);
        QVERIFY(tabTo(account->findChild<QWidget *>(u"switchAccount"_s)));
        press(Qt::Key_Space);
        box = account->switchAlert();
    }
    QVERIFY(box);
    QTRY_COMPARE(QApplication::activeWindow(), box.data());
    QPushButton *button = box->defaultButton();
    QCOMPARE(focused(), button);
    const QString weak = TabChain::ringFault(box, button, {.controlUnchanged = false, .reason = std::nullopt});
    QVERIFY2(weak.isEmpty(), qPrintable(weak));
}

VANTRELL_TEST_MAIN_IMPL(QApplication, TestKeyboard)
#include "tst_keyboard.moc"
