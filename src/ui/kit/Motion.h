#pragma once

#include <QEasingCurve>

#include <cmath>

// One animation as the screens give it: a duration and a timing curve.
struct Animation
{
    int durationMs = 0;
    QEasingCurve curve;
};

// Timing curves and durations of the screens' animations.
class Motion
{
public:
    Motion() = delete;

    // An ease-in-out without a duration of its own.
    static constexpr int standardMs = 350;
    // A spring runs for this many times its response; by then it is within 0.2 % of its target.
    static constexpr qreal springLength = 1.5;

    static QEasingCurve easeInOutCurve();
    static QEasingCurve easeOutCurve();
    static Animation easeInOut(int durationMs = standardMs);
    static Animation easeOut(int durationMs = standardMs);
    static Animation linear(int durationMs);

    // Position of a spring released from 0 towards 1 after seconds, for a response (seconds per
    // oscillation) and a damping fraction (1 = critically damped, no overshoot).
    static qreal springPosition(qreal seconds, qreal response, qreal damping);

    // A spring as an easing curve. QEasingCurve takes a plain function, so every pair gets its own;
    // those the screens use: <400, 750> (recording toggle), <350, 700> (record button hover and
    // icon), <400, 825> (setup progress dots: the default damping), <400, 850> (setup steps).
    template<int ResponseMs, int DampingPermille>
    static Animation spring()
    {
        static_assert(ResponseMs > 0 && DampingPermille > 0);
        QEasingCurve curve;
        curve.setCustomType([](qreal progress) -> qreal {
            constexpr qreal response = ResponseMs / 1000.0;
            if (progress >= 1)
                return 1.0;
            return springPosition(progress * springLength * response, response, DampingPermille / 1000.0);
        });
        return {int(std::lround(springLength * ResponseMs)), curve};
    }

    // The platform's animation where a screen names none: a critically damped spring.
    static Animation platformDefault() { return spring<550, 1000>(); }
};
