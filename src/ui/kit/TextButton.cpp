/*
 * Paints a bezel-less button as its label, optionally led by a symbol, in a resolved ink. The size
 * hint and the painter share contentWidth and symbolBox, so the block sized in sizeHint is the one
 * centred in paintEvent. Setters that change the font or symbol call updateGeometry so layouts ask
 * for the size again.
 */
#include "ui/kit/TextButton.h"

#include "ui/kit/Paint.h"
#include "ui/kit/Symbols.h"

#include <QPainter>

namespace {
// Room around the text for the keyboard focus ring.
constexpr int kRingRoom = 2;
}

TextButton::TextButton(const QString &text, QWidget *parent) : QAbstractButton(parent)
{
    setText(text);
    setFont(Fonts::font(TextStyle::body));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFocusPolicy(Qt::TabFocus);
}

void TextButton::setTextStyle(TextStyle style, std::optional<QFont::Weight> weight)
{
    setFont(Fonts::font(style, weight));
    updateGeometry();
}

void TextButton::setInk(const Ink &ink)
{
    m_ink = ink;
    update();
}

void TextButton::setLeadingSymbol(const QString &name, int spacing)
{
    m_symbol = name;
    m_symbolSpacing = spacing;
    updateGeometry();
    update();
}

int TextButton::symbolBox() const
{
    return m_symbol.isEmpty() ? 0 : Symbols::boxFor(font().pixelSize());
}

int TextButton::contentWidth() const
{
    const int label = fontMetrics().horizontalAdvance(text());
    return m_symbol.isEmpty() ? label : symbolBox() + m_symbolSpacing + label;
}

QSize TextButton::sizeHint() const
{
    const QFontMetrics metrics = fontMetrics();
    // Height is the taller of a text line and the symbol box, plus ring room on both sides; e.g.
    // text 60 wide, symbol box 16 and spacing 4 give a width of 16 + 4 + 60 + 4 = 84.
    return {contentWidth() + 2 * kRingRoom, qMax(metrics.height(), symbolBox()) + 2 * kRingRoom};
}

void TextButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Set before any drawing, so the focus ring dims with the content.
    if (isDown())
        p.setOpacity(0.6);
    if (m_focus.showsRing())
        Paint::strokeRoundedRectInside(p, rect(), 4, KeyboardFocus::ringWidth, KeyboardFocus::ringColor(palette()));
    // Resolved against the active colours: a disabled button keeps its look.
    QPalette active = palette();
    active.setCurrentColorGroup(QPalette::Active);
    const QColor ink = m_ink.resolve(active);
    QRectF content(0, 0, contentWidth(), height());
    // The block is centred in the button, so extra width from a layout is split evenly on both
    // sides.
    content.moveCenter(QRectF(rect()).center());
    if (!m_symbol.isEmpty()) {
        const int box = symbolBox();
        Symbols::paint(p, QRectF(content.left(), content.center().y() - box / 2.0, box, box), m_symbol, ink);
        // The rest of the block after the symbol and its spacing holds the text.
        content.setLeft(content.left() + box + m_symbolSpacing);
    }
    p.setPen(ink);
    p.setFont(font());
    p.drawText(content, Qt::AlignCenter | Qt::TextSingleLine, text());
}
