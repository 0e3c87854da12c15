#pragma once

// Account family: settings, credentials check and the profile.
// The options of each wrapper: every member is sent only when given.
// The wrappers themselves are members of Chirp (account_members.h).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "api/endpoints/endpoint_values.h"

namespace qf {

struct VerifyCredentialsOptions {
    std::optional<bool> includeEntities = std::nullopt;
    std::optional<bool> skipStatus = std::nullopt;
};

struct AccountSettingsOptions {
    std::optional<std::string> trendLocationWOEID = std::nullopt;
    std::optional<bool> sleepTimeEnabled = std::nullopt;
    std::optional<std::int64_t> startSleepTime = std::nullopt;
    std::optional<std::int64_t> endSleepTime = std::nullopt;
    std::optional<std::string> timeZone = std::nullopt;
    std::optional<std::string> lang = std::nullopt;
};

struct UserProfileOptions {
    std::optional<std::string> name = std::nullopt;
    std::optional<std::string> url = std::nullopt;
    std::optional<std::string> location = std::nullopt;
    std::optional<std::string> description = std::nullopt;
    std::optional<bool> includeEntities = std::nullopt;
    std::optional<bool> skipStatus = std::nullopt;
};

struct ProfileBackgroundOptions {
    // Sent as the service's "tile".
    std::optional<std::string> title = std::nullopt;
    std::optional<bool> includeEntities = std::nullopt;
    std::optional<bool> use = std::nullopt;
};

struct ProfileColorsOptions {
    std::optional<std::string> backgroundColor = std::nullopt;
    std::optional<std::string> linkColor = std::nullopt;
    // The colour of the sidebar's border ("profile_sidebar_border_color").
    std::optional<std::string> sidebarLinkColor = std::nullopt;
    std::optional<std::string> sidebarFillColor = std::nullopt;
    std::optional<std::string> textColor = std::nullopt;
    std::optional<bool> includeEntities = std::nullopt;
    std::optional<bool> skipStatus = std::nullopt;
};

struct ProfileImageOptions {
    std::optional<bool> includeEntities = std::nullopt;
    std::optional<bool> skipStatus = std::nullopt;
};

}  // namespace qf
