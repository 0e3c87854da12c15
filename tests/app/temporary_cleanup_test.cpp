#include "app/temporary_cleanup.h"

#include <gtest/gtest.h>

#include <fcntl.h>

#include <fstream>
#include <set>
#include <string>

#include "platform/core/file_descriptor.h"
#include "support/dated_items.h"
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

TEST_F(TemporaryCleanupTest, ASoleInstanceTakesEverythingOthersOnlyWhatIsOldAndClosedNothingOutside) {
    const auto old = launch - 1h;
    struct Case {
        const char* what;
        bool soleInstance;
        std::set<std::string> left;
    };
    const Case cases[] = {
        {"the instance that owns the session's name", true, {}},
        // Another instance may be writing its export, or showing a movie, there.
        {"an instance beside others", false, {"since-the-launch.mp4", "open.mp4", "busy", "busy/open.mov"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(root);
        test::makeDatedItems(outside, {{"keep.mov", old}, {"folder/inside.mov", old}, {"linked.mov", old}});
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
        ASSERT_TRUE(open.valid() && busy.valid());

        cleanTemporaryFolder(folder, c.soleInstance, launch);

        EXPECT_EQ(test::folderContents(folder), c.left);
        EXPECT_EQ(test::folderContents(outside),
                  (std::set<std::string>{"keep.mov", "folder", "folder/inside.mov", "linked.mov"}));
        EXPECT_EQ(test::readFile(outside / "linked.mov"), "x");
    }
}

TEST_F(TemporaryCleanupTest, NothingButTheApplicationsTemporaryFolderIsSwept) {
    const auto old = launch - 1h;
    const fs::path videos = root / "Videos";
    test::makeDatedItems(videos, {{"precious.mov", old}});
    // A link in the folder's place is not followed either.
    test::makeDatedItems(root / "elsewhere", {{"precious.mov", old}});
    fs::create_directories(folder.parent_path());
    fs::create_directory_symlink(root / "elsewhere", folder);
    for (const bool soleInstance : {true, false}) {
        cleanTemporaryFolder(videos, soleInstance, launch);
        cleanTemporaryFolder(folder, soleInstance, launch);
        cleanTemporaryFolder(root / "missing" / "com.brindlewick.quillframe", soleInstance, launch);
    }
    EXPECT_EQ(test::folderContents(videos), std::set<std::string>{"precious.mov"});
    EXPECT_EQ(test::folderContents(root / "elsewhere"), std::set<std::string>{"precious.mov"});
}

}  // namespace
}  // namespace qf
