/*
 * A full-width strip one pixel high, filled with the window text colour at 0.1 opacity; color lets
 * other code draw the same line.
 */
#include "ui/kit/Hairline.h"

#include "ui/kit/Theme.h"

#include <QPainter>

Hairline::Hairline(QWidget *parent) : QWidget(parent)
{
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QColor Hairline::color(const QPalette &palette)
{
    return Theme::withOpacity(palette.color(QPalette::WindowText), 0.1);
}

void Hairline::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), color(palette()));
}
