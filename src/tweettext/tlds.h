#pragma once

#include <span>
#include <string_view>

// The top-level domains that URL detection accepts, in the order the URL
// patterns try them. Generated from the Public Suffix List by
// tools/generate-tlds into tlds.cpp.
namespace qf::tlds {

// Latin-script names alphabetically, then other scripts, then "onion".
std::span<const std::u16string_view> generic();

// Two-letter ASCII codes alphabetically, then names in other scripts.
std::span<const std::u16string_view> countryCode();

}  // namespace qf::tlds
