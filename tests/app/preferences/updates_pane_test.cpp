// The updates pane: its controls show the updater's settings as the defaults
// hold them and write what the user picks back; "Check Now" asks the feed and
// shows the outcome; a build without a feed says so with its controls off;
// the automatic checks the launch starts follow the same settings.

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

#include "app/preferences/preferences_fixture.h"
#include "app/preferences/software_updates_view_controller.h"
#include "app/update_feed.h"
#include "support/manual_clock_scope.h"
#include "support/qt/event_loop.h"
#include "ui_software_updates_view.h"

namespace qf {
namespace {

using namespace std::chrono_literals;
using test::PreferencesTest;

class UpdatesPaneTest : public PreferencesTest {
protected:
    void SetUp() override {
        PreferencesTest::SetUp();
        for (const char* key :
             {Updater::automaticChecksKey, Updater::checkIntervalKey, Updater::lastCheckKey}) {
            defaults->removeObject(key);
        }
        feed.answer(200, test::appcast(test::appcastItem("1.3.0", "https://example.org/quillframe/1.3.0")));
    }
    void TearDown() override {
        for (const char* key :
             {Updater::automaticChecksKey, Updater::checkIntervalKey, Updater::lastCheckKey}) {
            defaults->removeObject(key);
        }
        PreferencesTest::TearDown();
    }

    // The delegate reading the loopback feed (or none).
    void useFeed(bool withFeed = true) {
        delegate_ = std::make_unique<AppDelegate>(environment(withFeed ? feed.url() : std::string()));
    }
    const Ui::SoftwareUpdatesView& ui() { return pane<SoftwareUpdatesViewController>().ui(); }

    // The user presses a key on the interval menu, as on a closed combo box.
    void press(QWidget* widget, Qt::Key key) {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(widget, &event);
    }

    const std::shared_ptr<UserDefaults> defaults = UserDefaults::standard();
    test::UpdateFeedServer feed;
};

TEST_F(UpdatesPaneTest, TheControlsShowTheStoredSettingsAndWriteTheUsersChoiceBack) {
    useFeed();
    // Nothing stored: automatic checks, daily.
    EXPECT_TRUE(ui().automaticCheckBox->isChecked());
    EXPECT_EQ(ui().intervalComboBox->currentText(), "Daily");
    EXPECT_EQ(ui().intervalComboBox->count(), 4);
    EXPECT_FALSE(ui().noFeedLabel->isVisibleTo(ui().noFeedLabel->window()));

    // The user turns automatic checks off: the interval no longer applies.
    ui().automaticCheckBox->click();
    EXPECT_EQ(defaults->objectForKey(Updater::automaticChecksKey), PropertyValue(false));
    EXPECT_FALSE(ui().intervalComboBox->isEnabled());
    EXPECT_FALSE(ui().intervalLabel->isEnabled());
    EXPECT_TRUE(ui().checkNowButton->isEnabled());

    // On again, and every week, then every month, by keyboard.
    ui().automaticCheckBox->click();
    EXPECT_EQ(defaults->objectForKey(Updater::automaticChecksKey), PropertyValue(true));
    ASSERT_TRUE(ui().intervalComboBox->isEnabled());
    press(ui().intervalComboBox, Qt::Key_Down);
    EXPECT_EQ(ui().intervalComboBox->currentText(), "Weekly");
    EXPECT_EQ(defaults->integerForKey(Updater::checkIntervalKey), 604800);
    press(ui().intervalComboBox, Qt::Key_Down);
    EXPECT_EQ(defaults->integerForKey(Updater::checkIntervalKey), 2629800);
    EXPECT_EQ(delegate().updater()->updateCheckInterval(), Updater::monthly);
}

TEST_F(UpdatesPaneTest, SettingsStoredElsewhereShowWhenThePaneComesIntoView) {
    useFeed();
    struct Case {
        std::optional<std::int64_t> stored;  // "updateCheckInterval"; none: not stored
        bool automatic;
        const char* shown;
    };
    const Case cases[] = {
        {std::nullopt, true, "Daily"}, {3600, false, "Hourly"},     {60, true, "Hourly"},
        {172800, true, "Daily"},       {604800, false, "Weekly"},   {1209600, true, "Weekly"},
        {2629800, true, "Monthly"},    {31557600, true, "Monthly"},
    };
    for (const Case& c : cases) {
        if (c.stored) {
            defaults->set(Updater::checkIntervalKey, *c.stored);
        } else {
            defaults->removeObject(Updater::checkIntervalKey);
        }
        defaults->set(Updater::automaticChecksKey, c.automatic);
        delegate().openPreferences("accounts");
        delegate().openPreferences("updates");
        EXPECT_EQ(ui().intervalComboBox->currentText(), c.shown) << c.stored.value_or(-1);
        EXPECT_EQ(ui().automaticCheckBox->isChecked(), c.automatic) << c.stored.value_or(-1);
        EXPECT_EQ(ui().intervalComboBox->isEnabled(), c.automatic) << c.stored.value_or(-1);
    }
    // Showing a setting writes nothing.
    EXPECT_EQ(defaults->integerForKey(Updater::checkIntervalKey), 31557600);
}

TEST_F(UpdatesPaneTest, CheckNowAsksTheFeedAndShowsTheOutcome) {
    useFeed();
    // The check runs on; meanwhile the pane shows it, and a second press waits.
    ui().checkNowButton->click();
    EXPECT_FALSE(ui().checkNowButton->isEnabled());
    EXPECT_TRUE(ui().checkingLabel->isVisibleTo(ui().checkingLabel->window()));
    ASSERT_TRUE(test::processEventsUntil([&] { return !sheets->shown.empty(); }));
    EXPECT_EQ(sheets->shown[0].sheet.messageText, "A new version of Quillframe is available.");
    EXPECT_EQ(sheets->shown[0].sheet.informativeText,
              "Quillframe 1.3.0 is available; you have 1.2.0. Would you like to see its page?");
    EXPECT_EQ(sheets->shown[0].window, pane<SoftwareUpdatesViewController>().window());
    EXPECT_TRUE(ui().checkNowButton->isEnabled());
    EXPECT_FALSE(ui().checkingLabel->isVisible());
    EXPECT_TRUE(defaults->objectForKey(Updater::lastCheckKey));

    feed.answer(200, test::appcast(test::appcastItem("1.2.0", "https://example.org/quillframe/1.2.0")));
    ui().checkNowButton->click();
    ASSERT_TRUE(test::processEventsUntil([&] { return sheets->shown.size() == 2; }));
    EXPECT_EQ(sheets->shown[1].sheet.messageText, "Quillframe is up to date.");

    feed.answer(500, "down");
    ui().checkNowButton->click();
    ASSERT_TRUE(test::processEventsUntil([&] { return sheets->shown.size() == 3; }));
    EXPECT_EQ(sheets->shown[2].sheet.style, Sheet::Style::warning);
    EXPECT_EQ(sheets->shown[2].sheet.informativeText, "The update feed answered with HTTP status 500.");
    EXPECT_EQ(feed.requests, 3);
}

TEST_F(UpdatesPaneTest, WithoutAFeedThePaneSaysSoAndItsControlsAreOff) {
    useFeed(false);
    EXPECT_TRUE(ui().noFeedLabel->isVisibleTo(ui().noFeedLabel->window()));
    EXPECT_TRUE(ui().noFeedLabel->text().contains("no update feed"));
    EXPECT_FALSE(ui().automaticCheckBox->isEnabled());
    EXPECT_FALSE(ui().automaticCheckBox->isChecked());
    EXPECT_FALSE(ui().intervalComboBox->isEnabled());
    EXPECT_FALSE(ui().checkNowButton->isEnabled());
    test::processPendingEvents();
    EXPECT_EQ(feed.requests, 0);
    EXPECT_TRUE(sheets->shown.empty());
}

TEST_F(UpdatesPaneTest, TheLaunchStartsAutomaticChecksThatFollowThePane) {
    test::ManualClockScope clock;
    delegate_ = std::make_unique<AppDelegate>(environment(feed.url()));
    delegate_->applicationWillFinishLaunching();
    delegate_->applicationDidFinishLaunching();

    // Never checked before: at once, and a newer version is offered.
    ASSERT_TRUE(test::processEventsUntil([&] { return !sheets->shown.empty(); }));
    EXPECT_EQ(sheets->shown[0].sheet.messageText, "A new version of Quillframe is available.");
    EXPECT_EQ(feed.requests, 1);

    // Turned off in the pane: no check comes any more.
    ui().automaticCheckBox->click();
    clock.clock->advance(std::chrono::hours(24 * 40));
    test::processEventsUntil([] { return false; }, 100ms);
    EXPECT_EQ(feed.requests, 1);
}

}  // namespace
}  // namespace qf
