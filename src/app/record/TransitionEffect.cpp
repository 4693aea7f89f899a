/*
 * Fades a widget and scales it about its centre by its presence. setPresence clamps the presence
 * to 0..1 and enables the effect only below 1, so a fully present widget paints directly. Below 1,
 * draw takes the widget's offscreen pixmap and paints it at reduced opacity and scale.
 */
#include "app/record/TransitionEffect.h"

#include <QPainter>

TransitionEffect::TransitionEffect(qreal minimumScale, QObject *parent)
    : QGraphicsEffect(parent), m_minimumScale(minimumScale)
{
    setEnabled(false);
}

void TransitionEffect::setPresence(qreal presence)
{
    presence = qBound<qreal>(0, presence, 1);
    if (presence == m_presence)
        return;
    m_presence = presence;
    setEnabled(presence < 1);
    update();
}

qreal TransitionEffect::scale() const
{
    // Linear from minimumScale to 1: with minimumScale 0.92 and presence 0.5, the scale is 0.92 +
    // 0.08*0.5 = 0.96.
    return m_minimumScale + (1 - m_minimumScale) * m_presence;
}

void TransitionEffect::draw(QPainter *painter)
{
    // At presence 0 nothing is painted.
    if (m_presence <= 0)
        return;
    QPoint offset;
    const QPixmap pixmap = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::PadToEffectiveBoundingRect);
    if (pixmap.isNull())
        return;
    const QRectF source = sourceBoundingRect(Qt::LogicalCoordinates);
    painter->save();
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    // Multiplied, so any opacity already set on the painter is kept.
    painter->setOpacity(painter->opacity() * m_presence);
    // Moving the origin to the centre before scaling and back afterwards keeps the widget's centre
    // fixed as it grows.
    painter->translate(source.center());
    painter->scale(scale(), scale());
    painter->translate(-source.center());
    painter->drawPixmap(offset, pixmap);
    painter->restore();
}
