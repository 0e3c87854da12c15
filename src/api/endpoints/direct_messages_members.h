// Direct-messages family: received and sent messages, one message, deleting
// and sending.
// A declaration block of class Chirp: included inside its body (chirp.h);
// the options are in direct_messages.h.

void getDirectMessages(DirectMessagesOptions options = {}, JSONResultHandler success = {},
                       FailureHandler failure = {});
void getSentDirectMessages(SentDirectMessagesOptions options = {}, JSONResultHandler success = {},
                           FailureHandler failure = {});
void showDirectMessage(const std::string& id, JSONResultHandler success = {}, FailureHandler failure = {});
void destroyDirectMessage(const std::string& id, IncludeEntitiesOptions options = {},
                          JSONResultHandler success = {}, FailureHandler failure = {});
// To the user with this identifier ("user_id").
void sendDirectMessage(const std::string& userID, const std::string& text, JSONResultHandler success = {},
                       FailureHandler failure = {});
