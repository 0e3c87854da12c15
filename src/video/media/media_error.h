#pragma once

// The media layer's error value: what went wrong, with the libav code when one
// is known.

#include <string>

namespace qf::media {

struct MediaError {
    enum class Kind {
        cannotOpen,       // the file is missing, unreadable or not a movie
        unsupported,      // no decoder or encoder for a track, or an unknown file type
        decodeFailed,     // the movie is damaged: a packet or frame could not be decoded
        encodeFailed,     // an encoder refused a frame
        writeFailed,      // the output file could not be created or written
        invalidArgument,  // a caller error: missing settings, wrong call order
        nothingToExport,  // neither video nor audio to write
    };

    Kind kind = Kind::cannotOpen;
    int avCode = 0;  // the libav error code, 0 when none
    std::string message;

    // "<message>: <libav's text for code>".
    static MediaError fromAv(Kind kind, int code, const std::string& message);
    static MediaError make(Kind kind, std::string message);

    std::string description() const;
};

}  // namespace qf::media
