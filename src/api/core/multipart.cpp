/*
 * Writes the pieces of a multipart/form-data body by appending to a std::string; a caller adds its
 * parts in order and ends with appendMultipartEnd.
 */
#include "api/core/multipart.h"

namespace qf {

namespace {

// The delimiter begins with CR LF, so that line end belongs to the boundary rather than to the
// preceding part's bytes, which are appended with no line end of their own.
void appendDelimiter(std::string& body, std::string_view boundary) {
    body += "\r\n--";
    body += boundary;
    body += "\r\n";
}

}  // namespace

void appendMultipartText(std::string& body, std::string_view name, std::string_view value,
                         std::string_view boundary) {
    appendDelimiter(body, boundary);
    body += "Content-Disposition: form-data; name=\"";
    body += name;
    body += "\"\r\n\r\n";
    body += value;
}

void appendMultipartFile(std::string& body, std::string_view data, std::string_view name,
                         const std::optional<std::string>& fileName,
                         const std::optional<std::string>& mimeType, std::string_view boundary) {
    appendMultipartFileHead(body, name, fileName, mimeType, boundary);
    body += data;
}

void appendMultipartFileHead(std::string& body, std::string_view name,
                             const std::optional<std::string>& fileName,
                             const std::optional<std::string>& mimeType, std::string_view boundary) {
    appendDelimiter(body, boundary);
    body += "Content-Disposition: form-data; name=\"";
    body += name;
    body += "\"; ";
    // Without a file name, the line still ends with "; " before its CR LF.
    if (fileName) {
        body += "filename=\"";
        body += *fileName;
        body += "\"";
    }
    body += "\r\nContent-Type: ";
    body += mimeType ? std::string_view(*mimeType) : std::string_view("application/octet-stream");
    body += "\r\n\r\n";
}

// Only this delimiter has "--" after the boundary, which marks the last part.
void appendMultipartEnd(std::string& body, std::string_view boundary) {
    body += "\r\n--";
    body += boundary;
    body += "--\r\n";
}

}  // namespace qf
