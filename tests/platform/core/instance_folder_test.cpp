// Each running instance's own folder in the shared temporary folder, and the
// lock that tells a clean-up whether the instance that made it still runs.

#include "platform/core/instance_folder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/file_descriptor.h"
#include "platform/core/locations.h"
#include "platform/core/system_log.h"
#include "support/permission_bits.h"
#include "support/scoped_environment.h"
#include "support/temp_home.h"

namespace qf {
namespace {

namespace fs = std::filesystem;

mode_t modeOf(const fs::path& item) {
    struct stat info {};
    EXPECT_EQ(::lstat(item.c_str(), &info), 0) << item;
    return info.st_mode & 07777;
}

// Whether a process (this one, through an open file description of its own,
// counts as another) can take the lock of the folder's lock file now.
bool lockIsFree(const fs::path& folder) {
    const FileDescriptor lock(::open((folder / instanceLockFileName).c_str(), O_RDONLY | O_CLOEXEC));
    EXPECT_TRUE(lock.valid()) << folder;
    return ::flock(lock.get(), LOCK_EX | LOCK_NB) == 0;
}

TEST(InstanceFolder, TheProcessHoldsAPrivateFolderOfItsOwnInTheTemporaryFolderWhileItRuns) {
    const auto temporary = applicationTemporaryDirectory();
    ASSERT_TRUE(temporary);
    const mode_t previousMask = ::umask(0);  // private whatever the umask lets through
    const auto folder = instanceTemporaryDirectory();
    ::umask(previousMask);
    ASSERT_TRUE(folder);
    EXPECT_EQ(folder->parent_path(), *temporary);
    EXPECT_TRUE(folder->filename().string().starts_with("instance-")) << *folder;
    EXPECT_EQ(modeOf(*folder), 0700u);
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(*folder / instanceLockFileName)));
    EXPECT_EQ(modeOf(*folder / instanceLockFileName), 0600u);
    EXPECT_FALSE(lockIsFree(*folder));
    // The same folder for the process's life.
    EXPECT_EQ(instanceTemporaryDirectory(), folder);
    EXPECT_FALSE(lockIsFree(*folder));

    // Removed from outside (a clean-up that knows no locks): a new one, held
    // like the first.
    fs::remove_all(*folder);
    const auto next = instanceTemporaryDirectory();
    ASSERT_TRUE(next);
    EXPECT_NE(next, folder);
    EXPECT_EQ(next->parent_path(), *temporary);
    EXPECT_FALSE(lockIsFree(*next));

    // Another temporary folder (the runtime folder changed): a folder there,
    // and the one before is let go.
    const fs::path runtime = test::freshFolder("instance-folder/runtime");
    test::ScopedEnvironment environment;
    environment.set("XDG_RUNTIME_DIR", runtime.string());
    const auto moved = instanceTemporaryDirectory();
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->parent_path(), runtime / applicationFolderName);
    EXPECT_FALSE(lockIsFree(*moved));
    EXPECT_TRUE(lockIsFree(*next));

    // No temporary folder, no folder of its own.
    environment.set("XDG_RUNTIME_DIR", (runtime / "gone").string());
    EXPECT_EQ(instanceTemporaryDirectory(), std::nullopt);
}

// Without a runtime folder, the temporary folder's name is one in the folder
// every user shares, and another user may have taken it first: what stands
// there is left alone, and the instance makes a private folder of its own
// beside it, kept for the process's life.
TEST(InstanceFolder, WhereAnotherUserTookTheFallbacksNameTheInstancesFolderIsMadeBesideIt) {
    const fs::path root = test::freshFolder("instance-folder/taken");
    const fs::path elsewhere = root / "elsewhere";
    fs::create_directories(elsewhere);
    fs::permissions(elsewhere, fs::perms::all);
    struct Case {
        const char* what;
        std::function<void(const fs::path& place)> take;
    };
    std::vector<Case> cases = {
        {"a link", [&](const fs::path& place) { fs::create_directory_symlink(elsewhere, place); }},
        {"a dangling link", [&](const fs::path& place) { fs::create_symlink(root / "nothing", place); }},
        {"a file", [](const fs::path& place) { std::ofstream(place) << "x"; }},
    };
    if (::geteuid() == 0) {
        cases.push_back({"another user's folder",
                         [](const fs::path& place) { ASSERT_TRUE(test::makeAnotherUsersFolder(place)); }});
    }
    test::ScopedEnvironment environment;
    environment.set("XDG_RUNTIME_DIR", std::nullopt);
    std::vector<std::string> logged;
    const ScopedSystemLogSink log([&](std::string_view line) { logged.emplace_back(line); });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path shared = root / c.what;
        fs::create_directories(shared);
        environment.set("TMPDIR", shared.string());
        const fs::path name = shared / ("com.brindlewick.quillframe-" + std::to_string(::geteuid()));
        ASSERT_EQ(fallbackTemporaryDirectoryName(), name);
        c.take(name);
        struct stat taken {};
        ASSERT_EQ(::lstat(name.c_str(), &taken), 0);
        logged.clear();

        const auto folder = instanceTemporaryDirectory();
        ASSERT_TRUE(folder);
        EXPECT_EQ(folder->parent_path(), shared);
        EXPECT_TRUE(isBesideFallbackFolderName(folder->filename().string(), name)) << *folder;
        struct stat made {};
        ASSERT_EQ(::lstat(folder->c_str(), &made), 0);
        EXPECT_TRUE(S_ISDIR(made.st_mode));
        EXPECT_EQ(made.st_uid, ::geteuid());
        EXPECT_EQ(modeOf(*folder), 0700u);
        EXPECT_FALSE(lockIsFree(*folder));
        ASSERT_EQ(logged.size(), 1u);
        EXPECT_NE(logged.front().find(name.string()), std::string::npos) << logged.front();
        EXPECT_NE(logged.front().find(folder->string()), std::string::npos) << logged.front();

        // What stood there is as it was, and so is what a link led to.
        struct stat after {};
        ASSERT_EQ(::lstat(name.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, taken.st_ino);
        EXPECT_EQ(after.st_uid, taken.st_uid);
        EXPECT_EQ(after.st_mode, taken.st_mode);
        EXPECT_TRUE(fs::is_empty(elsewhere));
        EXPECT_EQ(modeOf(elsewhere), 0777u);

        // The same folder for the process's life, also once the name is free again.
        EXPECT_EQ(instanceTemporaryDirectory(), folder);
        fs::remove_all(name);
        EXPECT_EQ(instanceTemporaryDirectory(), folder);
        EXPECT_FALSE(fs::exists(fs::symlink_status(name)));
    }
}

// What a clean-up learns of a folder: an instance's that runs (its lock held
// elsewhere), an ended instance's (the clean-up holds the lock while it
// removes the folder), or no instance's at all.
TEST(InstanceFolder, ACleanUpTakesOnlyTheLockThatNoProcessHolds) {
    const fs::path root = test::freshFolder("instance-folder/states");
    const auto lockFile = [](const fs::path& folder) {
        fs::create_directories(folder);
        std::ofstream(folder / instanceLockFileName) << "";
    };
    struct Case {
        const char* what;
        std::function<void(const fs::path& folder)> make;
        InstanceFolderState state;
    };
    std::optional<FileDescriptor> held;
    const Case cases[] = {
        {"an ended instance's", lockFile, InstanceFolderState::ended},
        {"a running instance's",
         [&](const fs::path& folder) {
             lockFile(folder);
             held.emplace(::open((folder / instanceLockFileName).c_str(), O_RDONLY | O_CLOEXEC));
             ASSERT_EQ(::flock(held->get(), LOCK_EX | LOCK_NB), 0);
         },
         InstanceFolderState::live},
        {"no lock file", [](const fs::path& folder) { fs::create_directories(folder); },
         InstanceFolderState::notInstance},
        {"a folder in the lock file's place",
         [](const fs::path& folder) { fs::create_directories(folder / instanceLockFileName); },
         InstanceFolderState::notInstance},
        {"a link in the lock file's place",
         [&](const fs::path& folder) {
             lockFile(root / "elsewhere");
             fs::create_directories(folder);
             fs::create_symlink(root / "elsewhere" / instanceLockFileName, folder / instanceLockFileName);
         },
         InstanceFolderState::notInstance},
        {"a pipe in the lock file's place",
         [](const fs::path& folder) {
             fs::create_directories(folder);
             ASSERT_EQ(::mkfifo((folder / instanceLockFileName).c_str(), 0600), 0);
         },
         InstanceFolderState::notInstance},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path folder = root / c.what;
        c.make(folder);
        const FileDescriptor opened(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        ASSERT_TRUE(opened.valid());
        bool ran = false;
        const InstanceFolderState state = lockEndedInstanceFolder(opened.get(), [&] {
            ran = true;
            // Nobody else takes the lock meanwhile.
            EXPECT_FALSE(lockIsFree(folder));
        });
        EXPECT_EQ(state, c.state);
        EXPECT_EQ(ran, c.state == InstanceFolderState::ended);
        if (c.state == InstanceFolderState::ended) {
            EXPECT_TRUE(lockIsFree(folder));  // let go after
        }
    }
}

}  // namespace
}  // namespace qf
