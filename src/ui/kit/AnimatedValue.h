#pragma once

#include "ui/kit/Motion.h"

#include <QObject>
#include <QVariantAnimation>

// A number that a widget animates (a scale, an opacity, a position) and repaints from: connect
// valueChanged to update() and read value() in paintEvent. A new target starts from wherever the
// value is, also half-way through another animation.
class AnimatedValue : public QObject
{
    Q_OBJECT

public:
    explicit AnimatedValue(qreal value = 0, QObject *parent = nullptr);

    qreal value() const { return m_value; }
    qreal target() const { return m_target; }
    bool isAnimating() const { return m_animation.state() == QAbstractAnimation::Running; }

    void animateTo(qreal target, const Animation &animation);
    // Jumps to value at once and stops a running animation.
    void setValue(qreal value);

signals:
    void valueChanged(qreal value);

private:
    void store(qreal value);

    QVariantAnimation m_animation;
    qreal m_value;
    qreal m_target;
};
