// Spam-reports family: reporting a user as a spammer.
// A declaration block of class Chirp: included inside its body (chirp.h).

void reportSpam(const UserTag& user, JSONResultHandler success = {}, FailureHandler failure = {});
