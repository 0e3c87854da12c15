#pragma once

// The video editor's share destination: a file in the user's
// share-destinations folder through which the editor offers Quillframe as a
// place to send a rendered movie. It is written from a template among the
// application's resources, with the application's location filled in wherever
// the template says "/Applications/Quillframe.app". The user-defaults flag
// "calledByFCPX" records that the editor has handed over a movie; from then on
// the file is no longer installed. Main thread.
//
// Failures print "Error writing fcpxdest" on standard output and are reported
// to the caller; the file is replaced atomically, so a failed install leaves
// the previous file (or none) in place.

#include <QString>

#include <filesystem>
#include <optional>
#include <string>

#include "platform/core/user_defaults.h"

namespace qf {

class ShareDestination {
public:
    static constexpr const char* calledByEditorKey = "calledByFCPX";
    static constexpr const char* fileName = "Quillframe.fcpxdest";
    static constexpr const char* placeholder = "/Applications/Quillframe.app";
    static constexpr const char* defaultTemplate = ":/share/Quillframe.fcpxdest";

    // ${XDG_DATA_HOME:-$HOME/.local/share}/ProApps/Share Destinations; nullopt
    // without a home.
    static std::optional<std::filesystem::path> defaultFolder();

    enum class Result {
        installed,
        skipped,  // the editor has already used it ("calledByFCPX" is true)
        failed,   // nothing new installed (a missing template prints nothing)
    };

    // templateFile: a resource (":/...") or file path; applicationPath: what
    // replaces the placeholder, written escaped for XML.
    ShareDestination(std::filesystem::path folder, std::string applicationPath,
                     QString templateFile = QString::fromLatin1(defaultTemplate));

    // Installs the file unless defaults (may be null) say the editor has used it.
    Result copy(const UserDefaults* defaults) const;
    // Deletes the file when there is one; false when that failed.
    bool remove() const;

    std::filesystem::path file() const { return folder_ / fileName; }

private:
    std::filesystem::path folder_;
    std::string applicationPath_;
    QString templateFile_;
};

// text with &, <, >, " and ' written as XML entities; nullopt when it holds a
// character XML cannot carry (a control character other than tab, LF or CR).
std::optional<std::string> xmlEscaped(std::string_view text);

}  // namespace qf
