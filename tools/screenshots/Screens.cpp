#include "Screens.h"

#include "AccountScreens.h"
#include "KitGallery.h"

std::vector<Screen> screens()
{
    std::vector<Screen> all{
        {QStringLiteral("kit-gallery"), QSize(1200, 860), [] { return new KitGallery; }},
    };
    for (auto *group : {&accountScreens})
        for (Screen &screen : group())
            all.push_back(std::move(screen));
    return all;
}
