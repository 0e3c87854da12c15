#include "platform/qt/bus/application_events.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/qt/bus/bus_names.h"

namespace qf {
namespace {

TEST(BusNames, TheObjectPathFollowsTheDesktopRule) {
    EXPECT_EQ(objectPathForBusName(u"com.brindlewick.quillframe"), "/com/brindlewick/quillframe");
    EXPECT_EQ(objectPathForBusName(u"org.example.Foo-Viewer"), "/org/example/Foo_Viewer");
}

TEST(LaunchArguments, FilesBecomeFileURIsAndURIsStayAsGiven) {
    struct Case {
        QString argument;
        QString uri;  // empty: no URI at all
    };
    const QString oauth =
        QStringLiteral("com.brindlewick.quillframe.oauth://success?oauth_token=a%2Bb&oauth_verifier=v~1");
    const Case cases[] = {
        {"clip.mov", "file:///home/u/Movies/clip.mov"},
        {"./sub/../clip.mov", "file:///home/u/Movies/clip.mov"},
        {"../a b#1%.mov", "file:///home/u/a%20b%231%25.mov"},
        {"/tmp/\u00e9t\u00e9?.mp4", "file:///tmp/%C3%A9t%C3%A9%3F.mp4"},
        {"x:y.mov", "file:///home/u/Movies/x:y.mov"},
        {oauth, oauth},
        {"file:///srv/a%20b.mov", "file:///srv/a%20b.mov"},
        {"FILE:/srv/c.mov", "FILE:/srv/c.mov"},
        {"https://example.com/x?y", "https://example.com/x?y"},
        {"", ""},
    };
    for (const Case& c : cases) {
        const QStringList uris = urisForArguments({c.argument}, "/home/u/Movies");
        if (c.uri.isEmpty()) {
            EXPECT_TRUE(uris.isEmpty()) << c.argument.toStdString();
        } else {
            EXPECT_EQ(uris, QStringList{c.uri}) << c.argument.toStdString();
        }
    }
}

TEST(LaunchArguments, EachURIReachesItsHandlerInOrderAndFilesComeBackWhole) {
    std::vector<std::string> events;
    const ApplicationEventHandlers handlers{
        [&](const std::string& path) { events.push_back("file " + path); },
        [&](const std::string& url) { events.push_back("url " + url); },
        [&] { events.emplace_back("activate"); },
    };
    const QString oauth = QStringLiteral("com.brindlewick.quillframe.oauth://success?oauth_token=t&x=%41");
    deliverURIs(urisForArguments({"/m/a b#c%d?.mov", oauth, "\u00fc.mp4", "mailto:x@y"}, "/m/d\u00e9"),
                handlers);
    EXPECT_EQ(events, (std::vector<std::string>{
                          "file /m/a b#c%d?.mov",
                          "url " + oauth.toStdString(),
                          "file /m/d\u00e9/\u00fc.mp4",
                          "file /m/d\u00e9/mailto:x@y",
                      }));

    events.clear();
    deliverURIs({"file://localhost/srv/x.mov", "com.brindlewick.quillframe.oauth:success"}, handlers);
    EXPECT_EQ(events,
              (std::vector<std::string>{"file /srv/x.mov", "url com.brindlewick.quillframe.oauth:success"}));

    // A missing handler drops its own events only.
    events.clear();
    deliverURIs({"file:///a.mov", "other://b"}, {nullptr, handlers.openURL, nullptr});
    EXPECT_EQ(events, std::vector<std::string>{"url other://b"});
}

}  // namespace
}  // namespace qf
