#pragma once

#include <QString>

// Clock texts in ASCII digits. A number that is not finite or does not fit a 64-bit integer
// shows "00:00".
namespace timetext {
// "%02d:%02d" of whole minutes and seconds; minutes have no upper limit.
QString minutesSeconds(double seconds);
// "%d:%02d:%02d" from one hour on, else "%02d:%02d".
QString hoursMinutesSeconds(double seconds);
}
