// Streaming family: the filtered, sample, firehose, user and site streams.
// Each returns the running request; call stop() on it to end the stream.
// progress receives every message (and, when the connection closes normally
// after a single document, that document); stallWarning receives the
// messages whose "warning" member is an object.
// A declaration block of class Chirp: included inside its body (chirp.h);
// the options are in streaming.h.

std::shared_ptr<HTTPRequest> postTweetFilters(TweetFilterOptions options = {},
                                              JSONResultHandler progress = {},
                                              StallWarningHandler stallWarningHandler = {},
                                              FailureHandler failure = {});

std::shared_ptr<HTTPRequest> streamRandomSampleTweets(SampleStreamOptions options = {},
                                                      JSONResultHandler progress = {},
                                                      StallWarningHandler stallWarningHandler = {},
                                                      FailureHandler failure = {});

std::shared_ptr<HTTPRequest> streamFirehoseTweets(FirehoseStreamOptions options = {},
                                                  JSONResultHandler progress = {},
                                                  StallWarningHandler stallWarningHandler = {},
                                                  FailureHandler failure = {});

std::shared_ptr<HTTPRequest> beginUserStream(UserStreamOptions options = {}, JSONResultHandler progress = {},
                                             StallWarningHandler stallWarningHandler = {},
                                             FailureHandler failure = {});

std::shared_ptr<HTTPRequest> beginSiteStream(SiteStreamOptions options = {}, JSONResultHandler progress = {},
                                             StallWarningHandler stallWarningHandler = {},
                                             FailureHandler failure = {});
