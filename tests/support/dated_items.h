#pragma once

// Folders of files, links and folders with the modification dates a test
// gives them, for the launch's clean-ups.

#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace qf::test {

// Sets an item's own modification date (a link's, not its target's).
void setModificationDate(const std::filesystem::path& item, std::chrono::system_clock::time_point when);

// Makes the items below root (a trailing "/" makes a folder; "name -> target"
// a link), then dates them all, so that making an item never changes a date
// set before.
void makeDatedItems(const std::filesystem::path& root,
                    const std::vector<std::pair<std::string, std::chrono::system_clock::time_point>>& items);

// Everything below folder, as relative paths, links not followed.
std::set<std::string> folderContents(const std::filesystem::path& folder);

}  // namespace qf::test
