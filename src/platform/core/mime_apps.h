#pragma once

// The user's default applications, as freedesktop desktops keep them: the
// "[Default Applications]" group of mimeapps.list, where each MIME type (a URL
// scheme is the type "x-scheme-handler/<scheme>") names desktop-entry
// identifiers in order of preference.

#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>

namespace qf {

// ${XDG_CONFIG_HOME:-$HOME/.config}/mimeapps.list; nullopt without a home.
std::optional<std::filesystem::path> userMimeAppsList();

// Makes desktopId the default application for mimeType in the list file: it
// goes first in the type's entry, ahead of the applications the entry already
// names (each kept once, in their order). Every other line of the file stays
// as it was. The file (and its folder) is created when missing and replaced
// atomically, and only when its text changes; an existing file keeps its
// permissions. When the list is a symbolic link, the file it leads to is the
// one written, and the link stays. The list is read as regular_file.h reads,
// never waiting on a pipe or a device: what cannot be read (no regular file,
// more than 1 MiB, no permission) is left as it is, and its error returned.
std::error_code setDefaultApplication(const std::filesystem::path& listPath, std::string_view mimeType,
                                      std::string_view desktopId);

}  // namespace qf
