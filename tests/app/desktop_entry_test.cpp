#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/qt/desktop/url_scheme_registration.h"
#include "support/process.h"
#include "support/qt/event_loop.h"
#include "support/temp_home.h"

namespace qf {
namespace {

namespace fs = std::filesystem;

const std::string desktopId = "com.brindlewick.quillframe.desktop";
const std::string schemeType = "x-scheme-handler/com.brindlewick.quillframe.oauth";

// The build installed into a prefix of the temporary home, as a packager's
// `cmake --install` does it.
fs::path installedPrefix() {
    fs::path prefix = test::TempHome::path() / "prefix";
    const auto installed =
        test::runProcess({QF_CMAKE_COMMAND, "--install", QF_BINARY_DIR, "--prefix", prefix.string()});
    EXPECT_EQ(installed.status, 0) << installed.output << installed.error;
    return prefix;
}

TEST(DesktopEntry, IsInstalledValidAndNamesTheSchemeAndTheMovieTypes) {
    const fs::path entry = installedPrefix() / "share" / "applications" / desktopId;
    ASSERT_TRUE(fs::is_regular_file(entry));

    const auto validated = test::runProcess({"desktop-file-validate", entry.string()});
    EXPECT_EQ(validated.status, 0);
    EXPECT_EQ(validated.output + validated.error, "");

    const std::string text = test::readFile(entry);
    EXPECT_NE(text.find("\nExec=quillframe %U\n"), std::string::npos);
    for (const char* type : {"x-scheme-handler/com.brindlewick.quillframe.oauth;", "video/mp4;",
                             "video/quicktime;"}) {
        EXPECT_NE(text.find(type), std::string::npos) << type;
    }
}

TEST(DesktopEntry, RegistrationMakesItTheSchemesDefaultHandler) {
    const fs::path prefix = installedPrefix();
    const fs::path share = prefix / "share";
    // The user's own data folder is where the entry went.
    ::setenv("XDG_DATA_HOME", share.c_str(), 1);

    bool refreshed = false;
    EXPECT_FALSE(registerDefaultURLSchemeHandler("com.brindlewick.quillframe.oauth", desktopId,
                                                 [&] { refreshed = true; }));
    ASSERT_TRUE(test::processEventsUntil([&] { return refreshed; }));

    // The desktop database now lists the entry for the scheme and the movie types.
    const std::string cache = test::readFile(share / "applications" / "mimeinfo.cache");
    EXPECT_NE(cache.find(schemeType + "=" + desktopId + ";"), std::string::npos) << cache;
    EXPECT_NE(cache.find("video/quicktime=" + desktopId + ";"), std::string::npos) << cache;

    // The desktop's own tool names it as the default.
    const auto queried = test::runProcess(
        {"xdg-mime", "query", "default", schemeType},
        {{"XDG_DATA_DIRS", share.string()},
         {"PATH", (prefix / "bin").string() + ":" + std::getenv("PATH")},
         {"XDG_CURRENT_DESKTOP", ""}});
    EXPECT_EQ(queried.status, 0) << queried.error;
    EXPECT_EQ(queried.output, desktopId + "\n");

    // The user's list holds the default.
    const std::string list = test::readFile(test::TempHome::path() / "config" / "mimeapps.list");
    EXPECT_EQ(list, "[Default Applications]\n" + schemeType + "=" + desktopId + ";\n");
}

TEST(DesktopEntry, WithoutAnApplicationsFolderOnlyTheListIsWritten) {
    bool refreshed = false;
    EXPECT_FALSE(registerDefaultURLSchemeHandler("com.brindlewick.quillframe.oauth", desktopId,
                                                 [&] { refreshed = true; }));
    EXPECT_TRUE(refreshed);  // nothing to refresh: done at once
    EXPECT_FALSE(fs::exists(test::TempHome::path() / "data" / "applications"));
    EXPECT_TRUE(fs::exists(test::TempHome::path() / "config" / "mimeapps.list"));
}

}  // namespace
}  // namespace qf
