#pragma once

#include <QColor>

// The colour t of the way from `from` to `to` (0 to 1), opacity included: what a colour shows
// half-way through an animated change.
inline QColor mixColor(const QColor &from, const QColor &to, qreal t)
{
    t = qBound<qreal>(0, t, 1);
    return QColor::fromRgbF(float(from.redF() + (to.redF() - from.redF()) * t),
                            float(from.greenF() + (to.greenF() - from.greenF()) * t),
                            float(from.blueF() + (to.blueF() - from.blueF()) * t),
                            float(from.alphaF() + (to.alphaF() - from.alphaF()) * t));
}
