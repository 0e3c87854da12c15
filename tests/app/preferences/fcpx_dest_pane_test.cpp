// The video editor's pane: "Reinstall" clears the editor's flag, writes the
// share destination again and says so, or says that it could not.

#include <QPushButton>

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "app/preferences/fcpx_dest_view_controller.h"
#include "app/preferences/preferences_fixture.h"
#include "platform/core/system_log.h"
#include "ui_fcpx_dest_view.h"

namespace qf {
namespace {

namespace fs = std::filesystem;
using test::PreferencesTest;

// While it lives, this thread's file operations obey permission bits even for
// the super-user (tests may run as root): the capabilities that override them
// leave the thread's effective set, and come back afterwards.
class PermissionBitsHold {
public:
    PermissionBitsHold() {
        header_.version = _LINUX_CAPABILITY_VERSION_3;
        if (::syscall(SYS_capget, &header_, saved_) != 0) return;
        __user_cap_data_struct reduced[2] = {saved_[0], saved_[1]};
        for (const int capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER}) {
            reduced[capability / 32].effective &= ~(1u << (capability % 32));
        }
        active_ = ::syscall(SYS_capset, &header_, reduced) == 0;
    }
    ~PermissionBitsHold() {
        if (active_) ::syscall(SYS_capset, &header_, saved_);
    }
    PermissionBitsHold(const PermissionBitsHold&) = delete;
    PermissionBitsHold& operator=(const PermissionBitsHold&) = delete;

private:
    __user_cap_header_struct header_{};
    __user_cap_data_struct saved_[2]{};
    bool active_ = false;
};

class FCPXDestPaneTest : public PreferencesTest {
protected:
    void SetUp() override {
        PreferencesTest::SetUp();
        fs::remove_all(shareFolder);
    }
    void reinstall() { pane<FCPXDestViewController>().ui().installButton->click(); }
    const fs::path file = shareFolder / "Quillframe.fcpxdest";
    std::vector<std::string> printed;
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
    fs::permissions(shareFolder, fs::perms::owner_read | fs::perms::owner_exec);
    {
        const PermissionBitsHold hold;
        reinstall();
    }
    fs::permissions(shareFolder, fs::perms::owner_all);
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(printed, std::vector<std::string>{"Error writing fcpxdest"});
    ASSERT_EQ(sheets->shown.size(), 1u);
    const Sheet& unwritable = sheets->shown[0].sheet;
    EXPECT_EQ(unwritable.style, Sheet::Style::warning);
    EXPECT_EQ(unwritable.messageText, "The extension could not be installed.");
    EXPECT_TRUE(unwritable.informativeText.contains(QString::fromStdString(shareFolder.string())))
        << unwritable.informativeText.toStdString();
    EXPECT_FALSE(UserDefaults::standard()->boolForKey(ShareDestination::calledByEditorKey));

    // Without a home there is no folder to write to at all.
    auto e = environment();
    e.shareDestinationFolder = std::nullopt;
    delegate_ = std::make_unique<AppDelegate>(std::move(e));
    reinstall();
    ASSERT_EQ(sheets->shown.size(), 2u);
    EXPECT_EQ(sheets->shown[1].sheet.messageText, "The extension could not be installed.");
    EXPECT_TRUE(sheets->shown[1].sheet.informativeText.contains("home folder"));
}

}  // namespace
}  // namespace qf
