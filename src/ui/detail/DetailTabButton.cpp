/*
 * Draws one tab button by hand: a symbol and title centred in a row, an underline below, and a
 * keyboard focus ring. Selection changes the font weight at once, while m_selection runs from 0 to
 * 1 to blend the ink from secondary to primary and fade in the underline, repainting on each step.
 * The size is always measured in the semibold weight, and painting derives its row height from
 * that same size hint.
 */
#include "ui/detail/DetailTabButton.h"

#include "ui/kit/Fonts.h"
#include "ui/kit/Paint.h"
#include "ui/kit/Symbols.h"
#include "ui/kit/Theme.h"

#include <QPainter>

namespace {
constexpr int kPadX = 8;
constexpr int kPadTop = 10;
constexpr int kRowPadX = 4;
constexpr int kStackSpacing = 8;
constexpr int kRowSpacing = 6;
constexpr int kUnderline = 2;

int iconBox()
{
    return Symbols::boxFor(Fonts::pixelSize(TextStyle::caption2));
}

// Linear blend of each channel, alpha included: t = 0 gives a, t = 1 gives b; for a red of 0.2 and
// 0.8, t = 0.5 gives 0.5.
QColor mix(const QColor &a, const QColor &b, qreal t)
{
    return QColor::fromRgbF(
        float(a.redF() + (b.redF() - a.redF()) * t), float(a.greenF() + (b.greenF() - a.greenF()) * t),
        float(a.blueF() + (b.blueF() - a.blueF()) * t), float(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
}
}

DetailTabButton::DetailTabButton(const QString &title, const QString &icon, bool isSelected, QWidget *parent)
    : QAbstractButton(parent), m_icon(icon), m_selected(isSelected), m_selection(isSelected ? 1 : 0)
{
    setText(title);
    setFont(Fonts::font(TextStyle::subheadline, isSelected ? QFont::DemiBold : QFont::Normal));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFocusPolicy(Qt::TabFocus);
    connect(&m_selection, &AnimatedValue::valueChanged, this, qOverload<>(&QWidget::update));
}

void DetailTabButton::setSelected(bool selected, const Animation &animation)
{
    // Setting the current state again returns early, so a running animation is not restarted.
    if (selected == m_selected)
        return;
    m_selected = selected;
    // A weight has no in-between: it changes at once, the colours and the underline blend.
    setFont(Fonts::font(TextStyle::subheadline, selected ? QFont::DemiBold : QFont::Normal));
    m_selection.animateTo(selected ? 1 : 0, animation);
    updateGeometry();
    update();
}

QSize DetailTabButton::sizeHint() const
{
    // Measured in the semibold weight, so the bar does not shift as the selection moves.
    const QFontMetrics fm(Fonts::font(TextStyle::subheadline, QFont::DemiBold));
    // Icon, gap, text and the row padding on both sides; the outer padding is added in the
    // returned width.
    const int row = iconBox() + kRowSpacing + fm.horizontalAdvance(text()) + 2 * kRowPadX;
    const int rowHeight = qMax(iconBox(), fm.height());
    return {row + 2 * kPadX, kPadTop + rowHeight + kStackSpacing + kUnderline};
}

void DetailTabButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal t = m_selection.value();
    const QColor ink =
        mix(Theme::foreground(palette(), Hierarchy::secondary), Theme::foreground(palette(), Hierarchy::primary), t);
    if (isDown())
        p.setOpacity(0.7);

    const QFontMetrics fm(font());
    // Taking the row height back from sizeHint keeps painting and sizing on one measure.
    const int rowHeight = sizeHint().height() - kPadTop - kStackSpacing - kUnderline;
    const int content = iconBox() + kRowSpacing + fm.horizontalAdvance(text());
    // The content is measured in the current font, narrower when unselected, so the label
    // re-centres while the button's width stays fixed.
    const qreal left = (width() - content) / 2.0;
    const QRectF icon(left, kPadTop + (rowHeight - iconBox()) / 2.0, iconBox(), iconBox());
    Symbols::paint(p, icon, m_icon, ink);
    p.setPen(ink);
    p.setFont(font());
    p.drawText(QRectF(icon.right() + kRowSpacing, kPadTop, fm.horizontalAdvance(text()) + 1, rowHeight),
               Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text());

    // The underline spans the label, its row padding included.
    const QRectF line(kPadX, height() - kUnderline, width() - 2 * kPadX, kUnderline);
    if (t > 0) {
        // Multiplies into the pressed opacity of 0.7, so a pressed, half-selected tab draws its
        // underline at 0.35.
        p.setOpacity(p.opacity() * t);
        Paint::fillCapsule(p, line, Theme::accentGradient(line, GradientDirection::leadingToTrailing));
    }
    if (m_focus.showsRing()) {
        // The ring is drawn at full opacity, inset and ending above the underline.
        p.setOpacity(1);
        Paint::strokeRoundedRectInside(p, QRectF(rect()).adjusted(2, 4, -2, -kUnderline - 2), 4,
                                       KeyboardFocus::ringWidth, KeyboardFocus::ringColor(palette()));
    }
}
