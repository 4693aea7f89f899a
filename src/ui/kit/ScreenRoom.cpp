#include "ui/kit/ScreenRoom.h"

#include <QScreen>
#include <QWidget>

QSize ScreenRoom::fitted(const QSize &wanted, const QRect &available, const QMargins &frame)
{
    const QSize room = available.size().shrunkBy(frame).expandedTo(QSize(1, 1));
    return wanted.boundedTo(room);
}

void ScreenRoom::fixSize(QWidget *sheet, const QSize &wanted)
{
    // A sheet not shown yet is on its parent's screen.
    const QScreen *screen = sheet->screen();
    sheet->setFixedSize(screen ? fitted(wanted, screen->availableGeometry(), frameAllowance) : wanted);
}
