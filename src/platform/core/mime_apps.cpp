/*
 * Edits the user's mimeapps.list so that one desktop entry becomes a MIME type's default.
 * setDefaultApplication reads the file behind any link, splits it into lines and finds the type's
 * entry in the first [Default Applications] group, or the place to add one. It rewrites that
 * single line with preferring, then writes the whole text back atomically, and only when it
 * differs. trimmed and linesOf do the parsing, and nothing is kept between calls.
 */
#include "platform/core/mime_apps.h"

#include <algorithm>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "platform/core/atomic_file.h"
#include "platform/core/locations.h"
#include "platform/core/regular_file.h"
#include "platform/core/shared_file.h"

namespace qf {
namespace {

constexpr std::string_view defaultsGroup = "[Default Applications]";
// A longer list is left alone unread. Every MIME type the shared database
// knows, named with a few applications in each of the list's groups, takes a
// few hundred kilobytes.
constexpr std::size_t listSizeLimit = std::size_t{1} << 20;

// Strips spaces, tabs and carriage returns at both ends, so lines ending in CRLF and indented keys
// still match; all-blank text gives an empty view.
std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// Splits at each newline without keeping it; text ending in a newline yields no empty last line,
// while blank lines inside stay as empty strings.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        auto end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.emplace_back(text, start, end - start);
        start = end + 1;
    }
    return lines;
}

// "id;" for desktopId, then the other identifiers of an existing value.
std::string preferring(std::string_view desktopId, std::string_view existing) {
    // desktopId goes into seen first, so a later copy of it in existing is dropped, as are empty
    // items: "x" with "a;x;;b" gives "x;a;b;".
    std::string value = std::string(desktopId) + ";";
    std::vector<std::string_view> seen{desktopId};
    while (!existing.empty()) {
        const auto semicolon = existing.find(';');
        const std::string_view id = trimmed(existing.substr(0, semicolon));
        existing = semicolon == std::string_view::npos ? std::string_view() : existing.substr(semicolon + 1);
        if (id.empty() || std::find(seen.begin(), seen.end(), id) != seen.end()) continue;
        seen.push_back(id);
        value.append(id).append(";");
    }
    return value;
}

}  // namespace

std::optional<std::filesystem::path> userMimeAppsList() {
    auto config = userConfigDirectory();
    if (!config) return std::nullopt;
    return *config / "mimeapps.list";
}

std::error_code setDefaultApplication(const std::filesystem::path& listPath, std::string_view mimeType,
                                      std::string_view desktopId) {
    // Writing to the link's target leaves the link in place, and the read and the mode lookup
    // below use that target too.
    const std::filesystem::path list = linkTarget(listPath);
    std::error_code error;
    const std::optional<std::string> read = readWholeFile(list, error, listSizeLimit);
    // Anything there that is not read (no regular file, too long, not ours
    // to read) is left as it is.
    if (!read && readFailureOf(error) != ReadFailure::missing) return error;
    const bool existed = read.has_value();
    const std::string text = read.value_or(std::string());

    std::vector<std::string> lines = linesOf(text);
    const std::string prefix = std::string(mimeType);
    auto group = lines.end();
    auto entry = lines.end();
    for (auto line = lines.begin(); line != lines.end(); ++line) {
        const std::string_view content = trimmed(*line);
        if (content.starts_with('[')) {
            // Only the first defaults group is searched: the next header ends it, and a later
            // group with the same name is never looked at.
            if (group != lines.end()) break;  // the end of the first defaults group
            if (content == defaultsGroup) group = line;
            continue;
        }
        if (group == lines.end()) continue;
        const auto equals = content.find('=');
        // Keys are compared trimmed, so "image/png = a;" matches image/png.
        if (equals != std::string_view::npos && trimmed(content.substr(0, equals)) == mimeType) {
            entry = line;
            break;
        }
    }
    if (entry != lines.end()) {
        // The old value is everything after the first "=" of the trimmed line.
        const std::string_view existing = trimmed(*entry).substr(trimmed(*entry).find('=') + 1);
        *entry = prefix + "=" + preferring(desktopId, existing);
    } else if (group != lines.end()) {
        // A new entry goes directly under the group header, ahead of the group's other entries.
        lines.insert(group + 1, prefix + "=" + preferring(desktopId, {}));
    } else {
        // A blank line separates the appended group from non-blank text above it.
        if (!lines.empty() && !trimmed(lines.back()).empty()) lines.emplace_back();
        lines.emplace_back(defaultsGroup);
        lines.push_back(prefix + "=" + preferring(desktopId, {}));
    }

    std::string written;
    // Every line gets a newline, so a file without a final newline is rewritten with one even when
    // nothing else changes.
    for (const auto& line : lines) written.append(line).append("\n");
    if (existed && written == text) return {};  // the file says so already

    unsigned mode = 0644;
    struct stat info {};
    // Only the existing file's permission bits carry over; a new file gets 0644.
    if (existed && ::stat(list.c_str(), &info) == 0) mode = info.st_mode & 07777;
    // Creates the list's folder when it is missing, so the first write succeeds.
    if (auto made = createPrivateDirectories(list.parent_path(), 0700)) return made;
    return writeFileAtomically(list, written, mode);
}

}  // namespace qf
