#pragma once

// The table of every endpoint wrapper: what it sends (method, base, path and
// parameters, each parameter with its type and text) when called with only
// its required values and when called with every option, and the form in
// which it hands its result to the caller. The recording-transport tests and
// the loopback-service tests both run it.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "api/core/chirp.h"

namespace qf::test {

// The closures a row's call passes to its wrapper; each records what it got,
// and on which thread.
class Sink {
public:
    // A sink that hands out every closure absent (the wrappers' defaults).
    static Sink withoutClosures();

    JSONResultHandler json();
    JSONPairHandler pair();
    CursoredHandler cursored();
    StallWarningHandler stall();
    FailureHandler failure();

    struct Result {
        enum class Kind { json, pair, cursored, stall, failure } kind;
        JSON first;
        JSON second;
        std::optional<std::string> previousCursor;  // also a stall warning's code
        std::optional<std::string> nextCursor;      // also a stall warning's message
        std::optional<std::int64_t> percentFull;
        std::optional<RequestError> error;
        bool onMainThread = false;
    };
    const std::vector<Result>& results() const { return *results_; }
    std::size_t count() const { return results_->size(); }
    std::size_t failures() const;

private:
    // Null for a sink without closures.
    std::shared_ptr<std::vector<Result>> results_ = std::make_shared<std::vector<Result>>();
};

// One parameter as the wrapper stores it: its key, the kind of value, and
// the value's text (the bytes themselves for data).
struct Entry {
    enum class Kind { text, integer, real, boolean, data };
    std::string key;
    Kind kind;
    std::string text;
    friend bool operator==(const Entry&, const Entry&) = default;
};
Entry text(std::string key, std::string value);
Entry integer(std::string key, std::string value);
Entry real(std::string key, std::string value);
Entry boolean(std::string key, bool value);
Entry data(std::string key, std::string bytes);

// The entries of a parameter map, sorted by key.
std::vector<Entry> entriesOf(const Parameters& parameters);

enum class Form { json, member, pair, cursored, stream };

struct Row {
    std::string name;
    HTTPMethodType method;
    TwitterURL base;
    std::string path;
    Form form;
    std::string key;        // the member or cursored key
    std::string secondKey;  // the second member of a pair
    std::function<void(Chirp&, Sink&)> callRequired;
    std::vector<Entry> requiredEntries;
    // Absent for rows that exist for one special rule only.
    std::function<void(Chirp&, Sink&)> callFull;
    std::vector<Entry> fullEntries;
};

// Every wrapper of the first half (tweets, media, timelines, search,
// favorites, help, trends, places, streaming, account), then the rows of
// the special rules.
std::vector<Row> firstHalfRows();
// The second half (lists, blocks, users, friendships, saved searches, direct
// messages, suggestions, spam reports, mutes).
std::vector<Row> secondHalfRows();
std::vector<Row> allRows();

}  // namespace qf::test
