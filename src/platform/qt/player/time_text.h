#pragma once

// Times as the player's controls show them: "m:ss", "h:mm:ss" from an hour
// on, with tenths ("m:ss.t") where a finer reading matters (the selected
// length while trimming).

#include <QString>

namespace qf {

QString timeText(double seconds, bool tenths = false);

}  // namespace qf
