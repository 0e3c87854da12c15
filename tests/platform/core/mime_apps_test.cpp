/*
 * Checks setDefaultApplication, which puts our desktop entry first on the scheme's line in the
 * [Default Applications] group of a list and returns an error_code that is false on success. Text
 * outside that line stays, and a list that already begins with our entry is not rewritten. A
 * linked list is written at its target and stays a link, and the file's mode is kept. A list that
 * is no regular file, is too large or may not be opened is left unchanged, with an error saying
 * why. userMimeAppsList names the user's list.
 */
#include "platform/core/mime_apps.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <optional>

#include <sys/stat.h>

#include "platform/core/regular_file.h"
#include "support/named_pipe.h"
#include "support/permission_bits.h"
#include "support/temp_home.h"

namespace qf {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view scheme = "x-scheme-handler/com.brindlewick.quillframe.oauth";
constexpr std::string_view ours = "com.brindlewick.quillframe.desktop";

// Without a file, the folders and file are made with a new group. A missing final newline is
// added, then a blank line and the group at the end, leaving [Added Associations] alone. In an
// existing group, our line comes first. From " = a.desktop;ours; ;a.desktop;b.desktop", spaces,
// empty and repeated entries go, giving "ours;a.desktop;b.desktop;".
TEST(MimeApps, OurEntryGoesFirstAndEverythingElseStays) {
    struct Case {
        const char* name;
        std::optional<std::string> before;  // nullopt: no file
        std::string after;
    };
    const Case cases[] = {
        {"no file yet", std::nullopt,
         "[Default Applications]\n"
         "x-scheme-handler/com.brindlewick.quillframe.oauth=com.brindlewick.quillframe.desktop;\n"},
        {"other groups only, no final newline",
         "# mine\n[Added Associations]\n"
         "x-scheme-handler/com.brindlewick.quillframe.oauth=other.desktop;",
         "# mine\n[Added Associations]\n"
         "x-scheme-handler/com.brindlewick.quillframe.oauth=other.desktop;\n"
         "\n[Default Applications]\n"
         "x-scheme-handler/com.brindlewick.quillframe.oauth=com.brindlewick.quillframe.desktop;\n"},
        {"defaults for other types",
         "[Default Applications]\ntext/html=firefox.desktop\n\n[Removed "
         "Associations]\nvideo/mp4=vlc.desktop;\n",
         "[Default Applications]\n"
         "x-scheme-handler/com.brindlewick.quillframe.oauth=com.brindlewick.quillframe.desktop;\n"
         "text/html=firefox.desktop\n\n[Removed Associations]\nvideo/mp4=vlc.desktop;\n"},
        {"an older choice is kept behind ours, each once",
         "[Default Applications]\n"
         "x-scheme-handler/com.brindlewick.quillframe.oauth = a.desktop;com.brindlewick.quillframe.desktop; "
         ";a.desktop;b.desktop\n"
         "image/png=eog.desktop;\n",
         "[Default Applications]\n"
         "x-scheme-handler/"
         "com.brindlewick.quillframe.oauth=com.brindlewick.quillframe.desktop;a.desktop;b.desktop;\n"
         "image/png=eog.desktop;\n"},
        {"already registered",
         "[Default Applications]\n"
         "x-scheme-handler/com.brindlewick.quillframe.oauth=com.brindlewick.quillframe.desktop;\n",
         "[Default Applications]\n"
         "x-scheme-handler/com.brindlewick.quillframe.oauth=com.brindlewick.quillframe.desktop;\n"},
    };
    // index gives each case a folder of its own; for the no-file case, "sub" does not exist yet,
    // so the call must make missing parent folders.
    int index = 0;
    for (const Case& c : cases) {
        const fs::path list =
            test::TempHome::path() / "mime" / std::to_string(++index) / "sub" / "mimeapps.list";
        if (c.before) {
            fs::create_directories(list.parent_path());
            std::ofstream(list) << *c.before;
        }
        EXPECT_FALSE(setDefaultApplication(list, scheme, ours)) << c.name;
        EXPECT_EQ(test::readFile(list), c.after) << c.name;
        // A second registration changes nothing.
        EXPECT_FALSE(setDefaultApplication(list, scheme, ours)) << c.name;
        EXPECT_EQ(test::readFile(list), c.after) << c.name;
    }
}

struct stat statusOf(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info;
}

// The same inode and modification time show the file was neither replaced nor rewritten. Ours need
// only come first; other.desktop behind it does not count as a change.
TEST(MimeApps, AListThatSaysSoAlreadyIsLeftUntouched) {
    const fs::path list = test::freshFolder("mime-untouched") / "mimeapps.list";
    const std::string registered = "[Default Applications]\n" + std::string(scheme) + "=" +
                                   std::string(ours) + ";other.desktop;\ntext/html=firefox.desktop\n";
    std::ofstream(list) << registered;
    const struct stat before = statusOf(list);

    EXPECT_FALSE(setDefaultApplication(list, scheme, ours));
    const struct stat after = statusOf(list);
    // The same file, not a new one with the same text.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_EQ(test::readFile(list), registered);
}

TEST(MimeApps, ALinkedListIsWrittenThroughAndStaysALink) {
    // A dotfile manager's layout: the list links into a repository, through
    // a relative link and an absolute one.
    const fs::path home = test::freshFolder("mime-linked");
    const fs::path dotfiles = home / "dotfiles" / "config";
    fs::create_directories(dotfiles);
    fs::create_directories(home / "config");
    std::ofstream(dotfiles / "mimeapps.list") << "[Default Applications]\ntext/html=firefox.desktop\n";
    // A chain: config/mimeapps.list links relatively to mimeapps.list.real, which links absolutely
    // into dotfiles.
    fs::create_symlink(dotfiles / "mimeapps.list", home / "config" / "mimeapps.list.real");
    fs::create_symlink("mimeapps.list.real", home / "config" / "mimeapps.list");

    // The text lands in the file at the chain's end, and both links stay links.
    EXPECT_FALSE(setDefaultApplication(home / "config" / "mimeapps.list", scheme, ours));
    EXPECT_TRUE(fs::is_symlink(home / "config" / "mimeapps.list"));
    EXPECT_TRUE(fs::is_symlink(home / "config" / "mimeapps.list.real"));
    EXPECT_EQ(test::readFile(dotfiles / "mimeapps.list"), "[Default Applications]\n" + std::string(scheme) +
                                                              "=" + std::string(ours) +
                                                              ";\ntext/html=firefox.desktop\n");
    // Nothing else was left beside either file.
    EXPECT_EQ(std::distance(fs::directory_iterator(dotfiles), fs::directory_iterator()), 1);
    // Only the two links: no temporary file is left beside them.
    EXPECT_EQ(std::distance(fs::directory_iterator(home / "config"), fs::directory_iterator()), 2);

    // A link whose file is not there yet: the file is made where it points.
    fs::create_symlink(dotfiles / "new.list", home / "config" / "dangling.list");
    // A link whose target is missing: the file is made at the target.
    EXPECT_FALSE(setDefaultApplication(home / "config" / "dangling.list", scheme, ours));
    EXPECT_TRUE(fs::is_symlink(home / "config" / "dangling.list"));
    EXPECT_EQ(test::readFile(dotfiles / "new.list"),
              "[Default Applications]\n" + std::string(scheme) + "=" + std::string(ours) + ";\n");
}

// A rewritten list keeps mode 0600. A folder in the list's place gives an error (true) and stays a
// folder.
TEST(MimeApps, TheUsersListKeepsItsPermissionsAndAnUnreadableOneIsLeftAlone) {
    const auto list = userMimeAppsList();
    ASSERT_TRUE(list);
    EXPECT_EQ(*list, test::TempHome::path() / "config" / "mimeapps.list");
    std::ofstream(*list) << "[Default Applications]\n";
    ::chmod(list->c_str(), 0600);
    EXPECT_FALSE(setDefaultApplication(*list, scheme, ours));
    struct stat info {};
    ASSERT_EQ(::stat(list->c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);

    const fs::path folder = test::TempHome::path() / "not-a-list";
    fs::create_directories(folder);
    EXPECT_TRUE(setDefaultApplication(folder, scheme, ours));
    EXPECT_TRUE(fs::is_directory(folder));
}

// A list that is no regular file (a pipe would hold the launch for good, a
// link to /dev/zero never ends), one longer than any list of the desktop's,
// and one that may not be opened are neither read nor written: each is left
// as it is, and the error says why.
TEST(MimeApps, AListThatCannotBeReadIsLeftAsItIs) {
    const fs::path folder = test::freshFolder("mime-unreadable");
    const fs::path list = folder / "mimeapps.list";
    // Only the first case sets a pipe; it is reset each round.
    std::optional<test::NamedPipe> pipe;
    struct Case {
        const char* what;
        std::function<void()> make;
        std::error_code error;
    };
    // A pipe or a link to a device gives notRegularFile. The header plus 2^20 '#' bytes is over 1
    // MiB and gives tooLarge. A list with no permissions gives permission_denied.
    const Case cases[] = {
        {"a named pipe", [&] { pipe.emplace(list); }, FileReadError::notRegularFile},
        {"a link to /dev/zero", [&] { fs::create_symlink("/dev/zero", list); },
         FileReadError::notRegularFile},
        {"a list longer than 1 MiB",
         [&] { std::ofstream(list) << "[Default Applications]\n"
                                   << std::string(std::size_t{1} << 20, '#'); },
         FileReadError::tooLarge},
        {"a list that may not be opened",
         [&] {
             std::ofstream(list) << "[Default Applications]\n";
             fs::permissions(list, fs::perms::none);
         },
         std::make_error_code(std::errc::permission_denied)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.make();
        struct stat before {};
        ASSERT_EQ(::lstat(list.c_str(), &before), 0);
        {
            const test::PermissionBitsHold hold;  // also when the tests run as root
            EXPECT_EQ(setDefaultApplication(list, scheme, ours), c.error);
        }
        struct stat after {};
        ASSERT_EQ(::lstat(list.c_str(), &after), 0);
        // The same inode, size and modification time, with one entry left in the folder, show
        // nothing was written, replaced or left behind.
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_size, before.st_size);
        EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
        EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
        if (pipe) {
            // No reader ever opened the pipe, so the call did not wait on it.
            EXPECT_FALSE(pipe->readerCame());
        }
        pipe.reset();
        // Removed so the next case can put its own kind of list in the same place.
        fs::remove(list);
    }
}

}  // namespace
}  // namespace qf
