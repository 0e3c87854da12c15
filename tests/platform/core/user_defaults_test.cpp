#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <thread>

#include <sys/stat.h>

#include "platform/core/property_list.h"
#include "platform/core/shared_file.h"
#include "platform/core/system_log.h"
#include "platform/core/user_defaults.h"
#include "support/crafted_property_lists.h"
#include "support/named_pipe.h"
#include "support/permission_bits.h"
#include "support/python_oracle.h"
#include "support/shared_files_peer/shared_files_peer_process.h"
#include "support/temp_home.h"

namespace qf {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using Dict = PropertyValue::Dictionary;
using Array = PropertyValue::Array;

class UserDefaultsTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        folder = test::TempHome::path() / "defaults" / info->name();
        fs::create_directories(folder);
        file = folder / "com.brindlewick.quillframe.plist";
    }

    std::vector<std::string> folderEntries() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path folder;
    fs::path file;
    NotificationCenter center;
};

TEST_F(UserDefaultsTest, EveryKindSurvivesTheFileAndANewInstance) {
    const PropertyValue::Date date{std::chrono::seconds(1589718645)};
    const Array accounts{Dict{{"screenName", "alice"}, {"key", "k1"}, {"secret", "s1"}},
                         Dict{{"screenName", "bob"}, {"key", "k2"}, {"secret", "s2"}}};
    {
        UserDefaults defaults(file, center);
        defaults.set("bitRate15", 3500000);
        defaults.set("ratio", 0.75);
        defaults.set("calledByFCPX", true);
        defaults.set("lastAccount", "alice");
        defaults.set("blob", PropertyValue::Data{0, 1, 2, 255});
        defaults.set("when", date);
        defaults.set("accounts", accounts);
        defaults.set("nested", Dict{{"inner", Dict{{"n", -1}}}});
        defaults.set("gone", "soon");
        defaults.removeObject("gone");
    }
    UserDefaults reopened(file, center);
    EXPECT_EQ(reopened.integerForKey("bitRate15"), 3500000);
    EXPECT_EQ(reopened.doubleForKey("ratio"), 0.75);
    EXPECT_TRUE(reopened.boolForKey("calledByFCPX"));
    EXPECT_EQ(reopened.stringForKey("lastAccount"), "alice");
    EXPECT_EQ(reopened.dataForKey("blob"), (PropertyValue::Data{0, 1, 2, 255}));
    EXPECT_EQ(reopened.objectForKey("when"), PropertyValue(date));
    EXPECT_EQ(reopened.arrayForKey("accounts"), accounts);
    EXPECT_EQ(reopened.dictionaryForKey("nested"), (Dict{{"inner", Dict{{"n", -1}}}}));
    EXPECT_FALSE(reopened.objectForKey("gone").has_value());
    EXPECT_EQ(reopened.persistentDomain().size(), 8u);

    // The file is an ordinary XML property list that another reader accepts.
    const std::string keys = test::runPython(R"(
import plistlib, sys
with open(sys.argv[1], "rb") as f: d = plistlib.load(f)
print(",".join(sorted(d)), d["bitRate15"], d["accounts"][1]["screenName"], d["calledByFCPX"])
)",
                                             file.string());
    EXPECT_EQ(keys, "accounts,bitRate15,blob,calledByFCPX,lastAccount,nested,ratio,when 3500000 bob True\n");
}

TEST_F(UserDefaultsTest, TypedReadsConvertAsThePlatformDoes) {
    UserDefaults defaults(file, center);
    struct Case {
        const char* key;
        PropertyValue value;
        std::int64_t integer;
        double real;
        bool flag;
        std::optional<std::string> text;
    };
    const std::vector<Case> cases = {
        {"int", 42, 42, 42.0, true, "42"},
        {"zero", 0, 0, 0.0, false, "0"},
        {"negative", -7, -7, -7.0, true, "-7"},
        {"real", 3.75, 3, 3.75, true, "3.75"},
        {"negativeReal", -2.5, -2, -2.5, true, "-2.5"},
        {"hugeReal", 1e300, std::numeric_limits<std::int64_t>::max(), 1e300, true, "1e+300"},
        {"yes", true, 1, 1.0, true, "1"},
        {"no", false, 0, 0.0, false, "0"},
        {"textYES", "YES", 0, 0.0, true, "YES"},
        {"textTrue", "True", 0, 0.0, true, "True"},
        {"textNo", "no", 0, 0.0, false, "no"},
        {"textOne", "1", 1, 1.0, true, "1"},
        {"textNumber", "  -12.5kg", -12, -12.5, true, "  -12.5kg"},
        {"textZero", "0", 0, 0.0, false, "0"},
        {"textWord", "hello", 0, 0.0, false, "hello"},
        {"textHuge", "99999999999999999999", std::numeric_limits<std::int64_t>::max(), 1e20, true,
         "99999999999999999999"},
        {"array", Array{1}, 0, 0.0, false, std::nullopt},
        {"dict", Dict{{"a", 1}}, 0, 0.0, false, std::nullopt},
        {"data", PropertyValue::Data{1}, 0, 0.0, false, std::nullopt},
    };
    for (const auto& c : cases) {
        defaults.set(c.key, c.value);
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(defaults.integerForKey(c.key), c.integer);
        EXPECT_EQ(defaults.doubleForKey(c.key), c.real);
        EXPECT_EQ(defaults.boolForKey(c.key), c.flag);
        EXPECT_EQ(defaults.stringForKey(c.key), c.text);
    }
    // Missing keys.
    EXPECT_EQ(defaults.integerForKey("bitRate15"), 0);
    EXPECT_EQ(defaults.doubleForKey("missing"), 0.0);
    EXPECT_FALSE(defaults.boolForKey("missing"));
    EXPECT_FALSE(defaults.stringForKey("missing").has_value());
    EXPECT_FALSE(defaults.arrayForKey("missing").has_value());
    // Kind mismatches of the container readers.
    EXPECT_FALSE(defaults.arrayForKey("dict").has_value());
    EXPECT_FALSE(defaults.dictionaryForKey("array").has_value());
    EXPECT_FALSE(defaults.dataForKey("textOne").has_value());
}

TEST_F(UserDefaultsTest, RegistrationDomainFillsInButIsNeverStored) {
    {
        UserDefaults defaults(file, center);
        defaults.registerDefaults({{"bitRate15", 3500000}, {"lastAccount", "nobody"}});
        EXPECT_EQ(defaults.integerForKey("bitRate15"), 3500000);
        defaults.set("lastAccount", "alice");
        EXPECT_EQ(defaults.stringForKey("lastAccount"), "alice");
        defaults.removeObject("lastAccount");
        EXPECT_EQ(defaults.stringForKey("lastAccount"), "nobody");  // falls back again
        defaults.set("other", 1);
        EXPECT_EQ(defaults.dictionaryRepresentation().size(), 3u);
    }
    UserDefaults reopened(file, center);
    EXPECT_EQ(reopened.persistentDomain(), (Dict{{"other", 1}}));
    EXPECT_EQ(reopened.integerForKey("bitRate15"), 0);
}

TEST_F(UserDefaultsTest, EveryChangePostsOnTheWritingThreadAfterItIsInPlace) {
    UserDefaults defaults(file, center);
    struct Seen {
        std::thread::id thread;
        const UserDefaults* object;
        std::optional<std::string> value;
        std::string onDisk;
    };
    std::vector<Seen> seen;
    center.addObserverForName(std::string(UserDefaults::didChangeNotification), [&](const Notification& n) {
        auto* sender = std::any_cast<UserDefaults*>(n.object);
        seen.push_back(
            {std::this_thread::get_id(), sender, sender->stringForKey("lastAccount"), test::readFile(file)});
    });
    defaults.set("lastAccount", "alice");
    std::thread::id writer;
    std::thread([&] {
        writer = std::this_thread::get_id();
        defaults.removeObject("lastAccount");
    }).join();
    defaults.registerDefaults({{"x", 1}});  // registration posts nothing

    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].thread, std::this_thread::get_id());
    EXPECT_EQ(seen[0].object, &defaults);
    EXPECT_EQ(seen[0].value, "alice");
    EXPECT_NE(seen[0].onDisk.find("<string>alice</string>"), std::string::npos);
    EXPECT_EQ(seen[1].thread, writer);
    EXPECT_FALSE(seen[1].value.has_value());
    EXPECT_EQ(seen[1].onDisk.find("alice"), std::string::npos);
}

TEST_F(UserDefaultsTest, WritesAtomicallyWithMode0600AndLeavesNoTemporaryFiles) {
    fs::remove_all(folder);  // the folder is made when first needed
    UserDefaults defaults(file, center);
    EXPECT_FALSE(fs::exists(file));  // reading alone writes nothing
    for (int i = 0; i < 50; ++i) {
        defaults.set("counter", i);
    }
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    // The file and its lock file (0600), never a temporary file.
    EXPECT_EQ(folderEntries(),
              (std::vector<std::string>{"." + file.filename().string() + ".lock", file.filename().string()}));
    ASSERT_EQ(::stat(lockFileOf(file).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    EXPECT_TRUE(defaults.synchronize());
    EXPECT_EQ(UserDefaults(file, center).integerForKey("counter"), 49);
}

// Makes folder the current folder for its lifetime.
class CurrentFolderScope {
public:
    explicit CurrentFolderScope(const fs::path& folder) : previous_(fs::current_path()) {
        fs::current_path(folder);
    }
    ~CurrentFolderScope() { fs::current_path(previous_); }
    CurrentFolderScope(const CurrentFolderScope&) = delete;
    CurrentFolderScope& operator=(const CurrentFolderScope&) = delete;

private:
    fs::path previous_;
};

TEST_F(UserDefaultsTest, ABareFileNameIsSavedInTheCurrentFolder) {
    {
        const CurrentFolderScope inFolder(folder);
        UserDefaults defaults("bare.plist", center);
        defaults.set("counter", 7);
        EXPECT_TRUE(defaults.synchronize());
    }
    EXPECT_EQ(UserDefaults(folder / "bare.plist", center).integerForKey("counter"), 7);
}

TEST_F(UserDefaultsTest, ConcurrentWritersLoseNothing) {
    UserDefaults defaults(file, center);
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t) {
        writers.emplace_back([&, t] {
            for (int i = 0; i < 20; ++i) {
                defaults.set("k" + std::to_string(t) + "-" + std::to_string(i), i);
                (void)defaults.integerForKey("k0-0");
            }
        });
    }
    for (auto& w : writers) {
        w.join();
    }
    EXPECT_EQ(UserDefaults(file, center).persistentDomain().size(), 80u);
    EXPECT_EQ(folderEntries().size(), 2u);  // the file and its lock file
}

TEST_F(UserDefaultsTest, AnUnreadableFileIsKeptAsideAndReadingStartsEmpty) {
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"garbage", "not a property list \x01\x02"},
        {"empty file", ""},
        {"not a dictionary", xmlPropertyList(Array{1, 2})},
        {"a key libplist cannot decode",
         test::binaryDictionaryWithKey(test::BinaryListBuilder::utf16String(u"a\xD800"))},
        {"nested beyond the stack", test::nestedXMLArrays(200'000, false)},
    };
    std::vector<fs::path> asides;
    for (const auto& [what, content] : cases) {
        SCOPED_TRACE(what);
        std::ofstream(file, std::ios::binary) << content;
        UserDefaults defaults(file, center);
        EXPECT_TRUE(defaults.persistentDomain().empty());
        auto aside = defaults.setAsideFile();
        ASSERT_TRUE(aside.has_value());
        EXPECT_EQ(aside->parent_path(), folder);
        EXPECT_EQ(aside->filename().string().rfind("com.brindlewick.quillframe.plist.corrupt-", 0), 0u);
        EXPECT_EQ(test::readFile(*aside), content);  // the bytes are kept whole
        EXPECT_FALSE(fs::exists(file));
        defaults.set("fresh", 1);  // a new file takes its place
        EXPECT_EQ(UserDefaults(file, center).integerForKey("fresh"), 1);
        fs::remove(file);
        asides.push_back(*aside);
    }
    // Set aside within the same second, each under its own name: none overwritten.
    std::sort(asides.begin(), asides.end());
    EXPECT_EQ(std::unique(asides.begin(), asides.end()), asides.end());
    for (const auto& aside : asides) {
        EXPECT_TRUE(fs::exists(aside));
    }
}

// Whatever stands in the file's place that is no regular file is never read
// (a pipe would hold the launch for good, /dev/zero never ends): it is set
// aside as an unreadable file is, kept as it was, and a new file takes its
// place. A link to nothing is no file yet.
TEST_F(UserDefaultsTest, WhatIsNoRegularFileIsSetAsideUnread) {
    struct Case {
        const char* what;
        std::function<void()> make;
        fs::file_type kept;  // what the set-aside name holds
    };
    std::optional<test::NamedPipe> pipe;
    const Case cases[] = {
        {"a named pipe", [&] { pipe.emplace(file); }, fs::file_type::fifo},
        {"a link to /dev/zero", [&] { fs::create_symlink("/dev/zero", file); }, fs::file_type::symlink},
        {"a folder", [&] { fs::create_directory(file); }, fs::file_type::directory},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.make();
        std::vector<std::string> logged;
        std::optional<fs::path> aside;
        {
            const ScopedSystemLogSink sink([&](std::string_view line) { logged.emplace_back(line); });
            UserDefaults defaults(file, center);
            if (pipe) {
                EXPECT_FALSE(pipe->readerCame());
                pipe.reset();  // its name is the set-aside one's now
            }
            EXPECT_TRUE(defaults.persistentDomain().empty());
            aside = defaults.setAsideFile();
            ASSERT_TRUE(aside.has_value());
            EXPECT_EQ(fs::symlink_status(*aside).type(), c.kept);
            defaults.set("fresh", 1);
        }
        ASSERT_EQ(logged.size(), 1u);
        EXPECT_NE(logged[0].find("could not be read (not a regular file); moved to " + aside->string()),
                  std::string::npos)
            << logged[0];
        EXPECT_EQ(UserDefaults(file, center).integerForKey("fresh"), 1);
        fs::remove(file);
        fs::remove(*aside);
    }

    fs::create_symlink(folder / "elsewhere.plist", file);
    const UserDefaults dangling(file, center);
    EXPECT_FALSE(dangling.setAsideFile().has_value());
    EXPECT_TRUE(fs::is_symlink(file));
}

// A whole file the process may not open (mode 000, another user's) is not
// damaged: it stays where it is, untouched, the settings run on what is
// registered, and changes stay in memory. The log says so.
TEST_F(UserDefaultsTest, AFileThatMayNotBeOpenedStaysAndIsNotWrittenOver) {
    ASSERT_FALSE(writePropertyList(file, Dict{{"lastAccount", "bob"}}, 0600));
    const std::string bytes = test::readFile(file);
    fs::permissions(file, fs::perms::none);
    std::vector<std::string> logged;
    {
        const ScopedSystemLogSink sink([&](std::string_view line) { logged.emplace_back(line); });
        const test::PermissionBitsHold hold;  // also when the tests run as root
        UserDefaults defaults(file, center);
        defaults.registerDefaults({{"bitRate15", 3500000}});
        EXPECT_FALSE(defaults.setAsideFile().has_value());
        EXPECT_TRUE(defaults.persistentDomain().empty());
        EXPECT_EQ(defaults.integerForKey("bitRate15"), 3500000);
        defaults.set("lastAccount", "carol");
        EXPECT_EQ(defaults.stringForKey("lastAccount"), "carol");  // in memory
        EXPECT_FALSE(defaults.synchronize());
    }
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0], "User defaults file " + file.string() +
                             " cannot be read (Permission denied); it is left as it is, and changes will "
                             "not be saved");
    EXPECT_EQ(folderEntries(), std::vector<std::string>{file.filename().string()});
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(test::readFile(file), bytes);
}

using test::BinaryListBuilder;

// A binary list of "kept" = "yes" and "bad" = "a", U+0000, "b", the text in
// UTF-16 or in ASCII form: readable, but no XML can hold the text.
std::string binaryListHoldingNul(bool ascii = false) {
    return test::binaryDictionaryBesideKept(
        BinaryListBuilder::asciiString("bad"),
        ascii ? BinaryListBuilder::asciiString("a\0b"s) : BinaryListBuilder::utf16String(u"a\0b"s));
}

// XML cannot hold U+0000 nor the other characters XML 1.0 leaves out (control
// characters, U+FFFE, U+FFFF, bytes that are not UTF-8), nor nesting beyond
// the writer's depth: such a value must not stop every later change from
// being saved, nor make the file one no XML reader takes. set refuses it; one
// read from a binary file stays readable in memory but is never written.
TEST_F(UserDefaultsTest, AValueXMLCannotHoldLeavesEveryOtherSettingSaving) {
    PropertyValue deep = Array{};
    for (int level = 0; level < 600; ++level) deep = Array{std::move(deep)};
    struct Case {
        const char* what;
        std::string key;
        PropertyValue value;
        std::string inTheFile;  // else set by code
    };
    const std::vector<Case> cases = {
        {"a text holding U+0000, set", "bad", "a\0b"s, {}},
        {"a key holding U+0000, set", "b\0ad"s, 1, {}},
        {"a nested key holding U+0000, set", "bad", Dict{{"k\0"s, 1}}, {}},
        {"nesting too deep, set", "bad", deep, {}},
        {"a text holding U+0000, read from a binary file", "bad", "a\0b"s, binaryListHoldingNul()},
        {"a text holding U+0000 in ASCII form, read from a binary file", "bad", "a\0b"s,
         binaryListHoldingNul(true)},
        {"a text holding U+0001, set", "bad", "al\x01ice", {}},
        {"a key holding U+001B, set", "b\x1B", 1, {}},
        {"a text holding U+FFFF, set", "bad", "\xEF\xBF\xBF", {}},
        {"a text that is no UTF-8, set", "bad", "al\xFFice", {}},
        {"a text holding U+0001, read from a binary file", "bad", "al\x01ice",
         test::binaryDictionaryBesideKept(BinaryListBuilder::asciiString("bad"),
                                          BinaryListBuilder::asciiString("al\x01ice"))},
        {"a text holding U+FFFE, read from a binary file", "bad", "\xEF\xBF\xBE",
         test::binaryDictionaryBesideKept(BinaryListBuilder::asciiString("bad"),
                                          BinaryListBuilder::utf16String(u"\uFFFE"))},
        {"a text that is no UTF-8, read from a binary file", "bad", "al\xFFice",
         test::binaryDictionaryBesideKept(BinaryListBuilder::asciiString("bad"),
                                          BinaryListBuilder::asciiString("al\xFFice"))},
        {"a key holding U+0001, read from a binary file", "b\x01", "v",
         test::binaryDictionaryBesideKept(BinaryListBuilder::asciiString("b\x01"),
                                          BinaryListBuilder::asciiString("v"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.inTheFile.empty()) {
            std::ofstream(file, std::ios::binary) << c.inTheFile;
        } else {
            fs::remove(file);
            UserDefaults(file, center).set("kept", "yes");
        }
        std::vector<std::string> logged;
        {
            const ScopedSystemLogSink sink([&](std::string_view line) { logged.emplace_back(line); });
            UserDefaults defaults(file, center);
            if (!c.inTheFile.empty()) {
                EXPECT_EQ(defaults.objectForKey(c.key), c.value);  // read as it stands
            } else {
                int posts = 0;
                auto token = center.addObserverForName(std::string(UserDefaults::didChangeNotification),
                                                       [&](const Notification&) { ++posts; });
                defaults.set(c.key, c.value);
                center.removeObserver(token);
                EXPECT_FALSE(defaults.objectForKey(c.key).has_value());  // refused
                EXPECT_EQ(posts, 0);
            }
            defaults.set("later", 1);
            EXPECT_TRUE(defaults.synchronize());
        }
        ASSERT_EQ(logged.size(), 1u);
        EXPECT_NE(logged.front().find("cannot be saved"), std::string::npos) << logged.front();

        // What was saved is XML that other readers take.
        EXPECT_EQ(test::runPython("import plistlib, sys\n"
                                  "print(sorted(plistlib.load(open(sys.argv[1], 'rb'))))",
                                  file.string()),
                  "['kept', 'later']\n");

        // After a restart.
        const UserDefaults restarted(file, center);
        EXPECT_FALSE(restarted.setAsideFile().has_value());
        EXPECT_EQ(restarted.integerForKey("later"), 1);
        EXPECT_EQ(restarted.stringForKey("kept"), "yes");
        EXPECT_FALSE(restarted.objectForKey(c.key).has_value());
    }

    // A value set in place of one held in memory only is saved.
    std::ofstream(file, std::ios::binary) << binaryListHoldingNul();
    UserDefaults(file, center).set("bad", "fine");
    EXPECT_EQ(UserDefaults(file, center).stringForKey("bad"), "fine");
}

// A key holding U+0000, in either form of a binary list, costs its own entry
// only: everything else is read, kept and saved again, and nothing is set
// aside. The key is named in the system log.
TEST_F(UserDefaultsTest, AKeyHoldingNulCostsOnlyItsEntry) {
    test::runPython(R"(
import plistlib, sys
value = {"kept": "yes", "k\0": 1, "\u00e9\0": 2, "accounts": [{"screenName": "alice", "x\0": 3}]}
with open(sys.argv[1], "wb") as f: plistlib.dump(value, f, fmt=plistlib.FMT_BINARY)
)",
                    file.string());
    const Dict read{{"kept", "yes"}, {"accounts", Array{Dict{{"screenName", "alice"}}}}};
    std::vector<std::string> logged;
    {
        const ScopedSystemLogSink sink([&](std::string_view line) { logged.emplace_back(line); });
        UserDefaults defaults(file, center);
        EXPECT_FALSE(defaults.setAsideFile().has_value());
        EXPECT_EQ(defaults.persistentDomain(), read);
        defaults.set("later", 1);
    }
    // Each entry left out is logged as the file is read: at the start, and
    // again under its lock for the first change.
    std::sort(logged.begin(), logged.end());
    logged.erase(std::unique(logged.begin(), logged.end()), logged.end());
    ASSERT_EQ(logged.size(), 3u);
    EXPECT_NE(logged[0].find("\"k\\0\""), std::string::npos) << logged[0];
    EXPECT_NE(logged[1].find("\"x\\0\""), std::string::npos) << logged[1];
    EXPECT_NE(logged[2].find("\"\xC3\xA9\\0\""), std::string::npos) << logged[2];
    EXPECT_EQ(folderEntries(),
              (std::vector<std::string>{"." + file.filename().string() + ".lock", file.filename().string()}));

    // After a restart.
    Dict saved = read;
    saved.emplace("later", 1);
    EXPECT_EQ(UserDefaults(file, center).persistentDomain(), saved);
}

TEST_F(UserDefaultsTest, AGoodFileIsNotSetAside) {
    ASSERT_FALSE(writePropertyList(file, Dict{{"lastAccount", "bob"}}));
    UserDefaults defaults(file, center);
    EXPECT_FALSE(defaults.setAsideFile().has_value());
    EXPECT_EQ(defaults.stringForKey("lastAccount"), "bob");
}

// Two instances of the application, one in each session of the user, share
// the file: a change applies only its own key to what the file holds, and
// takes in (and tells of) what the other instance changed.
TEST_F(UserDefaultsTest, AnotherInstancesChangesAreKeptTakenInAndTold) {
    using Changes = UserDefaults::ChangesElsewhere;
    UserDefaults first(file, center);
    first.set("bitRate15", 1);
    UserDefaults second(file, center);
    struct Seen {
        const UserDefaults* sender;
        Changes changes;
    };
    std::vector<Seen> seen;
    center.addObserverForName(std::string(UserDefaults::didChangeNotification), [&](const Notification& n) {
        const auto info = n.userInfo.find(UserDefaults::changesElsewhereKey);
        seen.push_back({std::any_cast<UserDefaults*>(n.object),
                        info == n.userInfo.end() ? Changes() : std::any_cast<Changes>(info->second)});
    });

    first.set("lastAccount", "alice");
    second.set("calledByFCPX", true);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].sender, &second);
    EXPECT_EQ(seen[1].changes, (Changes{{"lastAccount", {std::nullopt, "alice"}}}));
    EXPECT_EQ(second.stringForKey("lastAccount"), "alice");
    const Dict all{{"bitRate15", 1}, {"lastAccount", "alice"}, {"calledByFCPX", true}};
    EXPECT_EQ(UserDefaults(file, center).persistentDomain(), all);

    // The first instance takes the change in when it reads the file again,
    // once: the file has not changed since.
    seen.clear();
    first.refresh();
    first.refresh();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].sender, &first);
    EXPECT_EQ(seen[0].changes, (Changes{{"calledByFCPX", {std::nullopt, true}}}));
    EXPECT_EQ(first.persistentDomain(), all);

    // A key the other removed goes; one this instance sets meanwhile stays.
    seen.clear();
    second.removeObject("bitRate15");
    first.set("bitRate60", 2);
    EXPECT_FALSE(first.objectForKey("bitRate15").has_value());
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].changes, (Changes{{"bitRate15", {1, std::nullopt}}}));

    // A list each edits as the file holds it keeps both entries.
    const auto append = [](const char* name) {
        return [name](const PropertyValue* stored) {
            Array list = stored && stored->array() ? *stored->array() : Array();
            list.emplace_back(name);
            return std::optional<PropertyValue>(std::move(list));
        };
    };
    first.update("accounts", append("carol"));
    second.update("accounts", append("dave"));
    first.refresh();
    EXPECT_EQ(first.arrayForKey("accounts"), (Array{"carol", "dave"}));
    EXPECT_EQ(UserDefaults(file, center).arrayForKey("accounts"), (Array{"carol", "dave"}));
}

TEST_F(UserDefaultsTest, TwoProcessesWritingAtOnceLoseNothing) {
    test::SharedFilesPeer a(file);
    test::SharedFilesPeer b(file);
    const std::vector<std::string> done{"done", "done"};
    // 2 × 100 keys of their own, then 2 × 100 entries of one list, at once.
    EXPECT_EQ(test::atOnce({{&a, "repeat 100 set a# x"}, {&b, "repeat 100 set b# x"}}), done);
    EXPECT_EQ(test::atOnce({{&a, "repeat 100 append shared a#"}, {&b, "repeat 100 append shared b#"}}), done);
    // 40 rounds of one entry each at the same moment.
    for (int round = 0; round < 40; ++round) {
        const std::string n = std::to_string(round);
        ASSERT_EQ(test::atOnce({{&a, "append rounds a" + n}, {&b, "append rounds b" + n}}), done);
    }

    std::set<std::string> keys{"rounds", "shared"};
    std::multiset<std::string> shared;
    std::multiset<std::string> rounds;
    for (int i = 0; i < 100; ++i) {
        for (const char* who : {"a", "b"}) {
            keys.insert(who + std::to_string(i));
            shared.insert(who + std::to_string(i));
            if (i < 40) rounds.insert(who + std::to_string(i));
        }
    }
    const UserDefaults written(file, center);
    std::set<std::string> found;
    for (const auto& entry : written.persistentDomain()) found.insert(entry.first);
    EXPECT_EQ(found, keys);
    const auto texts = [](const std::optional<Array>& list) {
        std::multiset<std::string> items;
        for (const auto& item : list.value_or(Array())) items.insert(*item.string());
        return items;
    };
    EXPECT_EQ(texts(written.arrayForKey("shared")), shared);
    EXPECT_EQ(texts(written.arrayForKey("rounds")), rounds);

    // Each instance sees the other's settings once it reads the file again.
    std::string listed;
    for (const auto& key : keys) listed += (listed.empty() ? "" : " ") + key;
    for (test::SharedFilesPeer* peer : {&a, &b}) {
        EXPECT_EQ(peer->ask("refresh"), "done");
        EXPECT_EQ(peer->ask("keys"), listed);
    }
}

TEST_F(UserDefaultsTest, ALinkedFileIsWrittenThroughAndStaysALink) {
    // A dotfile manager's layout: the settings link into a folder of their own.
    const fs::path dotfiles = folder / "dotfiles";
    fs::create_directory(dotfiles);
    const fs::path kept = dotfiles / "quillframe.plist";
    ASSERT_FALSE(writePropertyList(kept, Dict{{"lastAccount", "alice"}}));
    fs::create_symlink("dotfiles/quillframe.plist", file);
    {
        UserDefaults defaults(file, center);
        EXPECT_EQ(defaults.stringForKey("lastAccount"), "alice");
        defaults.set("bitRate15", 1);
    }
    EXPECT_TRUE(fs::is_symlink(file));
    EXPECT_EQ(fs::read_symlink(file), "dotfiles/quillframe.plist");
    EXPECT_EQ(UserDefaults(kept, center).persistentDomain(),
              (Dict{{"lastAccount", "alice"}, {"bitRate15", 1}}));
    // The lock and the temporary files lie beside the file written.
    EXPECT_EQ(folderEntries(), (std::vector<std::string>{file.filename().string(), "dotfiles"}));
    std::set<std::string> inDotfiles;
    for (const auto& entry : fs::directory_iterator(dotfiles)) inDotfiles.insert(entry.path().filename());
    EXPECT_EQ(inDotfiles, (std::set<std::string>{".quillframe.plist.lock", "quillframe.plist"}));

    // A file that cannot be read is set aside where it lies; the link stays
    // and leads to the new file.
    std::ofstream(kept) << "not a property list";
    {
        UserDefaults defaults(file, center);
        ASSERT_TRUE(defaults.setAsideFile().has_value());
        EXPECT_EQ(defaults.setAsideFile()->parent_path(), dotfiles);
        defaults.set("bitRate60", 2);
    }
    EXPECT_TRUE(fs::is_symlink(file));
    EXPECT_EQ(UserDefaults(kept, center).persistentDomain(), (Dict{{"bitRate60", 2}}));

    // A link to a file not there yet: the file is made where it points.
    const fs::path dangling = folder / "new.plist";
    fs::create_symlink(dotfiles / "new.plist", dangling);
    UserDefaults(dangling, center).set("calledByFCPX", true);
    EXPECT_TRUE(fs::is_symlink(dangling));
    EXPECT_TRUE(UserDefaults(dotfiles / "new.plist", center).boolForKey("calledByFCPX"));
}

// What the file has become since the instance read it is judged as at start
// when the next change reads it again: a damaged file is set aside and this
// instance's settings are written anew; a link to what is no regular file is
// set aside itself, and what it leads to is never written, locked or moved;
// a file that may not be opened stays as it is, and the change stays in
// memory.
TEST_F(UserDefaultsTest, WhatTheFileHasBecomeMeanwhileIsJudgedAsAtStart) {
    const fs::path dotfiles = folder / "dotfiles";
    fs::create_directory(dotfiles);
    std::optional<test::NamedPipe> pipe;
    struct Case {
        const char* what;
        std::function<void()> become;
        bool written;         // whether the change reaches the file
        fs::file_type aside;  // what is set aside (none: nothing)
    };
    const Case cases[] = {
        {"damaged", [&] { std::ofstream(file) << "not a property list"; }, true, fs::file_type::regular},
        {"a link to a named pipe",
         [&] {
             pipe.emplace(dotfiles / "settings-pipe");
             fs::remove(file);
             fs::create_symlink("dotfiles/settings-pipe", file);
         },
         true, fs::file_type::symlink},
        {"a link to a folder",
         [&] {
             fs::create_directory(dotfiles / "settings-folder");
             fs::remove(file);
             fs::create_symlink("dotfiles/settings-folder", file);
         },
         true, fs::file_type::symlink},
        {"forbidden", [&] { fs::permissions(file, fs::perms::none); }, false, fs::file_type::none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& entry : fs::directory_iterator(folder)) {
            if (entry.path() != dotfiles) fs::remove(entry.path());
        }
        UserDefaults defaults(file, center);
        defaults.set("kept", 1);
        c.become();
        const std::string before = fs::is_regular_file(file) ? test::readFile(file) : std::string();
        std::vector<std::string> logged;
        {
            const ScopedSystemLogSink sink([&](std::string_view line) { logged.emplace_back(line); });
            const test::PermissionBitsHold hold;  // also when the tests run as root
            defaults.set("changed", 2);
        }
        EXPECT_EQ(defaults.integerForKey("changed"), 2);
        ASSERT_EQ(logged.size(), 1u);
        std::vector<fs::path> aside;
        for (const auto& entry : fs::directory_iterator(folder)) {
            if (entry.path().filename().string().find(".corrupt-") != std::string::npos)
                aside.push_back(entry);
        }
        if (c.written) {
            EXPECT_EQ(fs::symlink_status(file).type(), fs::file_type::regular);
            EXPECT_EQ(UserDefaults(file, center).persistentDomain(), (Dict{{"kept", 1}, {"changed", 2}}));
            ASSERT_EQ(aside.size(), 1u);
            EXPECT_EQ(fs::symlink_status(aside.front()).type(), c.aside);
        } else {
            EXPECT_TRUE(aside.empty());
            fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
            EXPECT_EQ(test::readFile(file), before);
            EXPECT_NE(logged.front().find("cannot be read again (Permission denied)"), std::string::npos)
                << logged.front();
        }
        if (pipe) {
            EXPECT_FALSE(pipe->readerCame());
        }
        pipe.reset();
        // Nothing was made, locked or moved where the links led.
        std::set<std::string> inDotfiles;
        for (const auto& entry : fs::directory_iterator(dotfiles)) inDotfiles.insert(entry.path().filename());
        EXPECT_EQ(inDotfiles.count(".settings-pipe.lock") + inDotfiles.count(".settings-folder.lock"), 0u);
        EXPECT_TRUE(!fs::exists(dotfiles / "settings-folder") || fs::is_empty(dotfiles / "settings-folder"));
    }
}

TEST(StandardUserDefaults, LivesInTheConfigFolderAndPostsToTheDefaultCenter) {
    const auto expected = test::TempHome::path() / "config" / "com.brindlewick.quillframe.plist";
    EXPECT_EQ(UserDefaults::standardFile(), expected);
    auto defaults = UserDefaults::standard();
    EXPECT_EQ(defaults, UserDefaults::standard());
    EXPECT_EQ(defaults->file(), expected);
    int posts = 0;
    auto token = NotificationCenter::defaultCenter().addObserverForName(
        std::string(UserDefaults::didChangeNotification), [&](const Notification&) { ++posts; });
    defaults->set("bitRate15", 3500000);
    NotificationCenter::defaultCenter().removeObserver(token);
    EXPECT_EQ(posts, 1);
    EXPECT_EQ(UserDefaults(expected).integerForKey("bitRate15"), 3500000);
}

}  // namespace
}  // namespace qf
