// Users family: looking up, showing and searching users, and the profile banner.
// A declaration block of class Chirp: included inside its body (chirp.h);
// the options are in users.h.

// The failure closure is required.
void lookupUsers(const UsersTag& users, IncludeEntitiesOptions options, JSONResultHandler success,
                 FailureHandler failure);
// The failure closure is required.
void showUser(const UserTag& user, IncludeEntitiesOptions options, JSONResultHandler success,
              FailureHandler failure);
// The failure closure is required.
void searchUsers(const std::string& query, SearchUsersOptions options, JSONResultHandler success,
                 FailureHandler failure);
void removeProfileBanner(JSONResultHandler success = {}, FailureHandler failure = {});
// The banner goes as its Base64 text under "banner", a plain form value.
void updateProfileBanner(const Bytes& banner, ProfileBannerOptions options = {},
                         JSONResultHandler success = {}, FailureHandler failure = {});
void getProfileBanner(const UserTag& user, JSONResultHandler success = {}, FailureHandler failure = {});
