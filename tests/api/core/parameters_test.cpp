/*
 * Checks the helpers that build and read request parameters. It covers percent encoding, query
 * strings built from typed values, the text form of each value kind, filtering and merging of
 * parameter maps, and parsing of form-encoded text. Most tests are tables of input and expected
 * output checked in a loop. One test compares percentEncoded with Python's urllib.parse.quote on
 * generated UTF-8 texts. It passes them through a file under the temporary home and reads the
 * answers back in order, two per text.
 */
#include "api/core/parameters.h"

#include <cstdio>
#include <random>
#include <sstream>

#include <gtest/gtest.h>

#include "support/python_oracle.h"
#include "support/temp_home.h"

namespace qf {
namespace {

TEST(PercentEncoding, KeepsOnlyUnreservedCharactersAndBrackets) {
    struct Case {
        std::string text;
        bool encodeBrackets;
        std::string expected;
    };
    // Each case gives the input, whether brackets are encoded, and the expected output. The "%20"
    // case shows that an existing escape is encoded again rather than kept. "a\0b" is built with
    // an explicit length of 3 so the zero byte stays in the string and comes out as %00.
    const std::vector<Case> cases = {
        {"", false, ""},
        {"AZaz09-._~", false, "AZaz09-._~"},
        {" ", false, "%20"},
        {"+/?=&*%", false, "%2B%2F%3F%3D%26%2A%25"},
        {"%20", false, "%2520"},
        {"[a]", false, "[a]"},
        {"[a]", true, "%5Ba%5D"},
        {":#@!$'(),;\n\"<>\\^`{|}", false, "%3A%23%40%21%24%27%28%29%2C%3B%0A%22%3C%3E%5C%5E%60%7B%7C%7D"},
        {"\xC3\xA9", false, "%C3%A9"},
        // The service's documented examples.
        {"Ladies + Gentlemen", false, "Ladies%20%2B%20Gentlemen"},
        {"Dogs, Cats & Mice", false, "Dogs%2C%20Cats%20%26%20Mice"},
        {"\xE2\x98\x83", false, "%E2%98%83"},
        {std::string("a\0b", 3), false, "a%00b"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(percentEncoded(c.text, c.encodeBrackets), c.expected) << c.text;
    }
}

// Random UTF-8 texts compared with Python's urllib.parse.quote, whose safe set
// is the RFC 3986 unreserved set when given safe="" (as with encodeBrackets),
// and that set with the brackets when given safe="[]" (our default).
TEST(PercentEncoding, MatchesPythonQuoteOnRandomText) {
    // A fixed seed gives the same 300 texts on every run, so a mismatch can be reproduced.
    std::mt19937 random(20261212);
    const std::vector<char32_t> alphabet = {
        U' ',  U'!',  U'"', U'#', U'$',   U'%',    U'&',   U'\'',    U'(', U')', U'*',  U'+',
        U',',  U'/',  U':', U';', U'<',   U'=',    U'>',   U'?',     U'@', U'[', U'\\', U']',
        U'^',  U'`',  U'{', U'|', U'}',   U'~',    U'-',   U'.',     U'_', U'a', U'Z',  U'0',
        U'\n', U'\t', 0x7F, 0xE9, 0x2603, 0x1F600, 0xFFFD, 0x10FFFF, 0x800};
    // Encodes one scalar value as UTF-8 by hand, independent of the code under test. For example,
    // U+00E9 is below 0x800, so it gives 0xC0|(0xE9>>6)=0xC3 and then 0x80|(0xE9&0x3F)=0xA9.
    auto utf8 = [](char32_t c) {
        std::string out;
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
        return out;
    };
    std::vector<std::string> texts;
    for (int i = 0; i < 300; ++i) {
        std::string text;
        // Each text has 0 to 23 characters, so empty texts are included.
        const int length = static_cast<int>(random() % 24);
        for (int j = 0; j < length; ++j) {
            // Mostly from the tricky alphabet, sometimes any scalar value.
            char32_t c = alphabet[random() % alphabet.size()];
            // One character in four is replaced by any value below 0x110000. Surrogates D800 to
            // DFFF are not scalar values and have no UTF-8 form, so they are moved to 0xE000.
            if (random() % 4 == 0) {
                c = static_cast<char32_t>(random() % 0x110000);
                if (c >= 0xD800 && c <= 0xDFFF) {
                    c = 0xE000;
                }
            }
            text += utf8(c);
        }
        texts.push_back(text);
    }

    // Texts go to Python as hexadecimal lines; answers come back one a line.
    const auto input = test::TempHome::path() / "quote-input.txt";
    {
        // Each byte is written as two hex digits because the texts may contain newlines, which
        // would otherwise break the one-text-per-line format.
        std::FILE* file = std::fopen(input.c_str(), "w");
        ASSERT_NE(file, nullptr);
        for (const std::string& text : texts) {
            for (const char c : text) {
                std::fprintf(file, "%02x", static_cast<unsigned>(static_cast<unsigned char>(c)));
            }
            std::fputc('\n', file);
        }
        std::fclose(file);
    }
    // The script prints two lines per input. The first uses no safe characters and pairs with
    // encodeBrackets=true; the second keeps brackets safe and pairs with the default.
    const std::string output = test::runPython(
        "import sys, urllib.parse\n"
        "for line in open(sys.argv[1]):\n"
        "    text = bytes.fromhex(line.strip())\n"
        "    print(urllib.parse.quote(text, safe=\"\"))\n"
        "    print(urllib.parse.quote(text, safe=\"[]\"))\n",
        input.string());
    // If anything so far, including the Python run, has recorded a failure, the test stops here
    // instead of comparing against missing output.
    ASSERT_FALSE(HasFailure());
    std::istringstream lines(output);
    std::string expected;
    for (const std::string& text : texts) {
        ASSERT_TRUE(std::getline(lines, expected)) << "python gave too few lines";
        EXPECT_EQ(percentEncoded(text, true), expected);
        ASSERT_TRUE(std::getline(lines, expected)) << "python gave too few lines";
        EXPECT_EQ(percentEncoded(text), expected);
    }
    // Any line left over after the last pair means the two sides got out of step.
    EXPECT_FALSE(std::getline(lines, expected)) << "python gave too many lines: " << expected;
}

// Keys come out sorted whatever their input order, so "a b" comes before "count". Integers print
// in full, up to the largest uint64. queryString joins the same pairs without encoding anything.
TEST(QueryStrings, EncodeEveryKeyAndValueIncludingBrackets) {
    EXPECT_EQ(urlEncodedQueryString({}), "");
    EXPECT_EQ(queryString({}), "");
    EXPECT_EQ(urlEncodedQueryString({{"status", "[hi] there"}}), "status=%5Bhi%5D%20there");
    // Brackets are encoded under every key, not only "status": the service
    // re-encodes parameters before it checks the signature.
    EXPECT_EQ(urlEncodedQueryString({{"q", "[hi] there"}}), "q=%5Bhi%5D%20there");
    EXPECT_EQ(urlEncodedQueryString({{"ids[]", "1"}}), "ids%5B%5D=1");
    EXPECT_EQ(urlEncodedQueryString({{"count", 5}, {"flag", true}, {"off", false}, {"a b", "c&d"}}),
              "a%20b=c%26d&count=5&flag=true&off=false");
    EXPECT_EQ(urlEncodedQueryString({{"n", -7}, {"u", 18446744073709551615ULL}, {"x", 1.5}}),
              "n=-7&u=18446744073709551615&x=1.5");
    EXPECT_EQ(queryString({{"a", "b c"}, {"b", 2}, {"c", true}}), "a=b c&b=2&c=true");
}

// A whole double keeps its decimal point (1.0), a large one switches to exponent form, and byte
// data shows only its length.
TEST(QueryStrings, TextFormOfValues) {
    EXPECT_EQ(ParameterValue(1.0).textForm(), "1.0");
    EXPECT_EQ(ParameterValue(0.1).textForm(), "0.1");
    EXPECT_EQ(ParameterValue(1e16).textForm(), "1e+16");
    EXPECT_EQ(ParameterValue(Bytes{1, 2, 3}).textForm(), "3 bytes");
    EXPECT_EQ(ParameterValue(std::string_view("x")).textForm(), "x");
    EXPECT_EQ(ParameterValue(std::uint8_t{200}).textForm(), "200");
}

TEST(QueryStrings, FilterMergeAndStringify) {
    const Parameters parameters = {
        {"OAUTH_x", 1}, {"oauth", 2}, {"xoauth_y", 3}, {"oauth_token", 4}, {"oauth_", 5}};
    // Only keys that begin with lowercase "oauth_" are dropped, including the bare prefix.
    // Different case, a missing underscore, or the prefix in mid-key all keep the key.
    const Parameters kept = nonOAuthParameters(parameters);
    EXPECT_EQ(kept, (Parameters{{"OAUTH_x", 1}, {"oauth", 2}, {"xoauth_y", 3}}));

    // On a shared key, the second map's value wins.
    EXPECT_EQ(merged({{"a", 1}, {"b", 2}}, {{"b", 3}}), (Parameters{{"a", 1}, {"b", 3}}));
    EXPECT_EQ(stringifiedDictionary({{"a", 1}, {"b", true}, {"c", "x y"}}),
              (StringMap{{"a", "1"}, {"b", "true"}, {"c", "x y"}}));
}

TEST(QueryStrings, ParsesFormEncodedText) {
    struct Case {
        std::string text;
        StringMap expected;
    };
    // A pair with an empty key or empty value is dropped, and a piece with no '=' gives nothing.
    // Only the first '=' splits, a repeated key keeps its last value, and escapes and '+' stay as
    // sent. White space, the ideographic space included, is trimmed from the front of each key and
    // value but kept at the end.
    const std::vector<Case> cases = {
        {"a=1&b=2", {{"a", "1"}, {"b", "2"}}},
        {"a=&b=2", {{"b", "2"}}},
        {"=1&b=2", {{"b", "2"}}},
        {"a=1&b", {{"a", "1"}}},
        {"abc", {}},
        {"", {}},
        {"  \n ", {}},
        {"a=1=2", {{"a", "1=2"}}},
        {"a=1&a=2", {{"a", "2"}}},
        {"a&b=2", {{"a&b", "2"}}},
        {"a=b%20c+d", {{"a", "b%20c+d"}}},
        {" a= 1", {{"a", "1"}}},
        {"a =1", {{"a ", "1"}}},
        {"a=1 &b=2", {{"a", "1 "}, {"b", "2"}}},
        {"\xE3\x80\x80"
         "a=1",
         {{"a", "1"}}},  // ideographic space is white space too
        {"\r\na=1\r\n&\tb=2\r\n", {{"a", "1\r\n"}, {"b", "2\r\n"}}},
        {"oauth_token=t&oauth_token_secret=s&oauth_callback_confirmed=true",
         {{"oauth_token", "t"}, {"oauth_token_secret", "s"}, {"oauth_callback_confirmed", "true"}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parametersFromQueryString(c.text), c.expected) << c.text;
    }
}

}  // namespace
}  // namespace qf
