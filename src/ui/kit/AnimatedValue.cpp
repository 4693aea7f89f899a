/*
 * Keeps a number that either jumps at once or eases to a target through one QVariantAnimation;
 * each frame and each jump goes through store, which emits valueChanged only on a real change.
 */
#include "ui/kit/AnimatedValue.h"

AnimatedValue::AnimatedValue(qreal value, QObject *parent) : QObject(parent), m_value(value), m_target(value)
{
    connect(&m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) { store(v.toReal()); });
}

void AnimatedValue::animateTo(qreal target, const Animation &animation)
{
    // Skips a repeated call while that target is already running or already reached; any other
    // call restarts from the current value.
    if (target == m_target && (isAnimating() || target == m_value))
        return;
    if (animation.durationMs <= 0) {
        setValue(target);
        return;
    }
    m_animation.stop();
    m_target = target;
    m_animation.setStartValue(m_value);
    m_animation.setEndValue(target);
    m_animation.setDuration(animation.durationMs);
    m_animation.setEasingCurve(animation.curve);
    m_animation.start();
}

void AnimatedValue::setValue(qreal value)
{
    m_animation.stop();
    m_target = value;
    store(value);
}

void AnimatedValue::store(qreal value)
{
    if (value == m_value)
        return;
    m_value = value;
    emit valueChanged(value);
}
