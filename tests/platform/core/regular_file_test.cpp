// Reading files without waiting on them: only a regular file is read, and
// only up to the reader's limit; what a failure tells of the file.

#include "platform/core/regular_file.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include <sys/stat.h>

#include "support/named_pipe.h"
#include "support/permission_bits.h"
#include "support/temp_home.h"

namespace qf {
namespace {

namespace fs = std::filesystem;

TEST(RegularFile, OnlyARegularFileIsReadAndOnlyUpToTheLimit) {
    // The folder holds one entry of each kind a reader may meet, and both readWholeFile and
    // readRegularFileHead are checked against the same table of cases.
    const fs::path folder = test::freshFolder("regular-file");
    // The pipe is made first so that link-to-pipe can name its path; the test checks at the end
    // that no read ever opened it.
    const test::NamedPipe pipe(folder / "pipe");
    std::ofstream(folder / "ten") << "0123456789";
    std::ofstream(folder / "empty") << "";
    std::ofstream(folder / "private") << "secret";
    // The file stays unreadable only while PermissionBitsHold is in force, which is set up just
    // before the loop.
    fs::permissions(folder / "private", fs::perms::none);
    fs::create_directory(folder / "folder");
    fs::create_symlink("ten", folder / "link-to-ten");
    fs::create_symlink(pipe.path(), folder / "link-to-pipe");
    fs::create_symlink("/dev/zero", folder / "link-to-zero");
    // A link whose target does not exist is expected to count as missing, just like an absent
    // file.
    fs::create_symlink(folder / "nothing", folder / "dangling");

    // A case expects either the text read, or an error with its failure class; when a read
    // succeeds, the error must be empty.
    struct Case {
        fs::path path;
        std::size_t limit;
        std::optional<std::string> read;  // else:
        std::error_code error;
        ReadFailure failure;
    };
    const std::error_code none;
    // The limit is inclusive: "ten" is ten bytes, so a limit of 10 reads it whole and a limit of 9
    // gives tooLarge. A path through a regular file ("ten/inside") gives not_a_directory, yet it
    // is classed as missing.
    const Case cases[] = {
        {folder / "ten", 10, "0123456789", none, {}},
        {folder / "link-to-ten", 64, "0123456789", none, {}},
        {folder / "empty", 0, "", none, {}},
        {folder / "ten", 9, {}, FileReadError::tooLarge, ReadFailure::unusable},
        {pipe.path(), 64, {}, FileReadError::notRegularFile, ReadFailure::unusable},
        {folder / "link-to-pipe", 64, {}, FileReadError::notRegularFile, ReadFailure::unusable},
        {"/dev/zero", 64, {}, FileReadError::notRegularFile, ReadFailure::unusable},
        {folder / "link-to-zero", 64, {}, FileReadError::notRegularFile, ReadFailure::unusable},
        {folder / "folder", 64, {}, FileReadError::notRegularFile, ReadFailure::unusable},
        {folder / "missing",
         64,
         {},
         std::make_error_code(std::errc::no_such_file_or_directory),
         ReadFailure::missing},
        {folder / "dangling",
         64,
         {},
         std::make_error_code(std::errc::no_such_file_or_directory),
         ReadFailure::missing},
        {folder / "ten" / "inside",
         64,
         {},
         std::make_error_code(std::errc::not_a_directory),
         ReadFailure::missing},
        {folder / "private",
         64,
         {},
         std::make_error_code(std::errc::permission_denied),
         ReadFailure::inaccessible},
    };
    // Permission bits hold for this thread, also when the tests run as root.
    const test::PermissionBitsHold hold;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.string() + " up to " + std::to_string(c.limit));
        // The same error object is then passed to readRegularFileHead, so for the tooLarge case
        // that call is expected to leave it empty again.
        std::error_code error;
        const auto whole = readWholeFile(c.path, error, c.limit);
        EXPECT_EQ(whole, c.read);
        EXPECT_EQ(error, c.error) << error.message();
        // A failure class is only looked up for a failed read; for a success, the table's failure
        // value is ignored.
        if (!whole) {
            EXPECT_EQ(readFailureOf(error), c.failure);
        }

        // The beginning of a file is read the same way, whatever its length.
        const bool large = c.error == FileReadError::tooLarge;
        // The head is not bound by the read limit. With 4 bytes, "ten" gives "0123" even in its
        // limit-9 case, and "empty" gives "". The expected text comes from test::readFile.
        const auto head = readRegularFileHead(c.path, 4, error);
        EXPECT_EQ(head, c.read || large ? std::optional(test::readFile(c.path).substr(0, 4)) : std::nullopt);
        EXPECT_EQ(error, large ? std::error_code() : c.error) << error.message();
    }
    // Opening a FIFO for reading waits for a writer, so none of the calls, not even through
    // link-to-pipe, may have opened it.
    EXPECT_FALSE(pipe.readerCame());
    // These codes are classified directly, without any file read.
    EXPECT_EQ(readFailureOf(FileReadError::damaged), ReadFailure::unusable);
    EXPECT_EQ(readFailureOf(std::make_error_code(std::errc::io_error)), ReadFailure::inaccessible);
    EXPECT_EQ(std::error_code(FileReadError::notRegularFile).message(), "not a regular file");
}

}  // namespace
}  // namespace qf
