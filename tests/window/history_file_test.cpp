// The history file: entries by movie, replaced on a second send, every entry
// kept when many are recorded at once, and a file that cannot be read kept
// aside instead of being overwritten. Python's plistlib reads the results.

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <thread>

#include "platform/core/shared_file.h"
#include "support/python_oracle.h"
#include "support/shared_files_peer/shared_files_peer_process.h"
#include "support/temp_home.h"
#include "window/history_file.h"

namespace qf {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::system_clock;

// Each entry as plistlib reads it: {path: [seconds since 1970, address]}.
nlohmann::json readWithPython(const fs::path& file) {
    return nlohmann::json::parse(test::runPython(R"(
import datetime, json, plistlib, sys
with open(sys.argv[1], 'rb') as f:
    history = plistlib.load(f, fmt=plistlib.FMT_XML)
assert isinstance(history, dict)
print(json.dumps({path: [entry['date'].replace(tzinfo=datetime.timezone.utc).timestamp(), entry['twitterUrl']]
                  for path, entry in history.items() if sorted(entry) == ['date', 'twitterUrl']}))
)",
                                                 file.string()));
}

std::vector<fs::path> setAside(const fs::path& file) {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(file.parent_path())) {
        if (entry.path().filename().string().starts_with(file.filename().string() + ".corrupt-")) {
            found.push_back(entry.path());
        }
    }
    return found;
}

class HistoryFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        file = History::location().value();
        fs::remove(file);
        fs::remove(lockFileOf(file));
        for (const auto& aside : setAside(file)) fs::remove(aside);
    }
    fs::path file;
};

TEST_F(HistoryFileTest, LivesInTheApplicationsSupportFolder) {
    const char* data = std::getenv("XDG_DATA_HOME");
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(file, fs::path(data) / "com.brindlewick.quillframe" / "history.plist");
}

TEST_F(HistoryFileTest, KeepsOneEntryPerMovieWithTheLatestSend) {
    const auto first = Clock::time_point(std::chrono::seconds(1'600'000'000));
    const auto later = first + std::chrono::hours(30);
    ASSERT_FALSE(
        History::addEntry(file, "/movies/a holiday.mov", "https://twitter.com/a/status/1/video/1", first));
    ASSERT_FALSE(
        History::addEntry(file, "/movies/élan.mp4", "https://twitter.com/a/status/2/video/1", first));
    ASSERT_FALSE(
        History::addEntry(file, "/movies/a holiday.mov", "https://twitter.com/a/status/3/video/1", later));

    const nlohmann::json expected = {
        {"/movies/a holiday.mov", {1'600'108'000.0, "https://twitter.com/a/status/3/video/1"}},
        {"/movies/élan.mp4", {1'600'000'000.0, "https://twitter.com/a/status/2/video/1"}},
    };
    EXPECT_EQ(readWithPython(file), expected);
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(HistoryFileTest, EntriesRecordedAtTheSameTimeAreAllKept) {
    // Windows finishing their sends together.
    constexpr int windows = 4;
    constexpr int sends = 25;
    std::vector<std::thread> finishing;
    for (int w = 0; w < windows; ++w) {
        finishing.emplace_back([w] {
            for (int s = 0; s < sends; ++s) {
                const std::string name = std::to_string(w) + "-" + std::to_string(s);
                History::record("/movies/" + name + ".mov", "https://twitter.com/q/status/" + name,
                                Clock::now());
            }
        });
    }
    for (auto& thread : finishing) thread.join();
    History::waitForPendingWrites();
    EXPECT_EQ(readWithPython(file).size(), static_cast<std::size_t>(windows * sends));
}

TEST_F(HistoryFileTest, TwoInstancesAddingAtOnceKeepEveryEntry) {
    // The instances of two sessions of the user, each in a process of its own.
    test::SharedFilesPeer a;
    test::SharedFilesPeer b;
    // The command that adds the entry of "/movies/<name>.mov".
    const auto add = [this](const std::string& name) {
        return "history " + file.string() + " /movies/" + name + ".mov";
    };
    const std::vector<std::string> done{"done", "done"};
    EXPECT_EQ(test::atOnce({{&a, "repeat 100 " + add("a#")}, {&b, "repeat 100 " + add("b#")}}), done);
    // 40 rounds of one entry each at the same moment.
    for (int round = 0; round < 40; ++round) {
        const std::string n = std::to_string(round);
        ASSERT_EQ(test::atOnce({{&a, add("round-a" + n)}, {&b, add("round-b" + n)}}), done);
    }
    std::set<std::string> expected;
    for (int i = 0; i < 100; ++i) {
        for (const std::string who : {"a", "b"}) {
            expected.insert("/movies/" + who + std::to_string(i) + ".mov");
            if (i < 40) expected.insert("/movies/round-" + who + std::to_string(i) + ".mov");
        }
    }
    const nlohmann::json history = readWithPython(file);
    std::set<std::string> kept;
    for (const auto& [movie, entry] : history.items()) kept.insert(movie);
    EXPECT_EQ(kept, expected);
}

TEST_F(HistoryFileTest, ALinkedHistoryIsWrittenThroughAndStaysALink) {
    // A dotfile manager's layout: the history links into a folder of its own.
    const fs::path dotfiles = test::freshFolder("dotfiles-history");
    const fs::path kept = dotfiles / "history.plist";
    const auto first = Clock::time_point(std::chrono::seconds(1'600'000'000));
    ASSERT_FALSE(History::addEntry(kept, "/movies/old.mov", "https://twitter.com/a/status/1", first));
    fs::create_symlink(kept, file);

    History::record("/movies/new.mov", "https://twitter.com/a/status/2", first);
    History::waitForPendingWrites();
    EXPECT_TRUE(fs::is_symlink(file));
    const nlohmann::json expected = {
        {"/movies/old.mov", {1'600'000'000.0, "https://twitter.com/a/status/1"}},
        {"/movies/new.mov", {1'600'000'000.0, "https://twitter.com/a/status/2"}}};
    EXPECT_EQ(readWithPython(kept), expected);
    // Its lock lies beside the file written, not beside the link.
    EXPECT_TRUE(fs::exists(lockFileOf(kept)));
    EXPECT_FALSE(fs::exists(lockFileOf(file)));
    fs::remove(file);
}

TEST_F(HistoryFileTest, AFileThatCannotBeReadIsKeptAsideNotOverwritten) {
    struct Case {
        const char* name;
        std::string content;
    };
    const Case cases[] = {
        {"not a property list", "this is not a property list"},
        {"a list instead of a dictionary",
         R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0"><array><string>x</string></array></plist>)"},
        {"cut off", R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0"><dict><key>/m.mov</key>)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        std::ofstream(file, std::ios::binary) << c.content;
        History::record("/movies/new.mov", "https://twitter.com/q/status/9", Clock::now());
        History::waitForPendingWrites();

        const auto kept = setAside(file);
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_EQ(test::readFile(kept.front()), c.content);
        const nlohmann::json history = readWithPython(file);
        ASSERT_EQ(history.size(), 1u);
        EXPECT_EQ(history["/movies/new.mov"][1], "https://twitter.com/q/status/9");
    }
}

TEST_F(HistoryFileTest, AFolderThatCannotTakeTheFileIsReportedNotFatal) {
    const fs::path blocked = test::TempHome::path() / "a-file-not-a-folder";
    std::ofstream(blocked) << "x";
    EXPECT_TRUE(History::addEntry(blocked / "history.plist", "/m.mov", "https://twitter.com/q/status/1",
                                  Clock::now()));
}

}  // namespace
}  // namespace qf
