#pragma once

// What the row files of the endpoint table share: the CALL shorthand for a
// row's call, the small builders of expected entries, and the row groups one
// file hands to another.

#include <string>
#include <vector>

#include "api/endpoints/endpoint_table.h"

// A row's call: a closure over the client and the sink.
#define CALL(...) [](Chirp& c, Sink& s) { __VA_ARGS__; }

namespace qf::test {

using M = HTTPMethodType;
using B = TwitterURL;

inline const Coordinate here{37.7821, -122.4093};
inline const std::vector<Entry> noEntries;

inline Bytes bytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

inline std::vector<Entry> operator+(std::vector<Entry> a, const std::vector<Entry>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// rows_first_half_more.cpp
std::vector<Row> streamingRows();
std::vector<Row> accountRows();
std::vector<Row> firstHalfSpecialRows();
// rows_second_half_more.cpp
std::vector<Row> secondHalfMoreRows();

}  // namespace qf::test
