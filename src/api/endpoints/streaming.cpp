/*
 * Opens the long-lived streams as Chirp members. Each one builds its Parameters, mostly through
 * putStreamOptions for the options the stream structs share. It then calls endpoint::openStream
 * with the stream's method, host and path and with the progress, stall-warning and failure
 * closures. The HTTPRequest handle that openStream returns is passed back to the caller, who thus
 * holds the open stream.
 */
#include "api/core/chirp.h"
#include "api/endpoints/endpoint_support.h"

namespace qf {

using endpoint::put;
using endpoint::putFixed;

namespace {

// The options every stream takes.
template <class Options>
void putStreamOptions(Parameters& parameters, const Options& options) {
    // As a template it fits any options struct that has these four members, and one lacking any of
    // them does not compile. The site stream does not use it and puts only delimited and
    // stall_warnings itself.
    put(parameters, "delimited", options.delimited);
    put(parameters, "stall_warnings", options.stallWarnings);
    put(parameters, "filter_level", options.filterLevel);
    put(parameters, "language", options.language);
}

}  // namespace

std::shared_ptr<HTTPRequest> Chirp::postTweetFilters(TweetFilterOptions options, JSONResultHandler progress,
                                                     StallWarningHandler stallWarningHandler,
                                                     FailureHandler failure) {
    Parameters parameters;
    putStreamOptions(parameters, options);
    // The filter stream is the only one sent by POST. Its follow, track and locations criteria are
    // options, so any left unset is not sent.
    put(parameters, "follow", options.follow);
    put(parameters, "track", options.track);
    put(parameters, "locations", options.locations);
    return endpoint::openStream(*this, HTTPMethodType::POST, TwitterURL::stream, "statuses/filter.json",
                                parameters, std::move(progress), std::move(stallWarningHandler),
                                std::move(failure));
}

std::shared_ptr<HTTPRequest> Chirp::streamRandomSampleTweets(SampleStreamOptions options,
                                                             JSONResultHandler progress,
                                                             StallWarningHandler stallWarningHandler,
                                                             FailureHandler failure) {
    Parameters parameters;
    putStreamOptions(parameters, options);
    return endpoint::openStream(*this, HTTPMethodType::GET, TwitterURL::stream, "statuses/sample.json",
                                parameters, std::move(progress), std::move(stallWarningHandler),
                                std::move(failure));
}

std::shared_ptr<HTTPRequest> Chirp::streamFirehoseTweets(FirehoseStreamOptions options,
                                                         JSONResultHandler progress,
                                                         StallWarningHandler stallWarningHandler,
                                                         FailureHandler failure) {
    Parameters parameters;
    // count is added before the shared stream options, the only stream that puts its own parameter
    // first.
    put(parameters, "count", options.count);
    putStreamOptions(parameters, options);
    return endpoint::openStream(*this, HTTPMethodType::GET, TwitterURL::stream, "statuses/firehose.json",
                                parameters, std::move(progress), std::move(stallWarningHandler),
                                std::move(failure));
}

std::shared_ptr<HTTPRequest> Chirp::beginUserStream(UserStreamOptions options, JSONResultHandler progress,
                                                    StallWarningHandler stallWarningHandler,
                                                    FailureHandler failure) {
    Parameters parameters;
    putStreamOptions(parameters, options);
    put(parameters, "stringify_friend_ids", options.stringifyFriendIDs);
    put(parameters, "track", options.track);
    put(parameters, "locations", options.locations);
    // Unlike put, putFixed is given a fixed text besides the option: "user" for "with" here, and
    // "all" for "replies" on the next line.
    putFixed(parameters, "with", options.includeMessagesFromUserOnly, "user");
    putFixed(parameters, "replies", options.includeReplies, "all");
    return endpoint::openStream(*this, HTTPMethodType::GET, TwitterURL::userStream, "user.json", parameters,
                                std::move(progress), std::move(stallWarningHandler), std::move(failure));
}

std::shared_ptr<HTTPRequest> Chirp::beginSiteStream(SiteStreamOptions options, JSONResultHandler progress,
                                                    StallWarningHandler stallWarningHandler,
                                                    FailureHandler failure) {
    Parameters parameters;
    put(parameters, "delimited", options.delimited);
    put(parameters, "stall_warnings", options.stallWarnings);
    put(parameters, "stringify_friend_ids", options.stringifyFriendIDs);
    // The site stream takes neither filter_level nor language, and restrictToUserMessages does
    // here what includeMessagesFromUserOnly does in the user stream.
    putFixed(parameters, "with", options.restrictToUserMessages, "user");
    putFixed(parameters, "replies", options.includeReplies, "all");
    // follow is put after the fixed-text options, and the request goes to the site-stream host
    // rather than the general stream host.
    put(parameters, "follow", options.follow);
    return endpoint::openStream(*this, HTTPMethodType::GET, TwitterURL::siteStream, "site.json", parameters,
                                std::move(progress), std::move(stallWarningHandler), std::move(failure));
}

}  // namespace qf
