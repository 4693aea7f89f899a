#pragma once

#include <QColor>
#include <QList>
#include <QVariantAnimation>
#include <QWidget>

#include <array>
#include <optional>

// The live input level as a row of 48 upright rounded bars, the newest level at the right edge.
// Bars without a level of their own show a ripple of the newest level while recording, or a faint
// shimmer. When the number of levels changes, the bars move to their new heights one after another
// from left to right.
class AudioWaveformView : public QWidget
{
    Q_OBJECT

public:
    static constexpr int barCount = 48;
    static constexpr qreal barSpacing = 2.5;
    static constexpr qreal minimumBarHeight = 4;
    // Each bar's move takes this long and starts this much after its left neighbour's.
    static constexpr int barAnimationMs = 120;
    static constexpr int barDelayMs = 4;

    explicit AudioWaveformView(QWidget *parent = nullptr);

    // Level history, oldest first; the values are not clamped.
    void setLevels(const QList<float> &levels);
    const QList<float> &levels() const { return m_levels; }
    void setRecording(bool recording);
    bool isRecording() const { return m_recording; }
    bool isAnimating() const { return m_sweep.state() == QAbstractAnimation::Running; }

    QSize sizeHint() const override;

    // The width of each bar in a view `width` wide; never below 3.
    static qreal barWidth(qreal width);
    // The entry of a history of `count` levels that bar shows, or none for a bar left of the
    // oldest shown level.
    static std::optional<qsizetype> sampleIndex(int bar, qsizetype count);
    // The level a bar stands for: its own, the ripple of the newest level while recording, or the
    // shimmer at the wall-clock time `now` (seconds since 1970).
    static qreal barLevel(int bar, const QList<float> &levels, bool isRecording, double now);
    // The bar's height in a view `height` high; never below minimumBarHeight.
    static qreal barHeight(int bar, const QList<float> &levels, bool isRecording, qreal height, double now);

    // A bar's gradient: purple at the bottom, blue at the top.
    struct BarColors
    {
        QColor bottom;
        QColor top;
    };
    static BarColors barColors(int bar, qreal barHeight, qreal maxHeight, bool isRecording);

protected:
    void paintEvent(QPaintEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    // The heights as drawn at the moment: on the way from where each bar stood to its target.
    std::array<qreal, barCount> shownHeights(double now) const;

    QList<float> m_levels;
    bool m_recording = false;
    // The heights the bars started their sweep from, and the time into the sweep.
    std::array<qreal, barCount> m_from{};
    QVariantAnimation m_sweep;
};
