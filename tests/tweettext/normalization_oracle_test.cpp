// The Unicode Consortium's normalisation test data as an oracle: for a text
// without URLs, the tweet length is the number of code points of its NFC form.
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tweettext/tweet_text.h"

namespace qf {
namespace {

// Debian's unicode-data ships the file compressed.
constexpr const char* kNormalizationTest = "/usr/share/unicode/NormalizationTest.txt.bz2";

// Closes the stream with pclose rather than fclose, since popen opened it; unique_ptr calls it on
// every return path of readCompressed.
struct PipeCloser {
    void operator()(FILE* pipe) const { pclose(pipe); }
};

// Decompresses the file through a bzip2 child process and returns all of its output. A failed
// popen gives an empty string. A missing file also gives one when bzip2 writes nothing to standard
// output, and the test's ASSERT_FALSE catches that.
std::string readCompressed(const char* path) {
    const std::string command = std::string("bzip2 -dc ") + path;
    std::unique_ptr<FILE, PipeCloser> pipe(popen(command.c_str(), "r"));
    std::string data;
    if (!pipe) {
        return data;
    }
    char buffer[65536];
    std::size_t read = 0;
    while ((read = fread(buffer, 1, sizeof buffer, pipe.get())) > 0) {
        data.append(buffer, read);
    }
    return data;
}

struct Column {
    std::u16string text;
    std::size_t codePoints = 0;
};

// Parses one field of space-separated hexadecimal code points into UTF-16. Above 0xFFFF it builds
// a surrogate pair: for U+1F600, 0xD7C0 + 0x7D = 0xD83D and 0xDC00 | 0x200 = 0xDE00. codePoints
// counts each code point once, in either form.
Column parseColumn(const std::string& field) {
    Column column;
    std::istringstream in(field);
    std::string hex;
    while (in >> hex) {
        const auto cp = static_cast<char32_t>(std::stoul(hex, nullptr, 16));
        if (cp > 0xFFFF) {
            column.text += static_cast<char16_t>(0xD7C0 + (cp >> 10));
            column.text += static_cast<char16_t>(0xDC00 | (cp & 0x3FF));
        } else {
            column.text += static_cast<char16_t>(cp);
        }
        ++column.codePoints;
    }
    return column;
}

TEST(TweetLengthOracle, MatchesNFCCodePointsOfNormalizationTest) {
    const std::string data = readCompressed(kNormalizationTest);
    ASSERT_FALSE(data.empty()) << kNormalizationTest << " is missing: install the unicode-data package";
    std::istringstream lines(data);
    std::string line;
    std::size_t checked = 0;
    std::size_t failures = 0;
    while (std::getline(lines, line)) {
        // Lines starting with '#' are comments and lines starting with '@' head the file's parts;
        // neither holds data.
        if (line.empty() || line[0] == '#' || line[0] == '@') {
            continue;
        }
        // c1;c2;c3;c4;c5; # comment — NFC(c1) = NFC(c2) = NFC(c3) = c2 and
        // NFC(c4) = NFC(c5) = c4.
        std::vector<Column> columns;
        // Everything from '#' on is the line's comment, so only the part before it is split on
        // ';'.
        std::istringstream fields(line.substr(0, line.find('#')));
        std::string field;
        while (columns.size() < 5 && std::getline(fields, field, ';')) {
            columns.push_back(parseColumn(field));
        }
        ASSERT_EQ(columns.size(), 5u) << line;
        for (std::size_t i = 0; i < 5; ++i) {
            // Columns 1 to 3 normalise to column 2, and columns 4 and 5 normalise to column 4.
            // Those columns' code-point counts are therefore the expected lengths.
            const std::size_t expected = i < 3 ? columns[1].codePoints : columns[3].codePoints;
            const std::uint64_t length = TweetText::tweetLength(columns[i].text);
            // Every mismatch is counted, but only the first ten are reported, so the log stays
            // short.
            if (length != expected && ++failures <= 10) {
                ADD_FAILURE() << "column " << i + 1 << " of: " << line << " counts " << length
                              << ", expected " << expected;
            }
            ++checked;
        }
    }
    EXPECT_EQ(failures, 0u);
    // A lower bound on the columns checked catches a truncated or wrongly split file, which would
    // otherwise pass with few lines.
    EXPECT_GT(checked, 90000u);
}

}  // namespace
}  // namespace qf
