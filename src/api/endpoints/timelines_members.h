// Timelines family: mentions, a user's tweets, the home timeline and the
// retweets of the user's own tweets.
// A declaration block of class Chirp: included inside its body (chirp.h);
// the options are in timelines.h.

void getMentionsTimelineTweets(TimelineOptions options = {}, JSONResultHandler success = {},
                               FailureHandler failure = {});
// The tweets of the user with this identifier ("user_id").
void getTimeline(const std::string& userID, TimelineOptions options = {}, JSONResultHandler success = {},
                 FailureHandler failure = {});
void getHomeTimeline(TimelineOptions options = {}, JSONResultHandler success = {},
                     FailureHandler failure = {});
void getRetweetsOfMe(TimelineOptions options = {}, JSONResultHandler success = {},
                     FailureHandler failure = {});
