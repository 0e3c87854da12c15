// Tweets family: reading, posting, deleting and retweeting tweets, oEmbed,
// retweeters, lookup, and the two calls that carry media.
// A declaration block of class Chirp: included inside its body (chirp.h);
// the options are in tweets.h.

void getRetweets(const std::string& tweetID, GetRetweetsOptions options = {}, JSONResultHandler success = {},
                 FailureHandler failure = {});

void getTweet(const std::string& id, GetTweetOptions options = {}, JSONResultHandler success = {},
              FailureHandler failure = {});

void destroyTweet(const std::string& id, TrimUserOptions options = {}, JSONResultHandler success = {},
                  FailureHandler failure = {});
void retweetTweet(const std::string& id, TrimUserOptions options = {}, JSONResultHandler success = {},
                  FailureHandler failure = {});
void unretweetTweet(const std::string& id, TrimUserOptions options = {}, JSONResultHandler success = {},
                    FailureHandler failure = {});

void postTweet(const std::string& status, PostTweetOptions options = {}, JSONResultHandler success = {},
               FailureHandler failure = {});

// oEmbed by tweet id.
void oembedInfo(const std::string& id, OembedOptions options = {}, JSONResultHandler success = {},
                FailureHandler failure = {});
// oEmbed by the tweet's address.
void oembedInfo(const TweetURL& url, OembedOptions options = {}, JSONResultHandler success = {},
                FailureHandler failure = {});

void tweetRetweeters(const std::string& tweetID, TweetRetweetersOptions options = {},
                     CursoredHandler success = {}, FailureHandler failure = {});

void lookupTweets(const std::vector<std::string>& tweetIDs, LookupTweetsOptions options = {},
                  JSONResultHandler success = {}, FailureHandler failure = {});

// A tweet with one media item, as the multipart file part "media[]".
void postTweet(const std::string& status, const Bytes& media, PostTweetWithMediaOptions options = {},
               JSONResultHandler success = {}, FailureHandler failure = {});

// One media item on its own, to the upload host, as the file part "media".
void postMedia(const Bytes& media, PostMediaOptions options = {}, JSONResultHandler success = {},
               FailureHandler failure = {});
