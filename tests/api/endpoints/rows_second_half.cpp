// Rows of the second half: lists, blocks and users. The rows of the
// remaining families are in rows_second_half_more.cpp.
#include "api/endpoints/rows.h"

namespace qf::test {

// The rows are laid out by hand, one endpoint to a row; clang-format would give
// each field a line of its own.
// clang-format off

namespace {

// A list by id, a list by slug with its owner by screen name.
const ListTag listByID = ListTag::id("99");
// A slug-form tag pairs with a slug entry and an owner entry named after the owner's tag form.
// Here that is owner_screen_name; in the showList row, where the owner is UserTag::id("7"), it is
// owner_id.
const ListTag listBySlug = ListTag::slug("team", UserTag::screenName("bob"));
// These are functions rather than constants, so each row gets its own vector to join with + to
// that row's further entries. Every row that joins them puts the list entries first, even when the
// call takes the user tag first, as in checkListMembership.
std::vector<Entry> listByIDEntries() { return {text("list_id", "99")}; }
// The slug comes first, then the owner; every slug row keeps this order, including showList, which
// lists its entries inline.
std::vector<Entry> listBySlugEntries() { return {text("slug", "team"), text("owner_screen_name", "bob")}; }

// These are the entries for allEntitiesStatus below. The false skipStatus still pairs with a
// skip_status entry, so an option set to false is listed rather than left out.
std::vector<Entry> entitiesStatus() { return {boolean("include_entities", true), boolean("skip_status", false)}; }
// This is shared by rows whose second call sets both entity and status options. Each row that
// passes it appends entitiesStatus() after its other entries.
const EntitiesStatusOptions allEntitiesStatus{.includeEntities = true, .skipStatus = false};

}  // namespace

// Cursored rows carry a key in the slot after Form ("lists" or "users"), which json rows leave
// empty. A boolean mode argument becomes text: false pairs with mode "private" and true with
// "public", and in updateList the mode entry sits between name and description. Counts differ by
// type. listTweets passes count 20 and pairs it with an integer entry, while
// getSubscribedListsOfUser and getOwnedLists pass the string "20" and pair it with a text entry.
// In createList, description "" still pairs with an empty description entry.
std::vector<Row> listRows() {
    return {
        {"getSubscribedLists", M::GET, B::api, "lists/list.json", Form::json, "", "",
         CALL(c.getSubscribedLists({}, s.json(), s.failure())), noEntries,
         CALL(c.getSubscribedLists({.reverse = false}, s.json(), s.failure())), {boolean("reverse", false)}},
        {"getSubscribedLists(user)", M::GET, B::api, "lists/list.json", Form::json, "", "",
         CALL(c.getSubscribedLists(UserTag::id("12"), {}, s.json(), s.failure())), {text("user_id", "12")},
         CALL(c.getSubscribedLists(UserTag::screenName("alice"), {.reverse = true}, s.json(), s.failure())),
         {text("screen_name", "alice"), boolean("reverse", true)}},
        {"listTweets", M::GET, B::api, "lists/statuses.json", Form::json, "", "",
         CALL(c.listTweets(listByID, {}, s.json(), s.failure())), listByIDEntries(),
         CALL(c.listTweets(listBySlug,
                           {.sinceID = "10", .maxID = "30", .count = 20, .includeEntities = false, .includeRTs = true},
                           s.json(), s.failure())),
         listBySlugEntries() + std::vector<Entry>{text("since_id", "10"), text("max_id", "30"), integer("count", "20"),
                                                  boolean("include_entities", false), boolean("include_rts", true)}},
        {"removeMemberFromList", M::POST, B::api, "lists/members/destroy.json", Form::json, "", "",
         CALL(c.removeMemberFromList(listByID, UserTag::screenName("alice"), s.json(), s.failure())),
         listByIDEntries() + std::vector<Entry>{text("screen_name", "alice")}, {}, {}},
        {"getListMemberships", M::GET, B::api, "lists/memberships.json", Form::cursored, "lists", "",
         CALL(c.getListMemberships(UserTag::id("12"), {}, s.cursored(), s.failure())), {text("user_id", "12")},
         CALL(c.getListMemberships(UserTag::id("12"), {.cursor = "-1", .filterToOwnedLists = true}, s.cursored(),
                                   s.failure())),
         {text("user_id", "12"), text("cursor", "-1"), boolean("filter_to_owned_lists", true)}},
        {"getListSubscribers", M::GET, B::api, "lists/subscribers.json", Form::cursored, "users", "",
         CALL(c.getListSubscribers(listByID, {}, s.cursored(), s.failure())), listByIDEntries(),
         CALL(c.getListSubscribers(listBySlug, {.cursor = "5", .includeEntities = true, .skipStatus = false},
                                   s.cursored(), s.failure())),
         listBySlugEntries() + std::vector<Entry>{text("cursor", "5")} + entitiesStatus()},
        {"subscribeToList", M::POST, B::api, "lists/subscribers/create.json", Form::json, "", "",
         CALL(c.subscribeToList(listBySlug, s.json(), s.failure())), listBySlugEntries(), {}, {}},
        {"checkListSubcription", M::GET, B::api, "lists/subscribers/show.json", Form::json, "", "",
         CALL(c.checkListSubcription(UserTag::id("12"), listByID, {}, s.json(), s.failure())),
         listByIDEntries() + std::vector<Entry>{text("user_id", "12")},
         CALL(c.checkListSubcription(UserTag::id("12"), listByID, allEntitiesStatus, s.json(), s.failure())),
         listByIDEntries() + std::vector<Entry>{text("user_id", "12")} + entitiesStatus()},
        {"unsubscribeFromList", M::POST, B::api, "lists/subscribers/destroy.json", Form::json, "", "",
         CALL(c.unsubscribeFromList(listByID, s.json(), s.failure())), listByIDEntries(), {}, {}},
        {"addListMembers", M::POST, B::api, "lists/members/create_all.json", Form::json, "", "",
         CALL(c.addListMembers(listBySlug, UsersTag::id({"12", "34"}), {}, s.json(), s.failure())),
         listBySlugEntries() + std::vector<Entry>{text("user_id", "12,34")},
         CALL(c.addListMembers(listByID, UsersTag::screenName({"a", "b"}), allEntitiesStatus, s.json(),
                               s.failure())),
         listByIDEntries() + std::vector<Entry>{text("screen_name", "a,b")} + entitiesStatus()},
        {"checkListMembership", M::GET, B::api, "lists/members/show.json", Form::json, "", "",
         CALL(c.checkListMembership(UserTag::id("12"), listByID, {}, s.json(), s.failure())),
         listByIDEntries() + std::vector<Entry>{text("user_id", "12")},
         CALL(c.checkListMembership(UserTag::id("12"), listByID, allEntitiesStatus, s.json(), s.failure())),
         listByIDEntries() + std::vector<Entry>{text("user_id", "12")} + entitiesStatus()},
        {"getListMembers", M::GET, B::api, "lists/members.json", Form::cursored, "users", "",
         CALL(c.getListMembers(listByID, {}, s.cursored(), s.failure())), listByIDEntries(),
         CALL(c.getListMembers(listByID, {.cursor = "5", .includeEntities = true, .skipStatus = false}, s.cursored(),
                               s.failure())),
         listByIDEntries() + std::vector<Entry>{text("cursor", "5")} + entitiesStatus()},
        {"addListMember", M::POST, B::api, "lists/members/create.json", Form::json, "", "",
         CALL(c.addListMember(UserTag::id("12"), listBySlug, s.json(), s.failure())),
         listBySlugEntries() + std::vector<Entry>{text("user_id", "12")}, {}, {}},
        {"deleteList", M::POST, B::api, "lists/destroy.json", Form::json, "", "",
         CALL(c.deleteList(listByID, s.json(), s.failure())), listByIDEntries(), {}, {}},
        {"updateList", M::POST, B::api, "lists/update.json", Form::json, "", "",
         CALL(c.updateList(listByID, false, {}, s.json(), s.failure())),
         listByIDEntries() + std::vector<Entry>{text("mode", "private")},
         CALL(c.updateList(listByID, true, {.name = "Team", .description = "Who we are"}, s.json(), s.failure())),
         listByIDEntries() + std::vector<Entry>{text("name", "Team"), text("mode", "public"),
                                                text("description", "Who we are")}},
        {"createList", M::POST, B::api, "lists/create.json", Form::json, "", "",
         CALL(c.createList("Team", false, {}, s.json(), s.failure())), {text("name", "Team"), text("mode", "private")},
         CALL(c.createList("Team", true, {.description = ""}, s.json(), s.failure())),
         {text("name", "Team"), text("mode", "public"), text("description", "")}},
        {"showList", M::GET, B::api, "lists/show.json", Form::json, "", "",
         CALL(c.showList(ListTag::slug("team", UserTag::id("7")), s.json(), s.failure())),
         {text("slug", "team"), text("owner_id", "7")}, {}, {}},
        {"getSubscribedListsOfUser", M::GET, B::api, "lists/subscriptions.json", Form::cursored, "lists", "",
         CALL(c.getSubscribedListsOfUser(UserTag::id("12"), {}, s.cursored(), s.failure())), {text("user_id", "12")},
         CALL(c.getSubscribedListsOfUser(UserTag::id("12"), {.count = "20", .cursor = "-1"}, s.cursored(),
                                         s.failure())),
         {text("user_id", "12"), text("count", "20"), text("cursor", "-1")}},
        {"removeListMembers", M::POST, B::api, "lists/members/destroy_all.json", Form::json, "", "",
         CALL(c.removeListMembers(UsersTag::screenName({"a"}), listByID, s.json(), s.failure())),
         listByIDEntries() + std::vector<Entry>{text("screen_name", "a")}, {}, {}},
        {"getOwnedLists", M::GET, B::api, "lists/ownerships.json", Form::cursored, "lists", "",
         CALL(c.getOwnedLists(UserTag::screenName("alice"), {}, s.cursored(), s.failure())),
         {text("screen_name", "alice")},
         CALL(c.getOwnedLists(UserTag::screenName("alice"), {.count = "20", .cursor = "7"}, s.cursored(),
                              s.failure())),
         {text("screen_name", "alice"), text("count", "20"), text("cursor", "7")}},
    };
}

// The tag form picks the entry name: UserTag::id gives user_id and screenName gives screen_name.
// UsersTag lists join with commas, so {"a","b"} pairs with "a,b". Values pass through as given, so
// "@alice" keeps its @ and "Twitter API" keeps its space. getBlockedUsersIDs passes stringifyIDs
// as the string "true" and pairs it with a text entry. In updateProfileBanner, offsetLeft 0 and
// offsetTop -3 still pair with integer entries, and the banner bytes pair with a text entry named
// banner. removeProfileBanner takes no arguments, so its row has noEntries and no second call.
std::vector<Row> blockAndUserRows() {
    return {
        {"getBlockedUsers", M::GET, B::api, "blocks/list.json", Form::cursored, "users", "",
         CALL(c.getBlockedUsers({}, s.cursored(), s.failure())), noEntries,
         CALL(c.getBlockedUsers({.includeEntities = true, .skipStatus = false, .cursor = "-1"}, s.cursored(),
                                s.failure())),
         entitiesStatus() + std::vector<Entry>{text("cursor", "-1")}},
        {"getBlockedUsersIDs", M::GET, B::api, "blocks/ids.json", Form::cursored, "ids", "",
         CALL(c.getBlockedUsersIDs({}, s.cursored(), s.failure())), noEntries,
         CALL(c.getBlockedUsersIDs({.stringifyIDs = "true", .cursor = "-1"}, s.cursored(), s.failure())),
         {text("stringify_ids", "true"), text("cursor", "-1")}},
        {"blockUser", M::POST, B::api, "blocks/create.json", Form::json, "", "",
         CALL(c.blockUser(UserTag::screenName("spammer"), {}, s.json(), s.failure())),
         {text("screen_name", "spammer")},
         CALL(c.blockUser(UserTag::id("12"), allEntitiesStatus, s.json(), s.failure())),
         std::vector<Entry>{text("user_id", "12")} + entitiesStatus()},
        {"unblockUser", M::POST, B::api, "blocks/destroy.json", Form::json, "", "",
         CALL(c.unblockUser(UserTag::id("12"), {}, s.json(), s.failure())), {text("user_id", "12")},
         CALL(c.unblockUser(UserTag::screenName("x"), allEntitiesStatus, s.json(), s.failure())),
         std::vector<Entry>{text("screen_name", "x")} + entitiesStatus()},
        {"lookupUsers", M::GET, B::api, "users/lookup.json", Form::json, "", "",
         CALL(c.lookupUsers(UsersTag::screenName({"a", "b"}), {}, s.json(), s.failure())),
         {text("screen_name", "a,b")},
         CALL(c.lookupUsers(UsersTag::id({"12"}), {.includeEntities = false}, s.json(), s.failure())),
         {text("user_id", "12"), boolean("include_entities", false)}},
        {"showUser", M::GET, B::api, "users/show.json", Form::json, "", "",
         CALL(c.showUser(UserTag::screenName("@alice"), {}, s.json(), s.failure())), {text("screen_name", "@alice")},
         CALL(c.showUser(UserTag::id("12"), {.includeEntities = false}, s.json(), s.failure())),
         {text("user_id", "12"), boolean("include_entities", false)}},
        {"searchUsers", M::GET, B::api, "users/search.json", Form::json, "", "",
         CALL(c.searchUsers("Twitter API", {}, s.json(), s.failure())), {text("q", "Twitter API")},
         CALL(c.searchUsers("Twitter API", {.page = 2, .count = 20, .includeEntities = true}, s.json(), s.failure())),
         {text("q", "Twitter API"), integer("page", "2"), integer("count", "20"), boolean("include_entities", true)}},
        {"removeProfileBanner", M::POST, B::api, "account/remove_profile_banner.json", Form::json, "", "",
         CALL(c.removeProfileBanner(s.json(), s.failure())), noEntries, {}, {}},
        {"updateProfileBanner", M::POST, B::api, "account/update_profile_banner.json", Form::json, "", "",
         CALL(c.updateProfileBanner(bytes("banner"), {}, s.json(), s.failure())), {text("banner", "YmFubmVy")},
         CALL(c.updateProfileBanner(bytes("ab"), {.width = 1500, .height = 500, .offsetLeft = 0, .offsetTop = -3},
                                    s.json(), s.failure())),
         {text("banner", "YWI="), integer("width", "1500"), integer("height", "500"), integer("offset_left", "0"),
          integer("offset_top", "-3")}},
        {"getProfileBanner", M::GET, B::api, "users/profile_banner.json", Form::json, "", "",
         CALL(c.getProfileBanner(UserTag::screenName("alice"), s.json(), s.failure())), {text("screen_name", "alice")},
         {}, {}},
    };
}

// Builds a new vector on every call by joining the list rows, the block and user rows, and
// secondHalfMoreRows(), in that order.
std::vector<Row> secondHalfRows() {
    // Starts empty; each insert appends one part after the rows already gathered.
    std::vector<Row> rows;
    // The braced list holds const vectors, so auto copies each one into part; moving rows out of
    // that copy leaves the list's own elements untouched.
    for (auto part : {listRows(), blockAndUserRows(), secondHalfMoreRows()}) {
        // The move iterators move each Row into rows instead of copying it. The moved-from rows
        // left in part are discarded when the iteration ends.
        rows.insert(rows.end(), std::make_move_iterator(part.begin()), std::make_move_iterator(part.end()));
    }
    // Returned by value; the local vector is moved or elided, not copied.
    return rows;
}

// clang-format on

}  // namespace qf::test
