// Friendships family: friends and followers (as ids or users), pending
// follow requests, following, unfollowing, friendship settings and relationships.
// A declaration block of class Chirp: included inside its body (chirp.h);
// the options are in friendships.h.

// "stringify_ids" is always sent.
void listOfNoRetweetsFriends(bool stringifyIDs, JSONResultHandler success = {}, FailureHandler failure = {});
// Cursored under "ids".
void getUserFollowingIDs(const UserTag& user, FollowIDsOptions options = {}, CursoredHandler success = {},
                         FailureHandler failure = {});
// Cursored under "ids".
void getUserFollowersIDs(const UserTag& user, FollowIDsOptions options = {}, CursoredHandler success = {},
                         FailureHandler failure = {});
// Cursored under "ids".
void getIncomingPendingFollowRequests(PendingFollowRequestsOptions options = {}, CursoredHandler success = {},
                                      FailureHandler failure = {});
// Cursored under "ids".
void getOutgoingPendingFollowRequests(PendingFollowRequestsOptions options = {}, CursoredHandler success = {},
                                      FailureHandler failure = {});
void followUser(const UserTag& user, FollowUserOptions options = {}, JSONResultHandler success = {},
                FailureHandler failure = {});
void unfollowUser(const UserTag& user, JSONResultHandler success = {}, FailureHandler failure = {});
void updateFriendship(const UserTag& user, UpdateFriendshipOptions options = {},
                      JSONResultHandler success = {}, FailureHandler failure = {});
// The relationship of source to target ("source_..." and "target_..." keys).
void showFriendship(const UserTag& source, const UserTag& target, JSONResultHandler success = {},
                    FailureHandler failure = {});
// Cursored under "users".
void getUserFollowing(const UserTag& user, FollowListOptions options = {}, CursoredHandler success = {},
                      FailureHandler failure = {});
// Cursored under "users".
void getUserFollowers(const UserTag& user, FollowListOptions options = {}, CursoredHandler success = {},
                      FailureHandler failure = {});
void lookupFriendship(const UsersTag& users, JSONResultHandler success = {}, FailureHandler failure = {});
