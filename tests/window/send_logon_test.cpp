// The logon check of a send: an account the service refuses, and a send that
// finds no account any more when its export ends.

#include <gtest/gtest.h>

#include <QMenu>
#include <QPlainTextEdit>

#include "accounts/twitter.h"
#include "platform/core/user_defaults.h"
#include "support/notification_log.h"
#include "support/qt/event_loop.h"
#include "support/temp_home.h"
#include "window/hourglass_button.h"
#include "window/main_view_controller.h"
#include "window/main_window.h"
#include "window/send_test_support.h"
#include "window/window_controller.h"

namespace qf {
namespace {

using test::LoopbackAvatars;
using test::Movie;
using test::SendService;

// Each test stores its own accounts, since one needs a second account left over once the refused
// one is removed.
class SendLogonTest : public test::SendTest {};

// One send against a service that refuses the logon check, traced from the press to the sheet
// being answered.
TEST_F(SendLogonTest, ARefusedAccountIsExplainedThenRemoved) {
    test::storeAccounts({"alice", "bob"}, "alice");
    SendService service;
    // The logon check is answered with status 401 and a body read from a recorded response, so the
    // send stops at that check.
    service.answerLogon(401, test::readFile(test::testDataDir() / "responses" /
                                            "error_401_could_not_authenticate_32.issue-transcript.json"));
    const auto content = windowWithMovie(Movie::noAudio, QStringLiteral("Refused"));
    // Waiting for the export and for alice's avatar means the press sends straight from alice
    // instead of waiting on the export.
    ASSERT_TRUE(test::processEventsUntil([&] {
        return *content->videoPrepared &&
               test::centreColour(test::avatarOf(*content)) == LoopbackAvatars::colourOf("alice");
    }));
    press(*content);
    ASSERT_TRUE(runSend(*content));

    ASSERT_EQ(sheets->shown.size(), 1u);
    EXPECT_EQ(sheets->shown.back().sheet.messageText, "Unable to log on to account alice");
    EXPECT_EQ(sheets->shown.back().sheet.informativeText,
              "Access to this account has been refused. Please try adding it again.");
    // The avatar drops alice's colour as soon as the sheet shows, while the stored accounts still
    // hold both names.
    EXPECT_NE(test::centreColour(test::avatarOf(*content)), LoopbackAvatars::colourOf("alice"));
    EXPECT_EQ(test::storedScreenNames(), (std::vector<std::string>{"alice", "bob"}));  // until the sheet ends

    test::NotificationLog removals(Twitter::accountsRemovedNotification);
    // The answer to the sheet is what removes the account: the stored list shrinks to bob and
    // exactly one removal notification is posted.
    sheets->answer(0);
    EXPECT_EQ(test::storedScreenNames(), std::vector<std::string>{"bob"});
    EXPECT_EQ(removals.notifications().size(), 1u);
    // The window lets the refused account go and picks no other one for the
    // send that failed: the user chooses.
    EXPECT_FALSE(content->currentTwitterAccount);
    // The remembered account is emptied as well, so no later window starts from the refused one.
    EXPECT_EQ(UserDefaults::standard()->stringForKey("lastAccount"), "");
    EXPECT_TRUE(*content->notYetSent);
    EXPECT_FALSE(*content->canSend);
    EXPECT_FALSE(service.tweeted());
    // Collects the menu's titles, separators included, so the whole menu is compared at once.
    const QStringList entries = [&] {
        QStringList titles;
        for (QAction* item : content->accountsMenu->actions()) titles << item->text();
        return titles;
    }();
    EXPECT_EQ(entries, (QStringList{"bob", "Add Twitter Account..."}));
}

// The long movie keeps its export running at the press, so the account goes while the send waits.
TEST_F(SendLogonTest, ASendWhoseAccountWentMeanwhileStopsAndSaysSo) {
    test::storeAccounts({"alice"}, "alice");
    SendService service;
    const auto content = windowWithMovie(Movie::hd30, QStringLiteral("Whose?"));
    ASSERT_FALSE(*content->videoPrepared);
    press(*content);
    ASSERT_TRUE(content->waitingToSend);

    // Removed in another window while the export runs.
    Twitter::removeAccount({"alice"});
    // The window lets the account go at once, before the export has ended.
    EXPECT_FALSE(content->currentTwitterAccount);
    // The sheet only comes once the export ends and the send looks for its account.
    ASSERT_TRUE(test::processEventsUntil([&] { return !sheets->shown.empty(); }));

    EXPECT_EQ(sheets->shown.back().sheet.messageText, "No account to send from");
    EXPECT_TRUE(*content->notYetSent);
    EXPECT_FALSE(content->waitingToSend);
    // The status line and the button's fill are both cleared, as after a send that never began.
    EXPECT_FALSE(content->trimMessageText->has_value());
    EXPECT_FLOAT_EQ(content->outlets.sendButton->percent(), 0.0f);
    test::processPendingEvents();
    // No logon check and no command: the send stopped before reaching the service.
    EXPECT_EQ(service.logonChecks(), 0u);
    EXPECT_TRUE(service.commands().empty());
}

}  // namespace
}  // namespace qf
