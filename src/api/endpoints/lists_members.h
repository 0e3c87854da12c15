// Lists family: reading, creating, changing and deleting lists, a list's
// tweets, members and subscribers.
// A declaration block of class Chirp: included inside its body (chirp.h);
// the options are in lists.h. A list is a ListTag ("list_id", or "slug" with
// the owner), a user a UserTag, several users a UsersTag.

// The lists the authenticated user subscribes to.
void getSubscribedLists(ReverseOptions options = {}, JSONResultHandler success = {},
                        FailureHandler failure = {});
// The lists a user subscribes to.
void getSubscribedLists(const UserTag& user, ReverseOptions options = {}, JSONResultHandler success = {},
                        FailureHandler failure = {});
void listTweets(const ListTag& list, ListTweetsOptions options = {}, JSONResultHandler success = {},
                FailureHandler failure = {});
void removeMemberFromList(const ListTag& list, const UserTag& user, JSONResultHandler success = {},
                          FailureHandler failure = {});
// The lists the user was added to: cursored under "lists".
void getListMemberships(const UserTag& user, ListMembershipsOptions options = {},
                        CursoredHandler success = {}, FailureHandler failure = {});
// Cursored under "users".
void getListSubscribers(const ListTag& list, ListUsersOptions options = {}, CursoredHandler success = {},
                        FailureHandler failure = {});
void subscribeToList(const ListTag& list, JSONResultHandler success = {}, FailureHandler failure = {});
void checkListSubcription(const UserTag& user, const ListTag& list, EntitiesStatusOptions options = {},
                          JSONResultHandler success = {}, FailureHandler failure = {});
void unsubscribeFromList(const ListTag& list, JSONResultHandler success = {}, FailureHandler failure = {});
void addListMembers(const ListTag& list, const UsersTag& users, EntitiesStatusOptions options = {},
                    JSONResultHandler success = {}, FailureHandler failure = {});
void checkListMembership(const UserTag& user, const ListTag& list, EntitiesStatusOptions options = {},
                         JSONResultHandler success = {}, FailureHandler failure = {});
// Cursored under "users".
void getListMembers(const ListTag& list, ListUsersOptions options = {}, CursoredHandler success = {},
                    FailureHandler failure = {});
void addListMember(const UserTag& user, const ListTag& list, JSONResultHandler success = {},
                   FailureHandler failure = {});
void deleteList(const ListTag& list, JSONResultHandler success = {}, FailureHandler failure = {});
// "mode" ("public" or "private") is always sent.
void updateList(const ListTag& list, bool isPublic, UpdateListOptions options = {},
                JSONResultHandler success = {}, FailureHandler failure = {});
void createList(const std::string& name, bool asPublicList, CreateListOptions options = {},
                JSONResultHandler success = {}, FailureHandler failure = {});
void showList(const ListTag& list, JSONResultHandler success = {}, FailureHandler failure = {});
// Cursored under "lists".
void getSubscribedListsOfUser(const UserTag& user, UserListsOptions options = {},
                              CursoredHandler success = {}, FailureHandler failure = {});
void removeListMembers(const UsersTag& users, const ListTag& list, JSONResultHandler success = {},
                       FailureHandler failure = {});
// Cursored under "lists".
void getOwnedLists(const UserTag& user, UserListsOptions options = {}, CursoredHandler success = {},
                   FailureHandler failure = {});
