#pragma once

// The send history: "history.plist" in the application's support folder, an
// XML property list keyed by the path of each sent movie (as text: a byte
// that is not UTF-8 is shown as U+FFFD, which XML can hold), whose value holds
// the "date" the entry was written and the tweet's address ("twitterUrl").
// A second send of the same movie replaces its entry; entries are never
// removed.
//
// Every window records through one process-wide serial queue, and every
// entry is added under the file's lock (shared_file.h), which another
// instance (in another session of the user) takes too: entries written at the
// same moment are all kept. The file is replaced atomically; a file that is a
// symbolic link is written where the link leads, and the link stays. The file
// is read as regular_file.h reads, never waiting on a pipe or a device. A file
// that cannot be read as a history (damaged, or no regular file) is moved
// aside (never overwritten) before a new one is started; one that cannot be
// opened (no permission, say) may be whole, and stays as it is, the entry
// unwritten.
//
// Threads: record() from any thread; the file is read and written on the
// history's own queue.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/core/property_value.h"

namespace qf {

class History {
public:
    History() = delete;

    static constexpr std::string_view fileName = "history.plist";

    // The file in the application's support folder; none without one.
    static std::optional<std::filesystem::path> location();

    // Adds (or replaces) the entry of sourcePath in file now, on the calling
    // thread, holding the file's lock from reading it to replacing it. A
    // file that exists but cannot be read as a dictionary is moved
    // to "<file>.corrupt-<UTC time>" first, with a line in the system log;
    // when it cannot be moved, or cannot be opened or read at all (no
    // permission, an I/O error), nothing is written. Each failure goes to the
    // system log once.
    static std::error_code addEntry(const std::filesystem::path& file, const std::string& sourcePath,
                                    const std::string& twitterUrl, PropertyValue::Date date);

    // A history's entries (read from file) as XML can hold them. An entry
    // that an earlier version wrote under a path XML cannot hold (one that is
    // not UTF-8) goes under the path as text (xmlText), unless an entry is
    // there already; one that cannot be written all the same is left out,
    // with a line in the system log, so that every other entry keeps being
    // saved.
    static PropertyValue::Dictionary writableEntries(const PropertyValue::Dictionary& stored,
                                                     const std::filesystem::path& file);

    // Adds the entry to the file at location() on the history's queue; a
    // failure is logged (addEntry says why) and otherwise ignored.
    static void record(std::string sourcePath, std::string twitterUrl, PropertyValue::Date date);

    // Returns once everything recorded so far is written.
    static void waitForPendingWrites();
};

}  // namespace qf
