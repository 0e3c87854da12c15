#pragma once

// Everything the endpoint wrappers of Chirp take: the shared values and the
// options of every family. chirp.h includes this header before the class;
// the wrappers are declared inside the class body (chirp_endpoints.h).

#include "api/endpoints/endpoint_values.h"

// In the order of the families, not sorted.
// clang-format off
#include "api/endpoints/tweets.h"
#include "api/endpoints/timelines.h"
#include "api/endpoints/search.h"
#include "api/endpoints/favorites.h"
#include "api/endpoints/places.h"
#include "api/endpoints/trends.h"
#include "api/endpoints/streaming.h"
#include "api/endpoints/account.h"
#include "api/endpoints/lists.h"
#include "api/endpoints/blocks.h"
#include "api/endpoints/users.h"
#include "api/endpoints/friendships.h"
#include "api/endpoints/direct_messages.h"
#include "api/endpoints/suggested_users.h"
#include "api/endpoints/mutes.h"
// clang-format on
