// Suggested-users family: the suggestion categories, one category and its members.
// A declaration block of class Chirp: included inside its body (chirp.h);
// the options are in suggested_users.h. A category's slug travels in the
// path, percent-encoded.

void getUserSuggestions(const std::string& slug, LanguageOptions options = {}, JSONResultHandler success = {},
                        FailureHandler failure = {});
void getUsersSuggestions(LanguageOptions options = {}, JSONResultHandler success = {},
                         FailureHandler failure = {});
void getUsersSuggestionsWithStatus(const std::string& slug, JSONResultHandler success = {},
                                   FailureHandler failure = {});
