#pragma once

// The shared frame of the endpoint wrappers: filling the parameter map,
// building paths that carry an identifier, sending the one request of a
// wrapper, and the shared success forms (whole response, one or two
// members, a cursored page, stream messages with their stall warnings).
// Used by the family files only; callers see chirp.h.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "api/core/chirp.h"

namespace qf::endpoint {

// ---- Parameters ----------------------------------------------------------
// Each put stores a value under key, keeping its type; an absent optional
// stores nothing (no key, no empty value), a given false or 0 is stored.
void put(Parameters& parameters, const std::string& key, std::string value);
// A literal is text (never the Bool that a pointer would otherwise become).
inline void put(Parameters& parameters, const std::string& key, const char* value) {
    put(parameters, key, std::string(value));
}
void put(Parameters& parameters, const std::string& key, std::int64_t value);
void put(Parameters& parameters, const std::string& key, bool value);
void put(Parameters& parameters, const std::string& key, double value);
void put(Parameters& parameters, const std::string& key, const std::optional<std::string>& value);
void put(Parameters& parameters, const std::string& key, const std::optional<std::int64_t>& value);
void put(Parameters& parameters, const std::string& key, const std::optional<bool>& value);
// A list goes as one text, its items joined by ",".
void put(Parameters& parameters, const std::string& key, const std::vector<std::string>& list);
void put(Parameters& parameters, const std::string& key, const std::optional<std::vector<std::string>>& list);
// "lat" and "long" as doubles.
void put(Parameters& parameters, const Coordinate& coordinate);
// The user under the key of its role.
void put(Parameters& parameters, const UserTag& user, UserRole role = UserRole::user);
// "user_id" or "screen_name" with the joined list.
void put(Parameters& parameters, const UsersTag& users);
// "list_id", or "slug" and the owner's entry.
void put(Parameters& parameters, const ListTag& list);
// "include_entities" and "skip_status".
void put(Parameters& parameters, const EntitiesStatusOptions& options);
// value under key when flag is given and true; nothing otherwise.
void putFixed(Parameters& parameters, const std::string& key, const std::optional<bool>& flag,
              const char* value);

// The place of a tweet: a place id (with "display_coordinates" true) wins
// over a coordinate (with "display_coordinates" true); neither sends nothing.
void putPlace(Parameters& parameters, const std::optional<std::string>& placeID,
              const std::optional<Coordinate>& coordinate);

// ---- Paths ---------------------------------------------------------------
// An identifier as one path segment: everything but letters, digits and
// "-" "." "_" "~" is percent-encoded, so "/", "?", "#", "%" and ".." can
// never leave the segment.
std::string pathSegment(std::string_view identifier);
// prefix + pathSegment(identifier) + suffix.
std::string path(std::string_view prefix, std::string_view identifier, std::string_view suffix);

// ---- Success forms -------------------------------------------------------
// The whole response.
JSONSuccessHandler jsonForwarder(JSONResultHandler success);
// The member under key (invalid when missing).
JSONSuccessHandler memberForwarder(JSONResultHandler success, std::string key);
// The members under first and second, in that order.
JSONSuccessHandler memberPairForwarder(JSONPairHandler success, std::string first, std::string second);
// The member under key with "previous_cursor_str" and "next_cursor_str",
// each present only when it is a JSON string.
JSONSuccessHandler cursoredForwarder(CursoredHandler success, std::string key);

// ---- Sending -------------------------------------------------------------
// The one request of a REST wrapper; the request object is released.
void send(Chirp& chirp, HTTPMethodType method, TwitterURL base, const std::string& path,
          const Parameters& parameters, JSONSuccessHandler success, FailureHandler failure);
// The same on the api base, handing the whole response to success.
void send(Chirp& chirp, HTTPMethodType method, const std::string& path, const Parameters& parameters,
          JSONResultHandler success, FailureHandler failure);
// The request of a streaming wrapper. Each message whose "warning" member
// is an object goes to stallWarning (its code, message and percent-full,
// none for members of another kind; nowhere when stallWarning is absent),
// every other message to progress. The body of an answer with status 400
// or more is no message (the failure that follows carries it). The end of
// the stream (a single-document body) is routed the same way, but only when
// no message was delivered before, so no document arrives twice.
std::shared_ptr<HTTPRequest> openStream(Chirp& chirp, HTTPMethodType method, TwitterURL base,
                                        const std::string& path, const Parameters& parameters,
                                        JSONResultHandler progress, StallWarningHandler stallWarning,
                                        FailureHandler failure);

}  // namespace qf::endpoint
