/*
 * Implements the four timeline reads of Chirp by funnelling each through requestTimeline, which
 * layers the shared TimelineOptions keys over any endpoint-specific parameters and issues one GET.
 * Only getTimeline supplies a base parameter; the other three start from an empty set.
 */
#include "api/core/chirp.h"
#include "api/endpoints/endpoint_support.h"

namespace qf {

using endpoint::put;

namespace {

// The builder of every timeline request: the six common keys over the base
// parameters, then one GET.
void requestTimeline(Chirp& chirp, const std::string& path, Parameters parameters,
                     const TimelineOptions& options, JSONResultHandler success, FailureHandler failure) {
    // Each option is written only when set: for example count = 20 with everything else empty adds
    // just count=20 to the base, and fully default options add nothing.
    put(parameters, "count", options.count);
    put(parameters, "since_id", options.sinceID);
    put(parameters, "max_id", options.maxID);
    put(parameters, "trim_user", options.trimUser);
    put(parameters, "contributor_details", options.contributorDetails);
    put(parameters, "include_entities", options.includeEntities);
    endpoint::send(chirp, HTTPMethodType::GET, path, parameters, std::move(success), std::move(failure));
}

}  // namespace

void Chirp::getMentionsTimelineTweets(TimelineOptions options, JSONResultHandler success,
                                      FailureHandler failure) {
    requestTimeline(*this, "statuses/mentions_timeline.json", {}, options, std::move(success),
                    std::move(failure));
}

void Chirp::getTimeline(const std::string& userID, TimelineOptions options, JSONResultHandler success,
                        FailureHandler failure) {
    Parameters parameters;
    // Built here and moved into requestTimeline, which takes the parameters by value and adds the
    // common keys after user_id.
    put(parameters, "user_id", userID);
    requestTimeline(*this, "statuses/user_timeline.json", std::move(parameters), options, std::move(success),
                    std::move(failure));
}

void Chirp::getHomeTimeline(TimelineOptions options, JSONResultHandler success, FailureHandler failure) {
    requestTimeline(*this, "statuses/home_timeline.json", {}, options, std::move(success),
                    std::move(failure));
}

void Chirp::getRetweetsOfMe(TimelineOptions options, JSONResultHandler success, FailureHandler failure) {
    requestTimeline(*this, "statuses/retweets_of_me.json", {}, options, std::move(success),
                    std::move(failure));
}

}  // namespace qf
