// The media upload fake itself: an APPEND it cannot take is answered 400 and
// noted as a protocol violation (never a crash), and an accepted APPEND's bytes
// are what the fake reassembles, also after the APPEND was held.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/media_upload/media_upload_backend.h"

namespace qf::test {
namespace {

// This is the default script's id, so requests built here satisfy the media_id match.
const std::string mediaId = MediaUploadScript{}.mediaId;

struct Field {
    std::string name;
    std::string value;
    bool file = false;
};

// Each field starts with "--xyz" and ends with CRLF; the body has no leading CRLF, which
// parseMultipart supplies, and it ends with "--xyz--". File fields get the filename and content
// type the backend expects.
std::string multipartBody(const std::vector<Field>& fields) {
    std::string body;
    for (const auto& field : fields) {
        body += "--xyz\r\nContent-Disposition: form-data; name=\"" + field.name + "\"";
        if (field.file) {
            body += "; filename=\"video.mp4\"\r\nContent-Type: application/octet-stream";
        }
        body += "\r\n\r\n" + field.value + "\r\n";
    }
    return body + "--xyz--\r\n";
}

// A POST to the upload path with a single content-type header and no query, so the form branch
// adds no "POST with a query".
FakeHttpRequest upload(std::string contentType, std::string body) {
    FakeHttpRequest request;
    request.method = "POST";
    request.path = "/1.1/media/upload.json";
    request.headers.emplace("content-type", std::move(contentType));
    request.body = std::move(body);
    return request;
}

// These are the four parts APPEND requires, with media as the file part.
FakeHttpRequest append(std::string segment, std::string media) {
    return upload("multipart/form-data; boundary=xyz", multipartBody({{"command", "APPEND"},
                                                                      {"media_id", mediaId},
                                                                      {"segment_index", std::move(segment)},
                                                                      {"media", std::move(media), true}}));
}

TEST(MediaUploadBackend, RefusesAMalformedAppend) {
    struct Case {
        const char* what;
        FakeHttpRequest request;
    };
    // Each case fails a different APPEND check: the form and "text" bodies have no multipart media
    // part, the third has no part named media, and "first" and "-1" are not decimal.
    const std::vector<Case> cases = {
        {"form-encoded", upload("application/x-www-form-urlencoded",
                                "command=APPEND&media_id=" + mediaId + "&segment_index=0&media=abc")},
        {"short content type",
         upload("text", "command=APPEND&media_id=" + mediaId + "&segment_index=0&media=abc")},
        {"no media part", upload("multipart/form-data; boundary=xyz", multipartBody({{"command", "APPEND"},
                                                                                     {"media_id", mediaId},
                                                                                     {"segment_index", "0"},
                                                                                     {"other", "abc"}}))},
        {"segment index not a number", append("first", "abc")},
        {"negative segment index", append("-1", "abc")},
    };
    for (const auto& c : cases) {
        // A fresh backend per case keeps the violations and the log to that case alone.
        MediaUploadBackend backend;
        const auto answer = backend.handle(c.request);
        EXPECT_EQ(answer.status, 400) << c.what;
        EXPECT_EQ(backend.violations(), std::vector<std::string>{"malformed APPEND"}) << c.what;
        // A refused APPEND carries no segment, so the log shows a plain "APPEND".
        EXPECT_EQ(backend.commandLog(), std::vector<std::string>{"APPEND"}) << c.what;
        EXPECT_EQ(backend.reassembled(), "") << c.what;
    }
}

TEST(MediaUploadBackend, ReassemblesTheAcceptedSegmentsAlsoWhenOneWasHeld) {
    // Optional so that onHold can capture it before the backend, which takes the script, exists.
    std::optional<MediaUploadBackend> backend;
    MediaUploadScript script;
    script.holdSegment = 1;
    // onHold runs with the mutex released, so release() here lets the held APPEND go on at once
    // instead of after 20 seconds.
    script.onHold = [&backend] { backend->release(); };
    backend.emplace(std::move(script));

    EXPECT_EQ(backend->handle(append("1", "second")).status, 204);
    // Built as a body, then cleared and given parts, so this request skips parseMultipart; its
    // media holds a NUL byte.
    auto preParsed = append("0", "");
    preParsed.body.clear();
    preParsed.parts = std::vector<MultipartPart>{
        {"command", std::nullopt, std::nullopt, "APPEND"},
        {"media_id", std::nullopt, std::nullopt, mediaId},
        {"segment_index", std::nullopt, std::nullopt, "0"},
        {"media", "video.mp4", "application/octet-stream", std::string("fir\0st", 6)}};
    EXPECT_EQ(backend->handle(preParsed).status, 204);

    // Segment 0 comes first although it arrived second.
    EXPECT_EQ(backend->reassembled(), std::string("fir\0stsecond", 12));
    EXPECT_EQ(backend->commandLog(), (std::vector<std::string>{"APPEND 1", "APPEND 0"}));
    const auto requests = backend->requests();
    ASSERT_EQ(requests.size(), 2u);
    // "second" and "fir\0st" are both six bytes long.
    EXPECT_EQ(requests[0].mediaBytes, 6u);
    EXPECT_EQ(requests[1].mediaBytes, 6u);
    EXPECT_FALSE(requests[0].parameters.contains("media"));
    EXPECT_TRUE(backend->violations().empty());
}

}  // namespace
}  // namespace qf::test
