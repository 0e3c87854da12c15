#include "app/container_prune.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "support/temp_home.h"

namespace qf {
namespace {

namespace fs = std::filesystem;
using SystemClock = std::chrono::system_clock;
using namespace std::chrono_literals;

const SystemClock::time_point now = SystemClock::time_point(std::chrono::seconds(1700000000));
const SystemClock::time_point cutoff = now - containerItemLifetime;

// Sets an item's own modification time (a link's, not its target's).
void setDate(const fs::path& item, SystemClock::time_point when) {
    const auto since = when.time_since_epoch();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since);
    const timespec times[2] = {
        {seconds.count(), 0},
        {seconds.count(),
         static_cast<long>(std::chrono::duration_cast<std::chrono::nanoseconds>(since - seconds).count())}};
    ASSERT_EQ(::utimensat(AT_FDCWD, item.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << item;
}

// Everything below folder, as relative paths, links not followed.
std::set<std::string> contents(const fs::path& folder) {
    std::set<std::string> names;
    for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it) {
        names.insert(it->path().lexically_relative(folder).string());
    }
    return names;
}

class ContainerPruneTest : public ::testing::Test {
protected:
    // Builds the items (a trailing "/" makes a folder; " -> " a link), then
    // dates them all, so that making an item never changes a date set before.
    void build(const fs::path& root,
               const std::vector<std::pair<std::string, SystemClock::time_point>>& items) {
        for (const auto& [spec, date] : items) {
            const auto arrow = spec.find(" -> ");
            const fs::path item = root / spec.substr(0, arrow);
            fs::create_directories(item.parent_path());
            if (arrow != std::string::npos) {
                fs::create_symlink(spec.substr(arrow + 4), item);
            } else if (spec.ends_with('/')) {
                fs::create_directories(item);
            } else {
                std::ofstream(item) << "x";
            }
        }
        for (const auto& [spec, date] : items) {
            const std::string name = spec.substr(0, spec.find(" -> "));
            setDate(root / (name.ends_with('/') ? name.substr(0, name.size() - 1) : name), date);
        }
    }

    // A home of the test's own: the application's real container is other
    // tests' business, and nothing of theirs is in the way here.
    const fs::path root = test::freshFolder("container-prune");
    const fs::path container = root / "data" / "K7QWR2MPX4.com.brindlewick.quillFrame";
    const fs::path outside = root / "outside";
};

TEST_F(ContainerPruneTest, OnlyWhatIsOldThroughAndThroughGoes) {
    const auto old = cutoff - 1s;
    const auto recent = cutoff + 1s;
    build(outside, {{"keep.mov", old}, {"folder/inside.mov", old}});
    build(container, {
                         {"defaults.plist", recent},
                         // A history the migration could not move waits for the next launch.
                         {"history.plist", old},
                         {"old-tree/history.plist", old},
                         {"old.mp4", old},
                         {"just-old.mp4", cutoff - 1ns},
                         {"at-the-cutoff.mp4", cutoff},
                         {".hidden", old},
                         {"old-tree/", old},
                         {"old-tree/a.mov", old},
                         {"old-tree/deeper/", old},
                         {"old-tree/deeper/b.mov", old},
                         // An old folder with one recent file keeps that file and itself.
                         {"mixed/", old},
                         {"mixed/old.mov", old},
                         {"mixed/recent.mov", recent},
                         {"mixed/sub/", old},
                         {"mixed/sub/recent.mov", recent},
                         // A recent folder loses only its old items.
                         {"fresh/", recent},
                         {"fresh/old.mov", old},
                         // Links go by their own date; what they point at is never touched.
                         {"old-link -> " + (outside / "folder").string(), old},
                         {"old-file-link -> " + (outside / "keep.mov").string(), old},
                         {"recent-link -> " + (outside / "folder").string(), recent},
                     });
    pruneContainer(container, cutoff);

    EXPECT_EQ(contents(container), (std::set<std::string>{
                                       "defaults.plist",
                                       "history.plist",
                                       "at-the-cutoff.mp4",
                                       "mixed",
                                       "mixed/recent.mov",
                                       "mixed/sub",
                                       "mixed/sub/recent.mov",
                                       "fresh",
                                       "recent-link",
                                   }));
    EXPECT_EQ(contents(outside), (std::set<std::string>{"keep.mov", "folder", "folder/inside.mov"}));
}

TEST_F(ContainerPruneTest, NothingButTheDedicatedContainerIsEverPruned) {
    const auto old = cutoff - 1h;
    const fs::path elsewhere = root / "Documents";
    build(elsewhere, {{"precious.mov", old}});
    pruneContainer(elsewhere, cutoff);
    EXPECT_EQ(contents(elsewhere), std::set<std::string>{"precious.mov"});

    // A link standing in the container's place is not followed either.
    const fs::path realGroup = root / "real" / "K7QWR2MPX4.com.brindlewick.quillFrame";
    build(realGroup, {{"old.mov", old}});
    fs::create_directories(container.parent_path());
    fs::create_directory_symlink(realGroup, container);
    pruneContainer(container, cutoff);
    EXPECT_EQ(contents(realGroup), std::set<std::string>{"old.mov"});

    // A missing container is nothing to do.
    pruneContainer(root / "none" / "K7QWR2MPX4.com.brindlewick.quillFrame", cutoff);
}

}  // namespace
}  // namespace qf
