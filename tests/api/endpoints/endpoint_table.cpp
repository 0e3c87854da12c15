/*
 * Provides the endpoint table's helpers. A Sink hands out closures that each record one callback
 * into a list shared by all of them. Small builders make typed Entry values, and entriesOf turns a
 * parameter map into sorted entries for comparison. allRows joins the two halves of the table.
 * Each closure captures the shared vector by pointer copy, so it keeps recording into that list
 * even after the sink that made it is gone.
 */
#include "api/endpoints/endpoint_table.h"

#include <algorithm>

#include "platform/core/dispatch.h"

namespace qf::test {

namespace {

Sink::Result make(Sink::Result::Kind kind) {
    // Every result starts with both JSON members invalid and every optional empty. It also records
    // whether the callback ran on the main thread, which the tests check.
    Sink::Result result{kind, JSON::invalid(), JSON::invalid(), {}, {}, {}, {}, isMainThread()};
    return result;
}

}  // namespace

Sink Sink::withoutClosures() {
    Sink sink;
    // With results_ null, every closure getter returns nullptr, so the wrapper gets no closure at
    // all. count, results and failures read through results_ and are meant for sinks made the
    // ordinary way.
    sink.results_ = nullptr;
    return sink;
}

JSONResultHandler Sink::json() {
    if (!results_) return nullptr;
    return [results = results_](const JSON& value) {
        auto result = make(Result::Kind::json);
        result.first = value;
        results->push_back(std::move(result));
    };
}

JSONPairHandler Sink::pair() {
    if (!results_) return nullptr;
    return [results = results_](const JSON& first, const JSON& second) {
        auto result = make(Result::Kind::pair);
        result.first = first;
        result.second = second;
        results->push_back(std::move(result));
    };
}

CursoredHandler Sink::cursored() {
    if (!results_) return nullptr;
    return [results = results_](const JSON& page, const std::optional<std::string>& previous,
                                const std::optional<std::string>& next) {
        auto result = make(Result::Kind::cursored);
        result.first = page;
        result.previousCursor = previous;
        result.nextCursor = next;
        results->push_back(std::move(result));
    };
}

StallWarningHandler Sink::stall() {
    if (!results_) return nullptr;
    return [results = results_](const std::optional<std::string>& code,
                                const std::optional<std::string>& message,
                                const std::optional<std::int64_t>& percentFull) {
        auto result = make(Result::Kind::stall);
        result.previousCursor = code;
        result.nextCursor = message;
        result.percentFull = percentFull;
        results->push_back(std::move(result));
    };
}

FailureHandler Sink::failure() {
    if (!results_) return nullptr;
    return [results = results_](const RequestError& error) {
        auto result = make(Result::Kind::failure);
        result.error = error;
        results->push_back(std::move(result));
    };
}

std::size_t Sink::failures() const {
    return static_cast<std::size_t>(std::count_if(
        results_->begin(), results_->end(), [](const Result& r) { return r.kind == Result::Kind::failure; }));
}

Entry text(std::string key, std::string value) {
    return {std::move(key), Entry::Kind::text, std::move(value)};
}
Entry integer(std::string key, std::string value) {
    return {std::move(key), Entry::Kind::integer, std::move(value)};
}
Entry real(std::string key, std::string value) {
    return {std::move(key), Entry::Kind::real, std::move(value)};
}
Entry boolean(std::string key, bool value) {
    return {std::move(key), Entry::Kind::boolean, value ? "true" : "false"};
}
Entry data(std::string key, std::string bytes) {
    return {std::move(key), Entry::Kind::data, std::move(bytes)};
}

// Maps each stored alternative to an entry kind. Signed and unsigned integers both become integer
// entries printed with to_string. Doubles use textForm, so 1.0 reads "1.0". Bytes keep their raw
// bytes as the text.
std::vector<Entry> entriesOf(const Parameters& parameters) {
    std::vector<Entry> entries;
    for (const auto& [key, value] : parameters) {
        const auto& storage = value.storage();
        if (const auto* s = std::get_if<std::string>(&storage)) {
            entries.push_back(text(key, *s));
        } else if (const auto* i = std::get_if<std::int64_t>(&storage)) {
            entries.push_back(integer(key, std::to_string(*i)));
        } else if (const auto* u = std::get_if<std::uint64_t>(&storage)) {
            entries.push_back(integer(key, std::to_string(*u)));
        } else if (std::holds_alternative<double>(storage)) {
            entries.push_back(real(key, value.textForm()));
        } else if (const auto* b = std::get_if<bool>(&storage)) {
            entries.push_back(boolean(key, *b));
        } else if (const auto* d = std::get_if<Bytes>(&storage)) {
            entries.push_back(data(key, std::string(d->begin(), d->end())));
        }
    }
    // Sorting by key gives a fixed order to compare against, whatever order the map iterates in.
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.key < b.key; });
    return entries;
}

std::vector<Row> allRows() {
    auto rows = firstHalfRows();
    auto second = secondHalfRows();
    // Moving the second half's rows avoids copying their call closures.
    rows.insert(rows.end(), std::make_move_iterator(second.begin()), std::make_move_iterator(second.end()));
    return rows;
}

}  // namespace qf::test
