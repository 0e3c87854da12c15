/*
 * Tests the property-list reader and writers against Python's plistlib, used as an independent
 * oracle and run on files in a temporary home. sample() and kPythonSample describe one document,
 * so output from either side can be compared with the other. A plist_new_data defined in the test
 * program counts calls made with a null data pointer before forwarding to libplist's own. Other
 * tests cover round trips through XML and binary, date precision, rejected input, numbers under a
 * decimal-comma locale and PropertyValue's accessors.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <clocale>
#include <cstdio>
#include <cstdlib>

#include <dlfcn.h>
#include <plist/plist.h>

#include "platform/core/property_list.h"
#include "support/python_oracle.h"
#include "support/temp_home.h"

// libplist's plist_new_data as this test program sees it: each call is
// counted when the bytes' pointer is null (libplist copies from it with
// memcpy, which needs a valid pointer even for no bytes), then goes on to the
// library's own.
namespace {
// Atomic so the count stays exact if libplist is entered from more than one thread.
std::atomic<int> gNullDataPointers{0};
}  // namespace

// Under dynamic linking, this definition in the executable is found before the shared library's,
// so every call from the code under test passes through here.
extern "C" plist_t plist_new_data(const char* val, uint64_t length) {
    using Function = plist_t (*)(const char*, uint64_t);
    // RTLD_NEXT finds the next definition after this one, which is libplist's; the static is
    // looked up once, on the first call.
    static const auto library = reinterpret_cast<Function>(::dlsym(RTLD_NEXT, "plist_new_data"));
    if (val == nullptr) ++gNullDataPointers;
    return library(val, length);
}

namespace qf {
namespace {

using namespace std::chrono_literals;
using Dict = PropertyValue::Dictionary;
using Array = PropertyValue::Array;

// Builds a Date from a whole number of seconds, matching how the Python side writes its naive
// datetimes.
PropertyValue::Date unixTime(std::int64_t seconds) {
    return PropertyValue::Date(std::chrono::seconds(seconds));
}

// The same document as the Python oracle's `sample` below.
PropertyValue sample() {
    return Dict{
        {"string", "h\xC3\xA9llo <&> \xE2\x98\x83"},
        {"integer", 3500000},
        {"negative", -42},
        {"big", std::int64_t{1} << 62},
        {"real", 0.1},
        {"true", true},
        {"false", false},
        {"data", PropertyValue::Data{0x00, 0x01, 0xFF, 'a', 'b', 'c'}},
        {"date", unixTime(1589718645)},
        {"old", unixTime(631249445)},
        {"array", Array{1, "two", Array{3.5}}},
        {"dict", Dict{{"screenName", "alice"}, {"key", "k"}, {"secret", "s"}}},
        {"emptyArray", Array{}},
        {"emptyDict", Dict{}},
    };
}

// canon turns each value into a tagged [kind, value] pair, with bool tested before int because
// Python's bool is an int, and reals given as repr, so JSON with sorted keys compares kinds and
// exact values regardless of dictionary order.
constexpr const char* kPythonSample = R"(
import datetime, json, plistlib, sys
sample = {
    "string": "h\u00e9llo <&> \u2603", "integer": 3500000, "negative": -42, "big": 2**62,
    "real": 0.1, "true": True, "false": False, "data": b"\x00\x01\xffabc",
    "date": datetime.datetime(2020, 5, 17, 12, 30, 45),
    "old": datetime.datetime(1990, 1, 2, 3, 4, 5),
    "array": [1, "two", [3.5]],
    "dict": {"screenName": "alice", "key": "k", "secret": "s"},
    "emptyArray": [], "emptyDict": {},
}
def canon(v):
    if isinstance(v, bool): return ["bool", v]
    if isinstance(v, int): return ["int", v]
    if isinstance(v, float): return ["real", repr(v)]
    if isinstance(v, str): return ["string", v]
    if isinstance(v, bytes): return ["data", v.hex()]
    if isinstance(v, datetime.datetime): return ["date", v.isoformat()]
    if isinstance(v, list): return ["array", [canon(x) for x in v]]
    if isinstance(v, dict): return ["dict", {k: canon(x) for k, x in v.items()}]
    raise TypeError(type(v))
)";

// Python writes the same document in both formats, and each file must read back equal to sample().
TEST(PropertyList, ReadsWhatPythonWritesInBothFormats) {
    const auto folder = test::TempHome::path();
    test::runPython(std::string(kPythonSample) + R"(
with open(sys.argv[1] + "/sample-binary.plist", "wb") as f: plistlib.dump(sample, f, fmt=plistlib.FMT_BINARY)
with open(sys.argv[1] + "/sample-xml.plist", "wb") as f: plistlib.dump(sample, f, fmt=plistlib.FMT_XML)
)",
                    folder.string());
    for (const char* name : {"sample-binary.plist", "sample-xml.plist"}) {
        SCOPED_TRACE(name);
        auto value = readPropertyList(folder / name);
        ASSERT_TRUE(value.has_value());
        EXPECT_EQ(*value, sample());
    }
}

// writePropertyList returns an error_code, so a false one means success; the file is judged by
// comparing Python's canonical JSON of it with that of the sample.
TEST(PropertyList, PythonReadsWhatWeWrite) {
    const auto file = test::TempHome::path() / "ours.plist";
    ASSERT_FALSE(writePropertyList(file, sample()));
    const std::string ours = test::runPython(std::string(kPythonSample) + R"(
with open(sys.argv[1], "rb") as f: loaded = plistlib.load(f)
print(json.dumps(canon(loaded), sort_keys=True))
)",
                                             file.string());
    const std::string expected =
        test::runPython(std::string(kPythonSample) + "print(json.dumps(canon(sample), sort_keys=True))\n");
    EXPECT_EQ(ours, expected);
    EXPECT_EQ(test::readFile(file).rfind("<?xml", 0), 0u);  // XML, not binary
}

// Equality is exact, so int64 extremes, a subnormal-range real and a real needing all 17
// significant digits must each come back bit for bit from both formats.
TEST(PropertyList, RoundTripsThroughXmlAndBinary) {
    const PropertyValue value = Dict{
        {"min", std::numeric_limits<std::int64_t>::min()},
        {"max", std::numeric_limits<std::int64_t>::max()},
        {"tiny", 1e-300},
        {"precise", 0.30000000000000004},
        {"beforeReference", unixTime(978307200 - 1)},  // one second before 2001
        {"nested", Array{Dict{{"a", Array{Array{}}}}}},
        {"empty", ""},
        {"\xF0\x9F\x8E\xAC beyond the BMP", "\xF0\x9F\x93\xBD\xEF\xB8\x8F"},
    };
    EXPECT_EQ(parsePropertyList(xmlPropertyList(value)), value);
    EXPECT_EQ(parsePropertyList(binaryPropertyList(value)), value);
}

TEST(PropertyList, EmptyDataReachesLibplistAsAValidPointer) {
    const PropertyValue value =
        Dict{{"empty", PropertyValue::Data{}}, {"nested", Array{PropertyValue::Data{}}}};
    // Taking the count before and comparing after fails the test if either writer or the parser
    // hands libplist a null pointer for empty data.
    const int before = gNullDataPointers;
    EXPECT_EQ(parsePropertyList(xmlPropertyList(value)), value);
    EXPECT_EQ(parsePropertyList(binaryPropertyList(value)), value);
    EXPECT_EQ(gNullDataPointers, before);
}

// XML keeps the second a date falls in, before 2001 as after; binary keeps
// the microseconds, and reads those Python writes.
TEST(PropertyList, DatesKeepWholeSecondsInXmlAndMicrosecondsInBinary) {
    for (const std::int64_t seconds : {1589718645, 631152000, 978307198}) {
        SCOPED_TRACE(seconds);
        const PropertyValue precise = unixTime(seconds) + 250000us;
        EXPECT_EQ(parsePropertyList(binaryPropertyList(precise)), precise);
        EXPECT_EQ(parsePropertyList(xmlPropertyList(precise)), PropertyValue(unixTime(seconds)));
    }
    const auto file = test::TempHome::path() / "dates.plist";
    test::runPython(R"(
import datetime, plistlib, sys
dates = [datetime.datetime(2020, 5, 17, 12, 30, 45, 250000), datetime.datetime(1990, 1, 1, 0, 0, 0, 250000)]
with open(sys.argv[1], "wb") as f: plistlib.dump(dates, f, fmt=plistlib.FMT_BINARY)
)",
                    file.string());
    // Python stores the 250000 microseconds in binary, and the reader keeps them rather than
    // rounding to whole seconds.
    EXPECT_EQ(readPropertyList(file),
              PropertyValue(Array{unixTime(1589718645) + 250000us, unixTime(631152000) + 250000us}));
}

TEST(PropertyList, RejectsWhatIsNoPropertyList) {
    const std::string binary = binaryPropertyList(sample());
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"empty", ""},
        {"garbage", "this is not a property list"},
        {"unterminated XML", "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>a</key><string>x"},
        {"truncated binary", binary.substr(0, binary.size() / 2)},
        {"binary header only", "bplist00"},
    };
    for (const auto& [what, bytes] : cases) {
        SCOPED_TRACE(what);
        EXPECT_FALSE(parsePropertyList(bytes).has_value());
    }
    // A file that does not exist reads as no value rather than as an error thrown.
    EXPECT_FALSE(readPropertyList(test::TempHome::path() / "missing.plist").has_value());
}

// A GUI application runs under the user's locale; a decimal comma must not
// change how property lists read or write numbers.
TEST(PropertyList, NumbersIgnoreTheProcessLocale) {
    const auto locales = test::TempHome::path() / "locales";
    // Builds a German locale into the temporary folder, and LOCPATH points the C library at it, so
    // the test needs no locale installed on the system.
    const std::string build =
        "localedef -i de_DE -f UTF-8 '" + (locales / "de_DE.UTF-8").string() + "' >/dev/null 2>&1";
    std::filesystem::create_directories(locales);
    if (std::system(build.c_str()) != 0) {
        GTEST_SKIP() << "cannot build a de_DE locale here";
    }
    ::setenv("LOCPATH", locales.c_str(), 1);
    const bool switched = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
    char probe[16];
    // Confirms that the locale really formats 3.5 as 3,5; a locale that switched but still printed
    // a dot would prove nothing.
    std::snprintf(probe, sizeof probe, "%.1f", 3.5);
    const bool comma = std::string(probe) == "3,5";

    const auto parsed = parsePropertyList(std::string_view(
        "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>r</key><real>3.5</real></dict></plist>"));
    const std::string written = xmlPropertyList(Dict{{"r", 2.25}});

    // The C locale is restored before any assertion or skip, so an early return cannot leave later
    // tests running under the German locale.
    std::setlocale(LC_ALL, "C");
    ::unsetenv("LOCPATH");
    if (!switched || !comma) {
        GTEST_SKIP() << "the de_DE locale did not take effect";
    }
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->find("r")->real(), 3.5);
    EXPECT_NE(written.find("<real>2.25</real>"), std::string::npos) << written;
}

// Each accessor answers only for its own kind, returning an empty optional or a null pointer
// otherwise, and values of different kinds compare unequal even when they hold the same number.
TEST(PropertyValue, AccessorsAnswerOnlyForTheirOwnKind) {
    const PropertyValue number = 7;
    EXPECT_EQ(number.type(), PropertyValue::Type::integer);
    EXPECT_EQ(number.integer(), 7);
    EXPECT_FALSE(number.real().has_value());
    EXPECT_FALSE(number.boolean().has_value());
    EXPECT_EQ(number.string(), nullptr);
    const PropertyValue flag = true;
    EXPECT_EQ(flag.type(), PropertyValue::Type::boolean);
    EXPECT_FALSE(flag.integer().has_value());
    const PropertyValue dict = Dict{{"a", "b"}};
    ASSERT_NE(dict.find("a"), nullptr);
    EXPECT_EQ(*dict.find("a")->string(), "b");
    EXPECT_EQ(dict.find("z"), nullptr);
    EXPECT_EQ(number.find("a"), nullptr);
    EXPECT_NE(PropertyValue(1), PropertyValue(true));
    EXPECT_NE(PropertyValue(1), PropertyValue(1.0));
}

}  // namespace
}  // namespace qf
