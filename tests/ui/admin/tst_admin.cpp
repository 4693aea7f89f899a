#include "AwaitTask.h"
#include "LanguageAndLook.h"
#include "StandinServer.h"
#include "TabChain.h"
#include "TestEnvironment.h"

#include "app/ContentView.h"
#include "backend/APIService.h"
#include "backend/AuthService.h"
#include "backend/TokenStore.h"
#include "model/AppSettings.h"
#include "ui/admin/AdminView.h"
#include "ui/admin/EditUserSheet.h"
#include "ui/admin/StatCard.h"
#include "ui/admin/UserRow.h"
#include "ui/kit/PlainLabel.h"
#include "ui/kit/ProminentButton.h"
#include "ui/kit/SegmentedControl.h"
#include "ui/kit/Spinner.h"
#include "ui/kit/SymbolButton.h"
#include "ui/kit/TextButton.h"
#include "ui/kit/Theme.h"

#include <QApplication>
#include <QJsonObject>
#include <QLayout>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>

#include <memory>

using namespace Qt::Literals::StringLiterals;
using vantrell::test::await;
using vantrell::test::StandinServer;
using vantrell::test::TabChain;
using vantrell::test::TestEnvironment;

Q_DECLARE_METATYPE(Appearance)

namespace {

const QString kPassword = u"correct horse"_s;
const QString kUsersPath = u"/api/admin/users"_s;
const QString kStatsPath = u"/api/admin/stats"_s;
// Long enough to look at a screen while its request is under way.
constexpr int kSlowMs = 1000;
constexpr int kTimeout = 10000;

// A stand-in that knows an administrator and three users, and a client signed in as the
// administrator. The server is declared before the client so its connections close first.
struct Backend
{
    explicit Backend(TokenStore &tokens) : tokens(tokens), api(server.baseURL(), tokens)
    {
        const QDateTime now = QDateTime::currentDateTimeUtc();
        root = server.addUser(u"root@example.com"_s, kPassword, u"Root"_s, u"admin"_s);
        // Markup, placeholders and a role that only looks like the administrators' one.
        ann = server.addUser(u"ann@example.com"_s, kPassword, u"Ann *Lee* <b>x</b>"_s);
        bo = server.addUser(u"bo_%1@example.com"_s, kPassword, u"Bo_100% &Co"_s);
        cy = server.addUser(u"cy@a-long-domain-name-that-cannot-fit-its-column.example.com"_s, kPassword, u"Cy"_s,
                            u"Admin"_s);
        server.setActivity(ann, 7, now.addDays(-30));
        server.setActivity(bo, 1234, now.addDays(-2));
        server.setActivity(cy, 3, now.addDays(-8));
        signInAs(root);
    }

    void signInAs(qint64 id) { await(tokens.write(server.issueToken(id))); }

    int requests(const QByteArray &method, const QString &path) const
    {
        int n = 0;
        for (const standin::ReceivedRequest &r : server.requests())
            n += r.method == method && r.path == path;
        return n;
    }
    int loads() const { return requests("GET", kUsersPath); }
    static QString userPath(qint64 id) { return kUsersPath + u'/' + QString::number(id); }

    TokenStore &tokens;
    StandinServer server;
    APIService api;
    qint64 root = 0;
    qint64 ann = 0;
    qint64 bo = 0;
    qint64 cy = 0;
};

template<typename T = QWidget>
T *child(const QObject &parent, const QString &name)
{
    auto *found = parent.findChild<T *>(name);
    Q_ASSERT_X(found, "child", qPrintable(name));
    return found;
}

QList<UserRow *> rowsOf(const AdminView &view)
{
    return view.findChildren<UserRow *>();
}

QStringList column(const AdminView &view, const QString &cell)
{
    QStringList texts;
    for (const UserRow *row : rowsOf(view))
        texts << child<PlainLabel>(*row, cell)->text();
    return texts;
}

QStringList tileTexts(const AdminView &view, QString (StatCard::*text)() const)
{
    QStringList texts;
    for (const StatCard *tile : view.findChildren<StatCard *>())
        texts << (tile->*text)();
    return texts;
}

bool tilesShown(const AdminView &view)
{
    return !child(view, u"tiles"_s)->isHidden();
}

// The caption as shown: empty while hidden.
QString captionOf(const QWidget &view)
{
    const auto *error = child<PlainLabel>(view, u"error"_s);
    return error->isHidden() ? QString() : error->text();
}

void waitForLoad(const AdminView &view)
{
    QTRY_VERIFY_WITH_TIMEOUT(!view.isLoading(), kTimeout);
}

UserRow *rowFor(const AdminView &view, qint64 id)
{
    for (UserRow *row : rowsOf(view))
        if (row->user().id == id)
            return row;
    return nullptr;
}

EditUserSheet *openEditSheet(AdminView &view, qint64 id)
{
    UserRow *row = rowFor(view, id);
    Q_ASSERT(row);
    QTest::mouseClick(row->editButton(), Qt::LeftButton);
    return view.editSheet();
}

void click(QWidget *widget)
{
    QTest::mouseClick(widget, Qt::LeftButton);
}

// Shown and active, as the keyboard needs it.
bool activate(QWidget *window)
{
    window->show();
    window->activateWindow();
    return QTest::qWaitForWindowActive(window);
}

// Opens the sheet for a user from the keyboard: Tab to the row's edit button, then Return.
EditUserSheet *openEditSheetByKeyboard(AdminView &view, qint64 id)
{
    QWidget *edit = rowFor(view, id)->editButton();
    for (int i = 0; i < 20 && QApplication::focusWidget() != edit; ++i)
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &view, Qt::Key_Tab);
    QTest::keyClick(edit, Qt::Key_Return);
    EditUserSheet *sheet = view.editSheet();
    if (sheet && !QTest::qWaitFor([sheet] { return QApplication::activeWindow() == sheet; }))
        return nullptr;
    return sheet;
}

AdminUser userWithRole(const QString &role)
{
    return AdminUser{.id = 7, .email = u"x_y@example.com"_s, .name = u"*Ann* _Lee_ 100% %1 <b>"_s, .role = role};
}

}

class TestAdmin : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"), "no test services: source scripts/dev-services");
        // The process's client points nowhere: the screens must use the client they are given.
        qputenv("VANTRELL_API_URL", "http://127.0.0.1:9/api");
    }
    void init()
    {
        TestEnvironment::reset();
        await(m_tokens.remove());
    }
    void cleanupTestCase() { await(m_tokens.remove()); }

    void panelShowsTheFiguresAndTheTable();
    void textsFollowTheLanguage();
    void failedLoad_data();
    void failedLoad();
    void failedLoadKeepsTheLastGoodOne();
    void refreshAndCloseWorkWhileLoading();
    void editButtonOpensTheSheetForThatUser();
    void roleChangeAndDeletionReloadThePanel();
    void deletionLeavesNoShadowBehind();
    void reloadKeepsTheScrollPosition();
    void sheetState_data();
    void sheetState();
    void saveSendsTheRoleAsItStands();
    void onlySaveIsBusyWhileItRuns();
    void failedDeletionKeepsTheEarlierLineUntilItsOwn();
    void lastAdministratorCannotStepDown();
    void requestOutlivesItsSheet_data();
    void requestOutlivesItsSheet();
    void windowOpensThePanelOnItsOwnClient();
    void keyboardReadsThePanelAndTheSheet_data();
    void keyboardReadsThePanelAndTheSheet();
    void tabThenSpaceNeverDeletes_data();
    void tabThenSpaceNeverDeletes();

private:
    TokenStore m_tokens;
};

void TestAdmin::panelShowsTheFiguresAndTheTable()
{
    Backend backend(m_tokens);
    backend.server.script("GET", kUsersPath, {.status = 0, .delayMs = kSlowMs});
    AdminView view(backend.api);
    QCOMPARE(view.size(), QSize(720, 600));
    view.show();

    // Loading from the first frame: the spinner alone.
    QVERIFY(view.isLoading());
    QVERIFY(child<Spinner>(view, u"spinner"_s)->isVisible());
    QVERIFY(!child(view, u"content"_s)->isVisible());
    waitForLoad(view);
    QVERIFY(!child<Spinner>(view, u"spinner"_s)->isVisible());
    QVERIFY(child(view, u"content"_s)->isVisible());
    QCOMPARE(captionOf(view), QString());

    // Recordings and sign-up dates as the stand-in reports them; no grouping in the digits.
    QVERIFY(tilesShown(view));
    QCOMPARE(tileTexts(view, &StatCard::value), (QStringList{u"4"_s, u"1244"_s, u"2"_s}));
    QCOMPARE(tileTexts(view, &StatCard::icon),
             (QStringList{u"person.2.fill"_s, u"waveform"_s, u"person.badge.plus"_s}));

    // Rows in the order received, outside text as it stands, "Admin" only for the exact role.
    QCOMPARE(column(view, u"name"_s), (QStringList{u"Root"_s, u"Ann *Lee* <b>x</b>"_s, u"Bo_100% &Co"_s, u"Cy"_s}));
    QCOMPARE(column(view, u"email"_s).at(2), u"bo_%1@example.com"_s);
    QCOMPARE(column(view, u"role"_s), (QStringList{u"Admin"_s, u"User"_s, u"User"_s, u"User"_s}));
    QCOMPARE(column(view, u"recordings"_s), (QStringList{u"0"_s, u"7"_s, u"1234"_s, u"3"_s}));
    const QList<UserRow *> rows = rowsOf(view);
    QCOMPARE(child<PlainLabel>(*rows[0], u"role"_s)->ink(), Ink::system(SystemColor::orange));
    QCOMPARE(child<PlainLabel>(*rows[3], u"role"_s)->ink(), Ink::secondary());
    for (const PlainLabel *label : view.findChildren<PlainLabel *>())
        QCOMPARE(label->textFormat(), Qt::PlainText);

    // Every cell keeps its column, also next to an address far too long for its own.
    const PlainLabel *roleCaption = nullptr;
    for (PlainLabel *caption : child(view, u"columnCaptions"_s)->findChildren<PlainLabel *>())
        if (caption->text() == u"Rolle"_s)
            roleCaption = caption;
    QVERIFY(roleCaption);
    const int roleX = roleCaption->mapTo(&view, QPoint()).x();
    for (const UserRow *row : rows) {
        QCOMPARE(child(*row, u"role"_s)->mapTo(&view, QPoint()).x(), roleX);
        QCOMPARE(child(*row, u"email"_s)->width(), UserRow::emailWidth);
        QCOMPARE(child<PlainLabel>(*row, u"email"_s)->elideMode(), Qt::ElideRight);
    }
}

void TestAdmin::textsFollowTheLanguage()
{
    Backend backend(m_tokens);
    AppSettings::shared().setAppLanguage(AppLanguage::german);
    AdminView view(backend.api);
    view.show();
    waitForLoad(view);

    const auto texts = [&] {
        QStringList all{view.windowTitle(), child<PlainLabel>(view, u"cardTitle"_s)->text()};
        all << tileTexts(view, &StatCard::title);
        for (const PlainLabel *caption : child(view, u"columnCaptions"_s)->findChildren<PlainLabel *>())
            all << caption->text();
        return all;
    };
    QCOMPARE(texts(),
             (QStringList{u"Admin-Panel"_s, u"Registrierte Nutzer"_s, u"Nutzer"_s, u"Aufnahmen"_s, u"Neu (7T)"_s,
                          u"Name"_s, u"E-Mail"_s, u"Rolle"_s, u"Aufn."_s}));
    QCOMPARE(column(view, u"role"_s), (QStringList{u"Admin"_s, u"User"_s, u"User"_s, u"User"_s}));

    // Switched while the panel is up: it follows at once.
    AppSettings::shared().setAppLanguage(AppLanguage::english);
    QCOMPARE(texts(),
             (QStringList{u"Admin Panel"_s, u"Registered Users"_s, u"Users"_s, u"Recordings"_s, u"New (7d)"_s,
                          u"Name"_s, u"E-Mail"_s, u"Rolle"_s, u"Recs"_s}));

    EditUserSheet sheet(backend.api, userWithRole(u"user"_s), {});
    const auto sheetTexts = [&] {
        return QStringList{sheet.windowTitle(), child<TextButton>(sheet, u"delete"_s)->text(),
                           child<TextButton>(sheet, u"cancel"_s)->text(),
                           child<ProminentButton>(sheet, u"save"_s)->text()};
    };
    QCOMPARE(sheetTexts(), (QStringList{u"Edit User"_s, u"Delete"_s, u"Cancel"_s, u"Save"_s}));
    AppSettings::shared().setAppLanguage(AppLanguage::german);
    QCOMPARE(sheetTexts(), (QStringList{u"Nutzer bearbeiten"_s, u"Löschen"_s, u"Abbrechen"_s, u"Speichern"_s}));
    QCOMPARE(child<SegmentedControl>(sheet, u"role"_s)->texts(), (QStringList{u"User"_s, u"Admin"_s}));
}

void TestAdmin::failedLoad_data()
{
    QTest::addColumn<bool>("asUser");
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("rows");

    // No script: the stand-in's own refusal of a user who is no administrator.
    QTest::newRow("not an administrator") << true << QString() << 0 << QByteArray() << u"Admin access required"_s << 0;
    QTest::newRow("users refused") << false << kUsersPath << 500 << QByteArray(R"({"error":"Database down"})")
                                   << u"Database down"_s << 0;
    QTest::newRow("statistics refused, rows stay")
        << false << kStatsPath << 503 << QByteArray(R"({"error":"Stats <offline>"})") << u"Stats <offline>"_s << 4;
    QTest::newRow("session expired") << false << kUsersPath << 401 << QByteArray()
                                     << u"Session expired. Please log in again."_s << 0;
    QTest::newRow("unreadable rows") << false << kUsersPath << 200 << QByteArray(R"({"users":[{"id":1}]})")
                                     << u"Failed to process data."_s << 0;
}

void TestAdmin::failedLoad()
{
    QFETCH(bool, asUser);
    QFETCH(QString, path);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, caption);
    QFETCH(int, rows);

    Backend backend(m_tokens);
    if (asUser)
        backend.signInAs(backend.ann);
    if (status)
        backend.server.script("GET", path, {.status = status, .body = body});
    AdminView view(backend.api);
    view.show();
    waitForLoad(view);

    QCOMPARE(captionOf(view), caption);
    QCOMPARE(rowsOf(view).size(), rows);
    // No statistics ever arrived: no tiles. The card stands, with its captions.
    QVERIFY(!tilesShown(view));
    QVERIFY(!view.stats());
    QVERIFY(child(view, u"usersCard"_s)->isVisible());
    QVERIFY(child(view, u"columnCaptions"_s)->isVisible());
    // The panel signs nobody out and stays open.
    QVERIFY(view.isVisible());
}

void TestAdmin::failedLoadKeepsTheLastGoodOne()
{
    Backend backend(m_tokens);
    AdminView view(backend.api);
    view.show();
    waitForLoad(view);
    QCOMPARE(tileTexts(view, &StatCard::value).first(), u"4"_s);
    const qint64 dee = backend.server.addUser(u"dee@example.com"_s, kPassword, u"Dee"_s);
    auto *refresh = child<SymbolButton>(view, u"refresh"_s);

    // The users fail: rows and tiles stay as they were, although the statistics arrived.
    backend.server.script("GET", kUsersPath, {.status = 500, .body = R"({"error":"Database down"})"});
    click(refresh);
    waitForLoad(view);
    QCOMPARE(captionOf(view), u"Database down"_s);
    QCOMPARE(rowsOf(view).size(), 4);
    QCOMPARE(tileTexts(view, &StatCard::value).first(), u"4"_s);
    QTRY_COMPARE(backend.requests("GET", kStatsPath), 2);

    // The statistics fail: the new rows show over the earlier tiles.
    backend.server.clearScripts();
    backend.server.script("GET", kStatsPath, {.status = 500, .body = R"({"error":"Stats offline"})"});
    click(refresh);
    waitForLoad(view);
    QCOMPARE(captionOf(view), u"Stats offline"_s);
    QVERIFY(rowFor(view, dee));
    QCOMPARE(tileTexts(view, &StatCard::value).first(), u"4"_s);

    // The next load clears the caption as it starts; its success brings everything new.
    backend.server.clearScripts();
    backend.server.script("GET", kUsersPath, {.status = 0, .delayMs = kSlowMs});
    click(refresh);
    QVERIFY(view.isLoading());
    QCOMPARE(view.errorMessage(), QString());
    waitForLoad(view);
    QCOMPARE(captionOf(view), QString());
    QCOMPARE(tileTexts(view, &StatCard::value).first(), u"5"_s);
}

void TestAdmin::refreshAndCloseWorkWhileLoading()
{
    Backend backend(m_tokens);
    backend.server.script("GET", kUsersPath, {.status = 0, .delayMs = kSlowMs});
    auto *panel = new AdminView(backend.api);
    panel->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<AdminView> view(panel);
    view->show();
    QTRY_COMPARE(backend.loads(), 1);

    // Refresh starts a second load beside the first; neither stops the other.
    click(child(*view, u"refresh"_s));
    QTRY_COMPARE(backend.loads(), 2);
    QVERIFY(view->isLoading());
    waitForLoad(*view);
    QCOMPARE(rowsOf(*view).size(), 4);

    // Closed while a load runs: the panel goes, and its load ends without it.
    click(child(*view, u"refresh"_s));
    QTRY_COMPARE(backend.loads(), 3);
    click(child(*view, u"close"_s));
    QTRY_VERIFY(!view);
    // A new panel on the same client loads as usual. Its answer comes well after the closed
    // panel's, so that load has ended before the client goes with the test.
    backend.server.script("GET", kUsersPath, {.status = 0, .delayMs = 3 * kSlowMs});
    AdminView next(backend.api);
    next.show();
    waitForLoad(next);
    QCOMPARE(rowsOf(next).size(), 4);
}

void TestAdmin::editButtonOpensTheSheetForThatUser()
{
    Backend backend(m_tokens);
    AdminView view(backend.api);
    view.show();
    waitForLoad(view);

    QPointer<EditUserSheet> sheet = openEditSheet(view, backend.bo);
    QVERIFY(sheet);
    QVERIFY(sheet->isVisible());
    QCOMPARE(sheet->windowModality(), Qt::WindowModal);
    QCOMPARE(sheet->user().id, backend.bo);
    QCOMPARE(view.selectedUser()->id, backend.bo);
    QCOMPARE(sheet->width(), 380);
    QCOMPARE(child<PlainLabel>(*sheet, u"name"_s)->text(), u"Bo_100% &Co"_s);
    QCOMPARE(child<PlainLabel>(*sheet, u"email"_s)->text(), u"bo_%1@example.com"_s);
    // Nothing else of the user: no recordings count, for one.
    for (const PlainLabel *label : sheet->findChildren<PlainLabel *>())
        QVERIFY(!label->text().contains(u"1234"_s));

    // Cancel and Esc close it and load nothing; the selection stays.
    click(child(*sheet, u"cancel"_s));
    QTRY_VERIFY(!sheet);
    QVERIFY(!view.editSheet());
    sheet = openEditSheet(view, backend.ann);
    QCOMPARE(sheet->user().id, backend.ann);
    QTest::keyClick(sheet, Qt::Key_Escape);
    QTRY_VERIFY(!sheet);
    QCOMPARE(view.selectedUser()->id, backend.ann);
    QCOMPARE(backend.loads(), 1);
    QVERIFY(!view.isLoading());

    // An address too long for one line is read in full: it wraps, and the sheet grows for it.
    const QString longAddress =
        u"first.middle.last-name@a-rather-long-department-name.an-example-company.example.com"_s;
    const qint64 dee = backend.server.addUser(longAddress, kPassword, u"Dee"_s);
    click(child(view, u"refresh"_s));
    waitForLoad(view);
    sheet = openEditSheet(view, dee);
    const auto *email = child<PlainLabel>(*sheet, u"email"_s);
    QCOMPARE(email->text(), longAddress);
    QCOMPARE(email->elideMode(), Qt::ElideNone);
    QVERIFY(email->fontMetrics().horizontalAdvance(email->text()) > email->width());
    QVERIFY(email->heightForWidth(email->width()) > email->fontMetrics().height());
    QVERIFY(email->height() >= email->heightForWidth(email->width()));
    QVERIFY(sheet->rect().contains(QRect(email->mapTo(sheet, QPoint()), email->size())));
}

void TestAdmin::roleChangeAndDeletionReloadThePanel()
{
    Backend backend(m_tokens);
    AdminView view(backend.api);
    view.show();
    waitForLoad(view);

    // Ann becomes an administrator; the panel turns to its spinner and reloads.
    QPointer<EditUserSheet> sheet = openEditSheet(view, backend.ann);
    click(child<SegmentedControl>(*sheet, u"role"_s)->button(1));
    QCOMPARE(sheet->selectedRole(), u"admin"_s);
    backend.server.script("GET", kUsersPath, {.status = 0, .delayMs = kSlowMs});
    click(child(*sheet, u"save"_s));
    QTRY_VERIFY_WITH_TIMEOUT(!sheet, kTimeout);
    QVERIFY(view.isLoading());
    QVERIFY(child<Spinner>(view, u"spinner"_s)->isVisible());
    waitForLoad(view);
    backend.server.clearScripts();
    QCOMPARE(backend.server.role(backend.ann), u"admin"_s);
    bool sent = false;
    for (const standin::ReceivedRequest &r : backend.server.requests())
        sent |= r.method == "PUT" && r.path == Backend::userPath(backend.ann)
            && r.jsonBody() == QJsonObject{{u"role"_s, u"admin"_s}};
    QVERIFY(sent);
    QCOMPARE(backend.loads(), 2);
    QCOMPARE(child<PlainLabel>(*rowFor(view, backend.ann), u"role"_s)->text(), u"Admin"_s);

    // Bo is deleted: no confirmation, and the panel reloads without the row.
    sheet = openEditSheet(view, backend.bo);
    click(child(*sheet, u"delete"_s));
    QTRY_VERIFY_WITH_TIMEOUT(!sheet, kTimeout);
    QTRY_COMPARE(backend.loads(), 3);
    waitForLoad(view);
    QVERIFY(!backend.server.hasUser(backend.bo));
    QCOMPARE(backend.requests("DELETE", Backend::userPath(backend.bo)), 1);
    QVERIFY(!rowFor(view, backend.bo));
    QCOMPARE(tileTexts(view, &StatCard::value).first(), u"3"_s);
}

// The users card's shadow falls below the card, on the panel: when the card gets shorter, the
// panel paints again where the taller card's shadow lay.
void TestAdmin::deletionLeavesNoShadowBehind()
{
    Backend backend(m_tokens);
    AdminView view(backend.api);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    waitForLoad(view);
    QWidget *card = child(view, u"usersCard"_s);
    QTRY_COMPARE(rowsOf(view).size(), 4);
    QTRY_COMPARE(card->height(), card->sizeHint().height());

    // What the screen shows from the card's foot down to where the taller card's shadow ended
    // is what a fresh paint of the panel shows there.
    const auto shadowLeftBelow = [&](int tall) {
        // Whatever the window still owes the screen, painted.
        for (int round = 0; round < 4; ++round) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            QCoreApplication::processEvents();
        }
        const QImage shown = view.screen()->grabWindow(view.winId()).toImage().convertToFormat(QImage::Format_RGB32);
        const QImage fresh = view.grab().toImage().convertToFormat(QImage::Format_RGB32);
        const qreal ratio = fresh.devicePixelRatio();
        const QRect below(card->mapTo(&view, QPoint(0, card->height())),
                          QSize(card->width(), tall - card->height() + 12));
        const QRect pixels(below.topLeft() * ratio, below.size() * ratio);
        return shown.size() != fresh.size() || shown.copy(pixels) != fresh.copy(pixels);
    };

    // Deleted through the sheet: the panel reloads with a row fewer.
    int tall = card->height();
    QPointer<EditUserSheet> sheet = openEditSheet(view, backend.bo);
    click(child(*sheet, u"delete"_s));
    QTRY_VERIFY_WITH_TIMEOUT(!sheet, kTimeout);
    QTRY_COMPARE_WITH_TIMEOUT(backend.loads(), 2, kTimeout);
    waitForLoad(view);
    QTRY_VERIFY(card->height() < tall);
    QVERIFY2(!shadowLeftBelow(tall), "the taller card's shadow is still on the screen");

    // A row that goes while the panel shows, with nothing else to paint.
    tall = card->height();
    rowFor(view, backend.ann)->hide();
    QTRY_VERIFY(card->height() < tall);
    QVERIFY2(!shadowLeftBelow(tall), "the taller card's shadow is still on the screen");
}

// 60 users: after each reload the admin goes on where they were, not at the top.
void TestAdmin::reloadKeepsTheScrollPosition()
{
    Backend backend(m_tokens);
    QList<qint64> users;
    for (int i = 0; i < 60; ++i) {
        users << backend.server.addUser(QStringLiteral("user%1@example.com").arg(i, 2, 10, QLatin1Char('0')), kPassword,
                                        QStringLiteral("User %1").arg(i));
    }
    AdminView view(backend.api);
    view.show();
    waitForLoad(view);
    QScrollBar *bar = child<QScrollArea>(view, u"content"_s)->verticalScrollBar();
    QTRY_VERIFY(bar->maximum() > 0);
    bar->setValue(bar->maximum() / 2);
    const int position = bar->value();
    // The row at the middle of the view, and its place there.
    const auto rowInView = [&] {
        const QWidget *viewport = child<QScrollArea>(view, u"content"_s)->viewport();
        for (UserRow *row : rowsOf(view)) {
            if (row->mapTo(viewport, QPoint()).y() >= viewport->height() / 2)
                return std::pair(row->user().id, row->mapTo(viewport, QPoint()).y());
        }
        return std::pair(qint64(0), 0);
    };
    const auto middle = rowInView();
    QVERIFY(middle.first);

    // Refresh and a saved role keep the same rows in view.
    click(child<SymbolButton>(view, u"refresh"_s));
    waitForLoad(view);
    QCOMPARE(bar->value(), position);
    QCOMPARE(rowInView(), middle);
    QPointer<EditUserSheet> sheet = openEditSheet(view, users[1]);
    click(child<SegmentedControl>(*sheet, u"role"_s)->button(1));
    click(child(*sheet, u"save"_s));
    QTRY_VERIFY_WITH_TIMEOUT(!sheet, kTimeout);
    waitForLoad(view);
    QCOMPARE(bar->value(), position);
    QCOMPARE(rowInView(), middle);

    // A deletion above takes one row out; the view stays where it was.
    sheet = openEditSheet(view, users[0]);
    click(child(*sheet, u"delete"_s));
    QTRY_VERIFY_WITH_TIMEOUT(!sheet, kTimeout);
    QTRY_COMPARE_WITH_TIMEOUT(backend.loads(), 4, kTimeout);
    waitForLoad(view);
    QVERIFY(!rowFor(view, users[0]));
    QCOMPARE(bar->value(), position);
}

void TestAdmin::sheetState_data()
{
    QTest::addColumn<QString>("role");
    QTest::addColumn<int>("segment");
    QTest::addColumn<bool>("deletable");

    QTest::newRow("user") << u"user"_s << 0 << true;
    QTest::newRow("admin") << u"admin"_s << 1 << false;
    // Only the exact text "admin" is an administrator; other roles show no segment.
    QTest::newRow("Admin, capitalised") << u"Admin"_s << -1 << true;
    QTest::newRow("admin with a blank") << u"admin "_s << -1 << true;
    QTest::newRow("moderator") << u"moderator"_s << -1 << true;
    QTest::newRow("empty") << QString() << -1 << true;
}

void TestAdmin::sheetState()
{
    QFETCH(QString, role);
    QFETCH(int, segment);
    QFETCH(bool, deletable);

    APIService api(u"http://127.0.0.1:9/api"_s, m_tokens);
    EditUserSheet sheet(api, userWithRole(role), {});
    sheet.show();
    auto *picker = child<SegmentedControl>(sheet, u"role"_s);
    auto *remove = child<TextButton>(sheet, u"delete"_s);
    QCOMPARE(picker->currentIndex(), segment);
    QCOMPARE(sheet.selectedRole(), role);
    QCOMPARE(remove->isEnabled(), deletable);
    // Outside text as it stands; no error line, and no room kept for one.
    QCOMPARE(child<PlainLabel>(sheet, u"name"_s)->text(), u"*Ann* _Lee_ 100% %1 <b>"_s);
    QCOMPARE(child<PlainLabel>(sheet, u"email"_s)->text(), u"x_y@example.com"_s);
    QVERIFY(child(sheet, u"error"_s)->isHidden());
    QCOMPARE(sheet.height(), sheet.layout()->totalHeightForWidth(EditUserSheet::fixedWidth));

    // Delete follows the stored role, never the picker.
    for (int pick : {1, 0}) {
        click(picker->button(pick));
        QCOMPARE(sheet.selectedRole(), EditUserSheet::roles.at(pick));
        QCOMPARE(remove->isEnabled(), deletable);
    }
    for (const char *name : {"cancel", "save", "close"})
        QVERIFY(child(sheet, QLatin1String(name))->isEnabled());
    // Return presses nothing: the sheet has no default button.
    QTest::keyClick(&sheet, Qt::Key_Return);
    QVERIFY(sheet.isVisible());
    QVERIFY(!sheet.isSaving());
}

void TestAdmin::saveSendsTheRoleAsItStands()
{
    Backend backend(m_tokens);
    const qint64 mod = backend.server.addUser(u"mod@example.com"_s, kPassword, u"Mo"_s, u"moderator"_s);
    int saved = 0;

    // Untouched, the current role goes out all the same.
    auto sheet =
        std::make_unique<EditUserSheet>(backend.api, AdminUser{.id = backend.ann, .role = u"user"_s}, [&] { ++saved; });
    sheet->open();
    click(child(*sheet, u"save"_s));
    QTRY_VERIFY_WITH_TIMEOUT(!sheet->isVisible(), kTimeout);
    QCOMPARE(saved, 1);
    QCOMPARE(backend.server.requests().constLast().jsonBody(), (QJsonObject{{u"role"_s, u"user"_s}}));
    QVERIFY(!sheet->isSaving());

    // A role of neither kind is sent unchanged; the refusal shows and the sheet stays open.
    sheet =
        std::make_unique<EditUserSheet>(backend.api, AdminUser{.id = mod, .role = u"moderator"_s}, [&] { ++saved; });
    sheet->open();
    const int before = sheet->height();
    click(child(*sheet, u"save"_s));
    QTRY_VERIFY_WITH_TIMEOUT(!captionOf(*sheet).isEmpty(), kTimeout);
    QCOMPARE(captionOf(*sheet), u"Role must be \"user\" or \"admin\""_s);
    QCOMPARE(backend.server.requests().constLast().jsonBody(), (QJsonObject{{u"role"_s, u"moderator"_s}}));
    QVERIFY(sheet->isVisible());
    QVERIFY(sheet->height() > before);
    QCOMPARE(child<SegmentedControl>(*sheet, u"role"_s)->currentIndex(), -1);
    QVERIFY(!sheet->isSaving());
    QVERIFY(child(*sheet, u"save"_s)->isEnabled());
    QCOMPARE(saved, 1);

    // The next Save clears the line before its request; picked, the role goes through.
    click(child<SegmentedControl>(*sheet, u"role"_s)->button(0));
    backend.server.script("PUT", Backend::userPath(mod), {.status = 0, .delayMs = kSlowMs});
    click(child(*sheet, u"save"_s));
    QCOMPARE(captionOf(*sheet), QString());
    QCOMPARE(sheet->height(), before);
    QTRY_VERIFY_WITH_TIMEOUT(!sheet->isVisible(), kTimeout);
    QCOMPARE(saved, 2);
    QCOMPARE(backend.server.role(mod), u"user"_s);
}

void TestAdmin::onlySaveIsBusyWhileItRuns()
{
    Backend backend(m_tokens);
    backend.server.script("PUT", Backend::userPath(backend.ann), {.status = 0, .delayMs = kSlowMs});
    int saved = 0;
    EditUserSheet sheet(backend.api, AdminUser{.id = backend.ann, .role = u"user"_s}, [&] { ++saved; });
    sheet.open();
    auto *save = child<ProminentButton>(sheet, u"save"_s);
    QVERIFY(!save->isBusy());

    click(save);
    QVERIFY(sheet.isSaving());
    QVERIFY(save->isBusy());
    QVERIFY(save->isSpinning());
    QVERIFY(!save->isEnabled());
    for (const char *name : {"delete", "cancel", "close"})
        QVERIFY(child(sheet, QLatin1String(name))->isEnabled());
    // A press on the busy button sends nothing more.
    click(save);
    QTRY_VERIFY_WITH_TIMEOUT(!sheet.isVisible(), kTimeout);
    QCOMPARE(backend.requests("PUT", Backend::userPath(backend.ann)), 1);
    QCOMPARE(saved, 1);
    QVERIFY(!save->isBusy());
}

void TestAdmin::failedDeletionKeepsTheEarlierLineUntilItsOwn()
{
    Backend backend(m_tokens);
    const QString path = Backend::userPath(backend.ann);
    int saved = 0;
    EditUserSheet sheet(backend.api, AdminUser{.id = backend.ann, .role = u"user"_s}, [&] { ++saved; });
    sheet.open();
    auto *remove = child(sheet, u"delete"_s);

    backend.server.script("DELETE", path, {.status = 500, .body = R"({"error":"Busy"})"});
    click(remove);
    QTRY_COMPARE_WITH_TIMEOUT(captionOf(sheet), u"Busy"_s, kTimeout);

    // A deletion shows no progress and clears nothing while it runs.
    backend.server.script("DELETE", path, {.status = 500, .body = R"({"error":"Locked"})", .delayMs = kSlowMs});
    click(remove);
    QCOMPARE(captionOf(sheet), u"Busy"_s);
    QVERIFY(remove->isEnabled());
    QVERIFY(!sheet.isSaving());
    QTRY_COMPARE_WITH_TIMEOUT(captionOf(sheet), u"Locked"_s, kTimeout);
    QVERIFY(sheet.isVisible());
    QCOMPARE(saved, 0);
    QVERIFY(backend.server.hasUser(backend.ann));
}

void TestAdmin::lastAdministratorCannotStepDown()
{
    Backend backend(m_tokens);
    AdminView view(backend.api);
    view.show();
    waitForLoad(view);

    QPointer<EditUserSheet> sheet = openEditSheet(view, backend.root);
    QVERIFY(!child(*sheet, u"delete"_s)->isEnabled());
    click(child<SegmentedControl>(*sheet, u"role"_s)->button(0));
    click(child(*sheet, u"save"_s));
    QTRY_VERIFY_WITH_TIMEOUT(!sheet->isSaving(), kTimeout);
    QCOMPARE(captionOf(*sheet), QString::fromLatin1(standin::BackendStandin::lastAdminError));
    QVERIFY(sheet->isVisible());
    QCOMPARE(sheet->selectedRole(), u"user"_s);
    QCOMPARE(backend.server.role(backend.root), u"admin"_s);
    QCOMPARE(backend.loads(), 1);
}

void TestAdmin::requestOutlivesItsSheet_data()
{
    QTest::addColumn<bool>("deletion");
    QTest::newRow("save") << false;
    QTest::newRow("delete") << true;
}

void TestAdmin::requestOutlivesItsSheet()
{
    QFETCH(bool, deletion);
    Backend backend(m_tokens);
    AdminView view(backend.api);
    view.show();
    waitForLoad(view);

    QPointer<EditUserSheet> sheet = openEditSheet(view, backend.ann);
    backend.server.script(deletion ? "DELETE" : "PUT", Backend::userPath(backend.ann),
                          {.status = 0, .delayMs = kSlowMs});
    if (!deletion)
        click(child<SegmentedControl>(*sheet, u"role"_s)->button(1));
    click(child(*sheet, deletion ? u"delete"_s : u"save"_s));
    click(child(*sheet, u"close"_s));
    QTRY_VERIFY(!sheet);

    // Its success still reloads the panel.
    QTRY_COMPARE_WITH_TIMEOUT(backend.loads(), 2, kTimeout);
    waitForLoad(view);
    if (deletion) {
        QVERIFY(!rowFor(view, backend.ann));
    } else {
        QCOMPARE(child<PlainLabel>(*rowFor(view, backend.ann), u"role"_s)->text(), u"Admin"_s);
    }
}

void TestAdmin::windowOpensThePanelOnItsOwnClient()
{
    Backend backend(m_tokens);
    AppSettings::shared().setHasCompletedSetup(true);
    AuthService auth(backend.api);
    await(auth.login(u"root@example.com"_s, kPassword));
    ContentView window(auth);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    window.presentAdmin();
    QPointer<AdminView> panel = qobject_cast<AdminView *>(window.adminSheet());
    QVERIFY(panel);
    waitForLoad(*panel);
    QCOMPARE(panel->errorMessage(), QString());
    QCOMPARE(rowsOf(*panel).size(), 4);

    QPointer<EditUserSheet> sheet = openEditSheet(*panel, backend.ann);
    click(child(*sheet, u"delete"_s));
    QTRY_VERIFY_WITH_TIMEOUT(!sheet, kTimeout);
    QVERIFY(!backend.server.hasUser(backend.ann));
    waitForLoad(*panel);
    QTRY_COMPARE(rowsOf(*panel).size(), 3);
}

void TestAdmin::keyboardReadsThePanelAndTheSheet_data()
{
    QTest::addColumn<AppLanguage>("language");
    QTest::addColumn<Appearance>("appearance");
    QTest::newRow("English, light") << AppLanguage::english << Appearance::light;
    QTest::newRow("German, dark") << AppLanguage::german << Appearance::dark;
}

void TestAdmin::keyboardReadsThePanelAndTheSheet()
{
    QFETCH(AppLanguage, language);
    QFETCH(Appearance, appearance);
    const auto lightAfter = vantrell::test::languageAndLook(language, appearance);
    Backend backend(m_tokens);
    AdminView view(backend.api);
    QVERIFY(activate(&view));
    waitForLoad(view);

    // The header's buttons, then each row's edit button, down the table.
    QList<QWidget *> panel{child(view, u"refresh"_s), child(view, u"close"_s)};
    for (UserRow *row : rowsOf(view))
        panel << row->editButton();
    QCOMPARE(panel.size(), 6);
    QStringList faults = TabChain::verify(&view, panel);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));

    // The sheet opens on the role; Cancel and Save follow, and Delete comes last although it
    // stands first in its row.
    QPointer<EditUserSheet> sheet = openEditSheetByKeyboard(view, backend.ann);
    QVERIFY(sheet);
    auto *role = child<SegmentedControl>(*sheet, u"role"_s);
    QCOMPARE(QApplication::focusWidget(), role->button(0));
    QWidget *remove = child(*sheet, u"delete"_s);
    faults = TabChain::verify(sheet,
                              {child(*sheet, u"close"_s), role->button(0), role->button(1), child(*sheet, u"cancel"_s),
                               child(*sheet, u"save"_s), remove},
                              {}, {remove});
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
    // Return on a focused button presses it, as Space does: Cancel closes the sheet.
    child(*sheet, u"cancel"_s)->setFocus(Qt::TabFocusReason);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTRY_VERIFY(!sheet);
    QVERIFY(backend.server.hasUser(backend.ann));
}

void TestAdmin::tabThenSpaceNeverDeletes_data()
{
    QTest::addColumn<QList<int>>("keys");
    QTest::newRow("Space") << QList<int>{};
    QTest::newRow("Tab, Space") << QList<int>{Qt::Key_Tab};
    QTest::newRow("Tab, Tab, Space") << QList<int>{Qt::Key_Tab, Qt::Key_Tab};
    QTest::newRow("Backtab, Space") << QList<int>{Qt::Key_Backtab};
}

void TestAdmin::tabThenSpaceNeverDeletes()
{
    QFETCH(QList<int>, keys);
    Backend backend(m_tokens);
    AdminView view(backend.api);
    QVERIFY(activate(&view));
    waitForLoad(view);
    QPointer<EditUserSheet> sheet = openEditSheetByKeyboard(view, backend.ann);
    QVERIFY(sheet);
    // The deletion starts with the button's click: none may come.
    QSignalSpy deleted(child<TextButton>(*sheet, u"delete"_s), &QAbstractButton::clicked);
    for (int key : keys)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    QCOMPARE(deleted.size(), 0);
    if (sheet)
        QTest::keyClick(sheet, Qt::Key_Escape);
    QTRY_VERIFY(!sheet);
    waitForLoad(view);
    QCOMPARE(backend.requests("DELETE", Backend::userPath(backend.ann)), 0);
    QVERIFY(backend.server.hasUser(backend.ann));
}

VANTRELL_TEST_MAIN_IMPL(QApplication, TestAdmin)
#include "tst_admin.moc"
