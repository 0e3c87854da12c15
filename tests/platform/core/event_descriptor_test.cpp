/*
 * Checks the four-character codes, the typed event descriptors and the event manager that
 * scripting events pass through. A code packs four printable characters into 32 bits with the
 * first character highest, and descriptors carry such a code as their type next to one payload
 * matching their kind. Records keep keyed fields in order and update them in place. Object
 * specifiers are built as records of type 'obj ' with four fields and are read back from them. The
 * manager routes each event by class and identifier to a registered handler that fills a reply,
 * and turns missing handlers and thrown exceptions into error replies.
 */
#include "platform/core/event_descriptor.h"

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/core/event_manager.h"

namespace qf {
namespace {

using Kind = EventDescriptor::Kind;

// Packing is big-endian by character: "ID  " gives 0x49442020, so the two trailing spaces fill the
// two lowest bytes.
TEST(FourCharCodes, AreTheFourBytesFirstHighest) {
    static_assert(fourCharCode("utxt") == 0x75747874);
    static_assert(fourCharCode("ID  ") == 0x49442020);
    EXPECT_EQ(fourCharString(fourCharCode("obj ")), "obj ");
    EXPECT_EQ(fourCharCodeFromString("----"), fourCharCode("----"));
    // Parsing takes exactly four printable ASCII bytes. Too short, too long, a control character
    // or a byte above ASCII each give nullopt.
    for (const char* bad : {"", "abc", "abcde", "ab\tc", "caf\xC3"}) {
        EXPECT_EQ(fourCharCodeFromString(bad), std::nullopt) << bad;
    }
}

// The default descriptor counts as kind data with type "null". A typeCode descriptor is also kind
// data, so kind alone does not tell it apart from raw bytes.
TEST(EventDescriptors, EachKindHasItsTypeAndOnlyItsOwnPayload) {
    struct Case {
        EventDescriptor descriptor;
        Kind kind;
        const char* type;
    };
    const Case cases[] = {
        {EventDescriptor::text("caf\u00e9"), Kind::text, "utxt"},
        {EventDescriptor::integer(std::uint8_t{255}), Kind::integer, "ubyt"},
        {EventDescriptor::integer(std::int16_t{-32768}), Kind::integer, "shor"},
        {EventDescriptor::integer(std::uint16_t{65535}), Kind::integer, "ushr"},
        {EventDescriptor::integer(std::int32_t{-1}), Kind::integer, "long"},
        {EventDescriptor::integer(std::uint32_t{4294967295u}), Kind::integer, "magn"},
        {EventDescriptor::integer(std::numeric_limits<std::int64_t>::min()), Kind::integer, "comp"},
        {EventDescriptor::integer(std::numeric_limits<std::uint64_t>::max()), Kind::integer, "ucom"},
        {EventDescriptor::boolean(true), Kind::boolean, "bool"},
        {EventDescriptor::real(0.5), Kind::real, "doub"},
        {EventDescriptor::list({EventDescriptor::text("a")}), Kind::list, "list"},
        {EventDescriptor::record(), Kind::record, "reco"},
        {EventDescriptor::fileURL("file:///tmp/a%20b.mov"), Kind::fileURL, "furl"},
        {EventDescriptor::data(fourCharCode("JPEG"), {1, 2}), Kind::data, "JPEG"},
        {EventDescriptor::typeCode(fourCharCode("QFas")), Kind::data, "type"},
        {EventDescriptor(), Kind::data, "null"},
    };
    // Exactly one payload accessor answers for each case, the one matching its kind. isNull holds
    // only for the default descriptor.
    for (const Case& c : cases) {
        const EventDescriptor& d = c.descriptor;
        const std::string type = fourCharString(d.type());
        EXPECT_EQ(d.kind(), c.kind) << type;
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(d.stringValue() != nullptr, c.kind == Kind::text) << type;
        EXPECT_EQ(d.integerValue().has_value(), c.kind == Kind::integer) << type;
        EXPECT_EQ(d.booleanValue().has_value(), c.kind == Kind::boolean) << type;
        EXPECT_EQ(d.realValue().has_value(), c.kind == Kind::real) << type;
        EXPECT_EQ(d.listItems() != nullptr, c.kind == Kind::list) << type;
        EXPECT_EQ(d.recordFields() != nullptr, c.kind == Kind::record) << type;
        EXPECT_EQ(d.urlString() != nullptr, c.kind == Kind::fileURL) << type;
        EXPECT_EQ(d.bytes() != nullptr, c.kind == Kind::data) << type;
        EXPECT_EQ(d.isNull(), type == "null") << type;
    }
    // Integers keep their width and signedness.
    EXPECT_EQ(EventDescriptor::integer(std::uint64_t{1}), EventDescriptor::integer(std::uint64_t{1}));
    EXPECT_NE(EventDescriptor::integer(std::uint64_t{1}), EventDescriptor::integer(std::int64_t{1}));
    EXPECT_NE(EventDescriptor::integer(std::int16_t{1}), EventDescriptor::integer(std::int32_t{1}));

    // codeValue reads a four-character code back from the type, enumerated, ordinal, property and
    // keyword forms.
    EXPECT_EQ(EventDescriptor::typeCode(fourCharCode("QFas")).codeValue(), fourCharCode("QFas"));
    EXPECT_EQ(EventDescriptor::enumerated(fourCharCode("ID  ")).codeValue(), fourCharCode("ID  "));
    EXPECT_EQ(EventDescriptor::ordinal(fourCharCode("all ")).codeValue(), fourCharCode("all "));
    EXPECT_EQ(EventDescriptor::data(DescType::property, {'Q', 'F', 'l', 'i'}).codeValue(),
              fourCharCode("QFli"));
    EXPECT_EQ(EventDescriptor::data(DescType::keyword, {'d', 'a', 't', 'a'}).codeValue(),
              fourCharCode("data"));
    // Four bytes under a type that is not a code type give no code.
    EXPECT_EQ(EventDescriptor::data(fourCharCode("JPEG"), {1, 2, 3, 4}).codeValue(), std::nullopt);
    // A code type holding two bytes gives no code either, since the payload must be exactly four
    // bytes long.
    EXPECT_EQ(EventDescriptor::data(DescType::typeCode, {1, 2}).codeValue(), std::nullopt);
}

// Setting an existing key replaces its value where it stands. After "a", a nested record and then
// "b", there are two fields, "pnam" is still first, and it holds "b".
TEST(EventDescriptors, RecordFieldsAreSetInPlaceOrAppended) {
    EventDescriptor record = EventDescriptor::record();
    record.set(fourCharCode("pnam"), EventDescriptor::text("a"));
    record.set(fourCharCode("QFmd"), EventDescriptor::record());
    record.set(fourCharCode("pnam"), EventDescriptor::text("b"));
    ASSERT_EQ(record.recordFields()->size(), 2u);
    EXPECT_EQ(record.recordFields()->front().key, fourCharCode("pnam"));
    EXPECT_EQ(*record.find(fourCharCode("pnam")), EventDescriptor::text("b"));
    EXPECT_EQ(record.find(fourCharCode("none")), nullptr);

    // set on a descriptor that is not a record leaves it unchanged, and find on it returns
    // nullptr.
    EventDescriptor text = EventDescriptor::text("x");
    text.set(fourCharCode("pnam"), EventDescriptor::text("y"));
    EXPECT_EQ(text, EventDescriptor::text("x"));
    EXPECT_EQ(text.find(fourCharCode("pnam")), nullptr);
}

// The four fields are 'want' (the class as a type code), 'from' (the container), 'form'
// (enumerated) and 'seld' (the key data). fromDescriptor must rebuild an equal specifier from
// them.
TEST(ObjectSpecifiers, AreObjRecordsOfFourFields) {
    const ObjectSpecifier asset{fourCharCode("QFas"), EventDescriptor(), ObjectSpecifier::uniqueIDForm,
                                EventDescriptor::text("SSO-7-1")};
    const EventDescriptor descriptor = asset.descriptor();
    EXPECT_EQ(descriptor.type(), fourCharCode("obj "));
    EXPECT_EQ(*descriptor.find(fourCharCode("want")), EventDescriptor::typeCode(fourCharCode("QFas")));
    EXPECT_TRUE(descriptor.find(fourCharCode("from"))->isNull());
    EXPECT_EQ(*descriptor.find(fourCharCode("form")), EventDescriptor::enumerated(fourCharCode("ID  ")));
    EXPECT_EQ(*descriptor.find(fourCharCode("seld")), EventDescriptor::text("SSO-7-1"));
    EXPECT_EQ(ObjectSpecifier::fromDescriptor(descriptor), asset);

    // The container may itself be a specifier's descriptor, and the nesting survives the round
    // trip.
    const ObjectSpecifier nested{fourCharCode("trak"), descriptor, fourCharCode("indx"),
                                 EventDescriptor::integer(std::int32_t{1})};
    EXPECT_EQ(ObjectSpecifier::fromDescriptor(nested.descriptor()), nested);

    // Copies the fields except one into a fresh record that keeps the object-specifier type, so
    // only the missing key can cause a rejection.
    const auto without = [&](FourCharCode key) {
        EventDescriptor::Record fields;
        for (const auto& field : *descriptor.recordFields()) {
            if (field.key != key) fields.push_back(field);
        }
        return EventDescriptor::record(fields, DescType::objectSpecifier);
    };
    // Replaces one field with a value of the wrong kind while keeping everything else valid.
    const auto with = [&](FourCharCode key, EventDescriptor value) {
        EventDescriptor changed = descriptor;
        changed.set(key, std::move(value));
        return changed;
    };
    // Rejected are a record of the plain record type, the loss of any one of the four fields, a
    // class given as text, a form given as an integer, and a container given as text.
    for (const EventDescriptor& bad : {
             EventDescriptor::record(*descriptor.recordFields()),  // a plain record
             without(Keyword::desiredClass),
             without(Keyword::container),
             without(Keyword::keyForm),
             without(Keyword::keyData),
             with(Keyword::desiredClass, EventDescriptor::text("QFas")),
             with(Keyword::keyForm, EventDescriptor::integer(std::int32_t{1})),
             with(Keyword::container, EventDescriptor::text("application")),
         }) {
        EXPECT_EQ(ObjectSpecifier::fromDescriptor(bad), std::nullopt);
    }
}

// Event class shared by the handlers registered in these tests.
constexpr FourCharCode testSuite = fourCharCode("QFts");

// While a handler runs, the manager's current event and current reply point at the handler's own
// arguments. A nested dispatch gets a separate reply and puts the outer pair back afterwards. Once
// the outermost dispatch returns, both are null again.
TEST(EventManager, DispatchesByClassAndIdentifierWithTheReplyCurrent) {
    EventManager manager;
    std::vector<std::string> seen;
    manager.setEventHandler(
        testSuite, fourCharCode("outr"), [&](const ScriptingEvent& event, ScriptingEvent& reply) {
            EXPECT_EQ(manager.currentEvent(), &event);
            EXPECT_EQ(manager.currentReplyEvent(), &reply);
            seen.push_back("outer " + *event.parameter(Keyword::directObject)->stringValue());
            reply.setParameter(Keyword::directObject, EventDescriptor::text("from outer"));
            // A nested event has its own reply, and the outer one is current again after it.
            const ScriptingEvent inner = manager.dispatch({testSuite, fourCharCode("innr")});
            EXPECT_EQ(*inner.parameter(Keyword::directObject), EventDescriptor::text("from inner"));
            EXPECT_EQ(manager.currentReplyEvent(), &reply);
        });
    manager.setEventHandler(
        testSuite, fourCharCode("innr"), [&](const ScriptingEvent&, ScriptingEvent& reply) {
            seen.emplace_back("inner");
            reply.setParameter(Keyword::directObject, EventDescriptor::text("from inner"));
        });
    EXPECT_EQ(manager.currentReplyEvent(), nullptr);

    ScriptingEvent event{testSuite, fourCharCode("outr")};
    event.setParameter(Keyword::directObject, EventDescriptor::text("x"));
    const ScriptingEvent reply = manager.dispatch(event);
    EXPECT_EQ(seen, (std::vector<std::string>{"outer x", "inner"}));
    // Replies always carry the answer class and identifier, whatever event they answer.
    EXPECT_EQ(reply.eventClass, fourCharCode("aevt"));
    EXPECT_EQ(reply.eventID, fourCharCode("ansr"));
    EXPECT_EQ(*reply.parameter(Keyword::directObject), EventDescriptor::text("from outer"));
    EXPECT_EQ(reply.errorNumber(), std::nullopt);
    EXPECT_EQ(manager.currentEvent(), nullptr);
    EXPECT_EQ(manager.currentReplyEvent(), nullptr);
}

// Without a handler the reply carries eventNotHandled and a message naming the class and
// identifier. A handler's exception becomes eventFailed with the exception's text.
TEST(EventManager, UnhandledFailingAndRemovedHandlersAnswerWithErrors) {
    EventManager manager;
    const ScriptingEvent unhandled = manager.dispatch({testSuite, fourCharCode("none")});
    EXPECT_EQ(unhandled.errorNumber(), ScriptError::eventNotHandled);
    EXPECT_EQ(unhandled.errorString(), "Quillframe does not handle the event 'QFts'/'none'");

    manager.setEventHandler(testSuite, fourCharCode("thrw"), [](const ScriptingEvent&, ScriptingEvent&) {
        throw std::runtime_error("out of luck");
    });
    const ScriptingEvent thrown = manager.dispatch({testSuite, fourCharCode("thrw")});
    EXPECT_EQ(thrown.errorNumber(), ScriptError::eventFailed);
    EXPECT_EQ(thrown.errorString(), "out of luck");
    // The current reply is cleared even when the handler left by throwing.
    EXPECT_EQ(manager.currentReplyEvent(), nullptr);

    // A handler may remove itself while it runs; the next event finds none.
    int runs = 0;
    // Removing the handler from inside itself must not disturb the call in progress. That call
    // succeeds, and the next dispatch finds no handler.
    manager.setEventHandler(testSuite, fourCharCode("once"), [&](const ScriptingEvent&, ScriptingEvent&) {
        ++runs;
        manager.removeEventHandler(testSuite, fourCharCode("once"));
    });
    EXPECT_TRUE(manager.hasEventHandler(testSuite, fourCharCode("once")));
    EXPECT_EQ(manager.dispatch({testSuite, fourCharCode("once")}).errorNumber(), std::nullopt);
    EXPECT_EQ(manager.dispatch({testSuite, fourCharCode("once")}).errorNumber(),
              ScriptError::eventNotHandled);
    EXPECT_EQ(runs, 1);

    // An error number of another width still reads as an error.
    ScriptingEvent odd;
    odd.setParameter(Keyword::errorNumber, EventDescriptor::text("-1"));
    // The text "-1" is not read as the number -1. A parameter that is present but not a usable
    // integer reports the generic eventFailed instead.
    EXPECT_EQ(odd.errorNumber(), ScriptError::eventFailed);
}

}  // namespace
}  // namespace qf
