// The endpoint wrappers of Chirp, one declaration block per family. Included
// inside the body of class Chirp (api/core/chirp.h), in its public part; the
// types they use come from api/endpoints/endpoint_types.h.
//
// Conventions shared by every wrapper:
//  - required values are positional; optional ones sit in the wrapper's
//    options structure, each a std::optional that is sent only when given;
//  - success and failure come last; an empty std::function means absent;
//    both run on the main queue, and at most one of them runs per request;
//  - a REST wrapper returns nothing (the request runs on by itself); a
//    streaming wrapper returns the request so that the caller can stop it.

// In the order of the families, not sorted.
// clang-format off
#include "api/endpoints/tweets_members.h"
#include "api/endpoints/timelines_members.h"
#include "api/endpoints/search_members.h"
#include "api/endpoints/favorites_members.h"
#include "api/endpoints/help_members.h"
#include "api/endpoints/places_members.h"
#include "api/endpoints/trends_members.h"
#include "api/endpoints/streaming_members.h"
#include "api/endpoints/account_members.h"
#include "api/endpoints/lists_members.h"
#include "api/endpoints/blocks_members.h"
#include "api/endpoints/users_members.h"
#include "api/endpoints/friendships_members.h"
#include "api/endpoints/saved_searches_members.h"
#include "api/endpoints/direct_messages_members.h"
#include "api/endpoints/suggested_users_members.h"
#include "api/endpoints/spam_reports_members.h"
#include "api/endpoints/mutes_members.h"
// clang-format on
