/*
 * Checks the JSON value type from the outside: JSON::parse and fromData on text and bytes, lookups
 * through operator[] and the typed accessors, construction from C++ values and collections,
 * equality, and printing through description and stringify. Most tests build a value both by
 * parsing and by hand and compare the two, so a parser fault shows up as a mismatch against a
 * value made without the parser. Every rejected text must carry the jsonParseError case and a
 * message, while fromData turns the same failure into an invalid value. The recorded responses
 * test reads its files through testDataDir and readFile from the test support helpers.
 */
#include "api/core/json.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>

#include <gtest/gtest.h>

#include "support/temp_home.h"

namespace qf {
namespace {

using Kind = JSON::Kind;

// Parses text the test expects to be valid. On failure it records a nonfatal failure with the
// parser's description and returns an invalid value, so the calling test keeps running and its
// later comparisons fail too, since an invalid value equals nothing.
JSON parsed(std::string_view text) {
    auto result = JSON::parse(text);
    EXPECT_TRUE(result.hasValue()) << text << ": " << (result ? "" : result.error().description());
    return result ? std::move(result).value() : JSON::invalid();
}

// Only a single object or array is accepted, optionally with surrounding whitespace or a leading
// byte-order mark. Bare scalars, trailing content, malformed numbers, bad UTF-8, raw control
// characters, unpaired surrogate escapes and numbers beyond the double range are all rejected.
TEST(JSONParse, AcceptsOnlyWellFormedObjectsAndArrays) {
    struct Case {
        std::string text;
        bool ok;
    };
    const std::vector<Case> cases = {
        {"{}", true},
        {"[]", true},
        {" \t\r\n[1] \n", true},
        {"\xEF\xBB\xBF{\"a\":1}", true},  // byte-order mark
        {"\xEF\xBB\xBF", false},
        {"", false},
        {"   ", false},
        {"1", false},  // fragments
        {"\"text\"", false},
        {"true", false},
        {"null", false},
        {"[1] [2]", false},  // two documents
        {"{} {}", false},
        {"[1],", false},
        {"[1", false},
        {"{\"a\":}", false},
        {"[01]", false},
        {"[1.]", false},
        {"[NaN]", false},
        {"['a']", false},
        {"[\"a\xFF\"]", false},         // invalid UTF-8
        {"[\"\xC0\xAF\"]", false},      // overlong encoding
        {"[\"\xED\xA0\x80\"]", false},  // encoded surrogate
        {"[\"a\x01\"]", false},         // unescaped control character
        {"[\"a\tb\"]", false},
        {"[\"\\ud800\"]", false},  // lone surrogate escapes
        {"[\"\\udc00\"]", false},
        {"[\"\\ud800\\u0041\"]", false},
        {"[\"\\ud83d\\ude00\"]", true},  // a proper pair
        {"[\"\\u0000\"]", true},
        {"[\"\\x\"]", false},
        {"[1e400]", false},
    };
    // Whenever parse rejects a text, fromData on the same text must agree by returning an invalid
    // value rather than an error.
    for (const Case& c : cases) {
        const auto result = JSON::parse(c.text);
        EXPECT_EQ(result.hasValue(), c.ok) << c.text;
        if (!result) {
            EXPECT_EQ(result.error().kind.kind(), ChirpError::ErrorKind::Case::jsonParseError);
            EXPECT_FALSE(result.error().message.empty());
            EXPECT_EQ(JSON::fromData(c.text).kind(), Kind::invalid) << c.text;
        }
    }
}

TEST(JSONParse, BuildsValues) {
    const JSON value =
        parsed(R"({"s":"a\"b\\c\n\u00e9\ud83d\ude00","i":-12,"d":2.5,"t":true,"f":false,"n":null,)"
               R"("a":[1,[],{}],"o":{"x":{"y":[null]}},"e":""})");
    EXPECT_EQ(value.kind(), Kind::object);
    EXPECT_EQ(value["s"].string(), "a\"b\\c\n\xC3\xA9\xF0\x9F\x98\x80");
    EXPECT_EQ(value["i"].doubleValue(), -12.0);
    EXPECT_EQ(value["d"].doubleValue(), 2.5);
    EXPECT_EQ(value["t"].boolValue(), true);
    EXPECT_EQ(value["t"].kind(), Kind::boolean);  // never a number
    EXPECT_EQ(value["f"].boolValue(), false);
    EXPECT_EQ(value["n"].kind(), Kind::null);
    EXPECT_EQ(value["a"].array()->size(), 3u);
    EXPECT_EQ(value["a"][1], JSON(JSON::Array{}));
    EXPECT_EQ(value["a"][2], JSON(JSON::Object{}));
    EXPECT_EQ(value["o"]["x"]["y"][0].kind(), Kind::null);
    EXPECT_EQ(value["e"].string(), "");
    // There are nine members: s, i, d, t, f, n, a, o and e.
    EXPECT_EQ(value.object()->size(), 9u);

    EXPECT_EQ(parsed("[]"), JSON(JSON::Array{}));
    EXPECT_EQ(parsed("{}"), JSON(JSON::Object{}));
    // An escaped NUL is kept as a real byte, so the string has length one instead of being cut
    // short.
    EXPECT_EQ(parsed("[\"\\u0000\"]")[0].string(), std::string(1, '\0'));
}

// All numbers become doubles whatever their size, so large integers round. 9007199254740993 is
// 2^53+1 and ties between 2^53 and 2^53+2, rounding to the even 9007199254740992.
// 18446744073709551615 rounds up to 2^64, which is the same value as the next element. 1.0e-400
// underflows to 0 and is accepted.
TEST(JSONParse, EveryNumberIsADouble) {
    const JSON value = parsed(
        "[0, -0, 9007199254740993, 18446744073709551615, 18446744073709551616, "
        "123456789012345678901234567890, -9223372036854775809, -123456789012345678901234567890e2, "
        "1e308, 1.0e-400, 9223372036854775807]");
    const auto& elements = *value.ifArray();
    ASSERT_EQ(elements.size(), 11u);
    for (const JSON& element : elements) {
        EXPECT_EQ(element.kind(), Kind::number);
    }
    EXPECT_EQ(elements[2].doubleValue(), 9007199254740992.0);
    EXPECT_EQ(elements[3].doubleValue(), 18446744073709551616.0);
    EXPECT_EQ(elements[4].doubleValue(), 18446744073709551616.0);
    EXPECT_EQ(elements[5].doubleValue(), 123456789012345678901234567890.0);
    EXPECT_EQ(elements[6].doubleValue(), -9223372036854775809.0);
    EXPECT_EQ(elements[7].doubleValue(), -123456789012345678901234567890e2);
    EXPECT_EQ(elements[9].doubleValue(), 0.0);
    // Big integers inside strings and keys are left alone.
    const JSON inText = parsed(
        R"({"123456789012345678901234567890":"123456789012345678901234567890","n":123456789012345678901234567890})");
    EXPECT_EQ(inText["123456789012345678901234567890"].string(), "123456789012345678901234567890");
    EXPECT_EQ(inText["n"].doubleValue(), 123456789012345678901234567890.0);
    // One out-of-range number fails the whole document even after a long but finite integer, and a
    // missing comma is still caught after such an integer.
    EXPECT_FALSE(JSON::parse("[123456789012345678901234567890, 1e400]"));
    EXPECT_FALSE(JSON::parse("[123456789012345678901234567890 1]"));
}

// The last occurrence of a duplicate key wins at every level, so "a" ends as 4 and the nested "x"
// as [2], leaving three distinct keys.
TEST(JSONParse, LaterDuplicateKeyWins) {
    const JSON value = parsed(R"({"a":1,"b":2,"a":3,"c":{"x":1,"x":[2]},"a":4})");
    EXPECT_EQ(value["a"].doubleValue(), 4.0);
    EXPECT_EQ(value["c"]["x"], JSON(JSON::Array{2}));
    EXPECT_EQ(value.object()->size(), 3u);
}

// Members iterate in byte order of their keys, not input order. The empty key comes first, "ab"
// precedes "ab\0" because it is a prefix, and the two-byte é sorts after every ASCII key.
// "abcdefgh" appears twice and keeps 9, the later value. Each key is also found again through
// operator[], including the one with an embedded NUL.
TEST(JSONParse, FindsEveryMemberWhateverItsKey) {
    // Keys sharing long prefixes, differing only in length or past eight bytes,
    // with a NUL inside, and non-ASCII.
    const JSON value =
        parsed(R"({"abcdefghZ":1,"abcdefgh":2,"abcdefghA":3,"ab":4,"ab\u0000":5,"b":6,"":7,"\u00e9":8,)"
               R"("abcdefgh":9,"abcdefghij":10})");
    // The NUL key is built with an explicit length of 3, because a plain literal would stop at the
    // NUL.
    const std::vector<std::pair<std::string, double>> expected = {
        {"", 7},          {"ab", 4},        {std::string("ab\0", 3), 5}, {"abcdefgh", 9},
        {"abcdefghA", 3}, {"abcdefghZ", 1}, {"abcdefghij", 10},          {"b", 6},
        {"\xC3\xA9", 8}};
    const JSON::Object& members = *value.ifObject();
    ASSERT_EQ(members.size(), expected.size());
    std::size_t i = 0;
    for (const auto& [key, member] : members) {
        EXPECT_EQ(key, expected[i].first);
        EXPECT_EQ(member.doubleValue(), expected[i].second);
        EXPECT_EQ(value[key].doubleValue(), expected[i].second) << key;
        ++i;
    }
}

TEST(JSONParse, LargeObjectsKeepTheLaterDuplicate) {
    // Beyond the small-object sort: 60 keys in reverse order, each given twice.
    std::string text = "{";
    for (int round = 0; round < 2; ++round) {
        for (int i = 59; i >= 0; --i) {
            text += "\"key" + std::to_string(i) + "\":" + std::to_string(i * 10 + round) + ",";
        }
    }
    // Overwrites the last comma so that the text ends without a trailing comma.
    text.back() = '}';
    const JSON value = parsed(text);
    ASSERT_EQ(value.ifObject()->size(), 60u);
    // The second round comes later, so key7 must hold 7*10+1 = 71, not 70.
    for (int i = 0; i < 60; ++i) {
        EXPECT_EQ(value["key" + std::to_string(i)].integer(), i * 10 + 1);
    }
    // The order is plain string comparison, so "key10" must come before "key2".
    EXPECT_TRUE(std::is_sorted(value.ifObject()->begin(), value.ifObject()->end(),
                               [](const auto& a, const auto& b) { return a.first < b.first; }));
}

// Exactly kMaxDepth nested arrays parse, while one more level fails with a message mentioning
// depth. 100000 levels must also be rejected, and objects nested one past the limit count the same
// way as arrays.
TEST(JSONParse, BoundsNesting) {
    const auto nested = [](std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    EXPECT_TRUE(JSON::parse(nested(JSON::kMaxDepth)));
    const auto tooDeep = JSON::parse(nested(JSON::kMaxDepth + 1));
    ASSERT_FALSE(tooDeep);
    EXPECT_NE(tooDeep.error().message.find("deep"), std::string::npos) << tooDeep.error().message;
    EXPECT_FALSE(JSON::parse(nested(100000)));
    std::string objects;
    for (std::size_t i = 0; i < JSON::kMaxDepth + 1; ++i) objects += "{\"a\":";
    objects += "1" + std::string(JSON::kMaxDepth + 1, '}');
    EXPECT_FALSE(JSON::parse(objects));
}

// Every .json file in the recorded responses folder must parse. At least one file must exist, so
// an empty or misplaced folder cannot pass vacuously. One known file is then checked for a
// specific integer member.
TEST(JSONParse, RecordedServiceBodiesParse) {
    const auto folder = test::testDataDir() / "responses";
    ASSERT_TRUE(std::filesystem::is_directory(folder)) << folder;
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() != ".json") {
            continue;
        }
        const std::string body = test::readFile(entry.path());
        const auto result = JSON::parse(body);
        EXPECT_TRUE(result.hasValue()) << entry.path() << ": " << (result ? "" : result.error().message);
        ++count;
    }
    EXPECT_GT(count, 0);
    const JSON settings = parsed(test::readFile(folder / "help_configuration.python-twitter.json"));
    EXPECT_EQ(settings["short_url_length"].integer(), 23);
}

// A missing key, a key on a non-object, an index out of range or negative, or an index on an
// object all give an invalid value instead of failing. Lookups keep chaining through invalid
// values, and the accessors on an invalid value come back empty.
TEST(JSONLookup, NeverFails) {
    const JSON value(JSON::Object{{"a", JSON::Array{1, "x"}}, {"s", "text"}});
    EXPECT_EQ(value["missing"].kind(), Kind::invalid);
    EXPECT_EQ(value["a"]["key"].kind(), Kind::invalid);  // key on an array
    EXPECT_EQ(value["s"]["key"].kind(), Kind::invalid);  // key on a string
    EXPECT_EQ(value["missing"]["more"][3]["x"].kind(), Kind::invalid);
    EXPECT_EQ(value["a"][2].kind(), Kind::invalid);  // index equal to the count
    EXPECT_EQ(value["a"][-1].kind(), Kind::invalid);
    EXPECT_EQ(value["a"][std::size_t{1}].string(), "x");
    EXPECT_EQ(value["a"][std::numeric_limits<std::uint64_t>::max()].kind(), Kind::invalid);
    EXPECT_EQ(value[0].kind(), Kind::invalid);  // index on an object
    EXPECT_FALSE(value["missing"].string());
    EXPECT_FALSE(value["missing"].integer());

    // On a temporary, a lookup gives a value of its own rather than a
    // reference into the temporary.
    static_assert(std::is_same_v<decltype(JSON()["a"]), JSON>);
    static_assert(std::is_same_v<decltype(JSON()[0]), JSON>);
    static_assert(std::is_same_v<decltype(value["a"]), const JSON&>);
    // Each lookup on the temporary returned by fromData yields a value of its own, so kept stays
    // usable after the temporary is destroyed at the end of the statement.
    const JSON kept = JSON::fromData(std::string_view(R"({"a":[{"b":"deep"}]})"))["a"][0]["b"];
    EXPECT_EQ(kept.string(), "deep");
}

// The values are listed in the order of Kind's enumerators, so casting kind() must give each
// value's own position. Each accessor must give a result only for its own case, and both integer
// and doubleValue answer for the number.
TEST(JSONLookup, AccessorsArePresentOnlyForTheirOwnCase) {
    const std::vector<JSON> values = {JSON("s"),  JSON(2.9),    JSON(JSON::Object{}), JSON(JSON::Array{}),
                                      JSON(true), JSON::null(), JSON::invalid()};
    for (std::size_t i = 0; i < values.size(); ++i) {
        const JSON& v = values[i];
        EXPECT_EQ(v.string().has_value(), i == 0) << i;
        EXPECT_EQ(v.integer().has_value(), i == 1) << i;
        EXPECT_EQ(v.doubleValue().has_value(), i == 1) << i;
        EXPECT_EQ(v.object().has_value(), i == 2) << i;
        EXPECT_EQ(v.array().has_value(), i == 3) << i;
        EXPECT_EQ(v.boolValue().has_value(), i == 4) << i;
        EXPECT_EQ(static_cast<std::size_t>(v.kind()), i);
    }
    // A number is never read as a boolean, even when it is 1.
    EXPECT_FALSE(JSON(1).boolValue());
}

// integer() drops the fraction toward zero and gives nothing for non-finite values or results
// outside int64. 9223372036854774784 is the largest double below 2^63 and fits. -2^63 is exactly
// INT64_MIN and fits. -9223372036854777856 is the next double below -2^63 and is rejected.
TEST(JSONLookup, IntegerTruncatesAndRejectsOutOfRange) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double number;
        std::optional<std::int64_t> expected;
    };
    const std::vector<Case> cases = {
        {2.9, 2},
        {-2.9, -2},
        {-0.0, 0},
        {9223372036854775807.0, std::nullopt},  // rounds to 2^63
        {9223372036854774784.0, 9223372036854774784},
        {-9223372036854775808.0, INT64_MIN},
        {-9223372036854777856.0, std::nullopt},
        {1e300, std::nullopt},
        {inf, std::nullopt},
        {-inf, std::nullopt},
        {std::nan(""), std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(JSON(c.number).integer(), c.expected) << c.number;
    }
}

// C++ collections convert element by element: a vector of ints becomes an array of doubles and a
// map becomes an object. The uint64 maximum rounds to 2^64 as a double. fromData and parse take a
// string_view, a ByteView or Bytes alike.
TEST(JSONConstruction, FromValuesCollectionsAndBytes) {
    EXPECT_EQ(JSON(std::vector<int>{1, 2}), JSON(JSON::Array{1.0, 2.0}));
    EXPECT_EQ(JSON(std::vector<std::string>{"a"})[0].string(), "a");
    const JSON fromMap(std::map<std::string, std::vector<bool>>{{"b", {true}}, {"a", {}}});
    EXPECT_EQ(fromMap, JSON(JSON::Object{{"a", JSON::Array{}}, {"b", JSON::Array{true}}}));
    EXPECT_EQ(fromMap["b"][0].boolValue(), true);
    EXPECT_EQ(JSON(), JSON::null());
    EXPECT_EQ(JSON(nullptr).kind(), Kind::null);
    EXPECT_EQ(JSON('x').string(), "x");  // a character literal is text, as a string literal is
    EXPECT_EQ(JSON(std::int8_t{-5}).doubleValue(), -5.0);
    EXPECT_EQ(JSON(std::uint64_t{18446744073709551615ULL}).doubleValue(), 18446744073709551616.0);
    EXPECT_EQ(JSON::fromData(std::string_view("[1]")), JSON(JSON::Array{1}));
    EXPECT_EQ(JSON::fromData(std::string_view("not json")).kind(), Kind::invalid);
    const Bytes bytes = {'{', '}'};
    EXPECT_EQ(JSON::fromData(ByteView(bytes)), JSON(JSON::Object{}));
    EXPECT_TRUE(JSON::parse(ByteView(bytes)));
    EXPECT_TRUE(JSON::parse(bytes));
    EXPECT_EQ(JSON::fromData(bytes), JSON(JSON::Object{}));
}

// Invalid values and NaN equal nothing, not even themselves, so an array holding an invalid value
// differs from its copy. Numbers compare by value, so 0.0 equals -0.0 and 1 equals 1.0. Strings
// compare canonically equivalent forms as equal. Objects ignore member order, but arrays do not.
TEST(JSONEquality, ComparesCasesAndPayloads) {
    EXPECT_EQ(JSON::null(), JSON(nullptr));
    EXPECT_NE(JSON::invalid(), JSON::invalid());
    EXPECT_NE(JSON(std::nan("")), JSON(std::nan("")));
    EXPECT_EQ(JSON(0.0), JSON(-0.0));
    EXPECT_EQ(JSON(1), JSON(1.0));
    EXPECT_NE(JSON(1), JSON(true));
    EXPECT_NE(JSON("1"), JSON(1));
    EXPECT_EQ(JSON("\xC3\xA9"), JSON("e\xCC\x81"));  // canonically equivalent
    EXPECT_EQ(JSON("\xE2\x84\xAA"), JSON("K"));      // Kelvin sign and K
    EXPECT_NE(JSON("\xC3\xA9"), JSON("e"));
    EXPECT_NE(JSON("a"), JSON("b"));
    EXPECT_EQ(parsed(R"({"a":1,"b":[true,null]})"), parsed(R"({"b":[true,null],"a":1})"));
    EXPECT_NE(parsed(R"({"a":1})"), parsed(R"({"a":1,"b":2})"));
    EXPECT_NE(parsed(R"([1,2])"), parsed(R"([2,1])"));
    EXPECT_NE(JSON(JSON::Array{JSON::invalid()}), JSON(JSON::Array{JSON::invalid()}));
    EXPECT_EQ((JSON::Object{{"a", 1}, {"a", 2}}), (JSON::Object{{"a", 2}}));  // later key kept
    EXPECT_EQ(JSON::Object({{"b", 1}, {"a", 2}}), JSON::Object({{"a", 2}, {"b", 1}}));
}

// Numbers print with up to 15 significant digits, and integral values gain ".0". That is why 1/3
// prints as 0.333333333333333, while the 16-digit 1234567890123456.0 and 1e16 switch to exponent
// form. Strings are quoted without escaping their contents, an invalid value prints as nothing,
// NaN prints as nan whatever its sign, and empty containers keep one blank line inside. Object
// members print sorted by key, with " : " between key and value.
TEST(JSONPrint, WritesIndentedText) {
    struct Case {
        JSON value;
        std::string text;
    };
    const std::vector<Case> cases = {
        {JSON(1), "1.0"},
        {JSON(0.5), "0.5"},
        {JSON(-3), "-3.0"},
        {JSON(1e16), "1e+16"},
        {JSON(1.0 / 3.0), "0.333333333333333"},
        {JSON(123456789012345.0), "123456789012345.0"},
        {JSON(1234567890123456.0), "1.23456789012346e+15"},
        {JSON(1e-5), "1e-05"},
        {JSON(-0.0), "-0.0"},
        {JSON(std::nan("")), "nan"},
        {JSON(-std::nan("")), "nan"},
        {JSON(std::numeric_limits<double>::infinity()), "inf"},
        {JSON(-std::numeric_limits<double>::infinity()), "-inf"},
        {JSON("say \"hi\"\\\n"), "\"say \"hi\"\\\n\""},
        {JSON(true), "true"},
        {JSON::null(), "null"},
        {JSON::invalid(), ""},
        {JSON(JSON::Array{}), "[\n\n]"},
        {JSON(JSON::Object{}), "{\n\n}"},
        {JSON(JSON::Array{1, JSON::invalid()}), "[\n  1.0,\n  \n]"},
        {JSON(JSON::Object{{"a", JSON::Array{1, true}}}), "{\n  \"a\" : [\n    1.0,\n    true\n  ]\n}"},
        {JSON(JSON::Object{{"b", 1}, {"a", "x"}}), "{\n  \"a\" : \"x\",\n  \"b\" : 1.0\n}"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.value.description(), c.text);
    }
    // Deeper levels: the indent repeated `level` times before the closer, two
    // spaces more before each element.
    const JSON nested(JSON::Array{JSON::Array{1}});
    // Tracing level 1: the inner array's opener gets one tab plus two spaces and its closer two
    // tabs. Its element gets two tabs plus two spaces, and the outer closer gets one tab.
    EXPECT_EQ(nested.stringify("\t", 1), "[\n\t  [\n\t\t  1.0\n\t\t]\n\t]");
}

}  // namespace
}  // namespace qf
