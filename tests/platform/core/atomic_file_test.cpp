/*
 * Tests replacing a file atomically, the cleanup of temporaries left by killed writes, creating
 * folders with a private mode, and renaming without replacing. Each test works in a folder named
 * after itself, so entries() counts only what that test made, and a count one above the expected
 * files shows a leftover temporary. writeFileAtomically and createPrivateDirectories return a
 * value that is false on success and compares equal to an error such as
 * FileReadError::notRegularFile. renameWithoutReplacing returns the name it used, or nothing, and
 * sets the error_code it is given.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include "platform/core/atomic_file.h"
#include "platform/core/file_descriptor.h"
#include "platform/core/regular_file.h"
#include "support/named_pipe.h"
#include "support/temp_home.h"

namespace qf {
namespace {

namespace fs = std::filesystem;

class AtomicFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = test::TempHome::path() / "atomic" /
                 ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::create_directories(folder);
    }
    std::size_t entries() const {
        return static_cast<std::size_t>(
            std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
    }
    // Masking with 07777 keeps the permission, setuid, setgid and sticky bits and drops the
    // file-type bits, so the result compares directly with a mode such as 0600.
    static unsigned modeOf(const fs::path& path) {
        struct stat info {};
        EXPECT_EQ(::stat(path.c_str(), &info), 0);
        return info.st_mode & 07777;
    }
    fs::path folder;
};

// A shorter write leaves no tail of the longer old content, embedded NUL bytes survive, and the
// mode is set anew on every write. A single entry afterwards shows that no temporary was left.
TEST_F(AtomicFileTest, ReplacesTheWholeFileWithTheGivenMode) {
    const auto file = folder / "history.plist";
    std::ofstream(file) << "an older and much longer content than the new one";
    ASSERT_FALSE(writeFileAtomically(file, "new", 0600));
    EXPECT_EQ(test::readFile(file), "new");
    EXPECT_EQ(modeOf(file), 0600u);
    ASSERT_FALSE(writeFileAtomically(file, std::string("\0binary\0", 8), 0644));
    EXPECT_EQ(test::readFile(file), std::string("\0binary\0", 8));
    EXPECT_EQ(modeOf(file), 0644u);
    EXPECT_EQ(entries(), 1u);
}

TEST_F(AtomicFileTest, AFailedWriteLeavesTheTargetAndNoTemporaryFile) {
    const auto blocked = folder / "is-a-folder";
    fs::create_directories(blocked / "inside");
    // The folder's own content survives, and the single entry shows that no temporary was left.
    EXPECT_TRUE(writeFileAtomically(blocked, "x", 0600));  // a folder cannot be replaced by a file
    EXPECT_TRUE(fs::is_directory(blocked / "inside"));
    EXPECT_EQ(entries(), 1u);

    // A missing parent folder is an error, and the write does not create it.
    EXPECT_TRUE(writeFileAtomically(folder / "missing" / "file", "x", 0600));
    EXPECT_FALSE(fs::exists(folder / "missing"));
}

// Only a regular file or a link (the link itself) is replaced: a pipe or a
// folder at the name stays as it is, and what a link leads to is untouched.
TEST_F(AtomicFileTest, NothingButARegularFileOrALinkIsReplaced) {
    const test::NamedPipe pipe(folder / "a-pipe");
    // The pipe is never opened: readerCame stays false, and opening a FIFO for writing would block
    // until a reader arrived. The two entries are the pipe and the folder, with no temporary.
    EXPECT_EQ(writeFileAtomically(pipe.path(), "x", 0600), FileReadError::notRegularFile);
    EXPECT_EQ(fs::symlink_status(pipe.path()).type(), fs::file_type::fifo);
    EXPECT_FALSE(pipe.readerCame());
    fs::create_directory(folder / "a-folder");
    EXPECT_EQ(writeFileAtomically(folder / "a-folder", "x", 0600), FileReadError::notRegularFile);
    EXPECT_TRUE(fs::is_directory(folder / "a-folder"));
    EXPECT_EQ(entries(), 2u);

    std::ofstream(folder / "kept") << "kept";
    fs::create_symlink("kept", folder / "a-link");
    // The link itself becomes a regular file holding the new content, while the file it led to
    // keeps its own.
    ASSERT_FALSE(writeFileAtomically(folder / "a-link", "new", 0600));
    EXPECT_EQ(fs::symlink_status(folder / "a-link").type(), fs::file_type::regular);
    EXPECT_EQ(test::readFile(folder / "a-link"), "new");
    EXPECT_EQ(test::readFile(folder / "kept"), "kept");
}

// Removed names are a dot, the target's name, a dot and six letters or digits. Names with five or
// seven characters, a hyphen, or no leading dot are kept, as are another file's temporaries, a
// locked temporary, a folder and a link. The final count is the file, the six kept names, the
// folder and the link.
TEST_F(AtomicFileTest, TheNextWriteRemovesTheTemporaryFilesOfKilledWritesOfTheSameFile) {
    const auto file = folder / "history.plist";
    const auto make = [&](const std::string& name) {
        std::ofstream(folder / name) << "part of an old write";
        return folder / name;
    };
    // Left by writes of history.plist that were killed.
    make(".history.plist.AbC123");
    make(".history.plist.000000");
    // A write of the same file under way in another process: it holds the lock.
    const FileDescriptor writing(::open(make(".history.plist.Live01").c_str(), O_RDWR | O_CLOEXEC));
    ASSERT_EQ(::flock(writing.get(), LOCK_EX), 0);
    // Other files' temporaries and names that only look alike.
    const std::vector<std::string> kept{".history.plist.Live01", ".other.plist.AbC123",
                                        ".history.plist.AbC12",  ".history.plist.AbC1234",
                                        "history.plist.AbC123",  ".history.plist.AbC-23"};
    for (const auto& name : kept) {
        // The locked temporary already exists; making it again would truncate it and reopen it.
        if (!fs::exists(folder / name)) make(name);
    }
    fs::create_directory(folder / ".history.plist.Folder");
    fs::create_symlink(folder / "elsewhere", folder / ".history.plist.Link01");

    ASSERT_FALSE(writeFileAtomically(file, "new", 0600));
    EXPECT_EQ(test::readFile(file), "new");
    EXPECT_FALSE(fs::exists(folder / ".history.plist.AbC123"));
    EXPECT_FALSE(fs::exists(folder / ".history.plist.000000"));
    for (const auto& name : kept) EXPECT_TRUE(fs::exists(folder / name)) << name;
    EXPECT_TRUE(fs::is_directory(folder / ".history.plist.Folder"));
    EXPECT_TRUE(fs::is_symlink(folder / ".history.plist.Link01"));
    EXPECT_EQ(entries(), 1 + kept.size() + 2);
}

// Each missing level is created with the requested mode, and an existing regular file at the path
// is an error. When the target name is taken, renameWithoutReplacing counts up a suffix from -2,
// skipping names already used, and never touches the existing target. A missing source yields no
// name and reports no_such_file_or_directory.
TEST_F(AtomicFileTest, PrivateFoldersAndRenamesThatNeverReplace) {
    const auto deep = folder / "a" / "b" / "c";
    ASSERT_FALSE(createPrivateDirectories(deep, 0700));
    for (const auto& made : {folder / "a", folder / "a" / "b", deep}) {
        EXPECT_EQ(modeOf(made), 0700u) << made;
    }
    EXPECT_FALSE(createPrivateDirectories(deep, 0700));  // existing: fine
    EXPECT_FALSE(createPrivateDirectories("", 0700));    // the current folder: fine
    std::ofstream(folder / "plain") << "x";
    EXPECT_TRUE(createPrivateDirectories(folder / "plain", 0700));

    std::ofstream(folder / "one") << "1";
    std::ofstream(folder / "two") << "2";
    std::ofstream(folder / "target") << "kept";
    std::error_code error;
    EXPECT_EQ(renameWithoutReplacing(folder / "one", folder / "target", error), folder / "target-2");
    EXPECT_EQ(renameWithoutReplacing(folder / "two", folder / "target", error), folder / "target-3");
    EXPECT_EQ(test::readFile(folder / "target"), "kept");
    EXPECT_EQ(test::readFile(folder / "target-2"), "1");
    EXPECT_EQ(test::readFile(folder / "target-3"), "2");
    EXPECT_FALSE(renameWithoutReplacing(folder / "gone", folder / "elsewhere", error).has_value());
    EXPECT_EQ(error, std::errc::no_such_file_or_directory);
}

}  // namespace
}  // namespace qf
