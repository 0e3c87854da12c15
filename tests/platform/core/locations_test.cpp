/*
 * Checks where the user's folders lie. Data and config folders follow absolute XDG variables, else
 * the home folder, and the group container is made 0700 under the data folder. The temporary
 * folder is TMPDIR, else /tmp, and the application's temporary folder is private to the user.
 * isInsideFolder judges items with links and dots resolved. Each test sets variables through a
 * ScopedEnvironment.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/core/locations.h"
#include "support/scoped_environment.h"
#include "support/temp_home.h"

namespace qf {
namespace {

namespace fs = std::filesystem;

using test::ScopedEnvironment;

// Masks with 07777 so only permission bits and the setuid, setgid and sticky bits are compared,
// not the file type. stat follows a link, so a link is judged by its target.
mode_t modeOf(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

// Absolute XDG values are used as given; the container is a named folder inside the data folder,
// made on the first call.
TEST(Locations, FollowTheXdgVariables) {
    const auto home = test::TempHome::path();
    ScopedEnvironment env;
    env.set("XDG_DATA_HOME", (home / "elsewhere" / "data").string());
    env.set("XDG_CONFIG_HOME", (home / "elsewhere" / "config").string());
    EXPECT_EQ(userApplicationSupportDirectory(), home / "elsewhere" / "data");
    EXPECT_EQ(userConfigDirectory(), home / "elsewhere" / "config");

    const auto container = applicationGroupContainer();
    ASSERT_TRUE(container.has_value());
    EXPECT_EQ(*container, home / "elsewhere" / "data" / "K7QWR2MPX4.com.brindlewick.quillFrame");
    EXPECT_TRUE(fs::is_directory(*container));
    EXPECT_EQ(modeOf(*container), 0700u);
    EXPECT_EQ(applicationGroupContainer(), container);  // found again, not re-made
}

// An unset, empty or relative XDG value counts as absent, so each of the three falls back to
// HOME/.local/share and HOME/.config.
TEST(Locations, FallBackToTheHomeFolder) {
    const auto home = test::TempHome::path() / "another-home";
    fs::create_directories(home);
    ScopedEnvironment env;
    env.set("HOME", home.string());
    for (const std::optional<std::string>& xdg :
         {std::optional<std::string>(), std::optional<std::string>(""),
          std::optional<std::string>("relative/path")}) {
        // value_or labels the unset case, so the trace tells all three apart.
        SCOPED_TRACE(xdg.value_or("(unset)"));
        env.set("XDG_DATA_HOME", xdg);
        env.set("XDG_CONFIG_HOME", xdg);
        EXPECT_EQ(userApplicationSupportDirectory(), home / ".local/share");
        EXPECT_EQ(userConfigDirectory(), home / ".config");
        EXPECT_EQ(applicationGroupContainer(), home / ".local/share/K7QWR2MPX4.com.brindlewick.quillFrame");
    }
    // The container is made in the first round and found in the later ones; its mode is checked
    // once after.
    EXPECT_EQ(modeOf(home / ".local/share/K7QWR2MPX4.com.brindlewick.quillFrame"), 0700u);
}

// A file at the data folder's path means the container cannot be created, so the result is
// nullopt, not a path.
TEST(Locations, NoContainerWhenItCannotBeMade) {
    const auto blocker = test::TempHome::path() / "a-file";
    std::ofstream(blocker) << "x";
    ScopedEnvironment env;
    env.set("XDG_DATA_HOME", blocker.string());  // a file where a folder should be
    EXPECT_FALSE(applicationGroupContainer().has_value());
}

// An empty TMPDIR counts as unset.
TEST(Locations, TemporaryFolderIsTmpdirElseTmp) {
    ScopedEnvironment env;
    env.set("TMPDIR", "/some/where");
    EXPECT_EQ(temporaryDirectory(), "/some/where");
    env.set("TMPDIR", "");
    EXPECT_EQ(temporaryDirectory(), "/tmp");
    env.set("TMPDIR", std::nullopt);
    EXPECT_EQ(temporaryDirectory(), "/tmp");
}

// The application's temporary folder is the user's alone: in the runtime
// folder when the session names one, else under a name of the user's own in
// the temporary folder (which every user may share). Whatever stands in its
// place must be the user's own folder.
TEST(Locations, TheApplicationsTemporaryFolderIsPrivate) {
    const fs::path root = test::freshFolder("private-temporary");
    const fs::path runtime = root / "runtime";
    const fs::path shared = root / "tmp";
    fs::create_directories(runtime);
    fs::create_directories(shared);
    // In the shared folder the name carries the effective user id, so users' folders cannot
    // collide; with uid 1000 it ends in "-1000".
    const fs::path inRuntime = runtime / "com.brindlewick.quillframe";
    const fs::path inShared = shared / ("com.brindlewick.quillframe-" + std::to_string(::geteuid()));
    const fs::path elsewhere = root / "elsewhere";
    fs::create_directories(elsewhere);
    // elsewhere is opened to all, 0777, so the check after the loop can show that a link's target
    // was never tightened.
    fs::permissions(elsewhere, fs::perms::owner_all | fs::perms::group_all | fs::perms::others_all);

    struct Case {
        const char* what;
        std::optional<std::string> runtimeVariable;
        std::function<void(const fs::path& place)> before;  // what stands in the folder's place
        std::optional<fs::path> folder;
    };
    const auto nothing = [](const fs::path&) {};
    // An existing folder is reused, and one open to others is tightened to 0700. A relative or
    // empty runtime variable counts as none, so the shared folder is used. A link or a file in the
    // folder's place, or a runtime folder that does not exist, gives nullopt without falling back
    // to the shared folder.
    const std::vector<Case> cases = {
        {"in the runtime folder", runtime.string(), nothing, inRuntime},
        {"found again", runtime.string(), [](const fs::path& place) { fs::create_directory(place); },
         inRuntime},
        {"a folder open to others is closed", runtime.string(),
         [](const fs::path& place) {
             fs::create_directory(place);
             fs::permissions(place, fs::perms::all);
         },
         inRuntime},
        {"without a runtime folder", std::nullopt, nothing, inShared},
        {"a relative runtime folder is none", "relative/runtime", nothing, inShared},
        {"an empty runtime folder is none", "", nothing, inShared},
        {"a link in its place", runtime.string(),
         [&](const fs::path& place) { fs::create_directory_symlink(elsewhere, place); }, std::nullopt},
        {"a file in its place", runtime.string(), [](const fs::path& place) { std::ofstream(place) << "x"; },
         std::nullopt},
        {"a runtime folder that is not there", (root / "gone").string(), nothing, std::nullopt},
    };
    ScopedEnvironment env;
    env.set("TMPDIR", shared.string());
    const mode_t previousMask = ::umask(0);  // 0700 whatever the umask lets through
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both candidates are removed each round so no case finds what the one before made.
        fs::remove_all(inRuntime);
        fs::remove_all(inShared);
        env.set("XDG_RUNTIME_DIR", c.runtimeVariable);
        // Mirrors the rule under test: only an absolute runtime value selects the runtime folder;
        // "" and "relative/runtime" select the shared one.
        const fs::path place =
            c.runtimeVariable && fs::path(*c.runtimeVariable).is_absolute() ? inRuntime : inShared;
        c.before(place);
        EXPECT_EQ(applicationTemporaryDirectory(), c.folder);
        if (c.folder) {
            // symlink_status, so a link to a folder would not pass as a folder.
            EXPECT_TRUE(fs::is_directory(fs::symlink_status(*c.folder)));
            EXPECT_EQ(modeOf(*c.folder), 0700u);
        }
    }
    ::umask(previousMask);
    EXPECT_EQ(modeOf(elsewhere), 0777u);  // what a link led to is left as it was

    // A folder of another user's in its place is never used (root can make one).
    if (::geteuid() == 0) {
        env.set("XDG_RUNTIME_DIR", runtime.string());
        fs::remove_all(inRuntime);
        fs::create_directory(inRuntime);
        // Only root may hand the folder to another owner, hence the guard above.
        ASSERT_EQ(::chown(inRuntime.c_str(), 65534, 65534), 0);
        EXPECT_EQ(applicationTemporaryDirectory(), std::nullopt);
    }
}

// A link to the folder, or a ".." that comes back, still counts as inside. A hard link named
// outside, a link outside pointing in, and a folder link inside pointing out do not. "tmp2" shows
// that a name merely starting like the folder's is not inside. The item may be missing, but a
// missing parent folder or a missing folder gives false.
TEST(Locations, WhatLiesInsideAFolderIsJudgedWithLinksResolved) {
    const fs::path root = test::TempHome::path() / "inside";
    const fs::path folder = root / "tmp";
    fs::create_directories(folder / "sub");
    fs::create_directories(root / "elsewhere");
    fs::create_directories(root / "tmp2");  // a name that only begins like the folder's
    std::ofstream(folder / "movie.mov") << "x";
    fs::create_directory_symlink(folder, root / "tmp-link");
    fs::create_hard_link(folder / "movie.mov", root / "elsewhere" / "hard.mov");
    fs::create_symlink(folder / "movie.mov", root / "elsewhere" / "soft.mov");
    fs::create_directory_symlink(root / "elsewhere", folder / "escape");

    struct Case {
        fs::path item;
        fs::path folder;
        bool inside;
    };
    const Case cases[] = {
        {folder / "movie.mov", folder, true},
        {folder / "sub" / "deeper.mov", folder, true},  // the item itself need not exist
        {root / "tmp-link" / "movie.mov", folder, true},
        {folder / "movie.mov", root / "tmp-link", true},
        {folder / ".." / "tmp" / "movie.mov", folder, true},
        {root / "elsewhere" / "hard.mov", folder, false},  // the same file, named outside
        {root / "elsewhere" / "soft.mov", folder, false},  // a link outside to a file inside
        {folder / "escape" / "hard.mov", folder, false},   // a folder link inside leading out
        {folder / ".." / "tmpx.mov", folder, false},
        {root / "tmp2" / "a.mov", folder, false},
        {folder / "missing" / "a.mov", folder, false},
        {folder / "movie.mov", root / "missing", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isInsideFolder(c.item, c.folder), c.inside) << c.item << " in " << c.folder;
}

}  // namespace
}  // namespace qf
