/*
 * Builds a toolbar icon from the bundled SVG resource whose file name is given.
 */
#include "app/preferences/preference_pane.h"

namespace qf {

QIcon preferencesImage(std::string_view name) {
    const QString file = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
    return QIcon(QStringLiteral(":/preferences/%1.svg").arg(file));
}

}  // namespace qf
