/*
 * Wraps the help and rate-limit calls, all of them GETs. Configuration, languages and rate limits
 * pass the whole response through the api-base send. Privacy and terms name TwitterURL::api and
 * unwrap a single member with memberForwarder.
 */
#include "api/core/chirp.h"
#include "api/endpoints/endpoint_support.h"

namespace qf {

void Chirp::getHelpConfiguration(JSONResultHandler success, FailureHandler failure) {
    endpoint::send(*this, HTTPMethodType::GET, "help/configuration.json", {}, std::move(success),
                   std::move(failure));
}

void Chirp::getHelpLanguages(JSONResultHandler success, FailureHandler failure) {
    endpoint::send(*this, HTTPMethodType::GET, "help/languages.json", {}, std::move(success),
                   std::move(failure));
}

void Chirp::getHelpPrivacy(JSONResultHandler success, FailureHandler failure) {
    // success gets only the "privacy" member, not the whole object. It is an invalid JSON when the
    // response lacks that member.
    endpoint::send(*this, HTTPMethodType::GET, TwitterURL::api, "help/privacy.json", {},
                   endpoint::memberForwarder(std::move(success), "privacy"), std::move(failure));
}

void Chirp::getHelpTermsOfService(JSONResultHandler success, FailureHandler failure) {
    endpoint::send(*this, HTTPMethodType::GET, TwitterURL::api, "help/tos.json", {},
                   endpoint::memberForwarder(std::move(success), "tos"), std::move(failure));
}

void Chirp::getRateLimits(const std::vector<std::string>& resources, JSONResultHandler success,
                          FailureHandler failure) {
    Parameters parameters;
    // The list overload joins the names with ",", so {"users","statuses"} goes out as
    // users,statuses.
    endpoint::put(parameters, "resources", resources);
    endpoint::send(*this, HTTPMethodType::GET, "application/rate_limit_status.json", parameters,
                   std::move(success), std::move(failure));
}

}  // namespace qf
