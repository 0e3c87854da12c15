// Help family: the service's configuration, languages, privacy policy and
// terms of service, and the rate-limit status.
// A declaration block of class Chirp: included inside its body (chirp.h).
// These calls take no options.

// The whole configuration object (the accounts facade reads the short-URL
// lengths from it).
void getHelpConfiguration(JSONResultHandler success = {}, FailureHandler failure = {});
void getHelpLanguages(JSONResultHandler success = {}, FailureHandler failure = {});
// The member "privacy" of the response.
void getHelpPrivacy(JSONResultHandler success = {}, FailureHandler failure = {});
// The member "tos" of the response.
void getHelpTermsOfService(JSONResultHandler success = {}, FailureHandler failure = {});
// "resources" is always sent, the names joined by ",".
void getRateLimits(const std::vector<std::string>& resources, JSONResultHandler success = {},
                   FailureHandler failure = {});
