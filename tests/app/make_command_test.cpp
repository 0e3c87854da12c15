/*
 * Drives the make event (core/crel) through an EventManager whose handler calls handleMakeEvent on
 * a single QFApplication, then checks the reply, the assets the application holds and the lines
 * sent to the system log. Every event comes from makeEvent, which puts the class under 'kocl' and
 * the property record under 'prdt', so a bad case differs from a good one in one parameter only.
 * Refusals go through expectRefused, which also requires that no specifier is answered and no
 * asset exists. The fixture's sink collects each logged line in order, and the log assertions
 * compare against it.
 */
#include "app/scripting/qf_make_command.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include <unistd.h>

#include "app/services.h"
#include "platform/core/system_log.h"
#include "support/scoped_environment.h"
#include "support/temp_home.h"

namespace qf {
namespace {

namespace fs = std::filesystem;
using D = EventDescriptor;
using V = ScriptValue;

// Pairs alternate in the list as key, value, key, value under Keyword::userFields, so {"codec",
// "h264"} becomes one entry, codec = h264, once the make reads it.
D userRecord(D::List items) { return D::record({{Keyword::userFields, D::list(std::move(items))}}); }

// A make event for the asset class with these properties.
ScriptingEvent makeEvent(D::Record properties, FourCharCode objectClass = fourCharCode("QFas")) {
    ScriptingEvent event{fourCharCode("core"), fourCharCode("crel")};
    // The class goes in as a type code; the refusal cases put text or an enumerator here instead,
    // and both are refused.
    event.setParameter(fourCharCode("kocl"), D::typeCode(objectClass));
    event.setParameter(fourCharCode("prdt"), D::record(std::move(properties)));
    return event;
}

// gtest builds the fixture anew for each test, so each test starts with an application without
// assets, a fresh manager and an empty log.
class MakeCommand : public ::testing::Test {
protected:
    MakeCommand() {
        // Every dispatch below reaches handleMakeEvent with this one application, so assets made
        // by earlier steps of a test are still in its list.
        manager.setEventHandler(fourCharCode("core"), fourCharCode("crel"),
                                [this](const ScriptingEvent& event, ScriptingEvent& reply) {
                                    handleMakeEvent(application, event, reply);
                                });
    }

    // Dispatches event; expects the given error and that no asset was made.
    void expectRefused(const ScriptingEvent& event, std::int32_t number, const std::string& text,
                       const std::string& name) {
        const ScriptingEvent reply = manager.dispatch(event);
        EXPECT_EQ(reply.errorNumber(), number) << name;
        EXPECT_EQ(reply.errorString(), text) << name;
        // A refused make answers no direct object, so the reply holds no specifier to an asset
        // that was never made.
        EXPECT_EQ(reply.parameter(Keyword::directObject), nullptr) << name;
        // This check covers the whole asset list, so within one test every refusal must come
        // before any make that succeeds.
        EXPECT_TRUE(application.assets().empty()) << name;
    }

    QFApplication application;
    EventManager manager;
    std::vector<std::string> log;
    // Declared after log, so the vector exists before the sink can append to it; the first lines
    // of each make are the command's own trace.
    ScopedSystemLogSink sink{[this](std::string_view line) { log.emplace_back(line); }};
};

TEST_F(MakeCommand, MakesANamedAssetInTheTemporaryFolderAndAnswersWithItsSpecifier) {
    // Read before the make, so each path the asset reports can be compared with the folder the
    // services give.
    const fs::path temporary = Services::tempDirURL().value();
    const ScriptingEvent reply = manager.dispatch(makeEvent({{fourCharCode("pnam"), D::text("clip")}}));
    ASSERT_EQ(reply.errorNumber(), std::nullopt) << reply.errorString();
    ASSERT_EQ(application.assets().size(), 1u);
    const QFAsset& asset = *application.assets().front();

    // The answer is an ID specifier with no container: class QFas, key form 'ID  ' with its two
    // trailing spaces, and the asset's unique ID as text.
    const auto specifier = ObjectSpecifier::fromDescriptor(*reply.parameter(Keyword::directObject));
    ASSERT_TRUE(specifier);
    EXPECT_EQ(specifier->desiredClass, fourCharCode("QFas"));
    EXPECT_TRUE(specifier->container.isNull());
    EXPECT_EQ(specifier->keyForm, fourCharCode("ID  "));
    EXPECT_EQ(specifier->keyData, D::text(asset.uniqueID()));
    // The ID is "SSO-", this process's ID, a dash and a positive number with no leading zero: in
    // process 4242, SSO-4242-17 matches and SSO-4242-0 does not.
    EXPECT_TRUE(
        std::regex_match(asset.uniqueID(), std::regex("SSO-" + std::to_string(::getpid()) + "-[1-9][0-9]*")));

    // The prefix "quillframe-" is added to the given name, and the media file is that name plus
    // .mov in the temporary folder: "clip" becomes quillframe-clip and quillframe-clip.mov.
    EXPECT_EQ(asset.name(), "quillframe-clip");
    EXPECT_EQ(asset.folderLocation(), temporary);
    EXPECT_EQ(asset.mediaFile(), temporary / "quillframe-clip.mov");
    EXPECT_TRUE(asset.metadata().empty());
    EXPECT_TRUE(asset.dataOptions().empty());
    // The location info holds the prefixed basename; with no description given, it has no
    // hasDescription key at all.
    EXPECT_EQ(asset.locationInfo().at("basename"), V("quillframe-clip"));
    EXPECT_EQ(asset.locationInfo().count("hasDescription"), 0u);

    // The log prints the class as the decimal value of its four-character code, so the expected
    // line is built with the same conversion.
    const std::string classCode = std::to_string(fourCharCode("QFas"));
    // Only the first three lines are compared; begin() + 3 needs at least three logged lines.
    const std::vector<std::string> commandLog(log.begin(), log.begin() + 3);
    EXPECT_EQ(commandLog,
              (std::vector<std::string>{
                  "QFMakeCommand performDefaultImplementation", "The direct parameter is: '(null)'",
                  "The other parameters are: '{KeyDictionary = {name = clip; }; ObjectClass = " + classCode +
                      "; }'"}));
}

TEST_F(MakeCommand, WithoutAPrivateTemporaryFolderNothingIsMade) {
    const fs::path notAFolder = test::freshFolder("make-command") / "not-a-folder";
    std::ofstream(notAFolder) << "a file";
    test::ScopedEnvironment environment;
    // With XDG_RUNTIME_DIR pointing at a regular file there is no private temporary folder, and
    // the make is refused with -10000 before any asset exists.
    environment.set("XDG_RUNTIME_DIR", notAFolder.string());
    expectRefused(makeEvent({{fourCharCode("pnam"), D::text("clip")}}), -10000,
                  "Quillframe has no temporary folder for the movie", "no temporary folder");
}

TEST_F(MakeCommand, MetadataAndDataOptionsComeFromUserRecordsWithTheirValues) {
    // The unknown 'QFxx' property does not fail the make; it is left out, while the two user
    // records become dictionaries.
    const ScriptingEvent reply = manager.dispatch(makeEvent({
        {fourCharCode("pnam"), D::text("take 2")},
        {fourCharCode("QFmd"),
         userRecord({D::text("frames"), D::integer(std::uint64_t{18446744073709551615u}), D::text("title"),
                     D::text("caf\u00e9")})},
        {fourCharCode("QFdo"), userRecord({D::text("codec"), D::text("h264")})},
        {fourCharCode("QFxx"), D::text("a property the asset does not take")},
    }));
    ASSERT_EQ(reply.errorNumber(), std::nullopt) << reply.errorString();
    const QFAsset& asset = *application.assets().front();
    // The space is kept: "take 2" becomes quillframe-take 2.
    EXPECT_EQ(asset.name(), "quillframe-take 2");
    // The largest unsigned 64-bit value and the non-ASCII letter come back unchanged, so neither
    // numbers nor text are narrowed on their way into metadata.
    EXPECT_EQ(asset.metadata(),
              (V::Dictionary{{"frames", V(V::Integer{std::uint64_t{18446744073709551615u}})},
                             {"title", V("caf\u00e9")}}));
    EXPECT_EQ(asset.dataOptions(), (V::Dictionary{{"codec", V("h264")}}));
}

TEST_F(MakeCommand, AMissingClassAnotherClassOrAWrongTypeMakesNothing) {
    // Without 'kocl' the make is refused with -1715, and the find below shows the same text also
    // goes to the log.
    ScriptingEvent noClass{fourCharCode("core"), fourCharCode("crel")};
    noClass.setParameter(fourCharCode("prdt"), D::record({{fourCharCode("pnam"), D::text("clip")}}));
    expectRefused(noClass, -1715, "No object class specified", "no class");
    EXPECT_NE(std::find(log.begin(), log.end(), "No object class specified"), log.end());

    // Starts from a valid make and overwrites one parameter, so each case built with it fails on
    // that parameter alone.
    const auto withParameter = [](FourCharCode key, D value) {
        ScriptingEvent event = makeEvent({{fourCharCode("pnam"), D::text("clip")}});
        event.setParameter(key, std::move(value));
        return event;
    };
    struct Case {
        const char* name;
        ScriptingEvent event;
        std::int32_t number;
        std::string text;
    };
    // Only a type code naming QFas is taken; another class gives -10010, and a wrong kind of
    // descriptor gives -1700 with a text naming the part at fault. A record that carries its own
    // type, such as 'obj ', also counts as no record.
    const Case cases[] = {
        {"another class", makeEvent({{fourCharCode("pnam"), D::text("clip")}}, fourCharCode("docu")), -10010,
         "Quillframe can only make assets ('QFas')"},
        {"the class as text", withParameter(fourCharCode("kocl"), D::text("QFas")), -1700,
         "The class to make ('kocl') must be a type code"},
        {"the class as an enumerator",
         withParameter(fourCharCode("kocl"), D::enumerated(fourCharCode("QFas"))), -1700,
         "The class to make ('kocl') must be a type code"},
        {"properties as a list", withParameter(fourCharCode("prdt"), D::list({D::text("clip")})), -1700,
         "The properties ('prdt') must be a record"},
        {"properties as a typed record",
         withParameter(fourCharCode("prdt"),
                       D::record({{fourCharCode("pnam"), D::text("clip")}}, fourCharCode("obj "))),
         -1700, "The properties ('prdt') must be a record"},
        {"a name that is a number", makeEvent({{fourCharCode("pnam"), D::integer(std::int32_t{7})}}), -1700,
         "The asset's name must be text"},
        {"metadata as text",
         makeEvent({{fourCharCode("pnam"), D::text("clip")}, {fourCharCode("QFmd"), D::text("x")}}), -1700,
         "The asset's metadata must be a record"},
        {"data options as a list",
         makeEvent({{fourCharCode("pnam"), D::text("clip")}, {fourCharCode("QFdo"), D::list()}}), -1700,
         "The asset's data options must be a record"},
    };
    for (const Case& c : cases) expectRefused(c.event, c.number, c.text, c.name);
}

TEST_F(MakeCommand, NamesThatWouldLeaveTheirFolderOrBreakTheFileNameAreRefused) {
    // The room NAME_MAX leaves after the 15 characters of prefix and .mov: with NAME_MAX at 255
    // that is 240, so 240 characters are taken and 241 refused.
    const std::size_t longest = NAME_MAX - std::string("quillframe-.mov").size();
    struct Case {
        std::string name;
        const char* text;
    };
    // All are refused with -50: an empty name, any "/", any "..", even inside a name as in clip..,
    // C0 controls including NUL, DEL, the C1 control U+0085, a byte that is no UTF-8, and a name
    // one over longest.
    const Case cases[] = {
        {"", "The asset needs a name"},
        {"../../home/user/.profile", "The asset's name must not hold \"/\""},
        {"sub/clip", "The asset's name must not hold \"/\""},
        {"..", "The asset's name must not hold \"..\""},
        {"clip..", "The asset's name must not hold \"..\""},
        {std::string("clip\0.mov", 9), "The asset's name must not hold control characters"},
        {"line\nbreak", "The asset's name must not hold control characters"},
        {"tab\there", "The asset's name must not hold control characters"},
        {"del\x7f", "The asset's name must not hold control characters"},
        {"next\u0085line", "The asset's name must not hold control characters"},
        {"bad \xff byte", "The asset's name is not UTF-8 text"},
        {std::string(longest + 1, 'a'), "The asset's name is too long for a file name"},
    };
    for (const Case& c : cases) {
        expectRefused(makeEvent({{fourCharCode("pnam"), D::text(c.name)}}), -50, c.text, c.name);
    }
    // Without a name at all the asset would have none either.
    expectRefused(makeEvent({}), -50, "The asset needs a name", "no name");

    // What a name may hold: spaces, dots, any other text, up to the longest file name.
    for (const std::string& name : {std::string("take 2.final"), std::string(".hidden"),
                                    std::string("\u65e5\u672c \U0001F3AC"), std::string(longest, 'a')}) {
        const ScriptingEvent reply = manager.dispatch(makeEvent({{fourCharCode("pnam"), D::text(name)}}));
        EXPECT_EQ(reply.errorNumber(), std::nullopt) << name << ": " << reply.errorString();
        EXPECT_EQ(application.assets().front()->name(), "quillframe-" + name);
    }
}

TEST_F(MakeCommand, TheCommandReadsTheInteractionLevelAndLogsItsArguments) {
    ScriptingEvent event = makeEvent({{fourCharCode("pnam"), D::text("clip")}});
    // The level comes from the event's interactLevel attribute: 0x20 set here is read back as
    // 0x20, and a command built without an event reports 0.
    event.attributes.set(Keyword::interactLevel, D::integer(std::int32_t{0x20}));
    QFMakeCommand withLevel(application, {}, V("direct"), &event);
    EXPECT_EQ(withLevel.appleEventUserInteractionLevel(), 0x20);
    EXPECT_EQ(QFMakeCommand(application, {}).appleEventUserInteractionLevel(), 0);

    log.clear();
    // Called directly with no ObjectClass among its arguments, the command returns nothing, sets
    // -1715, and logs its trace and then the refusal; the direct parameter is printed as its text,
    // where the dispatched make printed (null).
    EXPECT_EQ(withLevel.performDefaultImplementation(), std::nullopt);
    EXPECT_EQ(withLevel.scriptErrorNumber(), -1715);
    EXPECT_EQ(log, (std::vector<std::string>{"QFMakeCommand performDefaultImplementation",
                                             "The direct parameter is: 'direct'",
                                             "The other parameters are: '{}'", "No object class specified"}));

    // A long argument is cut short in the log.
    QFMakeCommand long_(application,
                        {{"KeyDictionary", V(V::Dictionary{{"name", V(std::string(5000, 'x'))}})}});
    log.clear();
    long_.performDefaultImplementation();
    // A 5000-character name is cut in the third log line to fewer than 2100 characters, ending
    // with an ellipsis before the closing quote.
    EXPECT_LT(log.at(2).size(), 2100u);
    EXPECT_TRUE(log.at(2).ends_with("…'"));
}

}  // namespace
}  // namespace qf
