#include "Screens.h"

#include "KitGallery.h"

std::vector<Screen> screens()
{
    return {
        {QStringLiteral("kit-gallery"), QSize(1200, 860), [] { return new KitGallery; }},
    };
}
