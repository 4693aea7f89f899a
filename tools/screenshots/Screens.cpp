#include "Screens.h"

#include "AccountScreens.h"
#include "KitGallery.h"
#include "RecordScreens.h"
#include "MainWindowScreens.h"

std::vector<Screen> screens()
{
    std::vector<Screen> all{
        {QStringLiteral("kit-gallery"), QSize(1200, 860), [] { return new KitGallery; }},
        {QStringLiteral("record-idle"), QSize(820, 680), [] { return makeRecordScreen(RecordShot::idle); }},
        {QStringLiteral("record-recording"), QSize(820, 680), [] { return makeRecordScreen(RecordShot::recording); }},
        {QStringLiteral("record-processing"), QSize(820, 680), [] { return makeRecordScreen(RecordShot::processing); }},
        {QStringLiteral("main-window"), QSize(1100, 720), [] { return makeMainWindow(false); }},
        {QStringLiteral("main-window-selected"), QSize(1100, 720), [] { return makeMainWindow(true); }},
    };
    for (Screen &screen : accountScreens())
        all.push_back(std::move(screen));
    return all;
}
