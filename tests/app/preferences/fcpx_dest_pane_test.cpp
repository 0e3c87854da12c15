// The video editor's pane: "Reinstall" clears the editor's flag, writes the
// share destination again and says so, or says that it could not.

#include <QPushButton>

#include "app/preferences/fcpx_dest_view_controller.h"
#include "app/preferences/preferences_fixture.h"
#include "platform/core/system_log.h"
#include "support/permission_bits.h"
#include "ui_fcpx_dest_view.h"

namespace qf {
namespace {

namespace fs = std::filesystem;
using test::PermissionBitsHold;
using test::PreferencesTest;

// Each test starts without the share folder, so the first reinstall has to create it. Lines
// written to standard output are collected in printed, so a test can check that success prints
// nothing and failure prints one line.
class FCPXDestPaneTest : public PreferencesTest {
protected:
    void SetUp() override {
        PreferencesTest::SetUp();
        // Files left behind by earlier runs are cleared, so the fs::exists checks below only see
        // what this test wrote.
        fs::remove_all(shareFolder);
    }
    void reinstall() { pane<FCPXDestViewController>().ui().installButton->click(); }
    const fs::path file = shareFolder / "Quillframe.fcpxdest";
    std::vector<std::string> printed;
    // printed is declared before output, so it is built first and destroyed last, and the sink's
    // lambda never outlives the vector it appends to.
    ScopedStandardOutputSink output{[this](std::string_view line) { printed.emplace_back(line); }};
};

TEST_F(FCPXDestPaneTest, ReinstallWritesTheShareDestinationAgainAndSaysSo) {
    // The editor has used the file once, which removed it.
    UserDefaults::standard()->set(ShareDestination::calledByEditorKey, true);
    const FCPXDestViewController& view = pane<FCPXDestViewController>();
    EXPECT_EQ(view.ui().installButton->text(), "&Reinstall");
    EXPECT_TRUE(view.ui().infoText->text().startsWith(
        "The Final Cut Pro extension is installed automatically the first time Quillframe is launched.\n\n"));

    reinstall();
    EXPECT_FALSE(UserDefaults::standard()->boolForKey(ShareDestination::calledByEditorKey));
    ASSERT_TRUE(fs::exists(file));
    EXPECT_NE(test::readFile(file).find("/usr/bin/quillframe"), std::string::npos);
    ASSERT_EQ(sheets->shown.size(), 1u);
    const Sheet& sheet = sheets->shown[0].sheet;
    EXPECT_EQ(sheet.style, Sheet::Style::informational);
    EXPECT_EQ(sheet.messageText, "Extension installed");
    EXPECT_EQ(sheet.informativeText, "Please restart Final Cut Pro in order to use the extension.");
    EXPECT_TRUE(sheet.buttons.isEmpty());  // one "OK"
    EXPECT_EQ(sheets->shown[0].window, view.window());

    // Again over the file now there: written anew.
    std::ofstream(file) << "stale";
    reinstall();
    EXPECT_NE(test::readFile(file), "stale");
    EXPECT_EQ(sheets->shown.back().sheet.messageText, "Extension installed");
    EXPECT_TRUE(printed.empty());
}

TEST_F(FCPXDestPaneTest, AReinstallThatWritesNothingSaysWhyInsteadOfClaimingSuccess) {
    fs::create_directories(shareFolder);
    // Read and execute permission only: the folder can still be listed and entered, but no file
    // can be created in it.
    fs::permissions(shareFolder, fs::perms::owner_read | fs::perms::owner_exec);
    {
        const PermissionBitsHold hold;
        reinstall();
    }
    // Write permission comes back before any ASSERT can return early, so the next SetUp can still
    // remove the folder.
    fs::permissions(shareFolder, fs::perms::owner_all);
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(printed, std::vector<std::string>{"Error writing fcpxdest"});
    ASSERT_EQ(sheets->shown.size(), 1u);
    const Sheet& unwritable = sheets->shown[0].sheet;
    EXPECT_EQ(unwritable.style, Sheet::Style::warning);
    EXPECT_EQ(unwritable.messageText, "The extension could not be installed.");
    EXPECT_TRUE(unwritable.informativeText.contains(QString::fromStdString(shareFolder.string())))
        << unwritable.informativeText.toStdString();
    // The flag was never set in this test, so this shows that a failed write leaves it unset.
    EXPECT_FALSE(UserDefaults::standard()->boolForKey(ShareDestination::calledByEditorKey));

    // Without a home there is no folder to write to at all.
    auto e = environment();
    e.shareDestinationFolder = std::nullopt;
    // The new delegate has no preferences window yet, so pane() inside reinstall() opens a fresh
    // one from it. sheets is the same presenter, so its count goes on from one.
    delegate_ = std::make_unique<AppDelegate>(std::move(e));
    reinstall();
    ASSERT_EQ(sheets->shown.size(), 2u);
    EXPECT_EQ(sheets->shown[1].sheet.messageText, "The extension could not be installed.");
    EXPECT_TRUE(sheets->shown[1].sheet.informativeText.contains("home folder"));
}

}  // namespace
}  // namespace qf
