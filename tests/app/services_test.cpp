#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/services.h"
#include "platform/core/locations.h"
#include "platform/core/system_log.h"
#include "support/named_pipe.h"
#include "support/scoped_environment.h"
#include "support/temp_home.h"
#include "video/movie_fixtures.h"

namespace qf {
namespace {

namespace fs = std::filesystem;
using test::Movie;

TEST(Services, TemporaryFilesAreNamedInTheApplicationsTemporaryFolder) {
    const auto folder = Services::tempDirURL();
    ASSERT_TRUE(folder);
    // This instance's own folder in the application's temporary folder.
    EXPECT_EQ(folder->parent_path(), test::TempHome::path() / "runtime" / "com.brindlewick.quillframe");
    EXPECT_TRUE(folder->filename().string().starts_with("instance-")) << *folder;
    EXPECT_EQ(Services::tempDirURL(), folder);

    const auto first = Services::tempURL();
    const auto second = Services::tempURL();
    ASSERT_TRUE(first && second);
    EXPECT_NE(*first, *second);
    EXPECT_EQ(first->parent_path(), *folder);
    EXPECT_EQ(second->parent_path(), *folder);
    EXPECT_EQ(first->filename().string().size(), 36u);
    EXPECT_FALSE(fs::exists(*first));

    EXPECT_EQ(Services::tempURL("a.mov"), *folder / "a.mov");
}

TEST(Services, ApplicationSupportFolderIsCreatedWithItsParentsOnce) {
    const fs::path dataHome = test::freshFolder("services/missing") / "parents" / "share";
    test::ScopedEnvironment environment;
    environment.set("XDG_DATA_HOME", dataHome.string());
    std::vector<std::string> printed;
    ScopedStandardOutputSink sink([&](std::string_view line) { printed.emplace_back(line); });

    const auto folder = Services::appSupportUrl();
    ASSERT_TRUE(folder);
    EXPECT_EQ(*folder, dataHome / "com.brindlewick.quillframe");
    EXPECT_TRUE(fs::is_directory(*folder));

    // A file left in it shows that the second call finds the folder as it is.
    std::ofstream(*folder / "history.plist") << "kept";
    EXPECT_EQ(Services::appSupportUrl(), folder);
    EXPECT_TRUE(fs::exists(*folder / "history.plist"));
    EXPECT_TRUE(printed.empty());
}

TEST(Services, FailedCreationIsPrintedAndTheAddressStillReturned) {
    const fs::path blocker = test::freshFolder("services/blocked") / "blocker";
    std::ofstream(blocker) << "a file where a folder should be";
    test::ScopedEnvironment environment;
    environment.set("XDG_DATA_HOME", (blocker / "share").string());
    std::vector<std::string> printed;
    ScopedStandardOutputSink sink([&](std::string_view line) { printed.emplace_back(line); });

    const auto folder = Services::appSupportUrl();
    ASSERT_TRUE(folder);
    EXPECT_EQ(*folder, blocker / "share" / "com.brindlewick.quillframe");
    EXPECT_FALSE(fs::exists(*folder));
    EXPECT_EQ(printed, std::vector<std::string>{"Error creating application suport folder"});
}

TEST(Services, MovieTest) {
    const fs::path folder = test::freshFolder("services/files");
    fs::create_directories(folder / "movies.mp4");
    std::ofstream(folder / "notes.txt") << "plain text\n";
    // A movie without an extension is recognised by its content.
    fs::copy_file(test::movie(Movie::noAudio), folder / "clip");
    // An image is not a movie, whatever else it is.
    test::run("ffmpeg -nostdin -loglevel error -f lavfi -i color=red:s=16x16 -frames:v 1 " +
              test::quoted(folder / "red.png"));
    ASSERT_TRUE(fs::exists(folder / "red.png"));
    fs::create_symlink(test::movie(Movie::rampMP4), folder / "link-to-movie.mp4");
    fs::create_symlink(folder / "nowhere.mp4", folder / "dangling.mp4");
    // Names that are not UTF-8 (Latin-1 "café"), with an extension and
    // without one: the content is read from the file the bytes name.
    fs::copy_file(test::movie(Movie::noAudio), folder / "caf\xe9.mov");
    fs::copy_file(test::movie(Movie::noAudio), folder / "caf\xe9");
    std::ofstream(folder / "caf\xe9.txt") << "plain text\n";

    struct Case {
        fs::path path;
        bool acceptable;
    };
    const std::vector<Case> cases = {
        {test::movie(Movie::hd30), true},    // MPEG-4
        {test::movie(Movie::legacy), true},  // QuickTime
        {test::movie(Movie::rampTS), true},  // MPEG transport stream
        {folder / "clip", true},
        {folder / "link-to-movie.mp4", true},
        {folder / "caf\xe9.mov", true},
        {folder / "caf\xe9", true},
        {folder / "caf\xe9.txt", false},
        {test::movie(Movie::audioOnly), false},  // sound only
        {folder / "red.png", false},
        {folder / "notes.txt", false},
        {folder / "movies.mp4", false},  // a folder, whatever its name
        {folder / "dangling.mp4", false},
        {folder / "missing.mp4", false},
        {fs::path(), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Services::isAcceptibleFileType(c.path), c.acceptable) << c.path;
    }
}

// A pipe or a device is no movie, whatever its name, and the test never
// reads it: opening a pipe waits for a writer, and a device such as /dev/zero
// never ends.
TEST(Services, APipeOrADeviceIsNoMovieAndIsNotRead) {
    const fs::path folder = test::freshFolder("services/special");
    const test::NamedPipe pipe(folder / "pipe.mp4");
    fs::create_symlink(pipe.path(), folder / "link-to-pipe.mov");
    fs::create_symlink("/dev/zero", folder / "zero.mp4");
    for (const fs::path& path :
         {pipe.path(), folder / "link-to-pipe.mov", fs::path("/dev/zero"), folder / "zero.mp4"}) {
        EXPECT_FALSE(Services::isAcceptibleFileType(path)) << path;
    }
    EXPECT_FALSE(pipe.readerCame());
}

}  // namespace
}  // namespace qf
