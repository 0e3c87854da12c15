/*
 * Reports one user as a spammer: the user tag is the request's only parameter, sent by POST.
 */
#include "api/core/chirp.h"
#include "api/endpoints/endpoint_support.h"

namespace qf {

void Chirp::reportSpam(const UserTag& user, JSONResultHandler success, FailureHandler failure) {
    Parameters parameters;
    endpoint::put(parameters, user);
    endpoint::send(*this, HTTPMethodType::POST, "users/report_spam.json", parameters, std::move(success),
                   std::move(failure));
}

}  // namespace qf
