// Blocks family: the blocked users (as users or ids), block and unblock.
// A declaration block of class Chirp: included inside its body (chirp.h);
// the options are in blocks.h.

// Cursored under "users".
void getBlockedUsers(BlockedUsersOptions options = {}, CursoredHandler success = {},
                     FailureHandler failure = {});
// Cursored under "ids"; the failure closure is required.
void getBlockedUsersIDs(BlockedUsersIDsOptions options, CursoredHandler success, FailureHandler failure);
// The failure closure is required.
void blockUser(const UserTag& user, EntitiesStatusOptions options, JSONResultHandler success,
               FailureHandler failure);
// The failure closure is required.
void unblockUser(const UserTag& user, EntitiesStatusOptions options, JSONResultHandler success,
                 FailureHandler failure);
