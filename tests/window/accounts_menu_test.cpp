// A window's accounts and its count: the account chosen when it opens, the
// avatar and its menu, accounts added or removed anywhere in the
// application, and the characters left as the tweet is typed.

#include <gtest/gtest.h>

#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>

#include "accounts/twitter.h"
#include "platform/core/user_defaults.h"
#include "platform/qt/value_label.h"
#include "support/fake_service/fake_service.h"
#include "support/qt/event_loop.h"
#include "window/artwork.h"
#include "window/colours.h"
#include "window/hourglass_button.h"
#include "window/image_button.h"
#include "window/main_view_controller.h"
#include "window/preferences_opener.h"
#include "window/send_test_support.h"

namespace qf {
namespace {

using test::LoopbackAvatars;
using test::Movie;

// Returns the menu's titles in order, with the add command included, without opening the menu.
QStringList entries(const MainViewController& window) {
    QStringList titles;
    for (QAction* item : window.accountsMenu->actions()) titles << item->text();
    return titles;
}

// The entries with a check mark once the menu has opened.
QStringList checked(MainViewController& window) {
    // Opens the menu the way a click on the avatar does. The menu is closed again afterwards so
    // that the next call starts from a closed menu.
    window.avatarPressed();
    EXPECT_TRUE(window.accountsMenu->isVisible());
    QStringList titles;
    for (QAction* item : window.accountsMenu->actions()) {
        if (item->isChecked()) titles << item->text();
    }
    window.accountsMenu->close();
    return titles;
}

// Returns nullptr when no entry has that title. Callers dereference the result at once, so a
// missing entry stops the test.
QAction* entry(const MainViewController& window, const QString& title) {
    for (QAction* item : window.accountsMenu->actions()) {
        if (item->text() == title) return item;
    }
    return nullptr;
}

// Reads the "lastAccount" user default. When there is no account, the window stores an empty
// string, as the tests below expect.
std::optional<std::string> lastAccount() { return UserDefaults::standard()->stringForKey("lastAccount"); }

class AccountsMenuTest : public test::SendTest {
protected:
    // Avatars arrive asynchronously, so this processes events until the avatar's centre shows the
    // loopback colour for that name.
    bool showsAvatarOf(const MainViewController& window, const std::string& screenName) {
        return test::processEventsUntil([&] {
            return test::centreColour(test::avatarOf(window)) == LoopbackAvatars::colourOf(screenName);
        });
    }
    // The centre colour of the bt-user artwork, which is shown when there is no account.
    static QColor placeholder() { return test::centreColour(artwork::icon("bt-user")); }
};

TEST_F(AccountsMenuTest, WithoutAccountsTheMenuOnlyOffersToAddOne) {
    // A last account is stored even though no accounts exist. Opening the window must clear it to
    // an empty string.
    test::storeAccounts({}, "someone");
    std::vector<std::string> panes;
    // Records which preference panes are asked for, instead of opening a real preferences window.
    setPreferencesOpener([&](const std::string& pane) { panes.push_back(pane); });
    const auto content = newWindow();

    EXPECT_FALSE(content->currentTwitterAccount);
    EXPECT_EQ(lastAccount(), "");
    EXPECT_EQ(test::centreColour(test::avatarOf(*content)), placeholder());
    ASSERT_TRUE(content->accountsMenu);
    EXPECT_EQ(entries(*content), QStringList{"Add Twitter Account..."});
    EXPECT_TRUE(checked(*content).isEmpty());

    // The add command is always the menu's last entry.
    QAction* add = content->accountsMenu->actions().back();
    add->trigger();
    EXPECT_EQ(panes, std::vector<std::string>{"accounts"});
    // A command, not a choice: no check box, and no check mark once chosen.
    EXPECT_FALSE(add->isCheckable());
    EXPECT_FALSE(add->isChecked());
    // Removes the recording opener so that it cannot outlive this test's locals.
    setPreferencesOpener(nullptr);
}

TEST_F(AccountsMenuTest, TheLastAccountChosenIsChosenAgainWhileItIsStored) {
    struct Case {
        std::optional<std::string> last;
        std::string chosen;
    };
    // A stored account that still exists is kept. An unknown, absent or empty name falls back to
    // the first account. In every case the choice is written back.
    const Case cases[] = {{"bob", "bob"}, {"carol", "alice"}, {std::nullopt, "alice"}, {"", "alice"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.last.value_or("(none)"));
        test::storeAccounts({"alice", "bob"}, c.last);
        const auto content = newWindow();
        ASSERT_TRUE(content->currentTwitterAccount);
        EXPECT_EQ(content->currentTwitterAccount->screenName, c.chosen);
        EXPECT_EQ(lastAccount(), c.chosen);
        EXPECT_TRUE(showsAvatarOf(*content, c.chosen));
        EXPECT_EQ(entries(*content), (QStringList{"alice", "bob", "Add Twitter Account..."}));
        EXPECT_EQ(checked(*content), QStringList{QString::fromStdString(c.chosen)});
        // Each entry shows its account's picture.
        EXPECT_TRUE(test::processEventsUntil([&] {
            // Menu icons load asynchronously, like the avatar button, so both are polled until
            // they show their account's colour.
            return test::centreColour(entry(*content, "alice")->icon()) ==
                       LoopbackAvatars::colourOf("alice") &&
                   test::centreColour(entry(*content, "bob")->icon()) == LoopbackAvatars::colourOf("bob");
        }));
    }
}

TEST_F(AccountsMenuTest, AnAccountChosenFromTheMenuSendsAndALateAvatarIsNotShown) {
    test::storeAccounts({"alice", "bob"}, "alice");
    // Keeps alice's avatar reply pending until release, so that it arrives after bob has been
    // chosen.
    avatars->hold("alice");
    const auto content = newWindow();
    ASSERT_EQ(content->currentTwitterAccount->screenName, "alice");

    entry(*content, "bob")->trigger();
    EXPECT_EQ(content->currentTwitterAccount->screenName, "bob");
    EXPECT_EQ(lastAccount(), "bob");
    EXPECT_EQ(checked(*content), QStringList{"bob"});
    ASSERT_TRUE(showsAvatarOf(*content, "bob"));

    // Alice's avatar, asked for when she was chosen, arrives now.
    const int delivered = avatars->delivered();
    avatars->release("alice");
    // Waits for the delivery count to rise by at least two after the release, then checks that the
    // late reply did not replace bob's avatar.
    ASSERT_TRUE(test::processEventsUntil([&] { return avatars->delivered() >= delivered + 2; }));
    EXPECT_EQ(test::centreColour(test::avatarOf(*content)), LoopbackAvatars::colourOf("bob"));
}

TEST_F(AccountsMenuTest, AnAccountAddedAnywhereReachesEveryWindow) {
    test::storeAccounts({});
    test::FakeService service;
    // Points the client at the fake service for the scope of this test only.
    test::ScopedServiceURL url(service.root());
    // The request-token step needs a consumer and a token that the fake service knows.
    service.addConsumer(std::string(Twitter::consumerKey()), std::string(Twitter::consumerSecret()));
    service.addToken("request-token", "request-secret");
    service.routeStatic(
        "POST", "/oauth/request_token", 200,
        "oauth_token=request-token&oauth_token_secret=request-secret&oauth_callback_confirmed=true",
        "application/x-www-form-urlencoded");
    // The browser: the user allows Quillframe, and the callback comes back.
    Chirp::setBrowserOpener([](const std::string&) {
        // The callback is queued on the main queue instead of being handled inline, so addAccount
        // returns before the login completes.
        DispatchQueue::main()->async([] {
            Chirp::handleOpenURL(std::string(Twitter::callbackURL) +
                                 "?oauth_token=request-token&oauth_verifier=verifier-1");
        });
    });
    // Each call answers the access-token request with that name's token and secret, then runs
    // events until addAccount reports that it is done.
    const auto add = [&](const std::string& name) {
        service.routeStatic("POST", "/oauth/access_token", 200,
                            "oauth_token=" + test::tokenOf(name) + "&oauth_token_secret=" +
                                test::secretOf(name) + "&user_id=5678&screen_name=" + name,
                            "application/x-www-form-urlencoded");
        bool done = false;
        const auto logon = Twitter::addAccount([&](const auto&) { done = true; });
        ASSERT_TRUE(test::processEventsUntil([&] { return done; }));
    };

    // Both windows are open before any account exists, so the new account must reach windows that
    // already exist.
    const auto first = newWindow();
    const auto second = newWindow();
    ASSERT_FALSE(first->currentTwitterAccount);
    add("alice");
    for (const auto& window : {first, second}) {
        ASSERT_TRUE(window->currentTwitterAccount);
        EXPECT_EQ(window->currentTwitterAccount->screenName, "alice");
        EXPECT_EQ(entries(*window), (QStringList{"alice", "Add Twitter Account..."}));
        EXPECT_TRUE(showsAvatarOf(*window, "alice"));
    }

    // Windows with an account keep it; their menus gain the new one.
    add("bob");
    for (const auto& window : {first, second}) {
        EXPECT_EQ(window->currentTwitterAccount->screenName, "alice");
        EXPECT_EQ(entries(*window), (QStringList{"alice", "bob", "Add Twitter Account..."}));
        EXPECT_EQ(checked(*window), QStringList{"alice"});
    }
    // Removes the browser opener so that it does not answer later tests.
    Chirp::setBrowserOpener(nullptr);
}

TEST_F(AccountsMenuTest, AWindowKeepsItsAccountWhileItIsStored) {
    test::storeAccounts({"alice", "bob", "carol"}, "carol");
    const auto content = newWindow();
    ASSERT_EQ(content->currentTwitterAccount->screenName, "carol");

    // Removed in the preferences: another account.
    Twitter::removeAccount({"bob"});
    EXPECT_EQ(content->currentTwitterAccount->screenName, "carol");
    EXPECT_EQ(lastAccount(), "carol");
    EXPECT_EQ(entries(*content), (QStringList{"alice", "carol", "Add Twitter Account..."}));

    // Its own account: the first one left takes over.
    Twitter::removeAccount({"carol"});
    EXPECT_EQ(content->currentTwitterAccount->screenName, "alice");
    EXPECT_EQ(lastAccount(), "alice");
    EXPECT_TRUE(showsAvatarOf(*content, "alice"));

    // The last one: no account, and the button cannot send.
    Twitter::removeAccount({"alice"});
    EXPECT_FALSE(content->currentTwitterAccount);
    EXPECT_EQ(lastAccount(), "");
    EXPECT_EQ(test::centreColour(test::avatarOf(*content)), placeholder());
    EXPECT_EQ(entries(*content), QStringList{"Add Twitter Account..."});
}

TEST_F(AccountsMenuTest, TheCountFollowsTheTweetAsTheServiceCountsIt) {
    test::storeAccounts({"alice"}, "alice");
    // canSend needs a video, so the window opens with a movie; an account alone is not enough.
    const auto content = windowWithMovie(Movie::noAudio, {});
    ASSERT_TRUE(*content->canSend);
    struct Case {
        const char* name;
        QString text;
        const char* remaining;
    };
    // Both links are longer than the configured short-link length. With 117 letters and a space,
    // an http link must count as 22 to reach 0. With 116 letters and a space, an https link must
    // count as 23.
    const QString http = QStringLiteral("http://example.com/a/path/far/longer/than/any/short/link");
    const QString https = QStringLiteral("https://example.com/a/path/far/longer/than/any/short/link");
    const Case cases[] = {
        {"empty", {}, "140"},
        {"exactly the limit", QString(140, QLatin1Char('a')), "0"},
        {"one over", QString(141, QLatin1Char('a')), "-1"},
        {"letters beyond the basic plane count once", QString(139, QLatin1Char('a')) + QStringLiteral("😀"),
         "0"},
        {"an http link at its configured length", QString(117, QLatin1Char('a')) + u' ' + http, "0"},
        {"an https link at its configured length", QString(116, QLatin1Char('a')) + u' ' + https, "0"},
        {"a link that tips it over", QString(118, QLatin1Char('a')) + u' ' + http, "-1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        content->outlets.messageField->setPlainText(c.text);
        // A case is over the limit exactly when its expected count is negative.
        const bool over = QString::fromLatin1(c.remaining).startsWith(QLatin1Char('-'));
        EXPECT_EQ(*content->remainingCountString, c.remaining);
        EXPECT_EQ(content->outlets.characterCountField->text(), c.remaining);
        EXPECT_EQ(*content->messageTooLong, over);
        // A count over the limit turns the warning colour; otherwise it stays white.
        EXPECT_EQ(content->outlets.characterCountField->palette().color(QPalette::WindowText),
                  over ? Colours::warning() : QColor(Qt::white));
        EXPECT_EQ(*content->canSend, !over);
        EXPECT_EQ(content->outlets.sendButton->isEnabled(), !over);
    }
}

}  // namespace
}  // namespace qf
