// The engine's events, read on the main queue, and the seeks they carry on.

#include <charconv>
#include <cmath>
#include <string>
#include <string_view>

#include "platform/core/dispatch.h"
#include "platform/qt/player/player.h"
#include "platform/qt/player/player_engine.h"

namespace qf {

using media::MediaError;
using media::MediaTime;
using player_engine::setProperty;

namespace {

// A frame that starts later than its target by more than this starts after
// it. Container times and microseconds never come closer than this unless
// they are equal.
constexpr double kLateness = 1e-9;
// The engine's clock after a seek may stand this much before the start of
// the frame on show: with sound, a sample of it (21 µs at 48 kHz) or so.
const MediaTime kClockLag = MediaTime::make(1, 1000);
// A frame that starts this close to a start reckoned from the frame rate
// lies on the rate's grid.
constexpr double kOnGrid = 1e-5;
// MPEG transport and program streams seek to a later point than asked; the
// engine then asks the demuxer for this much earlier and decodes forward.
constexpr const char* kLateSeekingDemuxerOffset = "2";

MediaTime timeFromSeconds(double seconds) {
    return MediaTime::makeWithSeconds(seconds, player_engine::kTimescale);
}

std::string secondsText(double seconds) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, seconds, std::chars_format::fixed, 6);
    return std::string(buffer, result.ptr);
}

// The engine's decoders report damaged data as errors in their log; the
// audio output's complaints (no sound device) are not damage. FFmpeg's own
// lines ("ffmpeg/demuxer", "ffmpeg/video", ...) say nothing of this movie:
// FFmpeg's log is the process's, whoever wrote it (another window's player
// opening a file that is no movie, the check that a movie can be decoded, an
// export), and libmpv would hand all of it to one engine, the first made
// (each player gives it back to FFmpeg as it starts).
bool reportsDamage(const mpv_event_log_message& message) {
    if (message.log_level > MPV_LOG_LEVEL_ERROR) return false;
    const std::string_view prefix = message.prefix;
    return prefix == "vd" || prefix == "ad";
}

std::string trimmed(std::string_view text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.remove_suffix(1);
    return std::string(text);
}

template <class T>
const T* valueOf(const mpv_event_property& property, mpv_format format) {
    return property.format == format ? static_cast<const T*>(property.data) : nullptr;
}

}  // namespace

void Player::drainEvents() {
    engine_->wake.posted = false;  // a wake-up from now on posts a new drain
    while (handle()) {
        const mpv_event* event = mpv_wait_event(handle(), 0);
        if (event->event_id == MPV_EVENT_NONE) break;
        handleEvent(*event);
    }
}

void Player::handleEvent(const mpv_event& event) {
    switch (event.event_id) {
    case MPV_EVENT_LOG_MESSAGE: handleLog(*static_cast<const mpv_event_log_message*>(event.data)); break;
    case MPV_EVENT_HOOK:
        // The movie has opened; its tracks start when the video may.
        engine_->heldHook = static_cast<const mpv_event_hook*>(event.data)->id;
        if (!engine_->videoHeld) startVideo();
        break;
    case MPV_EVENT_FILE_LOADED:
        engine_->fileLoaded = true;
        openWhenKnown();
        break;
    case MPV_EVENT_END_FILE: {
        const auto& ended = *static_cast<const mpv_event_end_file*>(event.data);
        if (ended.reason == MPV_END_FILE_REASON_ERROR) {
            const bool opened = engine_->fileLoaded;
            fail(MediaError::make(
                opened ? MediaError::Kind::decodeFailed : MediaError::Kind::cannotOpen,
                std::string(opened ? "The movie stopped playing: " : "The movie cannot be opened: ") +
                    mpv_error_string(ended.error)));
        }
        break;
    }
    case MPV_EVENT_SET_PROPERTY_REPLY:
        if (event.reply_userdata != 0 && event.reply_userdata == engine_->pauseRequest)
            engine_->pauseRequest = 0;
        break;
    case MPV_EVENT_COMMAND_REPLY:
        if (event.reply_userdata != 0 && event.reply_userdata == seek_->request) {
            if (event.error < 0 && seek_->stage == SeekState::Stage::steppingForward) {
                issueSeek();  // the engine cannot step here: it seeks
            } else if (event.error < 0) {
                finishSeek(false);
            } else {
                seek_->replied = true;
            }
        }
        break;
    case MPV_EVENT_GET_PROPERTY_REPLY: {
        // A reading of the time shown ("time-pos"), asked for at rest or after a seek.
        if (event.reply_userdata == 0) break;
        const auto* shown =
            valueOf<double>(*static_cast<const mpv_event_property*>(event.data), MPV_FORMAT_DOUBLE);
        if (event.reply_userdata == engine_->restRequest) {
            engine_->restRequest = 0;
            if (shown) cameToRest(*shown);
        } else if (event.reply_userdata == seek_->positionRequest) {
            seek_->positionRequest = 0;
            if (shown) {
                frameShown(*shown);
            } else {
                finishSeek(true);
            }
        }
        break;
    }
    case MPV_EVENT_SEEK:
        if (seek_->replied) seek_->started = true;
        break;
    case MPV_EVENT_PLAYBACK_RESTART: playbackRestarted(); break;
    case MPV_EVENT_PROPERTY_CHANGE:
        handleProperty(*static_cast<const mpv_event_property*>(event.data), event.reply_userdata);
        break;
    default: break;
    }
}

void Player::handleLog(const mpv_event_log_message& message) {
    // Before the movie has opened, a file the engine cannot read ends with
    // its own error (see MPV_EVENT_END_FILE).
    if (engine_->fileLoaded && reportsDamage(message)) {
        fail(MediaError::make(MediaError::Kind::decodeFailed,
                              "The movie is damaged: " + trimmed(message.text)));
    }
}

void Player::handleProperty(const mpv_event_property& property, std::uint64_t which) {
    using namespace player_engine;
    switch (which) {
    case timePosition:
        if (const auto* seconds = valueOf<double>(property, MPV_FORMAT_DOUBLE);
            seconds && !engine_->positionHeld) {
            currentTime_.set(timeFromSeconds(*seconds + engineOffset()));
            stopAtForwardEnd();
            if (seek_->stage == SeekState::Stage::steppingForward) steppedTo(*seconds);
        }
        break;
    case demuxerStart:
        if (const auto* seconds = valueOf<double>(property, MPV_FORMAT_DOUBLE)) {
            engine_->startTime = *seconds;
            engine_->startKnown = true;
            openWhenKnown();
        }
        break;
    case paused:
        if (const auto* flag = valueOf<int>(property, MPV_FORMAT_FLAG)) {
            // A step forward resumes the engine for one frame and pauses it
            // again: the player stays paused throughout.
            if (seek_->stage == SeekState::Stage::steppingForward && engine_->pauseRequest == 0 &&
                engine_->paused)
                break;
            // While a change of ours is under way, older news is stale.
            if (engine_->pauseRequest == 0) engine_->paused = *flag != 0;
            playing_.set(*flag == 0);
        }
        break;
    case endReached:
        if (const auto* flag = valueOf<int>(property, MPV_FORMAT_FLAG)) {
            engine_->endReached = *flag != 0;
            // A step that ran into the end shows no next frame: the target's is sought.
            if (engine_->endReached && seek_->stage == SeekState::Stage::steppingForward) issueSeek();
        }
        break;
    case fileFormat:
        if (const auto* name = valueOf<char*>(property, MPV_FORMAT_STRING)) {
            const std::string_view format = *name;
            if (format.find("mpegts") != std::string_view::npos || format == "mpeg") {
                setProperty(handle(), "hr-seek-demuxer-offset", kLateSeekingDemuxerOffset);
            }
            engine_->formatKnown = true;
            openWhenKnown();
        }
        break;
    case currentOutput: {
        const auto* name = valueOf<char*>(property, MPV_FORMAT_STRING);
        engine_->currentOutput = name ? *name : "";
        moveVideoToRenderer();
        break;
    }
    case droppedFrames:
    case decoderDroppedFrames:
    case delayedFrames:
        if (const auto* count = valueOf<std::int64_t>(property, MPV_FORMAT_INT64)) {
            Statistics& statistics = engine_->statistics;
            (which == droppedFrames          ? statistics.droppedFrames
             : which == decoderDroppedFrames ? statistics.decoderDroppedFrames
                                             : statistics.delayedFrames) = *count;
        }
        break;
    default: break;
    }
}

// The movie counts as open once the engine has loaded it and said what
// kind of file it is (which decides how it seeks) and where its time starts.
void Player::openWhenKnown() {
    if (engine_->opened || !engine_->fileLoaded || !engine_->formatKnown || !engine_->startKnown) return;
    engine_->opened = true;
    if (seek_->stage == SeekState::Stage::waitingForFile) issueSeek();
    item_->engineOpened();
}

double Player::engineOffset() const {
    // The item's time 0 is the container's start as its description says.
    const std::shared_ptr<media::Asset>& asset = item_->asset();
    return asset ? engine_->startTime - asset->containerStart().seconds() : 0;
}

void Player::seekTo(MediaTime time, SeekCompletion completion, bool exactPicture) {
    // Paused on a frame that a finished seek put on show, with no change of
    // pause under way: the engine may step on from that frame.
    const bool settled = seek_->stage == SeekState::Stage::idle && engine_->positionHeld && engine_->paused &&
                         engine_->pauseRequest == 0 && !engine_->endReached;
    const bool stepping = seek_->stage == SeekState::Stage::steppingForward;
    engine_->stoppedAtForwardEnd = false;
    engine_->positionHeld = false;
    if (!handle() || status_.get() == PlayerStatus::failed) {
        finishSeek(false);
        if (completion)
            DispatchQueue::main()->async([completion = std::move(completion)] { completion(false); });
        return;
    }
    const MediaTime length = item_->duration();
    if (time.isValid()) time = media::maximum(time, MediaTime::zero());
    if (time.isValid() && length.isNumeric()) time = media::minimum(time, length);
    if (!time.isNumeric()) time = MediaTime::zero();
    if (stepping) {
        // The engine runs until the step's frame is up, and a seek sent
        // meanwhile would run on with it: the step ends first, then the
        // engine seeks this target (steppedTo).
        if (auto superseded = std::move(seek_->completion)) {
            DispatchQueue::main()->async([superseded = std::move(superseded)] { superseded(false); });
        }
        seek_->target = time;
        seek_->completion = std::move(completion);
        seek_->exactPicture = exactPicture;
        seek_->retargeted = true;
        return;
    }
    finishSeek(false);
    *seek_ = SeekState{};
    seek_->target = time;
    seek_->completion = std::move(completion);
    seek_->exactPicture = exactPicture;
    if (engine_->opened && settled && exactPicture && stepsOnToTarget()) {
        stepForward();
    } else if (engine_->opened) {
        issueSeek();
    } else {
        seek_->stage = SeekState::Stage::waitingForFile;
    }
}

void Player::issueSeek() {
    const double reckoned = reckonedFrameStart();
    const std::string seconds =
        secondsText((reckoned > 0 ? reckoned : seek_->target.seconds()) - engineOffset());
    const char* command[] = {"seek", seconds.c_str(), "absolute+exact", nullptr};
    sendSeekCommand(command,
                    static_cast<int>(reckoned > 0 ? SeekState::Stage::reckoned : SeekState::Stage::exact));
}

bool Player::stepsOnToTarget() const {
    // Only on the movie's own frames, known on both sides of the step: the
    // frame on show starts at the position, and the target's is the next.
    const FrameList& frames = item_->frameIndex().frames();
    if (!item_->hasVideo() || frames.usesGrid()) return false;
    const MediaTime position = currentTime_.get();
    const FrameLookup shown = frames.onShow(position);
    if (!shown.start || *shown.start != position) return false;
    const FrameLookup next = frames.after(position);
    const FrameLookup target = frames.shownAt(seek_->target);
    return next.start && target.start && *next.start == *target.start;
}

void Player::stepForward() {
    seek_->stepFrom = currentTime_.get();
    const char* command[] = {"frame-step", nullptr};
    sendSeekCommand(command, static_cast<int>(SeekState::Stage::steppingForward));
}

void Player::steppedTo(double engineShown) {
    // Until the next frame comes up, the engine's clock tells of the frame
    // the step began on (or of an older moment).
    if (timeFromSeconds(engineShown + engineOffset()) <= seek_->stepFrom + kClockLag) return;
    if (seek_->retargeted) {
        issueSeek();  // a seek that came during the step
        return;
    }
    frameShown(engineShown);
}

double Player::reckonedFrameStart() const {
    // The frame's start as the movie has it where its frames are known,
    // else as its rate reckons it.
    const FrameLookup known = item_->frameIndex().frames().shownAt(seek_->target);
    if (known.start) return known.start->seconds();
    const FrameGrid frames = item_->frames();
    if (!frames.isKnown()) return 0;
    return frames.frameStart(frames.frameAt(seek_->target)).seconds();
}

void Player::sendSeekCommand(const char** command, int stage) {
    seek_->stage = static_cast<SeekState::Stage>(stage);
    seek_->request = engine_->newRequest();
    seek_->replied = false;
    seek_->started = false;
    ++(seek_->stage == SeekState::Stage::steppingForward ? engine_->statistics.forwardSteps
                                                         : engine_->statistics.engineSeeks);
    if (mpv_command_async(handle(), seek_->request, command) < 0) finishSeek(false);
}

void Player::playbackRestarted() {
    using Stage = SeekState::Stage;
    const Stage stage = seek_->stage;
    if (stage == Stage::idle && engine_->opened && engine_->paused && engine_->pauseRequest == 0) {
        // Paused where the engine put itself (the movie's first picture):
        // which frame is up, asked without waiting.
        engine_->restRequest = engine_->newRequest();
        mpv_get_property_async(handle(), engine_->restRequest, "time-pos", MPV_FORMAT_DOUBLE);
        return;
    }
    if ((stage != Stage::reckoned && stage != Stage::exact && stage != Stage::steppingBack) ||
        !seek_->started)
        return;
    // Which frame is up: asked without waiting (the engine may be waiting
    // for this thread to render).
    seek_->positionRequest = engine_->newRequest();
    mpv_get_property_async(handle(), seek_->positionRequest, "time-pos", MPV_FORMAT_DOUBLE);
}

void Player::cameToRest(double engineShown) {
    // Unless a seek or playback came meanwhile: the frame on show, where its
    // start is known, is held as a seek's frame is, so that the next press
    // may step on from it.
    if (seek_->stage != SeekState::Stage::idle || !engine_->paused || engine_->pauseRequest != 0) return;
    const FrameLookup onShow =
        item_->frameIndex().frames().onShow(timeFromSeconds(engineShown + engineOffset()) + kClockLag);
    if (onShow.missing) {
        // Read the frames there first (off this thread), unless the engine
        // is asked anything meanwhile.
        item_->frameIndex().load(*onShow.missing,
                                 [player = weak_from_this(), asked = engine_->lastRequest, engineShown] {
                                     // Main queue.
                                     auto strong = player.lock();
                                     if (strong && strong->engine_->lastRequest == asked)
                                         strong->cameToRest(engineShown);
                                 });
        return;
    }
    if (!onShow.start) return;
    currentTime_.set(*onShow.start);
    engine_->positionHeld = true;
}

void Player::frameShown(double engineShown, bool framesRead) {
    using Stage = SeekState::Stage;
    const MediaTime shown = timeFromSeconds(engineShown + engineOffset());
    const Stage stage = seek_->stage;
    // Only a paused picture has to be exact.
    const bool exact = stage != Stage::steppingBack && seek_->exactPicture && engine_->paused;
    // Which frame is up, as the movie has its frames: the engine's clock
    // may have run on past the frame's start (to the end of the sound, on
    // the movie's last frame). Where they are not known yet, an exact
    // picture waits for them.
    const FrameList& frames = item_->frameIndex().frames();
    const FrameLookup onShow = frames.onShow(shown + kClockLag);
    if (exact && onShow.missing && !framesRead) {
        currentTime_.set(shown);
        item_->frameIndex().load(*onShow.missing,
                                 [player = weak_from_this(), request = seek_->request, engineShown] {
                                     // Main queue. Unless another seek took over.
                                     auto strong = player.lock();
                                     if (strong && strong->seek_->request == request) {
                                         strong->frameShown(engineShown, true);
                                     }
                                 });
        return;
    }
    if (exact && stage != Stage::steppingForward) {
        // A seek into the movie's last frame shows that frame. The picture
        // has ended there, and the engine's clock is the sound's, which may
        // stand after the frame's start (the sound's end) or before it
        // (sound still queued from a step or from playback).
        const FrameLookup wanted = frames.shownAt(seek_->target);
        const FrameLookup next = wanted.start ? frames.after(*wanted.start) : FrameLookup{};
        if (wanted.start && next.known() && !next.start) {
            currentTime_.set(*wanted.start);
            engine_->positionHeld = true;
            finishSeek(true);
            return;
        }
    }
    currentTime_.set(onShow.start.value_or(shown));
    engine_->positionHeld = engine_->paused;
    if (!exact) {
        finishSeek(true);
        return;
    }
    if (stage == Stage::steppingForward) {
        // Decoding on may show another frame than the target's (one the
        // engine passed over, say): then the target's is sought.
        const FrameLookup wanted = frames.shownAt(seek_->target);
        if (onShow.start && wanted.start && *onShow.start == *wanted.start) {
            finishSeek(true);
        } else {
            issueSeek();
        }
        return;
    }
    const double target = seek_->target.seconds();
    bool late = shown.seconds() > target + kLateness &&
                shown.seconds() > item_->firstFrameTime().seconds() + kLateness;
    if (onShow.start) {
        // Late when the frame starts after the target and one comes before it.
        const FrameLookup earlier = frames.before(*onShow.start);
        late = *onShow.start > seek_->target && (earlier.start || (!earlier.known() && late));
    }
    if (late) {
        // The frame before the one on show starts before the target, and no
        // frame lies between them.
        const char* command[] = {"frame-back-step", nullptr};
        sendSeekCommand(command, static_cast<int>(Stage::steppingBack));
    } else if (stage == Stage::reckoned &&
               std::abs(currentTime_.get().seconds() - reckonedFrameStart()) > kOnGrid) {
        const std::string seconds = secondsText(target - engineOffset());
        const char* command[] = {"seek", seconds.c_str(), "absolute+exact", nullptr};
        sendSeekCommand(command, static_cast<int>(Stage::exact));
    } else {
        finishSeek(true);
    }
}

void Player::finishSeek(bool finished) {
    seek_->stage = SeekState::Stage::idle;
    seek_->request = 0;
    seek_->positionRequest = 0;
    if (auto completion = std::move(seek_->completion)) {
        seek_->completion = nullptr;
        DispatchQueue::main()->async(
            [completion = std::move(completion), finished] { completion(finished); });
    }
}

}  // namespace qf
