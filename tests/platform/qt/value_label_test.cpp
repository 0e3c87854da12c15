// A label whose value a screen reader can read and follow: the name, the
// whole value through the value, the description and the text interface,
// the events of each change, and a value elided to the label's width with
// the whole of it in the tool tip.

#include <gtest/gtest.h>

#include <QAccessible>
#include <QFontMetrics>

#include <string>
#include <vector>

#include "platform/qt/value_label.h"
#include "support/qt/accessibility_recorder.h"

namespace qf {
namespace {

TEST(ValueLabel, AScreenReaderReadsTheNameAndTheWholeValue) {
    ValueLabel label;
    label.setAccessibleName(QStringLiteral("Status"));
    label.setValue(QStringLiteral("Uploading video... 18%"));
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&label);
    ASSERT_TRUE(accessible);
    EXPECT_EQ(accessible->role(), QAccessible::StaticText);
    EXPECT_EQ(accessible->text(QAccessible::Name), "Status");
    EXPECT_EQ(accessible->text(QAccessible::Value), "Uploading video... 18%");
    EXPECT_EQ(accessible->text(QAccessible::Description), "Uploading video... 18%");

    QAccessibleTextInterface* text = accessible->textInterface();
    ASSERT_TRUE(text);
    EXPECT_EQ(text->characterCount(), 22);
    EXPECT_EQ(text->text(0, text->characterCount()), "Uploading video... 18%");
    EXPECT_EQ(text->text(19, 99), "18%");
    int start = -1;
    int end = -1;
    EXPECT_EQ(text->textAtOffset(3, QAccessible::WordBoundary, &start, &end), "Uploading");
    EXPECT_EQ(text->selectionCount(), 0);

    // A label without a name of its own is named by its value.
    ValueLabel count;
    count.setValue(QStringLiteral("77"));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&count)->text(QAccessible::Name), "77");
}

TEST(ValueLabel, EachChangeOfTheValueIsAnnouncedAsTheInterfacesItHasAllow) {
    test::AccessibilityRecorder events;
    ValueLabel label;
    label.setAccessibleName(QStringLiteral("Characters left"));
    label.setValue(QStringLiteral("140"));
    label.setValue(QStringLiteral("\r139"));
    label.setValue(QStringLiteral("\r139"));  // no change, nothing to announce
    label.setValue(QString());

    // The text read changes, and the description with it.
    EXPECT_EQ(events.textsOf(&label), QStringList({"140", "139", ""}));
    EXPECT_EQ(events.of(&label, QAccessible::DescriptionChanged).size(), 3u);
    // A static text has no value interface: a value change would be
    // dropped, with a warning, by the desktop's bridge.
    ASSERT_FALSE(QAccessible::queryAccessibleInterface(&label)->valueInterface());
    EXPECT_TRUE(events.valuesOf(&label).empty());
    EXPECT_EQ(events.eventsWithoutTheirInterface(), std::vector<std::string>());
}

TEST(ValueLabel, ALongValueIsElidedWithTheWholeOfItInTheToolTip) {
    const QString value =
        QStringLiteral("Due to Twitter restrictions,\nonly the first 140 seconds will be sent.");
    ValueLabel label;
    label.setElideMode(Qt::ElideRight);
    label.setValue(value);
    label.show();
    const QFontMetrics metrics(label.font());
    const int wide =
        metrics.horizontalAdvance(QStringLiteral("only the first 140 seconds will be sent.")) + 10;

    struct Case {
        int width;
        bool elided;
    };
    for (const Case c : {Case{wide, false}, Case{wide / 2, true}, Case{wide, false}}) {
        SCOPED_TRACE(c.width);
        label.resize(c.width, label.sizeHint().height());
        EXPECT_EQ(label.isElided(), c.elided);
        EXPECT_EQ(label.toolTip(), c.elided ? value : QString());
        const QStringList lines = label.text().split(QLatin1Char('\n'));
        ASSERT_EQ(lines.size(), 2);
        for (const QString& line : lines) EXPECT_LE(metrics.horizontalAdvance(line), c.width);
        EXPECT_EQ(lines[1].endsWith(QChar(0x2026)), c.elided);
        // A screen reader reads the whole value whatever is shown.
        EXPECT_EQ(QAccessible::queryAccessibleInterface(&label)->text(QAccessible::Value), value);
    }
    // The layout offers it its whole width, and lets it go down to an ellipsis.
    EXPECT_GE(label.sizeHint().width(), wide - 10);
    EXPECT_LT(label.minimumSizeHint().width(), wide / 4);
}

}  // namespace
}  // namespace qf
