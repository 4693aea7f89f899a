#include "ui/kit/FieldEdit.h"

#include "ui/kit/Fonts.h"
#include "ui/kit/Paint.h"
#include "ui/kit/Theme.h"

#include <QPainter>

namespace {
constexpr int kPadding = 10;
constexpr qreal kRadius = 8;
}

FieldEdit::FieldEdit(QWidget *parent, Fill fill) : QLineEdit(parent), m_fill(fill)
{
    setFrame(false);
    setFont(Fonts::font(TextStyle::body));
    setTextMargins(kPadding, kPadding, kPadding, kPadding);
    // The style fills a frameless field with Base; the rounded fill below replaces it.
    QPalette own = palette();
    own.setColor(QPalette::Base, Qt::transparent);
    setPalette(own);
    setAttribute(Qt::WA_MacShowFocusRect, false);
}

void FieldEdit::setFill(Fill fill)
{
    m_fill = fill;
    update();
}

QColor FieldEdit::fillColor(Fill fill, const QPalette &palette)
{
    if (fill == Fill::quaternary)
        return Theme::withOpacity(Theme::foreground(palette, Hierarchy::quaternary), 0.3);
    return Theme::isDark(palette) ? Theme::withOpacity(Qt::white, 0.06) : Theme::withOpacity(Qt::black, 0.04);
}

void FieldEdit::paintEvent(QPaintEvent *event)
{
    {
        QPainter p(this);
        Paint::fillRoundedRect(p, rect(), kRadius, fillColor(m_fill, palette()));
    }
    QLineEdit::paintEvent(event);
}
