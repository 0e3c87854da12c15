#pragma once

// Conversion of legacy movies. FFmpeg reads the old QuickTime codecs itself,
// so a movie needs converting only when no decoder can open its video track;
// the conversion is a transcode to H.264 through the transcoder, into a new
// ".mp4" in the application-group container.

#include <filesystem>
#include <functional>
#include <optional>

namespace qf {

class Modernizer {
public:
    using Completion = std::function<void(const std::optional<std::filesystem::path>& converted)>;

    // True when the movie has a video track that no decoder can open.
    static bool urlNeedsModernizing(const std::filesystem::path& source);

    // Converts source into "<container>/<UUID>.mp4". The completion runs once,
    // on a thread of the transcoder's choosing, with the new file on success
    // and none otherwise (also when there is no container).
    static void modernizeUrl(const std::filesystem::path& source, Completion completion);

    // The application-group container with a new UUID appended.
    static std::optional<std::filesystem::path> temporaryURL();
};

}  // namespace qf
