#include "platform/qt/player/video_output.h"

#include <mpv/render_gl.h>

#include <bit>

#include "platform/core/dispatch.h"
#include "platform/qt/player/player.h"

namespace qf {
namespace {

// 0xFFRRGGBB in the machine's own byte order, as QImage's RGB32 stores it:
// the engine's documented formats ("bgr0") leave the fourth byte undefined
// (it writes 0 there); its own name of the format with alpha gives 0xFF. The
// rendering tests notice an engine that no longer takes it.
constexpr const char* kPixelFormat = std::endian::native == std::endian::little ? "bgra" : "argb";

}  // namespace

VideoOutput::VideoOutput(std::shared_ptr<Player> player, UpdateHandler onUpdate)
    : player_(std::move(player)), relay_(std::make_shared<Relay>()) {
    relay_->self = relay_;
    relay_->onUpdate = std::move(onUpdate);
}

VideoOutput::~VideoOutput() {
    if (!context_) return;
    player_->videoOutputDetaching();
    // No update callback runs once the context is freed.
    context_.reset();
    player_->videoOutputDetached();
}

std::unique_ptr<VideoOutput> VideoOutput::makeSoftware(std::shared_ptr<Player> player,
                                                       UpdateHandler onUpdate) {
    std::unique_ptr<VideoOutput> output(new VideoOutput(std::move(player), std::move(onUpdate)));
    mpv_render_param parameters[] = {
        {MPV_RENDER_PARAM_API_TYPE, const_cast<char*>(MPV_RENDER_API_TYPE_SW)},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    // The software renderer cannot crop a picture turned by a quarter (the
    // engine stops the process), so the picture stays as stored.
    if (!output->attach(parameters, true)) return nullptr;
    return output;
}

std::unique_ptr<VideoOutput> VideoOutput::makeOpenGL(std::shared_ptr<Player> player, ProcAddressLookup lookup,
                                                     void* lookupContext, UpdateHandler onUpdate) {
    std::unique_ptr<VideoOutput> output(new VideoOutput(std::move(player), std::move(onUpdate)));
    mpv_opengl_init_params init{lookup, lookupContext};
    mpv_render_param parameters[] = {
        {MPV_RENDER_PARAM_API_TYPE, const_cast<char*>(MPV_RENDER_API_TYPE_OPENGL)},
        {MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &init},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    if (!output->attach(parameters, false)) return nullptr;
    return output;
}

bool VideoOutput::attach(mpv_render_param* parameters, bool turnsPicture) {
    mpv_handle* handle = player_->handle();
    if (!handle) return false;
    mpv_render_context* context = nullptr;
    if (mpv_render_context_create(&context, handle, parameters) < 0) return false;
    context_.reset(context);
    mpv_render_context_set_update_callback(context, &VideoOutput::updated, relay_.get());
    player_->videoOutputAttached(turnsPicture);
    return true;
}

// Runs on the engine's threads (its core or video output); it may not call
// the engine, so it hands the work to the main queue, once per burst.
void VideoOutput::updated(void* context) {
    auto* relay = static_cast<Relay*>(context);
    if (relay->posted.exchange(true)) return;
    DispatchQueue::main()->async([weak = relay->self] {
        // Main queue.
        auto relay = weak.lock();
        if (!relay) return;
        relay->posted = false;
        if (relay->onUpdate) relay->onUpdate();
    });
}

bool VideoOutput::hasNewFrame() {
    return (mpv_render_context_update(context_.get()) & MPV_RENDER_UPDATE_FRAME) != 0;
}

bool VideoOutput::renderSoftware(int width, int height, std::size_t stride, void* pixels) {
    int size[2] = {width, height};
    int block = 0;
    mpv_render_param parameters[] = {
        {MPV_RENDER_PARAM_SW_SIZE, size},
        {MPV_RENDER_PARAM_SW_FORMAT, const_cast<char*>(kPixelFormat)},
        {MPV_RENDER_PARAM_SW_STRIDE, &stride},
        {MPV_RENDER_PARAM_SW_POINTER, pixels},
        {MPV_RENDER_PARAM_BLOCK_FOR_TARGET_TIME, &block},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    return mpv_render_context_render(context_.get(), parameters) >= 0;
}

bool VideoOutput::renderOpenGL(int fbo, int width, int height) {
    mpv_opengl_fbo target{fbo, width, height, 0};
    int flip = 1;
    int block = 0;
    mpv_render_param parameters[] = {
        {MPV_RENDER_PARAM_OPENGL_FBO, &target},
        {MPV_RENDER_PARAM_FLIP_Y, &flip},
        {MPV_RENDER_PARAM_BLOCK_FOR_TARGET_TIME, &block},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    return mpv_render_context_render(context_.get(), parameters) >= 0;
}

}  // namespace qf
