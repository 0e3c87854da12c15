#pragma once

// Owners of libmpv's C objects.

#include <mpv/client.h>
#include <mpv/render.h>

#include <memory>

namespace qf {

struct MpvCoreDeleter {
    // Stops the core and joins its threads; no callback runs afterwards.
    void operator()(mpv_handle* handle) const { mpv_terminate_destroy(handle); }
};
using MpvCore = std::unique_ptr<mpv_handle, MpvCoreDeleter>;

struct MpvRenderContextDeleter {
    // With OpenGL, the context it was made with must be current.
    void operator()(mpv_render_context* context) const { mpv_render_context_free(context); }
};
using MpvRenderContext = std::unique_ptr<mpv_render_context, MpvRenderContextDeleter>;

struct MpvStringDeleter {
    void operator()(char* text) const { mpv_free(text); }
};
using MpvString = std::unique_ptr<char, MpvStringDeleter>;

}  // namespace qf
