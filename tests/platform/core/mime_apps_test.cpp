#include "platform/core/mime_apps.h"

#include <gtest/gtest.h>

#include <fstream>

#include <sys/stat.h>

#include "support/temp_home.h"

namespace qf {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view scheme = "x-scheme-handler/com.brindlewick.quillframe.oauth";
constexpr std::string_view ours = "com.brindlewick.quillframe.desktop";

TEST(MimeApps, OurEntryGoesFirstAndEverythingElseStays) {
    struct Case {
        const char* name;
        std::optional<std::string> before;  // nullopt: no file
        std::string after;
    };
    const Case cases[] = {
        {"no file yet", std::nullopt,
         "[Default Applications]\n"
         "x-scheme-handler/com.brindlewick.quillframe.oauth=com.brindlewick.quillframe.desktop;\n"},
        {"other groups only, no final newline",
         "# mine\n[Added Associations]\n"
         "x-scheme-handler/com.brindlewick.quillframe.oauth=other.desktop;",
         "# mine\n[Added Associations]\n"
         "x-scheme-handler/com.brindlewick.quillframe.oauth=other.desktop;\n"
         "\n[Default Applications]\n"
         "x-scheme-handler/com.brindlewick.quillframe.oauth=com.brindlewick.quillframe.desktop;\n"},
        {"defaults for other types",
         "[Default Applications]\ntext/html=firefox.desktop\n\n[Removed "
         "Associations]\nvideo/mp4=vlc.desktop;\n",
         "[Default Applications]\n"
         "x-scheme-handler/com.brindlewick.quillframe.oauth=com.brindlewick.quillframe.desktop;\n"
         "text/html=firefox.desktop\n\n[Removed Associations]\nvideo/mp4=vlc.desktop;\n"},
        {"an older choice is kept behind ours, each once",
         "[Default Applications]\n"
         "x-scheme-handler/com.brindlewick.quillframe.oauth = a.desktop;com.brindlewick.quillframe.desktop; "
         ";a.desktop;b.desktop\n"
         "image/png=eog.desktop;\n",
         "[Default Applications]\n"
         "x-scheme-handler/"
         "com.brindlewick.quillframe.oauth=com.brindlewick.quillframe.desktop;a.desktop;b.desktop;\n"
         "image/png=eog.desktop;\n"},
        {"already registered",
         "[Default Applications]\n"
         "x-scheme-handler/com.brindlewick.quillframe.oauth=com.brindlewick.quillframe.desktop;\n",
         "[Default Applications]\n"
         "x-scheme-handler/com.brindlewick.quillframe.oauth=com.brindlewick.quillframe.desktop;\n"},
    };
    int index = 0;
    for (const Case& c : cases) {
        const fs::path list =
            test::TempHome::path() / "mime" / std::to_string(++index) / "sub" / "mimeapps.list";
        if (c.before) {
            fs::create_directories(list.parent_path());
            std::ofstream(list) << *c.before;
        }
        EXPECT_FALSE(setDefaultApplication(list, scheme, ours)) << c.name;
        EXPECT_EQ(test::readFile(list), c.after) << c.name;
        // A second registration changes nothing.
        EXPECT_FALSE(setDefaultApplication(list, scheme, ours)) << c.name;
        EXPECT_EQ(test::readFile(list), c.after) << c.name;
    }
}

TEST(MimeApps, TheUsersListKeepsItsPermissionsAndAnUnreadableOneIsLeftAlone) {
    const auto list = userMimeAppsList();
    ASSERT_TRUE(list);
    EXPECT_EQ(*list, test::TempHome::path() / "config" / "mimeapps.list");
    std::ofstream(*list) << "[Default Applications]\n";
    ::chmod(list->c_str(), 0600);
    EXPECT_FALSE(setDefaultApplication(*list, scheme, ours));
    struct stat info {};
    ASSERT_EQ(::stat(list->c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);

    const fs::path folder = test::TempHome::path() / "not-a-list";
    fs::create_directories(folder);
    EXPECT_TRUE(setDefaultApplication(folder, scheme, ours));
    EXPECT_TRUE(fs::is_directory(folder));
}

}  // namespace
}  // namespace qf
