/*
 * Paints the sidebar's record button in two states, idle and recording, set by setRecording, which
 * also swaps the text and the size hint. While recording, setDuration stores the running time and
 * repaints either just the timer or the whole button. paint fills the clipped rounded body, then
 * the badge at the left, then the timer and dot from the right edge inwards, and gives the title
 * whatever width remains. The shadow is described here but painted by the parent.
 */
#include "app/SidebarRecordButton.h"

#include "model/L10n.h"
#include "ui/kit/Fonts.h"
#include "ui/kit/Retranslate.h"
#include "ui/kit/Symbols.h"
#include "ui/kit/Theme.h"

#include <QFontMetrics>
#include <QPainter>

#include <utility>

namespace {
constexpr int kPaddingX = 14;
constexpr int kPaddingY = 10;
constexpr int kSpacing = 10;
constexpr int kBadge = 24;
constexpr int kBadgeSymbolFont = 12;
constexpr int kDot = 5;
constexpr int kTimerSpacing = 5;

// Fonts are rebuilt on each call; sizeHint, timerRect and paintEvent all use these helpers, so
// their measurements match what is drawn.
QFont titleFont()
{
    return Fonts::font(TextStyle::subheadline, QFont::DemiBold);
}

QFont timerFont()
{
    return Fonts::monospaced(Fonts::font(TextStyle::caption));
}
}

SidebarRecordButton::SidebarRecordButton(QWidget *parent) : QAbstractButton(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Tab focus only: a click does not move the keyboard focus onto the button.
    setFocusPolicy(Qt::TabFocus);
    Retranslate::bind(this);
}

void SidebarRecordButton::setRecording(bool recording)
{
    if (recording == m_recording)
        return;
    m_recording = recording;
    // The text depends on m_recording. retranslate also calls updateGeometry, because "Stop" and
    // "New" differ in width.
    retranslate();
    update();
}

void SidebarRecordButton::setDuration(const QString &duration)
{
    if (duration == m_duration)
        return;
    // The old text is kept so its rect can be measured. When idle the time is only stored, since
    // nothing shows it.
    const QString previous = std::exchange(m_duration, duration);
    if (!m_recording)
        return;
    // Each second changes the digits only; a text of another width moves the dot and the title.
    const QRectF before = timerRect(previous);
    const QRectF after = timerRect(duration);
    // With monospaced digits, "0:09" to "0:10" keeps its width and only the timer area is
    // repainted. "9:59" to "10:00" grows, so the dot and the title move and the whole button is
    // repainted.
    if (before.width() == after.width())
        update(after.toAlignedRect());
    else
        update();
}

QRectF SidebarRecordButton::timerRect(const QString &duration) const
{
    const QRectF inner = QRectF(rect()).adjusted(kPaddingX, kPaddingY, -kPaddingX, -kPaddingY);
    const qreal textWidth = QFontMetricsF(timerFont()).horizontalAdvance(duration);
    // The rect is right-aligned in the padded area and one pixel wider than the text's advance, on
    // its left side.
    return {inner.right() - textWidth - 1, inner.top(), textWidth + 1, inner.height()};
}

Shadow SidebarRecordButton::shadow() const
{
    // Red while recording and accent purple otherwise, at 20% opacity; the other two values are
    // passed as given.
    const QColor tint = m_recording ? Theme::system(SystemColor::red, palette()) : Theme::accentPurple();
    return {Theme::withOpacity(tint, 0.2), 8, QPointF(0, 4)};
}

void SidebarRecordButton::retranslate()
{
    setText(m_recording ? L10n::stopRecording() : L10n::newRecording());
    updateGeometry();
}

QSize SidebarRecordButton::sizeHint() const
{
    // Height is the larger of the badge and the title line plus 10 pixels above and below: a
    // 17-pixel title line gives 24 + 20 = 44. The width counts the title but not the timer.
    const int content = qMax(kBadge, QFontMetrics(titleFont()).height());
    const int width = kPaddingX + kBadge + kSpacing + QFontMetrics(titleFont()).horizontalAdvance(text()) + kPaddingX;
    return {width, content + 2 * kPaddingY};
}

QSize SidebarRecordButton::minimumSizeHint() const
{
    // Just padding and badge, 52 pixels: below the full hint the title elides and may vanish
    // altogether.
    return {kPaddingX * 2 + kBadge, sizeHint().height()};
}

void SidebarRecordButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // While pressed, everything that follows is drawn at 0.8 opacity.
    if (isDown())
        p.setOpacity(0.8);

    const QRectF body = rect();
    const QPainterPath shape = Paint::roundedRect(body, cornerRadius);
    // Clipping to the rounded shape keeps the gradient, the ring and the badge inside the visible
    // body.
    p.setClipPath(shape);
    p.fillPath(shape,
               m_recording ? Theme::recordingGradient(body, GradientDirection::leadingToTrailing)
                           : Theme::accentGradient(body, GradientDirection::topLeadingToBottomTrailing));
    if (m_focus.showsRing()) {
        const QList<QColor> fill = m_recording ? QList<QColor>{Theme::recordingRedStart(), Theme::recordingRedEnd()}
                                               : QList<QColor>{Theme::accentPurple(), Theme::accentBlue()};
        // The ring is inset 2 pixels with the radius reduced by 2, so it runs parallel to the
        // outer corner.
        Paint::strokeRoundedRectInside(p, body.adjusted(2, 2, -2, -2), cornerRadius - 2, KeyboardFocus::ringWidth,
                                       KeyboardFocus::ringColor(palette(), fill));
    }

    const QRectF inner = body.adjusted(kPaddingX, kPaddingY, -kPaddingX, -kPaddingY);
    const qreal midY = inner.center().y();
    const QRectF badge(inner.left(), midY - kBadge / 2.0, kBadge, kBadge);
    p.setPen(Qt::NoPen);
    p.setBrush(Theme::withOpacity(Qt::white, 0.2));
    p.drawEllipse(badge);
    const int box = Symbols::boxFor(kBadgeSymbolFont);
    QRectF symbol(0, 0, box, box);
    symbol.moveCenter(badge.center());
    // Symbols are filled shapes: a bold weight is a slightly larger box.
    symbol.adjust(-1, -1, 1, 1);
    Symbols::paint(p, symbol, m_recording ? QStringLiteral("stop.fill") : QStringLiteral("plus"), Qt::white);

    qreal right = inner.right();
    if (m_recording) {
        const QRectF timerBox = timerRect(m_duration);
        const QColor timer = Theme::withOpacity(Qt::white, 0.85);
        p.setFont(timerFont());
        p.setPen(timer);
        p.drawText(timerBox, Qt::AlignRight | Qt::AlignVCenter, m_duration);
        // timerBox is the advance plus one pixel, so this moves right to the text's left edge less
        // 5. The 5-pixel dot is drawn there, and the title stops 10 pixels before it.
        right -= timerBox.width() - 1 + kTimerSpacing;
        p.setPen(Qt::NoPen);
        p.setBrush(timer);
        p.drawEllipse(QRectF(right - kDot, midY - kDot / 2.0, kDot, kDot));
        right -= kDot + kSpacing;
    }

    const QFont font = titleFont();
    const qreal left = badge.right() + kSpacing;
    p.setFont(font);
    p.setPen(Qt::white);
    // Clamped at zero so a very narrow button draws and elides nothing instead of using a negative
    // width.
    p.drawText(QRectF(left, inner.top(), qMax<qreal>(0, right - left), inner.height()),
               Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetricsF(font).elidedText(text(), Qt::ElideRight, qMax<qreal>(0, right - left)));
}
