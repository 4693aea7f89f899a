/*
 * Paints the level history as a row of bars whose heights come from static helpers that take all
 * their inputs as arguments. setLevels stores the heights on screen in m_from and restarts m_sweep
 * whenever the number of levels changes. While the sweep runs, shownHeights eases each bar from
 * m_from towards its target, each bar starting a little after its left neighbour. The sweep's
 * value is the milliseconds since it started, and each of its changes repaints. Hiding stops the
 * sweep, so the next paint draws the targets directly.
 */
#include "app/record/AudioWaveformView.h"

#include "ui/kit/Motion.h"
#include "ui/kit/Theme.h"

#include <QDateTime>
#include <QLinearGradient>
#include <QPainter>

#include <cmath>

namespace {

// The last bar starts (48 - 1) × 4 = 188 ms in and moves for 120 ms, so the sweep lasts 308 ms.
constexpr int kSweepMs =
    AudioWaveformView::barAnimationMs + (AudioWaveformView::barCount - 1) * AudioWaveformView::barDelayMs;

double wallClockSeconds()
{
    return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

}

AudioWaveformView::AudioWaveformView(QWidget *parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_sweep.setStartValue(0.0);
    // The end value equals the duration, so the animation's current value is the milliseconds
    // elapsed since it started.
    m_sweep.setEndValue(qreal(kSweepMs));
    m_sweep.setDuration(kSweepMs);
    connect(&m_sweep, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    // Once the sweep has finished, isAnimating is false, and this repaint draws the exact targets.
    connect(&m_sweep, &QVariantAnimation::finished, this, qOverload<>(&QWidget::update));
}

QSize AudioWaveformView::sizeHint() const
{
    return {340, 52};
}

void AudioWaveformView::setLevels(const QList<float> &levels)
{
    // Only a change in the number of levels sweeps; a history that is full just moves on.
    if (levels.size() != m_levels.size() && isVisible()) {
        // Taken before m_levels and the sweep change, so bars caught mid-sweep restart from where
        // they stand rather than jumping.
        m_from = shownHeights(wallClockSeconds());
        m_levels = levels;
        m_sweep.stop();
        m_sweep.start();
    } else {
        m_levels = levels;
    }
    update();
}

void AudioWaveformView::setRecording(bool recording)
{
    if (recording == m_recording)
        return;
    m_recording = recording;
    update();
}

qreal AudioWaveformView::barWidth(qreal width)
{
    return qMax<qreal>(3, (width - barSpacing * (barCount - 1)) / barCount);
}

std::optional<qsizetype> AudioWaveformView::sampleIndex(int bar, qsizetype count)
{
    // With 10 levels, bar 47 shows entry 9 and bar 38 shows entry 0, while bar 37 gets -1 and so
    // no entry. With 100 levels, bar 0 shows entry 52.
    const qsizetype sample = count - barCount + bar;
    if (sample >= 0 && sample < count)
        return sample;
    return std::nullopt;
}

qreal AudioWaveformView::barLevel(int bar, const QList<float> &levels, bool isRecording, double now)
{
    const qsizetype count = levels.size();
    if (const auto sample = sampleIndex(bar, count))
        return levels[*sample];
    if (!levels.isEmpty() && isRecording) {
        // A ripple of the newest level whose phase moves on with every new level.
        const qreal last = levels.last();
        // Never below 0.05, so the ripple stays visible when the newest level is near zero.
        return qMax<qreal>(0.05, last * (0.3 + 0.7 * std::abs(std::sin(0.3 * bar + 0.1 * qreal(count)))));
    }
    // A faint shimmer between 0.03 and 0.05 of the height, moving with the wall clock.
    return 0.03 + 0.02 * std::abs(std::sin(0.15 * bar + 0.5 * now));
}

qreal AudioWaveformView::barHeight(int bar, const QList<float> &levels, bool isRecording, qreal height, double now)
{
    return qMax(minimumBarHeight, barLevel(bar, levels, isRecording, now) * height);
}

AudioWaveformView::BarColors AudioWaveformView::barColors(int bar, qreal barHeight, qreal maxHeight, bool isRecording)
{
    if (!isRecording)
        return {Theme::withOpacity(Theme::accentPurple(), 0.18), Theme::withOpacity(Theme::accentBlue(), 0.12)};
    const qreal position = qreal(bar) / barCount;
    // The divisor is at least 1, so a zero-height view does not divide by zero.
    const qreal relativeHeight = qMin<qreal>(1, barHeight / qMax<qreal>(1, maxHeight));
    // At full height, bar 47 gets 0.45 + 0.35 × 47/48 + 0.2 ≈ 0.99, while a short bar at the left
    // edge gets about 0.45.
    const qreal opacity = 0.45 + 0.35 * position + 0.2 * relativeHeight;
    return {Theme::withOpacity(Theme::accentPurple(), opacity),
            Theme::withOpacity(Theme::accentBlue(), opacity * 0.85)};
}

std::array<qreal, AudioWaveformView::barCount> AudioWaveformView::shownHeights(double now) const
{
    static const QEasingCurve easeOut = Motion::easeOutCurve();
    const bool sweeping = isAnimating();
    const qreal elapsed = sweeping ? m_sweep.currentValue().toReal() : 0;
    std::array<qreal, barCount> heights{};
    for (int i = 0; i < barCount; ++i) {
        const qreal target = barHeight(i, m_levels, m_recording, height(), now);
        if (!sweeping) {
            heights[size_t(i)] = target;
            continue;
        }
        // At 100 ms into the sweep, bar 10 is (100 − 40) / 120 = 0.5 of the way, and bar 30 has
        // not started yet.
        const qreal progress = qBound<qreal>(0, (elapsed - i * barDelayMs) / barAnimationMs, 1);
        const qreal from = m_from[size_t(i)];
        heights[size_t(i)] = from + (target - from) * easeOut.valueForProgress(progress);
    }
    return heights;
}

void AudioWaveformView::paintEvent(QPaintEvent *)
{
    const qreal w = barWidth(width());
    const qreal h = height();
    const qreal rowWidth = barCount * w + (barCount - 1) * barSpacing;
    // At the minimum bar width the row is 48 × 3 + 47 × 2.5 = 261.5 wide. In a narrower view this
    // is negative, and the row overhangs both edges equally.
    const qreal left = (width() - rowWidth) / 2;
    const std::array<qreal, barCount> heights = shownHeights(wallClockSeconds());

    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    for (int i = 0; i < barCount; ++i) {
        const qreal barHeight = heights[size_t(i)];
        const QRectF bar(left + i * (w + barSpacing), (h - barHeight) / 2, w, barHeight);
        const BarColors colors = barColors(i, barHeight, h, m_recording);
        QLinearGradient fill(QPointF(bar.center().x(), bar.bottom()), QPointF(bar.center().x(), bar.top()));
        fill.setColorAt(0, colors.bottom);
        fill.setColorAt(1, colors.top);
        p.setBrush(fill);
        // A radius of half the narrower side gives each bar round ends.
        const qreal radius = qMin(bar.width(), bar.height()) / 2;
        p.drawRoundedRect(bar, radius, radius);
    }
}

void AudioWaveformView::hideEvent(QHideEvent *event)
{
    // Without stopping the sweep here, a later show would resume it part-way through.
    m_sweep.stop();
    QWidget::hideEvent(event);
}
