// Saved-searches family: list, show, create and delete saved searches.
// A declaration block of class Chirp: included inside its body (chirp.h).
// The identifier travels in the path, percent-encoded.

void getSavedSearchesList(JSONResultHandler success = {}, FailureHandler failure = {});
void showSavedSearch(const std::string& id, JSONResultHandler success = {}, FailureHandler failure = {});
void createSavedSearch(const std::string& query, JSONResultHandler success = {}, FailureHandler failure = {});
void deleteSavedSearch(const std::string& id, JSONResultHandler success = {}, FailureHandler failure = {});
