/*
 * Tests MainViewController's observable state and its send rule without a window. It checks every
 * initial value, the result of setSendEnabledState for combinations of account, video, length,
 * sent and trim state, and when the rule re-runs and notifies. A fresh controller, built with the
 * fixture's sheets, and one sample account come with each test. Inputs are changed by assigning
 * plain fields or calling set on the observables, and the tests show which of these re-apply the
 * rule.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "window/main_view_controller.h"
#include "window/window_test_support.h"

namespace qf {
namespace {

using test::WindowTest;

class ControllerStateTest : public WindowTest {
protected:
    // A controller without a window: its state and rules stand alone.
    std::shared_ptr<MainViewController> controller = std::make_shared<MainViewController>(sheets);
    TwitterAccountPtr account = std::make_shared<TwitterAccount>("token", "secret", "someone");
};

// Before any movie or account, sending is impossible but tweeting and the drop zone are offered,
// and audio is included.
TEST_F(ControllerStateTest, InitialState) {
    const MainViewController& c = *controller;
    EXPECT_FALSE(c.isSharer());
    EXPECT_TRUE(c.available());
    EXPECT_TRUE(*c.includeAudio);
    EXPECT_EQ(c.trimState, TrimState::ok);
    EXPECT_FALSE(*c.canSend);
    EXPECT_FALSE(*c.hasVideo);
    EXPECT_TRUE(*c.notYetSent);
    EXPECT_FALSE(*c.messageTooLong);
    EXPECT_FALSE(c.trimming);
    EXPECT_FALSE(*c.videoPrepared);
    EXPECT_FALSE(c.waitingToSend);
    EXPECT_FALSE(c.twitterUrl);
    EXPECT_FALSE(*c.canMute);
    EXPECT_FALSE(*c.sent);
    EXPECT_EQ(*c.countColour, QColor(Qt::white));
    EXPECT_EQ(*c.audioButtonImage, "bt-audio-on");
    EXPECT_EQ(*c.audioButtonImageClicked, "bt-audio-on-click");
    EXPECT_FALSE(*c.showTrimAlertImage);
    EXPECT_FALSE(*c.trimMessageText);
    EXPECT_EQ(*c.trimMessageColour, QColor(Qt::white));
    EXPECT_TRUE(*c.showDropZone);
    EXPECT_TRUE(*c.canTweet);
    EXPECT_FALSE(c.avPlayerItem());
}

// Each row sets every input and then applies the rule explicitly. tooShort blocks sending whatever
// else holds, while autoTrimmed and tooLong still allow it.
TEST_F(ControllerStateTest, SendRule) {
    struct Case {
        bool account, video, tooLong, sent;
        TrimState trim;
        bool canSend;
    };
    const Case cases[] = {
        {true, true, false, false, TrimState::ok, true},
        {true, true, false, false, TrimState::autoTrimmed, true},
        {true, true, false, false, TrimState::tooLong, true},
        {true, true, false, false, TrimState::tooShort, false},  // whatever else holds
        {false, true, false, false, TrimState::ok, false},
        {true, false, false, false, TrimState::ok, false},
        {true, true, true, false, TrimState::ok, false},
        {true, true, false, true, TrimState::ok, false},
        {false, false, true, true, TrimState::tooShort, false},
    };
    for (const Case& c : cases) {
        // Assigning the account field does not run the rule; the explicit setSendEnabledState call
        // below does.
        controller->currentTwitterAccount = c.account ? account : nullptr;
        controller->trimState = c.trim;
        controller->sent.set(c.sent);  // setting sent does not apply the rule
        controller->messageTooLong.set(c.tooLong);
        controller->hasVideo.set(c.video);
        controller->setSendEnabledState();
        EXPECT_EQ(*controller->canSend, c.canSend)
            << "account " << c.account << " video " << c.video << " tooLong " << c.tooLong << " sent "
            << c.sent << " trim " << static_cast<int>(c.trim);
    }
}

TEST_F(ControllerStateTest, RuleRunsWhenItsInputsChangeAndAlwaysNotifies) {
    int notifications = 0;
    // The subscription must stay alive for notifications to be counted. Each application of the
    // rule notifies once.
    const Subscription watching = controller->canSend.observe([&](bool) { ++notifications; });
    controller->currentTwitterAccount = account;

    // Setting hasVideo re-runs the rule, which also enables mute now that a video exists.
    controller->hasVideo.set(true);
    EXPECT_TRUE(*controller->canSend);
    EXPECT_TRUE(*controller->canMute);
    EXPECT_EQ(notifications, 1);

    // The value is unchanged, but a second notification still arrives.
    controller->setSendEnabledState();  // unchanged, still applied
    EXPECT_EQ(notifications, 2);

    controller->messageTooLong.set(true);
    EXPECT_FALSE(*controller->canSend);
    controller->messageTooLong.set(false);
    EXPECT_TRUE(*controller->canSend);

    // The rule reads notYetSent, not sent, so only clearing notYetSent blocks sending.
    controller->sent.set(true);
    EXPECT_TRUE(*controller->canSend);  // setting sent alone changes nothing
    controller->notYetSent.set(false);
    EXPECT_FALSE(*controller->canSend);
    EXPECT_FALSE(*controller->canMute);
    EXPECT_FALSE(*controller->canTweet);
    // Setting notYetSent back to true restores mute and tweet but not sending.
    controller->notYetSent.set(true);
    EXPECT_FALSE(*controller->canSend);  // once sent, never again
    EXPECT_TRUE(*controller->canMute);
    EXPECT_TRUE(*controller->canTweet);

    // Mute depends on having a video as well as on not having been sent.
    controller->hasVideo.set(false);
    EXPECT_FALSE(*controller->canMute);
}

// Each audio state chooses both the resting artwork and the artwork for a click.
TEST_F(ControllerStateTest, AudioSwitchChoosesTheButtonsArtwork) {
    controller->includeAudio.set(false);
    EXPECT_EQ(*controller->audioButtonImage, "bt-audio-off");
    EXPECT_EQ(*controller->audioButtonImageClicked, "bt-audio-off-click");
    controller->includeAudio.set(true);
    EXPECT_EQ(*controller->audioButtonImage, "bt-audio-on");
    EXPECT_EQ(*controller->audioButtonImageClicked, "bt-audio-on-click");
}

}  // namespace
}  // namespace qf
