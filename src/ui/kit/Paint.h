#pragma once

#include <QBrush>
#include <QColor>
#include <QPainterPath>
#include <QPixmap>
#include <QPointF>
#include <QRadialGradient>
#include <QRect>
#include <QRectF>
#include <QSize>

#include <functional>

class QPainter;

// A soft shadow as the screens give it: colour, blur radius and offset.
struct Shadow
{
    QColor color;
    qreal radius = 0;
    QPointF offset;
};

// The shapes and fills the screens are made of. Corners are plain rounded corners: close enough
// to continuous ones at these sizes.
class Paint
{
public:
    Paint() = delete;

    static QPainterPath roundedRect(const QRectF &rect, qreal radius);
    // A rectangle with fully rounded ends: radius = half the shorter side.
    static QPainterPath capsule(const QRectF &rect);

    static void fillRoundedRect(QPainter &painter, const QRectF &rect, qreal radius, const QBrush &brush);
    static void fillCapsule(QPainter &painter, const QRectF &rect, const QBrush &brush);
    // A border drawn inside the shape's edge ("strokeBorder"), not centred on it.
    static void strokeRoundedRectInside(QPainter &painter, const QRectF &rect, qreal radius, qreal width,
                                        const QBrush &brush);
    static void strokeCapsuleInside(QPainter &painter, const QRectF &rect, qreal width, const QBrush &brush);

    // A blurred copy of shape in the shadow's colour, moved by its offset, painted under whatever is
    // drawn next. A widget clips its painting: leave room for radius + offset around the shape.
    // Blurred masks are cached, so repeated painting of the same shape is cheap.
    static void shadow(QPainter &painter, const QPainterPath &shape, const Shadow &shadow);
    // What the shadow of a shape lying on rect covers, the shape included: where to paint again
    // when the shape moves, changes its size or goes.
    static QRect shadowArea(const QRect &rect, const Shadow &shadow);

    // color up to startRadius, fading to clear at endRadius, clear beyond.
    static QRadialGradient radialGradient(const QPointF &centre, const QColor &color, qreal startRadius,
                                          qreal endRadius);
    // Fills the circle of endRadius around centre with that gradient.
    static void radialGlow(QPainter &painter, const QPointF &centre, const QColor &color, qreal startRadius,
                           qreal endRadius);

    // What paint draws on a canvas of size (logical pixels), as a pixmap without banding. Faint
    // glows over a plain colour span only a few 8-bit steps and show as rings: this paints at 16
    // bits a channel and spreads the rounding with an ordered dither. The canvas is painted in
    // bands on several threads at once: paint is called once for each band, with the painter moved
    // to it, and must only read what it shares (take copies of a widget's palette and size).
    static QPixmap dithered(const QSize &size, qreal devicePixelRatio, const std::function<void(QPainter &)> &paint);
};
