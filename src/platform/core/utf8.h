#pragma once

#include <string>
#include <string_view>

namespace qf {

// The text with every ill-formed UTF-8 sequence replaced by U+FFFD.
std::string validUTF8(std::string_view bytes);

// Whether the bytes are well-formed UTF-8 throughout (validUTF8 would leave
// them as they are).
bool isValidUTF8(std::string_view bytes);

// Whether the bytes are text an XML 1.0 document can hold: well-formed UTF-8
// of characters XML allows, which leaves out U+0000 and the other C0 control
// characters but tab, line feed and carriage return, and U+FFFE and U+FFFF
// (UTF-8 holds no surrogates).
bool isXMLText(std::string_view bytes);

// The text as XML 1.0 can hold it: each byte of an ill-formed UTF-8 sequence
// (as validUTF8 replaces them) and each character isXMLText leaves out
// replaced by U+FFFD.
std::string xmlText(std::string_view bytes);

}  // namespace qf
