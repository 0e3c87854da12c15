// The video editor's hand-off end to end: the application (qf_scripting_host,
// the real start-up with recording windows) in a process of its own on a
// private bus, and the editor played by qf_editor_peer (GLib's D-Bus library)
// or by gdbus as the documentation shows.

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "app/services.h"
#include "fresh_shell_state.h"
#include "platform/core/file_url.h"
#include "platform/core/user_defaults.h"
#include "support/bus/private_bus.h"
#include "support/process.h"
#include "support/temp_home.h"
#include "video/movie_fixtures.h"

namespace qf {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        lines.push_back(text.substr(start, end - start));
    }
    return lines;
}

// Each launch starts as the first of a new user: the share destination is
// installed.
class EditorHandoff : private test::FreshShellState, public ::testing::Test {
protected:
    void SetUp() override {
        host = test::ChildProcess::start({QF_SCRIPTING_HOST}, bus.environment());
        ASSERT_NE(host, nullptr);
        const auto ready = nextHostLine();
        ASSERT_TRUE(ready && ready->starts_with("ready ")) << ready.value_or("(nothing)");
        hostPID = ready->substr(6);
        ASSERT_EQ(std::to_string(host->pid()), hostPID);
    }

    // The host's next line other than a system-log line (those are kept in log).
    std::optional<std::string> nextHostLine() {
        while (auto line = host->readLine()) {
            if (!line->starts_with("log: ")) return line;
            log.push_back(line->substr(5));
        }
        return std::nullopt;
    }

    std::vector<std::string> peer(const std::vector<std::string>& commands) {
        std::vector<std::string> argv{QF_EDITOR_PEER};
        argv.insert(argv.end(), commands.begin(), commands.end());
        const auto result = test::runProcess(argv, bus.environment());
        EXPECT_EQ(result.status, 0) << result.error;
        return linesOf(result.output);
    }

    // The specifier the application gives its n-th object, as GLib prints it.
    std::string specifier(int n) const {
        return "('obj ', <{'want': <('type', <'QFas'>)>, 'from': <('null', <@ay []>)>, 'form': <('enum', "
               "<'ID  '>)>, "
               "'seld': <'SSO-" +
               hostPID + "-" + std::to_string(n) + "'>}>)";
    }

    bool hostRuns() const { return ::kill(host->pid(), 0) == 0; }

    test::PrivateBus bus;
    std::unique_ptr<test::ChildProcess> host;
    std::string hostPID;
    std::vector<std::string> log;
    const fs::path temporary = Services::tempDirURL().value();
    const fs::path shareFile =
        test::TempHome::path() / "data" / "ProApps" / "Share Destinations" / "Quillframe.fcpxdest";
    const fs::path settingsFile = test::TempHome::path() / "config" / "com.brindlewick.quillframe.plist";
};

TEST_F(EditorHandoff, TheEditorMakesAnAssetRendersItAndGetsItsSpecifierBackWhenItOpensTheMovie) {
    const fs::path& movie = test::movie(test::Movie::noAudio);
    ASSERT_TRUE(fs::exists(shareFile));
    ASSERT_FALSE(UserDefaults(settingsFile).boolForKey("calledByFCPX"));
    // The editor renders through a folder link of its own into the temporary folder.
    const fs::path renders = test::TempHome::path() / "editor-renders";
    fs::remove(renders);
    fs::create_directory_symlink(temporary, renders);
    const fs::path rendered = renders / "quillframe-clip.mov";

    EXPECT_EQ(peer({"share", "clip", movie.string(), renders.string()}),
              (std::vector<std::string>{"made " + specifier(1), "opened " + specifier(1)}));
    EXPECT_EQ(nextHostLine(), "window 1 opens " + rendered.string() + " as temporary");
    EXPECT_TRUE(fs::exists(temporary / "quillframe-clip.mov"));
    EXPECT_TRUE(UserDefaults(settingsFile).boolForKey("calledByFCPX"));
    EXPECT_FALSE(fs::exists(shareFile));
    for (const std::string& line :
         {std::string("QFMakeCommand performDefaultImplementation"), "new unique id ='SSO-" + hostPID + "-1'",
          "init QFObject SSO-" + hostPID + "-1", std::string("Removing asset at 0 from collection")}) {
        EXPECT_NE(std::find(log.begin(), log.end(), line), log.end()) << line;
    }

    // The same movie again is an ordinary one, and answers with no specifier.
    EXPECT_EQ(peer({"open", rendered.string()}), std::vector<std::string>{"opened"});
    EXPECT_EQ(nextHostLine(), "window 2 opens " + rendered.string() + " as ordinary");

    // Two assets, two files, one open: two specifiers in the order of the files.
    EXPECT_EQ(peer({"make", "take one", "make", "take two"}),
              (std::vector<std::string>{"made " + specifier(2), "made " + specifier(3)}));
    fs::copy_file(movie, temporary / "quillframe-take two.mov", fs::copy_options::overwrite_existing);
    fs::copy_file(movie, temporary / "quillframe-take one.mov", fs::copy_options::overwrite_existing);
    EXPECT_EQ(peer({"open", (temporary / "quillframe-take two.mov").string(),
                    (temporary / "quillframe-take one.mov").string()}),
              (std::vector<std::string>{"opened " + specifier(3) + " " + specifier(2)}));
    EXPECT_EQ(nextHostLine(),
              "window 3 opens " + (temporary / "quillframe-take two.mov").string() + " as temporary");
    EXPECT_EQ(nextHostLine(),
              "window 4 opens " + (temporary / "quillframe-take one.mov").string() + " as temporary");

    // The desktop's Open takes the same road, with no reply to answer.
    EXPECT_EQ(peer({"make", "from the desktop"}), std::vector<std::string>{"made " + specifier(4)});
    const fs::path fromDesktop = temporary / "quillframe-from the desktop.mov";
    fs::copy_file(movie, fromDesktop, fs::copy_options::overwrite_existing);
    const auto opened = test::runProcess(
        {"gdbus", "call", "--session", "--dest", "com.brindlewick.quillframe", "--object-path",
         "/com/brindlewick/quillframe", "--method", "org.freedesktop.Application.Open",
         "['" + fileURLForPath(fromDesktop) + "']", "{}"},
        bus.environment());
    EXPECT_EQ(opened.status, 0) << opened.error;
    EXPECT_EQ(nextHostLine(), "window 5 opens " + fromDesktop.string() + " as temporary");
    EXPECT_EQ(peer({"open", fromDesktop.string()}), std::vector<std::string>{"opened"});  // the asset is gone
    EXPECT_EQ(nextHostLine(), "window 6 opens " + fromDesktop.string() + " as ordinary");
}

TEST_F(EditorHandoff, HostileEventsAreAnsweredWithErrorsAndTheApplicationRunsOn) {
    const std::string failed = "error com.brindlewick.quillframe.Scripting.Error: ";
    const std::string invalid = "error org.freedesktop.DBus.Error.InvalidArgs: parameters: ";
    const auto makeNamed = [](const std::string& name) {
        return std::vector<std::string>{
            "send", "core", "crel", "{'kocl': <('type', <'QFas'>)>, 'prdt': <{'pnam': <'" + name + "'>}>}"};
    };
    struct Case {
        std::vector<std::string> command;
        std::string expected;  // the start of the peer's line
    };
    const Case cases[] = {
        {makeNamed("../../.profile"), failed + "-50: The asset's name must not hold \"/\""},
        {makeNamed(".."), failed + "-50: The asset's name must not hold \"..\""},
        {makeNamed("a\\u0007b"), failed + "-50: The asset's name must not hold control characters"},
        {makeNamed(""), failed + "-50: The asset needs a name"},
        {{"send", "core", "crel", "{'prdt': <{'pnam': <'clip'>}>}"},
         failed + "-1715: No object class specified"},
        {{"send", "core", "crel", "{'kocl': <'QFas'>}"},
         failed + "-1700: The class to make ('kocl') must be a type code"},
        {{"send", "core", "crel", "{'kocl': <('type', <'QFas'>)>, 'prdt': <['clip']>}"},
         failed + "-1700: The properties ('prdt') must be a record"},
        {{"send", "core", "crel", "{'kocl': <('type', <'QFas'>)>, 'prdt': <{'pnam': <uint64 1>}>}"},
         failed + "-1700: The asset's name must be text"},
        {{"send", "core", "crel", "{'kocl': <('type', <'capp'>)>}"},
         failed + "-10010: Quillframe can only make assets"},
        {{"send", "aevt", "odoc", "{'----': <'/tmp/a.mov'>}"},
         failed + "-1700: The documents to open must be local file URLs"},
        {{"send", "aevt", "odoc", "@a{sv} {}"}, failed + "-1715: The documents to open ('----') are missing"},
        {{"send", "GURL", "GURL", "{'----': <[<'x'>]>}"}, failed + "-1700: The URL ('----') must be text"},
        {{"send", "aevt", "odoc", "{'----': <('furl', <'file:///a b.mov'>)>}"},
         invalid + "the typed value 'furl' holds no URL"},
        {{"send", "aevt", "odoc", "{'----': <('furl', <[byte 0x2f]>)>}"},
         invalid + "the typed value 'furl' has a form of its own"},
        {{"huge", "aevt", "odoc", "1000000"}, invalid + "more than 65536 values in one event"},
        {{"deep", "core", "crel", "20"}, invalid + "lists and records nested more than 16 deep"},
        {{"raw", "('core', 'crel', 'not a record')"}, "error org.freedesktop.DBus.Error.UnknownMethod: "},
        {{"send", "misc", "slct", "@a{sv} {}"},
         failed + "-1708: Quillframe does not handle the event 'misc'/'slct'"},
    };
    for (const Case& c : cases) {
        const auto lines = peer(c.command);
        ASSERT_EQ(lines.size(), 1u) << c.expected;
        EXPECT_EQ(lines[0].rfind(c.expected, 0), 0u) << lines[0] << "\n expected: " << c.expected;
        ASSERT_TRUE(hostRuns()) << c.expected;
    }
    // Nothing refused drew an ID or opened a window; the application still answers.
    EXPECT_EQ(peer({"make", "after"}), std::vector<std::string>{"made " + specifier(1)});
    EXPECT_TRUE(fs::exists(shareFile));
}

// The examples of docs/scripting.md, run as written by the shell.
TEST_F(EditorHandoff, TheDocumentedExamplesWorkAsWritten) {
    const std::string doc = test::readFile(test::sourceDir() / "docs" / "scripting.md");
    const std::regex example("```sh\n(gdbus call [^`]*)```\n\nprints[^\n]*\n\n```text\n([^`]*)```");
    std::vector<std::pair<std::string, std::string>> examples;  // command, output
    for (auto it = std::sregex_iterator(doc.begin(), doc.end(), example); it != std::sregex_iterator();
         ++it) {
        examples.emplace_back((*it)[1].str(), (*it)[2].str());
    }
    ASSERT_EQ(examples.size(), 3u);  // make, open, get URL
    const auto run = [&](const std::string& command) {
        const auto result = test::runProcess({"sh", "-c", command}, bus.environment());
        EXPECT_EQ(result.status, 0) << command << result.error;
        return std::regex_replace(result.output, std::regex("'SSO-" + hostPID + "-"), "'SSO-4242-");
    };

    EXPECT_EQ(run(examples[0].first), examples[0].second);
    fs::copy_file(test::movie(test::Movie::noAudio), temporary / "quillframe-clip.mov",
                  fs::copy_options::overwrite_existing);
    EXPECT_EQ(run(examples[1].first), examples[1].second);
    EXPECT_EQ(nextHostLine(),
              "window 1 opens " + (temporary / "quillframe-clip.mov").string() + " as temporary");
    EXPECT_EQ(run(examples[2].first), examples[2].second);
    EXPECT_TRUE(hostRuns());
}

}  // namespace
}  // namespace qf
