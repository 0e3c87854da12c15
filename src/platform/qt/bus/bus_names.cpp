/*
 * Builds the object path from a bus name by prefixing "/" and swapping "." and "-".
 */
#include "platform/qt/bus/bus_names.h"

namespace qf {

QString objectPathForBusName(QStringView busName) {
    QString path = QStringLiteral("/") + busName.toString();
    path.replace(QLatin1Char('.'), QLatin1Char('/'));
    path.replace(QLatin1Char('-'), QLatin1Char('_'));
    return path;
}

}  // namespace qf
