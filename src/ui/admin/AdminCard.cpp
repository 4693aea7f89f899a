/*
 * Paints a rounded card in its own area, while handing its shadow's geometry and painting to an
 * ancestor widget that can draw outside the card.
 */
#include "ui/admin/AdminCard.h"

#include "ui/kit/Paint.h"
#include "ui/kit/Theme.h"

#include <QPainter>

AdminCard::AdminCard(qreal cornerRadius, qreal shadowRadius, QWidget *parent)
    : QWidget(parent), m_radius(cornerRadius), m_shadowRadius(shadowRadius)
{}

QColor AdminCard::fill(const QPalette &palette)
{
    // Light mode gets an opaque white fill; dark mode gets a faint white wash over the window
    // colour.
    return Theme::isDark(palette) ? Theme::withOpacity(Qt::white, 0.04) : QColor(Qt::white);
}

void AdminCard::paintShadow(QPainter &painter, const QWidget *base) const
{
    // Black at 0 in dark mode: nothing to paint.
    if (Theme::isDark(this) || !isVisibleTo(base))
        return;
    // The card's origin is mapped into base's coordinates, so the shadow lands under the card when
    // painted through base's painter.
    const QRectF area(mapTo(base, QPoint(0, 0)), size());
    Paint::shadow(painter, Paint::roundedRect(area, m_radius), shadow());
}

QRect AdminCard::shadowArea(const QRect &area) const
{
    return Paint::shadowArea(area, shadow());
}

Shadow AdminCard::shadow() const
{
    return {Theme::withOpacity(Qt::black, 0.04), m_shadowRadius, QPointF(0, 2)};
}

void AdminCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    Paint::fillRoundedRect(p, QRectF(rect()), m_radius, fill(palette()));
}
