#pragma once

// What the shell keeps in the temporary home (the settings, the container,
// the application's folder, the share destination, the user's default
// applications), gone before each test that derives from it, so that every
// such test launches as the first launch of a new user whatever ran before.

#include <filesystem>

#include "support/temp_home.h"

namespace qf::test {

class FreshShellState {
protected:
    FreshShellState() {
        for (const char* item : {"config/com.brindlewick.quillframe.plist", "config/mimeapps.list",
                                 "data/K7QWR2MPX4.com.brindlewick.quillFrame",
                                 "data/com.brindlewick.quillframe", "data/ProApps"}) {
            std::filesystem::remove_all(TempHome::path() / item);
        }
    }
};

}  // namespace qf::test
