/*
 * Reads a player view through Qt accessibility and checks that the trimming strip's length, its
 * two handles and play head, and the position slider all span a movie of the given seconds. It
 * gathers every mismatch into one failure message instead of stopping at the first.
 */
#include "support/qt/movie_span_reading.h"

#include <QAccessible>
#include <QSlider>

#include <sstream>

#include "platform/qt/player/player_view.h"
#include "platform/qt/player/time_text.h"
#include "platform/qt/player/trim_marker.h"
#include "platform/qt/player/trim_strip.h"
#include "platform/qt/value_label.h"

namespace qf::test {
namespace {

QAccessibleInterface* accessibleOf(QObject* object) { return QAccessible::queryAccessibleInterface(object); }

}  // namespace

::testing::AssertionResult spansWholeMovie(PlayerView& view, double seconds) {
    auto* strip = view.findChild<TrimStrip*>(QStringLiteral("trimStrip"));
    auto* length = strip ? strip->findChild<ValueLabel*>(QStringLiteral("selectedLength")) : nullptr;
    // A missing strip also ends here, because length stays null; none of the other checks can run
    // without it.
    if (!length) return ::testing::AssertionFailure() << "no strip with a selected length";
    std::ostringstream differs;
    // Compares the value a screen reader announces with timeText's rendering of the same seconds.
    const QString selected = accessibleOf(length)->text(QAccessible::Value);
    if (selected != timeText(seconds, true))
        differs << "the selected length reads " << selected.toStdString() << "; ";
    for (const char* name : {"trimStartHandle", "trimEndHandle", "playHead"}) {
        QAccessibleValueInterface* value =
            accessibleOf(strip->findChild<TrimMarker*>(QString::fromLatin1(name)))->valueInterface();
        const double minimum = value->minimumValue().toDouble();
        const double maximum = value->maximumValue().toDouble();
        // The comparison is exact, so each marker must report exactly 0 and exactly seconds.
        if (minimum != 0.0 || maximum != seconds)
            differs << name << " spans " << minimum << " to " << maximum << "; ";
    }
    QSlider* position = nullptr;
    // When several sliders are named "Position", the last one found is checked.
    for (auto* slider : view.findChildren<QSlider*>()) {
        if (accessibleOf(slider)->text(QAccessible::Name) == QLatin1String("Position")) position = slider;
    }
    if (!position) {
        differs << "no position slider";
    } else if (position->minimum() != 0 || position->maximum() != static_cast<int>(seconds * 1000)) {
        differs << "the position spans " << position->minimum() << " to " << position->maximum() << " ms";
    }
    // An empty message means every check matched.
    if (differs.str().empty()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << differs.str() << " (the movie lasts " << seconds << " s)";
}

}  // namespace qf::test
