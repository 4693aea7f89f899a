/*
 * Paints a compact button from scratch: a rounded fill whose opacity backgroundOpacity picks from
 * the style and hover state, then symbol and text centred as one group. sizeHint and paintEvent
 * measure that group the same way, as the symbol box plus 4 px plus the text's advance, so the
 * painting fits the hinted size. changeEvent asks for a new layout when the font changes. The
 * focus ring comes from KeyboardFocus, drawn outside the button in the accent colours or in the
 * grey fill's colour.
 */
#include "ui/detail/ActionButton.h"

#include "ui/kit/Fonts.h"
#include "ui/kit/HoverTracker.h"
#include "ui/kit/Paint.h"
#include "ui/kit/Symbols.h"
#include "ui/kit/Theme.h"

#include <QEvent>
#include <QPainter>

namespace {
constexpr int kPadX = 12;
constexpr int kPadY = 6;
constexpr qreal kRadius = 8;
// Symbol and text of a standard label.
constexpr int kLabelSpacing = 4;

// Sized for caption text, the same style as the button's font.
int symbolBox()
{
    return Symbols::boxFor(Fonts::pixelSize(TextStyle::caption));
}
}

ActionButton::ActionButton(const QString &title, const QString &icon, ActionButtonStyle style, QWidget *parent)
    : QAbstractButton(parent), m_icon(icon), m_style(style), m_hover(new HoverTracker(this))
{
    setText(title);
    setFont(Fonts::font(TextStyle::caption, QFont::Medium));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setCursor(Qt::ArrowCursor);
    // Reached with Tab, but a click doesn't take the focus.
    setFocusPolicy(Qt::TabFocus);
    // Outside the button, a gap away: a ring on the gradient's own edge read as the button
    // shrinking.
    m_focus.drawRingOutside(kRadius, [this] {
        // The callback reads isHovered, so the grey ring's opacity matches the fill at the time
        // the colours are asked for.
        return m_style == ActionButtonStyle::accent
            ? QList<QColor>{Theme::accentPurple(), Theme::accentBlue()}
            : QList<QColor>{Theme::withOpacity(Theme::foreground(palette(), Hierarchy::secondary),
                                               backgroundOpacity(m_style, isHovered()))};
    });
}

bool ActionButton::isHovered() const
{
    return m_hover->isHovered();
}

qreal ActionButton::backgroundOpacity(ActionButtonStyle style, bool hovered)
{
    if (style == ActionButtonStyle::accent)
        return hovered ? 0.9 : 1.0;
    return hovered ? 0.15 : 0.1;
}

QColor ActionButton::foreground(ActionButtonStyle style, const QPalette &palette)
{
    return style == ActionButtonStyle::accent ? QColor(Qt::white) : Theme::foreground(palette, Hierarchy::primary);
}

QSize ActionButton::sizeHint() const
{
    const QFontMetrics fm(font());
    // If the symbol box were 16 and the text 60 px wide, the hint would be 16 + 4 + 60 + 2 × 12 =
    // 104 px wide.
    const int content = symbolBox() + kLabelSpacing + fm.horizontalAdvance(text());
    const int height = qMax(symbolBox(), fm.height());
    return {content + 2 * kPadX, height + 2 * kPadY};
}

void ActionButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect());
    const qreal opacity = backgroundOpacity(m_style, isHovered());
    if (m_style == ActionButtonStyle::accent) {
        // The gradient is faded through the painter's opacity, which is reset to 1 before the
        // label, so hover dims only the fill.
        p.setOpacity(opacity);
        Paint::fillRoundedRect(p, box, kRadius, Theme::accentGradient(box, GradientDirection::leadingToTrailing));
        p.setOpacity(1);
    } else {
        Paint::fillRoundedRect(p, box, kRadius,
                               Theme::withOpacity(Theme::foreground(palette(), Hierarchy::secondary), opacity));
    }
    // A pressed button draws its symbol and text at 0.7 opacity over a fill that is already
    // painted.
    if (isDown())
        p.setOpacity(0.7);

    const QColor ink = foreground(m_style, palette());
    const QFontMetrics fm(font());
    const int iconBox = symbolBox();
    const int content = iconBox + kLabelSpacing + fm.horizontalAdvance(text());
    // When the button is narrower than its content, left goes negative and both ends are clipped
    // evenly.
    const qreal left = (width() - content) / 2.0;
    QRectF symbol(left, (height() - iconBox) / 2.0, iconBox, iconBox);
    Symbols::paint(p, symbol, m_icon, ink);
    p.setPen(ink);
    p.setFont(font());
    // One pixel of slack past the integer advance keeps the last glyph from being cut.
    const QRectF textRect(symbol.right() + kLabelSpacing, 0, fm.horizontalAdvance(text()) + 1, height());
    p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text());
}

void ActionButton::changeEvent(QEvent *event)
{
    QAbstractButton::changeEvent(event);
    // sizeHint depends on the font's metrics, so the layout must be told when the font changes.
    if (event->type() == QEvent::FontChange)
        updateGeometry();
}
