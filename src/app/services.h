#pragma once

// Services: where the application's temporary files go, what a new
// temporary file is called, where the application keeps its own files, and
// whether a file is a movie. No state; any thread.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/core/locations.h"

namespace qf {

class Services {
public:
    Services() = delete;

    // The folder inside the user's application-support folder.
    static constexpr std::string_view applicationSupportFolderName = applicationFolderName;

    // This instance's own folder in the application's temporary folder (or
    // beside it, where another user took its name in the shared $TMPDIR),
    // private to the user (mode 0700, in $XDG_RUNTIME_DIR, else in $TMPDIR:
    // instanceTemporaryDirectory in platform/core/instance_folder.h), locked
    // while the process runs so that no other launch's clean-up removes it;
    // none when it cannot be made. Transcoded movies and the movies the video
    // editor renders go there.
    static std::optional<std::filesystem::path> tempDirURL();

    // The temporary folder with name appended, or with a new UUID string when
    // no name is given. Nothing is created on disk; none when there is no
    // temporary folder.
    static std::optional<std::filesystem::path> tempURL(
        const std::optional<std::string>& name = std::nullopt);

    // The application's folder in the user's application-support folder,
    // created (with any missing parent) when it does not exist. A failed
    // creation prints "Error creating application suport folder" and the
    // path is returned all the same. None only when there is no
    // application-support folder at all.
    static std::optional<std::filesystem::path> appSupportUrl();

    // True when path names a regular file (or a link to one) whose MIME type
    // is a video type or inherits from one: by its name, and by its content
    // where the name does not tell. Never waits: a folder, a pipe, a device or
    // a socket is no movie and is not opened. Every failure gives false.
    static bool isAcceptibleFileType(const std::filesystem::path& path);
};

}  // namespace qf
