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
// Every set or remove posts "NSUserDefaultsDidChangeNotification" (object: the
// UserDefaults*) on the writing thread, after the change is in place and no
// lock is held. All members may be called from any thread.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "platform/core/notification_center.h"
#include "platform/core/property_value.h"

namespace qf {

class UserDefaults {
public:
    static constexpr const char* didChangeNotification = "NSUserDefaultsDidChangeNotification";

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

    // Adds to the registration domain (later registrations win). Posts nothing.
    void registerDefaults(const PropertyValue::Dictionary& defaults);

    // Writes what a failed earlier write left unsaved; true when the file
    // holds every change.
    bool synchronize();

    // Both domains merged, the persistent one winning.
    PropertyValue::Dictionary dictionaryRepresentation() const;
    PropertyValue::Dictionary persistentDomain() const;

    const std::filesystem::path& file() const { return file_; }
    // Where an unreadable file found at start was moved, if one was.
    std::optional<std::filesystem::path> setAsideFile() const;

private:
    void load();
    void change(const std::string& key, std::optional<PropertyValue> value);
    // The persistent domain as it is written: without memoryOnly_.
    PropertyValue::Dictionary savedLocked() const;
    void persist(const PropertyValue::Dictionary& snapshot, std::uint64_t generation);

    const std::filesystem::path file_;
    NotificationCenter& center_;

    mutable std::mutex mutex_;
    PropertyValue::Dictionary persistent_;
    PropertyValue::Dictionary registered_;
    std::set<std::string> memoryOnly_;  // read from the file, but no XML can hold them
    std::uint64_t generation_ = 0;      // changes made
    bool writable_ = true;              // false when the file found must stay as it is
    std::optional<std::filesystem::path> setAside_;

    std::mutex writeMutex_;                // one file write at a time
    std::uint64_t writtenGeneration_ = 0;  // guarded by writeMutex_
};

}  // namespace qf
