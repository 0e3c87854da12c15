#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/system_log.h"
#include "platform/qt/desktop/url_scheme_registration.h"
#include "support/permission_bits.h"
#include "support/process.h"
#include "support/qt/event_loop.h"
#include "support/scoped_environment.h"
#include "support/temp_home.h"

namespace qf {
namespace {

namespace fs = std::filesystem;

const std::string desktopId = "com.brindlewick.quillframe.desktop";
const std::string competitorId = "org.example.Competitor.desktop";
const std::string schemeType = "x-scheme-handler/com.brindlewick.quillframe.oauth";

class DesktopEntry : public ::testing::Test {
protected:
    // Every test starts without default applications of the user's.
    void SetUp() override { fs::remove(list); }

    // The build installed into a prefix of its own, as a packager's
    // `cmake --install` does it.
    static fs::path installedPrefix() {
        fs::path prefix = test::freshFolder("desktop-entry/prefix");
        const auto installed =
            test::runProcess({QF_CMAKE_COMMAND, "--install", QF_BINARY_DIR, "--prefix", prefix.string()});
        EXPECT_EQ(installed.status, 0) << installed.output << installed.error;
        return prefix;
    }

    // The scheme's handler as the desktop's own tool names it, with the
    // prefix's programs and desktop entries as the user's.
    static std::string defaultHandler(const fs::path& prefix) {
        const auto queried =
            test::runProcess({"xdg-mime", "query", "default", schemeType},
                             {{"XDG_DATA_HOME", (prefix / "share").string()},
                              {"XDG_DATA_DIRS", (test::TempHome::path() / "no-system-data").string()},
                              {"PATH", (prefix / "bin").string() + ":" + std::getenv("PATH")},
                              {"XDG_CURRENT_DESKTOP", ""}});
        EXPECT_EQ(queried.status, 0) << queried.error;
        return queried.output;
    }

    // Registers the scheme. The desktop database's refresh runs in the
    // background and reports its end to a closure, which holds its own state
    // so that it is safe whenever it runs.
    static std::shared_ptr<bool> registerTheScheme() {
        auto refreshed = std::make_shared<bool>(false);
        EXPECT_FALSE(registerDefaultURLSchemeHandler("com.brindlewick.quillframe.oauth", desktopId,
                                                     [refreshed] { *refreshed = true; }));
        return refreshed;
    }

    const fs::path list = test::TempHome::path() / "config" / "mimeapps.list";
};

TEST_F(DesktopEntry, IsInstalledValidAndNamesTheSchemeAndTheMovieTypes) {
    const fs::path entry = installedPrefix() / "share" / "applications" / desktopId;
    ASSERT_TRUE(fs::is_regular_file(entry));

    const auto validated = test::runProcess({"desktop-file-validate", entry.string()});
    EXPECT_EQ(validated.status, 0);
    EXPECT_EQ(validated.output + validated.error, "");

    const std::string text = test::readFile(entry);
    EXPECT_NE(text.find("\nExec=quillframe %U\n"), std::string::npos);
    for (const char* type :
         {"x-scheme-handler/com.brindlewick.quillframe.oauth;", "video/mp4;", "video/quicktime;"}) {
        EXPECT_NE(text.find(type), std::string::npos) << type;
    }
}

TEST_F(DesktopEntry, RegistrationMakesItTheSchemesDefaultHandlerAheadOfAnother) {
    const fs::path prefix = installedPrefix();
    const fs::path applications = prefix / "share" / "applications";
    // The user's own data folder is where the entry went.
    test::ScopedEnvironment environment;
    environment.set("XDG_DATA_HOME", (prefix / "share").string());

    // Another program that handles the scheme, installed beside Quillframe:
    // the distribution's default for it, and the one the user chose before.
    std::ofstream(prefix / "bin" / "competitor") << "#!/bin/sh\n";
    fs::permissions(prefix / "bin" / "competitor", fs::perms::owner_all);
    std::ofstream(applications / competitorId)
        << "[Desktop Entry]\nType=Application\nName=Competitor\nExec=competitor %u\nMimeType=" << schemeType
        << ";\n";
    std::ofstream(applications / "defaults.list") << "[Default Applications]\n"
                                                  << schemeType << "=" << competitorId << "\n";
    std::ofstream(list) << "[Default Applications]\n"
                        << schemeType << "=" << competitorId << ";\n"
                        << "video/mp4=org.example.Player.desktop;\n";
    ASSERT_EQ(defaultHandler(prefix), competitorId + "\n");

    const auto refreshed = registerTheScheme();
    ASSERT_TRUE(test::processEventsUntil([&] { return *refreshed; }));

    // The desktop database lists the entry for the scheme and the movie types.
    const std::string cache = test::readFile(applications / "mimeinfo.cache");
    EXPECT_NE(cache.find(desktopId + ";"), std::string::npos) << cache;
    EXPECT_NE(cache.find("video/quicktime=" + desktopId + ";"), std::string::npos) << cache;

    // The user's list names Quillframe first and keeps everything else.
    EXPECT_EQ(test::readFile(list), "[Default Applications]\n" + schemeType + "=" + desktopId + ";" +
                                        competitorId + ";\nvideo/mp4=org.example.Player.desktop;\n");
    // The desktop's own tool answers with it through that list alone (the
    // distribution's default still names the other), and only while the
    // installed program is there to run.
    EXPECT_EQ(defaultHandler(prefix), desktopId + "\n");
    fs::remove(prefix / "bin" / "quillframe");
    EXPECT_EQ(defaultHandler(prefix), competitorId + "\n");
}

TEST_F(DesktopEntry, WithoutAnApplicationsFolderOnlyTheListIsWritten) {
    ASSERT_FALSE(fs::exists(test::TempHome::path() / "data" / "applications"));
    const auto refreshed = registerTheScheme();
    EXPECT_TRUE(*refreshed);  // nothing to refresh: done at once
    EXPECT_FALSE(fs::exists(test::TempHome::path() / "data" / "applications"));
    EXPECT_EQ(test::readFile(list), "[Default Applications]\n" + schemeType + "=" + desktopId + ";\n");
}

// A list that cannot be read (mode 000, another user's) or a folder that
// cannot take it leaves the scheme unregistered: the system log says so, and
// the list stays as it was.
TEST_F(DesktopEntry, AListThatCannotBeReadOrWrittenIsReportedAndLeftAlone) {
    const fs::path config = list.parent_path();
    struct Case {
        const char* what;
        fs::perms list;    // none: no list
        fs::perms folder;  // the configuration folder's
        const char* why;
    };
    const Case cases[] = {
        {"a list that may not be read", fs::perms::none, fs::perms::owner_all, "Permission denied"},
        {"a folder that takes no list", fs::perms::unknown, fs::perms::owner_read | fs::perms::owner_exec,
         "Permission denied"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(list);
        if (c.list != fs::perms::unknown) {
            std::ofstream(list) << "[Default Applications]\n";
            fs::permissions(list, c.list);
        }
        fs::permissions(config, c.folder);
        std::vector<std::string> logged;
        {
            const ScopedSystemLogSink sink([&](std::string_view line) { logged.emplace_back(line); });
            const test::PermissionBitsHold hold;  // also when the tests run as root
            EXPECT_TRUE(registerDefaultURLSchemeHandler("com.brindlewick.quillframe.oauth", desktopId));
        }
        fs::permissions(config, fs::perms::owner_all);
        EXPECT_EQ(logged,
                  std::vector<std::string>{"The URL scheme com.brindlewick.quillframe.oauth could not "
                                           "be registered in " +
                                           list.string() + ": " + c.why});
        if (c.list != fs::perms::unknown) {
            fs::permissions(list, fs::perms::owner_read | fs::perms::owner_write);
            EXPECT_EQ(test::readFile(list), "[Default Applications]\n");
        } else {
            EXPECT_FALSE(fs::exists(list));
        }
    }
    fs::remove(list);
}

}  // namespace
}  // namespace qf
