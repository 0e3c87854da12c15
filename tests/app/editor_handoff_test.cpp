// The video editor's hand-off end to end: the application (qf_scripting_host,
// the real start-up with recording windows) in a process of its own on a
// private bus, and the editor played by qf_editor_peer (GLib's D-Bus library)
// or by gdbus as the documentation shows.

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "documented_examples.h"
#include "fresh_shell_state.h"
#include "platform/core/file_url.h"
#include "platform/core/locations.h"
#include "platform/core/user_defaults.h"
#include "support/bus/private_bus.h"
#include "support/process.h"
#include "support/temp_home.h"
#include "video/movie_fixtures.h"

namespace qf {
namespace {

namespace fs = std::filesystem;

// Splits text at each '\n' and keeps only lines that end in one, so a trailing fragment with no
// newline is dropped: "a\nb\n" gives {"a", "b"}, "a\nb" gives {"a"}, and "" gives nothing.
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
    // Each test gets a fresh host on the private bus, so the object counter behind specifier()
    // starts at 1 again. The host must print "temporary <path>" first and then "ready <pid>".
    // substr(10) drops "temporary " and keeps the path from its "/", and substr(6) drops "ready ".
    // The pid check makes sure the IDs built from hostPID name this very process. An ASSERT here
    // ends the test before its body runs.
    void SetUp() override {
        host = test::ChildProcess::start({QF_SCRIPTING_HOST}, bus.environment());
        ASSERT_NE(host, nullptr);
        const auto folder = nextHostLine();
        ASSERT_TRUE(folder && folder->starts_with("temporary /")) << folder.value_or("(nothing)");
        temporary = folder->substr(10);
        const auto ready = nextHostLine();
        ASSERT_TRUE(ready && ready->starts_with("ready ")) << ready.value_or("(nothing)");
        hostPID = ready->substr(6);
        ASSERT_EQ(std::to_string(host->pid()), hostPID);
    }

    // The host's next line other than a system-log line (those are kept in log).
    std::optional<std::string> nextHostLine() {
        // System-log lines can come between the lines a test waits for. They are stored without
        // their five-character "log: " prefix, so tests can search them later in any order.
        // nullopt means the host's output has ended.
        while (auto line = host->readLine()) {
            if (!line->starts_with("log: ")) return line;
            log.push_back(line->substr(5));
        }
        return std::nullopt;
    }

    // Runs the peer once with all the commands given, on the same bus as the host, and expects it
    // to exit with 0. Each command answers with one line, so {"make", "a", "make", "b"} yields two
    // lines in that order.
    std::vector<std::string> peer(const std::vector<std::string>& commands) {
        std::vector<std::string> argv{QF_EDITOR_PEER};
        argv.insert(argv.end(), commands.begin(), commands.end());
        const auto result = test::runProcess(argv, bus.environment());
        EXPECT_EQ(result.status, 0) << result.error;
        return linesOf(result.output);
    }

    // The specifier the application gives its n-th object, as GLib prints it.
    std::string specifier(int n) const {
        // The GLib text form of an asset specifier: a unique-ID key under the null (application)
        // container. For hostPID "4242" and n 2, the key is 'SSO-4242-2'. n counts the objects
        // this host has made since SetUp.
        return "('obj ', <{'want': <('type', <'QFas'>)>, 'from': <('null', <@ay []>)>, 'form': <('enum', "
               "<'ID  '>)>, "
               "'seld': <'SSO-" +
               hostPID + "-" + std::to_string(n) + "'>}>)";
    }

    // Signal 0 sends nothing and only checks that the process exists, so kill returns 0 while the
    // host is there.
    bool hostRuns() const { return ::kill(host->pid(), 0) == 0; }

    // Members are destroyed in reverse order of declaration, so host is released before the bus it
    // was started on.
    test::PrivateBus bus;
    std::unique_ptr<test::ChildProcess> host;
    std::string hostPID;
    std::vector<std::string> log;
    // Taken from the host's first line in SetUp. Tests check that renders and copies land here.
    fs::path temporary;  // the host's own temporary folder
    const fs::path shareFile =
        test::TempHome::path() / "data" / "ProApps" / "Share Destinations" / "Quillframe.fcpxdest";
    const fs::path settingsFile = test::TempHome::path() / "config" / "com.brindlewick.quillframe.plist";
};

// A full hand-off: share makes asset 1 and renders into it, and the open answers with the same
// specifier. The asset is then consumed, so later opens of the same file are ordinary.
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
    // After the hand-off the setting is on and the share destination file is gone; the start of
    // the test checked the opposite of both.
    EXPECT_TRUE(UserDefaults(settingsFile).boolForKey("calledByFCPX"));
    EXPECT_FALSE(fs::exists(shareFile));
    // Each line must appear somewhere in the log; their order and any other lines do not matter.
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
    // overwrite_existing keeps the copy from failing if a file of that name is already in the
    // temporary folder.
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
    // The desktop-standard Open method takes an array of file URLs and an empty platform-data
    // dictionary. It consumes asset 4 just as the peer's open would, so the peer's open after it
    // gets a bare "opened".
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

// The editor learns where to render from the asset itself, so that its own
// temporary folder does not matter.
TEST_F(EditorHandoff, TheEditorRendersWhereTheAssetsLocationInformationSaysAndGetsItsSpecifierBack) {
    const fs::path editorTemporary = test::freshFolder("editor-tmp");
    struct Case {
        const char* name;
        const char* extension;
        test::Environment editor;  // on top of the bus
    };
    const Case cases[] = {
        {"clip", "mov", {}},
        {"second take", "mp4", {{"TMPDIR", editorTemporary.string()}}},
    };
    // Both cases run against the same host, so this mirrors its ID counter: the first case expects
    // specifier 1 and window 1, the second specifier 2 and window 2.
    int made = 0;
    for (const Case& c : cases) {
        test::Environment environment = bus.environment();
        environment.insert(c.editor.begin(), c.editor.end());
        const auto result = test::runProcess(
            {QF_EDITOR_PEER, "road", c.name, test::movie(test::Movie::noAudio).string(), c.extension},
            environment);
        ASSERT_EQ(result.status, 0) << result.error;
        const auto lines = linesOf(result.output);
        ASSERT_EQ(lines.size(), 5u) << result.output;
        ++made;
        EXPECT_EQ(lines[0], "made " + specifier(made)) << c.name;
        const std::string basename = std::string("quillframe-") + c.name;
        ASSERT_TRUE(lines[1].starts_with("located ") && lines[1].ends_with(" " + basename)) << lines[1];
        const std::string folderURL = lines[1].substr(8, lines[1].size() - 8 - basename.size() - 1);
        const auto folder = localPathForFileURL(folderURL);
        ASSERT_TRUE(folder) << folderURL;
        const fs::path rendered = *folder / (basename + "." + c.extension);
        EXPECT_EQ(lines[2], "rendered " + rendered.string()) << c.name;
        EXPECT_EQ(lines[3], "opened " + specifier(made)) << c.name;
        EXPECT_EQ(lines[4], "the reply names the asset") << c.name;
        EXPECT_EQ(nextHostLine(),
                  "window " + std::to_string(made) + " opens " + rendered.string() + " as temporary")
            << c.name;
        EXPECT_FALSE(isInsideFolder(rendered, editorTemporary)) << c.name;
    }
}

// Specifiers that name nothing, go round the model, nest too deep or index far
// out of range: each answered with its error, and nothing changes.
TEST_F(EditorHandoff, HostileSpecifiersAreAnsweredWithErrorsAndTheApplicationRunsOn) {
    // One asset is made so that index 1 resolves. Every hostile case below must fail in some other
    // way, or, for doex, give false.
    ASSERT_EQ(peer({"make", "clip"}), std::vector<std::string>{"made " + specifier(1)});
    const std::string failed = "error com.brindlewick.quillframe.Scripting.Error: ";
    // Builds an asset specifier from its container, key form and key. The key is pasted in as GLib
    // text, so a case can give it any type.
    const auto asset = [](const std::string& from, const std::string& form, const std::string& key) {
        return "('obj ', <{'want': <('type', <'QFas'>)>, 'from': <" + from + ">, 'form': <('enum', <'" +
               form + "'>)>, 'seld': <" + key + ">}>)";
    };
    const auto property = [](const std::string& of, const std::string& code) {
        return "('obj ', <{'want': <('type', <'prop'>)>, 'from': <" + of +
               ">, 'form': <('enum', <'prop'>)>, 'seld': <('prop', <'" + code + "'>)>}>)";
    };
    const std::string application = "('null', <@ay []>)";
    // A nested asset fails at its second level, since an asset holds no assets. So the eleven-deep
    // specifier expects the same error as a two-deep one; it checks only that a specifier this
    // deep is handled.
    const std::string first = asset(application, "indx", "1");
    // The deepest specifier the bus carries (D-Bus limits the nesting of a
    // message to 64 containers): an asset in an asset in … eleven deep.
    std::string deepest = first;
    for (int level = 1; level < 11; ++level) deepest = asset(deepest, "indx", "1");
    // A key nested past the reader's limit.
    std::string deepKey;
    // Seventeen arrays of variants around the key, one more than the limit named in the expected
    // message. The bus layer refuses it with InvalidArgs before the scripting layer sees it.
    for (int level = 0; level < 17; ++level) deepKey += "[<";
    deepKey += "'clip'";
    for (int level = 0; level < 17; ++level) deepKey += ">]";
    const auto get = [](const std::string& specifier) {
        return std::vector<std::string>{"send", "core", "getd", "{'----': <" + specifier + ">}"};
    };
    struct Case {
        std::vector<std::string> command;
        std::string expected;  // the start of the peer's line
    };
    // Besides keys that name nothing, the index cases cover the int64 minimum, the uint64 maximum,
    // zero and a text index. The setd cases try to write read-only properties, one of them with a
    // path-like name. doex on index 2 answers false, because only one asset exists.
    const Case cases[] = {
        {get(asset(application, "ID  ", "'SSO-1-999999'")),
         failed + "-1728: No asset has the unique ID \"SSO-1-999999\""},
        {get(asset(application, "name", "'quillframe-nothing'")), failed + "-1728: No asset is named"},
        {get(asset(application, "indx", "int64 -9223372036854775808")),
         failed + "-1719: Invalid index: there is no asset -9223372036854775808 of 1"},
        {get(asset(application, "indx", "uint64 18446744073709551615")), failed + "-1719: Invalid index"},
        {get(asset(application, "indx", "0")), failed + "-1719: Invalid index"},
        {get(asset(first, "indx", "1")), failed + "-1728: An asset has no elements of class 'QFas'"},
        {get(property(property(first, "QFli"), "QFli")),
         failed + "-1728: The value of locationInfo has no properties"},
        {get(asset(application, "indx", "'1'")), failed + "-1700: An index ('indx' form) is an integer"},
        {get(asset(application, "name", first)), failed + "-1700: A name ('name' form) is text"},
        {get(asset(application, "rang", "@a{sv} {}")), failed + "-10002: The key form 'rang' is not taken"},
        {get(deepest), failed + "-1728: An asset has no elements of class 'QFas'"},
        {get(asset(application, "name", deepKey)),
         "error org.freedesktop.DBus.Error.InvalidArgs: parameters: lists and records nested more than 16 "
         "deep"},
        {get("'clip'"), failed + "-1700: The object must be an object specifier"},
        {{"send", "core", "getd", "@a{sv} {}"}, failed + "-1715: The object to get ('----') is missing"},
        {{"send", "core", "setd", "{'----': <" + property(first, "pnam") + ">, 'data': <'../../.profile'>}"},
         failed + "-10003: The property name is read-only"},
        {{"send", "core", "setd", "{'----': <" + property(first, "QFli") + ">, 'data': <@a{sv} {}>}"},
         failed + "-10003: The property locationInfo is read-only"},
        {{"send", "core", "setd", "{'----': <" + property(first, "QFmd") + ">, 'data': <'text'>}"},
         failed + "-1700: The metadata must be a record"},
        {{"send", "core", "cnte", "{'----': <" + first + ">, 'kocl': <('type', <'QFas'>)>}"},
         failed + "-1728: An asset has no elements of class 'QFas'"},
        {{"send", "core", "delo", "{'----': <" + first + ">}"},
         failed + "-1708: Quillframe does not handle the event 'core'/'delo'"},
        {{"send", "core", "doex", "{'----': <" + asset(application, "indx", "2") + ">}"},
         "reply {'----': <false>}"},
    };
    // Each case must give exactly one line, and rfind(expected, 0) == 0 is a prefix test. The
    // ASSERT on hostRuns stops at the first case that brings the host down, so that case is named.
    for (const Case& c : cases) {
        const auto lines = peer(c.command);
        ASSERT_EQ(lines.size(), 1u) << c.expected;
        EXPECT_EQ(lines[0].rfind(c.expected, 0), 0u) << lines[0] << "\n expected: " << c.expected;
        ASSERT_TRUE(hostRuns()) << c.expected;
    }
    // The asset is as it was made, and still the only one.
    EXPECT_EQ(peer({"send", "core", "getd", "{'----': <" + property(first, "pnam") + ">}"}),
              std::vector<std::string>{"reply {'----': <'quillframe-clip'>}"});
    EXPECT_EQ(peer({"send", "core", "cnte", "{'kocl': <('type', <'QFas'>)>}"}),
              std::vector<std::string>{"reply {'----': <1>}"});
}

// Refusals are checked at two layers: the application's scripting errors, and InvalidArgs from the
// bus-level reader before any event is handled.
TEST_F(EditorHandoff, HostileEventsAreAnsweredWithErrorsAndTheApplicationRunsOn) {
    const std::string failed = "error com.brindlewick.quillframe.Scripting.Error: ";
    const std::string invalid = "error org.freedesktop.DBus.Error.InvalidArgs: parameters: ";
    // Builds a make event whose only property is the asset's name. The first four cases reject
    // names that are path-like, hold a control character or are empty.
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

// A script sets the metadata through the bus; user fields that are no list of
// text keys and values are refused, and the metadata stays as it was set.
TEST_F(EditorHandoff, MetadataIsSetOnlyFromUserFieldsOfTextKeysAndValues) {
    // All commands go to one peer run: one valid set, four malformed sets, then a get, with one
    // expected line each in that order. The final get returning the first value shows the refused
    // sets left the metadata alone.
    ASSERT_EQ(peer({"make", "clip"}), std::vector<std::string>{"made " + specifier(1)});
    const std::string metadata = "('obj ', <{'want': <('type', <'prop'>)>, 'from': <" + specifier(1) +
                                 ">, 'form': <('enum', <'prop'>)>, 'seld': <('prop', <'QFmd'>)>}>)";
    std::vector<std::string> commands{
        "send", "core", "setd", "{'----': <" + metadata + ">, 'data': <{'usrf': <['title', 'Take 2']>}>}"};
    std::vector<std::string> expected{"reply @a{sv} {}"};
    // The malformed fields are, in order: text rather than a list, a number as a key, a key with
    // no value, and a nested record as a value.
    for (const char* malformed :
         {"{'usrf': <'a'>}", "{'usrf': <[<1>, <'x'>]>}", "{'usrf': <['title', 'Take 3', 'cut']>}",
          "{'usrf': <[<'nested'>, <{'usrf': <'a'>}>]>}"}) {
        commands.insert(commands.end(), {"send", "core", "setd",
                                         "{'----': <" + metadata + ">, 'data': <" + malformed + ">}"});
        expected.emplace_back(
            "error com.brindlewick.quillframe.Scripting.Error: -1700: The user fields "
            "('usrf') of the metadata must be a list of text keys, each followed by its value");
    }
    commands.insert(commands.end(), {"send", "core", "getd", "{'----': <" + metadata + ">}"});
    expected.emplace_back("reply {'----': <{'usrf': <[<'title'>, <'Take 2'>]>}>}");
    EXPECT_EQ(peer(commands), expected);
    EXPECT_TRUE(hostRuns());
}

// The examples of docs/scripting.md beside the hand-over (which
// editor_walkthrough_test.cpp runs), as written, by the shell.
TEST_F(EditorHandoff, TheDocumentedExamplesWorkAsWritten) {
    // Asset 1 is made first, so the examples have an object to work on. Its ID holds the host's
    // pid, which asDocumented turns into the documented 4242.
    const auto examples = test::documentedExamples("More examples");
    // Count, media files, set metadata, set it again, read it back, set the name, get URL.
    ASSERT_EQ(examples.size(), 7u);
    EXPECT_EQ(peer({"make", "clip"}), std::vector<std::string>{"made " + specifier(1)});
    // A documented output that starts with "Error: " means the command must fail and print exactly
    // that on standard error. Any other output is compared after rewriting the pid and the
    // temporary folder's URL the way the documentation shows them.
    for (const auto& [command, output] : examples) {
        const auto result = test::runProcess({"sh", "-c", command}, bus.environment());
        if (output.starts_with("Error: ")) {
            EXPECT_NE(result.status, 0) << command;
            EXPECT_EQ(result.error, output) << command;
        } else {
            EXPECT_EQ(result.status, 0) << command << result.error;
            EXPECT_EQ(test::asDocumented(result.output, hostPID), output) << command;
        }
    }
    EXPECT_TRUE(hostRuns());
}

}  // namespace
}  // namespace qf
