#include "accounts/multipart_body.h"


namespace qf {

namespace {

void appendText(std::string& body, std::string_view text) { body.append(text); }

void appendDelimiter(std::string& body, std::string_view boundary) {
    appendText(body, "\r\n--");
    appendText(body, boundary);
    appendText(body, "\r\n");
}

}  // namespace

void appendMultipartParameters(std::string& body, const std::map<std::string, std::string>& parameters,
                               std::string_view boundary) {
    for (const auto& [key, value] : parameters) {
        appendDelimiter(body, boundary);
        appendText(body, "Content-Disposition: form-data; name=\"");
        appendText(body, key);
        appendText(body, "\"\r\n\r\n");
        appendText(body, value);
    }
}

void appendMultipartFile(std::string& body, std::string_view data, std::string_view name,
                         const std::optional<std::string>& fileName,
                         const std::optional<std::string>& mimeType, std::string_view boundary) {
    appendDelimiter(body, boundary);
    appendText(body, "Content-Disposition: form-data; name=\"");
    appendText(body, name);
    appendText(body, "\"; ");
    if (fileName) {
        appendText(body, "filename=\"");
        appendText(body, *fileName);
        appendText(body, "\"");
    }
    appendText(body, "\r\n");
    appendText(body, "Content-Type: ");
    appendText(body, mimeType ? std::string_view(*mimeType) : "application/octet-stream");
    appendText(body, "\r\n\r\n");
    body.append(data);
}

std::string appendRequestBody(std::string_view mediaId, std::size_t segmentIndex,
                              std::string_view chunk) {
    const std::map<std::string, std::string> parameters{
        {"command", "APPEND"},
        {"media_id", std::string(mediaId)},
        {"segment_index", std::to_string(segmentIndex)},
    };
    std::string body;
    body.reserve(chunk.size() + 512 + mediaId.size());
    appendMultipartParameters(body, parameters, uploadBoundary);
    appendMultipartFile(body, chunk, "media", std::string("video.mp4"),
                        std::string("application/octet-stream"), uploadBoundary);
    appendText(body, "\r\n--");
    appendText(body, uploadBoundary);
    appendText(body, "--\r\n");
    return body;
}

std::size_t chunkCount(std::size_t fileSize, std::size_t chunkSize) {
    return chunkSize == 0 ? 0 : (fileSize + chunkSize - 1) / chunkSize;
}

}  // namespace qf
