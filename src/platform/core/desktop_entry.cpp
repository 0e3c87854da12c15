/*
 * Decides at launch whether the user's applications folder needs an entry of the launch's own,
 * then writes or removes it. provideLaunchEntry reads the user's entry (at most entrySizeLimit
 * bytes) and looks for an entry of the same name in the other folders of applicationEntryFolders.
 * Only then does it build text with launchEntryText, which copies the installed entry line by line
 * and swaps in the Exec, TryExec and marker lines made by execValueFor and stringValue.
 * writtenByLaunch reads the marker back with the same linesOf and isKeyLine scan.
 */
#include "platform/core/desktop_entry.h"

#include <cstdlib>
#include <cstring>

#include "platform/core/atomic_file.h"
#include "platform/core/locations.h"
#include "platform/core/regular_file.h"
#include "platform/core/utf8.h"

namespace qf {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view entryGroup = "[Desktop Entry]";
constexpr std::string_view defaultDataFolders = "/usr/local/share:/usr/share";
// The characters that make an Exec argument need quotes, and of them those
// that need a backslash inside the quotes.
constexpr const char* reservedInExec = " \t\n\"'\\><~|&;$*?#()`";
constexpr const char* escapedInQuotes = "\"`$\\";
// Entries are read by every user's desktop; only their owner writes them.
constexpr unsigned entryMode = 0644;
// A longer entry is none the launch wrote, and is left alone unread.
constexpr std::size_t entrySizeLimit = 1 << 20;

bool hasControlCharacter(std::string_view text) {
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) return true;
    }
    return false;
}

// A value of the type string: every backslash doubled (the text holds no
// control characters, the only other characters the type escapes).
std::string stringValue(std::string_view text) {
    std::string value;
    for (const char c : text) {
        if (c == '\\') value.push_back('\\');
        value.push_back(c);
    }
    return value;
}

std::vector<std::string_view> linesOf(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const auto end = text.find('\n');
        lines.push_back(text.substr(0, end));
        // Text that ends in a newline gives no empty last line, and empty text gives no lines at
        // all. A carriage return stays part of its line.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    }
    return lines;
}

bool isKeyLine(std::string_view line, std::string_view key) {
    // The key must be followed directly by '=': "Exec = x" and "ExecX=x" do not match "Exec",
    // while "Exec=" with an empty value does.
    return line.size() > key.size() && line.starts_with(key) && line[key.size()] == '=';
}

// Whether the entry's text holds launchEntryKey=true in its main group.
bool writtenByLaunch(std::string_view text) {
    bool inEntryGroup = false;
    for (const std::string_view line : linesOf(text)) {
        if (line.starts_with('[')) {
            inEntryGroup = line == entryGroup;
        } else if (inEntryGroup && isKeyLine(line, launchEntryKey)) {
            // The first marker line of the main group decides, and its value must be exactly true;
            // "true " with a trailing space reads as not written by the launch.
            return line.substr(launchEntryKey.size() + 1) == "true";
        }
    }
    return false;
}

}  // namespace

std::vector<fs::path> applicationEntryFolders() {
    std::vector<fs::path> folders;
    if (const auto data = userApplicationSupportDirectory()) folders.push_back(*data / "applications");
    const char* variable = std::getenv("XDG_DATA_DIRS");
    std::string_view list = variable != nullptr && *variable != '\0' ? variable : defaultDataFolders;
    while (!list.empty()) {
        const auto colon = list.find(':');
        const fs::path folder(list.substr(0, colon));
        if (folder.is_absolute()) folders.push_back(folder / "applications");
        list = colon == std::string_view::npos ? std::string_view() : list.substr(colon + 1);
    }
    return folders;
}

std::optional<std::string> execValueFor(const fs::path& executable) {
    const std::string& path = executable.native();
    if (!executable.is_absolute() || !isValidUTF8(path) || hasControlCharacter(path)) return std::nullopt;
    // Example: /opt/my app/run holds a space, so it is wrapped in double quotes; /usr/bin/run has
    // none of these characters and stays bare.
    const bool quoted = path.find_first_of(reservedInExec) != std::string::npos;
    std::string argument = quoted ? "\"" : "";
    for (const char c : path) {
        if (c == '%') {
            // A percent sign is doubled even in an unquoted path, so /a%b becomes /a%%b and the
            // appended %U stays the only single one.
            argument += "%%";
            continue;
        }
        if (quoted && std::strchr(escapedInQuotes, c) != nullptr) argument.push_back('\\');
        argument.push_back(c);
    }
    if (quoted) argument.push_back('"');
    // Escaping has two layers: inside quotes /a$b becomes /a\$b, and stringValue then doubles that
    // backslash for the file's string type.
    return stringValue(argument) + " %U";
}

std::optional<std::string> launchEntryText(std::string_view installedEntry, const fs::path& executable) {
    const auto exec = execValueFor(executable);
    if (!exec) return std::nullopt;
    // TryExec names the plain path, escaped only for the string type, without the quotes or the
    // percent doubling of Exec.
    const std::string ownLines = "Exec=" + *exec + "\nTryExec=" + stringValue(executable.native()) + "\n" +
                                 std::string(launchEntryKey) + "=true\n";
    std::string text;
    bool inEntryGroup = false;
    bool placed = false;
    for (const std::string_view line : linesOf(installedEntry)) {
        if (line.starts_with('[')) {
            // Leaving the main group without having met an Exec line puts the launch's lines at
            // the end of that group, before the next header.
            if (inEntryGroup && !placed) {
                text += ownLines;
                placed = true;
            }
            inEntryGroup = line == entryGroup;
        } else if (inEntryGroup && (isKeyLine(line, "TryExec") || isKeyLine(line, launchEntryKey))) {
            continue;
        } else if (inEntryGroup && isKeyLine(line, "Exec")) {
            text += ownLines;
            placed = true;
            continue;
        }
        text.append(line).push_back('\n');
    }
    if (!placed) {
        // With no main group at all, one is appended at the end, and lines before the first header
        // are copied unchanged. An empty installedEntry therefore gives just the header followed
        // by ownLines.
        if (!inEntryGroup) text.append(entryGroup).push_back('\n');
        text += ownLines;
    }
    return text;
}

LaunchEntry provideLaunchEntry(std::string_view desktopId, std::string_view installedEntry,
                               const fs::path& executable, std::error_code& error) {
    error.clear();
    const auto data = userApplicationSupportDirectory();
    if (!data) {
        error = std::make_error_code(std::errc::no_such_file_or_directory);
        return LaunchEntry::failed;
    }
    const fs::path userFolder = *data / "applications";
    const fs::path userEntry = userFolder / desktopId;

    bool installedElsewhere = false;
    for (const fs::path& folder : applicationEntryFolders()) {
        std::error_code ignored;
        if (folder != userFolder && fs::is_regular_file(folder / desktopId, ignored))
            installedElsewhere = true;
    }

    std::error_code readError;
    const auto existing = readWholeFile(userEntry, readError, entrySizeLimit);
    // An entry in the user's folder without the marker is the user's own or an installed one, and
    // is never touched.
    if (existing && !writtenByLaunch(*existing)) return LaunchEntry::installed;
    if (installedElsewhere) {
        if (!existing) return LaunchEntry::installed;
        // remove returns false without an error when the file is already gone, which counts as
        // installed; only a real error fails.
        if (!fs::remove(userEntry, error)) return error ? LaunchEntry::failed : LaunchEntry::installed;
        return LaunchEntry::removed;
    }
    if (!existing && readFailureOf(readError) != ReadFailure::missing) {
        error = readError;  // something is there that cannot be read (a pipe, say): left alone
        return LaunchEntry::failed;
    }

    const auto wanted = launchEntryText(installedEntry, executable);
    if (!wanted) {
        error = std::make_error_code(std::errc::invalid_argument);
        return LaunchEntry::failed;
    }
    // A matching entry already on disk skips the write. A missing entry never compares equal,
    // since existing is then empty.
    if (existing == wanted) return LaunchEntry::current;
    error = createPrivateDirectories(userFolder, 0700);
    if (!error) error = writeFileAtomically(userEntry, *wanted, entryMode);
    return error ? LaunchEntry::failed : LaunchEntry::written;
}

}  // namespace qf
