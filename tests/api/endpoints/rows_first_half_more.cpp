// Rows of the first half, continued: streaming, account, and the rows of
// the special rules (lists of 0, 1 and 2 ids, the place rule, fixed stream
// values, the location form of a place search, identifiers in paths).
#include "api/endpoints/rows.h"

namespace qf::test {

// The rows are laid out by hand, one endpoint to a row; clang-format would give
// each field a line of its own.
// clang-format off

namespace {

using Strings = std::vector<std::string>;

}  // namespace

// Each stream row first pairs a call with empty options and noEntries, then a call that sets every
// option, with its entries. A list option becomes one comma-joined text entry: follow {"12","34"}
// pairs with "12,34", and the four locations strings pair with a single
// "-122.75,36.8,-121.75,37.8" entry. An empty list still pairs with an entry: in the firehose row,
// language {} pairs with "". A negative count keeps its sign, as -1000 with "-1000". Some flags
// become text rather than booleans: includeMessagesFromUserOnly true pairs with with=user, and
// includeReplies true pairs with replies=all.
std::vector<Row> streamingRows() {
    return {
        {"postTweetFilters", M::POST, B::stream, "statuses/filter.json", Form::stream, "", "",
         CALL(c.postTweetFilters({}, s.json(), s.stall(), s.failure())), noEntries,
         CALL(c.postTweetFilters({.follow = Strings{"12", "34"}, .track = Strings{"a", "b"},
                                  .locations = Strings{"-122.75", "36.8", "-121.75", "37.8"}, .delimited = true,
                                  .stallWarnings = false, .filterLevel = "low", .language = Strings{"en"}},
                                 s.json(), s.stall(), s.failure())),
         {text("follow", "12,34"), text("track", "a,b"), text("locations", "-122.75,36.8,-121.75,37.8"),
          boolean("delimited", true), boolean("stall_warnings", false), text("filter_level", "low"),
          text("language", "en")}},
        {"streamRandomSampleTweets", M::GET, B::stream, "statuses/sample.json", Form::stream, "", "",
         CALL(c.streamRandomSampleTweets({}, s.json(), s.stall(), s.failure())), noEntries,
         CALL(c.streamRandomSampleTweets(
             {.delimited = false, .stallWarnings = true, .filterLevel = "none", .language = Strings{"en", "fr"}},
             s.json(), s.stall(), s.failure())),
         {boolean("delimited", false), boolean("stall_warnings", true), text("filter_level", "none"),
          text("language", "en,fr")}},
        {"streamFirehoseTweets", M::GET, B::stream, "statuses/firehose.json", Form::stream, "", "",
         CALL(c.streamFirehoseTweets({}, s.json(), s.stall(), s.failure())), noEntries,
         CALL(c.streamFirehoseTweets({.count = -1000, .delimited = true, .stallWarnings = true,
                                      .filterLevel = "medium", .language = Strings{}},
                                     s.json(), s.stall(), s.failure())),
         {integer("count", "-1000"), boolean("delimited", true), boolean("stall_warnings", true),
          text("filter_level", "medium"), text("language", "")}},
        {"beginUserStream", M::GET, B::userStream, "user.json", Form::stream, "", "",
         CALL(c.beginUserStream({}, s.json(), s.stall(), s.failure())), noEntries,
         CALL(c.beginUserStream({.delimited = true, .stallWarnings = true, .includeMessagesFromUserOnly = true,
                                 .includeReplies = true, .track = Strings{"a"}, .locations = Strings{"1", "2"},
                                 .stringifyFriendIDs = false, .filterLevel = "low", .language = Strings{"de"}},
                                s.json(), s.stall(), s.failure())),
         {boolean("delimited", true), boolean("stall_warnings", true), text("with", "user"), text("replies", "all"),
          text("track", "a"), text("locations", "1,2"), boolean("stringify_friend_ids", false),
          text("filter_level", "low"), text("language", "de")}},
        {"beginSiteStream", M::GET, B::siteStream, "site.json", Form::stream, "", "",
         CALL(c.beginSiteStream({}, s.json(), s.stall(), s.failure())), noEntries,
         CALL(c.beginSiteStream({.delimited = false, .stallWarnings = true, .restrictToUserMessages = true,
                                 .includeReplies = true, .stringifyFriendIDs = true, .follow = Strings{"12", "34"}},
                                s.json(), s.stall(), s.failure())),
         {boolean("delimited", false), boolean("stall_warnings", true), text("with", "user"), text("replies", "all"),
          boolean("stringify_friend_ids", true), text("follow", "12,34")}},
    };
}

// Rows without options, such as getAccountSettings, leave the second call and its entries as {}.
// Zero and empty values still pair with entries: startSleepTime 0 pairs with start_sleep_time "0",
// and description "" pairs with an empty description entry. Text such as the url with its ? and =,
// or "Here & there", appears unchanged in its entry. The image rows pass bytes and pair them with
// a text entry named image rather than a data entry. Even an empty image ({}) in
// updateProfileImage pairs with image "", and the image entry comes first in each of these rows.
std::vector<Row> accountRows() {
    return {
        {"getAccountSettings", M::GET, B::api, "account/settings.json", Form::json, "", "",
         CALL(c.getAccountSettings(s.json(), s.failure())), noEntries, {}, {}},
        {"verifyAccountCredentials", M::GET, B::api, "account/verify_credentials.json", Form::json, "", "",
         CALL(c.verifyAccountCredentials({}, s.json(), s.failure())), noEntries,
         CALL(c.verifyAccountCredentials({.includeEntities = false, .skipStatus = true}, s.json(), s.failure())),
         {boolean("include_entities", false), boolean("skip_status", true)}},
        {"updateAccountSettings", M::POST, B::api, "account/settings.json", Form::json, "", "",
         CALL(c.updateAccountSettings({}, s.json(), s.failure())), noEntries,
         CALL(c.updateAccountSettings({.trendLocationWOEID = "1", .sleepTimeEnabled = false, .startSleepTime = 0,
                                       .endSleepTime = 7, .timeZone = "Europe/London", .lang = "en"},
                                      s.json(), s.failure())),
         {text("trend_location_woeid", "1"), boolean("sleep_time_enabled", false), integer("start_sleep_time", "0"),
          integer("end_sleep_time", "7"), text("time_zone", "Europe/London"), text("lang", "en")}},
        {"updateUserProfile", M::POST, B::api, "account/update_profile.json", Form::json, "", "",
         CALL(c.updateUserProfile({}, s.json(), s.failure())), noEntries,
         CALL(c.updateUserProfile({.name = "Ann", .url = "https://example.com/a?b=c", .location = "Here & there",
                                   .description = "", .includeEntities = true, .skipStatus = false},
                                  s.json(), s.failure())),
         {text("name", "Ann"), text("url", "https://example.com/a?b=c"), text("location", "Here & there"),
          text("description", ""), boolean("include_entities", true), boolean("skip_status", false)}},
        {"updateProfileBackground", M::POST, B::api, "account/update_profile_background_image.json", Form::json,
         "", "", CALL(c.updateProfileBackground(bytes("img"), {}, s.json(), s.failure())),
         {text("image", "aW1n")},
         CALL(c.updateProfileBackground(bytes("\xfb\xff"), {.title = "true", .includeEntities = false, .use = true},
                                        s.json(), s.failure())),
         {text("image", "+/8="), text("tile", "true"), boolean("include_entities", false), boolean("use", true)}},
        {"updateProfileColors", M::POST, B::api, "account/update_profile_colors.json", Form::json, "", "",
         CALL(c.updateProfileColors({}, s.json(), s.failure())), noEntries,
         CALL(c.updateProfileColors({.backgroundColor = "C0DEED", .linkColor = "0084B4", .sidebarLinkColor = "FFF",
                                     .sidebarFillColor = "DDEEF6", .textColor = "333333", .includeEntities = true,
                                     .skipStatus = true},
                                    s.json(), s.failure())),
         {text("profile_background_color", "C0DEED"), text("profile_link_color", "0084B4"),
          text("profile_sidebar_border_color", "FFF"), text("profile_sidebar_fill_color", "DDEEF6"),
          text("profile_text_color", "333333"), boolean("include_entities", true), boolean("skip_status", true)}},
        {"updateProfileImage", M::POST, B::api, "account/update_profile_image.json", Form::json, "", "",
         CALL(c.updateProfileImage({}, {}, s.json(), s.failure())), {text("image", "")},
         CALL(c.updateProfileImage(bytes(std::string(100, 'x')), {.includeEntities = false, .skipStatus = true},
                                   s.json(), s.failure())),
         {text("image",
               "eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4"
               "eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eA=="),
          boolean("include_entities", false), boolean("skip_status", true)}},
    };
}

// Each special row has one call, so its last two fields are {}. An empty id list pairs with id "",
// and one id pairs with "20" and no comma, yet an empty mediaIDs pairs with no entry at all. A
// coordinate gives lat, long and display_coordinates; when a placeID is also set, place_id appears
// and lat and long do not. Media pairs with a data entry plus a ChirpDataParameterKey entry that
// names its key. Flags set off add nothing: with replies off, only with=user remains. Path ids are
// percent-encoded, so "/" becomes %2F, "?" %3F, a space %20, "%" %25, and a bare ".." %2E%2E.
std::vector<Row> firstHalfSpecialRows() {
    return {
        {"lookupTweets with no ids", M::GET, B::api, "statuses/lookup.json", Form::json, "", "",
         CALL(c.lookupTweets({}, {}, s.json(), s.failure())), {text("id", "")}, {}, {}},
        {"lookupTweets with one id", M::GET, B::api, "statuses/lookup.json", Form::json, "", "",
         CALL(c.lookupTweets({"20"}, {}, s.json(), s.failure())), {text("id", "20")}, {}, {}},
        {"postTweet with a coordinate and no media", M::POST, B::api, "statuses/update.json", Form::json, "", "",
         CALL(c.postTweet("Hi", {.coordinate = Coordinate{0.0, 0.5}, .mediaIDs = Strings{}}, s.json(), s.failure())),
         {text("status", "Hi"), real("lat", "0.0"), real("long", "0.5"), boolean("display_coordinates", true)}, {},
         {}},
        {"postTweet(media) with a place and a coordinate", M::POST, B::api, "statuses/update_with_media.json",
         Form::json, "", "",
         CALL(c.postTweet("Look", bytes("m"), {.coordinate = here, .placeID = "7238f93a3e899af6"}, s.json(),
                          s.failure())),
         {text("status", "Look"), data("media[]", "m"), text("ChirpDataParameterKey", "media[]"),
          text("place_id", "7238f93a3e899af6"), boolean("display_coordinates", true)},
         {}, {}},
        {"postMedia with one owner by screen name", M::POST, B::upload, "media/upload.json", Form::json, "", "",
         CALL(c.postMedia(bytes("m"), {.additionalOwners = UsersTag::screenName({"bob"})}, s.json(), s.failure())),
         {data("media", "m"), text("ChirpDataParameterKey", "media"), text("additional_owners", "bob")}, {}, {}},
        {"getTrendsPlace without hashtags off", M::GET, B::api, "trends/place.json", Form::json, "", "",
         CALL(c.getTrendsPlace("1", {.excludeHashtags = false}, s.json(), s.failure())), {text("id", "1")}, {}, {}},
        {"getClosestTrends at zero", M::GET, B::api, "trends/closest.json", Form::json, "", "",
         CALL(c.getClosestTrends({0.0, 0.0}, s.json(), s.failure())), {real("lat", "0.0"), real("long", "0.0")}, {},
         {}},
        {"searchGeo by query and address", M::GET, B::api, "geo/search.json", Form::json, "", "",
         CALL(c.searchGeo({.query = "Toronto", .ipAddress = "74.125.19.104"}, s.json(), s.failure())),
         {text("query", "Toronto")}, {}, {}},
        {"searchGeo by address", M::GET, B::api, "geo/search.json", Form::json, "", "",
         CALL(c.searchGeo({.ipAddress = "74.125.19.104"}, s.json(), s.failure())), {text("ip", "74.125.19.104")},
         {}, {}},
        {"beginUserStream with replies off", M::GET, B::userStream, "user.json", Form::stream, "", "",
         CALL(c.beginUserStream({.includeMessagesFromUserOnly = true, .includeReplies = false}, s.json(), s.stall(),
                                s.failure())),
         {text("with", "user")}, {}, {}},
        {"beginSiteStream with flags off", M::GET, B::siteStream, "site.json", Form::stream, "", "",
         CALL(c.beginSiteStream({.restrictToUserMessages = false, .includeReplies = false, .follow = Strings{"12"}},
                                s.json(), s.stall(), s.failure())),
         {text("follow", "12")}, {}, {}},
        {"getRetweets with a path-breaking id", M::GET, B::api, "statuses/retweets/..%2Fshow.json%3Fid%3D1%23.json",
         Form::json, "", "", CALL(c.getRetweets("../show.json?id=1#", {}, s.json(), s.failure())), noEntries, {},
         {}},
        {"getGeoID with a dot-dot id", M::GET, B::api, "geo/id/%2E%2E.json", Form::json, "", "",
         CALL(c.getGeoID("..", s.json(), s.failure())), noEntries, {}, {}},
        {"destroyTweet with a space and a percent", M::POST, B::api, "statuses/destroy/1%202%25.json", Form::json,
         "", "", CALL(c.destroyTweet("1 2%", {}, s.json(), s.failure())), noEntries, {}, {}},
    };
}

// clang-format on

}  // namespace qf::test
