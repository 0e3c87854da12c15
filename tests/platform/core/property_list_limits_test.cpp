// What the property-list reader refuses before libplist sees it, and what the
// writers refuse rather than store shortened.

#include <gtest/gtest.h>

#include <fstream>

#include "platform/core/property_list.h"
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
        {"binary key holding U+0000", test::binaryDictionaryWithKey(BinaryListBuilder::utf16String(u"a\0"s))},
        {"binary key of no UTF-16 units", test::binaryDictionaryWithKey(BinaryListBuilder::marker(0x6, 0))},
        {"binary key with a lone surrogate",
         test::binaryDictionaryWithKey(BinaryListBuilder::utf16String(u"a\xD800"))},
        {"binary key cut short by a NUL byte",
         test::binaryDictionaryWithKey(BinaryListBuilder::asciiString("a\0b"s))},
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

// XML cannot carry U+0000 and libplist would end the text there: such a
// value is reported unwritable, never stored shortened. Text that is not
// UTF-8 is copied into XML as it is, but binary would lose it.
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

    const std::vector<std::pair<const char*, PropertyValue>> notUTF8 = {
        {"string", "a\xFF"},
        {"key", Dict{{"\xC3", "v"}}},
    };
    for (const auto& [what, value] : notUTF8) {
        SCOPED_TRACE(what);
        EXPECT_EQ(binaryPropertyList(value), "");
        EXPECT_EQ(parsePropertyList(xmlPropertyList(value)), value);
    }
}

}  // namespace
}  // namespace qf
