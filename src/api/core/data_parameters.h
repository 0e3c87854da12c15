#pragma once

// The data-parameter rule every transport's post applies: when the entry under
// Chirp::DataParameters::dataKey is text, it names the entry holding the raw
// bytes; both entries leave the parameters, and the bytes (when that entry is
// raw data) become a multipart file part. A text entry under fileNameKey gives
// the part's file name and leaves the parameters too.

#include <optional>
#include <string>
#include <string_view>

#include "api/core/parameters.h"

namespace qf {

// The texts of Chirp::DataParameters::dataKey and fileNameKey.
inline constexpr std::string_view dataParameterKey = "ChirpDataParameterKey";
inline constexpr std::string_view dataParameterFileNameKey = "ChirpDataParameterFilename";

struct DataPart {
    std::string parameterName;
    Bytes data;
};

struct ExtractedDataParameters {
    Parameters remaining;
    std::optional<DataPart> part;         // none: no data to send as a file
    std::optional<std::string> fileName;  // none: the transport's default
};

ExtractedDataParameters extractDataParameters(const Parameters& parameters);

// The file name of a part when the parameters give none.
inline constexpr const char* defaultUploadFileName = "media.jpg";

}  // namespace qf
