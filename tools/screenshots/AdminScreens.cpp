#include "AdminScreens.h"

#include "BackendStandin.h"

#include "backend/APIService.h"
#include "backend/TokenStore.h"
#include "ui/admin/AdminView.h"
#include "ui/admin/EditUserSheet.h"
#include "ui/admin/UserRow.h"
#include "ui/kit/SegmentedControl.h"
#include "ui/kit/SymbolButton.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QLoggingCategory>
#include <QTimer>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kStatsPath = u"/api/admin/stats"_s;

// A stand-in with an administrator and a few users, and a client signed in as the administrator.
// The token lives in memory only: the tool runs without a keyring.
class Backend : public QObject
{
public:
    Backend() : QObject(QCoreApplication::instance())
    {
        QLoggingCategory::setFilterRules(u"com.vantrell.app.TokenStore.warning=false"_s);
        m_standin.start();
        const QDateTime now = QDateTime::currentDateTimeUtc();
        const struct
        {
            QString email;
            QString name;
            QString role;
            qint64 recordings;
            int daysAgo;
        } people[] = {
            {u"ada@vantrell.local"_s, u"Ada Lindqvist"_s, u"admin"_s, 42, 120},
            {u"ben.okafor@northwind.example"_s, u"Ben Okafor"_s, u"user"_s, 17, 45},
            {u"chiara.rossi@studio-rossi-architetti.example.com"_s, u"Chiara Rossi-Bernasconi"_s, u"user"_s, 5, 3},
            {u"dmitri@vantrell.local"_s, u"Dmitri Volkov"_s, u"admin"_s, 128, 300},
            {u"eve_t@example.org"_s, u"Eve <Tester>"_s, u"user"_s, 0, 1},
        };
        for (const auto &person : people) {
            const qint64 id = m_standin.addUser(person.email, u"screens-only"_s, person.name, person.role);
            m_standin.setActivity(id, person.recordings, now.addDays(-person.daysAgo));
            if (person.email == u"ada@vantrell.local"_s)
                m_admin = id;
        }
        m_api = std::make_unique<APIService>(m_standin.baseURL(), m_tokens);
        QCoro::waitFor(m_tokens.write(m_standin.issueToken(m_admin)));
    }

    ~Backend() override { m_api.reset(); }

    standin::BackendStandin &standin() { return m_standin; }
    APIService &api() { return *m_api; }
    qint64 adminId() const { return m_admin; }

private:
    standin::BackendStandin m_standin;
    TokenStore m_tokens{u"app.vantrell.screenshots.admin"_s};
    std::unique_ptr<APIService> m_api;
    qint64 m_admin = 0;
};

Backend &backend()
{
    static Backend *const instance = new Backend;
    return *instance;
}

AdminUser adminUser()
{
    return AdminUser{
        .id = backend().adminId(), .email = u"ada@vantrell.local"_s, .name = u"Ada Lindqvist"_s, .role = u"admin"_s};
}

void clickSoon(QAbstractButton *button, int ms = 0)
{
    QTimer::singleShot(ms, button, &QAbstractButton::click);
}

// A user added for the shot and deleted in it, so the panel's list is as long before as after.
const QString kLeaving = u"leaving@example.org"_s;

// Deletes the user who is leaving through the edit sheet, as an administrator does, and waits
// for the panel to show the shorter list.
void deleteLeavingUser(QWidget *window)
{
    auto *view = qobject_cast<AdminView *>(window);
    if (!view)
        return;
    const auto rows = [view] { return view->findChildren<UserRow *>().size(); };
    const qsizetype before = rows();
    for (UserRow *row : view->findChildren<UserRow *>())
        if (row->user().email == kLeaving)
            row->editButton()->click();
    EditUserSheet *sheet = view->editSheet();
    if (!sheet)
        return;
    sheet->findChild<QAbstractButton *>(u"delete"_s)->click();
    const QDeadlineTimer deadline(5000);
    while ((rows() == before || view->isLoading()) && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

}

std::vector<Screen> adminScreens()
{
    const QSize panel(AdminView::fixedWidth, AdminView::fixedHeight);
    const QSize sheet(EditUserSheet::fixedWidth, 300);
    return {
        {u"admin-panel"_s, panel,
         [] {
             backend().standin().clearScripts();
             return new AdminView(backend().api());
         }},
        // After a deletion: the shorter card, and nothing of the longer one's shadow below it.
        {u"admin-panel-after-delete"_s, panel,
         [] {
             backend().standin().clearScripts();
             backend().standin().addUser(kLeaving, u"screens-only"_s, u"Leaving User"_s, u"user"_s);
             return new AdminView(backend().api());
         },
         deleteLeavingUser},
        // A refresh whose statistics are refused: the new rows under the earlier tiles and the caption.
        {u"admin-panel-refused"_s, panel,
         [] {
             backend().standin().clearScripts();
             auto *view = new AdminView(backend().api());
             QTimer::singleShot(250, view, [view] {
                 backend().standin().script("GET", kStatsPath,
                                            {.status = 503, .body = R"({"error":"Statistics are being rebuilt"})"});
                 view->findChild<QAbstractButton *>(u"refresh"_s)->click();
             });
             return view;
         }},
        {u"edit-user"_s, sheet,
         [] {
             return new EditUserSheet(
                 backend().api(),
                 AdminUser{
                     .id = 2, .email = u"ben.okafor@northwind.example"_s, .name = u"Ben Okafor"_s, .role = u"user"_s},
                 [] {});
         }},
        // The last administrators cannot step down: Delete is disabled and Save is refused.
        {u"edit-user-refused"_s, sheet,
         [] {
             backend().standin().clearScripts();
             backend().standin().script(
                 "PUT", u"/api/admin/users/%1"_s.arg(backend().adminId()),
                 {.status = 409,
                  .body = QByteArray(R"({"error":")") + standin::BackendStandin::lastAdminError + R"("})"});
             auto *view = new EditUserSheet(backend().api(), adminUser(), [] {});
             clickSoon(view->findChild<SegmentedControl *>(u"role"_s)->button(0));
             clickSoon(view->findChild<QAbstractButton *>(u"save"_s), 50);
             return view;
         }},
    };
}
