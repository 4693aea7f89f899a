#include "SettingsScreens.h"

#include "BackendStandin.h"

#include "backend/APIService.h"
#include "backend/TokenStore.h"
#include "model/AppSettings.h"
#include "model/StorageService.h"
#include "ui/settings/SettingsView.h"
#include "ui/settings/UpdateCard.h"
#include "workflow/RecorderViewModel.h"

#include <QCoreApplication>
#include <QDir>
#include <QScrollArea>
#include <QTimer>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// A client of a stand-in that offers the given build; without one, a client of a loopback port
// where nothing listens, so its checks fail.
class UpdateSource : public QObject
{
public:
    explicit UpdateSource(std::optional<standin::BackendStandin::Options> offer) : QObject(QCoreApplication::instance())
    {
        QString base = u"http://127.0.0.1:9/api"_s;
        if (offer) {
            m_standin = std::make_unique<standin::BackendStandin>(*offer);
            m_standin->start();
            base = m_standin->baseURL();
        }
        m_api = std::make_unique<APIService>(base, m_tokens);
    }

    ~UpdateSource() override { m_api.reset(); }

    APIService &api() { return *m_api; }

private:
    std::unique_ptr<standin::BackendStandin> m_standin;
    TokenStore m_tokens{u"app.vantrell.screenshots"_s};
    std::unique_ptr<APIService> m_api;
};

APIService &upToDate()
{
    static auto *const source = new UpdateSource(standin::BackendStandin::Options{});
    return source->api();
}

APIService &offering(const QString &link)
{
    static QHash<QString, UpdateSource *> sources;
    UpdateSource *&source = sources[link];
    if (!source)
        source = new UpdateSource(standin::BackendStandin::Options{
            .latestVersion = u"1.2.0"_s, .latestBuild = 42, .downloadURL = link});
    return source->api();
}

APIService &unreachable()
{
    static auto *const source = new UpdateSource(std::nullopt);
    return source->api();
}

RecorderViewModel &viewModel()
{
    static const std::shared_ptr<RecorderViewModel> model = [] {
        // A few kilobytes in the folder, so the usage row shows a figure.
        QDir().mkpath(AppSettings::shared().audioDirectory());
        StorageService::shared().saveRecordings({Recording{.title = u"Weekly Team Sync"_s, .duration = 1834,
                                                           .status = RecordingStatus::completed}});
        return RecorderViewModel::create();
    }();
    return *model;
}

// Scrolled down to the update card once the sheet is laid out.
QWidget *atUpdates(SettingsView *view)
{
    QTimer::singleShot(100, view, [view] {
        view->findChild<QScrollArea *>()->ensureWidgetVisible(view->updateCard(), 0, 20);
    });
    return view;
}

}

std::vector<Screen> settingsScreens()
{
    return {
        {u"settings"_s, SettingsView::fixedSize, [] { return new SettingsView(viewModel(), upToDate()); }},
        {u"settings-offer"_s, SettingsView::fixedSize,
         [] {
             return atUpdates(
                 new SettingsView(viewModel(), offering(u"https://downloads.vantrell.app/Vantrell-1.2.0.deb"_s)));
         }},
        {u"settings-offer-unsafe-link"_s, SettingsView::fixedSize,
         [] { return atUpdates(new SettingsView(viewModel(), offering(u"file:///etc/passwd"_s))); }},
        {u"settings-check-failed"_s, SettingsView::fixedSize,
         [] { return atUpdates(new SettingsView(viewModel(), unreachable())); }},
    };
}
