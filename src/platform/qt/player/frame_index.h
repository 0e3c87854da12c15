#pragma once

// The frames of a player item's movie as they become known: a FrameList that
// grows as stretches of the first video track are read around the times
// the strip and the player ask about. Nothing is read until something is
// asked, so opening a movie reads no frame times; a read covers a couple of
// seconds around its time (from the key frame before it to the one after),
// whatever the movie's length.
//
// Threads: an index belongs to the main thread. Its reads run one at a time
// on a serial queue of its own (userInitiated: a key press waits for them)
// with a media::FrameTimesReader that lives there; what they find reaches
// the list on the main queue. A movie whose frame times cannot be read
// (damaged, say) gets its grid instead.

#include <filesystem>
#include <functional>
#include <memory>

#include "platform/qt/player/frame_list.h"
#include "platform/qt/player/frame_timing.h"
#include "video/media/media_time.h"

namespace qf {

class FrameIndex {
public:
    // The frames of a movie without video (or not yet described): the grid's.
    explicit FrameIndex(FrameGrid grid);
    // The frames of the first video track of the movie at url, read as they
    // are asked for; fallback is the grid for a movie whose frames cannot be
    // read.
    FrameIndex(std::filesystem::path url, FrameGrid fallback);

    FrameIndex(const FrameIndex&) = delete;
    FrameIndex& operator=(const FrameIndex&) = delete;
    ~FrameIndex();

    const FrameList& frames() const;

    // Reads the frames around `around` unless they are known or a read that
    // covers it is under way; then calls done on the main queue (also when they could not
    // be read: the list answers from the grid then).
    void load(const media::MediaTime& around, std::function<void()> done);

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace qf
