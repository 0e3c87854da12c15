/*
 * Tests the scripting interface that addScriptingInterface adds to the application's bus object.
 * The fixture claims the name on a private bus, adds the interface for an EventManager, and
 * registers a handler for one event that records the parameters it receives and echoes them back.
 * A separate editor peer, built on GLib's D-Bus library, is run with a flat list of commands; each
 * command sends one event, and the peer prints one line per outcome. Tests compare those lines,
 * and the descriptors the handler received, against tables of GVariant text and the expected
 * descriptor or error prefix.
 */
#include "platform/qt/bus/scripting_adaptor.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/dispatch.h"
#include "platform/qt/bus/application_service.h"
#include "platform/qt/bus/descriptor_marshalling.h"
#include "platform/qt/bus/session_bus.h"
#include "support/bus/private_bus.h"
#include "support/qt/event_loop.h"

namespace qf {
namespace {

using D = EventDescriptor;

// The event's class and identifier; the commands send the same codes as the strings "QFts" and
// "echo".
constexpr FourCharCode testSuite = fourCharCode("QFts");
constexpr FourCharCode echo = fourCharCode("echo");

// The application's side of the bus: the service with the scripting
// interface, and an event that answers with the parameters it got (or, for
// the direct object 'fail', with an error).
class ScriptingInterfaceTest : public ::testing::Test {
protected:
    // Any fatal gtest assertion would have to sit in a void method, so the setup here checks with
    // EXPECT only.
    ScriptingInterfaceTest() {
        EXPECT_EQ(service.claim(), ApplicationService::Claim::owned);
        addScriptingInterface(service, manager);
        addScriptingInterface(service, manager);  // once is enough
        // The handler runs once for each event that passes the interface's checks; malformed calls
        // never reach it, which the hostile-input test counts.
        manager.setEventHandler(testSuite, echo, [this](const ScriptingEvent& event, ScriptingEvent& reply) {
            if (!isMainThread()) offMainThread = true;
            received.push_back(event.parameters);
            const D* direct = event.parameter(Keyword::directObject);
            if (direct != nullptr && direct->stringValue() && *direct->stringValue() == "fail") {
                // The peer sees this error as a scripting error whose text carries the code and
                // the message, as the hostile-input table expects.
                return reply.setError(ScriptError::parameterError, "asked to fail");
            }
            // Echoing the request unchanged lets the round-trip test compare the reply with what
            // was sent.
            reply.parameters = event.parameters;
        });
    }

    // The editor peer (GLib's D-Bus library) run with these commands.
    std::vector<std::string> peer(std::vector<std::string> commands) {
        // The peer's executable goes first, so commands become its argument list.
        commands.insert(commands.begin(), QF_EDITOR_PEER);
        const auto result = test::runProcessServingEvents(commands, bus.environment());
        EXPECT_EQ(result.status, 0) << result.error;
        std::vector<std::string> lines;
        std::size_t start = 0;
        // Splits the output at each '\n'; any text after the last newline is dropped. For example,
        // "a\nb\n" gives {"a", "b"}.
        for (std::size_t end; (end = result.output.find('\n', start)) != std::string::npos; start = end + 1) {
            lines.push_back(result.output.substr(start, end - start));
        }
        return lines;
    }

    // Declared in construction order: bus, then a connection to it, then the service on that
    // connection.
    test::PrivateBus bus;
    std::unique_ptr<SessionBus> connection = SessionBus::connect(QString::fromStdString(bus.address()));
    ApplicationService service{connection->connection()};
    EventManager manager;
    std::vector<D> received;
    bool offMainThread = false;
};

// Each sent value travels under the key '----', so the handler receives it as a one-entry record
// keyed by Keyword::directObject.
D direct(D value) { return D::record({{Keyword::directObject, std::move(value)}}); }

// Every value must come back unchanged: the peer prints "same" for each round trip, and the
// handler must have received exactly the expected descriptor.
TEST_F(ScriptingInterfaceTest, DescriptorsMakeTheRoundTripExactly) {
    const D specifier =
        ObjectSpecifier{fourCharCode("QFas"), D(), ObjectSpecifier::uniqueIDForm, D::text("SSO-42-1")}
            .descriptor();
    struct Case {
        std::string sent;  // the direct object in GVariant text
        D expected;
    };
    // Integers keep their width at both ends of each range, so "int16 -32768" must give an int16
    // descriptor, not a wider one. The later cases cover nested lists and records and the typed
    // "(sv)" structures.
    const std::vector<Case> cases{
        {"'caf\u00e9 \u65e5\u672c \U0001F3AC \"quoted\"'",
         D::text("caf\u00e9 \u65e5\u672c \U0001F3AC \"quoted\"")},
        {"''", D::text("")},
        {"byte 0x00", D::integer(std::uint8_t{0})},
        {"byte 0xff", D::integer(std::uint8_t{255})},
        {"int16 -32768", D::integer(std::int16_t{-32768})},
        {"int16 32767", D::integer(std::int16_t{32767})},
        {"uint16 65535", D::integer(std::uint16_t{65535})},
        {"int32 -2147483648", D::integer(std::numeric_limits<std::int32_t>::min())},
        {"int32 2147483647", D::integer(std::numeric_limits<std::int32_t>::max())},
        {"uint32 4294967295", D::integer(std::numeric_limits<std::uint32_t>::max())},
        {"int64 -9223372036854775808", D::integer(std::numeric_limits<std::int64_t>::min())},
        {"int64 9223372036854775807", D::integer(std::numeric_limits<std::int64_t>::max())},
        {"uint64 18446744073709551615", D::integer(std::numeric_limits<std::uint64_t>::max())},
        {"uint64 0", D::integer(std::uint64_t{0})},
        {"true", D::boolean(true)},
        {"false", D::boolean(false)},
        {"-0.5", D::real(-0.5)},
        {"1.7976931348623157e308", D::real(std::numeric_limits<double>::max())},
        {"@av []", D::list()},
        {"@a{sv} {}", D::record()},
        {"[<'a'>, <[<int16 1>, <@av []>]>, <{'pnam': <'b'>}>]",
         D::list({D::text("a"), D::list({D::integer(std::int16_t{1}), D::list()}),
                  D::record({{fourCharCode("pnam"), D::text("b")}})})},
        {"{'QFmd': <{'usrf': <[<'take'>, <uint32 3>, <'tags'>, <[<'a'>, <'b'>]>]>}>, 'pnam': <'clip'>}",
         D::record({{fourCharCode("QFmd"),
                     D::record({{Keyword::userFields,
                                 D::list({D::text("take"), D::integer(std::uint32_t{3}), D::text("tags"),
                                          D::list({D::text("a"), D::text("b")})})}})},
                    {fourCharCode("pnam"), D::text("clip")}})},
        {"('furl', <'file:///tmp/my%20movie%20%C3%A9.mov'>)",
         D::fileURL("file:///tmp/my%20movie%20%C3%A9.mov")},
        {"[<('furl', <'file:///a%20b/c%20d.mov'>)>, <('furl', <'file:///e.mp4'>)>]",
         D::list({D::fileURL("file:///a%20b/c%20d.mov"), D::fileURL("file:///e.mp4")})},
        {"('obj ', <{'want': <('type', <'QFas'>)>, 'from': <('null', <@ay []>)>, 'form': <('enum', <'ID  "
         "'>)>, "
         "'seld': <'SSO-42-1'>}>)",
         specifier},
        {"('type', <'QFas'>)", D::typeCode(fourCharCode("QFas"))},
        {"('prop', <'QFli'>)", D::data(DescType::property, {'Q', 'F', 'l', 'i'})},
        {"('keyw', <'data'>)", D::data(DescType::keyword, {'d', 'a', 't', 'a'})},
        {"('abso', <'all '>)", D::ordinal(fourCharCode("all "))},
        {"('enum', <[byte 0x00, 0x01, 0x02, 0x03]>)", D::data(DescType::enumerated, {0, 1, 2, 3})},
        {"('JPEG', <[byte 0x00, 0xff, 0x0a]>)", D::data(fourCharCode("JPEG"), {0, 255, 10})},
        {"('QFrc', <{'pnam': <'typed'>}>)",
         D::record({{fourCharCode("pnam"), D::text("typed")}}, fourCharCode("QFrc"))},
    };
    std::vector<std::string> commands;
    // Each case adds four words to one peer run: the command, the class, the identifier, and the
    // parameters as an a{sv} with the value under '----'.
    for (const Case& c : cases) {
        for (const std::string& part : {std::string("roundtrip"), std::string("QFts"), std::string("echo"),
                                        "{'----': <" + c.sent + ">}"}) {
            commands.push_back(part);
        }
    }
    const auto lines = peer(commands);
    // One line per case; a missing line would shift every later comparison, so the sizes are
    // asserted first.
    ASSERT_EQ(lines.size(), cases.size());
    ASSERT_EQ(received.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(lines[i], "same") << cases[i].sent;
        EXPECT_EQ(received[i], direct(cases[i].expected)) << cases[i].sent;
    }
    EXPECT_FALSE(offMainThread);
}

// Values that use plain D-Bus arrays and dictionaries instead of variants are still read. For
// example, "[int64 1, 2]" gives a list of two int64 integers, and a doubly wrapped variant gives
// plain text.
TEST_F(ScriptingInterfaceTest, OtherDBusFormsOfListsAndRecordsAreRead) {
    struct Case {
        const char* sent;
        D expected;
    };
    const Case cases[] = {
        {"['a', 'b']", D::list({D::text("a"), D::text("b")})},
        {"[int64 1, 2]", D::list({D::integer(std::int64_t{1}), D::integer(std::int64_t{2})})},
        {"[byte 0x01, 0x00]", D::list({D::integer(std::uint8_t{1}), D::integer(std::uint8_t{0})})},
        {"{'pnam': 'x', 'QFmd': 'y'}",
         D::record({{fourCharCode("pnam"), D::text("x")}, {fourCharCode("QFmd"), D::text("y")}})},
        {"<<'wrapped'>>", D::text("wrapped")},
    };
    std::vector<std::string> commands;
    for (const Case& c : cases) {
        for (const std::string& part : {std::string("send"), std::string("QFts"), std::string("echo"),
                                        "{'----': <" + std::string(c.sent) + ">}"}) {
            commands.push_back(part);
        }
    }
    const auto lines = peer(commands);
    ASSERT_EQ(received.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(received[i], direct(cases[i].expected)) << cases[i].sent;
        // Only the "reply " prefix is checked, because the reply need not use the form the value
        // was sent in.
        EXPECT_EQ(lines[i].rfind("reply ", 0), 0u) << lines[i];
    }
}

TEST_F(ScriptingInterfaceTest, HostileInputIsAnsweredWithAnErrorAndTheServiceGoesOn) {
    const std::string invalid = "error org.freedesktop.DBus.Error.InvalidArgs: ";
    const std::string scripting = "error com.brindlewick.quillframe.Scripting.Error: ";
    // One value over the limit; the table expects the message to name 65536.
    const std::string tooMany = std::to_string(DescriptorReader::maximumValues + 1);
    struct Case {
        std::vector<std::string> command;
        std::string expected;  // the start of the peer's line
    };
    // Builds the four command words for one event with any class, identifier and parameters.
    const auto send = [](std::string cls, std::string id, std::string parameters) {
        return std::vector<std::string>{"send", std::move(cls), std::move(id), std::move(parameters)};
    };
    const auto sendDirect = [&](const std::string& value) {
        return send("QFts", "echo", "{'----': <" + value + ">}");
    };
    // Each case gives the start of the peer's line. A call with the wrong signature ("raw") gets
    // UnknownMethod. Malformed codes, keys, typed values, unsupported D-Bus types and over-limit
    // sizes get InvalidArgs with a "parameters:" reason. An unhandled event or a handler failure
    // gets the scripting error.
    const Case cases[] = {
        {{"raw", "('QFts', 'echo', 'not a record')"}, "error org.freedesktop.DBus.Error.UnknownMethod: "},
        {{"raw", "('QFts', 'echo', {'----': 'x'}, 'extra')"},
         "error org.freedesktop.DBus.Error.UnknownMethod: "},
        {send("QFt", "echo", "@a{sv} {}"),
         invalid + "the event class and identifier must be four-character codes"},
        {send("QFts", "\u00e9cho", "@a{sv} {}"),
         invalid + "the event class and identifier must be four-character codes"},
        {send("QFts", "echo", "{'direct': <'x'>}"),
         invalid + "parameters: the key \"direct\" is no four-character code"},
        {send("QFts", "echo", "{'----': <1>, '----': <2>}"),
         invalid + "parameters: the key '----' appears twice in one record"},
        {sendDirect("{'ab': <1>}"), invalid + "parameters: the key \"ab\" is no four-character code"},
        {sendDirect("{1: <'x'>}"),
         invalid + "parameters: a record must be a dictionary keyed by four-character codes"},
        {sendDirect("('furl', <'not a url'>)"), invalid + "parameters: the typed value 'furl' holds no URL"},
        {sendDirect("('furl', <int32 1>)"),
         invalid + "parameters: the typed value 'furl' holds a value of the wrong form"},
        {sendDirect("('long', <[byte 1, 2, 3, 4]>)"),
         invalid + "parameters: the typed value 'long' has a form of its own"},
        {sendDirect("('utxt', <'text'>)"), invalid + "parameters: the typed value 'utxt' cannot hold text"},
        {sendDirect("('type', <'long name'>)"),
         invalid + "parameters: the typed value 'type' cannot hold text"},
        {sendDirect("('list', <{'pnam': <1>}>)"),
         invalid + "parameters: the typed value 'list' holds a value of the wrong form"},
        {sendDirect("('furl', 'file:///a.mov')"),
         invalid + "parameters: a typed value must be a structure \"(sv)\""},
        {sendDirect("('x', <'y'>)"), invalid + "parameters: the type \"x\" is no four-character code"},
        {sendDirect("(1, 2, 3)"), invalid + "parameters: a typed value must be a structure \"(sv)\""},
        {sendDirect("objectpath '/x'"), invalid + "parameters: a value of D-Bus type \"o\" is no descriptor"},
        {sendDirect("signature 's'"), invalid + "parameters: a value of D-Bus type \"g\" is no descriptor"},
        {sendDirect("[<objectpath '/x'>]"),
         invalid + "parameters: a value of D-Bus type \"o\" is no descriptor"},
        {{"huge", "QFts", "echo", tooMany}, invalid + "parameters: more than 65536 values in one event"},
        {{"deep", "QFts", "echo", "17"}, invalid + "parameters: lists and records nested more than 16 deep"},
        {send("QFts", "none", "@a{sv} {}"),
         scripting + "-1708: Quillframe does not handle the event 'QFts'/'none'"},
        {sendDirect("'fail'"), scripting + "-50: asked to fail"},
    };
    std::vector<std::string> commands;
    // All cases share one peer run and one connection, so each error must leave the service able
    // to answer the next command.
    for (const Case& c : cases) commands.insert(commands.end(), c.command.begin(), c.command.end());
    // The service still answers: the deepest list allowed, and a plain event.
    for (const char* part :
         {"deep", "QFts", "echo", "16", "send", "QFts", "echo", "{'----': <'still here'>}"}) {
        commands.emplace_back(part);
    }
    const auto lines = peer(commands);
    // Two lines beyond the cases, for the deep and the plain event appended after them.
    ASSERT_EQ(lines.size(), std::size(cases) + 2);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(lines[i].rfind(cases[i].expected, 0), 0u)
            << lines[i] << "\n expected: " << cases[i].expected;
    }
    // The 16-deep list is echoed back, so its reply starts with nested list brackets.
    EXPECT_EQ(lines[std::size(cases)].rfind("reply {'----': <[<[<[", 0), 0u) << lines[std::size(cases)];
    EXPECT_EQ(lines[std::size(cases) + 1], "reply {'----': <'still here'>}");
    // Only the events that were well formed reached the handler.
    EXPECT_EQ(received.size(), 3u);
}

TEST_F(ScriptingInterfaceTest, TheInterfaceDescribesItself) {
    const auto introspection = test::runProcessServingEvents(
        {"gdbus", "introspect", "--session", "--dest", "com.brindlewick.quillframe", "--object-path",
         "/com/brindlewick/quillframe"},
        bus.environment());
    ASSERT_EQ(introspection.status, 0) << introspection.error;
    // The scripting interface and the Application interface must both be described on the same
    // object path.
    for (const char* expected :
         {"interface com.brindlewick.quillframe.Scripting", "SendEvent(in  s event_class,", "in  s event_id,",
          "in  a{sv} parameters,", "out a{sv} reply);", "interface org.freedesktop.Application"}) {
        EXPECT_NE(introspection.output.find(expected), std::string::npos) << expected;
    }
}

}  // namespace
}  // namespace qf
