#pragma once

#include "ui/kit/AnimatedValue.h"

#include <QWidget>

// The setup wizard's progress: one capsule per step, 4 high and 6 apart. The current step's dot
// is 24 wide and every other 8; dots up to the current one are filled with the accent gradient,
// the rest with the secondary colour at 0.2. Width and fill follow a step change on a spring.
class ProgressDots : public QWidget
{
    Q_OBJECT

public:
    static constexpr qreal dotHeight = 4;
    static constexpr qreal narrowWidth = 8;
    static constexpr qreal wideWidth = 24;
    static constexpr qreal spacing = 6;

    explicit ProgressDots(int count, QWidget *parent = nullptr);

    int count() const { return m_count; }
    int current() const { return m_current; }
    void setCurrent(int step, bool animated = true);
    bool isAnimating() const { return m_position.isAnimating(); }

    // As drawn now: the dot's width, and how much of the gradient covers it (0 to 1).
    qreal dotWidth(int index) const;
    qreal gradientCover(int index) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_count;
    int m_current = 0;
    // The current step as a number that the spring carries from one step to the next.
    AnimatedValue m_position;
};
