/*
 * Paints a QLineEdit on its own rounded fill. The constructor drops the frame and the style's Base
 * fill. paintEvent draws the fill and, while KeyboardFocus shows it, a ring just inside the edge,
 * then lets QLineEdit draw the text and cursor on top. The ring's colour is chosen against the
 * fill and against any ground given to setGround.
 */
#include "ui/kit/FieldEdit.h"

#include "ui/kit/Fonts.h"
#include "ui/kit/KeyboardFocus.h"
#include "ui/kit/Paint.h"
#include "ui/kit/Theme.h"

#include <QPainter>

namespace {
constexpr int kPadding = 10;
constexpr qreal kRadius = 8;
}

FieldEdit::FieldEdit(QWidget *parent, Fill fill) : QLineEdit(parent), m_fill(fill), m_focus(new KeyboardFocus(this))
{
    m_focus->showWhileFocused();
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

void FieldEdit::setGround(std::function<QColor()> tint)
{
    m_ground = std::move(tint);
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
        const QColor fill = fillColor(m_fill, palette());
        Paint::fillRoundedRect(p, rect(), kRadius, fill);
        if (m_focus->showsRing()) {
            // Within the padding, on the fill and beside the sheet or card the field lies on.
            p.setRenderHint(QPainter::Antialiasing);
            QList<QColor> around{fill};
            if (m_ground) {
                // The tint is laid over the window colour, and the fill over that result, so the
                // ring is checked against the ground and against the fill as it looks on that
                // ground.
                const QColor ground = Theme::laidOver(m_ground(), palette().color(QPalette::Window));
                around << ground << Theme::laidOver(fill, ground);
            }
            Paint::strokeRoundedRectInside(p, QRectF(rect()), kRadius, KeyboardFocus::ringWidth,
                                           KeyboardFocus::outsideRingColor(palette(), around));
        }
    }
    QLineEdit::paintEvent(event);
}
