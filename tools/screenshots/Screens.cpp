#include "Screens.h"

#include "KitGallery.h"
#include "MainWindowScreens.h"

std::vector<Screen> screens()
{
    return {
        {QStringLiteral("kit-gallery"), QSize(1200, 860), [] { return new KitGallery; }},
        {QStringLiteral("main-window"), QSize(1100, 720), [] { return makeMainWindow(false); }},
        {QStringLiteral("main-window-selected"), QSize(1100, 720), [] { return makeMainWindow(true); }},
    };
}
