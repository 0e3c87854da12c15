#include "accounts/multipart_body.h"

#include "api/core/multipart.h"

namespace qf {

std::string appendRequestBody(std::string_view mediaId, std::size_t segmentIndex,
                              std::string_view chunk) {
    std::string body;
    body.reserve(chunk.size() + 512 + mediaId.size());
    appendMultipartText(body, "command", "APPEND", uploadBoundary);
    appendMultipartText(body, "media_id", mediaId, uploadBoundary);
    appendMultipartText(body, "segment_index", std::to_string(segmentIndex), uploadBoundary);
    appendMultipartFile(body, chunk, "media", std::string("video.mp4"),
                        std::string("application/octet-stream"), uploadBoundary);
    appendMultipartEnd(body, uploadBoundary);
    return body;
}

std::size_t chunkCount(std::size_t fileSize, std::size_t chunkSize) {
    return chunkSize == 0 ? 0 : (fileSize + chunkSize - 1) / chunkSize;
}

}  // namespace qf
