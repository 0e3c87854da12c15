#pragma once

// The offer to move the application into the system's applications folder
// belongs to platforms where an application is a folder the user drags
// around. Here the package manager (or `cmake --install`) puts it in place,
// so there is nothing to offer.

namespace qf {

inline void moveToApplicationsFolderIfNecessary() {}

}  // namespace qf
