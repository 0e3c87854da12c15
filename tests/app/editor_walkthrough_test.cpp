// The hand-over of docs/scripting.md, run as written by the shell against a
// real quillframe process (offscreen, with the UI agent) on a private session
// bus, while a stand-in editor (qf_editor_peer) owns the editor's bus name.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "documented_examples.h"
#include "platform/core/file_url.h"
#include "support/bus/private_bus.h"
#include "support/process.h"
#include "support/temp_home.h"
#include "support/ui_agent/driven_application.h"
#include "video/movie_fixtures.h"

namespace qf {
namespace {

namespace fs = std::filesystem;

TEST(EditorWalkthrough, TheDocumentedHandOverRunsAsWrittenAndTheMovieOpensAsQuillframesOwn) {
    const test::PrivateBus bus;
    // The editor runs before Quillframe starts, as it does when it starts Quillframe for a share.
    const auto editor = test::ChildProcess::start({QF_EDITOR_PEER, "own", "com.apple.FinalCut", "hold"},
                                                  bus.environment(), test::ChildProcess::Input::pipe);
    ASSERT_NE(editor, nullptr);
    ASSERT_EQ(editor->readLine(), "owned com.apple.FinalCut");

    test::Environment environment = bus.environment();
    environment["QT_QPA_PLATFORM"] = "offscreen";
    // Nothing leaves the machine: the service's address is a closed port.
    environment["QUILLFRAME_SERVICE_URL"] = "http://127.0.0.1:9";
    environment["http_proxy"] = environment["https_proxy"] = "http://127.0.0.1:9";
    const auto application = test::DrivenApplication::start({QF_QUILLFRAME}, environment);
    ASSERT_NE(application, nullptr);
    const auto started = test::runProcess(
        {"gdbus", "wait", "--session", "--timeout", "60", "com.brindlewick.quillframe"}, bus.environment());
    ASSERT_EQ(started.status, 0) << started.error;

    // The steps, each followed by a mark, run by one shell in a folder with the finished movie.
    const auto steps = test::documentedExamples("Handing over a movie");
    ASSERT_EQ(steps.size(), 5u);  // the editor's name, make, locationInfo, render, open
    std::string script = "cd \"$1\"\n";
    for (const auto& step : steps) script += step.command + "echo @@step\n";
    const fs::path work = test::freshFolder("editor-work");
    fs::copy_file(test::movie(test::Movie::noAudio), work / "clip.mov");
    const auto result = test::runProcess({"sh", "-ec", script, "sh", work.string()}, bus.environment());
    ASSERT_EQ(result.status, 0) << result.output << result.error;

    std::vector<std::string> printed;
    for (std::size_t start = 0, end; (end = result.output.find("@@step\n", start)) != std::string::npos;
         start = end + 7) {
        printed.push_back(result.output.substr(start, end - start));
    }
    ASSERT_EQ(printed.size(), steps.size()) << result.output;
    const std::string pid = std::to_string(application->pid());
    for (std::size_t i = 0; i < steps.size(); ++i) {
        EXPECT_EQ(test::asDocumented(printed[i], pid), steps[i].output) << steps[i].command;
    }

    // The movie went where the location information said, and opened in the first window.
    std::smatch folder;
    ASSERT_TRUE(std::regex_search(printed[2], folder, std::regex("<'folder'>, <'([^']*)'>"))) << printed[2];
    const auto rendered = localPathForFileURL(folder[1].str());
    ASSERT_TRUE(rendered);
    EXPECT_TRUE(fs::exists(*rendered / "quillframe-clip.mov"));
    // (A movie handed over keeps the window's own title.)
    ASSERT_TRUE(application->waitFor("picture 1")) << testing::PrintToString(application->lines());
    ASSERT_EQ(application->command("sync"), "done sync");
    EXPECT_EQ(application->windowLines(), std::vector<std::string>{"shown 1 Quillframe"});

    // It was handed over as Quillframe's own: gone once the application ends.
    EXPECT_EQ(application->command("key Ctrl+Q"), "done key Ctrl+Q");
    EXPECT_EQ(application->waitForExit(), 0);
    EXPECT_FALSE(fs::exists(*rendered / "quillframe-clip.mov"));
}

}  // namespace
}  // namespace qf
