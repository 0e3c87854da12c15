/*
 * Builds trees of files, folders and links under a root from short specs, then sets their
 * modification dates. Dates are set on the items themselves, never on the targets of links. The
 * contents of a tree are listed recursively as relative paths.
 */
#include "support/dated_items.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <fstream>
#include <stdexcept>

namespace qf::test {

namespace fs = std::filesystem;

void setModificationDate(const fs::path& item, std::chrono::system_clock::time_point when) {
    const auto since = when.time_since_epoch();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since);
    // The first entry is the access time, kept to whole seconds; the second is the modification
    // time, which keeps the nanoseconds.
    const timespec times[2] = {
        {seconds.count(), 0},
        {seconds.count(),
         static_cast<long>(std::chrono::duration_cast<std::chrono::nanoseconds>(since - seconds).count())}};
    // AT_SYMLINK_NOFOLLOW puts the date on a link itself rather than on its target.
    if (::utimensat(AT_FDCWD, item.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0) {
        throw std::runtime_error("cannot date " + item.string());
    }
}

void makeDatedItems(const fs::path& root,
                    const std::vector<std::pair<std::string, std::chrono::system_clock::time_point>>& items) {
    // This first pass only creates the items. A link gets its target text as written, and parent
    // folders are made as needed.
    for (const auto& [spec, date] : items) {
        const auto arrow = spec.find(" -> ");
        const fs::path item = root / spec.substr(0, arrow);
        fs::create_directories(item.parent_path());
        if (arrow != std::string::npos) {
            fs::create_symlink(spec.substr(arrow + 4), item);
        } else if (spec.ends_with('/')) {
            fs::create_directories(item);
        } else {
            std::ofstream(item) << "x";
        }
    }
    // Dating waits until everything exists, because adding an entry to a folder resets that
    // folder's date. A trailing "/" is dropped, and for a link only the name before " -> " is
    // dated.
    for (const auto& [spec, date] : items) {
        const std::string name = spec.substr(0, spec.find(" -> "));
        setModificationDate(root / (name.ends_with('/') ? name.substr(0, name.size() - 1) : name), date);
    }
}

std::set<std::string> folderContents(const fs::path& folder) {
    std::set<std::string> names;
    // The iterator does not descend into links to folders, so their contents are not listed.
    for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it) {
        names.insert(it->path().lexically_relative(folder).string());
    }
    return names;
}

}  // namespace qf::test
