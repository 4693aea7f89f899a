/*
 * Lays out a symbol box and one line of text side by side inside optional padding, optionally over
 * a capsule or rounded fill. sizeHint and paintEvent use the same figures: the symbol box, the
 * spacing, the text's advance in the widget font, and the padding. So each setter that changes one
 * of these calls updateGeometry as well as update. setTextStyle only sets the font, and
 * changeEvent answers the resulting FontChange.
 */
#include "ui/kit/SymbolLabel.h"

#include "ui/kit/Paint.h"
#include "ui/kit/Symbols.h"

#include <QEvent>
#include <QPainter>

SymbolLabel::SymbolLabel(const QString &symbol, const QString &text, QWidget *parent)
    : QWidget(parent),
      m_symbol(symbol),
      m_text(text),
      m_symbolBox(Symbols::boxFor(Fonts::pixelSize(TextStyle::caption)))
{
    setFont(Fonts::font(TextStyle::caption));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void SymbolLabel::setSymbol(const QString &symbol)
{
    m_symbol = symbol;
    update();
}

void SymbolLabel::setText(const QString &text)
{
    // The same text returns early, sparing a relayout.
    if (text == m_text)
        return;
    m_text = text;
    updateGeometry();
    update();
}

void SymbolLabel::setInk(const Ink &ink)
{
    m_ink = ink;
    update();
}

void SymbolLabel::setSymbolInk(const std::optional<Ink> &ink)
{
    m_symbolInk = ink;
    update();
}

void SymbolLabel::setCornerRadius(qreal radius)
{
    m_cornerRadius = radius;
    update();
}

void SymbolLabel::setTextStyle(TextStyle style, std::optional<QFont::Weight> weight)
{
    // No updateGeometry is needed here: setFont raises FontChange, which changeEvent handles.
    setFont(Fonts::font(style, weight));
}

void SymbolLabel::setSymbolBox(int pixels)
{
    m_symbolBox = pixels;
    updateGeometry();
    update();
}

void SymbolLabel::setSpacing(int pixels)
{
    m_spacing = pixels;
    updateGeometry();
    update();
}

void SymbolLabel::setPadding(const QMargins &padding)
{
    m_padding = padding;
    updateGeometry();
    update();
}

void SymbolLabel::setCapsule(const std::optional<Ink> &fill)
{
    m_capsule = fill;
    update();
}

QSize SymbolLabel::sizeHint() const
{
    const QFontMetrics fm(font());
    const int width = m_symbolBox + m_spacing + fm.horizontalAdvance(m_text);
    // The text is measured whole, with no eliding; a box of 14, spacing of 4, a text of 60 and
    // padding of 8 on each side give a width of 94.
    const int height = qMax(m_symbolBox, fm.height());
    return {width + m_padding.left() + m_padding.right(), height + m_padding.top() + m_padding.bottom()};
}

void SymbolLabel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A corner radius turns the capsule into a rounded rectangle; without one, the ends are fully
    // round. Without a capsule ink nothing is filled, whatever the radius.
    if (m_capsule && m_cornerRadius)
        Paint::fillRoundedRect(p, QRectF(rect()), *m_cornerRadius, m_capsule->resolve(palette()));
    else if (m_capsule)
        Paint::fillCapsule(p, QRectF(rect()), m_capsule->resolve(palette()));
    const QRectF content = QRectF(rect()).marginsRemoved(m_padding);
    const QColor ink = m_ink.resolve(palette());
    // The symbol sits at the content's leading edge, centred vertically on it.
    const QRectF symbol(content.left(), content.center().y() - m_symbolBox / 2.0, m_symbolBox, m_symbolBox);
    // A symbol ink, when set, colours only the symbol; the text keeps m_ink.
    Symbols::paint(p, symbol, m_symbol, m_symbolInk ? m_symbolInk->resolve(palette()) : ink);
    p.setPen(ink);
    p.setFont(font());
    // The text takes the content width left after the symbol and the spacing, on one line, centred
    // vertically.
    const QRectF text(symbol.right() + m_spacing, content.top(), content.right() - symbol.right() - m_spacing,
                      content.height());
    p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, m_text);
}

void SymbolLabel::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // A new font changes the text's advance and height, so the size hint has to be computed again.
    if (event->type() == QEvent::FontChange)
        updateGeometry();
}
