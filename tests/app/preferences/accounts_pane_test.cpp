// The accounts pane: the stored accounts with their avatars, adding one
// through the browser logon against the loopback fake service with the
// callback coming back along the URL scheme's road (the session bus, the
// shell's URL handler, Chirp::handleOpenURL), giving it up, its failure, and
// removing exactly the selected accounts.

#include <QAbstractButton>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>

#include <any>
#include <thread>

#include "app/preferences/accounts_view_controller.h"
#include "app/preferences/preferences_fixture.h"
#include "platform/core/system_log.h"
#include "platform/qt/bus/application_service.h"
#include "platform/qt/bus/session_bus.h"
#include "support/bus/private_bus.h"
#include "support/fake_service/fake_service.h"
#include "support/notification_log.h"
#include "support/qt/event_loop.h"
#include "ui_accounts_view.h"

namespace qf {
namespace {

using test::LoopbackAvatars;
using test::NotificationLog;
using test::PreferencesTest;

std::vector<std::string> listed(const QListWidget& list) {
    std::vector<std::string> names;
    for (int i = 0; i < list.count(); ++i) names.push_back(list.item(i)->text().toStdString());
    return names;
}

std::vector<std::string> stored() {
    std::vector<std::string> names;
    for (const auto& account : Twitter::loadAccounts()) names.push_back(account->screenName);
    return names;
}

std::vector<std::string> selected(const QListWidget& list) {
    std::vector<std::string> names;
    for (int i = 0; i < list.count(); ++i) {
        if (list.item(i)->isSelected()) names.push_back(list.item(i)->text().toStdString());
    }
    return names;
}

void select(QListWidget& list, const std::set<std::string>& names) {
    list.clearSelection();
    for (int i = 0; i < list.count(); ++i) {
        if (names.contains(list.item(i)->text().toStdString())) list.item(i)->setSelected(true);
    }
}

// Whether every row shows its account's avatar.
bool avatarsShown(const QListWidget& list) {
    for (int i = 0; i < list.count(); ++i) {
        const std::string name = list.item(i)->text().toStdString();
        if (test::centreColour(list.item(i)->icon()) != LoopbackAvatars::colourOf(name)) return false;
    }
    return true;
}

class AccountsPaneTest : public PreferencesTest {
protected:
    const Ui::AccountsView& ui() { return pane<AccountsViewController>().ui(); }
    QListWidget& list() { return *ui().accountTableView; }
    bool waitingShown() { return ui().waitingPanel->isVisibleTo(ui().waitingPanel->window()); }
};

TEST_F(AccountsPaneTest, ListsTheStoredAccountsWithAvatarsAndRemovesOnlyTheSelectedOnes) {
    Twitter::saveAccounts({std::make_shared<TwitterAccount>("k1", "s1", "alice"),
                           std::make_shared<TwitterAccount>("k2", "s2", "bob"),
                           std::make_shared<TwitterAccount>("k3", "s3", "carol")});
    NotificationLog removed(Twitter::accountsRemovedNotification);
    ASSERT_EQ(listed(list()), (std::vector<std::string>{"alice", "bob", "carol"}));
    ASSERT_TRUE(test::processEventsUntil([&] { return avatarsShown(list()); }));
    EXPECT_FALSE(ui().removeButton->isEnabled());  // nothing selected
    EXPECT_FALSE(waitingShown());

    select(list(), {"bob"});
    ASSERT_TRUE(ui().removeButton->isEnabled());
    ui().removeButton->click();
    EXPECT_EQ(stored(), (std::vector<std::string>{"alice", "carol"}));
    EXPECT_EQ(listed(list()), (std::vector<std::string>{"alice", "carol"}));
    EXPECT_EQ(removed.notifications().size(), 1u);
    EXPECT_TRUE(selected(list()).empty());
    EXPECT_FALSE(ui().removeButton->isEnabled());
    EXPECT_TRUE(avatarsShown(list()));  // the rows that stay keep their avatars

    // An account removed elsewhere leaves the list and the selection.
    select(list(), {"alice", "carol"});
    Twitter::removeAccount({"alice"});
    EXPECT_EQ(listed(list()), std::vector<std::string>{"carol"});
    EXPECT_EQ(selected(list()), std::vector<std::string>{"carol"});
    ui().removeButton->click();
    EXPECT_TRUE(stored().empty());
    EXPECT_EQ(list().count(), 0);
    EXPECT_FALSE(ui().removeButton->isEnabled());
    EXPECT_EQ(removed.notifications().size(), 3u);
}

TEST_F(AccountsPaneTest, ALateAvatarNeverLandsInTheRowAnotherAccountTookOver) {
    avatars->hold("alice");
    Twitter::saveAccounts({std::make_shared<TwitterAccount>("k1", "s1", "alice"),
                           std::make_shared<TwitterAccount>("k2", "s2", "bob")});
    ASSERT_EQ(listed(list()), (std::vector<std::string>{"alice", "bob"}));
    ASSERT_TRUE(test::processEventsUntil([&] {
        return avatars->requests("alice") == 1 &&
               test::centreColour(list().item(1)->icon()) == LoopbackAvatars::colourOf("bob");
    }));

    // Alice goes while her avatar is on its way; bob moves up into her row.
    Twitter::removeAccount({"alice"});
    ASSERT_EQ(listed(list()), std::vector<std::string>{"bob"});
    const int delivered = avatars->delivered();
    avatars->release("alice");
    ASSERT_TRUE(test::processEventsUntil([&] { return avatars->delivered() == delivered + 1; }));
    test::processPendingEvents();
    EXPECT_EQ(test::centreColour(list().item(0)->icon()), LoopbackAvatars::colourOf("bob"));

    // Added again, she gets her avatar afresh, in her own row.
    Twitter::saveAccounts({std::make_shared<TwitterAccount>("k2", "s2", "bob"),
                           std::make_shared<TwitterAccount>("k1", "s1", "alice")});
    pane<AccountsViewController>().model().updateAccounts();
    ASSERT_TRUE(test::processEventsUntil([&] { return avatarsShown(list()); }));
    EXPECT_EQ(avatars->requests("alice"), 2);
    EXPECT_EQ(avatars->requests("bob"), 1);
}

// The service's side of the logon: the application's consumer, a request
// token, and the access token of the account "alice".
struct LogonService {
    LogonService() : url(service.root()) {
        service.addConsumer(std::string(Twitter::consumerKey()), std::string(Twitter::consumerSecret()));
        // The access-token request is signed with the request token and its secret.
        service.addToken("request-token", "request-secret");
        service.routeStatic("POST", "/oauth/request_token", 200,
                            "oauth_token=request-token&oauth_token_secret=request-secret"
                            "&oauth_callback_confirmed=true",
                            "application/x-www-form-urlencoded");
        service.routeStatic(
            "POST", "/oauth/access_token", 200,
            "oauth_token=5678-alice&oauth_token_secret=alice-secret&user_id=5678&screen_name=alice",
            "application/x-www-form-urlencoded");
    }
    std::size_t count(const std::string& path) const {
        std::size_t n = 0;
        for (const auto& request : service.requests()) n += request.path == path ? 1 : 0;
        return n;
    }
    test::FakeService service;
    test::ScopedServiceURL url;
};

const std::string callback =
    std::string(Twitter::callbackURL) + "?oauth_token=request-token&oauth_verifier=verifier-1";

TEST_F(AccountsPaneTest, AnAccountAddedInTheBrowserComesBackThroughTheURLSchemeAndShowsEverywhere) {
    LogonService logon;
    // The shell on a private session bus, as the running application is.
    test::PrivateBus bus;
    const auto connection = SessionBus::connect(QString::fromStdString(bus.address()));
    ASSERT_NE(connection, nullptr);
    ApplicationService service(connection->connection());
    ASSERT_EQ(service.claim(), ApplicationService::Claim::owned);
    auto e = environment();
    e.applicationService = &service;
    delegate_ = std::make_unique<AppDelegate>(std::move(e));
    delegate_->applicationWillFinishLaunching();

    // The browser: the user allows Quillframe, and the service's page sends
    // the browser to the callback address, which the desktop hands to a new
    // "quillframe <url>", which passes it to the running instance.
    std::vector<std::string> opened;
    std::thread browser;
    test::ProcessResult handedOver;
    Chirp::setBrowserOpener([&](const std::string& url) {
        opened.push_back(url);
        browser = std::thread([&handedOver, environment = bus.environment()] {
            handedOver =
                test::runProcess({"gdbus", "call", "--session", "--dest", "com.brindlewick.quillframe",
                                  "--object-path", "/com/brindlewick/quillframe", "--method",
                                  "org.freedesktop.Application.Open", "['" + callback + "']", "{}"},
                                 environment);
        });
    });

    Twitter::saveAccounts({std::make_shared<TwitterAccount>("k2", "s2", "bob")});
    NotificationLog added(Twitter::accountsAddedNotification);
    ASSERT_EQ(listed(list()), std::vector<std::string>{"bob"});
    ui().addButton->click();
    EXPECT_TRUE(waitingShown());
    EXPECT_FALSE(ui().addButton->isEnabled());
    EXPECT_TRUE(ui().cancelButton->hasFocus() || QApplication::focusWidget() == nullptr);

    ASSERT_TRUE(test::processEventsUntil([&] { return !added.notifications().empty(); }));
    test::processPendingEvents();
    browser.join();
    EXPECT_EQ(handedOver.status, 0) << handedOver.error;
    ASSERT_EQ(opened,
              std::vector<std::string>{logon.service.root() + "/oauth/authorize?oauth_token=request-token"});

    // Stored last, announced to every observer with the account, listed and selected.
    EXPECT_EQ(stored(), (std::vector<std::string>{"bob", "alice"}));
    ASSERT_EQ(added.notifications().size(), 1u);
    EXPECT_EQ(std::any_cast<TwitterAccountPtr>(added.notifications()[0].object)->key, "5678-alice");
    EXPECT_EQ(listed(list()), (std::vector<std::string>{"bob", "alice"}));
    EXPECT_EQ(selected(list()), std::vector<std::string>{"alice"});
    EXPECT_TRUE(ui().removeButton->isEnabled());
    EXPECT_FALSE(waitingShown());
    EXPECT_TRUE(ui().addButton->isEnabled());
    EXPECT_TRUE(sheets->shown.empty());
    ASSERT_TRUE(test::processEventsUntil([&] { return avatarsShown(list()); }));

    // Both token requests were signed as the service expects.
    for (const auto& request : logon.service.requests()) {
        EXPECT_TRUE(request.authorized) << request.path << ": " << request.authorizationProblem;
        if (request.path == "/oauth/access_token") {
            EXPECT_EQ(request.oauthParameter("oauth_verifier"), "verifier-1");
        }
    }
    EXPECT_EQ(logon.count("/oauth/access_token"), 1u);
}

TEST_F(AccountsPaneTest, CancellingTheWaitIgnoresTheBrowsersLateAnswer) {
    LogonService logon;
    std::vector<std::string> opened;
    Chirp::setBrowserOpener([&](const std::string& url) { opened.push_back(url); });
    NotificationLog added(Twitter::accountsAddedNotification);

    ui().addButton->click();
    ASSERT_TRUE(test::processEventsUntil([&] { return !opened.empty(); }));
    EXPECT_TRUE(waitingShown());
    ui().cancelButton->click();
    EXPECT_FALSE(waitingShown());
    EXPECT_TRUE(ui().addButton->isEnabled());

    // The user goes on in the browser after all: the shell's URL handler
    // passes the callback on, and nothing comes of it.
    delegate().handleURLEvent(callback);
    test::processPendingEvents();
    EXPECT_EQ(logon.count("/oauth/access_token"), 0u);
    EXPECT_TRUE(added.notifications().empty());
    EXPECT_TRUE(stored().empty());
    EXPECT_TRUE(sheets->shown.empty());

    // A new attempt is not held up by the one given up.
    ui().addButton->click();
    ASSERT_TRUE(test::processEventsUntil([&] { return opened.size() == 2; }));
    delegate().handleURLEvent(callback);
    ASSERT_TRUE(test::processEventsUntil([&] { return !added.notifications().empty(); }));
    test::processPendingEvents();
    EXPECT_EQ(stored(), std::vector<std::string>{"alice"});
    EXPECT_FALSE(waitingShown());
}

TEST_F(AccountsPaneTest, ALogonThatFailsEndsTheWaitWithAnExplanation) {
    LogonService logon;
    logon.service.routeStatic("POST", "/oauth/request_token", 503,
                              "{\"errors\":[{\"code\":130,\"message\":\"Over capacity\"}]}");
    std::vector<std::string> printed;
    ScopedStandardOutputSink output([&](std::string_view line) { printed.emplace_back(line); });

    ui().addButton->click();
    EXPECT_TRUE(waitingShown());
    ASSERT_TRUE(test::processEventsUntil([&] { return !sheets->shown.empty(); }));
    EXPECT_FALSE(waitingShown());
    EXPECT_TRUE(ui().addButton->isEnabled());
    ASSERT_EQ(sheets->shown.size(), 1u);
    const Sheet& sheet = sheets->shown[0].sheet;
    EXPECT_EQ(sheet.style, Sheet::Style::warning);
    EXPECT_EQ(sheet.messageText, "The account could not be added.");
    EXPECT_TRUE(sheet.informativeText.contains("503")) << sheet.informativeText.toStdString();
    EXPECT_EQ(sheets->shown[0].window, pane<AccountsViewController>().window());
    EXPECT_EQ(printed.size(), 1u);  // the facade's line on standard output
    EXPECT_TRUE(stored().empty());
}

}  // namespace
}  // namespace qf
