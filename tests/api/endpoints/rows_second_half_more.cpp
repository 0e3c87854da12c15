// Rows of the second half, continued: friendships, saved searches, direct
// messages, suggested users, spam reports and mutes, and the rows of their
// special rules (tags in each role, lists of 0, 1 and 2 ids, identifiers in
// paths).
#include "api/endpoints/rows.h"

namespace qf::test {

// The rows are laid out by hand, one endpoint to a row; clang-format would give
// each field a line of its own.
// clang-format off

namespace {

// Sets each follow-list option. Both the getUserFollowing and getUserFollowers rows pass it and
// pair it with followListEntries(), appended after the user entry.
const FollowListOptions allFollowListOptions{.cursor = "-1", .count = 200, .skipStatus = true,
                                             .includeUserEntities = false};
// The entries follow the field order of allFollowListOptions: cursor, count, skip_status,
// include_user_entities. count 200 pairs with an integer entry, while skipStatus and
// includeUserEntities pair with boolean entries.
std::vector<Entry> followListEntries() {
    return {text("cursor", "-1"), integer("count", "200"), boolean("skip_status", true),
            boolean("include_user_entities", false)};
}

// The two showFriendship rows cover each tag form in each role. The first tag becomes source_ and
// the second target_, and each tag's form picks id or screen_name. So (screenName "alice", id
// "12") pairs with source_screen_name and target_id. Flags set to false still pair with entries,
// such as stringify_ids false for listOfNoRetweetsFriends and device false for updateFriendship.
// stringifyIDs is a bool in the ids rows, pairing with a boolean entry, and a string in the
// pending-request rows, pairing with a text entry. lookupFriendship joins its three ids as
// "1,2,3".
std::vector<Row> friendshipRows() {
    return {
        {"listOfNoRetweetsFriends", M::GET, B::api, "friendships/no_retweets/ids.json", Form::json, "", "",
         CALL(c.listOfNoRetweetsFriends(false, s.json(), s.failure())), {boolean("stringify_ids", false)}, {}, {}},
        {"getUserFollowingIDs", M::GET, B::api, "friends/ids.json", Form::cursored, "ids", "",
         CALL(c.getUserFollowingIDs(UserTag::id("12"), {}, s.cursored(), s.failure())), {text("user_id", "12")},
         CALL(c.getUserFollowingIDs(UserTag::id("12"), {.cursor = "-1", .stringifyIDs = true, .count = 5000},
                                    s.cursored(), s.failure())),
         {text("user_id", "12"), text("cursor", "-1"), boolean("stringify_ids", true), integer("count", "5000")}},
        {"getUserFollowersIDs", M::GET, B::api, "followers/ids.json", Form::cursored, "ids", "",
         CALL(c.getUserFollowersIDs(UserTag::screenName("alice"), {}, s.cursored(), s.failure())),
         {text("screen_name", "alice")},
         CALL(c.getUserFollowersIDs(UserTag::screenName("alice"), {.cursor = "9", .stringifyIDs = false, .count = 1},
                                    s.cursored(), s.failure())),
         {text("screen_name", "alice"), text("cursor", "9"), boolean("stringify_ids", false), integer("count", "1")}},
        {"getIncomingPendingFollowRequests", M::GET, B::api, "friendships/incoming.json", Form::cursored, "ids", "",
         CALL(c.getIncomingPendingFollowRequests({}, s.cursored(), s.failure())), noEntries,
         CALL(c.getIncomingPendingFollowRequests({.cursor = "-1", .stringifyIDs = "true"}, s.cursored(),
                                                 s.failure())),
         {text("cursor", "-1"), text("stringify_ids", "true")}},
        {"getOutgoingPendingFollowRequests", M::GET, B::api, "friendships/outgoing.json", Form::cursored, "ids", "",
         CALL(c.getOutgoingPendingFollowRequests({}, s.cursored(), s.failure())), noEntries,
         CALL(c.getOutgoingPendingFollowRequests({.cursor = "3", .stringifyIDs = "false"}, s.cursored(),
                                                 s.failure())),
         {text("cursor", "3"), text("stringify_ids", "false")}},
        {"followUser", M::POST, B::api, "friendships/create.json", Form::json, "", "",
         CALL(c.followUser(UserTag::id("12"), {}, s.json(), s.failure())), {text("user_id", "12")},
         CALL(c.followUser(UserTag::screenName("alice"), {.follow = true}, s.json(), s.failure())),
         {text("screen_name", "alice"), boolean("follow", true)}},
        {"unfollowUser", M::POST, B::api, "friendships/destroy.json", Form::json, "", "",
         CALL(c.unfollowUser(UserTag::screenName("alice"), s.json(), s.failure())), {text("screen_name", "alice")},
         {}, {}},
        {"updateFriendship", M::POST, B::api, "friendships/update.json", Form::json, "", "",
         CALL(c.updateFriendship(UserTag::id("12"), {}, s.json(), s.failure())), {text("user_id", "12")},
         CALL(c.updateFriendship(UserTag::id("12"), {.device = false, .retweets = true}, s.json(), s.failure())),
         {text("user_id", "12"), boolean("device", false), boolean("retweets", true)}},
        {"showFriendship", M::GET, B::api, "friendships/show.json", Form::json, "", "",
         CALL(c.showFriendship(UserTag::screenName("alice"), UserTag::id("12"), s.json(), s.failure())),
         {text("source_screen_name", "alice"), text("target_id", "12")}, {}, {}},
        {"showFriendship by id and name", M::GET, B::api, "friendships/show.json", Form::json, "", "",
         CALL(c.showFriendship(UserTag::id("7"), UserTag::screenName("bob"), s.json(), s.failure())),
         {text("source_id", "7"), text("target_screen_name", "bob")}, {}, {}},
        {"getUserFollowing", M::GET, B::api, "friends/list.json", Form::cursored, "users", "",
         CALL(c.getUserFollowing(UserTag::id("12"), {}, s.cursored(), s.failure())), {text("user_id", "12")},
         CALL(c.getUserFollowing(UserTag::id("12"), allFollowListOptions, s.cursored(), s.failure())),
         std::vector<Entry>{text("user_id", "12")} + followListEntries()},
        {"getUserFollowers", M::GET, B::api, "followers/list.json", Form::cursored, "users", "",
         CALL(c.getUserFollowers(UserTag::screenName("bob"), {}, s.cursored(), s.failure())),
         {text("screen_name", "bob")},
         CALL(c.getUserFollowers(UserTag::screenName("bob"), allFollowListOptions, s.cursored(), s.failure())),
         std::vector<Entry>{text("screen_name", "bob")} + followListEntries()},
        {"lookupFriendship", M::GET, B::api, "friendships/lookup.json", Form::json, "", "",
         CALL(c.lookupFriendship(UsersTag::id({"1", "2", "3"}), s.json(), s.failure())), {text("user_id", "1,2,3")},
         {}, {}},
    };
}

// Some ids go into the path and others into entries. showSavedSearch and deleteSavedSearch put
// "42" in the path and have noEntries, while showDirectMessage and destroyDirectMessage send it as
// an id entry. The suggestion slug also goes into the path, as sports in
// users/suggestions/sports.json. Empty and zero values still pair with entries: count 0 as "0",
// along with text "", lang "" and cursor "". The saved-search query keeps its # and spaces.
// reportSpam appears twice so that both tag forms are paired, screen_name and user_id.
std::vector<Row> remainingRows() {
    return {
        {"getSavedSearchesList", M::GET, B::api, "saved_searches/list.json", Form::json, "", "",
         CALL(c.getSavedSearchesList(s.json(), s.failure())), noEntries, {}, {}},
        {"showSavedSearch", M::GET, B::api, "saved_searches/show/42.json", Form::json, "", "",
         CALL(c.showSavedSearch("42", s.json(), s.failure())), noEntries, {}, {}},
        {"createSavedSearch", M::POST, B::api, "saved_searches/create.json", Form::json, "", "",
         CALL(c.createSavedSearch("#cats OR dogs", s.json(), s.failure())), {text("query", "#cats OR dogs")}, {}, {}},
        {"deleteSavedSearch", M::POST, B::api, "saved_searches/destroy/42.json", Form::json, "", "",
         CALL(c.deleteSavedSearch("42", s.json(), s.failure())), noEntries, {}, {}},
        {"getDirectMessages", M::GET, B::api, "direct_messages.json", Form::json, "", "",
         CALL(c.getDirectMessages({}, s.json(), s.failure())), noEntries,
         CALL(c.getDirectMessages(
             {.sinceID = "10", .maxID = "30", .count = 0, .includeEntities = true, .skipStatus = false}, s.json(),
             s.failure())),
         {text("since_id", "10"), text("max_id", "30"), integer("count", "0"), boolean("include_entities", true),
          boolean("skip_status", false)}},
        {"getSentDirectMessages", M::GET, B::api, "direct_messages/sent.json", Form::json, "", "",
         CALL(c.getSentDirectMessages({}, s.json(), s.failure())), noEntries,
         CALL(c.getSentDirectMessages({.sinceID = "10", .maxID = "30", .count = 5, .page = 2, .includeEntities = false},
                                      s.json(), s.failure())),
         {text("since_id", "10"), text("max_id", "30"), integer("count", "5"), integer("page", "2"),
          boolean("include_entities", false)}},
        {"showDirectMessage", M::GET, B::api, "direct_messages/show.json", Form::json, "", "",
         CALL(c.showDirectMessage("42", s.json(), s.failure())), {text("id", "42")}, {}, {}},
        {"destroyDirectMessage", M::POST, B::api, "direct_messages/destroy.json", Form::json, "", "",
         CALL(c.destroyDirectMessage("42", {}, s.json(), s.failure())), {text("id", "42")},
         CALL(c.destroyDirectMessage("42", {.includeEntities = false}, s.json(), s.failure())),
         {text("id", "42"), boolean("include_entities", false)}},
        {"sendDirectMessage", M::POST, B::api, "direct_messages/new.json", Form::json, "", "",
         CALL(c.sendDirectMessage("12", "", s.json(), s.failure())), {text("user_id", "12"), text("text", "")}, {},
         {}},
        {"getUserSuggestions", M::GET, B::api, "users/suggestions/sports.json", Form::json, "", "",
         CALL(c.getUserSuggestions("sports", {}, s.json(), s.failure())), noEntries,
         CALL(c.getUserSuggestions("sports", {.lang = "es"}, s.json(), s.failure())), {text("lang", "es")}},
        {"getUsersSuggestions", M::GET, B::api, "users/suggestions.json", Form::json, "", "",
         CALL(c.getUsersSuggestions({}, s.json(), s.failure())), noEntries,
         CALL(c.getUsersSuggestions({.lang = ""}, s.json(), s.failure())), {text("lang", "")}},
        {"getUsersSuggestionsWithStatus", M::GET, B::api, "users/suggestions/music/members.json", Form::json, "", "",
         CALL(c.getUsersSuggestionsWithStatus("music", s.json(), s.failure())), noEntries, {}, {}},
        {"reportSpam", M::POST, B::api, "users/report_spam.json", Form::json, "", "",
         CALL(c.reportSpam(UserTag::screenName("spammer"), s.json(), s.failure())), {text("screen_name", "spammer")},
         {}, {}},
        {"reportSpam by id", M::POST, B::api, "users/report_spam.json", Form::json, "", "",
         CALL(c.reportSpam(UserTag::id("99"), s.json(), s.failure())), {text("user_id", "99")}, {}, {}},
        {"muteUser", M::POST, B::api, "mutes/users/create.json", Form::json, "", "",
         CALL(c.muteUser(UserTag::screenName("alice"), s.json(), s.failure())), {text("screen_name", "alice")}, {},
         {}},
        {"unmuteUser", M::POST, B::api, "mutes/users/destroy.json", Form::json, "", "",
         CALL(c.unmuteUser(UserTag::id("12"), s.json(), s.failure())), {text("user_id", "12")}, {}, {}},
        {"getMuteUsersIDs", M::GET, B::api, "mutes/users/ids.json", Form::cursored, "ids", "",
         CALL(c.getMuteUsersIDs({}, s.cursored(), s.failure())), noEntries,
         CALL(c.getMuteUsersIDs({.cursor = ""}, s.cursored(), s.failure())), {text("cursor", "")}},
        {"getMuteUsers", M::GET, B::api, "mutes/users/list.json", Form::cursored, "users", "",
         CALL(c.getMuteUsers({}, s.cursored(), s.failure())), noEntries,
         CALL(c.getMuteUsers({.cursor = "-1", .includeEntities = false, .skipStatus = true}, s.cursored(),
                             s.failure())),
         {text("cursor", "-1"), boolean("include_entities", false), boolean("skip_status", true)}},
    };
}

// These rows cover id lists of 0, 1 and 2 members: an empty UsersTag::id pairs with user_id "",
// one screen name with "alice", and two ids with "12,34". Slugs and ids in the path are
// percent-encoded, with "/" as %2F, "?" as %3F and "=" as %3D. A ".." that makes up the whole
// segment becomes %2E%2E. A ".." followed by more characters stays literal, as in
// "..%2Fdestroy%2F42".
std::vector<Row> secondHalfSpecialRows() {
    return {
        {"lookupFriendship with no ids", M::GET, B::api, "friendships/lookup.json", Form::json, "", "",
         CALL(c.lookupFriendship(UsersTag::id({}), s.json(), s.failure())), {text("user_id", "")}, {}, {}},
        {"lookupFriendship with one name", M::GET, B::api, "friendships/lookup.json", Form::json, "", "",
         CALL(c.lookupFriendship(UsersTag::screenName({"alice"}), s.json(), s.failure())),
         {text("screen_name", "alice")}, {}, {}},
        {"lookupUsers with two ids", M::GET, B::api, "users/lookup.json", Form::json, "", "",
         CALL(c.lookupUsers(UsersTag::id({"12", "34"}), {}, s.json(), s.failure())), {text("user_id", "12,34")}, {},
         {}},
        {"showSavedSearch with a path-breaking id", M::GET, B::api, "saved_searches/show/..%2Fdestroy%2F42.json",
         Form::json, "", "", CALL(c.showSavedSearch("../destroy/42", s.json(), s.failure())), noEntries, {}, {}},
        {"getUsersSuggestionsWithStatus with a dot-dot slug", M::GET, B::api, "users/suggestions/%2E%2E/members.json",
         Form::json, "", "", CALL(c.getUsersSuggestionsWithStatus("..", s.json(), s.failure())), noEntries, {}, {}},
        {"getUserSuggestions with a query in the slug", M::GET, B::api, "users/suggestions/a%3Flang%3Dxx.json",
         Form::json, "", "", CALL(c.getUserSuggestions("a?lang=xx", {}, s.json(), s.failure())), noEntries, {}, {}},
    };
}

}  // namespace

// Defined outside the anonymous namespace, unlike the row functions above, so that secondHalfRows
// in rows_second_half.cpp can call it. It joins the friendship, remaining and special rows in that
// order.
std::vector<Row> secondHalfMoreRows() {
    // Starts empty and grows by one part per loop pass.
    std::vector<Row> rows;
    // As in secondHalfRows, auto copies each const vector from the braced list. The move iterators
    // then move each Row out of that copy.
    for (auto part : {friendshipRows(), remainingRows(), secondHalfSpecialRows()}) {
        rows.insert(rows.end(), std::make_move_iterator(part.begin()), std::make_move_iterator(part.end()));
    }
    // Returned by value; the local vector is moved or elided, not copied.
    return rows;
}

// clang-format on

}  // namespace qf::test
