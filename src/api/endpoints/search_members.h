// Search family: a tweet search, handing over "statuses" and "search_metadata".
// A declaration block of class Chirp: included inside its body (chirp.h);
// the options are in search.h.

// success receives the member "statuses", then "search_metadata"; the
// failure closure is required.
void searchTweet(const std::string& query, SearchTweetOptions options, JSONPairHandler success,
                 FailureHandler failure);
