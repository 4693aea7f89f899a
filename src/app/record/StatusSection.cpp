/*
 * Shows a centred uppercase caption that switches between a ready text and a recording text and,
 * below it while recording, a monospaced timer whose changed characters roll upwards. Two animated
 * values drive it. m_look runs from 0 to 1 as recording starts: it cross-fades the captions,
 * blends their colour from secondary to red, and grows the height sizeHint() reports by the timer
 * block. m_roll runs from 0 to 1 after each setDuration(), moving the old characters out and the
 * new ones in. setDuration() keeps the previous text and the area where the two differ, so each
 * roll frame repaints only that area.
 */
#include "app/record/StatusSection.h"

#include "app/record/ColorMix.h"
#include "model/L10n.h"
#include "ui/kit/Fonts.h"
#include "ui/kit/Motion.h"
#include "ui/kit/Theme.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

constexpr qreal kSpacing = 8;
constexpr int kLookMs = 450;

}

StatusSection::StatusSection(QWidget *parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // m_look changes the height as well as the look, so each frame asks the layout for a new size
    // before repainting.
    connect(&m_look, &AnimatedValue::valueChanged, this, [this] {
        updateGeometry();
        update();
    });
    // A roll repaints only the digits it moves.
    connect(&m_roll, &AnimatedValue::valueChanged, this, [this] { update(m_rollArea); });
    retranslate();
}

void StatusSection::retranslate()
{
    // Index 0 holds the idle caption and index 1 the recording one, matching the bool used as an
    // index in paintEvent().
    m_captions[0] = caption(false);
    m_captions[1] = caption(true);
    updateGeometry();
    update();
}

QString StatusSection::caption(bool isRecording)
{
    return (isRecording ? L10n::recordingInProgress() : L10n::readyToRecord()).toUpper();
}

Ink StatusSection::captionInk(bool isRecording)
{
    return isRecording ? Ink::system(SystemColor::red) : Ink::secondary();
}

QFont StatusSection::captionFont()
{
    QFont font = Fonts::system(13, QFont::DemiBold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 2);
    return font;
}

QFont StatusSection::timerFont()
{
    return Fonts::monospaced(Fonts::system(56, QFont::Thin));
}

void StatusSection::setRecording(bool recording, bool animated)
{
    // Returning early keeps a repeated call from restarting a running look animation.
    if (recording == m_recording)
        return;
    m_recording = recording;
    if (animated)
        m_look.animateTo(recording ? 1 : 0, Motion::easeInOut(kLookMs));
    else
        m_look.setValue(recording ? 1 : 0);
    updateGeometry();
    update();
}

void StatusSection::setDuration(const QString &text)
{
    if (text == m_timer)
        return;
    const bool resized = text.size() != m_timer.size();
    // Digits roll only on a timer that is on screen; a timer coming in shows its value at once.
    const bool roll = m_recording && isVisible() && !m_timer.isEmpty();
    // The previous text must be stored before rollArea() runs, because that method compares the
    // two strings.
    m_previousTimer = m_timer;
    m_timer = text;
    // Each second changes a digit or two, and the timer's monospaced width only with its length.
    m_rollArea = rollArea();
    // When there is no roll, m_roll is set straight to 1, so paintTimer() draws only the new text,
    // at rest.
    if (roll) {
        m_roll.setValue(0);
        m_roll.animateTo(1, Motion::platformDefault());
    } else {
        m_roll.setValue(1);
    }
    if (resized) {
        updateGeometry();
        update();
    } else {
        update(m_rollArea);
    }
}

QRectF StatusSection::timerBox() const
{
    // The box starts below the caption plus the spacing and spans the full width; paintEvent()
    // hands paintTimer() the same rectangle.
    return {0, QFontMetricsF(captionFont()).height() + kSpacing, qreal(width()), QFontMetricsF(timerFont()).height()};
}

QRect StatusSection::rollArea() const
{
    const QFontMetricsF metrics(timerFont());
    const QRectF box = timerBox();
    // The rolling glyphs move by up to this much above and below the line.
    const qreal shift = metrics.height() * 0.3 + 2;
    // When the lengths differ, both whole texts move (for example "9:59" to "10:00"), so the whole
    // timer row is repainted, widened by the shift above and below.
    if (m_previousTimer.size() != m_timer.size())
        return box.adjusted(0, -shift, 0, shift).toAlignedRect();
    // This centres the text the same way leftOf() does in paintTimer(), so the rectangles line up
    // with the drawn glyphs. For example, a 200-wide box and a 120 advance give a left edge of 40.
    const qreal left = box.left() + (box.width() - metrics.horizontalAdvance(m_timer)) / 2;
    QRectF area;
    for (qsizetype i = 0; i < m_timer.size(); ++i) {
        if (m_previousTimer[i] == m_timer[i])
            continue;
        // Indexing m_previousTimer by i relies on both strings having the same length, which the
        // check above ensures.
        const qreal x = left + metrics.horizontalAdvance(m_timer.left(i));
        area |= QRectF(x, box.top(), metrics.horizontalAdvance(m_timer[i]), box.height());
    }
    // Antialiased edges reach a pixel or two beyond the advance.
    return area.adjusted(-3, -shift, 3, shift).toAlignedRect();
}

qreal StatusSection::timerBlockHeight() const
{
    return kSpacing + QFontMetricsF(timerFont()).height();
}

QSize StatusSection::sizeHint() const
{
    const QFontMetricsF captionMetrics(captionFont());
    const QFontMetricsF timerMetrics(timerFont());
    const qreal width =
        std::max({captionMetrics.horizontalAdvance(m_captions[0]), captionMetrics.horizontalAdvance(m_captions[1]),
                  timerMetrics.horizontalAdvance(m_timer)});
    // Clamping keeps the height between the caption alone and the caption plus the timer block,
    // even if the animated value overshoots.
    const qreal look = qBound<qreal>(0, m_look.value(), 1);
    // The width is the widest of both captions and the timer, so switching captions never resizes
    // the widget horizontally. At look 0.5, the height is the caption height plus half of (8 + the
    // timer height).
    return {int(std::ceil(width)), int(std::ceil(captionMetrics.height() + look * timerBlockHeight()))};
}

void StatusSection::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Both colours are resolved from the palette at paint time, so a palette change needs only a
    // repaint.
    if (event->type() == QEvent::PaletteChange)
        update();
}

void StatusSection::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const qreal look = qBound<qreal>(0, m_look.value(), 1);

    // Caption: the two texts cross-fade while the colour moves from secondary to red.
    const QFont font = captionFont();
    const qreal captionHeight = QFontMetricsF(font).height();
    const QRectF captionBox(0, 0, width(), captionHeight);
    const QColor colour = mixColor(captionInk(false).resolve(palette()), captionInk(true).resolve(palette()), look);
    p.setFont(font);
    p.setPen(colour);
    // The captions get complementary opacities, so at look 0.5 both are drawn at half strength
    // over each other.
    for (bool recording : {false, true}) {
        const qreal opacity = recording ? look : 1 - look;
        if (opacity <= 0)
            continue;
        p.setOpacity(opacity);
        p.drawText(captionBox, Qt::AlignCenter, m_captions[recording]);
    }

    if (look > 0 && !m_timer.isEmpty()) {
        p.setOpacity(look);
        paintTimer(p, QRectF(0, captionHeight + kSpacing, width(), QFontMetricsF(timerFont()).height()));
    }
}

void StatusSection::paintTimer(QPainter &p, const QRectF &box) const
{
    const QFont font = timerFont();
    const QFontMetricsF metrics(font);
    p.setFont(font);
    p.setPen(Theme::foreground(palette(), Hierarchy::primary));
    // The look fade is already set on the painter, and each glyph's own fade multiplies it.
    const qreal baseOpacity = p.opacity();
    const qreal roll = m_roll.value();
    // This shift is the one rollArea() allows for, less its 2-pixel margin.
    const qreal shift = metrics.height() * 0.3;
    const qreal baseline = box.top() + metrics.ascent();

    auto drawAt = [&](const QString &text, qreal left, qreal dy, qreal opacity) {
        if (opacity <= 0)
            return;
        p.setOpacity(baseOpacity * qBound<qreal>(0, opacity, 1));
        p.drawText(QPointF(left, baseline + dy), text);
    };
    auto leftOf = [&](const QString &text) { return box.left() + (box.width() - metrics.horizontalAdvance(text)) / 2; };

    if (roll >= 1 || m_previousTimer.isEmpty()) {
        drawAt(m_timer, leftOf(m_timer), 0, 1);
        return;
    }
    // Counting up: the old digit leaves upwards, the new one comes up from below.
    if (m_previousTimer.size() != m_timer.size()) {
        drawAt(m_previousTimer, leftOf(m_previousTimer), -roll * shift, 1 - roll);
        drawAt(m_timer, leftOf(m_timer), (1 - roll) * shift, roll);
        return;
    }
    const qreal left = leftOf(m_timer);
    // Each character is drawn at the advance of the text before it. At roll 0.25, an old digit
    // sits 0.25 × shift up at opacity 0.75, and the new one sits 0.75 × shift down at opacity
    // 0.25.
    for (qsizetype i = 0; i < m_timer.size(); ++i) {
        const qreal x = left + metrics.horizontalAdvance(m_timer.left(i));
        const QString now(m_timer[i]);
        if (m_previousTimer[i] == m_timer[i]) {
            drawAt(now, x, 0, 1);
            continue;
        }
        drawAt(QString(m_previousTimer[i]), x, -roll * shift, 1 - roll);
        drawAt(now, x, (1 - roll) * shift, roll);
    }
}
