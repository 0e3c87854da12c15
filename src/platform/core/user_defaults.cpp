/*
 * Implements the reading side of the settings store: the shared standard instance, loading the
 * file at construction, setting aside a file that cannot be used, and the typed readers. Every
 * reader goes through objectForKey, which takes mutex_ and searches the persistent domain before
 * the registered one. The readers then convert between value kinds with the helpers at the top.
 * set and removeObject only phrase their change as an edit and hand it to update. A file that must
 * stay untouched clears writable_, which later writers consult before touching the file.
 */
#include "platform/core/user_defaults.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>

#include <sys/stat.h>

#include "platform/core/ascii.h"
#include "platform/core/atomic_file.h"
#include "platform/core/locations.h"
#include "platform/core/property_list.h"
#include "platform/core/regular_file.h"
#include "platform/core/shared_file.h"
#include "platform/core/system_log.h"

namespace qf {
namespace {

constexpr const char* kFileName = "com.brindlewick.quillframe.plist";

// Strips the six C-locale white-space characters from the front only; trailing text is left for
// the caller to ignore.
std::string_view skipSpace(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\n' ||
                             text.front() == '\r' || text.front() == '\f' || text.front() == '\v')) {
        text.remove_prefix(1);
    }
    return text;
}

// The leading decimal integer of a text, as the platform reads it: leading
// white space, an optional sign, digits; clamped on overflow; 0 when none.
std::int64_t leadingInteger(std::string_view text) {
    text = skipSpace(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    std::uint64_t magnitude = 0;
    bool overflow = false;
    // limit + 1 is 2^63, so magnitude may reach 2^63 exactly; that is the size of INT64_MIN, which
    // the negative branch needs.
    constexpr auto limit = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    for (char c : text) {
        if (c < '0' || c > '9') {
            break;
        }
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Stops before magnitude * 10 + digit passes 2^63. Example: at 922337203685477580, digit 8
        // passes because (2^63 - 8) / 10 equals it, giving 2^63; digit 9 gives 922337203685477579
        // and sets overflow.
        if (magnitude > (limit + 1 - digit) / 10) {
            overflow = true;
            break;
        }
        magnitude = magnitude * 10 + digit;
    }
    if (negative) {
        // 2^63 cannot be negated as an int64, so "-9223372036854775808" also lands here and yields
        // the exact minimum.
        if (overflow || magnitude > limit) {
            return std::numeric_limits<std::int64_t>::min();
        }
        return -static_cast<std::int64_t>(magnitude);
    }
    if (overflow || magnitude > limit) {
        return std::numeric_limits<std::int64_t>::max();
    }
    return static_cast<std::int64_t>(magnitude);
}

// The leading number of a text (locale-independent); 0 when none.
double leadingDouble(std::string_view text) {
    text = skipSpace(text);
    // from_chars rejects a leading '+', though it accepts '-', so only '+' is removed here.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
    }
    double value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    if (result.ec == std::errc::result_out_of_range) {
        // from_chars leaves value untouched: give the platform's ±infinity or 0.
        const bool negative = !text.empty() && text.front() == '-';
        std::string_view digits = text.substr(negative ? 1 : 0);
        const auto exponent = digits.find_first_of("eE");
        // An out-of-range text with a negative exponent underflowed. For example, "1e-400" gives
        // 0.0 and "-1e400" gives -infinity.
        const bool tiny =
            exponent != std::string_view::npos && exponent + 1 < digits.size() && digits[exponent + 1] == '-';
        if (tiny) {
            return negative ? -0.0 : 0.0;
        }
        return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    }
    // Text after the number is ignored ("3.5kg" gives 3.5); text with no number at its front gives
    // 0.
    return result.ec == std::errc() ? value : 0.0;
}

std::int64_t truncatedInteger(double value) {
    if (std::isnan(value)) {
        return 0;
    }
    // 9223372036854775808.0 is 2^63, the first double above the int64 range; casting it or
    // anything larger is undefined behaviour, hence the clamp.
    if (value >= 9223372036854775808.0) {
        return std::numeric_limits<std::int64_t>::max();
    }
    // -2^63 is itself representable, so only values below it are clamped.
    if (value < -9223372036854775808.0) {
        return std::numeric_limits<std::int64_t>::min();
    }
    return static_cast<std::int64_t>(value);
}

// to_chars with no format gives the shortest text that reads back to the same double, such as
// "0.1" for 0.1.
std::string shortestText(double value) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

}  // namespace

void UserDefaults::logRefused(const std::string& key) {
    systemLog("User defaults: the value of \"" + loggable(key) +
              "\" cannot be saved (text XML cannot hold, such as U+0000, another control character or "
              "bytes that are not UTF-8, or nested too deep); it was not set");
}

void UserDefaults::logMemoryOnly(const std::string& key, const std::filesystem::path& file) {
    systemLog("User defaults: the value of \"" + loggable(key) + "\" in " + file.string() +
              " cannot be saved again; it is kept in memory only");
}

std::filesystem::path UserDefaults::standardFile() {
    auto folder = userConfigDirectory();
    // An empty path makes the instance keep its settings in memory only, since the constructor and
    // load skip an empty file_.
    return folder ? *folder / kFileName : std::filesystem::path();
}

namespace {

// Constant-initialised, so the standard defaults outlive the dispatch machinery
// that a task still running at exit may use them from.
constinit std::mutex gStandardMutex;
constinit std::shared_ptr<UserDefaults> gStandard;

}  // namespace

// The first caller creates the instance; every later caller gets the same one, which is never
// released.
std::shared_ptr<UserDefaults> UserDefaults::standard() {
    std::lock_guard lock(gStandardMutex);
    if (!gStandard) {
        gStandard = std::make_shared<UserDefaults>(standardFile());
    }
    return gStandard;
}

UserDefaults::UserDefaults(std::filesystem::path file, NotificationCenter& center)
    : file_(std::move(file)), center_(center) {
    // Taken first: a file replaced while it is loaded is read again at the
    // next refresh.
    if (!file_.empty()) readStamp_ = stampOf(linkTarget(file_));
    load();
}

void UserDefaults::load() {
    if (file_.empty()) {
        return;
    }
    struct stat info {};
    // lstat does not follow a link, so a link to nothing gets past this and is treated as missing
    // by the switch below. Errors other than ENOENT fall through to the read, which reports them.
    if (::lstat(file_.c_str(), &info) != 0 && errno == ENOENT) {
        return;  // nothing stored yet
    }
    std::error_code error;
    const auto value = readPropertyList(file_, error);
    if (value && value->dictionary()) {
        // The persistent domain is replaced as a whole; the constructor calls this before the
        // instance can be shared.
        persistent_ = *value->dictionary();
        // A binary list can hold what XML cannot: such a value is read,
        // but writing it would fail every later save.
        for (const auto& [key, member] : persistent_) {
            if (!isWritableDictionaryEntry(key, member)) {
                memoryOnly_.insert(key);
                logMemoryOnly(key, file_);
            }
        }
        return;
    }
    if (value) {
        error = FileReadError::damaged;  // a property list, but not a dictionary
    }
    switch (readFailureOf(error)) {
    case ReadFailure::missing: return;  // a link to nothing, or it went away meanwhile
    case ReadFailure::inaccessible:
        // Perhaps whole (no permission, say): it stays, and nothing replaces it.
        writable_ = false;
        systemLog("User defaults file " + file_.string() + " cannot be read (" + error.message() +
                  "); it is left as it is, and changes will not be saved");
        return;
    case ReadFailure::unusable: setAsideUnusable(error.message()); return;
    }
}

bool UserDefaults::setAsideUnusable(const std::string& why) {
    // A damaged file behind a link is set aside where the link leads: the
    // link stays, and the next write makes the file anew there. A link to
    // anything but a regular file (a device, say) is set aside itself, and
    // what it leads to is left alone (linkTarget).
    std::error_code error;
    // Gives the new path, or none with error set.
    auto moved = moveAsideUnreadable(linkTarget(file_), error);
    if (!moved && error == std::errc::no_such_file_or_directory) {
        return true;  // it went away meanwhile: nothing to keep
    }
    // Only mutex_ is taken here. readAgain calls this with fileMutex_ held but not mutex_, so this
    // does not lock the same mutex twice.
    std::lock_guard lock(mutex_);
    if (moved) {
        systemLog("User defaults file " + file_.string() + " could not be read (" + why + "); moved to " +
                  moved->string());
        setAside_ = std::move(moved);
        return true;
    }
    // From here on storedFile gives none, and no write reaches this file.
    writable_ = false;
    systemLog("User defaults file " + file_.string() + " could not be read (" + why +
              ") or moved aside; changes will not be saved: " + error.message());
    return false;
}

std::optional<PropertyValue> UserDefaults::objectForKey(const std::string& key) const {
    std::lock_guard lock(mutex_);
    // A stored value hides a registered default under the same key.
    if (auto it = persistent_.find(key); it != persistent_.end()) {
        return it->second;
    }
    if (auto it = registered_.find(key); it != registered_.end()) {
        return it->second;
    }
    return std::nullopt;
}

std::optional<std::string> UserDefaults::stringForKey(const std::string& key) const {
    const auto value = objectForKey(key);
    if (!value) {
        return std::nullopt;
    }
    // Arrays, dictionaries and data have no text form and give nullopt. For example, an integer 42
    // gives "42" and true gives "1".
    if (const auto* text = value->string()) {
        return *text;
    }
    if (auto integer = value->integer()) {
        return std::to_string(*integer);
    }
    if (auto real = value->real()) {
        return shortestText(*real);
    }
    if (auto flag = value->boolean()) {
        return std::string(*flag ? "1" : "0");
    }
    return std::nullopt;
}

std::int64_t UserDefaults::integerForKey(const std::string& key) const {
    const auto value = objectForKey(key);
    if (!value) {
        return 0;
    }
    if (auto integer = value->integer()) {
        return *integer;
    }
    if (auto real = value->real()) {
        // 3.9 gives 3, -3.9 gives -3, 1e30 gives INT64_MAX and NaN gives 0.
        return truncatedInteger(*real);
    }
    if (auto flag = value->boolean()) {
        return *flag ? 1 : 0;
    }
    if (const auto* text = value->string()) {
        // "  -12px" gives -12, and "abc" gives 0.
        return leadingInteger(*text);
    }
    return 0;
}

double UserDefaults::doubleForKey(const std::string& key) const {
    const auto value = objectForKey(key);
    if (!value) {
        return 0;
    }
    if (auto real = value->real()) {
        return *real;
    }
    if (auto integer = value->integer()) {
        return static_cast<double>(*integer);
    }
    if (auto flag = value->boolean()) {
        return *flag ? 1 : 0;
    }
    if (const auto* text = value->string()) {
        return leadingDouble(*text);
    }
    return 0;
}

bool UserDefaults::boolForKey(const std::string& key) const {
    const auto value = objectForKey(key);
    if (!value) {
        return false;
    }
    if (auto flag = value->boolean()) {
        return *flag;
    }
    if (auto integer = value->integer()) {
        return *integer != 0;
    }
    if (auto real = value->real()) {
        return *real != 0;
    }
    if (const auto* text = value->string()) {
        // "YES" and "True" give true. "no" has leading integer 0 and gives false, " 2" gives true,
        // and "0.5" reads as 0 and gives false.
        if (equalsIgnoringCase(*text, "yes") || equalsIgnoringCase(*text, "true")) {
            return true;
        }
        return leadingInteger(*text) != 0;
    }
    return false;
}

std::optional<PropertyValue::Array> UserDefaults::arrayForKey(const std::string& key) const {
    const auto value = objectForKey(key);
    // No conversion is attempted: a string under the key gives nullopt.
    if (value && value->array()) {
        return *value->array();
    }
    return std::nullopt;
}

std::optional<PropertyValue::Dictionary> UserDefaults::dictionaryForKey(const std::string& key) const {
    const auto value = objectForKey(key);
    if (value && value->dictionary()) {
        return *value->dictionary();
    }
    return std::nullopt;
}

std::optional<PropertyValue::Data> UserDefaults::dataForKey(const std::string& key) const {
    const auto value = objectForKey(key);
    if (value && value->data()) {
        return *value->data();
    }
    return std::nullopt;
}

void UserDefaults::set(const std::string& key, PropertyValue value) {
    // Checked before update, so a refused value takes no lock, touches no file and posts nothing;
    // update checks again only what an edit returns.
    if (!isWritableDictionaryEntry(key, value)) {
        logRefused(key);
        return;
    }
    // The edit moves value out. update calls it once, under mutex_, against the value as the file
    // holds it now.
    update(key, [&value](const PropertyValue*) { return std::optional<PropertyValue>(std::move(value)); });
}

void UserDefaults::removeObject(const std::string& key) {
    // Returning none removes the key. update counts this as a change even when the key was absent,
    // so it is still written and posted.
    update(key, [](const PropertyValue*) { return std::optional<PropertyValue>(); });
}

void UserDefaults::registerDefaults(const PropertyValue::Dictionary& defaults) {
    std::lock_guard lock(mutex_);
    for (const auto& [key, value] : defaults) {
        // A later registration replaces an earlier one under the same key. Nothing is written or
        // posted.
        registered_.insert_or_assign(key, value);
    }
}

PropertyValue::Dictionary UserDefaults::dictionaryRepresentation() const {
    std::lock_guard lock(mutex_);
    // Built from the registered domain first, so persistent values overwrite registered ones key
    // by key.
    PropertyValue::Dictionary merged = registered_;
    for (const auto& [key, value] : persistent_) {
        merged.insert_or_assign(key, value);
    }
    return merged;
}

PropertyValue::Dictionary UserDefaults::persistentDomain() const {
    std::lock_guard lock(mutex_);
    // A copy, including memory-only values that are never written to the file.
    return persistent_;
}

std::optional<std::filesystem::path> UserDefaults::setAsideFile() const {
    std::lock_guard lock(mutex_);
    // setAsideUnusable sets this, both at load and when reading again before a write, so it holds
    // the most recent file moved.
    return setAside_;
}

}  // namespace qf
