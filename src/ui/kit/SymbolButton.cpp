/*
 * Paints a button as one symbol, optionally on a filled circle, inside a centred square as large
 * as the widget's shorter side. sizeHint takes the larger of the frame size and the symbol box.
 * setCircle changes both the painting and the focus ring, because placeRingOutside reads m_circle
 * to choose the ring's shape and the colour it sits on. sheetClose assembles the standard close
 * button and binds its accessible name.
 */
#include "ui/kit/SymbolButton.h"

#include "model/L10n.h"
#include "ui/kit/Paint.h"
#include "ui/kit/Retranslate.h"
#include "ui/kit/Symbols.h"

#include <QPainter>

namespace {
constexpr qreal kRoundRing = 1e4;
constexpr qreal kBareRingRadius = 4;
}

SymbolButton::SymbolButton(const QString &symbol, int symbolBox, const Ink &ink, QWidget *parent)
    : QAbstractButton(parent), m_symbol(symbol), m_symbolBox(symbolBox), m_ink(ink)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFocusPolicy(Qt::TabFocus);
    placeRingOutside();
}

void SymbolButton::placeRingOutside()
{
    // Around the button, never over its glyph: a small pencil or cross inside a ring would read
    // as another symbol. Round about a round button, a rounded square about a bare glyph.
    m_focus.drawRingOutside(m_circle ? kRoundRing : kBareRingRadius, [this] {
        // The lambda resolves the circle's fill against the palette each time it is called; a bare
        // glyph reports no colour beneath the ring.
        return m_circle ? QList<QColor>{m_circle->resolve(palette())} : QList<QColor>{};
    });
}

SymbolButton *SymbolButton::sheetClose(QWidget *parent, bool small)
{
    auto *button =
        new SymbolButton(QStringLiteral("xmark"), Symbols::boxFor(small ? 11 : 12), Ink::secondary(), parent);
    button->setCircle(Ink::quaternary().opacity(0.5));
    button->setFrameSize(small ? 24 : 28);
    Retranslate::bind(button, [button] { button->setAccessibleName(L10n::close()); });
    return button;
}

void SymbolButton::setSymbol(const QString &symbol)
{
    m_symbol = symbol;
    update();
}

void SymbolButton::setInk(const Ink &ink)
{
    m_ink = ink;
    update();
}

void SymbolButton::setCircle(const std::optional<Ink> &fill)
{
    m_circle = fill;
    // The ring's radius is fixed when it is placed, so a change of circle must place it again.
    placeRingOutside();
    update();
}

void SymbolButton::setFrameSize(int pixels)
{
    m_frame = pixels;
    // The frame feeds sizeHint, so the layout is told to ask again.
    updateGeometry();
    update();
}

QSize SymbolButton::sizeHint() const
{
    // Without setFrameSize the frame is 0 and the symbol box decides; a 14 box with a frame of 28
    // gives 28 × 28.
    const int edge = qMax(m_frame, m_symbolBox);
    return {edge, edge};
}

void SymbolButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (isDown())
        p.setOpacity(0.6);
    // Using the largest centred square keeps the circle round, even when the widget is stretched.
    const qreal edge = qMin(width(), height());
    QRectF frame(0, 0, edge, edge);
    frame.moveCenter(QRectF(rect()).center());
    if (m_circle) {
        p.setPen(Qt::NoPen);
        p.setBrush(m_circle->resolve(palette()));
        p.drawEllipse(frame);
    }
    QRectF box(0, 0, m_symbolBox, m_symbolBox);
    box.moveCenter(frame.center());
    Symbols::paint(p, box, m_symbol, m_ink.resolve(palette()));
}
