#pragma once

// The platform's error value: what every typed error of the application becomes
// before it reaches the user (an alert shows its localized description) or a
// caller that only understands the general form.

#include <any>
#include <concepts>
#include <cstdint>
#include <map>
#include <string>
#include <system_error>

namespace qf {

struct PlatformError {
    // The application's own error domain.
    static constexpr const char* applicationDomain = "com.brindlewick.quillFrame";
    // The domain of operating-system errors (errno values).
    static constexpr const char* posixDomain = "NSPOSIXErrorDomain";
    // The user-info key under which the localized description is also kept.
    static constexpr const char* localizedDescriptionKey = "NSLocalizedDescription";

    std::string domain;
    std::int64_t code = 0;
    std::string localizedDescription;
    std::map<std::string, std::any> userInfo;

    PlatformError() = default;
    PlatformError(std::string domain, std::int64_t code, std::string localizedDescription,
                  std::map<std::string, std::any> userInfo = {});

    // An operating-system error; `context` (what was being done) leads the
    // description when given.
    static PlatformError fromErrorCode(const std::error_code& error, const std::string& context = {});
};

// A typed error converts into the platform error through a free function
// `toPlatformError(const E&)` found next to the type.
template <class E>
concept ConvertibleToPlatformError = requires(const E& e) {
    { toPlatformError(e) } -> std::convertible_to<PlatformError>;
};

}  // namespace qf
