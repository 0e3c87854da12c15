// The history file: entries by movie, replaced on a second send, every entry
// kept when many are recorded at once, and a file that cannot be read kept
// aside instead of being overwritten. Python's plistlib reads the results.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <thread>

#include "platform/core/shared_file.h"
#include "platform/core/system_log.h"
#include "support/named_pipe.h"
#include "support/permission_bits.h"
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

// A pipe or a device in the history's place is never read (either would
// hold the history's queue for good): it is kept aside as it is, as a damaged
// file is. A whole file that may not be opened is no damaged one: it stays as
// it is, the entry unwritten, and the log says so.
TEST_F(HistoryFileTest, WhatIsNoRegularFileIsKeptAsideUnreadAndAForbiddenFileStays) {
    std::optional<test::NamedPipe> pipe(file);
    EXPECT_FALSE(History::addEntry(file, "/movies/a.mov", "https://twitter.com/q/status/1", Clock::now()));
    EXPECT_FALSE(pipe->readerCame());
    fs::remove(file);
    pipe.reset();
    fs::create_symlink("/dev/zero", file);
    EXPECT_FALSE(History::addEntry(file, "/movies/b.mov", "https://twitter.com/q/status/2", Clock::now()));
    std::vector<fs::file_type> kept;
    for (const fs::path& aside : setAside(file)) kept.push_back(fs::symlink_status(aside).type());
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(kept, (std::vector{fs::file_type::symlink, fs::file_type::fifo}));
    EXPECT_EQ(readWithPython(file).size(), 1u);

    const std::string bytes = test::readFile(file);
    fs::permissions(file, fs::perms::none);
    std::vector<std::string> logged;
    {
        const ScopedSystemLogSink sink([&](std::string_view line) { logged.emplace_back(line); });
        const test::PermissionBitsHold hold;  // also when the tests run as root
        EXPECT_EQ(History::addEntry(file, "/movies/c.mov", "https://twitter.com/q/status/3", Clock::now()),
                  std::errc::permission_denied);
    }
    EXPECT_EQ(logged, std::vector<std::string>{"History file " + file.string() +
                                               " cannot be read (Permission denied); the entry for "
                                               "/movies/c.mov is not written"});
    EXPECT_EQ(setAside(file).size(), 2u);
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(test::readFile(file), bytes);
}

// The history is XML that every reader takes, whatever the movies are called:
// a path that is not UTF-8 (a name in Latin-1) is recorded as text, and an
// entry an earlier version wrote raw is kept that way too, or left out (with
// a line in the log) when it cannot be, so that every later entry is saved.
TEST_F(HistoryFileTest, EveryEntryIsWrittenAsXMLCanHoldIt) {
    const auto entry = [](const std::string& path, const std::string& url) {
        return "<key>" + path + "</key><dict><key>date</key><date>2020-09-13T12:26:40Z</date>" +
               "<key>twitterUrl</key><string>" + url + "</string></dict>";
    };
    std::ofstream(file, std::ios::binary)
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict>"
        << entry("/m/caf\xE9.mov", "https://twitter.com/q/status/1")
        << entry("/m/bad.mov", "https://twitter.com/q/status/\x01")
        << entry("/m/good.mov", "https://twitter.com/q/status/3") << "</dict></plist>";
    std::vector<std::string> logged;
    {
        const ScopedSystemLogSink sink([&](std::string_view line) { logged.emplace_back(line); });
        EXPECT_FALSE(
            History::addEntry(file, "/m/na\xEFve.mov", "https://twitter.com/q/status/4", Clock::now()));
    }
    EXPECT_EQ(logged,
              std::vector<std::string>{"History file " + file.string() +
                                       ": the entry for /m/bad.mov cannot be saved again; it is left out"});
    const nlohmann::json history = readWithPython(file);
    EXPECT_EQ(history.size(), 3u) << history.dump();
    EXPECT_EQ(history["/m/caf\uFFFD.mov"][1], "https://twitter.com/q/status/1");
    EXPECT_EQ(history["/m/good.mov"][1], "https://twitter.com/q/status/3");
    EXPECT_EQ(history["/m/na\uFFFDve.mov"][1], "https://twitter.com/q/status/4");
    EXPECT_TRUE(setAside(file).empty());
}

TEST_F(HistoryFileTest, AFolderThatCannotTakeTheFileIsReportedNotFatal) {
    const fs::path blocked = test::TempHome::path() / "a-file-not-a-folder";
    std::ofstream(blocked) << "x";
    std::vector<std::string> logged;
    {
        const ScopedSystemLogSink sink([&](std::string_view line) { logged.emplace_back(line); });
        EXPECT_TRUE(History::addEntry(blocked / "history.plist", "/m.mov", "https://twitter.com/q/status/1",
                                      Clock::now()));
    }
    // Said once, with the reason (beside the lock's own line).
    const auto saying = [](const std::string& line) { return line.find("/m.mov") != std::string::npos; };
    ASSERT_EQ(std::count_if(logged.begin(), logged.end(), saying), 1);
    const std::string& line = *std::find_if(logged.begin(), logged.end(), saying);
    EXPECT_NE(line.find("the entry for /m.mov is not written: Not a directory"), std::string::npos) << line;
}

}  // namespace
}  // namespace qf
