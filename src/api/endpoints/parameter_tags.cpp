/*
 * Turns the user, users and list tags into request keys and values, by the fixed rules given in
 * the header.
 */
#include "api/endpoints/parameter_tags.h"

namespace qf {

std::string UserTag::key(UserRole role) const {
    const bool byID = kind_ == Kind::id;
    switch (role) {
    case UserRole::user: return byID ? "user_id" : "screen_name";
    case UserRole::listOwner: return byID ? "owner_id" : "owner_screen_name";
    case UserRole::relationshipSource: return byID ? "source_id" : "source_screen_name";
    case UserRole::relationshipTarget: return byID ? "target_id" : "target_screen_name";
    }
    // Reached only by a UserRole value outside the four named ones, which falls back to the plain
    // user keys.
    return byID ? "user_id" : "screen_name";
}

std::string UsersTag::key() const { return kind_ == Kind::id ? "user_id" : "screen_name"; }

std::string UsersTag::value() const { return joinedList(values_); }

std::string ListTag::key() const { return kind_ == Kind::id ? "list_id" : "slug"; }

std::vector<std::pair<std::string, std::string>> ListTag::entries() const {
    std::vector<std::pair<std::string, std::string>> result{{key(), value_}};
    if (kind_ == Kind::slug && owner_) {
        // ListTag::slug("team", UserTag::screenName("bob")) gives {"slug","team"} then
        // {"owner_screen_name","bob"}, while an id tag stays one entry.
        result.emplace_back(owner_->key(UserRole::listOwner), owner_->value());
    }
    return result;
}

std::string joinedList(const std::vector<std::string>& items) {
    std::string result;
    for (std::size_t i = 0; i < items.size(); ++i) {
        // The comma goes before every item but the first, so {"1","2"} gives "1,2" with no
        // trailing comma.
        if (i > 0) result += ',';
        result += items[i];
    }
    return result;
}

}  // namespace qf
