#pragma once

// The request a URL-session task sends and the HTTP response it reports.
// Bodies are bytes held in std::string.

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace qf {

// Orders header names without regard to ASCII case ("content-type" and
// "Content-Type" are one field).
struct CaseInsensitiveLess {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const;
};

// Header fields by name; names compare case-insensitively and keep the
// spelling they were first set with.
using HTTPHeaderFields = std::map<std::string, std::string, CaseInsensitiveLess>;

struct URLRequest {
    // The whole URL text; only http and https are sent.
    std::string url;
    // The method text, sent as given ("GET", "POST", "DELETE" ...).
    std::string httpMethod = "GET";
    // Extra header fields. The session manages "Content-Length" itself (from
    // the body) and drops a field of that name here; fields whose name or value
    // holds CR, LF or NUL are dropped too.
    HTTPHeaderFields allHTTPHeaderFields;
    // The body of a data task. Upload tasks take their body from the upload
    // call instead. With a body, "Content-Length" is its size and no
    // "Content-Type" is added that the fields above do not name. Without one,
    // POST, PUT and PATCH go out with "Content-Length: 0" (so that no server
    // waits for content) and other methods with no length at all.
    std::optional<std::string> httpBody;
    // Idle time-out: the longest time without any bytes moving in either
    // direction before the task fails with URLError::timedOut. Absent: the
    // session configuration's. There is never a total time-out.
    std::optional<std::chrono::duration<double>> timeoutInterval;

    URLRequest() = default;
    explicit URLRequest(std::string url, std::string method = "GET")
        : url(std::move(url)), httpMethod(std::move(method)) {}

    // Sets (replaces) one header field; an empty value is sent as an empty field.
    void setValue(std::string value, std::string field);
    // Adds to a field: a present value becomes "old, value".
    void addValue(std::string_view value, std::string field);
    // The value of a field, case-insensitively.
    std::optional<std::string> value(std::string_view field) const;
};

struct HTTPURLResponse {
    // The URL that answered (after redirects).
    std::string url;
    int statusCode = 0;
    // The final answer's header fields; repeated fields are joined with ", ".
    HTTPHeaderFields allHeaderFields;
    // The "Content-Length" of the answer, or -1 when it is unknown.
    std::int64_t expectedContentLength = -1;

    std::optional<std::string> value(std::string_view field) const;
};

}  // namespace qf
