/*
 * Maps failed HTTP status codes to reason phrases and builds the status text that HTTPRequest
 * failures carry. statusPhrase looks a code up in the table, and descriptionFor adds the phrase
 * and the response text only when that lookup succeeds.
 */
#include <array>
#include <utility>

#include "api/core/http_request.h"

namespace qf {

namespace {

// Holds only the listed 4xx and 5xx codes, each once; any other code, such as 200 or 418, has no
// phrase.
constexpr std::array<std::pair<std::int64_t, std::string_view>, 42> phrases = {{
    {400, "Bad Request"},
    {401, "Unauthorized"},
    {402, "Payment Required"},
    {403, "Forbidden"},
    {404, "Not Found"},
    {405, "Method Not Allowed"},
    {406, "Not Acceptable"},
    {407, "Proxy Authentication Required"},
    {408, "Request Timeout"},
    {409, "Conflict"},
    {410, "Gone"},
    {411, "Length Required"},
    {412, "Precondition Failed"},
    {413, "Payload Too Large"},
    {414, "URI Too Long"},
    {415, "Unsupported Media Type"},
    {416, "Requested Range Not Satisfiable"},
    {417, "Expectation Failed"},
    {420, "Enhance Your Calm"},
    {422, "Unprocessable Entity"},
    {423, "Locked"},
    {424, "Failed Dependency"},
    {425, "Unassigned"},
    {426, "Upgrade Required"},
    {427, "Unassigned"},
    {428, "Precondition Required"},
    {429, "Too Many Requests"},
    {430, "Unassigned"},
    {431, "Request Header Fields Too Large"},
    {432, "Unassigned"},
    {500, "Internal Server Error"},
    {501, "Not Implemented"},
    {502, "Bad Gateway"},
    {503, "Service Unavailable"},
    {504, "Gateway Timeout"},
    {505, "HTTP Version Not Supported"},
    {506, "Variant Also Negotiates"},
    {507, "Insufficient Storage"},
    {508, "Loop Detected"},
    {509, "Unassigned"},
    {510, "Not Extended"},
    {511, "Network Authentication Required"},
}};

}  // namespace

// This is a linear scan over the 42 entries, and since no code repeats, the first match is the
// only one.
std::optional<std::string_view> HTTPRequest::statusPhrase(std::int64_t statusCode) {
    for (const auto& [code, phrase] : phrases) {
        if (code == statusCode) return phrase;
    }
    return std::nullopt;
}

std::string HTTPRequest::descriptionFor(std::int64_t statusCode, std::string_view responseText) {
    std::string message = "HTTP Status " + std::to_string(statusCode);
    // For example, 404 with text "x" gives "HTTP Status 404: Not Found, Response: x", while 418
    // gives only "HTTP Status 418" and drops the response text.
    if (auto phrase = statusPhrase(statusCode)) {
        message += ": ";
        message += *phrase;
        message += ", Response: ";
        message += responseText;
    }
    return message;
}

}  // namespace qf
