/*
 * Splits a parameter set into ordinary fields, an optional file part and an optional file name. It
 * works on a copy, so the caller's parameters are left as they were.
 */
#include "api/core/data_parameters.h"

#include <utility>

namespace qf {

ExtractedDataParameters extractDataParameters(const Parameters& parameters) {
    ExtractedDataParameters result{parameters, std::nullopt, std::nullopt};
    Parameters& remaining = result.remaining;

    const std::string dataKey(dataParameterKey);
    auto marker = remaining.find(dataKey);
    // A marker that is not text stays in the parameters as an ordinary field.
    if (marker != remaining.end() && marker->second.text() != nullptr) {
        std::string name = *marker->second.text();
        remaining.erase(marker);
        auto named = remaining.find(name);
        // A named entry that is not raw data is still removed, but it yields no part.
        if (named != remaining.end()) {
            if (Bytes* bytes = named->second.data()) {
                result.part = DataPart{std::move(name), std::move(*bytes)};
            }
            remaining.erase(named);
        }
    }

    const std::string fileNameKey(dataParameterFileNameKey);
    auto fileName = remaining.find(fileNameKey);
    if (fileName != remaining.end() && fileName->second.text() != nullptr) {
        result.fileName = *fileName->second.text();
        remaining.erase(fileName);
    }
    return result;
}

}  // namespace qf
