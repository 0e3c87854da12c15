#include <gtest/gtest.h>

#include <fstream>
#include <optional>

#include <sys/stat.h>

#include "platform/core/locations.h"
#include "support/scoped_environment.h"
#include "support/temp_home.h"

namespace qf {
namespace {

namespace fs = std::filesystem;

using test::ScopedEnvironment;

mode_t modeOf(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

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

TEST(Locations, FallBackToTheHomeFolder) {
    const auto home = test::TempHome::path() / "another-home";
    fs::create_directories(home);
    ScopedEnvironment env;
    env.set("HOME", home.string());
    for (const std::optional<std::string>& xdg :
         {std::optional<std::string>(), std::optional<std::string>(""),
          std::optional<std::string>("relative/path")}) {
        SCOPED_TRACE(xdg.value_or("(unset)"));
        env.set("XDG_DATA_HOME", xdg);
        env.set("XDG_CONFIG_HOME", xdg);
        EXPECT_EQ(userApplicationSupportDirectory(), home / ".local/share");
        EXPECT_EQ(userConfigDirectory(), home / ".config");
        EXPECT_EQ(applicationGroupContainer(), home / ".local/share/K7QWR2MPX4.com.brindlewick.quillFrame");
    }
    EXPECT_EQ(modeOf(home / ".local/share/K7QWR2MPX4.com.brindlewick.quillFrame"), 0700u);
}

TEST(Locations, NoContainerWhenItCannotBeMade) {
    const auto blocker = test::TempHome::path() / "a-file";
    std::ofstream(blocker) << "x";
    ScopedEnvironment env;
    env.set("XDG_DATA_HOME", blocker.string());  // a file where a folder should be
    EXPECT_FALSE(applicationGroupContainer().has_value());
}

TEST(Locations, TemporaryFolderIsTmpdirElseTmp) {
    ScopedEnvironment env;
    env.set("TMPDIR", "/some/where");
    EXPECT_EQ(temporaryDirectory(), "/some/where");
    env.set("TMPDIR", "");
    EXPECT_EQ(temporaryDirectory(), "/tmp");
    env.set("TMPDIR", std::nullopt);
    EXPECT_EQ(temporaryDirectory(), "/tmp");
}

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
