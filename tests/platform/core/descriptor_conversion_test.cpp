/*
 * Tests conversions between event descriptors and script values in both directions. objectValue
 * keeps text, integers at their own width, file URLs, lists and user records; other descriptor
 * types become data tagged with their type, and each such case writes one log line naming the
 * type. User records carry their pairs as a flat key, value, key, value list under the user-fields
 * keyword, which userRecord builds. The fixture collects log lines in a vector, so each case can
 * check exactly which lines were written.
 */
#include "platform/core/descriptor_conversion.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "platform/core/system_log.h"

namespace qf {
namespace {

using D = EventDescriptor;
using V = ScriptValue;

// The user fields come first and any extra fields follow, which lets a case show that fields
// outside the user fields are never read.
D userRecord(D::List items, D::Record more = {}) {
    D::Record fields{{Keyword::userFields, D::list(std::move(items))}};
    fields.insert(fields.end(), more.begin(), more.end());
    return D::record(std::move(fields));
}

class DescriptorConversion : public ::testing::Test {
protected:
    std::vector<std::string> log;
    // log is declared before the sink, so it is built before the sink that writes into it and is
    // destroyed after it.
    ScopedSystemLogSink sink{[this](std::string_view line) { log.emplace_back(line); }};
};

TEST_F(DescriptorConversion, ObjectValueReadsEachDescriptorAtItsOwnTypeAndWidth) {
    // The double's bytes in memory order, which the data fallback is expected to carry unchanged.
    double half = 0.5;
    D::Bytes halfBytes(sizeof half);
    std::memcpy(halfBytes.data(), &half, sizeof half);
    struct Case {
        const char* name;
        D descriptor;
        V expected;
        const char* logged;  // the raw-data line, when one is written
    };
    // Integers keep their width and signedness: an unsigned 32-bit maximum is not read as -1, and
    // the 64-bit minimum is not truncated. UTF-8 text, enumerators, Booleans, doubles and object
    // specifiers fall back to data and log a line.
    const Case cases[] = {
        {"text", D::text("caf\u00e9"), V("caf\u00e9"), nullptr},
        {"UTF-8 text", D::data(DescType::utf8Text, {}), V(V::Data{DescType::utf8Text, {}}),
         "Creating NSData for AE desc type utf8."},
        {"byte", D::integer(std::uint8_t{255}), V(V::Integer{std::uint8_t{255}}), nullptr},
        {"16-bit", D::integer(std::int16_t{-32768}), V(V::Integer{std::int16_t{-32768}}), nullptr},
        {"16-bit unsigned", D::integer(std::uint16_t{65535}), V(V::Integer{std::uint16_t{65535}}), nullptr},
        {"32-bit", D::integer(std::numeric_limits<std::int32_t>::min()),
         V(V::Integer{std::numeric_limits<std::int32_t>::min()}), nullptr},
        {"32-bit unsigned, not -1", D::integer(std::uint32_t{4294967295u}),
         V(V::Integer{std::uint32_t{4294967295u}}), nullptr},
        {"64-bit, not truncated", D::integer(std::numeric_limits<std::int64_t>::min()),
         V(V::Integer{std::numeric_limits<std::int64_t>::min()}), nullptr},
        {"64-bit unsigned", D::integer(std::numeric_limits<std::uint64_t>::max()),
         V(V::Integer{std::numeric_limits<std::uint64_t>::max()}), nullptr},
        {"file URL", D::fileURL("file:///tmp/a%20b.mov"), V(V::URL{"file:///tmp/a%20b.mov"}), nullptr},
        {"list", D::list({D::text("a"), D::integer(std::int32_t{2}), D::list()}),
         V(V::Array{V("a"), V(V::Integer{std::int32_t{2}}), V(V::Array{})}), nullptr},
        {"record", userRecord({D::text("k"), D::text("v")}), V(V::Dictionary{{"k", V("v")}}), nullptr},
        {"enumerator", D::enumerated(fourCharCode("yes ")),
         V(V::Data{DescType::enumerated, {'y', 'e', 's', ' '}}), "Creating NSData for AE desc type enum."},
        {"Boolean", D::boolean(true), V(V::Data{DescType::boolean, {1}}),
         "Creating NSData for AE desc type bool."},
        {"double", D::real(0.5), V(V::Data{DescType::ieee64, halfBytes}),
         "Creating NSData for AE desc type doub."},
        {"object specifier",
         ObjectSpecifier{fourCharCode("QFas"), D(), ObjectSpecifier::uniqueIDForm, D::text("SSO-1-1")}
             .descriptor(),
         V(V::Data{DescType::objectSpecifier, {}}), "Creating NSData for AE desc type obj ."},
    };
    for (const Case& c : cases) {
        // Cleared for each case, so the comparison sees only lines written by this conversion.
        log.clear();
        EXPECT_EQ(objectValue(c.descriptor), c.expected) << c.name;
        EXPECT_EQ(log, c.logged ? std::vector<std::string>{c.logged} : std::vector<std::string>{}) << c.name;
    }
}

TEST_F(DescriptorConversion, FileURLsAreEscapedOnTheWayInAndCheckedOnTheWayOut) {
    // Building a URL descriptor percent-escapes the space as %20 and the tab as %09. Reading it
    // back returns the escaped form.
    const D descriptor = descriptorWithURL("file:///tmp/my movie\t1.mov");
    EXPECT_EQ(descriptor.type(), DescType::fileURL);
    EXPECT_EQ(*descriptor.urlString(), "file:///tmp/my%20movie%091.mov");
    EXPECT_EQ(urlValue(descriptor), "file:///tmp/my%20movie%091.mov");

    // Each string is rejected when read: empty, a bare path, an unescaped space, a raw non-ASCII
    // byte, a truncated escape, a scheme starting with a digit, and a quote. objectValue rejects
    // them the same way.
    for (const char* notURL : {"", "/tmp/a.mov", "file:///tmp/a b.mov", "file:///caf\xC3\xA9", "file:///a%2",
                               "1http://x", "file:///a\"b"}) {
        const D bad = D::fileURL(notURL);
        EXPECT_EQ(urlValue(bad), std::nullopt) << notURL;
        EXPECT_EQ(objectValue(bad), std::nullopt) << notURL;
    }
    // A text descriptor is never read as a URL, whatever it says.
    EXPECT_EQ(urlValue(D::text("file:///tmp/a.mov")), std::nullopt);
    // A list leaves out an item that converts to nothing.
    EXPECT_EQ(userListWithDescriptor(D::list({D::fileURL("no url"), D::text("kept")})), V::Array{V("kept")});
}

// Each record converts to what its pairs give; it converts whole (the form a
// set takes) only when nothing of its user fields was left out.
TEST_F(DescriptorConversion, UserRecordsBecomeDictionariesFromTheirUserFieldsOnly) {
    // whole tells whether the strict reading returns the dictionary. Pairs with a non-text key or
    // an empty value, an odd last item, and user fields that are not a list all make it not whole.
    // A loss inside a nested record or list makes the outer record not whole as well. An empty
    // list, or no user fields at all, is whole and gives an empty dictionary.
    struct Case {
        const char* name;
        D record;
        V::Dictionary expected;
        bool whole;
    };
    const Case cases[] = {
        {"pairs",
         userRecord({D::text("name"), D::text("clip"), D::text("n"), D::integer(std::int64_t{1} << 40)}),
         {{"name", V("clip")}, {"n", V(V::Integer{std::int64_t{1} << 40})}},
         true},
        {"an odd last item is ignored",
         userRecord({D::text("a"), D::text("1"), D::text("b")}),
         {{"a", V("1")}},
         false},
        {"a key that is not text is skipped",
         userRecord({D::integer(std::int32_t{1}), D::text("x"), D::text("b"), D::text("y")}),
         {{"b", V("y")}},
         false},
        {"a value that converts to nothing is skipped",
         userRecord({D::text("a"), D::fileURL("no url")}),
         {},
         false},
        {"fields outside the user fields are not read",
         userRecord({D::text("a"), D::text("1")}, {{fourCharCode("pnam"), D::text("other")}}),
         {{"a", V("1")}},
         true},
        {"one item", userRecord({D::text("a")}), {}, false},
        {"no items", userRecord({}), {}, true},
        {"no user fields", D::record({{fourCharCode("pnam"), D::text("x")}}), {}, true},
        {"user fields that are no list", D::record({{Keyword::userFields, D::text("a")}}), {}, false},
        {"nested",
         userRecord({D::text("inner"), userRecord({D::text("k"), D::text("v")})}),
         {{"inner", V(V::Dictionary{{"k", V("v")}})}},
         true},
        {"nested, with a pair left out",
         userRecord({D::text("inner"),
                     userRecord({D::text("k"), D::text("v"), D::integer(std::int32_t{1}), D::text("w")})}),
         {{"inner", V(V::Dictionary{{"k", V("v")}})}},
         false},
        {"in a list, an item left out",
         userRecord({D::text("tags"), D::list({D::text("a"), D::fileURL("no url")})}),
         {{"tags", V(V::Array{V("a")})}},
         false},
    };
    // The lenient reading always returns the pairs it could convert, while the strict reading
    // returns the same dictionary only when nothing was left out.
    for (const Case& c : cases) {
        EXPECT_EQ(userDefinedRecordWithDescriptor(c.record), c.expected) << c.name;
        EXPECT_EQ(wellFormedUserDefinedRecordWithDescriptor(c.record),
                  c.whole ? std::optional(c.expected) : std::nullopt)
            << c.name;
    }
}

TEST_F(DescriptorConversion, DictionariesBecomeUserRecordsWithTextValues) {
    const V::Dictionary dictionary{{"count", V(V::Integer{std::int32_t{42}})},
                                   {"name", V("clip")},
                                   {"on", V(true)},
                                   {"tags", V(V::Array{V("a b"), V("c")})}};
    // Every value is written as text: 42 becomes "42", true becomes "true", and an array becomes a
    // parenthesized list that quotes an item containing a space. Reading the record back gives
    // strings only, so types do not survive the round trip.
    const D record = userDefinedRecordDescriptor(dictionary);
    EXPECT_EQ(record, userRecord({D::text("count"), D::text("42"), D::text("name"), D::text("clip"),
                                  D::text("on"), D::text("true"), D::text("tags"), D::text("(\"a b\", c)")}));
    // Back again, every value is a string.
    EXPECT_EQ(userDefinedRecordWithDescriptor(record),
              (V::Dictionary{
                  {"count", V("42")}, {"name", V("clip")}, {"on", V("true")}, {"tags", V("(\"a b\", c)")}}));
    // An empty dictionary still yields a record, holding an empty user-fields list.
    EXPECT_EQ(userDefinedRecordDescriptor({}), userRecord({}));
}

// Strings, URLs (escaped on the way in), arrays and dictionaries keep their shape; every other
// value is described as text. The unsigned 64-bit maximum is written out in full, and data becomes
// hex digits inside angle brackets. Unlike objectValue's data fallback, nothing here writes a log
// line.
TEST_F(DescriptorConversion, DescriptorWithObjectKeepsListsRecordsTextAndURLsAndDescribesTheRest) {
    struct Case {
        const char* name;
        V value;
        D expected;
    };
    const Case cases[] = {
        {"string", V("caf\u00e9"), D::text("caf\u00e9")},
        {"URL", V(V::URL{"file:///tmp/a b.mov"}), D::fileURL("file:///tmp/a%20b.mov")},
        {"array", V(V::Array{V("a"), V(V::Integer{std::uint64_t{18446744073709551615u}}), V(V::Array{})}),
         D::list({D::text("a"), D::text("18446744073709551615"), D::list()})},
        {"dictionary", V(V::Dictionary{{"k", V(1.5)}}), userRecord({D::text("k"), D::text("1.5")})},
        {"integer", V(V::Integer{std::int16_t{-7}}), D::text("-7")},
        {"Boolean", V(false), D::text("false")},
        {"double", V(0.1), D::text("0.1")},
        {"data", V(V::Data{fourCharCode("JPEG"), {0x0a, 0xff}}), D::text("<0aff>")},
    };
    for (const Case& c : cases) EXPECT_EQ(descriptorWithObject(c.value), c.expected) << c.name;
    EXPECT_EQ(userListDescriptor({V("x")}), D::list({D::text("x")}));
    EXPECT_TRUE(log.empty());
}

}  // namespace
}  // namespace qf
