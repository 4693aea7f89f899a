#include "Screens.h"

#include "KitGallery.h"

std::vector<Screen> screens()
{
    return {
        {QStringLiteral("kit-gallery"), QSize(1200, 780), [] { return new KitGallery; }},
    };
}
