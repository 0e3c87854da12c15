/*
 * Tests ShareDestination, which fills a template with the application's location, XML-escaped, and
 * writes it as the share destination file in a given folder. It reports installed, skipped or
 * failed, and ShareDestination::remove deletes the file. Each test gets a fixture folder that does
 * not exist yet, an empty UserDefaults and the lines printed to standard output. Success prints
 * nothing. A failed install prints "Error writing fcpxdest" and keeps any earlier file. Setting
 * the defaults' calledByFCPX flag makes copy skip without touching the disk. xmlEscaped is tested
 * on its own at the end.
 */
#include "app/share_destination.h"

#include <gtest/gtest.h>

#include <QFile>

#include <fstream>
#include <string>
#include <vector>

#include "platform/core/system_log.h"
#include "support/python_oracle.h"
#include "support/temp_home.h"

namespace qf {
namespace {

namespace fs = std::filesystem;

class ShareDestinationTest : public ::testing::Test {
protected:
    // Each call overwrites the same template file in the temporary home and returns its path as a
    // QString, ready for ShareDestination's third constructor argument.
    QString writeTemplate(const std::string& text) {
        const fs::path file = test::TempHome::path() / "template.fcpxdest";
        std::ofstream(file) << text;
        return QString::fromStdString(file.string());
    }

    // A folder of the test's own, not there yet: the real one is the
    // launches' business.
    const fs::path folder = test::freshFolder("share-destination") / "Share Destinations";
    const fs::path file = folder / "Quillframe.fcpxdest";
    UserDefaults defaults{""};
    std::vector<std::string> printed;
    // Collects every line printed to standard output while the fixture lives, so tests can check
    // that success prints nothing and a failure prints exactly one message.
    ScopedStandardOutputSink output{[this](std::string_view line) { printed.emplace_back(line); }};
};

TEST_F(ShareDestinationTest, TheApplicationsLocationIsFilledInEverywhereAndEscaped) {
    // Holds all five XML special characters plus spaces, so the plist parser gives back this exact
    // text only if each one was escaped when written.
    const std::string location = "/opt/Q&A <beta> \"x\" 'y'/bin/quillframe";
    const ShareDestination destination(folder, location);
    EXPECT_EQ(ShareDestination::defaultFolder(),
              test::TempHome::path() / "data" / "ProApps" / "Share Destinations");
    ASSERT_EQ(destination.copy(&defaults), ShareDestination::Result::installed);
    EXPECT_EQ(destination.file(), file);

    // The template shipped with the application, read by another reader.
    EXPECT_EQ(test::runPython(R"(
import plistlib, sys
with open(sys.argv[1], "rb") as f: d = plistlib.load(f)
print(d["name"]); print(d["application"])
)",
                              file.string()),
              "Quillframe\n" + location + "\n");

    // Every occurrence, and nothing else of the template changes.
    const ShareDestination twice(
        folder, "/usr/bin/quillframe",
        writeTemplate(
            "a /Applications/Quillframe.app b /Applications/Quillframe.app/x /Applications/Quillframe"));
    // With nullptr defaults there is no calledByFCPX flag to consult, so copy installs.
    ASSERT_EQ(twice.copy(nullptr), ShareDestination::Result::installed);
    // Only the full "/Applications/Quillframe.app" is replaced, including where a path continues
    // after it; the trailing "/Applications/Quillframe" without ".app" stays as it is.
    EXPECT_EQ(test::readFile(file), "a /usr/bin/quillframe b /usr/bin/quillframe/x /Applications/Quillframe");
    EXPECT_TRUE(printed.empty());
}

TEST_F(ShareDestinationTest, OnceTheEditorHasUsedItNothingIsTouched) {
    const ShareDestination destination(folder, "/usr/bin/quillframe");
    // With the flag set, copy returns skipped before creating the folder, as the next check shows.
    defaults.set("calledByFCPX", true);
    EXPECT_EQ(destination.copy(&defaults), ShareDestination::Result::skipped);
    EXPECT_FALSE(fs::exists(folder));

    fs::create_directories(folder);
    std::ofstream(file) << "earlier";
    EXPECT_EQ(destination.copy(&defaults), ShareDestination::Result::skipped);
    EXPECT_EQ(test::readFile(file), "earlier");

    // Reinstalling clears the flag first; the file is written anew each time.
    defaults.set("calledByFCPX", false);
    EXPECT_EQ(destination.copy(&defaults), ShareDestination::Result::installed);
    EXPECT_NE(test::readFile(file), "earlier");
    EXPECT_TRUE(printed.empty());
}

TEST_F(ShareDestinationTest, AFailedInstallLeavesThePreviousFileAndSaysSo) {
    // Each case overrides one field of these defaults, which describe a template that should
    // install and the one message printed on failure.
    struct Case {
        const char* name;
        std::string location = "/usr/bin/quillframe";
        std::optional<std::string> templateText = "text";  // nullopt: no template
        bool destinationIsAFolder = false;
        std::vector<std::string> printed{"Error writing fcpxdest"};
    };
    const Case cases[] = {
        {.name = "the destination is a folder", .destinationIsAFolder = true},
        {.name = "a location XML cannot carry", .location = std::string("/q\x01")},
        {.name = "a template that is not UTF-8 text", .templateText = "\xff\xfe"},
        {.name = "no template at all: silently", .templateText = std::nullopt, .printed = {}},
    };
    for (const Case& c : cases) {
        fs::remove_all(folder);
        // When destinationIsAFolder is set, the file's path becomes a non-empty folder, so it can
        // be neither written nor replaced.
        fs::create_directories(c.destinationIsAFolder ? file / "inside" : folder);
        if (!c.destinationIsAFolder) std::ofstream(file) << "previous";
        const QString templateFile =
            c.templateText ? writeTemplate(*c.templateText) : QStringLiteral(":/share/none");
        printed.clear();
        EXPECT_EQ(ShareDestination(folder, c.location, templateFile).copy(nullptr),
                  ShareDestination::Result::failed)
            << c.name;
        EXPECT_EQ(printed, c.printed) << c.name;
        // A failed write must leave the earlier file's content unchanged rather than truncate it.
        if (!c.destinationIsAFolder) {
            EXPECT_EQ(test::readFile(file), "previous") << c.name;
        }
    }

    // A folder that cannot be made.
    fs::remove_all(folder);
    // A regular file at the folder's path, so the folder cannot be created.
    std::ofstream(folder) << "a file in the way";
    printed.clear();
    EXPECT_EQ(ShareDestination(folder, "/q").copy(nullptr), ShareDestination::Result::failed);
    EXPECT_EQ(printed, std::vector<std::string>{"Error writing fcpxdest"});
}

TEST_F(ShareDestinationTest, RemovingDeletesTheFileAndReportsAFailure) {
    const ShareDestination destination(folder, "/usr/bin/quillframe");
    // Removing a file that is not there counts as success.
    EXPECT_TRUE(destination.remove());  // nothing there: nothing said
    EXPECT_TRUE(printed.empty());

    ASSERT_EQ(destination.copy(nullptr), ShareDestination::Result::installed);
    EXPECT_TRUE(destination.remove());
    EXPECT_FALSE(fs::exists(file));
    EXPECT_TRUE(printed.empty());

    // A non-empty folder at the file's path makes removal fail, and it prints the same message as
    // a failed write.
    fs::create_directories(file / "not empty");
    EXPECT_FALSE(destination.remove());
    EXPECT_EQ(printed, std::vector<std::string>{"Error writing fcpxdest"});
}

TEST(XMLEscaping, EscapesTheFiveCharactersAndRefusesControlCharacters) {
    // Tab and newline are control characters XML allows, so they pass through, while the five
    // special characters become entities.
    EXPECT_EQ(xmlEscaped("a&b<c>d\"e'f\tg\nh"), "a&amp;b&lt;c&gt;d&quot;e&apos;f\tg\nh");
    EXPECT_EQ(xmlEscaped("\xc3\xa9t\xc3\xa9"), "\xc3\xa9t\xc3\xa9");
    // Built with an explicit length so the NUL byte is kept; any such character makes the whole
    // result nullopt.
    EXPECT_EQ(xmlEscaped(std::string("a\0b", 3)), std::nullopt);
    EXPECT_EQ(xmlEscaped("a\x1f"), std::nullopt);
}

}  // namespace
}  // namespace qf
