#pragma once

// User defaults: the application's settings, as typed values under text keys.
//
// Two domains are searched, in order: the persistent domain (stored in a file)
// and the registration domain (defaults registered at start-up, never stored).
// The typed readers convert as the platform does; see each reader.
//
// The persistent domain lives in an XML property list, by default
// ${XDG_CONFIG_HOME:-$HOME/.config}/com.brindlewick.quillframe.plist. Every
// change is written through at once, atomically, with mode 0600. The file is
// read as regular_file.h reads, never waiting on a pipe or a device. A file
// that cannot be read as a dictionary (damaged, larger than 16 MiB, or no
// regular file at all) is moved aside to "<file>.corrupt-<UTC time>" (never
// overwritten, never deleted) and reading starts empty; when it cannot be
// moved aside, nothing is written over it. A file that cannot be opened or
// read (no permission, an I/O error) may be whole: it stays as it is, reading
// starts empty and nothing is written over it. Each case goes to the system
// log.
//
// A value XML cannot hold (a string or key holding U+0000 or another control
// character but tab, line feed and carriage return, U+FFFE, U+FFFF or bytes
// that are not UTF-8, or nesting deeper than a property list may) is refused
// by set, with a line in the system log. One read from the file (a binary
// list holds such text, in ASCII or UTF-16 form) stays readable, with a line
// in the system log, but is left out of what is written, so every other
// setting keeps being saved; a later set or remove of its key ends that. An
// entry of a binary file whose key holds U+0000 is left out as the file is
// read (see property_list.h), and the rest is read.
//
// Two instances of the application (one in each session of the user) share
// the file, and neither loses the other's changes: each change holds the
// file's lock (shared_file.h) while it reads the file again, applies only its
// own key to what the file holds and writes the result, which becomes this
// instance's values too. update() edits a value (a list, say) as the file
// holds it at that moment. refresh() takes in what another process wrote since
// the file was last read or written here; a file behind a symbolic link is
// read and written where the link leads, and the link stays. What the file
// has become meanwhile is judged as at start: a file that cannot be opened
// stops the writing (the change stays in memory), and a damaged one, or one
// that is no regular file, is moved aside first.
//
// Every set, remove or update posts "NSUserDefaultsDidChangeNotification"
// (object: the UserDefaults*) on the writing thread, after the change is in
// place and no lock is held; so does a refresh (or a change) that took in
// changes another process made, with those changes in the userInfo entry
// changesElsewhereKey. All members may be called from any thread.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "platform/core/notification_center.h"
#include "platform/core/property_value.h"
#include "platform/core/shared_file.h"

namespace qf {

class UserDefaults {
public:
    static constexpr const char* didChangeNotification = "NSUserDefaultsDidChangeNotification";

    // What another process changed under one key: the value before and after
    // (none for a missing value).
    struct ChangeElsewhere {
        std::optional<PropertyValue> before;
        std::optional<PropertyValue> after;
        friend bool operator==(const ChangeElsewhere&, const ChangeElsewhere&) = default;
    };
    using ChangesElsewhere = std::map<std::string, ChangeElsewhere>;
    // The userInfo entry (a ChangesElsewhere) of a change notification that
    // took in changes another process made.
    static constexpr const char* changesElsewhereKey = "changesElsewhere";

    // Gives a key's new value from its value now (nullptr for none); none
    // removes the key. It runs with the defaults locked: it must not use them.
    using Edit = std::function<std::optional<PropertyValue>(const PropertyValue* stored)>;

    // The standard user defaults of the process, on the default file, posting
    // to the default notification centre. Created on first use.
    static std::shared_ptr<UserDefaults> standard();
    // ${XDG_CONFIG_HOME:-$HOME/.config}/com.brindlewick.quillframe.plist; empty
    // when there is no home.
    static std::filesystem::path standardFile();

    // Settings stored in file (an empty path keeps them in memory only).
    explicit UserDefaults(std::filesystem::path file,
                          NotificationCenter& center = NotificationCenter::defaultCenter());
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    // The value under key, from the persistent domain, else the registration domain.
    std::optional<PropertyValue> objectForKey(const std::string& key) const;
    // A string as it is; an integer or real as its decimal text; a Boolean as
    // "1" or "0"; anything else or nothing: nullopt.
    std::optional<std::string> stringForKey(const std::string& key) const;
    // An integer; a real truncated toward zero (clamped); a Boolean as 1 or 0;
    // a string's leading decimal integer ("42abc" → 42, "3.7" → 3); otherwise 0.
    std::int64_t integerForKey(const std::string& key) const;
    // A real or integer; a Boolean as 1 or 0; a string's leading number; otherwise 0.
    double doubleForKey(const std::string& key) const;
    // A Boolean; a number other than 0; a string "YES" or "true" (any case) or
    // whose leading integer is not 0; otherwise false.
    bool boolForKey(const std::string& key) const;
    std::optional<PropertyValue::Array> arrayForKey(const std::string& key) const;
    std::optional<PropertyValue::Dictionary> dictionaryForKey(const std::string& key) const;
    std::optional<PropertyValue::Data> dataForKey(const std::string& key) const;

    void set(const std::string& key, PropertyValue value);
    void removeObject(const std::string& key);
    // Sets (or removes) key to what edit makes of the value the file holds
    // now, read again under the file's lock, so that what another process
    // stored there meanwhile is edited rather than replaced. A value XML
    // cannot hold is refused, as by set.
    void update(const std::string& key, const Edit& edit);

    // Reads the file again when it has changed since it was last read or
    // written here, and takes in what another process changed (this
    // instance's unsaved changes stay); posts when something changed.
    void refresh();

    // Adds to the registration domain (later registrations win). Posts nothing.
    void registerDefaults(const PropertyValue::Dictionary& defaults);

    // Writes what a failed earlier write left unsaved (each key this instance
    // changed, over what the file holds now); true when the file holds every
    // change.
    bool synchronize();

    // Both domains merged, the persistent one winning.
    PropertyValue::Dictionary dictionaryRepresentation() const;
    PropertyValue::Dictionary persistentDomain() const;

    const std::filesystem::path& file() const { return file_; }
    // Where an unreadable file found at start was moved, if one was.
    std::optional<std::filesystem::path> setAsideFile() const;

private:
    // What a file looked like when it was read or written: a replaced or
    // changed file differs.
    struct Stamp {
        bool exists = false;
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
        std::int64_t size = 0;
        std::int64_t modified = 0;  // nanoseconds
        std::int64_t changed = 0;   // nanoseconds
        friend bool operator==(const Stamp&, const Stamp&) = default;
    };
    static std::optional<Stamp> stampOf(const std::filesystem::path& file);
    static constexpr unsigned fileMode = 0600;
    static void logRefused(const std::string& key);
    static void logMemoryOnly(const std::string& key, const std::filesystem::path& file);

    void load();
    // Moves the file that cannot be read as a dictionary aside (see load);
    // false when it stays, and nothing is written any more.
    bool setAsideUnusable(const std::string& why);
    // The file written, links followed; none when changes stay in memory.
    std::optional<std::filesystem::path> storedFile() const;
    // Reads the stored file again and takes in what it holds (fileMutex_
    // held). A file that has become unreadable is judged as load judges it:
    // before a write (forWriting) a damaged one is set aside, and this
    // instance's settings are written anew; nullopt when the file must stay
    // as it is, and nothing may be written.
    std::optional<ChangesElsewhere> readAgain(const std::filesystem::path& target, bool forWriting);
    // Before a write: takes the file's lock (into lock), then reads it again.
    std::optional<ChangesElsewhere> lockAndReadAgain(const std::filesystem::path& target,
                                                     std::optional<SharedFileLock>& lock);
    // Makes disk the persistent domain, keeping unsaved_ and memoryOnly_ (mutex_ held).
    ChangesElsewhere takeInLocked(const PropertyValue::Dictionary& disk);
    // Writes the persistent domain over the file (fileMutex_ and the file's lock held).
    void saveTo(const std::filesystem::path& target);
    // The persistent domain as it is written: without memoryOnly_.
    PropertyValue::Dictionary savedLocked() const;
    void postChange(const ChangesElsewhere& elsewhere);

    const std::filesystem::path file_;
    NotificationCenter& center_;

    mutable std::mutex mutex_;
    PropertyValue::Dictionary persistent_;
    PropertyValue::Dictionary registered_;
    std::set<std::string> memoryOnly_;  // read from the file, but no XML can hold them
    std::set<std::string> unsaved_;     // changed here, and not in the file yet
    bool writable_ = true;              // false when the file found must stay as it is
    std::optional<std::filesystem::path> setAside_;

    std::mutex fileMutex_;  // one reading or writing of the file at a time
    std::optional<Stamp>
        readStamp_;  // guarded by fileMutex_: the file as last read or written; none: unknown
};

}  // namespace qf
