// Mutes family: muting and unmuting a user, and the muted users (as ids or users).
// A declaration block of class Chirp: included inside its body (chirp.h);
// the options are in mutes.h.

void muteUser(const UserTag& user, JSONResultHandler success = {}, FailureHandler failure = {});
void unmuteUser(const UserTag& user, JSONResultHandler success = {}, FailureHandler failure = {});
// Cursored under "ids".
void getMuteUsersIDs(CursorOptions options = {}, CursoredHandler success = {}, FailureHandler failure = {});
// Cursored under "users".
void getMuteUsers(MuteUsersOptions options = {}, CursoredHandler success = {}, FailureHandler failure = {});
