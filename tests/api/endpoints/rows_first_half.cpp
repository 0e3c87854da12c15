// Rows of the first half: tweets and media, timelines, search, favorites,
// help, trends, places, streaming and account.
#include "api/endpoints/rows.h"

namespace qf::test {

// The rows are laid out by hand, one endpoint to a row; clang-format would give
// each field a line of its own.
// clang-format off

namespace {

// Bytes with a NUL inside them. Passing the length of 11 keeps the part after the NUL, which a
// plain C-string constructor would cut off. The media rows expect the data entry to hold all 11
// bytes, and bytes(media) turns the same string into the Bytes the calls take.
const std::string media("\x89PNG\r\n\0tail", 11);

// The entries a coordinate turns into: lat then long, both real-valued, with the same digits as
// the here constant, so 37.7821 becomes "37.7821".
std::vector<Entry> hereEntries() { return {real("lat", "37.7821"), real("long", "-122.4093")}; }

// What allTimelineOptions must turn into, field for field and in this order. The count is an
// integer entry while since_id and max_id stay text. Each boolean is sent with its own value,
// false as well as true.
std::vector<Entry> timelineEntries() {
    return {integer("count", "5"), text("since_id", "10"), text("max_id", "30"), boolean("trim_user", false),
            boolean("contributor_details", true), boolean("include_entities", false)};
}
// Sets every timeline option, with both false and true among the flags. This shows that a flag
// given as false still reaches the request as an entry instead of being left out.
const TimelineOptions allTimelineOptions{.count = 5, .sinceID = "10", .maxID = "30", .trimUser = false,
                                                .contributorDetails = true, .includeEntities = false};

// Sets every oembed option at once. oembedEntries below lists the entry each one must become; for
// example, maxWidth 325 becomes the integer entry maxwidth.
const OembedOptions allOembedOptions{.maxWidth = 325, .hideMedia = true, .hideThread = false,
                                            .omitScript = true, .align = "center", .related = "a,b",
                                            .lang = "fr"};
// Lists only the option entries. The rows put the id or url entry in front with operator+ from
// rows.h, because that entry comes first.
std::vector<Entry> oembedEntries() {
    return {integer("maxwidth", "325"), boolean("hide_media", true), boolean("hide_thread", false),
            boolean("omit_script", true), text("align", "center"), text("related", "a,b"), text("lang", "fr")};
}

// Each row holds, in order: the name, HTTP method, base, path and result form, then the one or two
// member names that form reads, left empty when unused. Next come a call with empty options and
// the entries it must send, then a call with options set and its entries. Where the tweet id is
// part of the path, as in statuses/destroy/20.json, the empty call sends no entries; where it is a
// parameter, it becomes an id text entry.
std::vector<Row> tweetRows() {
    // Each media data entry comes paired with a ChirpDataParameterKey entry naming the data's key:
    // media[] for update_with_media and media on the upload base. Text with brackets and an
    // ampersand is expected unchanged in the status entry. Id lists are joined with commas: 1,2
    // for mediaIDs, 20,21 for lookupTweets and 12,34 for additional_owners. A coordinate given
    // with a tweet adds display_coordinates set to true.
    return {
        {"getRetweets", M::GET, B::api, "statuses/retweets/20.json", Form::json, "", "",
         CALL(c.getRetweets("20", {}, s.json(), s.failure())), noEntries,
         CALL(c.getRetweets("20", {.count = 5, .trimUser = false}, s.json(), s.failure())),
         {integer("count", "5"), boolean("trim_user", false)}},
        {"getTweet", M::GET, B::api, "statuses/show.json", Form::json, "", "",
         CALL(c.getTweet("20", {}, s.json(), s.failure())), {text("id", "20")},
         CALL(c.getTweet("20", {.count = 3, .trimUser = true, .includeMyRetweet = false, .includeEntities = true},
                         s.json(), s.failure())),
         {text("id", "20"), integer("count", "3"), boolean("trim_user", true), boolean("include_my_retweet", false),
          boolean("include_entities", true)}},
        {"destroyTweet", M::POST, B::api, "statuses/destroy/20.json", Form::json, "", "",
         CALL(c.destroyTweet("20", {}, s.json(), s.failure())), noEntries,
         CALL(c.destroyTweet("20", {.trimUser = true}, s.json(), s.failure())), {boolean("trim_user", true)}},
        {"retweetTweet", M::POST, B::api, "statuses/retweet/20.json", Form::json, "", "",
         CALL(c.retweetTweet("20", {}, s.json(), s.failure())), noEntries,
         CALL(c.retweetTweet("20", {.trimUser = false}, s.json(), s.failure())), {boolean("trim_user", false)}},
        {"unretweetTweet", M::POST, B::api, "statuses/unretweet/20.json", Form::json, "", "",
         CALL(c.unretweetTweet("20", {}, s.json(), s.failure())), noEntries,
         CALL(c.unretweetTweet("20", {.trimUser = true}, s.json(), s.failure())), {boolean("trim_user", true)}},
        {"postTweet", M::POST, B::api, "statuses/update.json", Form::json, "", "",
         CALL(c.postTweet("Hello [world] & more", {}, s.json(), s.failure())),
         {text("status", "Hello [world] & more")},
         CALL(c.postTweet("Hello", {.inReplyToStatusID = "19", .coordinate = here, .placeID = "df51dec6f4ee2b2c",
                                    .trimUser = false, .mediaIDs = std::vector<std::string>{"1", "2"}},
                          s.json(), s.failure())),
         {text("status", "Hello"), text("in_reply_to_status_id", "19"), boolean("trim_user", false),
          text("place_id", "df51dec6f4ee2b2c"), boolean("display_coordinates", true), text("media_ids", "1,2")}},
        {"oembedInfo(id)", M::GET, B::api, "statuses/oembed.json", Form::json, "", "",
         CALL(c.oembedInfo("20", {}, s.json(), s.failure())), {text("id", "20")},
         CALL(c.oembedInfo("20", allOembedOptions, s.json(), s.failure())),
         std::vector<Entry>{text("id", "20")} + oembedEntries()},
        {"oembedInfo(url)", M::GET, B::api, "statuses/oembed.json", Form::json, "", "",
         CALL(c.oembedInfo(TweetURL{"https://twitter.com/a/status/20?s=1"}, {}, s.json(), s.failure())),
         {text("url", "https://twitter.com/a/status/20?s=1")},
         CALL(c.oembedInfo(TweetURL{"https://twitter.com/a/status/20"}, allOembedOptions, s.json(), s.failure())),
         std::vector<Entry>{text("url", "https://twitter.com/a/status/20")} + oembedEntries()},
        {"tweetRetweeters", M::GET, B::api, "statuses/retweeters/ids.json", Form::cursored, "ids", "",
         CALL(c.tweetRetweeters("20", {}, s.cursored(), s.failure())), {text("id", "20")},
         CALL(c.tweetRetweeters("20", {.cursor = "-1", .stringifyIDs = true}, s.cursored(), s.failure())),
         {text("id", "20"), text("cursor", "-1"), boolean("stringify_ids", true)}},
        {"lookupTweets", M::GET, B::api, "statuses/lookup.json", Form::json, "", "",
         CALL(c.lookupTweets({"20", "21"}, {}, s.json(), s.failure())), {text("id", "20,21")},
         CALL(c.lookupTweets({"20"}, {.includeEntities = false, .map = true}, s.json(), s.failure())),
         {text("id", "20"), boolean("include_entities", false), boolean("map", true)}},
        {"postTweet(media)", M::POST, B::api, "statuses/update_with_media.json", Form::json, "", "",
         CALL(c.postTweet("Look", bytes(media), {}, s.json(), s.failure())),
         {text("status", "Look"), data("media[]", media), text("ChirpDataParameterKey", "media[]")},
         CALL(c.postTweet("Look", bytes(media), {.inReplyToStatusID = "19", .coordinate = here, .trimUser = true},
                          s.json(), s.failure())),
         std::vector<Entry>{text("status", "Look"), data("media[]", media),
                            text("ChirpDataParameterKey", "media[]"), text("in_reply_to_status_id", "19"),
                            boolean("trim_user", true), boolean("display_coordinates", true)} +
             hereEntries()},
        {"postMedia", M::POST, B::upload, "media/upload.json", Form::json, "", "",
         CALL(c.postMedia(bytes(media), {}, s.json(), s.failure())),
         {data("media", media), text("ChirpDataParameterKey", "media")},
         CALL(c.postMedia(bytes(media), {.additionalOwners = UsersTag::id({"12", "34"})}, s.json(), s.failure())),
         {data("media", media), text("ChirpDataParameterKey", "media"), text("additional_owners", "12,34")}},
    };
}

// The timeline rows reuse timelineEntries, with getTimeline's user_id entry put in front.
// searchTweet is the only row of the pair form, reading statuses then search_metadata. Its query,
// brackets and ampersand included, is expected unchanged in the q entry. Count is an integer
// entry, include_entities is a boolean, and every other search option is text.
std::vector<Row> timelineAndSearchRows() {
    return {
        {"getMentionsTimelineTweets", M::GET, B::api, "statuses/mentions_timeline.json", Form::json, "", "",
         CALL(c.getMentionsTimelineTweets({}, s.json(), s.failure())), noEntries,
         CALL(c.getMentionsTimelineTweets(allTimelineOptions, s.json(), s.failure())), timelineEntries()},
        {"getTimeline", M::GET, B::api, "statuses/user_timeline.json", Form::json, "", "",
         CALL(c.getTimeline("12", {}, s.json(), s.failure())), {text("user_id", "12")},
         CALL(c.getTimeline("12", allTimelineOptions, s.json(), s.failure())),
         std::vector<Entry>{text("user_id", "12")} + timelineEntries()},
        {"getHomeTimeline", M::GET, B::api, "statuses/home_timeline.json", Form::json, "", "",
         CALL(c.getHomeTimeline({}, s.json(), s.failure())), noEntries,
         CALL(c.getHomeTimeline(allTimelineOptions, s.json(), s.failure())), timelineEntries()},
        {"getRetweetsOfMe", M::GET, B::api, "statuses/retweets_of_me.json", Form::json, "", "",
         CALL(c.getRetweetsOfMe({}, s.json(), s.failure())), noEntries,
         CALL(c.getRetweetsOfMe(allTimelineOptions, s.json(), s.failure())), timelineEntries()},
        {"searchTweet", M::GET, B::api, "search/tweets.json", Form::pair, "statuses", "search_metadata",
         CALL(c.searchTweet("#cats [x] & y", {}, s.pair(), s.failure())), {text("q", "#cats [x] & y")},
         CALL(c.searchTweet("cats",
                            {.geocode = "37.78,-122.40,1mi", .lang = "en", .locale = "ja", .resultType = "recent",
                             .count = 15, .until = "2015-07-19", .sinceID = "10", .maxID = "30",
                             .includeEntities = false, .callback = "cb"},
                            s.pair(), s.failure())),
         {text("q", "cats"), text("geocode", "37.78,-122.40,1mi"), text("lang", "en"), text("locale", "ja"),
          text("result_type", "recent"), integer("count", "15"), text("until", "2015-07-19"),
          text("since_id", "10"), text("max_id", "30"), boolean("include_entities", false),
          text("callback", "cb")}},
    };
}

// A count of 0 is still expected as an entry, so a zero option counts as given. Rows whose call
// takes no options, such as the help rows, leave the second call and its entries empty. The
// privacy and tos rows use the member form, with the member named after the endpoint.
// getRateLimits joins its resources with a comma, and excludeHashtags set to true becomes exclude
// with the value hashtags.
std::vector<Row> favoritesHelpTrendsRows() {
    // The user form of getRecentlyFavoritedTweets shows a user tag under the plain user role
    // turning into user_id or screen_name. That entry comes ahead of the option entries.
    return {
        {"getRecentlyFavoritedTweets", M::GET, B::api, "favorites/list.json", Form::json, "", "",
         CALL(c.getRecentlyFavoritedTweets({}, s.json(), s.failure())), noEntries,
         CALL(c.getRecentlyFavoritedTweets({.count = 0, .sinceID = "10", .maxID = "30"}, s.json(), s.failure())),
         {integer("count", "0"), text("since_id", "10"), text("max_id", "30")}},
        {"getRecentlyFavoritedTweets(user)", M::GET, B::api, "favorites/list.json", Form::json, "", "",
         CALL(c.getRecentlyFavoritedTweets(UserTag::screenName("alice"), {}, s.json(), s.failure())),
         {text("screen_name", "alice")},
         CALL(c.getRecentlyFavoritedTweets(UserTag::id("12"), {.count = 2, .sinceID = "10", .maxID = "30"},
                                           s.json(), s.failure())),
         {text("user_id", "12"), integer("count", "2"), text("since_id", "10"), text("max_id", "30")}},
        {"unfavoriteTweet", M::POST, B::api, "favorites/destroy.json", Form::json, "", "",
         CALL(c.unfavoriteTweet("20", {}, s.json(), s.failure())), {text("id", "20")},
         CALL(c.unfavoriteTweet("20", {.includeEntities = true}, s.json(), s.failure())),
         {text("id", "20"), boolean("include_entities", true)}},
        {"favoriteTweet", M::POST, B::api, "favorites/create.json", Form::json, "", "",
         CALL(c.favoriteTweet("20", {}, s.json(), s.failure())), {text("id", "20")},
         CALL(c.favoriteTweet("20", {.includeEntities = false}, s.json(), s.failure())),
         {text("id", "20"), boolean("include_entities", false)}},
        {"getHelpConfiguration", M::GET, B::api, "help/configuration.json", Form::json, "", "",
         CALL(c.getHelpConfiguration(s.json(), s.failure())), noEntries, {}, {}},
        {"getHelpLanguages", M::GET, B::api, "help/languages.json", Form::json, "", "",
         CALL(c.getHelpLanguages(s.json(), s.failure())), noEntries, {}, {}},
        {"getHelpPrivacy", M::GET, B::api, "help/privacy.json", Form::member, "privacy", "",
         CALL(c.getHelpPrivacy(s.json(), s.failure())), noEntries, {}, {}},
        {"getHelpTermsOfService", M::GET, B::api, "help/tos.json", Form::member, "tos", "",
         CALL(c.getHelpTermsOfService(s.json(), s.failure())), noEntries, {}, {}},
        {"getRateLimits", M::GET, B::api, "application/rate_limit_status.json", Form::json, "", "",
         CALL(c.getRateLimits({"statuses", "help"}, s.json(), s.failure())), {text("resources", "statuses,help")},
         {}, {}},
        {"getTrendsPlace", M::GET, B::api, "trends/place.json", Form::json, "", "",
         CALL(c.getTrendsPlace("1", {}, s.json(), s.failure())), {text("id", "1")},
         CALL(c.getTrendsPlace("1", {.excludeHashtags = true}, s.json(), s.failure())),
         {text("id", "1"), text("exclude", "hashtags")}},
        {"getAvailableTrends", M::GET, B::api, "trends/available.json", Form::json, "", "",
         CALL(c.getAvailableTrends(s.json(), s.failure())), noEntries, {}, {}},
        {"getClosestTrends", M::GET, B::api, "trends/closest.json", Form::json, "", "",
         CALL(c.getClosestTrends(here, s.json(), s.failure())), hereEntries(), {}, {}},
    };
}

// The place id goes into the path of getGeoID, so that row sends no entries. In these rows a
// coordinate expands through hereEntries ahead of the other entries. getSimilarPlaces with an
// empty name still expects a name entry with an empty value. The attribute option keeps its colon
// in the key attribute:street_address, and a maxResults of 0 is sent as an integer entry.
std::vector<Row> placesRows() {
    return {
        {"getGeoID", M::GET, B::api, "geo/id/df51dec6f4ee2b2c.json", Form::json, "", "",
         CALL(c.getGeoID("df51dec6f4ee2b2c", s.json(), s.failure())), noEntries, {}, {}},
        {"getReverseGeocode", M::GET, B::api, "geo/reverse_geocode.json", Form::json, "", "",
         CALL(c.getReverseGeocode(here, {}, s.json(), s.failure())), hereEntries(),
         CALL(c.getReverseGeocode(
             here, {.accuracy = "5ft", .granularity = "city", .maxResults = 3, .callback = "cb"}, s.json(),
             s.failure())),
         hereEntries() + std::vector<Entry>{text("accuracy", "5ft"), text("granularity", "city"),
                                            integer("max_results", "3"), text("callback", "cb")}},
        {"searchGeo", M::GET, B::api, "geo/search.json", Form::json, "", "",
         CALL(c.searchGeo({}, s.json(), s.failure())), noEntries,
         CALL(c.searchGeo({.coordinate = here, .query = "Toronto", .ipAddress = "74.125.19.104", .accuracy = "1km",
                           .granularity = "city", .maxResults = 0, .containedWithin = "247f43d441defc03",
                           .attributeStreetAddress = "795 Folsom St", .callback = "cb"},
                          s.json(), s.failure())),
         hereEntries() + std::vector<Entry>{text("accuracy", "1km"), text("granularity", "city"),
                                            integer("max_results", "0"), text("contained_within", "247f43d441defc03"),
                                            text("attribute:street_address", "795 Folsom St"),
                                            text("callback", "cb")}},
        {"getSimilarPlaces", M::GET, B::api, "geo/similar_places.json", Form::json, "", "",
         CALL(c.getSimilarPlaces(here, "", {}, s.json(), s.failure())),
         hereEntries() + std::vector<Entry>{text("name", "")},
         CALL(c.getSimilarPlaces(here, "Twitter HQ",
                                 {.containedWithin = "247f43d441defc03", .attributeStreetAddress = "795 Folsom St",
                                  .callback = "cb"},
                                 s.json(), s.failure())),
         hereEntries() + std::vector<Entry>{text("name", "Twitter HQ"), text("contained_within", "247f43d441defc03"),
                                            text("attribute:street_address", "795 Folsom St"),
                                            text("callback", "cb")}},
    };
}

}  // namespace

// Gathers all of the first half's rows in a fixed order. First come the four groups defined here,
// then the streaming, account and special groups that rows.h declares for
// rows_first_half_more.cpp. The rows come out in exactly this order.
std::vector<Row> firstHalfRows() {
    std::vector<Row> rows;
    // The braces build an initializer list whose elements are const, so each part is taken by
    // value as a copy. Because that copy is local, its rows can then be moved.
    for (auto part : {tweetRows(), timelineAndSearchRows(), favoritesHelpTrendsRows(), placesRows(),
                      streamingRows(), accountRows(), firstHalfSpecialRows()}) {
        // Moving the rows in avoids copying each row's closures and entry vectors a second time.
        rows.insert(rows.end(), std::make_move_iterator(part.begin()), std::make_move_iterator(part.end()));
    }
    return rows;
}

// clang-format on

}  // namespace qf::test
