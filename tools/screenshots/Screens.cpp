#include "Screens.h"

#include "DetailShot.h"
#include "KitGallery.h"

std::vector<Screen> screens()
{
    const QSize detailSize(860, 640);
    return {
        {QStringLiteral("kit-gallery"), QSize(1200, 860), [] { return new KitGallery; }},
        {QStringLiteral("detail-transcript"), detailSize, [] { return new DetailShot(DetailShot::Sample::full, 0); }},
        {QStringLiteral("detail-summary"), detailSize, [] { return new DetailShot(DetailShot::Sample::full, 1); }},
        {QStringLiteral("detail-participants"), detailSize,
         [] { return new DetailShot(DetailShot::Sample::full, 2); }},
        {QStringLiteral("detail-empty-transcript"), detailSize,
         [] { return new DetailShot(DetailShot::Sample::fresh, 0); }},
        {QStringLiteral("detail-empty-summary"), detailSize,
         [] { return new DetailShot(DetailShot::Sample::fresh, 1); }},
        {QStringLiteral("detail-empty-participants"), detailSize,
         [] { return new DetailShot(DetailShot::Sample::fresh, 2); }},
    };
}
