/*
 * Formats a playback time for the controls, leaving out the hours below one hour.
 */
#include "platform/qt/player/time_text.h"

#include <cmath>

namespace qf {

QString timeText(double seconds, bool tenths) {
    if (!std::isfinite(seconds) || seconds < 0) seconds = 0;
    // Whole tenths, rounded down, so that a length never reads longer than it is.
    const auto totalTenths = static_cast<long long>(std::floor(seconds * 10 + 1e-6));
    const long long whole = totalTenths / 10;
    const long long hours = whole / 3600;
    const long long minutes = (whole / 60) % 60;
    const long long secs = whole % 60;
    QString text = hours > 0 ? QStringLiteral("%1:%2:%3")
                                   .arg(hours)
                                   .arg(minutes, 2, 10, QLatin1Char('0'))
                                   .arg(secs, 2, 10, QLatin1Char('0'))
                             : QStringLiteral("%1:%2").arg(minutes).arg(secs, 2, 10, QLatin1Char('0'));
    if (tenths) text += QStringLiteral(".%1").arg(totalTenths % 10);
    return text;
}

}  // namespace qf
