/*
 * Turns a count of seconds into clock text: the value is first cut to whole seconds, and where
 * that cannot be done (not finite, or outside the 64-bit range) the text falls back to "00:00".
 */
#include "model/TimeText.h"

#include <cmath>
#include <optional>

namespace timetext {

namespace {
std::optional<long long> wholeSeconds(double seconds)
{
    // 2^63 is exactly representable; anything at or beyond it does not fit.
    if (!std::isfinite(seconds) || seconds >= 9223372036854775808.0 || seconds < -9223372036854775808.0)
        return std::nullopt;
    // Cut toward zero, so 59.9 seconds shows as 00:59.
    return static_cast<long long>(std::trunc(seconds));
}
}

QString minutesSeconds(double seconds)
{
    const auto s = wholeSeconds(seconds);
    if (!s)
        return QStringLiteral("00:00");
    return QString::asprintf("%02lld:%02lld", *s / 60, *s % 60);
}

QString hoursMinutesSeconds(double seconds)
{
    const auto s = wholeSeconds(seconds);
    if (!s)
        return QStringLiteral("00:00");
    // For 3725 seconds this gives 1 hour, 2 minutes and 5 seconds, so 1:02:05; for 65 seconds the
    // hours are 0 and the text is 01:05.
    const long long hours = *s / 3600, minutes = (*s % 3600) / 60, secs = *s % 60;
    if (hours > 0)
        return QString::asprintf("%lld:%02lld:%02lld", hours, minutes, secs);
    return QString::asprintf("%02lld:%02lld", minutes, secs);
}

}
