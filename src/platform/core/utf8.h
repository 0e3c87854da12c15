#pragma once

#include <string>
#include <string_view>

namespace qf {

// The text with every ill-formed UTF-8 sequence replaced by U+FFFD.
std::string validUTF8(std::string_view bytes);

// Whether the bytes are well-formed UTF-8 throughout (validUTF8 would leave
// them as they are).
bool isValidUTF8(std::string_view bytes);

}  // namespace qf
