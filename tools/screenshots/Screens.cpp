#include "Screens.h"

#include "AccountScreens.h"
#include "AdminScreens.h"
#include "DetailShot.h"
#include "KitGallery.h"
#include "MainWindowScreens.h"
#include "RecordScreens.h"
#include "SettingsScreens.h"

std::vector<Screen> screens()
{
    const QSize detailSize(860, 640);
    std::vector<Screen> all{
        {QStringLiteral("kit-gallery"), QSize(1200, 860), [] { return new KitGallery; }},
        {QStringLiteral("record-idle"), QSize(820, 680), [] { return makeRecordScreen(RecordShot::idle); }},
        {QStringLiteral("record-recording"), QSize(820, 680), [] { return makeRecordScreen(RecordShot::recording); }},
        {QStringLiteral("record-processing"), QSize(820, 680), [] { return makeRecordScreen(RecordShot::processing); }},
        {QStringLiteral("main-window"), QSize(1100, 720), [] { return makeMainWindow(MainWindowShot::idle); }},
        {QStringLiteral("main-window-processing"), QSize(1100, 720),
         [] { return makeMainWindow(MainWindowShot::processing); }},
        {QStringLiteral("main-window-selected"), QSize(1100, 720),
         [] { return makeMainWindow(MainWindowShot::selected); }},
        {QStringLiteral("main-window-long-title-960"), QSize(960, 640),
         [] { return makeMainWindow(MainWindowShot::longTitle); }},
        {QStringLiteral("main-window-long-title-1100"), QSize(1100, 720),
         [] { return makeMainWindow(MainWindowShot::longTitle); }},
        {QStringLiteral("main-window-rate-menu"), QSize(1100, 720),
         [] { return makeMainWindow(MainWindowShot::selected); }, openRateMenu},
        {QStringLiteral("main-window-empty"), QSize(1100, 720), [] { return makeMainWindow(MainWindowShot::empty); }},
        {QStringLiteral("main-window-alert"), QSize(1100, 720),
         [] { return makeMainWindow(MainWindowShot::unreadableList); }, showAlert},
        {QStringLiteral("detail-transcript"), detailSize, [] { return new DetailShot(DetailShot::Sample::full, 0); }},
        {QStringLiteral("detail-summary"), detailSize, [] { return new DetailShot(DetailShot::Sample::full, 1); }},
        {QStringLiteral("detail-participants"), detailSize, [] { return new DetailShot(DetailShot::Sample::full, 2); }},
        {QStringLiteral("detail-empty-transcript"), detailSize,
         [] { return new DetailShot(DetailShot::Sample::fresh, 0); }},
        {QStringLiteral("detail-empty-summary"), detailSize,
         [] { return new DetailShot(DetailShot::Sample::fresh, 1); }},
        {QStringLiteral("detail-empty-participants"), detailSize,
         [] { return new DetailShot(DetailShot::Sample::fresh, 2); }},
    };
    for (Screen &screen : accountScreens())
        all.push_back(std::move(screen));
    for (Screen &screen : settingsScreens())
        all.push_back(std::move(screen));
    for (Screen &screen : adminScreens())
        all.push_back(std::move(screen));
    return all;
}
