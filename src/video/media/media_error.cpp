/*
 * Builds media errors: fromAv adds libav's text for the code to the message, and make leaves
 * avCode at 0.
 */
#include "video/media/media_error.h"

extern "C" {
#include <libavutil/error.h>
}

#include <array>

namespace qf::media {

MediaError MediaError::fromAv(Kind kind, int code, const std::string& message) {
    std::array<char, AV_ERROR_MAX_STRING_SIZE> text{};
    av_strerror(code, text.data(), text.size());
    return MediaError{kind, code, message + ": " + text.data()};
}

MediaError MediaError::make(Kind kind, std::string message) {
    return MediaError{kind, 0, std::move(message)};
}

// Returns the stored message alone.
std::string MediaError::description() const { return message; }

}  // namespace qf::media
