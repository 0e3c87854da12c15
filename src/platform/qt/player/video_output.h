#pragma once

// A renderer attached to a player's engine (libmpv's render API), drawing
// the frame on show into memory or into an OpenGL framebuffer. While it
// exists the player runs its video chain; one output per player at a time.
//
// Threads: made, used and destroyed on the main thread. An OpenGL output
// needs its OpenGL context current for every call, its destruction included.

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>

#include "platform/qt/player/mpv_handles.h"

namespace qf {

class Player;

class VideoOutput {
public:
    // Called on the main queue when the engine has a new frame or needs a
    // redraw; coalesced while one call is pending.
    using UpdateHandler = std::function<void()>;
    using ProcAddressLookup = void* (*)(void* context, const char* name);

    // nullptr when the engine refuses (another output is attached, say).
    // A software output leaves the picture unturned: its user turns it.
    static std::unique_ptr<VideoOutput> makeSoftware(std::shared_ptr<Player> player, UpdateHandler onUpdate);
    static std::unique_ptr<VideoOutput> makeOpenGL(std::shared_ptr<Player> player, ProcAddressLookup lookup,
                                                   void* lookupContext, UpdateHandler onUpdate);

    VideoOutput(const VideoOutput&) = delete;
    VideoOutput& operator=(const VideoOutput&) = delete;
    ~VideoOutput();

    // Whether a new frame is waiting to be rendered (asks the engine).
    bool hasNewFrame();
    // Renders the frame on show (or black) into width × height pixels of
    // 32-bit words 0xFFRRGGBB in the machine's byte order (QImage's RGB32);
    // pixels and stride are best aligned to 64 bytes.
    bool renderSoftware(int width, int height, std::size_t stride, void* pixels);
    // Renders the frame on show into framebuffer fbo (0 is the default one),
    // upright for OpenGL's bottom-up rows.
    bool renderOpenGL(int fbo, int width, int height);

private:
    // What the engine's update callback reaches; it outlives the context.
    struct Relay {
        std::weak_ptr<Relay> self;
        UpdateHandler onUpdate;
        std::atomic<bool> posted{false};
    };

    VideoOutput(std::shared_ptr<Player> player, UpdateHandler onUpdate);
    bool attach(struct mpv_render_param* parameters, bool turnsPicture);
    static void updated(void* context);

    std::shared_ptr<Player> player_;
    std::shared_ptr<Relay> relay_;
    MpvRenderContext context_;
};

}  // namespace qf
