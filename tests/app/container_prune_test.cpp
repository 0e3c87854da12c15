#include "app/container_prune.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "support/dated_items.h"
#include "support/temp_home.h"

namespace qf {
namespace {

namespace fs = std::filesystem;
using SystemClock = std::chrono::system_clock;
using namespace std::chrono_literals;

const SystemClock::time_point now = SystemClock::time_point(std::chrono::seconds(1700000000));
const SystemClock::time_point cutoff = now - containerItemLifetime;

class ContainerPruneTest : public ::testing::Test {
protected:
    // A home of the test's own: the application's real container is other
    // tests' business, and nothing of theirs is in the way here.
    const fs::path root = test::freshFolder("container-prune");
    const fs::path container = root / "data" / "K7QWR2MPX4.com.brindlewick.quillFrame";
    const fs::path outside = root / "outside";
};

TEST_F(ContainerPruneTest, OnlyWhatIsOldThroughAndThroughGoes) {
    const auto old = cutoff - 1s;
    const auto recent = cutoff + 1s;
    test::makeDatedItems(outside, {{"keep.mov", old}, {"folder/inside.mov", old}});
    test::makeDatedItems(container, {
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

    EXPECT_EQ(test::folderContents(container), (std::set<std::string>{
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
    EXPECT_EQ(test::folderContents(outside),
              (std::set<std::string>{"keep.mov", "folder", "folder/inside.mov"}));
}

TEST_F(ContainerPruneTest, NothingButTheDedicatedContainerIsEverPruned) {
    const auto old = cutoff - 1h;
    const fs::path elsewhere = root / "Documents";
    test::makeDatedItems(elsewhere, {{"precious.mov", old}});
    pruneContainer(elsewhere, cutoff);
    EXPECT_EQ(test::folderContents(elsewhere), std::set<std::string>{"precious.mov"});

    // A link standing in the container's place is not followed either.
    const fs::path realGroup = root / "real" / "K7QWR2MPX4.com.brindlewick.quillFrame";
    test::makeDatedItems(realGroup, {{"old.mov", old}});
    fs::create_directories(container.parent_path());
    fs::create_directory_symlink(realGroup, container);
    pruneContainer(container, cutoff);
    EXPECT_EQ(test::folderContents(realGroup), std::set<std::string>{"old.mov"});

    // A missing container is nothing to do.
    pruneContainer(root / "none" / "K7QWR2MPX4.com.brindlewick.quillFrame", cutoff);
}

}  // namespace
}  // namespace qf
