// Favorites family: recently favorited tweets, favoriting and unfavoriting.
// A declaration block of class Chirp: included inside its body (chirp.h);
// the options are in favorites.h.

// The authenticated user's favorites.
void getRecentlyFavoritedTweets(FavoritesListOptions options = {}, JSONResultHandler success = {},
                                FailureHandler failure = {});
// A given user's favorites.
void getRecentlyFavoritedTweets(const UserTag& user, FavoritesListOptions options = {},
                                JSONResultHandler success = {}, FailureHandler failure = {});

void unfavoriteTweet(const std::string& id, IncludeEntitiesOptions options = {},
                     JSONResultHandler success = {}, FailureHandler failure = {});
void favoriteTweet(const std::string& id, IncludeEntitiesOptions options = {}, JSONResultHandler success = {},
                   FailureHandler failure = {});
