#include "app/shared_defaults.h"

#include <mutex>

#include "platform/core/property_list.h"
#include "platform/core/system_log.h"

namespace qf {

std::error_code updateSharedDefaults(const std::filesystem::path& container, const UserDefaults* defaults) {
    // The snapshot is taken under the lock, so the last file written holds the
    // latest values even when two threads change the defaults at once.
    static std::mutex writing;
    const std::lock_guard lock(writing);
    PropertyValue::Dictionary shared;
    // A value read from a binary settings file may hold what XML cannot (the
    // defaults keep it in memory only): it stays out, and the other is written.
    auto mirror = [&shared](const char* key, PropertyValue value) {
        if (isWritableDictionaryEntry(key, value)) shared.emplace(key, std::move(value));
    };
    if (defaults != nullptr) {
        if (auto accounts = defaults->arrayForKey("accounts")) mirror("accounts", std::move(*accounts));
        if (auto last = defaults->stringForKey("lastAccount")) mirror("lastAccount", std::move(*last));
    }
    // It carries the accounts' tokens: readable by the user alone, as the defaults are.
    const std::filesystem::path file = container / sharedDefaultsFileName;
    const std::error_code error = writePropertyList(file, PropertyValue(std::move(shared)), 0600);
    if (error) systemLog("Shared defaults could not be saved to " + file.string() + ": " + error.message());
    return error;
}

}  // namespace qf
