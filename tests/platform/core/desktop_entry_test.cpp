#include "platform/core/desktop_entry.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "platform/core/regular_file.h"
#include "support/named_pipe.h"
#include "support/scoped_environment.h"
#include "support/temp_home.h"

namespace qf {
namespace {

namespace fs = std::filesystem;

const std::string id = "com.brindlewick.quillframe.desktop";
const std::string installed =
    "[Desktop Entry]\nType=Application\nName=Quillframe\nExec=quillframe %U\nTryExec=quillframe\n"
    "MimeType=x-scheme-handler/com.brindlewick.quillframe.oauth;video/mp4;\n";

TEST(DesktopEntry, TheDesktopLooksInTheUsersFolderFirstThenInEachDataFolder) {
    test::ScopedEnvironment environment;
    const fs::path data = test::TempHome::path() / "data";
    struct Case {
        std::optional<std::string> dataDirs;
        std::vector<fs::path> folders;
    };
    const Case cases[] = {
        {std::nullopt, {data / "applications", "/usr/local/share/applications", "/usr/share/applications"}},
        {"", {data / "applications", "/usr/local/share/applications", "/usr/share/applications"}},
        {"/opt/a:relative/b::/opt/c/", {data / "applications", "/opt/a/applications", "/opt/c/applications"}},
    };
    for (const Case& c : cases) {
        environment.set("XDG_DATA_DIRS", c.dataDirs);
        EXPECT_EQ(applicationEntryFolders(), c.folders) << c.dataDirs.value_or("(unset)");
    }
}

TEST(DesktopEntry, TheExecValueNamesTheExecutableAsTheSpecificationAsks) {
    struct Case {
        std::string path;
        std::optional<std::string> exec;  // as written in the file
    };
    const Case cases[] = {
        {"/home/u/quillframe/build/release/src/app/quillframe",
         "/home/u/quillframe/build/release/src/app/quillframe %U"},
        // Reserved characters: the argument goes in quotes, with ", `, $ and
        // \ escaped, and the file's own escape for the backslash on top.
        {"/home/u/My Projects/quillframe", "\"/home/u/My Projects/quillframe\" %U"},
        {"/opt/a\"b`c$d/q", "\"/opt/a\\\\\"b\\\\`c\\\\$d/q\" %U"},
        {"/opt/back\\slash/q", "\"/opt/back\\\\\\\\slash/q\" %U"},
        {"/opt/it's (new)/q", "\"/opt/it's (new)/q\" %U"},
        {"/opt/100%/q", "/opt/100%%/q %U"},
        {"/opt/caf\u00e9/q", "/opt/caf\u00e9/q %U"},
        // No entry can name these.
        {"relative/quillframe", std::nullopt},
        {"/opt/caf\xe9/q", std::nullopt},
        {"/opt/line\nbreak/q", std::nullopt},
        {"/opt/tab\t/q", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(execValueFor(c.path), c.exec) << c.path;
}

TEST(DesktopEntry, TheLaunchEntryIsTheInstalledOneNamingThisExecutable) {
    EXPECT_EQ(launchEntryText(installed, "/b/quillframe"),
              "[Desktop Entry]\nType=Application\nName=Quillframe\nExec=/b/quillframe %U\n"
              "TryExec=/b/quillframe\nX-Quillframe-Launch-Entry=true\n"
              "MimeType=x-scheme-handler/com.brindlewick.quillframe.oauth;video/mp4;\n");
    // Only the main group's keys change; an entry without Exec gets one.
    EXPECT_EQ(launchEntryText("[Desktop Entry]\nName=Q\n\n[Desktop Action x]\nExec=other\n", "/b/q"),
              "[Desktop Entry]\nName=Q\n\nExec=/b/q %U\nTryExec=/b/q\nX-Quillframe-Launch-Entry=true\n"
              "[Desktop Action x]\nExec=other\n");
    EXPECT_EQ(launchEntryText(installed, "/opt/caf\xe9/q"), std::nullopt);
}

class LaunchEntryTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::remove_all(userFolder);
        environment.set("XDG_DATA_DIRS", (system / "local").string() + ":" + (system / "share").string());
        fs::create_directories(system / "share" / "applications");
    }

    LaunchEntry provide(const fs::path& executable) {
        std::error_code error;
        const LaunchEntry result = provideLaunchEntry(id, installed, executable, error);
        EXPECT_EQ(!error, result != LaunchEntry::failed) << error.message();
        return result;
    }

    static ino_t inodeOf(const fs::path& file) {
        struct stat info {};
        EXPECT_EQ(::stat(file.c_str(), &info), 0);
        return info.st_ino;
    }

    test::ScopedEnvironment environment;
    const fs::path system = test::freshFolder("launch-entry/system");
    const fs::path userFolder = test::TempHome::path() / "data" / "applications";
    const fs::path userEntry = userFolder / id;
};

TEST_F(LaunchEntryTest, ACopyWithoutAnInstalledEntryWritesItsOwnAndKeepsItCurrent) {
    EXPECT_EQ(provide("/build/one/quillframe"), LaunchEntry::written);
    EXPECT_EQ(test::readFile(userEntry), *launchEntryText(installed, "/build/one/quillframe"));
    struct stat info {};
    ASSERT_EQ(::stat(userEntry.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0644u);

    // The next launch of the same copy writes nothing.
    const ino_t first = inodeOf(userEntry);
    EXPECT_EQ(provide("/build/one/quillframe"), LaunchEntry::current);
    EXPECT_EQ(inodeOf(userEntry), first);

    // Another copy takes the entry over: the desktop starts the one that ran last.
    EXPECT_EQ(provide("/build/two/quillframe"), LaunchEntry::written);
    EXPECT_EQ(test::readFile(userEntry), *launchEntryText(installed, "/build/two/quillframe"));

    // A path no entry can name writes nothing and leaves what is there.
    EXPECT_EQ(provide("/build/caf\xe9/quillframe"), LaunchEntry::failed);
    EXPECT_EQ(test::readFile(userEntry), *launchEntryText(installed, "/build/two/quillframe"));
}

TEST_F(LaunchEntryTest, AnInstalledEntryIsNeverHiddenOrReplaced) {
    // Installed in a system folder (a package, `cmake --install --prefix /usr/local`).
    for (const char* folder : {"local", "share"}) {
        SetUp();
        fs::create_directories(system / folder / "applications");
        std::ofstream(system / folder / "applications" / id) << installed;
        EXPECT_EQ(provide("/build/quillframe"), LaunchEntry::installed) << folder;
        EXPECT_FALSE(fs::exists(userEntry)) << folder;
        fs::remove(system / folder / "applications" / id);
    }

    // The launch's own entry from before the package came goes, so that the
    // installed one shows through.
    EXPECT_EQ(provide("/build/quillframe"), LaunchEntry::written);
    std::ofstream(system / "share" / "applications" / id) << installed;
    EXPECT_EQ(provide("/build/quillframe"), LaunchEntry::removed);
    EXPECT_FALSE(fs::exists(userEntry));
    EXPECT_EQ(test::readFile(system / "share" / "applications" / id), installed);
    fs::remove(system / "share" / "applications" / id);

    // Installed in the user's own folder (`cmake --install --prefix ~/.local`):
    // kept as it is, whatever it names.
    fs::create_directories(userFolder);
    const std::string own = "[Desktop Entry]\nType=Application\nName=Mine\nExec=/home/u/bin/quillframe %U\n";
    std::ofstream(userEntry) << own;
    EXPECT_EQ(provide("/build/quillframe"), LaunchEntry::installed);
    EXPECT_EQ(test::readFile(userEntry), own);
}

// What stands in the entry's place that is no regular file is never read (a
// pipe would hold the launch for good, /dev/zero never ends) and is left as
// it is: the launch writes nothing and says why.
TEST_F(LaunchEntryTest, WhatIsNoRegularFileIsLeftAloneUnread) {
    fs::create_directories(userFolder);
    {
        const test::NamedPipe pipe(userEntry);
        std::error_code error;
        EXPECT_EQ(provideLaunchEntry(id, installed, "/build/quillframe", error), LaunchEntry::failed);
        EXPECT_EQ(error, FileReadError::notRegularFile);
        EXPECT_EQ(fs::status(userEntry).type(), fs::file_type::fifo);
        EXPECT_FALSE(pipe.readerCame());
    }
    fs::create_symlink("/dev/zero", userEntry);
    std::error_code error;
    EXPECT_EQ(provideLaunchEntry(id, installed, "/build/quillframe", error), LaunchEntry::failed);
    EXPECT_EQ(error, FileReadError::notRegularFile);
    EXPECT_EQ(fs::read_symlink(userEntry), "/dev/zero");
}

}  // namespace
}  // namespace qf
