// The window among other windows, under a real window manager: openbox on an X server of the
// test's own, started before the application connects. Where the manager puts the window and its
// sheets, and what stays in front, is read back from the X server. Nothing waits for a time: each
// step waits for the event the manager or the server sends, within a bound that only fails.
#include "AwaitTask.h"
#include "StandinServer.h"
#include "TestEnvironment.h"

#include "app/ContentView.h"
#include "backend/APIService.h"
#include "backend/AuthService.h"
#include "backend/TokenStore.h"
#include "model/AppSettings.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QDir>
#include <QPointer>
#include <QScopeGuard>
#include <QScreen>
#include <QWindow>
#include <QtTest>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>

extern char **environ;

using namespace Qt::Literals::StringLiterals;
using vantrell::test::await;
using vantrell::test::StandinServer;
using vantrell::test::TestEnvironment;

namespace {
const QString kAdmin = u"root@vantrell.local"_s;
const QString kPassword = u"correct-horse"_s;
// A bound that only fails: the manager answers in milliseconds.
constexpr int kPatience = 30000;

xcb_atom_t atom(xcb_connection_t *connection, const char *name)
{
    xcb_intern_atom_reply_t *reply =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(strlen(name)), name), nullptr);
    const xcb_atom_t found = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(reply);
    return found;
}

QList<uint32_t> cardinals(xcb_connection_t *connection, xcb_window_t window, xcb_atom_t property, xcb_atom_t type)
{
    QList<uint32_t> values;
    xcb_get_property_reply_t *reply =
        xcb_get_property_reply(connection, xcb_get_property(connection, 0, window, property, type, 0, 4096), nullptr);
    if (reply && reply->format == 32) {
        const auto *data = static_cast<const uint32_t *>(xcb_get_property_value(reply));
        values = QList<uint32_t>(data, data + xcb_get_property_value_length(reply) / 4);
    }
    free(reply);
    return values;
}

xcb_window_t rootOf(xcb_connection_t *connection)
{
    return xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
}

// Starts openbox on the X server of DISPLAY and returns once it has taken the screen (it names
// itself on the root window), or 0 with the reason.
pid_t startWindowManager(QString *problem)
{
    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        *problem = u"no X server at DISPLAY"_s;
        xcb_disconnect(connection);
        return 0;
    }
    const xcb_window_t root = rootOf(connection);
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(connection, root, XCB_CW_EVENT_MASK, &mask);
    const xcb_atom_t check = atom(connection, "_NET_SUPPORTING_WM_CHECK");
    pid_t pid = 0;
    char name[] = "openbox";
    char noSession[] = "--sm-disable";
    char *argv[] = {name, noSession, nullptr};
    if (posix_spawnp(&pid, name, nullptr, nullptr, argv, environ) != 0) {
        *problem = u"openbox could not be started (scripts/install-deps installs it)"_s;
        xcb_disconnect(connection);
        return 0;
    }
    const QDeadlineTimer deadline(kPatience);
    // Asked after the root window is watched, so an announcement before the first look counts.
    while (cardinals(connection, root, check, XCB_ATOM_WINDOW).isEmpty()) {
        if (deadline.hasExpired() || waitpid(pid, nullptr, WNOHANG) == pid) {
            *problem = u"openbox did not take the screen"_s;
            xcb_disconnect(connection);
            return 0;
        }
        pollfd fd{xcb_get_file_descriptor(connection), POLLIN, 0};
        ::poll(&fd, 1, int(qMax<qint64>(1, deadline.remainingTime())));
        while (xcb_generic_event_t *event = xcb_poll_for_event(connection))
            free(event);
    }
    xcb_disconnect(connection);
    return pid;
}

// The application's own X connection, and what arrives on it. Requests made here are ordered
// with the application's own, so the manager sees them in that order.
class X11 : public QAbstractNativeEventFilter
{
public:
    X11()
    {
        auto *x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
        m_connection = x11 ? x11->connection() : nullptr;
        if (!m_connection)
            return;
        m_root = rootOf(m_connection);
        m_frameExtents = atom(m_connection, "_NET_FRAME_EXTENTS");
        // An unmapped window of our own that the manager writes its frame extents on when asked:
        // once it has, everything sent before the question has been handled.
        m_probe = xcb_generate_id(m_connection);
        const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_probe, m_root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(m_connection);
        qApp->installNativeEventFilter(this);
    }
    ~X11() override
    {
        if (!m_connection)
            return;
        qApp->removeNativeEventFilter(this);
        xcb_destroy_window(m_connection, m_probe);
        xcb_flush(m_connection);
    }

    bool isValid() const { return m_connection; }
    xcb_connection_t *connection() const { return m_connection; }

    bool nativeEventFilter(const QByteArray &type, void *message, qintptr *) override
    {
        if (type != "xcb_generic_event_t")
            return false;
        const auto *event = static_cast<const xcb_generic_event_t *>(message);
        switch (event->response_type & 0x7f) {
        case XCB_PROPERTY_NOTIFY: {
            const auto *notify = reinterpret_cast<const xcb_property_notify_event_t *>(event);
            if (notify->window == m_probe && notify->atom == m_frameExtents)
                ++m_answers;
            break;
        }
        default:
            break;
        }
        return false;
    }

    // Returns once the manager has handled everything sent to it before this call.
    bool syncWithManager()
    {
        const int before = m_answers;
        xcb_client_message_event_t question{};
        question.response_type = XCB_CLIENT_MESSAGE;
        question.format = 32;
        question.window = m_probe;
        question.type = atom(m_connection, "_NET_REQUEST_FRAME_EXTENTS");
        xcb_send_event(m_connection, 0, m_root,
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char *>(&question));
        xcb_flush(m_connection);
        return QTest::qWaitFor([&] { return m_answers > before; }, kPatience);
    }

    // A real click of the first button at a point of the screen, through the X server's test
    // extension; returns once the window manager has had it.
    bool click(const QPoint &at)
    {
        xcb_test_fake_input(m_connection, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, m_root, int16_t(at.x()),
                            int16_t(at.y()), 0);
        xcb_test_fake_input(m_connection, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_test_fake_input(m_connection, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_flush(m_connection);
        // The server hands test input on as it takes it: by the time the manager answers a
        // question sent after it, it has had the click.
        if (!syncWithManager())
            return false;
        xcb_query_pointer_reply_t *pointer =
            xcb_query_pointer_reply(m_connection, xcb_query_pointer(m_connection, m_root), nullptr);
        const bool there = pointer && QPoint(pointer->root_x, pointer->root_y) == at;
        free(pointer);
        return there;
    }

    // A real press and release of the key that types keysym, through the test extension; false
    // when the keyboard has no such key.
    bool type(xcb_keysym_t keysym)
    {
        const xcb_setup_t *setup = xcb_get_setup(m_connection);
        const int count = setup->max_keycode - setup->min_keycode + 1;
        xcb_get_keyboard_mapping_reply_t *mapping = xcb_get_keyboard_mapping_reply(
            m_connection, xcb_get_keyboard_mapping(m_connection, setup->min_keycode, uint8_t(count)), nullptr);
        if (!mapping)
            return false;
        const xcb_keysym_t *symbols = xcb_get_keyboard_mapping_keysyms(mapping);
        const int perCode = mapping->keysyms_per_keycode;
        xcb_keycode_t code = 0;
        for (int i = 0; i < count * perCode && !code; ++i) {
            if (symbols[i] == keysym)
                code = xcb_keycode_t(setup->min_keycode + i / perCode);
        }
        free(mapping);
        if (!code)
            return false;
        xcb_test_fake_input(m_connection, XCB_KEY_PRESS, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_test_fake_input(m_connection, XCB_KEY_RELEASE, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_flush(m_connection);
        return true;
    }

    // The window that has the keyboard, as the X server has it.
    xcb_window_t inputFocus() const
    {
        xcb_get_input_focus_reply_t *reply =
            xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr);
        const xcb_window_t focus = reply ? reply->focus : xcb_window_t(XCB_NONE);
        free(reply);
        return focus;
    }

    // A client window's area on the screen, as the X server has it.
    QRect clientRect(xcb_window_t window) const
    {
        xcb_get_geometry_reply_t *geometry =
            xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, window), nullptr);
        xcb_translate_coordinates_reply_t *origin = xcb_translate_coordinates_reply(
            m_connection, xcb_translate_coordinates(m_connection, window, m_root, 0, 0), nullptr);
        QRect rect;
        if (geometry && origin)
            rect = QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
        free(geometry);
        free(origin);
        return rect;
    }

    // With the frame the manager put around it.
    QRect frameRect(xcb_window_t window) const
    {
        const QList<uint32_t> extents = cardinals(m_connection, window, m_frameExtents, XCB_ATOM_CARDINAL);
        const QRect client = clientRect(window);
        if (extents.size() != 4)
            return client;
        return client.adjusted(-int(extents[0]), -int(extents[2]), int(extents[1]), int(extents[3]));
    }

    // The managed windows from the bottom up.
    QList<uint32_t> stacking() const
    {
        return cardinals(m_connection, m_root, atom(m_connection, "_NET_CLIENT_LIST_STACKING"), XCB_ATOM_WINDOW);
    }

private:
    xcb_connection_t *m_connection = nullptr;
    xcb_window_t m_root = XCB_NONE;
    xcb_window_t m_probe = XCB_NONE;
    xcb_atom_t m_frameExtents = XCB_ATOM_NONE;
    int m_answers = 0;
};

// Whether the main window was on screen at the moment the first dialog showed.
class ShownOverExposed : public QObject
{
public:
    explicit ShownOverExposed(QWidget &main) : m_main(main) { qApp->installEventFilter(this); }
    ~ShownOverExposed() override { qApp->removeEventFilter(this); }
    std::optional<bool> exposedAtShow;

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && qobject_cast<QDialog *>(watched) && !exposedAtShow)
            exposedAtShow = m_main.windowHandle() && m_main.windowHandle()->isExposed();
        return false;
    }

private:
    QWidget &m_main;
};

struct Session
{
    Session(const QString &baseURL, TokenStore &tokens) : api(baseURL, tokens), auth(api) {}
    APIService api;
    AuthService auth;
};
}

class TestWindowManager : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void setupWizardAtLaunchStaysOverItsWindow();
    void sheetKeepsTheKeysAfterAClickOnItsWindow_data();
    void sheetKeepsTheKeysAfterAClickOnItsWindow();

private:
    // The administrator's session in the keyring, as a launch finds it, until the guard goes.
    [[nodiscard]] auto storedSession()
    {
        await(m_tokens.write(m_server->issueToken(m_adminId)));
        return qScopeGuard([this] { await(m_tokens.remove()); });
    }

    std::unique_ptr<StandinServer> m_server;
    TokenStore m_tokens;
    qint64 m_adminId = 0;
};

void TestWindowManager::initTestCase()
{
    QVERIFY2(!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"), "no test services: source scripts/dev-services");
    QCOMPARE(QGuiApplication::platformName(), u"xcb"_s);
    m_server = std::make_unique<StandinServer>();
    m_adminId = m_server->addUser(kAdmin, kPassword, u"Root"_s, u"admin"_s);
}

// A session restored at launch with setup still to do: the wizard comes once the window is on
// screen, centred over it, without moving it, and a click on the window leaves the wizard in front.
void TestWindowManager::setupWizardAtLaunchStaysOverItsWindow()
{
    TestEnvironment::reset();
    AppSettings::shared().setHasCompletedSetup(false);
    const auto forget = storedSession();
    X11 x11;
    QVERIFY(x11.isValid());

    Session session(m_server->baseURL(), m_tokens);
    ContentView window(session.auth);
    QVERIFY(window.isShowingMainView());
    ShownOverExposed watch(window);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTRY_VERIFY_WITH_TIMEOUT(window.setupSheet(), kPatience);
    QPointer<QDialog> wizard = window.setupSheet();
    QVERIFY(QTest::qWaitForWindowExposed(wizard));
    QVERIFY(x11.syncWithManager());
    QVERIFY(watch.exposedAtShow);
    const auto mainId = xcb_window_t(window.winId());
    const auto wizardId = xcb_window_t(wizard->winId());
    QCOMPARE(wizard->windowHandle()->transientParent(), window.windowHandle());

    // Over the middle of the window, and the window whole on the screen.
    const QRect screen = window.screen()->geometry();
    const QRect main = x11.clientRect(mainId);
    const QRect mainFrame = x11.frameRect(mainId);
    const QRect sheet = x11.clientRect(wizardId);
    // Centred as Qt centres a dialog over its parent, which reckons with a title bar above it.
    const QPoint offset = sheet.center() - main.center();
    const int titleBar = main.top() - mainFrame.top();
    QVERIFY2(std::abs(offset.x()) <= 8 && std::abs(offset.y()) <= titleBar + 8,
             qPrintable(u"wizard at %1,%2 %3x%4 over the window at %5,%6 %7x%8"_s.arg(sheet.x())
                            .arg(sheet.y())
                            .arg(sheet.width())
                            .arg(sheet.height())
                            .arg(main.x())
                            .arg(main.y())
                            .arg(main.width())
                            .arg(main.height())));
    QVERIFY2(screen.contains(mainFrame),
             qPrintable(u"the window's frame %1,%2 %3x%4 leaves the screen"_s.arg(mainFrame.x())
                            .arg(mainFrame.y())
                            .arg(mainFrame.width())
                            .arg(mainFrame.height())));

    // A click on the window, where the wizard does not cover it, leaves the wizard above it and
    // the window where it was.
    QPoint spot(main.left() + 20, main.bottom() - 20);
    QVERIFY(!sheet.contains(spot));
    QVERIFY2(x11.click(spot), "the click was not taken");
    const QList<uint32_t> stack = x11.stacking();
    QVERIFY(stack.contains(mainId));
    QVERIFY(stack.contains(wizardId));
    QVERIFY2(stack.indexOf(wizardId) > stack.indexOf(mainId), "the window was raised above its wizard");
    QCOMPARE(x11.clientRect(mainId), main);
    QVERIFY(wizard && wizard->isVisible());
    QVERIFY2(*watch.exposedAtShow, "the wizard showed before its window was on screen");
    // Looked at: VANTRELL_SHOT_DIR=<folder> keeps the screen there.
    if (const QString folder = qEnvironmentVariable("VANTRELL_SHOT_DIR"); !folder.isEmpty())
        QVERIFY(window.screen()->grabWindow(0).save(QDir(folder).filePath(u"wizard-over-window-after-click.png"_s)));
}

void TestWindowManager::sheetKeepsTheKeysAfterAClickOnItsWindow_data()
{
    QTest::addColumn<QString>("sheet");
    QTest::newRow("setup wizard") << u"setup"_s;
    QTest::newRow("settings") << u"settings"_s;
    QTest::newRow("admin panel") << u"admin"_s;
}

// With a sheet open, clicks on the window's body beside it leave the sheet in front and with the
// keys: the window manager's focus and Qt's active window come back to the sheet, and real keys
// pressed then go to it (Tab moves within it, Escape closes it).
void TestWindowManager::sheetKeepsTheKeysAfterAClickOnItsWindow()
{
    QFETCH(QString, sheet);
    TestEnvironment::reset();
    AppSettings::shared().setHasCompletedSetup(sheet != u"setup"_s);
    const auto forget = storedSession();
    X11 x11;
    QVERIFY(x11.isValid());

    Session session(m_server->baseURL(), m_tokens);
    ContentView window(session.auth);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QPointer<QDialog> open;
    if (sheet == u"setup"_s) {
        QTRY_VERIFY_WITH_TIMEOUT(window.setupSheet(), kPatience);
        open = window.setupSheet();
    } else {
        // The administrator's button comes with the profile.
        QTRY_VERIFY_WITH_TIMEOUT(window.adminAction()->isVisible(), kPatience);
        if (sheet == u"settings"_s) {
            window.presentSettings();
            open = window.settingsSheet();
        } else {
            window.presentAdmin();
            open = window.adminSheet();
        }
    }
    QVERIFY(open);
    QVERIFY(QTest::qWaitForWindowExposed(open));
    const auto mainId = xcb_window_t(window.winId());
    const auto sheetId = xcb_window_t(open->winId());
    const auto holdsTheKeys = [&] {
        return open && QApplication::activeWindow() == open.data() && x11.inputFocus() == sheetId;
    };
    QVERIFY2(QTest::qWaitFor(holdsTheKeys, kPatience), "the sheet did not take the keys as it opened");

    // The sidebar's foot, the detail pane's foot and the sidebar's side: none under the sheet.
    const QRect main = x11.clientRect(mainId);
    const QRect over = x11.clientRect(sheetId);
    for (const QPoint &spot :
         {QPoint(main.left() + 20, main.bottom() - 20), QPoint(main.right() - 20, main.bottom() - 20),
          QPoint(main.left() + 20, main.center().y())}) {
        QVERIFY(!over.contains(spot));
        QVERIFY2(x11.click(spot), "the click was not taken");
        const bool held = QTest::qWaitFor(holdsTheKeys, kPatience);
        const QWidget *active = QApplication::activeWindow();
        QVERIFY2(held,
                 qPrintable(u"after a click at %1,%2 the keys went to X window %3, Qt's active window is %4"_s.arg(
                     QString::number(spot.x()), QString::number(spot.y()), QString::number(x11.inputFocus()),
                     active ? QString::fromLatin1(active->metaObject()->className()) : u"none"_s)));
        const QList<uint32_t> stack = x11.stacking();
        QVERIFY2(stack.indexOf(sheetId) > stack.indexOf(mainId), "the window was raised above its sheet");
    }
    // Real keys reach the sheet: Tab moves its focus, Escape closes it.
    QWidget *before = open->focusWidget();
    QVERIFY(x11.type(0xff09)); // Tab
    QVERIFY2(QTest::qWaitFor([&] { return open && open->focusWidget() != before; }, kPatience),
             "Tab did not reach the sheet");
    QVERIFY(open->isAncestorOf(QApplication::focusWidget()));
    // Looked at: VANTRELL_SHOT_DIR=<folder> keeps the screen with the ring the Tab moved.
    if (const QString folder = qEnvironmentVariable("VANTRELL_SHOT_DIR"); !folder.isEmpty()) {
        QVERIFY(QTest::qWaitForWindowExposed(open));
        QCoreApplication::processEvents();
        QVERIFY(window.screen()->grabWindow(0).save(QDir(folder).filePath(sheet + u"-tab-after-click.png"_s)));
    }
    QVERIFY(x11.type(0xff1b)); // Escape
    QVERIFY2(QTest::qWaitFor([&] { return !open || !open->isVisible(); }, kPatience), "Escape did not reach the sheet");
}

int main(int argc, char *argv[])
{
    vantrell::test::TestEnvironment environment;
    QString problem;
    const pid_t manager = startWindowManager(&problem);
    if (!manager) {
        std::fprintf(stderr, "FAIL: %s\n", qPrintable(problem));
        return 1;
    }
    int result = 0;
    {
        QApplication app(argc, argv);
        TestWindowManager test;
        result = QTest::qExec(&test, argc, argv);
    }
    ::kill(manager, SIGTERM);
    ::waitpid(manager, nullptr, 0);
    return result;
}

#include "tst_windowmanager.moc"
