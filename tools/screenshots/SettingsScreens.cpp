#include "SettingsScreens.h"

#include "BackendStandin.h"
#include "SoundTools.h"

#include "audio/PermissionService.h"
#include "backend/APIService.h"
#include "backend/TokenStore.h"
#include "model/AppSettings.h"
#include "model/StorageService.h"
#include "platform/pulse/PulseContext.h"
#include "ui/kit/PrimaryButton.h"
#include "ui/settings/SettingsView.h"
#include "ui/settings/SetupView.h"
#include "ui/settings/UpdateCard.h"
#include "workflow/RecorderViewModel.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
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
        source = new UpdateSource(
            standin::BackendStandin::Options{.latestVersion = u"1.2.0"_s, .latestBuild = 42, .downloadURL = link});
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
        StorageService::shared().saveRecordings(
            {Recording{.title = u"Weekly Team Sync"_s, .duration = 1834, .status = RecordingStatus::completed}});
        return RecorderViewModel::create();
    }();
    return *model;
}

// A permission service whose system-audio check found an output device to record, or, without
// one, found none: a private sound server with a null output, or an address where none listens.
PermissionService &permissions(bool systemAudio)
{
    static auto *const withOutput = [] {
        static vantrell::test::PrivateSoundServer server({u"load-module module-null-sink sink_name=out"_s});
        auto *service = new PermissionService(std::make_shared<PulseContext>(server.server().toStdString()),
                                              QCoreApplication::instance());
        QCoro::waitFor(service->checkScreenCapture());
        return service;
    }();
    static auto *const without = [] {
        auto *service = new PermissionService(std::make_shared<PulseContext>("unix:/nonexistent/vantrell-screens"),
                                              QCoreApplication::instance());
        QCoro::waitFor(service->checkScreenCapture());
        return service;
    }();
    return systemAudio ? *withOutput : *without;
}

// The wizard on a step, reached as a user would.
QWidget *wizardAt(int step, bool systemAudio = false)
{
    auto *wizard = new SetupView(viewModel(), permissions(systemAudio));
    for (int i = 0; i < step; ++i)
        wizard->primaryButton()->click();
    return wizard;
}

// Scrolled down to the update card once the sheet is laid out.
QWidget *atUpdates(SettingsView *view)
{
    QTimer::singleShot(100, view,
                       [view] { view->findChild<QScrollArea *>()->ensureWidgetVisible(view->updateCard(), 0, 20); });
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
        // The folder chooser as it opens over a window of the size of the main window.
        {u"folder-chooser"_s, QSize(1100, 720),
         [] {
             // Opened in the storage folder, which holds its Recordings folder.
             AppSettings::shared().audioDirectory();
             return new QWidget;
         },
         [](QWidget *window) { StorageFolderRow::chooseWithDialog(window, [](const QString &) {}); }},
        {u"setup-welcome"_s, SetupView::fixedSize, [] { return wizardAt(0); }},
        {u"setup-system-audio"_s, SetupView::fixedSize, [] { return wizardAt(1, true); }},
        {u"setup-system-audio-missing"_s, SetupView::fixedSize, [] { return wizardAt(1, false); }},
        {u"setup-storage"_s, SetupView::fixedSize, [] { return wizardAt(2); }},
        {u"setup-all-set"_s, SetupView::fixedSize, [] { return wizardAt(3); }},
    };
}
