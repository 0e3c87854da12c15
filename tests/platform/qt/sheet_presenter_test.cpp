/*
 * Tests the message-box presenter by presenting a sheet on a shown window and serving events until
 * the box appears. Each test then checks how the box is set up, answers it and checks the index
 * the callback gets. The first test checks the box's modality, its two texts and its default
 * button, answers it three ways and then waits for the box to go away. The second test checks that
 * a sheet with no buttons still gets one button that answers 0.
 */
#include "platform/qt/sheet_presenter.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QWidget>

#include <optional>

#include "support/qt/event_loop.h"

namespace qf {
namespace {

// Finds any QMessageBox under the window but returns it only while it is visible, so a box hidden
// after its answer counts as gone even if the object still exists.
QMessageBox* shownBox(QWidget& window) {
    auto* box = window.findChild<QMessageBox*>();
    return box && box->isVisible() ? box : nullptr;
}

TEST(MessageBoxPresenter, ShowsAWindowModalSheetAndReportsTheButtonPressed) {
    struct Case {
        int press;  // index of the button clicked, or -1 for the Escape key
        int expected;
    };
    // Clicking "Close" must answer 0 and "Cancel" 1. Escape is expected to answer 1 too, the same
    // as Cancel.
    for (const Case& c : {Case{0, 0}, Case{1, 1}, Case{-1, 1}}) {
        QWidget window;
        window.show();
        std::optional<int> response;
        makeMessageBoxPresenter()->present(
            &window, Sheet{Sheet::Style::warning, "Video not yet sent", "Are you sure?", {"Close", "Cancel"}},
            [&](int r) { response = r; });
        ASSERT_TRUE(test::processEventsUntil([&] { return shownBox(window) != nullptr; }));
        QMessageBox* box = shownBox(window);
        EXPECT_EQ(box->windowModality(), Qt::WindowModal);
        EXPECT_EQ(box->text(), "Video not yet sent");
        EXPECT_EQ(box->informativeText(), "Are you sure?");
        EXPECT_EQ(box->defaultButton()->text(), "Close");
        EXPECT_FALSE(response.has_value());  // nothing answered before the user acts
        if (c.press >= 0) {
            for (QAbstractButton* button : box->buttons()) {
                // Buttons are picked by their text, not by their place in buttons().
                if (button->text() == (c.press == 0 ? "Close" : "Cancel")) button->click();
            }
        } else {
            QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(box, &escape);
        }
        ASSERT_TRUE(test::processEventsUntil([&] { return response.has_value(); }));
        EXPECT_EQ(*response, c.expected);
        // This is an EXPECT, not an ASSERT, so a box that stays shown is reported and the next
        // case still runs.
        EXPECT_TRUE(test::processEventsUntil([&] { return shownBox(window) == nullptr; }));
    }
}

TEST(MessageBoxPresenter, WithoutButtonsOffersOneOkAndAnswersZero) {
    QWidget window;
    window.show();
    std::optional<int> response;
    // An empty button list and empty informative text are the edge case here.
    makeMessageBoxPresenter()->present(&window, Sheet{Sheet::Style::critical, "Cannot open", "", {}},
                                       [&](int r) { response = r; });
    ASSERT_TRUE(test::processEventsUntil([&] { return shownBox(window) != nullptr; }));
    ASSERT_EQ(shownBox(window)->buttons().size(), 1);
    shownBox(window)->buttons().front()->click();
    ASSERT_TRUE(test::processEventsUntil([&] { return response.has_value(); }));
    EXPECT_EQ(*response, 0);
}

}  // namespace
}  // namespace qf
