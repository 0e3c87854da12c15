/*
 * Builds the platform error value, copying its description into userInfo, and turns a
 * std::error_code into one, optionally prefixed with a context.
 */
#include "platform/core/platform_error.h"

#include <utility>

namespace qf {

PlatformError::PlatformError(std::string domain, std::int64_t code, std::string localizedDescription,
                             std::map<std::string, std::any> userInfo)
    : domain(std::move(domain)),
      code(code),
      localizedDescription(std::move(localizedDescription)),
      userInfo(std::move(userInfo)) {
    // emplace leaves an existing key alone, so a description already in the caller's userInfo is
    // kept.
    this->userInfo.emplace(localizedDescriptionKey, this->localizedDescription);
}

PlatformError PlatformError::fromErrorCode(const std::error_code& error, const std::string& context) {
    std::string description = error.message();
    if (!context.empty()) {
        // For example, context "Saving" and message "No such file" give "Saving: No such file".
        description = context + ": " + description;
    }
    const bool posix =
        error.category() == std::generic_category() || error.category() == std::system_category();
    // Errors from any other category take that category's name as their domain.
    return PlatformError(posix ? posixDomain : error.category().name(), error.value(),
                         std::move(description));
}

}  // namespace qf
