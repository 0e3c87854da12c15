/*
 * Shared helpers of the endpoint wrappers: put overloads that fill a parameter map, path builders
 * that escape one identifier, forwarders that adapt Chirp::jsonRequest's success callback to the
 * shorter handlers of the wrappers, and send and openStream, which start REST and streaming
 * requests. A wrapper fills Parameters with put, then calls send with a forwarder; a streaming
 * wrapper calls openStream, which routes each message to its progress or stall-warning handler. A
 * stream's message and end callbacks share one flag, so the final body is routed only when no
 * message came before it.
 */
#include "api/endpoints/endpoint_support.h"

#include <utility>

#include "api/core/parameters.h"

namespace qf::endpoint {

namespace {

// A cursor member: present only when it is a JSON string.
std::optional<std::string> cursorText(const JSON& response, std::string_view key) {
    return response[key].string();
}

// The code, message and percent-full of a "warning" object; none for
// members of another kind.
void deliverStallWarning(const JSON& warning, const StallWarningHandler& handler) {
    if (!handler) return;
    const JSON& percent = warning["percent_full"];
    std::optional<std::int64_t> percentFull;
    // percent_full is passed as an integer only when it is a JSON number; a missing member or a
    // text leaves it empty.
    if (percent.kind() == JSON::Kind::number) percentFull = percent.integer();
    handler(warning["code"].string(), warning["message"].string(), percentFull);
}

// Routes each message (see openStream).
JSONProgressHandler streamRouter(JSONResultHandler progress, StallWarningHandler stallWarning) {
    // Main queue: the HTTP layer reports received data there.
    return [progress = std::move(progress), stallWarning = std::move(stallWarning)](
               const JSON& message, const HTTPURLResponse& response) {
        // The body of an error answer is no message: the failure carries it.
        if (response.statusCode >= 400) return;
        const JSON& warning = message["warning"];
        // A message whose "warning" member is an object is a stall warning and never reaches
        // progress; any other message goes to progress when one is given.
        if (warning.kind() == JSON::Kind::object) {
            deliverStallWarning(warning, stallWarning);
        } else if (progress) {
            progress(message);
        }
    };
}

}  // namespace

void put(Parameters& parameters, const std::string& key, std::string value) {
    // insert_or_assign lets a later put with the same key replace the earlier value: putting
    // "count" 20 and then 50 sends 50.
    parameters.insert_or_assign(key, ParameterValue(std::move(value)));
}

void put(Parameters& parameters, const std::string& key, std::int64_t value) {
    parameters.insert_or_assign(key, ParameterValue(value));
}

void put(Parameters& parameters, const std::string& key, bool value) {
    parameters.insert_or_assign(key, ParameterValue(value));
}

void put(Parameters& parameters, const std::string& key, double value) {
    parameters.insert_or_assign(key, ParameterValue(value));
}

void put(Parameters& parameters, const std::string& key, const std::optional<std::string>& value) {
    // The optional overloads add nothing for nullopt, which is how unset options stay out of the
    // request.
    if (value) put(parameters, key, *value);
}

void put(Parameters& parameters, const std::string& key, const std::optional<std::int64_t>& value) {
    if (value) put(parameters, key, *value);
}

void put(Parameters& parameters, const std::string& key, const std::optional<bool>& value) {
    if (value) put(parameters, key, *value);
}

void put(Parameters& parameters, const std::string& key, const std::vector<std::string>& list) {
    // The list is sent as one value, joined by joinedList.
    put(parameters, key, joinedList(list));
}

void put(Parameters& parameters, const std::string& key,
         const std::optional<std::vector<std::string>>& list) {
    if (list) put(parameters, key, *list);
}

void put(Parameters& parameters, const Coordinate& coordinate) {
    put(parameters, "lat", coordinate.latitude);
    put(parameters, "long", coordinate.longitude);
}

void put(Parameters& parameters, const UserTag& user, UserRole role) {
    // The key comes from the tag for the given role.
    put(parameters, user.key(role), user.value());
}

void put(Parameters& parameters, const UsersTag& users) { put(parameters, users.key(), users.value()); }

void put(Parameters& parameters, const ListTag& list) {
    for (auto& [key, value] : list.entries()) put(parameters, key, std::move(value));
}

void put(Parameters& parameters, const EntitiesStatusOptions& options) {
    put(parameters, "include_entities", options.includeEntities);
    put(parameters, "skip_status", options.skipStatus);
}

void putFixed(Parameters& parameters, const std::string& key, const std::optional<bool>& flag,
              const char* value) {
    // Adds the key only when flag holds true; both nullopt and false leave the map unchanged.
    if (flag.value_or(false)) put(parameters, key, value);
}

void putPlace(Parameters& parameters, const std::optional<std::string>& placeID,
              const std::optional<Coordinate>& coordinate) {
    // A place ID wins over a coordinate when both are given; display_coordinates is set to true
    // only when one of them was put.
    if (placeID) {
        put(parameters, "place_id", *placeID);
        put(parameters, "display_coordinates", true);
    } else if (coordinate) {
        put(parameters, *coordinate);
        put(parameters, "display_coordinates", true);
    }
}

std::string pathSegment(std::string_view identifier) {
    // A segment of dots alone would still climb the tree once resolved.
    if (identifier == ".") return "%2E";
    if (identifier == "..") return "%2E%2E";
    return percentEncoded(identifier, true);
}

std::string path(std::string_view prefix, std::string_view identifier, std::string_view suffix) {
    std::string result(prefix);
    result += pathSegment(identifier);
    result += suffix;
    return result;
}

JSONSuccessHandler jsonForwarder(JSONResultHandler success) {
    // Main queue (from jsonRequest).
    return [success = std::move(success)](const JSON& value, const HTTPURLResponse&) {
        if (success) success(value);
    };
}

JSONSuccessHandler memberForwarder(JSONResultHandler success, std::string key) {
    // Main queue (from jsonRequest).
    return [success = std::move(success), key = std::move(key)](const JSON& value, const HTTPURLResponse&) {
        // The success closure gets only the member of the answer named by key; the response
        // headers are dropped.
        if (success) success(value[key]);
    };
}

JSONSuccessHandler memberPairForwarder(JSONPairHandler success, std::string first, std::string second) {
    // Main queue (from jsonRequest).
    return [success = std::move(success), first = std::move(first), second = std::move(second)](
               const JSON& value, const HTTPURLResponse&) {
        if (success) success(value[first], value[second]);
    };
}

JSONSuccessHandler cursoredForwarder(CursoredHandler success, std::string key) {
    // Main queue (from jsonRequest).
    return [success = std::move(success), key = std::move(key)](const JSON& value, const HTTPURLResponse&) {
        if (!success) return;
        // Cursors are read from the *_str members, so a numeric cursor alone gives none.
        success(value[key], cursorText(value, "previous_cursor_str"), cursorText(value, "next_cursor_str"));
    };
}

void send(Chirp& chirp, HTTPMethodType method, TwitterURL base, const std::string& path,
          const Parameters& parameters, JSONSuccessHandler success, FailureHandler failure) {
    chirp.jsonRequest(path, base, method, parameters, {}, {}, std::move(success), std::move(failure));
}

void send(Chirp& chirp, HTTPMethodType method, const std::string& path, const Parameters& parameters,
          JSONResultHandler success, FailureHandler failure) {
    // The short form always uses the api base URL and passes the whole JSON answer on.
    send(chirp, method, TwitterURL::api, path, parameters, jsonForwarder(std::move(success)),
         std::move(failure));
}

std::shared_ptr<HTTPRequest> openStream(Chirp& chirp, HTTPMethodType method, TwitterURL base,
                                        const std::string& path, const Parameters& parameters,
                                        JSONResultHandler progress, StallWarningHandler stallWarning,
                                        FailureHandler failure) {
    // The end of a stream hands over the whole body once more. Each message
    // in it already went through the router, except when the router saw none
    // (a body that only parses as a whole): then the end is the one message.
    // Both run on the main queue.
    auto delivered = std::make_shared<bool>(false);
    auto router = streamRouter(std::move(progress), std::move(stallWarning));
    // Both closures hold copies of router and share delivered, so the flag set here is seen by
    // end.
    JSONProgressHandler messages = [router, delivered](const JSON& message, const HTTPURLResponse& response) {
        *delivered = true;
        router(message, response);
    };
    JSONSuccessHandler end = [router, delivered](const JSON& body, const HTTPURLResponse& response) {
        if (!*delivered) router(body, response);
    };
    return chirp.jsonRequest(path, base, method, parameters, {}, std::move(messages), std::move(end),
                             std::move(failure));
}

}  // namespace qf::endpoint
