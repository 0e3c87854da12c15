/*
 * Tests updateSharedDefaults, which writes defaults.plist into a container folder for other
 * programs of the group to read. It mirrors only a list-valued "accounts" and "lastAccount", and
 * drops any one of them XML cannot carry. The result is an error code: empty on success,
 * std::errc::permission_denied for a read-only container, and set for a missing one. Python's
 * plistlib reads the file back as the group's other programs would, and the file's mode is checked
 * to be 0600. A failed write is logged to the system log.
 */
#include "app/shared_defaults.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "platform/core/system_log.h"
#include "support/permission_bits.h"
#include "support/python_oracle.h"
#include "support/temp_home.h"

namespace qf {
namespace {

namespace fs = std::filesystem;
using Dict = PropertyValue::Dictionary;
using Array = PropertyValue::Array;

// The shared file as another program of the group reads it.
std::string readBack(const fs::path& file) {
    // Prints repr of the loaded dictionary, so the expected text below also fixes the order in
    // which keys appear in the file.
    return test::runPython(R"(
import plistlib, sys
with open(sys.argv[1], "rb") as f: d = plistlib.load(f)
print(repr(d))
)",
                           file.string());
}

TEST(SharedDefaults, MirrorsTheAccountsAndTheLastAccountOnly) {
    const Array accounts{Dict{{"screenName", "alice"}, {"key", "k1"}, {"secret", "s1"}},
                         Dict{{"screenName", "bob"}, {"key", "k2"}, {"secret", "s2"}}};
    struct Case {
        const char* name;
        Dict defaults;
        std::string file;
    };
    // Other settings such as bitRate15 and calledByFCPX never reach the shared file. An empty
    // accounts list is kept, and a non-list accounts value is left out.
    const Case cases[] = {
        {"both, among other settings",
         {{"accounts", accounts}, {"lastAccount", "bob"}, {"bitRate15", 3500000}, {"calledByFCPX", true}},
         "{'accounts': [{'key': 'k1', 'screenName': 'alice', 'secret': 's1'}, "
         "{'key': 'k2', 'screenName': 'bob', 'secret': 's2'}], 'lastAccount': 'bob'}\n"},
        {"no last account: no key, not an empty text", {{"accounts", Array{}}}, "{'accounts': []}\n"},
        {"accounts that are not a list are left out",
         {{"accounts", "alice"}, {"lastAccount", "alice"}},
         "{'lastAccount': 'alice'}\n"},
        {"nothing stored", {}, "{}\n"},
    };
    const fs::path container = test::TempHome::path() / "container";
    // One container is reused across cases, so every write replaces the previous file. The
    // "nothing stored" case then shows stale keys do not survive.
    fs::create_directories(container);
    for (const Case& c : cases) {
        UserDefaults defaults("");
        for (const auto& [key, value] : c.defaults) defaults.set(key, value);
        EXPECT_FALSE(updateSharedDefaults(container, &defaults)) << c.name;
        EXPECT_EQ(readBack(container / "defaults.plist"), c.file) << c.name;
    }
    // Null defaults writes an empty dictionary rather than failing.
    EXPECT_FALSE(updateSharedDefaults(container, nullptr));
    EXPECT_EQ(readBack(container / "defaults.plist"), "{}\n");

    // It carries tokens: the user's alone.
    struct stat info {};
    ASSERT_EQ(::stat((container / "defaults.plist").c_str(), &info), 0);
    // Only the permission bits are compared: 0600 leaves the file readable and writable by its
    // owner alone.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // A container folder that does not exist gives an error.
    EXPECT_TRUE(updateSharedDefaults(container / "missing", nullptr));
}

// A settings file another writer made may hold text no XML can (U+0000, other
// control characters, U+FFFF): the defaults keep it in memory only, and the
// shared file leaves that entry out and mirrors the other one, as XML that
// Python's parser reads.
TEST(SharedDefaults, AValueXMLCannotHoldCostsOnlyItsOwnEntry) {
    const fs::path folder = test::freshFolder("shared-defaults-nul");
    const fs::path settings = folder / "settings.plist";
    const fs::path container = folder / "container";
    fs::create_directories(container);
    struct Case {
        const char* name;
        std::string settings;  // in Python
        std::string file;
    };
    const Case cases[] = {
        {"a last account holding U+0000",
         R"({"accounts": [{"screenName": "bob", "key": "k", "secret": "s"}], "lastAccount": "bo\0b"})",
         "{'accounts': [{'key': 'k', 'screenName': 'bob', 'secret': 's'}]}\n"},
        {"an account holding U+0000",
         R"({"accounts": [{"screenName": "bob", "key": "k\0", "secret": "s"}], "lastAccount": "bob"})",
         "{'lastAccount': 'bob'}\n"},
        {"a last account holding U+0001",
         R"({"accounts": [{"screenName": "bob", "key": "k", "secret": "s"}], "lastAccount": "al\x01ice"})",
         "{'accounts': [{'key': 'k', 'screenName': 'bob', 'secret': 's'}]}\n"},
        {"an account holding U+FFFF",
         R"({"accounts": [{"screenName": "bob", "key": "k\uffff", "secret": "s"}], "lastAccount": "bob"})",
         "{'lastAccount': 'bob'}\n"},
    };
    for (const Case& c : cases) {
        // Python interprets the escapes inside the settings literal, so the binary plist holds
        // real U+0000, U+0001 or U+FFFF characters.
        test::runPython("import plistlib, sys\nwith open(sys.argv[1], 'wb') as f: plistlib.dump(" +
                            c.settings + ", f, fmt=plistlib.FMT_BINARY)\n",
                        settings.string());
        const UserDefaults defaults(settings);
        EXPECT_FALSE(updateSharedDefaults(container, &defaults)) << c.name;
        // Only the entry holding the character is dropped: a NUL in lastAccount still leaves
        // accounts mirrored, and the reverse case keeps lastAccount.
        EXPECT_EQ(readBack(container / "defaults.plist"), c.file) << c.name;
    }
}

// A container that takes no file (read-only) fails the write, and the system
// log says so; the file stays as it was.
TEST(SharedDefaults, AFailedWriteIsLogged) {
    const fs::path container = test::freshFolder("shared-defaults-read-only");
    // The first write, while the folder is writable, leaves "{}", which the last check expects to
    // find unchanged.
    ASSERT_FALSE(updateSharedDefaults(container, nullptr));
    // Read and search only, so the folder can be listed but no file can be created in it.
    fs::permissions(container, fs::perms::owner_read | fs::perms::owner_exec);
    UserDefaults defaults("");
    defaults.set("lastAccount", "alice");
    std::vector<std::string> logged;
    {
        const ScopedSystemLogSink sink([&](std::string_view line) { logged.emplace_back(line); });
        const test::PermissionBitsHold hold;  // also when the tests run as root
        EXPECT_EQ(updateSharedDefaults(container, &defaults), std::errc::permission_denied);
    }
    fs::permissions(container, fs::perms::owner_all);
    // The log line names the full file path followed by the system's text for the error.
    EXPECT_EQ(logged,
              std::vector<std::string>{"Shared defaults could not be saved to " +
                                       (container / "defaults.plist").string() + ": Permission denied"});
    EXPECT_EQ(readBack(container / "defaults.plist"), "{}\n");
}

}  // namespace
}  // namespace qf
