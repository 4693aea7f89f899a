/*
 * Draws a row of capsules whose widths and fills come from one animated position, not from the
 * integer step, so a spring moving that position makes the wide dot slide and the gradient fade
 * across. setCurrent records the step and moves the position, and each change of the position
 * repaints.
 */
#include "ui/settings/ProgressDots.h"

#include "ui/kit/Ink.h"
#include "ui/kit/Motion.h"
#include "ui/kit/Paint.h"
#include "ui/kit/Theme.h"

#include <QPainter>

#include <cmath>

ProgressDots::ProgressDots(int count, QWidget *parent) : QWidget(parent), m_count(count)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The dots do not react to clicks.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // qOverload picks update()'s overload without arguments, so any change of the animated
    // position schedules a repaint.
    connect(&m_position, &AnimatedValue::valueChanged, this, qOverload<>(&QWidget::update));
}

void ProgressDots::setCurrent(int step, bool animated)
{
    m_current = step;
    if (animated)
        m_position.animateTo(step, Motion::spring<400, 825>());
    else
        m_position.setValue(step);
}

qreal ProgressDots::dotWidth(int index) const
{
    // At position 1.3, dot 1 gets nearness 0.7 and width 8 + 16 × 0.7 = 19.2, and dot 2 gets 0.3
    // and width 12.8.
    const qreal nearness = qBound(0.0, 1 - std::abs(m_position.value() - index), 1.0);
    return narrowWidth + (wideWidth - narrowWidth) * nearness;
}

qreal ProgressDots::gradientCover(int index) const
{
    // At position 1.3 this gives 1 for dots 0 and 1 and 0.3 for dot 2, so the next dot fades in.
    return qBound(0.0, m_position.value() - index + 1, 1.0);
}

QSize ProgressDots::sizeHint() const
{
    // Room for a wide dot on either side of a step change, as the spring may overshoot.
    const qreal width = 2 * wideWidth + (m_count - 1) * (narrowWidth + spacing);
    return {int(std::ceil(width)), int(dotHeight)};
}

void ProgressDots::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The widths change while the spring runs, so the total is summed on every paint to keep the
    // row centred.
    qreal total = (m_count - 1) * spacing;
    for (int i = 0; i < m_count; ++i)
        total += dotWidth(i);
    qreal x = (width() - total) / 2;
    const qreal y = (height() - dotHeight) / 2;
    const QColor rest = Ink::secondary().opacity(0.2).resolve(palette());
    for (int i = 0; i < m_count; ++i) {
        const QRectF dot(x, y, dotWidth(i), dotHeight);
        const qreal cover = gradientCover(i);
        // The resting colour stays under a partial gradient, so the fade blends over it.
        if (cover < 1)
            Paint::fillCapsule(p, dot, rest);
        if (cover > 0) {
            p.setOpacity(cover);
            Paint::fillCapsule(p, dot, Theme::accentGradient(dot));
            p.setOpacity(1);
        }
        x += dot.width() + spacing;
    }
}
