#include "platform/qt/player/player.h"

#include <clocale>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/core/dispatch.h"
#include "platform/qt/player/player_engine.h"
#include "video/media/av_util.h"

namespace qf {

using media::MediaError;
using media::MediaTime;
using player_engine::setProperty;

namespace {

// Playback that comes this close to the forward trim point has reached it.
constexpr double kTolerance = 1e-4;

}  // namespace

void player_engine::setProperty(mpv_handle* handle, const char* name, const char* value,
                                std::uint64_t request) {
    const char* data = value;
    mpv_set_property_async(handle, request, name, MPV_FORMAT_STRING, &data);
}

// Runs on the engine's own threads (any of them, and possibly inside an
// engine call made on the main thread); it may not call the engine, so it
// only hands the reading of events to the main queue, once per burst.
void Player::Engine::wakeUp(void* context) {
    auto* wake = static_cast<Wake*>(context);
    if (wake->posted.exchange(true)) return;
    DispatchQueue::main()->async([player = wake->player] {
        // Main queue.
        if (auto strong = player.lock()) strong->drainEvents();
    });
}

std::shared_ptr<Player> Player::make(std::shared_ptr<PlayerItem> item, VideoStart videoStart) {
    std::shared_ptr<Player> player(new Player(std::move(item)));
    player->start(videoStart);
    return player;
}

Player::Player(std::shared_ptr<PlayerItem> item)
    : item_(std::move(item)), engine_(std::make_unique<Engine>()), seek_(std::make_unique<SeekState>()) {}

Player::~Player() {
    if (seek_->completion) {
        DispatchQueue::main()->async([completion = std::move(seek_->completion)] { completion(false); });
    }
    // The core stops and joins its threads before the wake-up context goes.
    engine_->core.reset();
}

mpv_handle* Player::handle() const { return engine_->core.get(); }

void Player::start(VideoStart videoStart) {
    engine_->wake.player = weak_from_this();
    itemStatus_ = item_->status().observe([this](PlayerStatus status) { itemStatusChanged(status); }, true);
    if (item_->status().get() == PlayerStatus::failed) return;

    // The engine reads and writes numbers in the C form; the application
    // object sets the user's locale, whose decimal separator may differ.
    if (std::strcmp(std::setlocale(LC_NUMERIC, nullptr), "C") != 0) std::setlocale(LC_NUMERIC, "C");
    engine_->core.reset(mpv_create());
    if (!handle()) {
        fail(MediaError::make(MediaError::Kind::unsupported, "The player cannot start"));
        return;
    }
    const std::pair<const char*, const char*> options[] = {
        {"config", "no"},
        {"load-scripts", "no"},
        {"ytdl", "no"},
        {"input-default-bindings", "no"},
        {"input-vo-keyboard", "no"},
        {"terminal", "no"},
        {"resume-playback", "no"},
        {"sub-auto", "no"},
        {"audio-file-auto", "no"},
        {"audio-client-name", "Quillframe"},
        // The desktop's sound server (PipeWire or PulseAudio), else the
        // sound card's default device, else silence.
        {"ao", "pipewire,pulse,alsa"},
        {"audio-fallback-to-null", "yes"},
        // Pictures go to a renderer of ours, or nowhere while none is
        // attached (see moveVideoToRenderer); unturned until a renderer that
        // can turn them asks for it.
        {"vo", "libmpv,null"},
        {"video-rotate", "no"},
        // The software renderer scales each frame to the view: bicubic, as
        // sharp as a preview needs. With the default (Lanczos) working out
        // the filter for a new size takes long: some 60 ms more before a 4K
        // movie's first picture, and again whenever the window is resized.
        {"zimg-scaler", "bicubic"},
        {"sws-scaler", "bicubic"},
        {"hwdec", "no"},
        {"gpu-hwdec-interop", "no"},
        // Frames are handed over when they are due, so a render on the main
        // thread never waits for its frame's time.
        {"video-timing-offset", "0"},
        {"hr-seek", "yes"},
        {"pause", "yes"},
        {"keep-open", "yes"},
        {"idle", "yes"},
    };
    for (const auto& [name, value] : options) {
        if (mpv_set_option_string(handle(), name, value) < 0) {
            fail(MediaError::make(MediaError::Kind::unsupported,
                                  std::string("The player refuses its option ") + name));
            return;
        }
    }
    mpv_request_log_messages(handle(), "error");
    mpv_set_wakeup_callback(handle(), &Engine::wakeUp, &engine_->wake);
    if (const int rc = mpv_initialize(handle()); rc < 0) {
        fail(MediaError::make(MediaError::Kind::unsupported,
                              std::string("The player cannot start: ") + mpv_error_string(rc)));
        return;
    }
    // The engine made first takes FFmpeg's log for the whole process (and
    // the next one made again once none is left), and it takes a lock for
    // every line FFmpeg hands it, also for the many it drops: the engine,
    // the window's decodability check and the item's description, reading a
    // long movie's index at once, then wait on one another at each of its
    // frames (a two-hour movie opened some 100 ms later). Nothing reads
    // FFmpeg's lines from the engine's log, so FFmpeg logs as on its own.
    media::restoreFfmpegLog();
    using namespace player_engine;
    mpv_observe_property(handle(), timePosition, "time-pos", MPV_FORMAT_DOUBLE);
    mpv_observe_property(handle(), paused, "pause", MPV_FORMAT_FLAG);
    mpv_observe_property(handle(), endReached, "eof-reached", MPV_FORMAT_FLAG);
    mpv_observe_property(handle(), fileFormat, "file-format", MPV_FORMAT_STRING);
    mpv_observe_property(handle(), demuxerStart, "demuxer-start-time", MPV_FORMAT_DOUBLE);
    mpv_observe_property(handle(), currentOutput, "current-vo", MPV_FORMAT_STRING);
    mpv_observe_property(handle(), droppedFrames, "frame-drop-count", MPV_FORMAT_INT64);
    mpv_observe_property(handle(), decoderDroppedFrames, "decoder-frame-drop-count", MPV_FORMAT_INT64);
    mpv_observe_property(handle(), delayedFrames, "vo-delayed-frame-count", MPV_FORMAT_INT64);
    // Held, the engine waits once it has opened the movie, before it chooses
    // its tracks and makes their decoders and outputs.
    if (videoStart == VideoStart::withRenderer && mpv_hook_add(handle(), 0, "on_preloaded", 0) >= 0) {
        engine_->videoHeld = true;
    }
    // An absolute path is never taken for a network address or an option.
    const std::string path = std::filesystem::absolute(item_->url()).string();
    const char* command[] = {"loadfile", path.c_str(), nullptr};
    mpv_command_async(handle(), 0, command);
}

bool Player::waitsToStartVideo() const { return engine_->heldHook.has_value(); }

void Player::startVideo() {
    engine_->videoHeld = false;
    if (!engine_->heldHook || !handle()) return;
    mpv_hook_continue(handle(), *engine_->heldHook);
    engine_->heldHook.reset();
}

void Player::itemStatusChanged(PlayerStatus status) {
    if (status_.get() == PlayerStatus::failed) return;
    if (status == PlayerStatus::failed) {
        error_ = item_->error();
        if (handle()) {
            // A held movie would keep the engine waiting: the stop comes after.
            startVideo();
            const char* stop[] = {"stop", nullptr};
            mpv_command_async(handle(), 0, stop);
        }
        finishSeek(false);
        status_.set(PlayerStatus::failed);
    } else if (status == PlayerStatus::readyToPlay) {
        status_.set(PlayerStatus::readyToPlay);
    }
}

void Player::fail(MediaError error) { item_->fail(std::move(error)); }

void Player::play() {
    if (!handle() || status_.get() == PlayerStatus::failed) return;
    const double now = currentTime_.get().seconds();
    const MediaTime reverse = item_->reversePlaybackEndTime().get();
    const MediaTime forward = item_->forwardPlaybackEndTime().get();
    const MediaTime end = forward.isNumeric() ? forward : item_->duration();
    const bool atEnd =
        engine_->endReached || engine_->stoppedAtForwardEnd || (end.isNumeric() && showsLastFrameBefore(end));
    const bool beforeStart = reverse.isNumeric() && now < reverse.seconds() - kTolerance;
    if (atEnd || beforeStart) seekTo(reverse.isNumeric() ? reverse : MediaTime::zero(), {}, false);
    setPaused(false);
}

bool Player::showsLastFrameBefore(const MediaTime& end) const {
    if (currentTime_.get().seconds() >= end.seconds() - kTolerance) return true;
    // No frame after the one on show starts before the end: as the movie's
    // frames are where they are known, else as its rate reckons them.
    const FrameList& known = item_->frameIndex().frames();
    const FrameLookup shown = known.onShow(currentTime_.get());
    const FrameLookup next = shown.start ? known.after(*shown.start) : FrameLookup{};
    if (shown.start && next.known()) return !next.start || *next.start >= end;
    const FrameGrid frames = item_->frames();
    return frames.isKnown() && frames.frameOnShow(currentTime_.get()) >= frames.frameBefore(end);
}

void Player::pause() {
    if (handle()) setPaused(true);
}

void Player::setPaused(bool paused) {
    engine_->paused = paused;
    if (!paused) engine_->positionHeld = false;
    engine_->pauseRequest = engine_->newRequest();
    setProperty(handle(), "pause", paused ? "yes" : "no", engine_->pauseRequest);
}

void Player::setMuted(bool muted) {
    muted_ = muted;
    if (handle()) setProperty(handle(), "mute", muted ? "yes" : "no");
}

void Player::seek(MediaTime time, SeekCompletion completion) { seekTo(time, std::move(completion), true); }

void Player::stopAtForwardEnd() {
    const MediaTime forward = item_->forwardPlaybackEndTime().get();
    if (!playing_.get() || engine_->paused || !forward.isNumeric()) return;
    if (currentTime_.get().seconds() >= forward.seconds() - kTolerance) {
        setPaused(true);
        seekTo(forward, {}, true);
        engine_->stoppedAtForwardEnd = true;
    }
}

Player::Statistics Player::statistics() const { return engine_->statistics; }

void Player::videoOutputAttached(bool outputTurnsPicture) {
    if (!handle()) return;
    engine_->outputAttached = true;
    engine_->videoRestarted = false;
    setProperty(handle(), "video-rotate", outputTurnsPicture ? "no" : "0");
    moveVideoToRenderer();
}

void Player::moveVideoToRenderer() {
    // A movie whose video started while no renderer was attached plays on
    // the null output; only a restart of its video makes a new output,
    // which then takes the renderer. Once per attachment, so that a
    // renderer the engine refuses cannot start a loop. (The video is never
    // turned off before the movie has opened: the engine refuses a movie
    // whose tracks are all off.)
    if (!engine_->outputAttached || engine_->videoRestarted || engine_->currentOutput != "null") return;
    engine_->videoRestarted = true;
    ++engine_->statistics.videoRestarts;
    setProperty(handle(), "vid", "no");
    turnVideoOn();
}

void Player::turnVideoOn() {
    setProperty(handle(), "vid", "auto");
    // The engine seeks its demuxer again when a track comes back; now and
    // then that seek leaves the demuxer idle while the new decoder waits for
    // its first packet, and no picture ever comes. A seek of our own to the
    // same place starts the reading again: to the target of a seek under
    // way, else to the frame on show.
    if (!engine_->opened) return;
    const bool underWay = seek_->stage != SeekState::Stage::idle;
    const MediaTime target = underWay ? seek_->target : currentTime_.get();
    const bool exactPicture = underWay ? seek_->exactPicture : true;
    SeekCompletion completion = std::move(seek_->completion);
    seek_->completion = nullptr;
    const bool stoppedAtForwardEnd = engine_->stoppedAtForwardEnd;
    seekTo(target, std::move(completion), exactPicture);
    engine_->stoppedAtForwardEnd = stoppedAtForwardEnd;
}

void Player::videoOutputDetaching() {
    if (!handle()) return;
    engine_->outputAttached = false;
    // Synchronous, and so the one place where the main thread waits for the
    // engine (at worst for the engine's wait for a render to time out): the
    // video output must let go of the renderer before it is freed, since
    // freeing it under a running output turns the movie's video off.
    const MpvString output(mpv_get_property_string(handle(), "current-vo"));
    engine_->videoOffForDetach = output && std::strcmp(output.get(), "libmpv") == 0;
    if (engine_->videoOffForDetach) mpv_set_property_string(handle(), "vid", "no");
}

void Player::videoOutputDetached() {
    if (!handle() || !engine_->videoOffForDetach) return;
    engine_->videoOffForDetach = false;
    turnVideoOn();  // on the null output now
}

}  // namespace qf
