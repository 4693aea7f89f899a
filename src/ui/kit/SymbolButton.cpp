#include "ui/kit/SymbolButton.h"

#include "model/L10n.h"
#include "ui/kit/Paint.h"
#include "ui/kit/Retranslate.h"
#include "ui/kit/Symbols.h"

#include <QPainter>

SymbolButton::SymbolButton(const QString &symbol, int symbolBox, const Ink &ink, QWidget *parent)
    : QAbstractButton(parent), m_symbol(symbol), m_symbolBox(symbolBox), m_ink(ink)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFocusPolicy(Qt::TabFocus);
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
    update();
}

void SymbolButton::setFrameSize(int pixels)
{
    m_frame = pixels;
    updateGeometry();
    update();
}

QSize SymbolButton::sizeHint() const
{
    const int edge = qMax(m_frame, m_symbolBox);
    return {edge, edge};
}

void SymbolButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (isDown())
        p.setOpacity(0.6);
    const qreal edge = qMin(width(), height());
    QRectF frame(0, 0, edge, edge);
    frame.moveCenter(QRectF(rect()).center());
    if (m_circle) {
        p.setPen(Qt::NoPen);
        p.setBrush(m_circle->resolve(palette()));
        p.drawEllipse(frame);
    }
    if (m_focus.showsRing()) {
        const QColor under = m_circle ? m_circle->resolve(palette()) : palette().color(QPalette::Window);
        Paint::strokeRoundedRectInside(p, frame, edge / 2, KeyboardFocus::ringWidth,
                                       KeyboardFocus::ringColor(palette(), {under}));
    }
    QRectF box(0, 0, m_symbolBox, m_symbolBox);
    box.moveCenter(frame.center());
    Symbols::paint(p, box, m_symbol, m_ink.resolve(palette()));
}
