#include "window/x_session.h"

#include <xcb/damage.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <poll.h>
#include <unistd.h>

#include "support/temp_home.h"

namespace qf::bench {
namespace {

template <class Reply>
struct FreeDeleter {
    void operator()(Reply* reply) const { std::free(reply); }
};
template <class Reply>
using ReplyPtr = std::unique_ptr<Reply, FreeDeleter<Reply>>;

double cpuSeconds(int pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    unsigned long long user = 0, system = 0;
    for (int index = 3; fields >> field; ++index) {
        if (index == 14) user = std::stoull(field);
        if (index == 15) {
            system = std::stoull(field);
            break;
        }
    }
    return static_cast<double>(user + system) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

}  // namespace

MemoryUse memoryOf(int pid) {
    std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
    MemoryUse use;
    std::string name;
    double kilobytes = 0;
    std::string unit;
    std::string line;
    while (std::getline(rollup, line)) {
        std::istringstream fields(line);
        if (!(fields >> name >> kilobytes)) continue;
        if (name == "Rss:") use.residentMiB = kilobytes / 1024;
        if (name == "Pss:") use.proportionalMiB = kilobytes / 1024;
    }
    return use;
}

void waitUntilIdle(int pid, std::chrono::seconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    int quietSamples = 0;
    double last = cpuSeconds(pid);
    while (quietSamples < 4 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        const double now = cpuSeconds(pid);
        quietSamples = now - last < 0.005 ? quietSamples + 1 : 0;
        last = now;
    }
}

std::filesystem::path runtimeDirectory() {
    auto folder = test::TempHome::path() / "runtime";
    std::filesystem::create_directories(folder);
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
    return folder;
}

XSession::XSession() {
    if (display().empty()) throw std::runtime_error("Xvfb did not start");
    connection_.reset(xcb_connect(display().c_str(), nullptr));
    if (xcb_connection_has_error(connection_.get())) throw std::runtime_error("cannot reach " + display());
    root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_.get())).data->root;
    const xcb_query_extension_reply_t* damage = xcb_get_extension_data(connection_.get(), &xcb_damage_id);
    if (!damage || !damage->present) throw std::runtime_error("Xvfb has no DAMAGE extension");
    damageEvent_ = damage->first_event;
    ReplyPtr<xcb_damage_query_version_reply_t>(xcb_damage_query_version_reply(
        connection_.get(), xcb_damage_query_version(connection_.get(), 1, 1), nullptr));
}

XSession::~XSession() {
    connection_.reset();  // before the server goes
}

void XSession::watchForWindows() {
    const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection_.get(), root_, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(connection_.get());
    // Events of windows gone by.
    while (ReplyPtr<xcb_generic_event_t>(xcb_poll_for_event(connection_.get()))) {
    }
}

bool XSession::showsContent(xcb_window_t window) {
    ReplyPtr<xcb_get_window_attributes_reply_t> attributes(xcb_get_window_attributes_reply(
        connection_.get(), xcb_get_window_attributes(connection_.get(), window), nullptr));
    if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE) return false;
    ReplyPtr<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(connection_.get(), xcb_get_geometry(connection_.get(), window), nullptr));
    ReplyPtr<xcb_translate_coordinates_reply_t> origin(xcb_translate_coordinates_reply(
        connection_.get(), xcb_translate_coordinates(connection_.get(), window, root_, 0, 0), nullptr));
    if (!geometry || !origin) return false;
    // Only what is on the screen can be read: a window may reach past its edges.
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_.get())).data;
    const int left = std::max(0, -origin->dst_x);
    const int top = std::max(0, -origin->dst_y);
    const int right = std::min<int>(geometry->width, screen->width_in_pixels - origin->dst_x);
    const int bottom = std::min<int>(geometry->height, screen->height_in_pixels - origin->dst_y);
    if (right <= left || bottom <= top) return false;
    ReplyPtr<xcb_get_image_reply_t> image(xcb_get_image_reply(
        connection_.get(),
        xcb_get_image(connection_.get(), XCB_IMAGE_FORMAT_Z_PIXMAP, window, static_cast<std::int16_t>(left),
                      static_cast<std::int16_t>(top), static_cast<std::uint16_t>(right - left),
                      static_cast<std::uint16_t>(bottom - top), ~0u),
        nullptr));
    if (!image) return false;
    const auto* pixels = reinterpret_cast<const std::uint32_t*>(xcb_get_image_data(image.get()));
    const int count = xcb_get_image_data_length(image.get()) / 4;
    for (int i = 1; i < count; ++i) {
        if ((pixels[i] & 0xFFFFFF) != (pixels[0] & 0xFFFFFF)) return true;
    }
    return false;
}

std::optional<double> XSession::secondsToFirstContent(std::chrono::steady_clock::time_point start,
                                                      std::chrono::seconds timeout) {
    const auto deadline = start + timeout;
    std::set<xcb_window_t> watched;
    const int descriptor = xcb_get_file_descriptor(connection_.get());
    while (std::chrono::steady_clock::now() < deadline) {
        ReplyPtr<xcb_generic_event_t> event(xcb_poll_for_event(connection_.get()));
        if (!event) {
            pollfd waiting{descriptor, POLLIN, 0};
            ::poll(&waiting, 1, 5);
            continue;
        }
        const auto type = static_cast<std::uint8_t>(event->response_type & 0x7F);
        xcb_window_t candidate = 0;
        if (type == XCB_CREATE_NOTIFY) {
            const auto* created = reinterpret_cast<xcb_create_notify_event_t*>(event.get());
            if (created->parent == root_ && !created->override_redirect &&
                watched.insert(created->window).second) {
                // Damage from before the map counts too, so nothing is missed.
                xcb_damage_create(connection_.get(), xcb_generate_id(connection_.get()), created->window,
                                  XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
                xcb_flush(connection_.get());
            }
        } else if (type == XCB_MAP_NOTIFY) {
            candidate = reinterpret_cast<xcb_map_notify_event_t*>(event.get())->window;
        } else if (type == damageEvent_ + XCB_DAMAGE_NOTIFY) {
            const auto* damaged = reinterpret_cast<xcb_damage_notify_event_t*>(event.get());
            xcb_damage_subtract(connection_.get(), damaged->damage, XCB_NONE, XCB_NONE);
            candidate = damaged->drawable;
        }
        if (candidate && watched.contains(candidate) && showsContent(candidate)) {
            return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        }
    }
    return std::nullopt;
}

}  // namespace qf::bench
