#pragma once

// The inside of a Player, shared by player.cpp (its interface) and
// player_events.cpp (the engine's events and the seeks).

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/qt/player/mpv_handles.h"
#include "platform/qt/player/player.h"

namespace qf {

namespace player_engine {

constexpr std::int32_t kTimescale = 1'000'000;

// What the engine reports through mpv_observe_property.
enum Observed : std::uint64_t {
    timePosition = 1,
    paused,
    endReached,
    fileFormat,
    currentOutput,
    droppedFrames,
    decoderDroppedFrames,
    delayedFrames,
    demuxerStart,
};

// Sets a property without waiting for the engine (the main thread renders
// the pictures, and the engine may be waiting for that).
void setProperty(mpv_handle* handle, const char* name, const char* value, std::uint64_t request = 0);

}  // namespace player_engine

struct Player::Engine {
    // What the wake-up callback reaches: it outlives the core (members are
    // destroyed in reverse order), so no callback sees a dangling pointer.
    struct Wake {
        std::weak_ptr<Player> player;
        std::atomic<bool> posted{false};
    };
    static void wakeUp(void* context);

    std::uint64_t newRequest() { return ++lastRequest; }

    Wake wake;
    MpvCore core;
    std::uint64_t lastRequest = 0;

    // The movie.
    bool fileLoaded = false;
    bool formatKnown = false;
    // Where the engine's time 0 lies in the container's time (seconds); its
    // demuxer may choose another start than the movie's description (a
    // Matroska file whose sound starts before 0).
    double startTime = 0;
    bool startKnown = false;
    bool opened = false;

    // Playback.
    bool paused = true;              // as last asked for, or as the engine last said
    std::uint64_t pauseRequest = 0;  // a change of pause under way
    bool endReached = false;
    bool stoppedAtForwardEnd = false;  // paused there by playback, not moved since
    // A paused seek's frame is on show, and the position stays its start
    // until the next seek or playback: the engine's clock may still run on
    // (to the end of the sound, after the movie's last frame), the picture
    // does not.
    bool positionHeld = false;
    // The reading of the time shown where the engine came to rest on its
    // own, paused (the movie's first picture), to hold it as a seek's.
    std::uint64_t restRequest = 0;

    // Pictures.
    std::string currentOutput;  // the engine's video output: "libmpv", "null" or none
    bool outputAttached = false;
    bool videoRestarted = false;     // to move it onto the attached renderer
    bool videoOffForDetach = false;  // while a renderer is freed
    // The opened movie waits before its tracks start (see VideoStart), and
    // the engine's hook that holds it there.
    bool videoHeld = false;
    std::optional<std::uint64_t> heldHook;

    Statistics statistics;
};

// One seek at a time: a new seek takes over from the one under way.
//  - reckoned: the engine seeks to the start of the frame shown at the
//    target, reckoned from the frame rate (it shows the first frame that
//    starts at or after its target, so this lands on the right frame
//    whenever the rate is steady);
//  - exact: the engine seeks to the target itself;
//  - steppingBack: the engine goes back one frame;
//  - steppingForward: paused on a frame whose next frame (as the movie has
//    it) is the one shown at the target, the engine decodes on to it, as a
//    plain player's frame step does, instead of seeking from a key frame.
// Paused, a frame that starts after the target sends the engine one frame
// back; after a reckoned seek, a frame off the rate's grid (an unsteady
// rate) sends it to the target itself, since a frame may start in between;
// after a step forward, any frame but the target's (or no step at all)
// sends it to the target's frame as a seek would.
struct Player::SeekState {
    enum class Stage { idle, waitingForFile, reckoned, exact, steppingBack, steppingForward };
    Stage stage = Stage::idle;
    media::MediaTime target;
    SeekCompletion completion;
    bool exactPicture = true;
    std::uint64_t request = 0;          // the engine command under way
    bool replied = false;               // the engine took it
    bool started = false;               // the engine began to carry it out
    std::uint64_t positionRequest = 0;  // the reading of the time shown after it
    media::MediaTime stepFrom;          // the start of the frame on show when a step forward began
    bool retargeted = false;            // another seek came during the step forward
};

}  // namespace qf
