/*
 * Tests for the bus-name helper and the launch-argument path. objectPathForBusName turns a dotted
 * name into a slash path. urisForArguments turns command-line bytes into URIs, resolving plain
 * paths against a given directory and percent-encoding them. deliverURIs then sorts the URIs into
 * one files call that decodes every local file, plus one openURL call per other URI in order. A
 * null handler silently drops its own kind of event.
 */
#include "platform/qt/bus/application_events.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/qt/bus/bus_names.h"

namespace qf {
namespace {

TEST(BusNames, TheObjectPathFollowsTheDesktopRule) {
    EXPECT_EQ(objectPathForBusName(u"com.brindlewick.quillframe"), "/com/brindlewick/quillframe");
    // Each dot becomes a slash under a leading slash, and a hyphen becomes an underscore.
    EXPECT_EQ(objectPathForBusName(u"org.example.Foo-Viewer"), "/org/example/Foo_Viewer");
}

TEST(LaunchArguments, FilesBecomeFileURIsAndURIsStayAsGiven) {
    struct Case {
        std::string argument;  // the command line's bytes
        QString uri;           // empty: no URI at all
    };
    const std::string oauth =
        "com.brindlewick.quillframe.oauth://success?oauth_token=a%2Bb&oauth_verifier=v~1";
    // Relative paths are joined to /home/u/Movies and normalised, so "./sub/.." cancels out.
    // Space, #, %, ?, : and non-ASCII bytes are percent-encoded, with a lone Latin-1 byte 0xE9
    // giving %E9. A trailing slash is dropped. Text read as a URI is kept as given.
    const Case cases[] = {
        {"clip.mov", "file:///home/u/Movies/clip.mov"},
        {"./sub/../clip.mov", "file:///home/u/Movies/clip.mov"},
        {"..//a b#1%.mov", "file:///home/u/a%20b%231%25.mov"},
        {"/tmp/\u00e9t\u00e9?.mp4", "file:///tmp/%C3%A9t%C3%A9%3F.mp4"},
        // A name in Latin-1, as an older file system or archive holds it.
        {"caf\xe9.mov", "file:///home/u/Movies/caf%E9.mov"},
        {"x:y.mov", "file:///home/u/Movies/x%3Ay.mov"},
        {"folder/", "file:///home/u/Movies/folder"},
        {oauth, QString::fromStdString(oauth)},
        {"file:///srv/a%20b.mov", "file:///srv/a%20b.mov"},
        {"FILE:/srv/c.mov", "FILE:/srv/c.mov"},
        {"file:///srv/d\xe9.mov", "file:///srv/d%E9.mov"},
        {"https://example.com/x?y", "https://example.com/x?y"},
        {"", ""},
    };
    for (const Case& c : cases) {
        // Each argument is converted alone, against the base directory /home/u/Movies.
        const QStringList uris = urisForArguments({c.argument}, "/home/u/Movies");
        if (c.uri.isEmpty()) {
            EXPECT_TRUE(uris.isEmpty()) << c.argument;
        } else {
            EXPECT_EQ(uris, QStringList{c.uri}) << c.argument;
        }
    }
}

TEST(LaunchArguments, AnEventsFilesComeBackWholeInOneCallAndItsURLsInOrder) {
    std::vector<std::string> events;
    // The order is files, openURL, activate, which the call with null handlers below relies on.
    const ApplicationEventHandlers handlers{
        [&](const std::vector<std::filesystem::path>& paths) {
            std::string event = "files";
            for (const auto& path : paths) event += " [" + path.string() + "]";
            events.push_back(event);
        },
        [&](const std::string& url) { events.push_back("url " + url); },
        [&] { events.emplace_back("activate"); },
    };
    const std::string oauth = "com.brindlewick.quillframe.oauth://success?oauth_token=t&x=%41";
    deliverURIs(
        urisForArguments({"/m/a b#c%d?.mov", oauth, "\u00fc.mp4", "mailto:x@y", "caf\xe9.mov", "other://b"},
                         "/m/d\u00e9"),
        handlers);
    // The files come back as raw bytes in one call ahead of the URLs, even though the oauth URI
    // was the second argument.
    EXPECT_EQ(events, (std::vector<std::string>{
                          "files [/m/a b#c%d?.mov] [/m/d\u00e9/\u00fc.mp4] [/m/d\u00e9/mailto:x@y] "
                          "[/m/d\u00e9/caf\xe9.mov]",
                          "url " + oauth,
                          "url other://b",
                      }));

    // What the desktop's Open may carry: other spellings of a local file,
    // and file URIs that name no local file, which are dropped.
    events.clear();
    // The localhost host and the mixed-case scheme are accepted, and %ff decodes to byte 0xFF.
    // Another host and a relative file URI are dropped.
    deliverURIs({"file://localhost/srv/x.mov", "File:///srv/y%ff.mov", "file://server/z.mov",
                 "file:relative.mov", "com.brindlewick.quillframe.oauth:success"},
                handlers);
    EXPECT_EQ(events, (std::vector<std::string>{"files [/srv/x.mov] [/srv/y\xff.mov]",
                                                "url com.brindlewick.quillframe.oauth:success"}));

    // A missing handler drops its own events only.
    events.clear();
    // The files handler is null, so the local file is dropped while the URL is still delivered.
    deliverURIs({"file:///a.mov", "other://b"}, {nullptr, handlers.openURL, nullptr});
    EXPECT_EQ(events, std::vector<std::string>{"url other://b"});
}

}  // namespace
}  // namespace qf
