#include "app/temporary_cleanup.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/file_descriptor.h"
#include "platform/core/instance_folder.h"
#include "support/dated_items.h"
#include "support/process.h"
#include "support/scoped_environment.h"
#include "support/temp_home.h"

namespace qf {
namespace {

namespace fs = std::filesystem;
using SystemClock = std::chrono::system_clock;
using namespace std::chrono_literals;

class TemporaryCleanupTest : public ::testing::Test {
protected:
    const fs::path root = test::freshFolder("temporary-cleanup");
    const fs::path folder = root / "runtime" / "com.brindlewick.quillframe";
    const fs::path outside = root / "outside";
    const SystemClock::time_point launch = SystemClock::now();
};

// Every instance, of whichever session bus, keeps its files in a folder of its
// own that it holds locked while it runs: such a folder goes whole once its
// instance has ended, and stays whole while it runs, however old its files
// are. What no instance locks (an older version's, whose instance may still
// run) goes only when it is old and no process has it open.
TEST_F(TemporaryCleanupTest, EndedInstancesFoldersGoLiveOnesStayAndTheRestGoesOnlyWhenOldAndClosed) {
    const auto old = launch - 1h;
    test::makeDatedItems(outside, {{"keep.mov", old}, {"folder/inside.mov", old}, {"linked.mov", old}});
    // What an instance's folder holds: its lock file, movies, a folder of renders.
    const std::vector<fs::path> instanceItems = {".lock", "export.mp4", "quillframe-clip.mov", "renders",
                                                 "renders/a.mov"};
    const auto makeInstanceFolder = [&](const std::string& name, SystemClock::time_point when) {
        std::vector<std::pair<std::string, SystemClock::time_point>> items;
        for (const fs::path& item : instanceItems) {
            items.emplace_back((name / item).string() + (item == "renders" ? "/" : ""), when);
        }
        test::makeDatedItems(folder, items);
    };
    // An ended instance's files go however new they are, also one still open.
    makeInstanceFolder("instance-ended", launch);
    // The locks of running instances: another process's, and one held here
    // through an open file description of its own.
    makeInstanceFolder("instance-elsewhere", old);
    makeInstanceFolder("instance-here", old);
    test::makeDatedItems(folder, {
                                     {"cut-short.mp4", old},
                                     {"since-the-launch.mp4", launch},
                                     {"open.mp4", old},
                                     {"quillframe-clip.mov", old},
                                     {"renders/", old},
                                     {"renders/a.mov", old},
                                     {"busy/", old},
                                     {"busy/open.mov", old},
                                     {".hidden", old},
                                     // Links go as themselves: what they name stays.
                                     {"file-link -> " + (outside / "keep.mov").string(), old},
                                     {"folder-link -> " + (outside / "folder").string(), old},
                                 });
    fs::create_hard_link(outside / "linked.mov", folder / "hard.mov");
    const FileDescriptor open(::open((folder / "open.mp4").c_str(), O_RDONLY | O_CLOEXEC));
    const FileDescriptor busy(::open((folder / "busy" / "open.mov").c_str(), O_RDONLY | O_CLOEXEC));
    const FileDescriptor ended(
        ::open((folder / "instance-ended" / "export.mp4").c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(open.valid() && busy.valid() && ended.valid());

    const auto elsewhere = test::ChildProcess::start(
        {"flock", "--exclusive", "--close", (folder / "instance-elsewhere/.lock").string(), "cat"}, {},
        test::ChildProcess::Input::pipe);
    ASSERT_NE(elsewhere, nullptr);
    ASSERT_TRUE(elsewhere->writeLine("locked?"));
    ASSERT_EQ(elsewhere->readLine(), "locked?");  // cat runs once flock holds the lock
    const FileDescriptor here(::open((folder / "instance-here/.lock").c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_EQ(::flock(here.get(), LOCK_EX | LOCK_NB), 0);

    // This process's own folder there, with an export older than the launch.
    test::ScopedEnvironment environment;
    environment.set("XDG_RUNTIME_DIR", (root / "runtime").string());
    const auto own = instanceTemporaryDirectory();
    ASSERT_TRUE(own);
    ASSERT_EQ(own->parent_path(), folder);
    test::makeDatedItems(*own, {{"export.mp4", old}});

    cleanTemporaryFolder(folder, launch);

    std::set<std::string> left = {"since-the-launch.mp4", "open.mp4", "busy", "busy/open.mov"};
    for (const fs::path name : {"instance-elsewhere", "instance-here"}) {
        left.insert(name);
        for (const fs::path& item : instanceItems) left.insert((name / item).string());
    }
    const std::string ownName = own->filename().string();
    left.insert({ownName, ownName + "/.lock", ownName + "/export.mp4"});
    EXPECT_EQ(test::folderContents(folder), left);
    EXPECT_EQ(test::folderContents(outside),
              (std::set<std::string>{"keep.mov", "folder", "folder/inside.mov", "linked.mov"}));
    EXPECT_EQ(test::readFile(outside / "linked.mov"), "x");
}

// The clean-up's own look into a folder does not count as a process having
// it open, also when the folder is the first old item it meets.
TEST_F(TemporaryCleanupTest, AnOldFolderNoInstanceLocksGoesAlsoWhenItIsTheFirstItemLookedAt) {
    const auto old = launch - 1h;
    test::makeDatedItems(folder, {{"older-version/", old}, {"older-version/export.mp4", old}});
    cleanTemporaryFolder(folder, launch);
    EXPECT_EQ(test::folderContents(folder), std::set<std::string>{});
}

TEST_F(TemporaryCleanupTest, NothingButTheApplicationsTemporaryFolderIsSwept) {
    const auto old = launch - 1h;
    const fs::path videos = root / "Videos";
    test::makeDatedItems(videos, {{"precious.mov", old}, {"ended/.lock", old}});
    // A link in the folder's place is not followed either.
    test::makeDatedItems(root / "elsewhere", {{"precious.mov", old}, {"ended/.lock", old}});
    fs::create_directories(folder.parent_path());
    fs::create_directory_symlink(root / "elsewhere", folder);
    cleanTemporaryFolder(videos, launch);
    cleanTemporaryFolder(folder, launch);
    cleanTemporaryFolder(root / "missing" / "com.brindlewick.quillframe", launch);
    const std::set<std::string> all = {"precious.mov", "ended", "ended/.lock"};
    EXPECT_EQ(test::folderContents(videos), all);
    EXPECT_EQ(test::folderContents(root / "elsewhere"), all);
}

// Without a runtime folder another user may have taken the application's
// temporary folder's name in the shared temporary folder: each instance then
// made a private folder of its own beside that name. Those of ended instances
// go, with their names; a live instance's stays, and so does whatever is not
// this user's private folder of that name, whoever's it is.
TEST_F(TemporaryCleanupTest, FoldersMadeBesideATakenFallbackGoOnlyWhenTheyAreTheUsersOwnAndEnded) {
    const auto old = launch - 1h;
    const fs::path shared = root / "tmp";
    const std::string fallbackName = "com.brindlewick.quillframe-" + std::to_string(::geteuid());
    const fs::path fallback = shared / fallbackName;
    const auto beside = [&](const std::string& suffix) { return fallbackName + "-" + suffix; };
    test::makeDatedItems(outside, {{"ended/.lock", old}, {"ended/export.mp4", old}});
    const std::vector<std::string> instanceItems = {".lock", "export.mp4", "renders/", "renders/a.mov"};
    struct Entry {
        std::string name;
        std::vector<std::string> items;
        SystemClock::time_point when;
        mode_t mode;
        bool goes;
    };
    std::vector<Entry> entries = {
        {beside("ended1"), instanceItems, launch, 0700, true},
        {beside("Ab3xYz"), instanceItems, old, 0700, true},
        {beside("live01"), instanceItems, old, 0700, false},
        // An instance that had not locked its folder yet, and what a clean-up
        // cut short left: what no instance locks goes only when old and closed.
        {beside("nolock"), {"export.mp4"}, old, 0700, true},
        {beside("fresh1"), {}, launch, 0700, false},
        // Not this user's private folder of that name.
        {beside("opened"), instanceItems, old, 0755, false},
        {beside("ended"), instanceItems, old, 0700, false},
        {beside("ended12"), instanceItems, old, 0700, false},
        {beside("ended!"), instanceItems, old, 0700, false},
        {fallbackName + "0-ended1", instanceItems, old, 0700, false},
        {"com.brindlewick.quillframe-65534-ended1", instanceItems, old, 0700, false},
        {fallbackName, instanceItems, old, 0700, false},
    };
    for (const Entry& entry : entries) {
        std::vector<std::pair<std::string, SystemClock::time_point>> items = {{entry.name + "/", entry.when}};
        for (const std::string& item : entry.items) items.emplace_back(entry.name + "/" + item, entry.when);
        test::makeDatedItems(shared, items);
        fs::permissions(shared / entry.name, static_cast<fs::perms>(entry.mode));
        test::setModificationDate(shared / entry.name, entry.when);
    }
    test::makeDatedItems(
        shared, {{beside("link01") + " -> " + (outside / "ended").string(), old}, {beside("file01"), old}});
    const FileDescriptor live(::open((shared / beside("live01") / ".lock").c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_EQ(::flock(live.get(), LOCK_EX | LOCK_NB), 0);
    if (::geteuid() == 0) {
        // Another user's folder of this user's name, ended and private.
        test::makeDatedItems(shared, {{beside("theirs") + "/.lock", old}});
        fs::permissions(shared / beside("theirs"), fs::perms::owner_all);
        ASSERT_EQ(::chown((shared / beside("theirs")).c_str(), 65534, 65534), 0);
        entries.push_back({beside("theirs"), {".lock"}, old, 0700, false});
    }

    cleanFoldersBesideFallback(fallback, launch);

    std::set<std::string> left = {beside("link01"), beside("file01")};
    for (const Entry& entry : entries) {
        if (entry.goes) continue;
        left.insert(entry.name);
        for (const std::string& item : entry.items) {
            left.insert(entry.name + "/" + (item.ends_with('/') ? item.substr(0, item.size() - 1) : item));
        }
    }
    EXPECT_EQ(test::folderContents(shared), left);
    EXPECT_EQ(test::folderContents(outside),
              (std::set<std::string>{"ended", "ended/.lock", "ended/export.mp4"}));

    // Only beside a name of the application's.
    cleanFoldersBesideFallback(shared / "Videos", launch);
    cleanFoldersBesideFallback(outside / fallbackName, launch);
    EXPECT_EQ(test::folderContents(outside),
              (std::set<std::string>{"ended", "ended/.lock", "ended/export.mp4"}));
}

}  // namespace
}  // namespace qf
