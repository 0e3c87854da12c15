/*
 * Implements the tweet calls of Chirp: each builds a Parameters map from its arguments and options
 * and passes it, with the method, a path and the caller's handlers, to endpoint::send. An
 * identifier goes either into the path through endpoint::path or under id, and the two oEmbed
 * overloads share putOembedOptions. The media calls insert the raw bytes under their part name and
 * add a DataParameters::dataKey entry naming that part; postMedia and tweetRetweeters also choose
 * the host and wrap success in a forwarder.
 */
#include "api/core/chirp.h"
#include "api/endpoints/endpoint_support.h"

namespace qf {

using endpoint::put;

namespace {

// Shared by both oembedInfo overloads so their optional keys stay identical; each key is skipped
// when its option is empty.
void putOembedOptions(Parameters& parameters, const OembedOptions& options) {
    put(parameters, "maxwidth", options.maxWidth);
    put(parameters, "hide_media", options.hideMedia);
    put(parameters, "hide_thread", options.hideThread);
    put(parameters, "omit_script", options.omitScript);
    put(parameters, "align", options.align);
    put(parameters, "related", options.related);
    put(parameters, "lang", options.lang);
}

}  // namespace

void Chirp::getRetweets(const std::string& tweetID, GetRetweetsOptions options, JSONResultHandler success,
                        FailureHandler failure) {
    Parameters parameters;
    put(parameters, "count", options.count);
    put(parameters, "trim_user", options.trimUser);
    // The tweet id travels in the path, not as a parameter, so the map holds at most the two
    // options.
    endpoint::send(*this, HTTPMethodType::GET, endpoint::path("statuses/retweets/", tweetID, ".json"),
                   parameters, std::move(success), std::move(failure));
}

void Chirp::getTweet(const std::string& id, GetTweetOptions options, JSONResultHandler success,
                     FailureHandler failure) {
    Parameters parameters;
    // Unlike getRetweets, this call sends the id as a query value.
    put(parameters, "id", id);
    put(parameters, "count", options.count);
    put(parameters, "trim_user", options.trimUser);
    put(parameters, "include_my_retweet", options.includeMyRetweet);
    put(parameters, "include_entities", options.includeEntities);
    endpoint::send(*this, HTTPMethodType::GET, "statuses/show.json", parameters, std::move(success),
                   std::move(failure));
}

void Chirp::destroyTweet(const std::string& id, TrimUserOptions options, JSONResultHandler success,
                         FailureHandler failure) {
    Parameters parameters;
    put(parameters, "trim_user", options.trimUser);
    // destroyTweet, retweetTweet and unretweetTweet share this shape: a POST whose path carries
    // the id and whose only possible parameter is trim_user.
    endpoint::send(*this, HTTPMethodType::POST, endpoint::path("statuses/destroy/", id, ".json"), parameters,
                   std::move(success), std::move(failure));
}

void Chirp::retweetTweet(const std::string& id, TrimUserOptions options, JSONResultHandler success,
                         FailureHandler failure) {
    Parameters parameters;
    put(parameters, "trim_user", options.trimUser);
    endpoint::send(*this, HTTPMethodType::POST, endpoint::path("statuses/retweet/", id, ".json"), parameters,
                   std::move(success), std::move(failure));
}

void Chirp::unretweetTweet(const std::string& id, TrimUserOptions options, JSONResultHandler success,
                           FailureHandler failure) {
    Parameters parameters;
    put(parameters, "trim_user", options.trimUser);
    endpoint::send(*this, HTTPMethodType::POST, endpoint::path("statuses/unretweet/", id, ".json"),
                   parameters, std::move(success), std::move(failure));
}

void Chirp::postTweet(const std::string& status, PostTweetOptions options, JSONResultHandler success,
                      FailureHandler failure) {
    Parameters parameters;
    // status is not optional, so unlike the options it is passed to put on every call.
    put(parameters, "status", status);
    put(parameters, "in_reply_to_status_id", options.inReplyToStatusID);
    put(parameters, "trim_user", options.trimUser);
    // putPlace receives both candidates and decides which location key to write.
    endpoint::putPlace(parameters, options.placeID, options.coordinate);
    // put is given the unwrapped vector, so this test is what keeps an absent or empty list out of
    // the request.
    if (options.mediaIDs && !options.mediaIDs->empty()) put(parameters, "media_ids", *options.mediaIDs);
    endpoint::send(*this, HTTPMethodType::POST, "statuses/update.json", parameters, std::move(success),
                   std::move(failure));
}

void Chirp::oembedInfo(const std::string& id, OembedOptions options, JSONResultHandler success,
                       FailureHandler failure) {
    Parameters parameters;
    put(parameters, "id", id);
    putOembedOptions(parameters, options);
    endpoint::send(*this, HTTPMethodType::GET, "statuses/oembed.json", parameters, std::move(success),
                   std::move(failure));
}

void Chirp::oembedInfo(const TweetURL& url, OembedOptions options, JSONResultHandler success,
                       FailureHandler failure) {
    Parameters parameters;
    // The TweetURL contributes only its absoluteString, sent as url where the other overload sends
    // id.
    put(parameters, "url", url.absoluteString);
    putOembedOptions(parameters, options);
    // The service answers oEmbed requests to GET only.
    endpoint::send(*this, HTTPMethodType::GET, "statuses/oembed.json", parameters, std::move(success),
                   std::move(failure));
}

void Chirp::tweetRetweeters(const std::string& tweetID, TweetRetweetersOptions options,
                            CursoredHandler success, FailureHandler failure) {
    Parameters parameters;
    put(parameters, "id", tweetID);
    put(parameters, "cursor", options.cursor);
    put(parameters, "stringify_ids", options.stringifyIDs);
    // This overload names the API host explicitly and adapts the CursoredHandler through
    // cursoredForwarder, given "ids" as the key of the result list.
    endpoint::send(*this, HTTPMethodType::GET, TwitterURL::api, "statuses/retweeters/ids.json", parameters,
                   endpoint::cursoredForwarder(std::move(success), "ids"), std::move(failure));
}

void Chirp::lookupTweets(const std::vector<std::string>& tweetIDs, LookupTweetsOptions options,
                         JSONResultHandler success, FailureHandler failure) {
    Parameters parameters;
    // The whole id list goes under the single id key; put decides how the vector is written.
    put(parameters, "id", tweetIDs);
    put(parameters, "include_entities", options.includeEntities);
    put(parameters, "map", options.map);
    endpoint::send(*this, HTTPMethodType::GET, "statuses/lookup.json", parameters, std::move(success),
                   std::move(failure));
}

void Chirp::postTweet(const std::string& status, const Bytes& media, PostTweetWithMediaOptions options,
                      JSONResultHandler success, FailureHandler failure) {
    Parameters parameters;
    put(parameters, "status", status);
    // The bytes go in directly as a ParameterValue rather than through put; this key and the
    // string written under dataKey on the next line must stay identical, since that entry names
    // the parameter holding the file.
    parameters.insert_or_assign("media[]", ParameterValue(media));
    put(parameters, std::string(DataParameters::dataKey), std::string("media[]"));
    put(parameters, "in_reply_to_status_id", options.inReplyToStatusID);
    put(parameters, "trim_user", options.trimUser);
    endpoint::putPlace(parameters, options.placeID, options.coordinate);
    endpoint::send(*this, HTTPMethodType::POST, "statuses/update_with_media.json", parameters,
                   std::move(success), std::move(failure));
}

void Chirp::postMedia(const Bytes& media, PostMediaOptions options, JSONResultHandler success,
                      FailureHandler failure) {
    Parameters parameters;
    // Same pairing as postTweet with media: the media key and the dataKey value must name the same
    // part.
    parameters.insert_or_assign("media", ParameterValue(media));
    // Either kind of tag gives its list under this one key.
    if (options.additionalOwners) put(parameters, "additional_owners", options.additionalOwners->values());
    put(parameters, std::string(DataParameters::dataKey), std::string("media"));
    // Sent to the upload host rather than the default one, with success wrapped by jsonForwarder.
    endpoint::send(*this, HTTPMethodType::POST, TwitterURL::upload, "media/upload.json", parameters,
                   endpoint::jsonForwarder(std::move(success)), std::move(failure));
}

}  // namespace qf
