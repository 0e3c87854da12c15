#pragma once

// Request parameters: a map from name to a value of one of a few types.
// Endpoint wrappers fill it; transports sign and send it. Binary data marked
// by the data-parameter keys (Chirp::DataParameters) travels as a multipart
// file part; everything else travels as text.

#include <cstdint>
#include <map>
#include <string>
#include <variant>
#include <vector>

namespace qf {

// Raw bytes: response bodies, upload parts, binary parameters.
using Data = std::vector<std::uint8_t>;

// One parameter value. Its text form (parameterText):
//   text      unchanged
//   integer   decimal
//   double    shortest text that reads back as the same double
//   Boolean   "true" or "false"
//   Data      the bytes as they are
//   list      the texts joined by ","
using ParameterValue =
    std::variant<std::string, std::int64_t, double, bool, Data, std::vector<std::string>>;

// Iterates in name order, so query strings and multipart bodies are reproducible.
using Parameters = std::map<std::string, ParameterValue>;

std::string parameterText(const ParameterValue& value);

}  // namespace qf
