/*
 * Draws a symbol filled with the accent gradient over a radial glow, both centred on one point.
 * The static paint serves widgets that draw a halo themselves, and paintEvent calls it at the
 * widget's own centre.
 */
#include "ui/kit/SymbolHalo.h"

#include "ui/kit/Paint.h"
#include "ui/kit/Symbols.h"
#include "ui/kit/Theme.h"

#include <QPainter>

SymbolHalo::SymbolHalo(const Look &look, QWidget *parent) : QWidget(parent), m_look(look)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void SymbolHalo::paint(QPainter &painter, const QPointF &centre, const Look &look)
{
    // The glow fades out at half the diameter, so sizeHint's diameter-square holds all of it.
    Paint::radialGlow(painter, centre, look.glow, look.startRadius, look.diameter / 2.0);
    // symbolSize is a font size; boxFor turns the default 40 into a 48 box.
    const int size = Symbols::boxFor(look.symbolSize);
    QRectF box(0, 0, size, size);
    box.moveCenter(centre);
    Symbols::paint(painter, box, look.symbol, Theme::accentGradient(box));
}

void SymbolHalo::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paint(p, QRectF(rect()).center(), m_look);
}
