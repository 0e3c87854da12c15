// The lock that instances in two sessions of the user take to update a file
// they share: it excludes other holders until it ends, no program started
// meanwhile keeps it, its lock file stays, and whatever else stands at the
// lock file's name is never followed, waited on or used.

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include "platform/core/file_descriptor.h"
#include "platform/core/shared_file.h"
#include "platform/core/system_log.h"
#include "support/named_pipe.h"
#include "support/process.h"
#include "support/temp_home.h"

namespace qf {
namespace {

namespace fs = std::filesystem;

// Whether another holder (an open file of its own) could take the lock of
// file now; it lets it go again at once.
bool lockIsFree(const fs::path& file) {
    const FileDescriptor fd(::open(lockFileOf(file).c_str(), O_RDONLY | O_CLOEXEC));
    return fd.valid() && ::flock(fd.get(), LOCK_EX | LOCK_NB) == 0;
}

TEST(SharedFileLock, ExcludesOtherHoldersUntilItEndsAndNoProgramStartedMeanwhileKeepsIt) {
    const fs::path folder = test::freshFolder("shared-lock");
    const fs::path file = folder / "history.plist";
    EXPECT_EQ(lockFileOf(file), folder / ".history.plist.lock");
    std::unique_ptr<test::ChildProcess> program;
    {
        const SharedFileLock lock(file);
        ASSERT_TRUE(lock.held());
        EXPECT_FALSE(lockIsFree(file));
        program = test::ChildProcess::start({"cat"}, {}, test::ChildProcess::Input::pipe);
        ASSERT_NE(program, nullptr);
    }
    // The holder has ended; the program it started runs on without the lock.
    EXPECT_TRUE(lockIsFree(file));
    program.reset();
    // The lock file stays for the next holder: private, and the same file.
    struct stat before {};
    ASSERT_EQ(::lstat(lockFileOf(file).c_str(), &before), 0);
    EXPECT_TRUE(S_ISREG(before.st_mode));
    EXPECT_EQ(before.st_mode & 07777, 0600u);
    {
        const SharedFileLock again(file);
        EXPECT_TRUE(again.held());
    }
    struct stat after {};
    ASSERT_EQ(::lstat(lockFileOf(file).c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
}

TEST(SharedFileLock, WhatElseStandsAtTheLockFilesNameIsNeverUsed) {
    const fs::path folder = test::freshFolder("shared-lock-odd");
    const fs::path file = folder / "settings.plist";
    const fs::path elsewhere = folder / "elsewhere";
    struct Case {
        const char* name;
        std::function<void()> make;
    };
    std::unique_ptr<test::NamedPipe> pipe;
    const std::vector<Case> cases = {
        {"a named pipe", [&] { pipe = std::make_unique<test::NamedPipe>(lockFileOf(file)); }},
        {"a folder", [&] { fs::create_directory(lockFileOf(file)); }},
        {"a link to a file",
         [&] {
             std::ofstream(elsewhere) << "kept";
             fs::create_symlink(elsewhere, lockFileOf(file));
         }},
        {"a link to nothing", [&] { fs::create_symlink(elsewhere, lockFileOf(file)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(lockFileOf(file));
        fs::remove(elsewhere);
        c.make();
        std::vector<std::string> logged;
        {
            const ScopedSystemLogSink sink([&](std::string_view line) { logged.emplace_back(line); });
            const SharedFileLock lock(file);
            EXPECT_FALSE(lock.held());
            EXPECT_TRUE(lock.error());
        }
        ASSERT_EQ(logged.size(), 1u);
        EXPECT_NE(logged.front().find(lockFileOf(file).string()), std::string::npos) << logged.front();
        if (pipe) {
            EXPECT_FALSE(pipe->readerCame());
        }
        pipe.reset();
        // A link is not followed: what it names is neither made nor locked.
        if (fs::exists(elsewhere)) {
            EXPECT_EQ(test::readFile(elsewhere), "kept");
            const FileDescriptor fd(::open(elsewhere.c_str(), O_RDONLY | O_CLOEXEC));
            EXPECT_EQ(::flock(fd.get(), LOCK_EX | LOCK_NB), 0);
        }
    }
    EXPECT_FALSE(fs::exists(elsewhere));
}

// A file behind a symbolic link is written where the link leads only when a
// regular file, or nothing yet, is there: what else a link leads to (a
// device, a pipe, a folder) is never written, locked or moved, so the link
// names itself; so does a loop of links.
TEST(LinkTarget, FollowsALinkOnlyToARegularFileOrToNothingYet) {
    const fs::path folder = test::freshFolder("link-target");
    const fs::path dotfiles = folder / "dotfiles";
    fs::create_directory(dotfiles);
    std::ofstream(dotfiles / "settings.plist") << "kept";
    fs::create_directory(dotfiles / "a-folder");
    const test::NamedPipe pipe(dotfiles / "a-pipe");
    fs::create_symlink("dotfiles/settings.plist", folder / "to-file");
    fs::create_symlink("to-file", folder / "to-link-to-file");
    fs::create_symlink(dotfiles / "not-yet.plist", folder / "to-nothing");
    fs::create_symlink("dotfiles/a-pipe", folder / "to-pipe");
    fs::create_symlink("dotfiles/a-folder", folder / "to-folder");
    fs::create_symlink("loop-b", folder / "loop-a");
    fs::create_symlink("loop-a", folder / "loop-b");
    struct Case {
        const char* name;
        fs::path expected;
    };
    const Case cases[] = {
        {"to-file", folder / "dotfiles/settings.plist"},
        {"to-link-to-file", folder / "dotfiles/settings.plist"},
        {"to-nothing", dotfiles / "not-yet.plist"},
        {"to-pipe", folder / "to-pipe"},
        {"to-folder", folder / "to-folder"},
        {"loop-a", folder / "loop-a"},
        {"dotfiles/settings.plist", folder / "dotfiles/settings.plist"},
        {"no-link-here", folder / "no-link-here"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(linkTarget(folder / c.name), c.expected);
    }
    EXPECT_FALSE(pipe.readerCame());
}

}  // namespace
}  // namespace qf
