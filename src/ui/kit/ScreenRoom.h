#pragma once

#include <QMargins>
#include <QRect>
#include <QSize>

class QWidget;

// Sizes that give way to a screen too small for them (a small screen, or a large scale factor),
// so a window and its sheets always fit the screen's available area.
class ScreenRoom
{
public:
    // What a window manager's frame takes around a window that has not been shown yet, and so
    // has no frame to ask about: a title bar and thin borders.
    static constexpr QMargins frameAllowance{8, 40, 8, 8};

    // A size of wanted, kept inside what a screen's available area leaves for a window with this
    // frame; never empty.
    static QSize fitted(const QSize &wanted, const QRect &available, const QMargins &frame);

    // Fixes a sheet's size at wanted, or at what its screen has room for: a sheet whose content
    // is taller scrolls inside.
    static void fixSize(QWidget *sheet, const QSize &wanted);
};
