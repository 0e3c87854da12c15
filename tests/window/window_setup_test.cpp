/*
 * Tests for a single main window's controls, accessibility, repainting, closing questions, audio
 * switch and file opening, using the shared window fixture. Each test builds a window with
 * newWindow or unshownWindow and reaches its widgets through the content controller's outlets.
 * Tests that open a movie go through openAndRate first, since the closing questions and enabled
 * controls depend on a rated movie. Closing questions are recorded by the fixture's sheets, which
 * the tests read and answer by button index before flushing pending events.
 */
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/qt/player/player.h"
#include "platform/qt/player/player_view.h"
#include "platform/qt/value_label.h"
#include "support/qt/accessibility_recorder.h"
#include "support/qt/event_loop.h"
#include "video/movie_fixtures.h"
#include "window/colours.h"
#include "window/hourglass_button.h"
#include "window/image_button.h"
#include "window/main_view.h"
#include "window/main_view_controller.h"
#include "window/overlay_view.h"
#include "window/window_controller.h"
#include "window/window_test_support.h"

namespace qf {
namespace {

using test::Movie;

class WindowSetupTest : public test::WindowTest {
protected:
    MainWindow* windowOfContent(const MainViewController& content) { return windowOf(content)->window(); }
};

TEST_F(WindowSetupTest, NewWindowWaitsForAMovie) {
    const auto content = newWindow();
    const auto& o = content->outlets;
    EXPECT_FALSE(o.sendButton->isEnabled());
    // A disabled send button is drawn at 0.6 opacity, and the count starts at 140 characters left.
    EXPECT_EQ(o.sendButton->alphaValue(), 0.6);
    EXPECT_EQ(*content->remainingCountString, "140");
    EXPECT_EQ(o.characterCountField->text(), "140");
    EXPECT_TRUE(o.dropzoneImage->isVisible());
    EXPECT_TRUE(o.dropzoneLabel->isVisible());
    EXPECT_FALSE(o.overlayView->isVisible());
    EXPECT_FALSE(o.linkButton->isVisible());
    EXPECT_FALSE(o.trimAlertImage->isVisible());
    // The audio button starts checked, meaning audio included, but stays disabled until a movie
    // with sound is open.
    EXPECT_FALSE(o.audioButton->isEnabled());  // nothing to mute yet
    EXPECT_TRUE(o.audioButton->isChecked());
    EXPECT_FALSE(o.avPlayerView);
    EXPECT_FALSE(o.messageField->isReadOnly());

    // Editing the field flows straight into the controller's message value, with no event loop
    // pass needed.
    o.messageField->setPlainText("Hello");
    EXPECT_EQ(*content->message, "Hello");
}

TEST_F(WindowSetupTest, EveryControlCanBeReadAndReachedWithoutAMouse) {
    const auto content = newWindow();
    openAndRate(*content, test::movie(Movie::noAudio));
    const auto& o = content->outlets;
    content->currentTwitterAccount = std::make_shared<TwitterAccount>("token", "secret", "someone");
    // Send enables only with an account set and a rated movie open, so both are arranged before
    // the button's state is recomputed.
    content->setSendEnabledState();  // enables the send button
    ASSERT_TRUE(o.sendButton->isEnabled());
    ASSERT_TRUE(o.avPlayerView);

    struct Control {
        QWidget* widget;
        QAccessible::Role role;
        bool pressable;
    };
    const Control controls[] = {
        {o.avatarButton, QAccessible::Button, true},  {o.messageField, QAccessible::EditableText, false},
        {o.audioButton, QAccessible::CheckBox, true}, {o.sendButton, QAccessible::Button, true},
        {o.linkButton, QAccessible::Button, true},    {o.cancelButton, QAccessible::Button, true},
    };
    for (const Control& control : controls) {
        ASSERT_TRUE(control.widget);
        SCOPED_TRACE(control.widget->objectName().toStdString());
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(control.widget);
        ASSERT_TRUE(accessible);
        EXPECT_FALSE(accessible->text(QAccessible::Name).isEmpty());
        if (control.role == QAccessible::Button) {
            // Buttons may also report ButtonMenu, so either role is accepted for every control
            // listed as a Button.
            EXPECT_TRUE(accessible->role() == QAccessible::Button ||
                        accessible->role() == QAccessible::ButtonMenu)
                << accessible->role();
        } else {
            EXPECT_EQ(accessible->role(), control.role);
        }
        if (control.pressable) {
            QAccessibleActionInterface* actions = accessible->actionInterface();
            ASSERT_TRUE(actions);
            // A control counts as pressable from the keyboard if it offers either a press action
            // or a toggle action, which covers the checkable audio button.
            EXPECT_TRUE(actions->actionNames().contains(QAccessibleActionInterface::pressAction()) ||
                        actions->actionNames().contains(QAccessibleActionInterface::toggleAction()));
        }
        EXPECT_TRUE(control.widget->focusPolicy() & Qt::TabFocus);
    }
    for (QWidget* labelled :
         {static_cast<QWidget*>(o.characterCountField.data()), static_cast<QWidget*>(o.trimMessage.data()),
          static_cast<QWidget*>(o.avPlayerView.data()), static_cast<QWidget*>(o.dropzoneImage.data())}) {
        EXPECT_FALSE(labelled->accessibleName().isEmpty()) << labelled->objectName().toStdString();
    }

    // The focus chain (what Tab follows) passes through every control.
    std::set<QWidget*> reached;
    // Follows nextInFocusChain around the full cycle back to the message field, recording only
    // widgets Tab would actually stop on: tab-focusable, enabled and visible within the main view.
    QWidget* step = o.messageField;
    do {
        if ((step->focusPolicy() & Qt::TabFocus) && step->isVisibleTo(o.mainView.data()) &&
            step->isEnabled()) {
            reached.insert(step);
        }
        step = step->nextInFocusChain();
    } while (step != o.messageField.data());
    for (const Control& control : controls) {
        // The link button shows only once a tweet has been sent.
        if (control.widget->isEnabled() && control.widget->isVisibleTo(o.mainView.data())) {
            EXPECT_TRUE(reached.count(control.widget)) << control.widget->objectName().toStdString();
        }
    }
}

TEST_F(WindowSetupTest, AScreenReaderHearsTheCountAndTheStatus) {
    const auto content = newWindow();
    const auto& o = content->outlets;
    test::AccessibilityRecorder events;
    QAccessibleInterface* count = QAccessible::queryAccessibleInterface(o.characterCountField);
    QAccessibleInterface* status = QAccessible::queryAccessibleInterface(o.trimMessage);
    ASSERT_TRUE(count && status);

    // Sixty-three characters leave 140 - 63 = 77, which must appear as the count's accessible
    // value, its text and its latest announced text change.
    o.messageField->setPlainText(QString(63, QLatin1Char('a')));
    EXPECT_EQ(count->text(QAccessible::Name), "Characters left");
    EXPECT_EQ(count->text(QAccessible::Value), "77");
    ASSERT_TRUE(count->textInterface());
    EXPECT_EQ(count->textInterface()->text(0, count->textInterface()->characterCount()), "77");
    ASSERT_FALSE(events.textsOf(o.characterCountField).empty());
    EXPECT_EQ(events.textsOf(o.characterCountField).back(), "77");

    // The leading carriage return is dropped from what a screen reader gets. The status must be
    // announced exactly once, both as a text change and as a description change.
    content->trimMessageText.set(QStringLiteral("\rUploading video... 18%"));
    EXPECT_EQ(status->text(QAccessible::Name), "Status");
    EXPECT_EQ(status->text(QAccessible::Value), "Uploading video... 18%");
    EXPECT_EQ(status->text(QAccessible::Description), "Uploading video... 18%");
    EXPECT_EQ(events.textsOf(o.trimMessage), QStringList{"Uploading video... 18%"});
    EXPECT_EQ(events.of(o.trimMessage, QAccessible::DescriptionChanged).size(), 1u);

    // The send button's progress: 0 until a send is under way, then its
    // fill, then 0 again.
    QAccessibleInterface* send = QAccessible::queryAccessibleInterface(o.sendButton);
    ASSERT_TRUE(send->valueInterface());
    EXPECT_EQ(send->valueInterface()->currentValue().toDouble(), 0.0);
    EXPECT_EQ(send->text(QAccessible::Value), "");
    // Starting the roll-over and setting 0.55 shows the send as 55.0 in the value interface and
    // "55%" as text; ending the roll-over must report 0 again.
    o.sendButton->showRollOver(true, false);
    o.sendButton->setPercent(0.55f);
    ASSERT_TRUE(send->valueInterface());
    EXPECT_EQ(send->valueInterface()->currentValue().toDouble(), 55.0);
    EXPECT_EQ(send->text(QAccessible::Value), "55%");
    EXPECT_EQ(events.valuesOf(o.sendButton).back().toDouble(), 55.0);
    o.sendButton->showRollOver(false, true);
    ASSERT_TRUE(send->valueInterface());
    EXPECT_EQ(send->valueInterface()->currentValue().toDouble(), 0.0);
    EXPECT_EQ(events.valuesOf(o.sendButton).back().toDouble(), 0.0);

    // Every accessibility event recorded must have been sent with an interface attached.
    EXPECT_EQ(events.eventsWithoutTheirInterface(), std::vector<std::string>());
}

TEST_F(WindowSetupTest, TheTweetFieldRepaintsWholeAsItFades) {
    const auto content = newWindow();
    openAndRate(*content, test::movie(Movie::noAudio));
    const auto& o = content->outlets;
    MainWindow* window = windowOfContent(*content);
    auto onScreen = [&] {
        // The field's rectangle is mapped into window coordinates, so the grab reads the pixels
        // actually on screen at the field's place.
        const QRect field(o.messageField->mapTo(window, QPoint(0, 0)), o.messageField->size());
        return window->screen()
            ->grabWindow(window->winId(), field.x(), field.y(), field.width(), field.height())
            .toImage();
    };
    const QPalette open = o.messageField->palette();
    EXPECT_LT(open.color(QPalette::PlaceholderText).alpha(), 255)
        << "the placeholder is lighter than the text";
    o.messageField->setPlainText(
        QStringLiteral("A tweet long enough to wrap once the field narrows, as it does "
                       "when View Tweet appears beside it after the send."));
    test::processPendingEvents();

    // A send starts (the field fades), ends, and View Tweet narrows the field.
    content->canTweet.set(false);
    test::processPendingEvents();
    content->sent.set(true);
    test::processPendingEvents();
    // Captured before any forced repaint, this is what the partial updates during the fade and
    // relayout left behind.
    const QImage shown = onScreen();

    // What a complete repaint of the window shows.
    window->repaint();
    test::processPendingEvents();
    const QImage whole = onScreen();
    ASSERT_FALSE(whole.isNull());
    EXPECT_EQ(shown, whole) << "the faded field was left half-painted";
    // Faded: the text no longer stands at its full colour.
    bool fullColour = false;
    for (int y = 0; y < whole.height(); ++y) {
        for (int x = 0; x < whole.width(); ++x) {
            // A single pixel exactly at the full message colour means the fade was not applied.
            fullColour = fullColour || whole.pixelColor(x, y) == Colours::messageText();
        }
    }
    EXPECT_FALSE(fullColour);

    // Open again (a new movie, a failed send), the field has its colours back.
    content->canTweet.set(true);
    // Turning tweeting back on must restore the palette exactly as it was before the fade.
    EXPECT_EQ(o.messageField->palette(), open);
}

TEST_F(WindowSetupTest, ClosingWithoutAMovieOrAfterSendingAsksNothing) {
    struct Case {
        const char* name;
        std::optional<Movie> movie;
        bool sent;
        TrimState rated;
    };
    // Each case is a state where nothing would be lost by closing: no movie, a movie already sent,
    // or a movie rated too short to send.
    const Case cases[] = {
        {"no movie", std::nullopt, false, TrimState::ok},
        {"sent", Movie::noAudio, true, TrimState::ok},
        {"too short", Movie::short09, false, TrimState::tooShort},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto content = newWindow();
        if (c.movie) openAndRate(*content, test::movie(*c.movie));
        ASSERT_EQ(content->trimState, c.rated);
        content->sent.set(c.sent);
        QPointer<MainWindow> window = windowOfContent(*content);
        window->close();
        test::processPendingEvents();
        EXPECT_TRUE(sheets->shown.empty());
        // The QPointer goes null only once the window object is destroyed, so this checks that the
        // close both asked nothing and destroyed the window.
        EXPECT_TRUE(window.isNull());
    }
}

TEST_F(WindowSetupTest, ClosingAnUnsentMovieAsksOnce) {
    const auto content = newWindow();
    openAndRate(*content, test::movie(Movie::noAudio));
    QPointer<MainWindow> window = windowOfContent(*content);

    window->close();
    ASSERT_EQ(sheets->shown.size(), 1u);
    const Sheet& asked = sheets->shown.back().sheet;
    EXPECT_EQ(asked.messageText, "Video not yet sent");
    EXPECT_EQ(asked.informativeText, "Are you sure you wish to abandon this tweet?");
    EXPECT_EQ(asked.buttons, QStringList({"Close", "Cancel"}));
    EXPECT_EQ(asked.style, Sheet::Style::warning);
    EXPECT_EQ(sheets->shown.back().window, window.data());
    EXPECT_TRUE(window->isVisible());

    // A second request while the first is open asks nothing more.
    window->close();
    content->cancelPressed();
    EXPECT_EQ(sheets->shown.size(), 1u);

    // Button 1 is Cancel, so the window must stay open.
    sheets->answer(1);  // "Cancel"
    test::processPendingEvents();
    EXPECT_TRUE(window->isVisible());

    content->cancelPressed();  // asks again
    ASSERT_EQ(sheets->shown.size(), 2u);
    // When the question is asked again, playback stops while the sheet is up.
    EXPECT_FALSE(content->outlets.avPlayerView->player()->playing().get());
    sheets->answer(0);  // "Close"
    test::processPendingEvents();
    EXPECT_TRUE(window.isNull());
}

TEST_F(WindowSetupTest, ClosingDuringAnUploadOffersToStopIt) {
    const auto content = newWindow();
    openAndRate(*content, test::movie(Movie::noAudio));
    QPointer<MainWindow> window = windowOfContent(*content);
    // Clearing notYetSent marks a send as under way, which switches the question to the
    // stop-upload form.
    content->notYetSent.set(false);  // a send is under way

    window->close();
    ASSERT_EQ(sheets->shown.size(), 1u);
    const Sheet& asked = sheets->shown.back().sheet;
    EXPECT_EQ(asked.messageText, "Video has not yet finished uploading");
    EXPECT_EQ(asked.informativeText, "Do you wish to stop the upload?");
    EXPECT_EQ(asked.buttons, QStringList({"Stop Upload and Close", "Cancel"}));
    sheets->answer(1);
    test::processPendingEvents();
    EXPECT_TRUE(window->isVisible());

    window->close();
    sheets->answer(0);
    test::processPendingEvents();
    EXPECT_TRUE(window.isNull());
}

TEST_F(WindowSetupTest, ASharerWindowStaysOpenWhenItsRequestWouldComplete) {
    const auto sharer = unshownWindow();
    auto content = std::dynamic_pointer_cast<MainViewController>(sharer->contentViewController());
    content->setIsSharer(true);
    sharer->showWindow();
    openAndRate(*content, test::movie(Movie::noAudio));
    // Answering Close on an unsent sharer still leaves the window shown. After sent is set,
    // askToClose closes it without a sheet.
    content->askToClose();
    ASSERT_EQ(sheets->shown.size(), 1u);
    sheets->answer(0);
    test::processPendingEvents();
    EXPECT_TRUE(sharer->window()->isVisible());
    // Once sent, it closes like any other.
    content->sent.set(true);
    content->askToClose();
    test::processPendingEvents();
    EXPECT_FALSE(sharer->window()->isVisible());
}

TEST_F(WindowSetupTest, AudioSwitchFlipsTheImagesAndTheSound) {
    const auto content = newWindow();
    openAndRate(*content, test::movie(Movie::rampMP4));
    const auto player = content->outlets.avPlayerView->player();
    ASSERT_TRUE(content->outlets.audioButton->isEnabled());

    // Each click flips includeAudio, the button images, the player's mute and the checked state
    // together; two clicks bring all of them back.
    content->outlets.audioButton->click();
    EXPECT_FALSE(*content->includeAudio);
    EXPECT_EQ(*content->audioButtonImage, "bt-audio-off");
    EXPECT_TRUE(player->isMuted());
    EXPECT_FALSE(content->outlets.audioButton->isChecked());

    content->outlets.audioButton->click();
    EXPECT_TRUE(*content->includeAudio);
    EXPECT_EQ(*content->audioButtonImage, "bt-audio-on");
    EXPECT_EQ(*content->audioButtonImageClicked, "bt-audio-on-click");
    EXPECT_FALSE(player->isMuted());
    EXPECT_TRUE(content->outlets.audioButton->isChecked());
}

TEST_F(WindowSetupTest, OpenFileTakesOnlyMoviesExceptForASharer) {
    const auto content = newWindow();
    // A missing file and an audio-only file are both refused and leave the window available, while
    // a video makes it busy.
    EXPECT_FALSE(content->openFile(test::movie(Movie::textFile).parent_path() / "nothing.mp4", false));
    EXPECT_FALSE(content->openFile(test::movie(Movie::audioOnly), false));
    EXPECT_TRUE(content->available());
    EXPECT_TRUE(content->openFile(test::movie(Movie::noAudio), false));
    EXPECT_FALSE(content->available());

    const auto sharer = unshownWindow();
    auto shared = std::dynamic_pointer_cast<MainViewController>(sharer->contentViewController());
    shared->setIsSharer(true);
    // A sharer accepts the audio-only file that an ordinary window refuses.
    EXPECT_TRUE(shared->openFile(test::movie(Movie::audioOnly), false));
}

}  // namespace
}  // namespace qf
