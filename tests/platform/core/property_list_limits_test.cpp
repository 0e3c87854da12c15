// What the property-list reader refuses before libplist sees it, and what the
// writers refuse rather than store shortened.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <optional>

#include "platform/core/property_list.h"
#include "platform/core/system_log.h"
#include "support/crafted_property_lists.h"
#include "support/python_oracle.h"
#include "support/temp_home.h"

namespace qf {
namespace {

using namespace std::string_literals;
using Dict = PropertyValue::Dictionary;
using Array = PropertyValue::Array;
using test::BinaryListBuilder;

std::string xmlDictionaryWithKey(const std::string& key) {
    return "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>" + key +
           "</key><string>v</string></dict></plist>";
}

// A list libplist would stop the process on, overflow its stack with, or
// spend unbounded memory on is unreadable like any other corrupt list.
TEST(PropertyListLimits, RefusesWhatWouldStopOrExhaustTheReader) {
    BinaryListBuilder cycle;
    cycle.add(cycle.array({1}));
    cycle.add(cycle.array({0}));
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"binary key of no UTF-16 units", test::binaryDictionaryWithKey(BinaryListBuilder::marker(0x6, 0))},
        {"binary key with a lone surrogate",
         test::binaryDictionaryWithKey(BinaryListBuilder::utf16String(u"a\xD800"))},
        {"binary key holding U+0000 and a lone surrogate",
         test::binaryDictionaryWithKey(BinaryListBuilder::utf16String(u"a\0\xDC00"s))},
        // No UTF-16 text holds the byte 0xFF as it stands; libplist would end the text at the NUL.
        {"binary ASCII text holding NUL and a byte beyond ASCII",
         test::binaryDictionaryBesideKept(BinaryListBuilder::asciiString("bad"),
                                          BinaryListBuilder::asciiString("a\0\xFF"s))},
        {"binary key that is a number", test::binaryDictionaryWithKey("\x10\x05")},
        {"XML key holding a NUL byte", xmlDictionaryWithKey("a\0b"s)},
        {"XML key holding a reference to U+0000", xmlDictionaryWithKey("a&#x0000;b")},
        {"200,000 unclosed XML arrays", test::nestedXMLArrays(200'000, false)},
        {"100,000 nested binary arrays", test::nestedBinaryArrays(100'000)},
        {"shared binary arrays expanding to 2^40 values", test::fannedOutBinaryArrays(40, 2)},
        {"shared binary arrays expanding to 300^4 values", test::fannedOutBinaryArrays(4, 300)},
        {"binary arrays holding each other", cycle.bytes()},
    };
    for (const auto& [what, bytes] : cases) {
        SCOPED_TRACE(what);
        EXPECT_FALSE(parsePropertyList(bytes).has_value());
    }

    const auto large = test::TempHome::path() / "large.plist";
    std::ofstream(large, std::ios::binary) << test::nestedXMLArrays(1, false) << "<string>"
                                           << std::string(17 << 20, 'x') << "</string></array></plist>";
    EXPECT_FALSE(readPropertyList(large).has_value());
}

// A character reference names a character XML can hold, or the list is
// refused, as one naming U+0000 is: a lone surrogate (alone or beside
// another: XML has no pairs of references) would read as bytes that are no
// UTF-8, and be written back into a file that says it is.
TEST(PropertyListLimits, CharacterReferencesNameCharactersOrTheListIsRefused) {
    const auto withValue = [](const std::string& value) {
        return "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>k</key><string>" + value +
               "</string></dict></plist>";
    };
    struct Case {
        std::string list;
        std::optional<PropertyValue> read;
    };
    const Case cases[] = {
        {withValue("&#xD800;"), std::nullopt},
        {withValue("a&#xdfff;b"), std::nullopt},
        {withValue("&#55296;"), std::nullopt},
        {withValue("&#xD83D;&#xDE00;"), std::nullopt},
        {xmlDictionaryWithKey("&#xDC00;"), std::nullopt},
        {withValue("&#0;"), std::nullopt},
        {withValue("&#xD7FF;&#xE000;&#x1F600;"), Dict{{"k", "\xED\x9F\xBF\xEE\x80\x80\xF0\x9F\x98\x80"}}},
        {xmlDictionaryWithKey("&#55295;"), Dict{{"\xED\x9F\xBF", "v"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list);
        EXPECT_EQ(parsePropertyList(c.list), c.read);
    }
}

// The checks turn away nothing a writer produces: nesting up to the limit,
// containers shared as Python shares them, comments, CDATA and a document type.
TEST(PropertyListLimits, ReadsEverythingWithinTheLimits) {
    PropertyValue innermost = Array{};
    for (int i = 1; i < 513; ++i) {
        innermost = Array{innermost};
    }
    EXPECT_EQ(parsePropertyList(test::nestedXMLArrays(513)), innermost);
    EXPECT_EQ(parsePropertyList(test::nestedBinaryArrays(513)), innermost);
    EXPECT_FALSE(parsePropertyList(test::nestedXMLArrays(514)).has_value());
    EXPECT_FALSE(parsePropertyList(test::nestedBinaryArrays(514)).has_value());

    const auto file = test::TempHome::path() / "shared.plist";
    test::runPython(R"(
import plistlib, sys
row = list(range(100))
table = [row] * 300
with open(sys.argv[1], "wb") as f: plistlib.dump({"a": table, "b": table}, f, fmt=plistlib.FMT_BINARY)
)",
                    file.string());
    const PropertyValue row = [] {
        Array numbers;
        for (int i = 0; i < 100; ++i) {
            numbers.emplace_back(i);
        }
        return PropertyValue(numbers);
    }();
    const PropertyValue table = Array(300, row);
    EXPECT_EQ(readPropertyList(file), PropertyValue(Dict{{"a", table}, {"b", table}}));

    const std::string annotated = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<!-- <dict><key>old</key><string>kept out</string></dict> -->
<dict>
  <key>markup</key><string><![CDATA[<array><b>bold</b>]]> &amp; &#x2603;</string>
</dict>
</plist>
)";
    EXPECT_EQ(parsePropertyList(annotated),
              PropertyValue(Dict{{"markup", "<array><b>bold</b> & \xE2\x98\x83"}}));
}

// The text of a binary list is ASCII when it can be (Python's plistlib and
// the platform's own writers store it so), else UTF-16. Text holding U+0000
// reads whole in either form; an entry whose key holds U+0000 is left out,
// with a line in the system log naming the key, and everything else is read.
TEST(PropertyListLimits, TextHoldingNulCostsNoOtherValue) {
    const auto ascii = BinaryListBuilder::asciiString;
    const auto utf16 = BinaryListBuilder::utf16String;
    const auto beside = test::binaryDictionaryBesideKept;
    const std::string longText = std::string(20, 'x') + '\0' + "y";

    BinaryListBuilder shared;  // one dictionary, twice in an array
    shared.add(shared.array({1, 1}));
    shared.add(shared.dictionary({2, 3}, {4, 5}));
    shared.add(ascii("k\0"s));
    shared.add(ascii("y"));
    shared.add("\x10\x01");
    shared.add("\x10\x02");

    BinaryListBuilder keyAndValue;  // one string, a key and a value
    keyAndValue.add(keyAndValue.dictionary({1, 2}, {3, 1}));
    keyAndValue.add(ascii("a\0"s));
    keyAndValue.add(ascii("v"));
    keyAndValue.add(ascii("gone"));

    BinaryListBuilder top;
    top.add(ascii("a\0b"s));

    // Offsets of one byte, but the amended text lies beyond the 255th.
    const std::string hundred = std::string(50, 'a') + '\0' + std::string(49, 'b');
    BinaryListBuilder widened;
    widened.add(widened.dictionary({1, 2}, {3, 4}));
    widened.add(ascii("a"));
    widened.add(ascii("b"));
    widened.add(ascii(hundred));
    widened.add(ascii("x\0"s));

    struct Case {
        const char* what;
        std::string list;
        PropertyValue expected;
        std::vector<std::string> leftOut;  // the keys logged
    };
    const std::vector<Case> cases = {
        {"ASCII text", beside(ascii("bad"), ascii("a\0b"s)), Dict{{"kept", "yes"}, {"bad", "a\0b"s}}, {}},
        {"UTF-16 text",
         beside(ascii("bad"), utf16(u"\u00E9\0"s)),
         Dict{{"kept", "yes"}, {"bad", "\xC3\xA9\0"s}},
         {}},
        {"ASCII text counted after its marker",
         beside(ascii("bad"), ascii(longText)),
         Dict{{"kept", "yes"}, {"bad", longText}},
         {}},
        {"ASCII text at the top", top.bytes(), "a\0b"s, {}},
        {"ASCII key", beside(ascii("b\0ad"s), ascii("gone")), Dict{{"kept", "yes"}}, {"b\0ad"s}},
        {"UTF-16 key",
         beside(utf16(u"b\0\u00E9\U0001F3AC"s), ascii("gone")),
         Dict{{"kept", "yes"}},
         {"b\0\xC3\xA9\xF0\x9F\x8E\xAC"s}},
        {"a key of a dictionary held twice", shared.bytes(), Array{Dict{{"y", 2}}, Dict{{"y", 2}}}, {"k\0"s}},
        {"one string as a key and as a value", keyAndValue.bytes(), Dict{{"v", "a\0"s}}, {"a\0"s}},
        {"offsets widened", widened.bytes(), Dict{{"a", hundred}, {"b", "x\0"s}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> logged;
        {
            const ScopedSystemLogSink sink([&](std::string_view line) { logged.emplace_back(line); });
            EXPECT_EQ(parsePropertyList(c.list), c.expected);
        }
        ASSERT_EQ(logged.size(), c.leftOut.size());
        for (std::size_t i = 0; i < logged.size(); ++i) {
            EXPECT_NE(logged[i].find("\"" + loggable(c.leftOut[i]) + "\" was left out"), std::string::npos)
                << logged[i];
        }
    }

    // Of many such keys, the log names the first 16 and counts the rest.
    BinaryListBuilder many;
    std::vector<std::uint64_t> keys;
    for (char c = 'a'; c < 'a' + 20; ++c) keys.push_back(many.add(ascii(std::string{c, '\0'})));
    many.add(many.dictionary(keys, std::vector<std::uint64_t>(keys.size(), keys.size() + 1)));
    many.add("\x10\x01");
    std::vector<std::string> lines;
    {
        const ScopedSystemLogSink sink([&](std::string_view line) { lines.emplace_back(line); });
        EXPECT_EQ(parsePropertyList(many.bytes(keys.size())), PropertyValue(Dict{}));
    }
    ASSERT_EQ(lines.size(), 17u);
    EXPECT_NE(lines[15].find("\"p\\0\" was left out"), std::string::npos) << lines[15];
    EXPECT_EQ(lines[16], "Property list: 4 more keys holding U+0000 were left out");

    // An independent writer: plistlib stores ASCII text as ASCII.
    const auto file = test::TempHome::path() / "holding-nul.plist";
    test::runPython(R"(
import plistlib, sys
value = {"kept": "yes", "ascii": "a\0b", "utf16": "\u00e9\0", "k\0": 1, "\u00e9\0": 2,
         "nested": [{"x\0": 3, "y": 4}]}
with open(sys.argv[1], "wb") as f: plistlib.dump(value, f, fmt=plistlib.FMT_BINARY)
)",
                    file.string());
    std::vector<std::string> logged;
    {
        const ScopedSystemLogSink sink([&](std::string_view line) { logged.emplace_back(line); });
        EXPECT_EQ(readPropertyList(file), PropertyValue(Dict{{"kept", "yes"},
                                                             {"ascii", "a\0b"s},
                                                             {"utf16", "\xC3\xA9\0"s},
                                                             {"nested", Array{Dict{{"y", 4}}}}}));
    }
    std::sort(logged.begin(), logged.end());
    ASSERT_EQ(logged.size(), 3u);
    const std::string prefix = "Property list " + file.string() + ": the entry under \"";
    EXPECT_EQ(logged[0].rfind(prefix + "k\\0\"", 0), 0u) << logged[0];
    EXPECT_EQ(logged[1].rfind(prefix + "x\\0\"", 0), 0u) << logged[1];
    EXPECT_EQ(logged[2].rfind(prefix + "\xC3\xA9\\0\"", 0), 0u) << logged[2];
}

// XML cannot carry U+0000 and libplist would end the text there: such a
// value is reported unwritable, never stored shortened. Text that is not
// UTF-8 would be lost in binary.
TEST(PropertyListLimits, TextThatWouldBeShortenedIsUnwritable) {
    const std::vector<std::pair<const char*, PropertyValue>> holdingNul = {
        {"string", "a\0b"s},
        {"key", Dict{{"a\0b"s, 1}}},
        {"string deep inside", Dict{{"list", Array{Dict{{"name", "\0"s}}}}}},
    };
    const auto file = test::TempHome::path() / "kept.plist";
    ASSERT_FALSE(writePropertyList(file, Dict{{"before", 1}}));
    for (const auto& [what, value] : holdingNul) {
        SCOPED_TRACE(what);
        EXPECT_EQ(xmlPropertyList(value), "");
        EXPECT_EQ(binaryPropertyList(value), "");
        EXPECT_EQ(writePropertyList(file, value), std::make_error_code(std::errc::invalid_argument));
        EXPECT_EQ(readPropertyList(file), PropertyValue(Dict{{"before", 1}}));
    }
}

// What XML 1.0 cannot hold (control characters but tab, line feed and
// carriage return; U+FFFE and U+FFFF; bytes that are not UTF-8) would make a
// file no XML reader takes: the XML writer refuses it and leaves the file as
// it was. Binary holds all of it but the bytes that are not UTF-8. Whatever
// the XML writer takes, Python's XML parser reads.
TEST(PropertyListLimits, OnlyTextXMLCanHoldIsWrittenAsXML) {
    struct Case {
        const char* what;
        std::string text;
        bool xml;
        bool binary;
    };
    const Case cases[] = {
        {"U+0001", "al\x01ice", false, true},
        {"U+001F", "\x1F", false, true},
        {"U+FFFE", "\xEF\xBF\xBE", false, true},
        {"U+FFFF", "a\xEF\xBF\xBF", false, true},
        {"a byte that is no UTF-8", "al\xFFice", false, false},
        {"a lone surrogate's bytes", "\xED\xA0\x80", false, false},
        {"tab, line feed, carriage return", "a\tb\nc\rd", true, true},
        {"U+007F and U+0080", "\x7F\xC2\x80", true, true},
        {"U+FFFD, U+1FFFE and U+10FFFF", "\xEF\xBF\xBD\xF0\x9F\xBF\xBE\xF4\x8F\xBF\xBF", true, true},
    };
    const auto file = test::TempHome::path() / "xml-text.plist";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const PropertyValue& value : {PropertyValue(c.text), PropertyValue(Dict{{c.text, "v"}}),
                                           PropertyValue(Dict{{"list", Array{c.text}}})}) {
            ASSERT_FALSE(writePropertyList(file, Dict{{"before", 1}}));
            EXPECT_EQ(writePropertyList(file, value),
                      c.xml ? std::error_code() : std::make_error_code(std::errc::invalid_argument));
            EXPECT_EQ(readPropertyList(file), c.xml ? value : PropertyValue(Dict{{"before", 1}}));
            EXPECT_EQ(xmlPropertyList(value).empty(), !c.xml);
            const std::string binary = binaryPropertyList(value);
            EXPECT_EQ(binary.empty(), !c.binary);
            if (c.binary) {
                EXPECT_EQ(parsePropertyList(binary), value);
            }
            // What is on disk is XML, whatever was refused.
            EXPECT_EQ(
                test::runPython("import plistlib, sys\nplistlib.load(open(sys.argv[1], 'rb'))\nprint('read')",
                                file.string()),
                "read\n");
        }
    }
}

}  // namespace
}  // namespace qf
