#pragma once

// The shared defaults file: "defaults.plist" at the top of the
// application-group container, an XML property list that mirrors the account
// list ("accounts", when the defaults hold an array there) and the last chosen
// account ("lastAccount", when they hold a string), mode 0600; a value XML
// cannot hold (text holding U+0000 or another control character, or bytes
// that are not UTF-8, read from a binary settings file) is left out. Other
// programs of the application group read it; the application never does.

#include <filesystem>
#include <system_error>

#include "platform/core/user_defaults.h"

namespace qf {

inline constexpr const char* sharedDefaultsFileName = "defaults.plist";

// Rewrites the whole file from defaults (null: a file with neither key),
// atomically. Writes from several threads leave the file of the latest call.
// A failed write goes to the system log too.
std::error_code updateSharedDefaults(const std::filesystem::path& container, const UserDefaults* defaults);

}  // namespace qf
