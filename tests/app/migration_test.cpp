/*
 * Runs transferOldDefaultsAndHistory against a container folder and a UserDefaults file of the
 * test's own, counting requests for the support folder and reported imports, and capturing
 * standard output and, in some tests, the system log. Old settings are a property list at
 * oldSettingsPath in the container: their accounts and lastAccount fill only keys the defaults
 * lack, and the file is deleted once read or found damaged. The old history moves into the support
 * folder or merges into the history there, and stays put with a printed error when either side
 * cannot be read. Python's plistlib writes inputs the code's own writer cannot make and reads
 * merged results.
 */
#include "app/migration.h"

#include <gtest/gtest.h>

#include <any>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "accounts/twitter.h"
#include "platform/core/notification_center.h"
#include "platform/core/property_list.h"
#include "platform/core/system_log.h"
#include "support/named_pipe.h"
#include "support/permission_bits.h"
#include "support/python_oracle.h"
#include "support/temp_home.h"

namespace qf {
namespace {

namespace fs = std::filesystem;
using Dict = PropertyValue::Dictionary;
using Array = PropertyValue::Array;

// Two account lists told apart by screen name, so each expectation shows which side won.
const Array oldAccounts{Dict{{"screenName", "old"}, {"key", "ok"}, {"secret", "os"}}};
const Array currentAccounts{Dict{{"screenName", "now"}, {"key", "nk"}, {"secret", "ns"}}};

// A history value in the shape the history dictionary holds: a fixed date and a post URL.
Dict entry(const char* url) {
    return Dict{{"date", PropertyValue::Date(std::chrono::seconds(1600000000))}, {"twitterUrl", url}};
}

class MigrationTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Both folders exist before each test, so files can be written straight into the container
        // and the support folder.
        fs::create_directories(container / "Library" / "Preferences");
        fs::create_directories(support);
    }

    // Raw bytes, for an old settings file that is no property list.
    void writeOldSettings(const std::string& bytes) { std::ofstream(container / oldSettingsPath) << bytes; }
    void writeOldSettings(const Dict& settings) {
        // writePropertyList's result is false when the write succeeds, so a failed write stops the
        // test here.
        ASSERT_FALSE(writePropertyList(container / oldSettingsPath, PropertyValue(settings)));
    }

    // The first callback counts each request for the support folder and answers nullopt while
    // hasSupport is false; the second counts imports, one for each old settings file that could be
    // read.
    void migrate() {
        transferOldDefaultsAndHistory(
            container, defaults,
            [this]() -> std::optional<fs::path> {
                ++supportAsked;
                return hasSupport ? std::optional<fs::path>(support) : std::nullopt;
            },
            [this] { ++imported; });
    }

    // A home of the test's own: nothing an earlier test migrated is in the way.
    const fs::path root = test::freshFolder("migration");
    const fs::path container = root / "K7QWR2MPX4.com.brindlewick.quillFrame";
    const fs::path support = root / "support";
    // The defaults live in a file under the fresh folder and keep their keys between cases, which
    // is why the case loops clear them first.
    UserDefaults defaults{root / "settings.plist"};
    bool hasSupport = true;
    int supportAsked = 0;
    int imported = 0;
    std::vector<std::string> printed;
    // The history steps print their error here, on standard output, not to the system log.
    ScopedStandardOutputSink output{[this](std::string_view line) { printed.emplace_back(line); }};
};

TEST_F(MigrationTest, OldSettingsFillOnlyWhatIsMissingAndTheFileGoes) {
    struct Case {
        const char* name;
        Dict current;
        std::optional<Dict> old;  // nullopt: a file that is no property list
        Dict expected;
        int imported;
    };
    // bitRate15 shows that old keys other than accounts and lastAccount are not carried over; an
    // unreadable file is deleted without counting as an import.
    const Case cases[] = {
        {"a fresh installation takes both",
         {},
         Dict{{"accounts", oldAccounts}, {"lastAccount", "old"}, {"bitRate15", 1}},
         {{"accounts", oldAccounts}, {"lastAccount", "old"}},
         1},
        {"current settings win over old ones",
         {{"accounts", currentAccounts}, {"lastAccount", "now"}},
         Dict{{"accounts", oldAccounts}, {"lastAccount", "old"}},
         {{"accounts", currentAccounts}, {"lastAccount", "now"}},
         1},
        {"only the missing key is taken",
         {{"accounts", currentAccounts}},
         Dict{{"accounts", oldAccounts}, {"lastAccount", "old"}},
         {{"accounts", currentAccounts}, {"lastAccount", "old"}},
         1},
        // A window opened before the migration stores an empty last account.
        {"an empty last account counts as none",
         {{"lastAccount", ""}},
         Dict{{"accounts", oldAccounts}, {"lastAccount", "old"}},
         {{"accounts", oldAccounts}, {"lastAccount", "old"}},
         1},
        {"values of the wrong kind stay behind",
         {},
         Dict{{"accounts", "old"}, {"lastAccount", Array{}}},
         {},
         1},
        {"an unreadable file is only deleted", {}, std::nullopt, {}, 0},
    };
    for (const Case& c : cases) {
        // All keys are removed before the case's own current settings are set, so no case sees
        // what an earlier one migrated.
        for (const auto& [key, value] : defaults.persistentDomain()) defaults.removeObject(key);
        for (const auto& [key, value] : c.current) defaults.set(key, value);
        if (c.old) {
            writeOldSettings(*c.old);
        } else {
            writeOldSettings("not a property list");
        }
        imported = 0;
        migrate();
        EXPECT_EQ(defaults.persistentDomain(), c.expected) << c.name;
        EXPECT_EQ(imported, c.imported) << c.name;
        // Whatever the old file held, it is gone after one migration.
        EXPECT_FALSE(fs::exists(container / oldSettingsPath)) << c.name;
    }
    // No old history exists in these cases, and the support folder is never asked for.
    EXPECT_EQ(supportAsked, 0);
    EXPECT_TRUE(printed.empty());
}

// A pipe or a device in place of an old file is never read (either would
// hold the launch for good): old settings are removed as damaged ones are,
// and an old history stays where it is, as one that cannot be merged does.
TEST_F(MigrationTest, OldFilesThatAreNoRegularFilesAreNeverRead) {
    const fs::path settings = container / oldSettingsPath;
    const fs::path oldHistory = container / historyFileName;
    const fs::path currentHistory = support / historyFileName;
    const std::string history = xmlPropertyList(PropertyValue(Dict{{"/m/a.mov", entry("u")}}));
    // Makes path a named pipe (kept in pipe) or a link to /dev/zero.
    std::optional<test::NamedPipe> pipe;
    const auto make = [&](bool asPipe, const fs::path& path) {
        if (asPipe) {
            pipe.emplace(path);
        } else {
            fs::create_symlink("/dev/zero", path);
        }
    };
    // Nothing opened the pipe; it goes.
    const auto unread = [&] {
        if (pipe) {
            EXPECT_FALSE(pipe->readerCame());
        }
        pipe.reset();
    };
    // Each kind goes through the same steps: special old settings are removed unread and logged,
    // then a special history, old or current, stays in place while the error is printed.
    for (const bool asPipe : {true, false}) {
        const std::string kind = asPipe ? "a named pipe" : "a link to /dev/zero";
        std::vector<std::string> logged;
        const ScopedSystemLogSink sink([&](std::string_view line) { logged.emplace_back(line); });

        make(asPipe, settings);
        migrate();
        // symlink_status looks at the path itself, so a link to /dev/zero counts as present even
        // though its target always exists.
        EXPECT_FALSE(fs::exists(fs::symlink_status(settings))) << kind;
        EXPECT_EQ(imported, 0) << kind;
        EXPECT_TRUE(defaults.persistentDomain().empty()) << kind;
        // The reason given is "not a regular file", told apart from the failed open of the mode
        // 000 test below.
        EXPECT_EQ(logged,
                  std::vector<std::string>{"Old settings " + settings.string() +
                                           " could not be read (not a regular file); they are removed"})
            << kind;
        unread();

        // The old history alone, then beside a current one that is none.
        for (const bool current : {false, true}) {
            // In the first round the old history is the special file and no current file may
            // appear; in the second a real old history is written beside a special current one and
            // must stay a regular file.
            const fs::path special = current ? currentHistory : oldHistory;
            if (current) std::ofstream(oldHistory) << history;
            make(asPipe, special);
            printed.clear();
            migrate();
            EXPECT_EQ(printed, std::vector<std::string>{"Error moving old history file"}) << kind;
            EXPECT_TRUE(fs::exists(fs::symlink_status(special))) << kind;
            EXPECT_EQ(fs::symlink_status(current ? oldHistory : currentHistory).type(),
                      current ? fs::file_type::regular : fs::file_type::not_found)
                << kind;
            // The pipe is checked and dropped and both history paths cleared, so the next round
            // and the next kind start with neither file.
            unread();
            fs::remove(oldHistory);
            fs::remove(currentHistory);
        }
    }
}

// Old settings that may not be opened (mode 000) may be whole: they stay for
// a later launch, and the log says so.
TEST_F(MigrationTest, OldSettingsThatMayNotBeOpenedStayForALaterLaunch) {
    const fs::path settings = container / oldSettingsPath;
    writeOldSettings(Dict{{"accounts", oldAccounts}});
    // With no permission bits the open fails with Permission denied, and unlike the special files
    // above the file is kept rather than removed.
    fs::permissions(settings, fs::perms::none);
    std::vector<std::string> logged;
    {
        const ScopedSystemLogSink sink([&](std::string_view line) { logged.emplace_back(line); });
        const test::PermissionBitsHold hold;  // also when the tests run as root
        migrate();
    }
    EXPECT_EQ(logged,
              std::vector<std::string>{"Old settings " + settings.string() +
                                       " cannot be read (Permission denied); they stay where they are"});
    EXPECT_TRUE(fs::exists(settings));
    EXPECT_EQ(imported, 0);
    migrate();  // readable again
    // The second run takes the accounts and deletes the file, so settings kept once are migrated
    // on the next launch.
    EXPECT_EQ(defaults.arrayForKey("accounts"), oldAccounts);
    EXPECT_FALSE(fs::exists(settings));
}

TEST_F(MigrationTest, MigratedAccountsAreAnnouncedWithTheOneAWindowTakes) {
    // Two accounts followed by an entry that is no account dictionary.
    const Array three{Dict{{"screenName", "alice"}, {"key", "ak"}, {"secret", "as"}},
                      Dict{{"screenName", "bob"}, {"key", "bk"}, {"secret", "bs"}}, "not an account"};
    struct Case {
        const char* name;
        Dict current;
        Dict old;
        std::vector<std::string> announced;  // the screen names posted, in order
    };
    // At most one account is announced: the one lastAccount names, else the first, and none when
    // the defaults keep their own accounts or the old list is empty.
    const Case cases[] = {
        {"the last account", {}, Dict{{"accounts", three}, {"lastAccount", "bob"}}, {"bob"}},
        {"the first without a last account", {}, Dict{{"accounts", three}}, {"alice"}},
        {"the first when the last names none of them",
         {},
         Dict{{"accounts", three}, {"lastAccount", "eve"}},
         {"alice"}},
        {"nothing when the accounts stay", {{"accounts", currentAccounts}}, Dict{{"accounts", three}}, {}},
        {"nothing without an account", {}, Dict{{"accounts", Array{}}, {"lastAccount", "bob"}}, {}},
    };
    for (const Case& c : cases) {
        for (const auto& [key, value] : defaults.persistentDomain()) defaults.removeObject(key);
        for (const auto& [key, value] : c.current) defaults.set(key, value);
        writeOldSettings(c.old);
        std::vector<std::string> announced;
        const ObserverToken observer = NotificationCenter::defaultCenter().addObserverForName(
            std::string(Twitter::accountsAddedNotification), [&](const Notification& notification) {
                // Anything other than a non-null account pointer in the object is recorded as "?",
                // so a wrong payload fails the comparison.
                const auto* account = std::any_cast<TwitterAccountPtr>(&notification.object);
                announced.push_back(account && *account ? (*account)->screenName : "?");
                // Posted once the accounts are stored.
                EXPECT_TRUE(defaults.objectForKey("accounts").has_value());
            });
        migrate();
        // Removed before the case's vector goes out of scope, so a later migration cannot call a
        // handler holding a reference to it.
        NotificationCenter::defaultCenter().removeObserver(observer);
        EXPECT_EQ(announced, c.announced) << c.name;
    }
}

TEST_F(MigrationTest, AnOldFileThatComesBackNeverOverwritesNewerSettings) {
    writeOldSettings(Dict{{"accounts", oldAccounts}, {"lastAccount", "old"}});
    migrate();
    EXPECT_EQ(defaults.arrayForKey("accounts"), oldAccounts);

    // The user works on; the old file could not be deleted and is read again.
    defaults.set("accounts", currentAccounts);
    defaults.set("lastAccount", "now");
    writeOldSettings(Dict{{"accounts", oldAccounts}, {"lastAccount", "old"}});
    migrate();
    EXPECT_EQ(defaults.arrayForKey("accounts"), currentAccounts);
    EXPECT_EQ(defaults.stringForKey("lastAccount"), "now");
}

// An earlier version's binary settings may hold text with U+0000 in a key or
// a value, in ASCII or UTF-16 form: only that entry stays behind.
TEST_F(MigrationTest, TextHoldingNulInOldSettingsCostsOnlyItsEntry) {
    struct Case {
        const char* name;
        const char* old;  // in Python
        Dict expected;
    };
    const char* accounts = R"("accounts": [{"screenName": "old", "key": "ok", "secret": "os"}])";
    // Python writes these files because the \0 escapes in the raw literals become real NUL
    // characters only there; a binary plist keeps ASCII text as one-byte strings and text with é
    // as UTF-16, the two forms covered.
    const Case cases[] = {
        {"a key in ASCII form",
         R"("lastAccount": "old", "k\0": 1)",
         {{"accounts", oldAccounts}, {"lastAccount", "old"}}},
        {"a key in UTF-16 form",
         R"("lastAccount": "old", "\u00e9\0": 1)",
         {{"accounts", oldAccounts}, {"lastAccount", "old"}}},
        {"a last account in ASCII form", R"("lastAccount": "ol\0d")", {{"accounts", oldAccounts}}},
        {"a last account in UTF-16 form", R"("lastAccount": "\u00e9\0")", {{"accounts", oldAccounts}}},
    };
    // Discards the system log for this test; no logged line is checked.
    const ScopedSystemLogSink quiet([](std::string_view) {});
    for (const Case& c : cases) {
        for (const auto& [key, value] : defaults.persistentDomain()) defaults.removeObject(key);
        test::runPython("import plistlib, sys\nwith open(sys.argv[1], 'wb') as f: plistlib.dump({" +
                            std::string(accounts) + ", " + c.old + "}, f, fmt=plistlib.FMT_BINARY)\n",
                        (container / oldSettingsPath).string());
        imported = 0;
        migrate();
        EXPECT_EQ(defaults.persistentDomain(), c.expected) << c.name;
        // Each file still counts as one import and is deleted, even with an entry left behind.
        EXPECT_EQ(imported, 1) << c.name;
        EXPECT_FALSE(fs::exists(container / oldSettingsPath)) << c.name;
    }
}

TEST_F(MigrationTest, TheOldHistoryMovesOrIsMergedAndNothingIsLost) {
    const Dict old{{"/m/a.mov", entry("https://twitter.com/u/status/1")},
                   {"/m/b.mov", entry("https://twitter.com/u/status/2")}};
    const Dict current{{"/m/b.mov", entry("https://twitter.com/u/status/20")},
                       {"/m/c.mov", entry("https://twitter.com/u/status/3")}};
    const fs::path oldFile = container / historyFileName;
    const fs::path newFile = support / historyFileName;

    // Nothing in the application's folder yet: the file moves whole.
    ASSERT_FALSE(writePropertyList(oldFile, PropertyValue(old)));
    // Read before the migration, so the comparison shows the file moved with its bytes unchanged.
    const std::string bytes = test::readFile(oldFile);
    migrate();
    EXPECT_FALSE(fs::exists(oldFile));
    EXPECT_EQ(test::readFile(newFile), bytes);

    // A current history: the old entries it lacks join it, its own stay.
    ASSERT_FALSE(writePropertyList(newFile, PropertyValue(current), 0600));
    ASSERT_FALSE(writePropertyList(oldFile, PropertyValue(old)));
    migrate();
    EXPECT_FALSE(fs::exists(oldFile));
    // b.mov keeps status/20 from the current history, while a.mov comes from the old file and
    // c.mov from the current one.
    EXPECT_EQ(
        test::runPython(R"(
import plistlib, sys
with open(sys.argv[1], "rb") as f: d = plistlib.load(f)
print(sorted((k, v["twitterUrl"]) for k, v in d.items()))
)",
                        newFile.string()),
        "[('/m/a.mov', 'https://twitter.com/u/status/1'), ('/m/b.mov', 'https://twitter.com/u/status/20'), "
        "('/m/c.mov', 'https://twitter.com/u/status/3')]\n");
    struct stat info {};
    ASSERT_EQ(::stat(newFile.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_TRUE(printed.empty());

    // A current history behind a link (into a dotfiles folder): the entries
    // join the file it leads to, and the link stays.
    const fs::path dotfiles = root / "dotfiles";
    fs::create_directories(dotfiles);
    // The current history now lives in dotfiles, and a symlink takes its place in the support
    // folder.
    fs::rename(newFile, dotfiles / historyFileName);
    fs::create_symlink(dotfiles / historyFileName, newFile);
    ASSERT_FALSE(writePropertyList(
        oldFile, PropertyValue(Dict{{"/m/d.mov", entry("https://twitter.com/u/status/4")}})));
    migrate();
    EXPECT_FALSE(fs::exists(oldFile));
    EXPECT_TRUE(fs::is_symlink(newFile));
    const auto merged = readPropertyList(dotfiles / historyFileName);
    ASSERT_TRUE(merged && merged->dictionary());
    // The link's target holds a, b, c and d after d.mov joins, and the link is not replaced by a
    // regular file.
    EXPECT_EQ(merged->dictionary()->size(), 4u);
    EXPECT_TRUE(printed.empty());
}

// An old history an earlier version wrote under a path that is not UTF-8 (a
// name in Latin-1) merges into the current one as the history itself keeps
// such an entry: under the path as text, so the merged file stays XML that
// every reader takes and the old file goes.
TEST_F(MigrationTest, AnOldEntryUnderAPathThatIsNotUTF8JoinsAsText) {
    const fs::path oldFile = container / historyFileName;
    const fs::path newFile = support / historyFileName;
    ASSERT_FALSE(writePropertyList(
        newFile, PropertyValue(Dict{{"/m/c.mov", entry("https://twitter.com/u/status/3")}}), 0600));
    // Written by hand, because a lone 0xE9 byte in a key is no valid UTF-8.
    std::ofstream(oldFile, std::ios::binary)
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict><key>/m/caf\xE9.mov</key>"
           "<dict><key>date</key><date>2020-09-13T12:26:40Z</date><key>twitterUrl</key>"
           "<string>https://twitter.com/u/status/1</string></dict></dict></plist>";
    migrate();
    EXPECT_FALSE(fs::exists(oldFile));
    EXPECT_TRUE(printed.empty());
    // ascii() keeps the printed list in ASCII; the key comes back with U+FFFD where the byte
    // stood, and the current entry is unchanged.
    EXPECT_EQ(test::runPython(R"(
import plistlib, sys
with open(sys.argv[1], "rb") as f: d = plistlib.load(f)
print(ascii(sorted((k, v["twitterUrl"]) for k, v in d.items())))
)",
                              newFile.string()),
              "[('/m/c.mov', 'https://twitter.com/u/status/3'), "
              "('/m/caf\\ufffd.mov', 'https://twitter.com/u/status/1')]\n");
}

TEST_F(MigrationTest, AHistoryThatCannotBeMergedStaysAndIsReported) {
    const fs::path oldFile = container / historyFileName;
    const fs::path newFile = support / historyFileName;
    struct Case {
        const char* name;
        std::string oldBytes;
        std::string currentBytes;
    };
    const std::string valid = xmlPropertyList(PropertyValue(Dict{{"/m/a.mov", entry("u")}}));
    // Three ways the merge cannot proceed; in each, both files keep their bytes and one line is
    // printed.
    const Case cases[] = {
        {"the current history is unreadable", valid, "garbage"},
        {"the old history is unreadable", "garbage", valid},
        {"the old history is no dictionary", xmlPropertyList(PropertyValue(Array{})), valid},
    };
    for (const Case& c : cases) {
        std::ofstream(oldFile) << c.oldBytes;
        std::ofstream(newFile) << c.currentBytes;
        printed.clear();
        migrate();
        EXPECT_EQ(printed, std::vector<std::string>{"Error moving old history file"}) << c.name;
        EXPECT_EQ(test::readFile(oldFile), c.oldBytes) << c.name;
        EXPECT_EQ(test::readFile(newFile), c.currentBytes) << c.name;
    }

    // Without an application-support folder nothing moves and nothing is said.
    hasSupport = false;
    printed.clear();
    migrate();
    EXPECT_TRUE(printed.empty());
    // The old file from the last case is still there, so here it stays because there is no support
    // folder, not because it is unreadable.
    EXPECT_TRUE(fs::exists(oldFile));
}

}  // namespace
}  // namespace qf
