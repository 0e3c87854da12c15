/*
 * Builds the multipart body of one upload APPEND request: three text parts, the head of a file
 * part, the chunk's bytes, then the closing delimiter, all with the fixed upload boundary. Both
 * appendRequestBody overloads share bodyHead and differ only in how the chunk arrives. chunkCount
 * gives how many such requests a file needs.
 */
#include "accounts/multipart_body.h"

#include "api/core/multipart.h"

namespace qf {

namespace {

// The body up to the chunk's bytes, with room for them and the closing
// delimiter. The text parts and delimiters take under 512 bytes besides the
// media id.
std::string bodyHead(std::string_view mediaId, std::size_t segmentIndex, std::size_t chunkBytes) {
    std::string body;
    // Reserving up front lets the chunk and delimiter be appended without the string reallocating
    // and copying the head.
    body.reserve(chunkBytes + 512 + mediaId.size());
    appendMultipartText(body, "command", "APPEND", uploadBoundary);
    appendMultipartText(body, "media_id", mediaId, uploadBoundary);
    appendMultipartText(body, "segment_index", std::to_string(segmentIndex), uploadBoundary);
    appendMultipartFileHead(body, "media", std::string("video.mp4"), std::string("application/octet-stream"),
                            uploadBoundary);
    return body;
}

}  // namespace

std::string appendRequestBody(std::string_view mediaId, std::size_t segmentIndex, std::string_view chunk) {
    std::string body = bodyHead(mediaId, segmentIndex, chunk.size());
    body += chunk;
    appendMultipartEnd(body, uploadBoundary);
    return body;
}

std::optional<std::string> appendRequestBody(std::string_view mediaId, std::size_t segmentIndex,
                                             std::size_t chunkBytes, const ChunkReader& read) {
    std::string body = bodyHead(mediaId, segmentIndex, chunkBytes);
    const std::size_t at = body.size();
    // The chunk's place is sized before reading so that read writes straight into the body; on
    // failure the partly filled body is dropped.
    body.resize(at + chunkBytes);
    if (!read(body.data() + at, chunkBytes)) {
        return std::nullopt;
    }
    appendMultipartEnd(body, uploadBoundary);
    return body;
}

std::size_t chunkCount(std::size_t fileSize, std::size_t chunkSize) {
    // Rounds up: a 10-byte file in 4-byte chunks takes 3 requests, and an empty file takes 0. A
    // zero chunk size gives 0 rather than dividing by zero.
    return chunkSize == 0 ? 0 : (fileSize + chunkSize - 1) / chunkSize;
}

}  // namespace qf
