#include "platform/qt/player/player.h"

#include <atomic>
#include <filesystem>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/core/dispatch.h"
#include "platform/qt/player/frame_timing.h"
#include "platform/qt/player/mpv_handles.h"

namespace qf {
namespace {

using media::MediaError;
using media::MediaTime;

constexpr std::int32_t kTimescale = 1'000'000;
// Playback that comes this close to the forward trim point has reached it.
constexpr double kTolerance = 1e-4;
// A frame that starts later than its target by more than this starts after
// it. Container times and microseconds never come closer than this unless
// they are equal.
constexpr double kLateness = 1e-9;
// A frame that starts this close to a start reckoned from the frame rate
// lies on the rate's grid.
constexpr double kOnGrid = 1e-5;
// MPEG transport and program streams seek to a later point than asked;
// the engine asks the demuxer for this much earlier and decodes forward.
constexpr const char* kLateSeekingDemuxerOffset = "2";

enum Observed : std::uint64_t { timePosition = 1, paused, endReached };

MediaTime timeFromSeconds(double seconds) {
    return MediaTime::makeWithSeconds(seconds, kTimescale);
}

std::string secondsText(double seconds) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, seconds, std::chars_format::fixed, 6);
    return std::string(buffer, result.ptr);
}

// The engine's decoders and demuxer report damaged data as errors in their
// log; the audio output's complaints (no sound device) are not damage.
bool reportsDamage(const mpv_event_log_message& message) {
    if (message.log_level > MPV_LOG_LEVEL_ERROR) return false;
    const std::string_view prefix = message.prefix;
    return prefix == "vd" || prefix == "ad" || prefix == "ffmpeg/demuxer";
}

// Asynchronous: the main thread never waits for the engine's core.
void setProperty(mpv_handle* handle, const char* name, const char* value) {
    const char* data = value;
    mpv_set_property_async(handle, 0, name, MPV_FORMAT_STRING, &data);
}

std::string trimmed(std::string_view text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.remove_suffix(1);
    return std::string(text);
}

}  // namespace

struct Player::Engine {
    // What the wake-up callback reaches: it outlives the core (members are
    // destroyed in reverse order), so no callback sees a dangling pointer.
    struct Wake {
        std::weak_ptr<Player> player;
        std::atomic<bool> posted{false};
    };

    // Runs on the engine's own threads (any of them, and possibly inside an
    // engine call made on the main thread); it may not call the engine, so
    // it only hands the reading of events to the main queue, once per burst.
    static void wakeUp(void* context) {
        auto* wake = static_cast<Wake*>(context);
        if (wake->posted.exchange(true)) return;
        DispatchQueue::main()->async([player = wake->player] {
            // Main queue.
            if (auto strong = player.lock()) strong->drainEvents();
        });
    }

    Wake wake;
    MpvCore core;
    bool fileLoaded = false;
    bool endReached = false;
    double frameRate = 0;  // the container's, once the file is open
    bool outputAttached = false;    // a VideoOutput renders
    bool videoRestarted = false;    // to move it onto the attached renderer
    bool videoOffForDetach = false; // while a renderer is freed
    bool stoppedAtForwardEnd = false;  // paused there by playback, not moved since
    std::uint64_t lastRequest = 0;
};

// One seek at a time: a new seek takes over from the one under way.
//  - reckoned: the engine seeks to the start of the frame shown at the
//    target, reckoned from the frame rate (it shows the first frame that
//    starts at or after its target, so this lands on the right frame
//    whenever the rate is steady);
//  - exact: the engine seeks to the target itself;
//  - steppingBack: the engine goes back one frame.
// A frame that starts after the target sends the engine one frame back;
// after a reckoned seek, a frame off the rate's grid (an unsteady rate)
// sends it to the target itself, since a later frame may start in between.
struct Player::SeekState {
    enum class Stage { idle, waitingForFile, reckoned, exact, steppingBack };
    Stage stage = Stage::idle;
    MediaTime target;
    SeekCompletion completion;
    std::uint64_t request = 0;  // the engine command under way
    bool replied = false;       // the engine took the command
    bool started = false;       // the engine began to carry it out
};

std::shared_ptr<Player> Player::make(std::shared_ptr<PlayerItem> item) {
    std::shared_ptr<Player> player(new Player(std::move(item)));
    player->start();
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

mpv_handle* Player::handle() const {
    return engine_->core.get();
}

void Player::start() {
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
        // The desktop's default output, or silence when there is no device.
        {"audio-fallback-to-null", "yes"},
        // Pictures go to a renderer of ours, or nowhere while none is
        // attached (see moveVideoToRenderer); unturned until a renderer that
        // can turn them asks for it.
        {"vo", "libmpv,null"},
        {"video-rotate", "no"},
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
    mpv_observe_property(handle(), Observed::timePosition, "time-pos", MPV_FORMAT_DOUBLE);
    mpv_observe_property(handle(), Observed::paused, "pause", MPV_FORMAT_FLAG);
    mpv_observe_property(handle(), Observed::endReached, "eof-reached", MPV_FORMAT_FLAG);
    // The movie opens on the next turn of the main queue, once the view that
    // shows the player (given it right after it is made) has attached its
    // video output: opened without one, a movie without sound has nothing to
    // play and fails.
    DispatchQueue::main()->async([weak = weak_from_this()] {
        const auto self = weak.lock();
        if (!self || !self->handle() || self->status_.get() == PlayerStatus::failed) return;
        // An absolute path is never taken for a network address or an option.
        const std::string path = std::filesystem::absolute(self->item_->url()).string();
        const char* command[] = {"loadfile", path.c_str(), nullptr};
        mpv_command_async(self->handle(), 0, command);
    });
}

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
    case MPV_EVENT_LOG_MESSAGE:
        handleLog(*static_cast<const mpv_event_log_message*>(event.data));
        break;
    case MPV_EVENT_FILE_LOADED: {
        engine_->fileLoaded = true;
        const MpvString format(mpv_get_property_string(handle(), "file-format"));
        const std::string_view name = format ? format.get() : "";
        if (name.find("mpegts") != std::string_view::npos || name == "mpeg") {
            setProperty(handle(), "hr-seek-demuxer-offset", kLateSeekingDemuxerOffset);
        }
        mpv_get_property(handle(), "container-fps", MPV_FORMAT_DOUBLE, &engine_->frameRate);
        if (seek_->stage == SeekState::Stage::waitingForFile) issueSeek();
        item_->engineOpened();
        break;
    }
    case MPV_EVENT_END_FILE: {
        const auto& ended = *static_cast<const mpv_event_end_file*>(event.data);
        if (ended.reason == MPV_END_FILE_REASON_ERROR) {
            const bool opened = engine_->fileLoaded;
            fail(MediaError::make(opened ? MediaError::Kind::decodeFailed : MediaError::Kind::cannotOpen,
                                  std::string(opened ? "The movie stopped playing: " : "The movie cannot be opened: ") +
                                      mpv_error_string(ended.error)));
        }
        break;
    }
    case MPV_EVENT_COMMAND_REPLY:
        if (event.reply_userdata != 0 && event.reply_userdata == seek_->request) {
            if (event.error < 0) {
                finishSeek(false);
            } else {
                seek_->replied = true;
            }
        }
        break;
    case MPV_EVENT_SEEK:
        if (seek_->replied) seek_->started = true;
        break;
    case MPV_EVENT_PLAYBACK_RESTART:
        handlePlaybackRestart();
        break;
    case MPV_EVENT_VIDEO_RECONFIG:
        moveVideoToRenderer();
        break;
    case MPV_EVENT_PROPERTY_CHANGE:
        handleProperty(*static_cast<const mpv_event_property*>(event.data), event.reply_userdata);
        break;
    default:
        break;
    }
}

void Player::handleLog(const mpv_event_log_message& message) {
    if (reportsDamage(message)) {
        fail(MediaError::make(MediaError::Kind::decodeFailed,
                              "The movie is damaged: " + trimmed(message.text)));
    }
}

void Player::handleProperty(const mpv_event_property& property, std::uint64_t which) {
    switch (which) {
    case Observed::timePosition:
        if (property.format == MPV_FORMAT_DOUBLE) {
            currentTime_.set(timeFromSeconds(*static_cast<const double*>(property.data)));
            stopAtForwardEnd();
        }
        break;
    case Observed::paused:
        if (property.format == MPV_FORMAT_FLAG) playing_.set(*static_cast<const int*>(property.data) == 0);
        break;
    case Observed::endReached:
        if (property.format == MPV_FORMAT_FLAG) engine_->endReached = *static_cast<const int*>(property.data) != 0;
        break;
    default:
        break;
    }
}

void Player::stopAtForwardEnd() {
    const MediaTime forward = item_->forwardPlaybackEndTime().get();
    if (!playing_.get() || !forward.isNumeric()) return;
    if (currentTime_.get().seconds() >= forward.seconds() - kTolerance) {
        pause();
        seek(forward);
        engine_->stoppedAtForwardEnd = true;
    }
}

void Player::itemStatusChanged(PlayerStatus status) {
    if (status_.get() == PlayerStatus::failed) return;
    if (status == PlayerStatus::failed) {
        error_ = item_->error();
        if (handle()) {
            const char* stop[] = {"stop", nullptr};
            mpv_command_async(handle(), 0, stop);
        }
        finishSeek(false);
        status_.set(PlayerStatus::failed);
    } else if (status == PlayerStatus::readyToPlay) {
        status_.set(PlayerStatus::readyToPlay);
    }
}

void Player::fail(MediaError error) {
    item_->fail(std::move(error));
}

void Player::play() {
    if (!handle() || status_.get() == PlayerStatus::failed) return;
    const double now = currentTime_.get().seconds();
    const MediaTime reverse = item_->reversePlaybackEndTime().get();
    const MediaTime forward = item_->forwardPlaybackEndTime().get();
    const bool atEnd = engine_->endReached || engine_->stoppedAtForwardEnd ||
                       (forward.isNumeric() && now >= forward.seconds() - kTolerance);
    const bool beforeStart = reverse.isNumeric() && now < reverse.seconds() - kTolerance;
    if (atEnd || beforeStart) seek(reverse.isNumeric() ? reverse : MediaTime::zero());
    setProperty(handle(), "pause", "no");
}

void Player::pause() {
    if (handle()) setProperty(handle(), "pause", "yes");
}

void Player::setMuted(bool muted) {
    muted_ = muted;
    if (handle()) setProperty(handle(), "mute", muted ? "yes" : "no");
}

void Player::seek(MediaTime time, SeekCompletion completion) {
    finishSeek(false);
    engine_->stoppedAtForwardEnd = false;
    if (!handle() || status_.get() == PlayerStatus::failed) {
        if (completion) DispatchQueue::main()->async([completion = std::move(completion)] { completion(false); });
        return;
    }
    const MediaTime length = item_->duration();
    if (time.isValid()) time = media::maximum(time, MediaTime::zero());
    if (time.isValid() && length.isNumeric()) time = media::minimum(time, length);
    if (!time.isNumeric()) time = MediaTime::zero();
    *seek_ = SeekState{};
    seek_->target = time;
    seek_->completion = std::move(completion);
    if (engine_->fileLoaded) {
        issueSeek();
    } else {
        seek_->stage = SeekState::Stage::waitingForFile;
    }
}

void Player::issueSeek() {
    const double target = seek_->target.seconds();
    const double reckoned = reckonedFrameStart();
    std::string seconds = secondsText(reckoned > 0 ? reckoned : target);
    const char* command[] = {"seek", seconds.c_str(), "absolute+exact", nullptr};
    sendSeekCommand(command, static_cast<int>(reckoned > 0 ? SeekState::Stage::reckoned : SeekState::Stage::exact));
}

double Player::reckonedFrameStart() const {
    if (engine_->frameRate <= 0) return 0;
    return frame_timing::frameStartAtOrBefore(seek_->target.seconds(), item_->firstFrameTime().seconds(),
                                              engine_->frameRate);
}

void Player::sendSeekCommand(const char** command, int stage) {
    seek_->stage = static_cast<SeekState::Stage>(stage);
    seek_->request = ++engine_->lastRequest;
    seek_->replied = false;
    seek_->started = false;
    if (mpv_command_async(handle(), seek_->request, command) < 0) finishSeek(false);
}

void Player::handlePlaybackRestart() {
    using Stage = SeekState::Stage;
    const Stage stage = seek_->stage;
    if ((stage != Stage::reckoned && stage != Stage::exact && stage != Stage::steppingBack) || !seek_->started) return;
    double shown = 0;
    int paused = 0;
    mpv_get_property(handle(), "time-pos", MPV_FORMAT_DOUBLE, &shown);
    mpv_get_property(handle(), "pause", MPV_FORMAT_FLAG, &paused);
    currentTime_.set(timeFromSeconds(shown));
    // Only a paused picture has to be exact.
    if (stage == Stage::steppingBack || paused == 0) {
        finishSeek(true);
        return;
    }
    const double target = seek_->target.seconds();
    const bool late = shown > target + kLateness && shown > item_->firstFrameTime().seconds() + kLateness;
    if (late) {
        // The frame before the one on show starts before the target, and no
        // frame lies between them.
        const char* command[] = {"frame-back-step", nullptr};
        sendSeekCommand(command, static_cast<int>(Stage::steppingBack));
    } else if (stage == Stage::reckoned && std::abs(shown - reckonedFrameStart()) > kOnGrid) {
        const std::string seconds = secondsText(target);
        const char* command[] = {"seek", seconds.c_str(), "absolute+exact", nullptr};
        sendSeekCommand(command, static_cast<int>(Stage::exact));
    } else {
        finishSeek(true);
    }
}

void Player::finishSeek(bool finished) {
    seek_->stage = SeekState::Stage::idle;
    seek_->request = 0;
    if (auto completion = std::move(seek_->completion)) {
        seek_->completion = nullptr;
        DispatchQueue::main()->async([completion = std::move(completion), finished] { completion(finished); });
    }
}

Player::Statistics Player::statistics() const {
    Statistics statistics;
    if (!handle()) return statistics;
    mpv_get_property(handle(), "frame-drop-count", MPV_FORMAT_INT64, &statistics.droppedFrames);
    mpv_get_property(handle(), "decoder-frame-drop-count", MPV_FORMAT_INT64, &statistics.decoderDroppedFrames);
    mpv_get_property(handle(), "vo-delayed-frame-count", MPV_FORMAT_INT64, &statistics.delayedFrames);
    return statistics;
}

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
    // renderer the engine refuses cannot start a loop. (The video is
    // never turned off before the movie has opened: the engine refuses a
    // movie whose tracks are all off.)
    if (!engine_->outputAttached || engine_->videoRestarted || currentVideoOutput() != "null") return;
    engine_->videoRestarted = true;
    setProperty(handle(), "vid", "no");
    setProperty(handle(), "vid", "auto");
}

void Player::videoOutputDetaching() {
    if (!handle()) return;
    engine_->outputAttached = false;
    engine_->videoOffForDetach = currentVideoOutput() == "libmpv";
    // Synchronous: the video output lets go of the renderer before it is
    // freed (freeing it under a running output would turn video off).
    if (engine_->videoOffForDetach) mpv_set_property_string(handle(), "vid", "no");
}

void Player::videoOutputDetached() {
    if (!handle() || !engine_->videoOffForDetach) return;
    engine_->videoOffForDetach = false;
    setProperty(handle(), "vid", "auto");  // on the null output now
}

std::string Player::currentVideoOutput() const {
    const MpvString name(mpv_get_property_string(handle(), "current-vo"));
    return name ? std::string(name.get()) : std::string();
}

}  // namespace qf
