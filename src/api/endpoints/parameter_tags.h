#pragma once

// The three ways a request names a user, several users or a list: by
// numeric identifier or by name. Each tag turns into one or two request
// parameters by fixed rules; tags check nothing and encode nothing.

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qf {

// The part a single user plays in a request; it changes the key, never the value.
enum class UserRole {
    user,                // "user_id" / "screen_name"
    listOwner,           // "owner_id" / "owner_screen_name"
    relationshipSource,  // "source_id" / "source_screen_name"
    relationshipTarget,  // "target_id" / "target_screen_name"
};

// One user, by identifier or by screen name.
class UserTag {
public:
    enum class Kind { id, screenName };

    static UserTag id(std::string userID) { return UserTag(Kind::id, std::move(userID)); }
    static UserTag screenName(std::string name) { return UserTag(Kind::screenName, std::move(name)); }

    Kind kind() const { return kind_; }
    // The parameter name of the tag in the given role.
    std::string key(UserRole role = UserRole::user) const;
    // The payload, unchanged (no at sign removed, nothing checked).
    const std::string& value() const { return value_; }

    bool operator==(const UserTag&) const = default;

private:
    UserTag(Kind kind, std::string value) : kind_(kind), value_(std::move(value)) {}
    Kind kind_;
    std::string value_;
};

// Several users, all by identifier or all by screen name.
class UsersTag {
public:
    enum class Kind { id, screenName };

    static UsersTag id(std::vector<std::string> userIDs) { return UsersTag(Kind::id, std::move(userIDs)); }
    static UsersTag screenName(std::vector<std::string> names) {
        return UsersTag(Kind::screenName, std::move(names));
    }

    Kind kind() const { return kind_; }
    const std::vector<std::string>& values() const { return values_; }
    // "user_id" or "screen_name".
    std::string key() const;
    // The strings joined with "," in order; an empty list gives "".
    std::string value() const;

    bool operator==(const UsersTag&) const = default;

private:
    UsersTag(Kind kind, std::vector<std::string> values) : kind_(kind), values_(std::move(values)) {}
    Kind kind_;
    std::vector<std::string> values_;
};

// A list, by identifier or by slug and owner.
class ListTag {
public:
    enum class Kind { id, slug };

    static ListTag id(std::string listID) { return ListTag(Kind::id, std::move(listID), std::nullopt); }
    static ListTag slug(std::string slug, UserTag owner) {
        return ListTag(Kind::slug, std::move(slug), std::move(owner));
    }

    Kind kind() const { return kind_; }
    // "list_id" or "slug".
    std::string key() const;
    // The identifier or the slug, unchanged.
    const std::string& value() const { return value_; }
    // The owner of a slug-named list; absent for an identifier.
    const std::optional<UserTag>& owner() const { return owner_; }

    // The request entries in order: "list_id", or "slug" then the owner in
    // the owner role.
    std::vector<std::pair<std::string, std::string>> entries() const;

    bool operator==(const ListTag&) const = default;

private:
    ListTag(Kind kind, std::string value, std::optional<UserTag> owner)
        : kind_(kind), value_(std::move(value)), owner_(std::move(owner)) {}
    Kind kind_;
    std::string value_;
    std::optional<UserTag> owner_;
};

// Joins identifiers with "," and nothing else: {} gives "", {a} gives "a".
std::string joinedList(const std::vector<std::string>& items);

}  // namespace qf
