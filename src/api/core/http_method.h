#pragma once

#include <optional>
#include <string_view>

// <arpa/nameser.h> (reached through <resolv.h>, which some HTTP libraries
// include) defines DELETE as a macro; it would rename the case below.
#ifdef DELETE
#undef DELETE
#endif

namespace qf {

// The HTTP methods, in this order, each with its name as its raw value.
enum class HTTPMethodType { OPTIONS, GET, HEAD, POST, PUT, DELETE, TRACE, CONNECT };

// "OPTIONS", "GET", ... "CONNECT".
std::string_view rawValue(HTTPMethodType method);

// The method whose raw value is exactly text (case-sensitive); none otherwise.
std::optional<HTTPMethodType> httpMethodFromRawValue(std::string_view text);

}  // namespace qf
