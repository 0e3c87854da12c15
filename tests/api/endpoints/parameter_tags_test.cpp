/*
 * Checks the tags that name a user, a list of users or a list. A single user tag takes its key
 * from the role it plays, while its value stays the same in every role. A users tag joins its
 * values with bare commas, and a list tag expands to one or two key/value entries.
 */
#include <gtest/gtest.h>

#include "api/endpoints/parameter_tags.h"

namespace qf {
namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;

TEST(ParameterTags, UserTagKeysInEveryRole) {
    // Each role has its own key for an id and its own key for a screen name. The value passed to
    // the tag plays no part in choosing the key.
    struct Case {
        UserRole role;
        const char* idKey;
        const char* nameKey;
    };
    const Case cases[] = {
        {UserRole::user, "user_id", "screen_name"},
        {UserRole::listOwner, "owner_id", "owner_screen_name"},
        {UserRole::relationshipSource, "source_id", "source_screen_name"},
        {UserRole::relationshipTarget, "target_id", "target_screen_name"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UserTag::id("7").key(c.role), c.idKey);
        EXPECT_EQ(UserTag::screenName("bob").key(c.role), c.nameKey);
    }
    // The value never changes with the role, and an at sign stays.
    EXPECT_EQ(UserTag::screenName("@alice").value(), "@alice");
    EXPECT_EQ(UserTag::id("12").value(), "12");
}

// An empty list still yields the user_id key with an empty value, so the tag itself never
// disappears.
TEST(ParameterTags, UsersTagJoinsWithBareCommas) {
    EXPECT_EQ(UsersTag::id({"12", "34", "56"}).value(), "12,34,56");
    EXPECT_EQ(UsersTag::id({"12"}).value(), "12");
    EXPECT_EQ(UsersTag::id({}).value(), "");
    EXPECT_EQ(UsersTag::id({}).key(), "user_id");
    // Nothing is trimmed or removed.
    EXPECT_EQ(UsersTag::screenName({" a", "a", ""}).value(), " a,a,");
    EXPECT_EQ(UsersTag::screenName({"a"}).key(), "screen_name");
}

// A slug alone does not name a list, so the owner follows as a second entry. That entry is keyed
// under the owner role, as owner_id or owner_screen_name.
TEST(ParameterTags, ListTagEntries) {
    EXPECT_EQ(ListTag::id("99").entries(), (Entries{{"list_id", "99"}}));
    EXPECT_EQ(ListTag::slug("team", UserTag::id("7")).entries(),
              (Entries{{"slug", "team"}, {"owner_id", "7"}}));
    EXPECT_EQ(ListTag::slug("team", UserTag::screenName("bob")).entries(),
              (Entries{{"slug", "team"}, {"owner_screen_name", "bob"}}));
}

}  // namespace
}  // namespace qf
