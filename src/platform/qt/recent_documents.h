#pragma once

// The desktop's list of recently used documents: the freedesktop bookmark
// file ${XDG_DATA_HOME:-~/.local/share}/recently-used.xbel, which file
// managers and file dialogs show as "Recent". Adding a document records it
// (or freshens its entry) under this application, keeping every other
// application's entries as they were. The file is read and replaced
// atomically under its lock (shared_file.h), so that two instances adding
// documents at once keep both; a file that is a symbolic link is written where
// the link leads, and the link stays. A file that cannot be read as a
// bookmark list is left alone.
//
// Threads: any; the file is read and written in the call.

#include <filesystem>
#include <optional>
#include <string>

namespace qf {

class RecentDocuments {
public:
    RecentDocuments() = delete;

    static constexpr const char* applicationName = "Quillframe";
    static constexpr const char* applicationExec = "'quillframe' %u";

    // Whether the document is now listed.
    static bool add(const std::filesystem::path& document);

    // The bookmark file; none without a home folder.
    static std::optional<std::filesystem::path> storePath();
};

}  // namespace qf
