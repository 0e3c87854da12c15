// The watch on the settings file: what another instance of the application
// (a process of its own) writes there is taken in and told as soon as it is
// written, again and again, also through a link into a dotfiles folder.

#include "platform/qt/user_defaults_watch.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/core/notification_center.h"
#include "platform/core/user_defaults.h"
#include "support/qt/event_loop.h"
#include "support/shared_files_peer/shared_files_peer_process.h"
#include "support/temp_home.h"

namespace qf {
namespace {

namespace fs = std::filesystem;
using Changes = UserDefaults::ChangesElsewhere;

// What the watched defaults told of changes made elsewhere.
class ToldChanges {
public:
    explicit ToldChanges(NotificationCenter& center) {
        center.addObserverForName(std::string(UserDefaults::didChangeNotification),
                                  [this](const Notification& n) {
                                      const auto info = n.userInfo.find(UserDefaults::changesElsewhereKey);
                                      if (info != n.userInfo.end())
                                          told_.push_back(std::any_cast<Changes>(info->second));
                                  });
    }
    // Waits (serving events) until count changes have been told.
    bool waitFor(std::size_t count) const {
        return test::processEventsUntil([&] { return told_.size() >= count; });
    }
    const std::vector<Changes>& told() const { return told_; }

private:
    std::vector<Changes> told_;
};

TEST(UserDefaultsWatch, WhatAnotherInstanceWritesIsTakenInAsSoonAsItIsWritten) {
    struct Case {
        const char* name;
        bool linked;
    };
    for (const Case c : {Case{"the file itself", false}, Case{"a link into a dotfiles folder", true}}) {
        SCOPED_TRACE(c.name);
        const fs::path folder =
            test::freshFolder(std::string("watched-defaults-") + (c.linked ? "linked" : "plain"));
        const fs::path file = folder / "config" / "settings.plist";
        fs::create_directories(file.parent_path());
        if (c.linked) {
            fs::create_directories(folder / "dotfiles");
            fs::create_symlink(folder / "dotfiles" / "settings.plist", file);
        }
        NotificationCenter center;
        const ToldChanges changes(center);
        const auto defaults = std::make_shared<UserDefaults>(file, center);
        defaults->set("lastAccount", "alice");
        const UserDefaultsWatch watch(defaults);

        test::SharedFilesPeer other(file);
        EXPECT_EQ(other.ask("set lastAccount bob"), "done");
        ASSERT_TRUE(changes.waitFor(1));
        EXPECT_EQ(changes.told()[0], (Changes{{"lastAccount", {"alice", "bob"}}}));
        EXPECT_EQ(defaults->stringForKey("lastAccount"), "bob");

        // The file written replaced the one watched: the new one is watched too.
        EXPECT_EQ(other.ask("set bitRate15 1"), "done");
        ASSERT_TRUE(changes.waitFor(2));
        EXPECT_EQ(changes.told()[1], (Changes{{"bitRate15", {std::nullopt, "1"}}}));
        EXPECT_EQ(changes.told().size(), 2u);
        EXPECT_TRUE(fs::is_symlink(file) == c.linked);
    }
}

}  // namespace
}  // namespace qf
