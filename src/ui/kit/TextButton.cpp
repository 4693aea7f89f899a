#include "ui/kit/TextButton.h"

#include "ui/kit/Paint.h"

#include <QFocusEvent>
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

QSize TextButton::sizeHint() const
{
    const QFontMetrics metrics = fontMetrics();
    return {metrics.horizontalAdvance(text()) + 2 * kRingRoom, metrics.height() + 2 * kRingRoom};
}

void TextButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (isDown())
        p.setOpacity(0.6);
    if (m_keyboardFocus && hasFocus())
        Paint::strokeRoundedRectInside(p, rect(), 4, 1.5, palette().color(QPalette::Highlight));
    // Resolved against the active colours: a disabled button keeps its look.
    QPalette active = palette();
    active.setCurrentColorGroup(QPalette::Active);
    p.setPen(m_ink.resolve(active));
    p.setFont(font());
    p.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());
}

void TextButton::focusInEvent(QFocusEvent *event)
{
    m_keyboardFocus = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    QAbstractButton::focusInEvent(event);
}

void TextButton::focusOutEvent(QFocusEvent *event)
{
    m_keyboardFocus = false;
    QAbstractButton::focusOutEvent(event);
}
