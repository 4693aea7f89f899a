/*
 * Builds the screens' cubic-Bezier easings and computes a spring's position over time, which
 * spring() in the header samples as a custom curve.
 */
#include "ui/kit/Motion.h"

#include <QPointF>
#include <QtMath>

namespace {

QEasingCurve bezier(QPointF c1, QPointF c2)
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(c1, c2, QPointF(1, 1));
    return curve;
}

}

QEasingCurve Motion::easeInOutCurve()
{
    return bezier(QPointF(0.42, 0), QPointF(0.58, 1));
}

QEasingCurve Motion::easeOutCurve()
{
    return bezier(QPointF(0, 0), QPointF(0.58, 1));
}

Animation Motion::easeInOut(int durationMs)
{
    return {durationMs, easeInOutCurve()};
}

Animation Motion::easeOut(int durationMs)
{
    return {durationMs, easeOutCurve()};
}

Animation Motion::linear(int durationMs)
{
    return {durationMs, QEasingCurve(QEasingCurve::Linear)};
}

qreal Motion::springPosition(qreal seconds, qreal response, qreal damping)
{
    if (seconds <= 0)
        return 0;
    // One oscillation per response: a response of 0.5 s gives about 12.57 rad/s.
    const qreal omega = 2 * M_PI / response;
    // Any damping of 1 or more uses the critically damped form, which never oscillates.
    if (damping >= 1)
        return 1 - std::exp(-omega * seconds) * (1 + omega * seconds);
    // Underdamped: it oscillates more slowly by sqrt(1 - damping²) and decays at damping·omega.
    const qreal omegaD = omega * std::sqrt(1 - damping * damping);
    const qreal decay = std::exp(-damping * omega * seconds);
    return 1 - decay * (std::cos(omegaD * seconds) + (damping * omega / omegaD) * std::sin(omegaD * seconds));
}
