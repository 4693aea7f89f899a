#include "Screens.h"

#include "KitGallery.h"
#include "RecordScreens.h"

std::vector<Screen> screens()
{
    return {
        {QStringLiteral("kit-gallery"), QSize(1200, 860), [] { return new KitGallery; }},
        {QStringLiteral("record-idle"), QSize(820, 680), [] { return makeRecordScreen(RecordShot::idle); }},
        {QStringLiteral("record-recording"), QSize(820, 680), [] { return makeRecordScreen(RecordShot::recording); }},
        {QStringLiteral("record-processing"), QSize(820, 680), [] { return makeRecordScreen(RecordShot::processing); }},
    };
}
