#pragma once

// A movie in trimming mode, driven by the keys of the real strip, and what
// the movie's frames are by tools of their own: ffprobe's list of the video
// packets' presentation times (the frames), and the ffmpeg command line's
// decode of each frame (its mean grey, which tells the ramp movies' frames
// apart).

#include <QString>

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "platform/qt/player/player_fixture.h"
#include "platform/qt/player/trim_marker.h"

namespace qf::test {

inline constexpr const char* kStartHandle = "trimStartHandle";
inline constexpr const char* kEndHandle = "trimEndHandle";
inline constexpr const char* kPlayHead = "playHead";

class FrameSteps {
public:
    explicit FrameSteps(const std::filesystem::path& movie);

    const FrameClock frames;

    TrimMarker& mark(const char* name) const;
    void press(const char* name, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) const;
    // Sets a mark as a screen reader does (seconds).
    void set(const char* name, double value) const;

    PlayerItem& item() const { return *trimming_->loaded.item; }
    Player& player() const { return *trimming_->loaded.player; }
    PlayerView& view() const { return *trimming_->loaded.view; }
    TrimStrip& strip() const { return *trimming_->strip; }

    // The frame whose start the player's position (rounded to the
    // microsecond) stands for; none between frames.
    std::optional<std::size_t> frameOnShow() const;
    // Waits until the player shows frame n.
    bool showsFrame(std::size_t n) const;
    // Waits until the handle's trim point is time (the start handle's the
    // reverse point, the end handle's the forward one).
    bool pointReaches(const char* handle, const media::MediaTime& time) const;
    // The frame whose start lies nearest t (the earlier of two as near).
    std::size_t nearest(const media::MediaTime& t) const;

private:
    std::unique_ptr<Trimming> trimming_;
};

// The mean grey of each frame of the movie's first video track, in order of
// presentation, as the ffmpeg command line decodes it (full range).
std::vector<double> frameGreys(const std::filesystem::path& movie);

}  // namespace qf::test
