// The APPEND bodies, the chunking arithmetic, the progress mapping and the
// uploader's error values.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "accounts/multipart_body.h"
#include "accounts/twitter_uploader_error.h"
#include "accounts/upload_progress.h"
#include "support/media_upload/media_upload_backend.h"

namespace qf {
namespace {

TEST(AppendBody, IsByteExact) {
    // The chunk holds NUL, CR LF and "--", which the body carries as raw bytes without escaping.
    const std::string chunk("\x00\x01\r\n--x\x00", 8);  // NUL bytes at both ends
    const auto body = appendRequestBody("42", 3, chunk);
    const std::string b = "----------rNdZhRgTnOUcPhJtQe";
    // Each part starts with CR LF, two dashes and the boundary. The body ends with the boundary
    // followed by two dashes and CR LF.
    const std::string expected =
        "\r\n--" + b + "\r\nContent-Disposition: form-data; name=\"command\"\r\n\r\nAPPEND" + "\r\n--" + b +
        "\r\nContent-Disposition: form-data; name=\"media_id\"\r\n\r\n42" + "\r\n--" + b +
        "\r\nContent-Disposition: form-data; name=\"segment_index\"\r\n\r\n3" + "\r\n--" + b +
        "\r\nContent-Disposition: form-data; name=\"media\"; filename=\"video.mp4\"\r\n" +
        "Content-Type: application/octet-stream\r\n\r\n" + chunk + "\r\n--" + b + "--\r\n";
    EXPECT_EQ(body, expected);
    EXPECT_EQ(uploadBoundary, b);

    // Read into its place, a chunk gives the same bytes; a failed read, no body.
    std::size_t asked = 0;
    // The reader overload asks for the whole chunk in one call, into the body's own buffer.
    const auto read = appendRequestBody("42", 3, chunk.size(), [&](char* into, std::size_t count) {
        asked = count;
        chunk.copy(into, count);
        return true;
    });
    EXPECT_EQ(read, expected);
    EXPECT_EQ(asked, chunk.size());
    // A reader that returns false gives an empty result, not a partial body.
    EXPECT_FALSE(appendRequestBody("42", 3, chunk.size(), [](char*, std::size_t) { return false; }));
}

TEST(AppendBody, ParsesBackIntoItsParts) {
    // Byte i holds i·7 truncated to a char, so the 1000 bytes cover the full range of byte values.
    std::string chunk(1000, '\0');
    for (std::size_t i = 0; i < chunk.size(); ++i) {
        chunk[i] = static_cast<char>(i * 7);
    }
    const auto parts =
        test::parseMultipart(appendRequestBody("710511363345354753", 12, chunk), std::string(uploadBoundary));
    ASSERT_TRUE(parts);
    // The four parts come back in the order written: command, media_id, segment_index, media.
    ASSERT_EQ(parts->size(), 4u);
    EXPECT_EQ(parts->at(2).name, "segment_index");
    EXPECT_EQ(parts->at(2).data, "12");
    EXPECT_EQ(parts->at(1).data, "710511363345354753");
    EXPECT_EQ(parts->at(3).name, "media");
    EXPECT_EQ(parts->at(3).fileName, "video.mp4");
    EXPECT_EQ(parts->at(3).data, chunk);
}

TEST(Chunking, CountsAtTheChunkBoundaries) {
    constexpr std::size_t size = 209'715;
    struct Case {
        std::size_t fileSize;
        std::size_t chunks;
    };
    // Worked: the counts round up. size + 1 bytes need a second chunk, 3·size + 7 need four, and
    // exactly 4·size also needs four.
    for (const auto& c : {Case{0, 0}, Case{1, 1}, Case{size, 1}, Case{size + 1, 2}, Case{3 * size + 7, 4},
                          Case{4 * size, 4}}) {
        EXPECT_EQ(chunkCount(c.fileSize, size), c.chunks) << c.fileSize;
    }
}

TEST(UploadProgress, MapsPhasesToOneFraction) {
    // The expectations put the chunk uploads between 0 and 0.8 and processing between 0.8 and 1.0.
    // Worked: half of 419'430 bytes gives 0.5 × 0.8 = 0.4.
    EXPECT_FLOAT_EQ(appendProgress(0, 209'715, 0, 419'430), 0.0f);
    EXPECT_FLOAT_EQ(appendProgress(1, 209'715, 0, 419'430), 0.4f);
    EXPECT_FLOAT_EQ(appendProgress(1, 209'715, 209'715, 419'430), 0.8f);
    // Framing bytes take the last chunk slightly past 0.8.
    EXPECT_GT(appendProgress(1, 209'715, 210'000, 419'430), 0.8f);
    EXPECT_FLOAT_EQ(processingProgress(50), 0.9f);
    // Worked: 37 percent gives 0.8 + 0.37 × 0.2 = 0.874.
    EXPECT_FLOAT_EQ(processingProgress(37), 0.8f + 0.37f * 0.2f);
    EXPECT_NEAR(processingProgress(37), 0.874, 1e-6);
    EXPECT_FLOAT_EQ(processingProgress(100), 1.0f);
}

TEST(TwitterUploaderError, CodesFollowCaseOrder) {
    // The codes run from 0 to 5 in the order the error cases are declared.
    EXPECT_EQ(TwitterUploaderError::unableToReadFileAttributes("x").code(), 0);
    EXPECT_EQ(TwitterUploaderError::serverError("Status is a duplicate.").code(), 1);
    EXPECT_EQ(TwitterUploaderError::cancelled().code(), 2);
    EXPECT_EQ(TwitterUploaderError::unableToReadFile().code(), 3);
    EXPECT_EQ(TwitterUploaderError::unableToWriteTempFile().code(), 4);
    EXPECT_EQ(TwitterUploaderError::unexpectedResponseFromServer().code(), 5);
    EXPECT_EQ(TwitterUploaderError::serverError("Status is a duplicate.").description(),
              "serverError: Status is a duplicate.");
    // Equality compares the message too.
    EXPECT_EQ(TwitterUploaderError::serverError("a"), TwitterUploaderError::serverError("a"));
    EXPECT_NE(TwitterUploaderError::serverError("a"), TwitterUploaderError::serverError("b"));
}

TEST(FakeFormParsing, DecodesPercentEscapes) {
    // Percent escapes are decoded: "%5B" gives "[", "%5D" gives "]" and "%20" gives a space.
    const auto form = test::parseFormBody("status=%5Bhi%5D%20there&media_ids=1");
    EXPECT_EQ(form.at("status"), "[hi] there");
    EXPECT_EQ(form.at("media_ids"), "1");
}

}  // namespace
}  // namespace qf
