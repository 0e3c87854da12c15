#pragma once

#include <optional>
#include <string_view>

namespace qf {

// The HTTP methods, in this order, each with its name as its raw value.
enum class HTTPMethodType { OPTIONS, GET, HEAD, POST, PUT, DELETE, TRACE, CONNECT };

// "OPTIONS", "GET", ... "CONNECT".
std::string_view rawValue(HTTPMethodType method);

// The method whose raw value is exactly text (case-sensitive); none otherwise.
std::optional<HTTPMethodType> httpMethodFromRawValue(std::string_view text);

}  // namespace qf
