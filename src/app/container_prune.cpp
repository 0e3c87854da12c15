/*
 * Prunes the container by sweeping it with the cut-off as the test and keeping the history file at
 * its top; a folder with any other name is left untouched.
 */
#include "app/container_prune.h"

#include "app/folder_sweep.h"
#include "app/migration.h"
#include "platform/core/locations.h"

namespace qf {

void pruneContainer(const std::filesystem::path& container, std::chrono::system_clock::time_point cutoff) {
    if (container.filename() != applicationGroupIdentifier) return;
    sweepFolder(
        container, [cutoff](const struct stat& item) { return modificationDate(item) < cutoff; },
        historyFileName);
}

}  // namespace qf
