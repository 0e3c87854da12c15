/*
 * Watches the private X server through one xcb connection to time when measured programs first
 * show something. watchForWindows subscribes to the root window's substructure events and forgets
 * earlier windows. nextChange then puts a DAMAGE watch on each new top-level window and reports
 * maps and damage of those windows only. The waits built on it read a window's pixels back and
 * test them: showsContent looks for any variation, findBand for the movie's marked band, whose
 * frame number frameOnShow reads. Process figures come from /proc: memory and thread counts from
 * status, CPU time from stat.
 */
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
#include "window/marked_movie.h"

namespace qf::bench {
namespace {

// xcb replies and events are malloc'd and must be released with free, which this deleter does for
// ReplyPtr.
template <class Reply>
struct FreeDeleter {
    void operator()(Reply* reply) const { std::free(reply); }
};
template <class Reply>
using ReplyPtr = std::unique_ptr<Reply, FreeDeleter<Reply>>;

// Adds user and system CPU time from /proc/PID/stat and converts clock ticks to seconds.
double cpuSeconds(int pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The command name in parentheses may contain spaces, so parsing starts two characters after
    // the last ')', at the state field, which is field 3.
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    unsigned long long user = 0, system = 0;
    for (int index = 3; fields >> field; ++index) {
        // Fields 14 and 15 are utime and stime in clock ticks; at 100 ticks per second, 230 + 70
        // ticks give 3.0 seconds.
        if (index == 14) user = std::stoull(field);
        if (index == 15) {
            system = std::stoull(field);
            break;
        }
    }
    return static_cast<double>(user + system) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

}  // namespace

// Reads /proc/PID/status line by line; fields absent from it keep MemoryUse's defaults.
MemoryUse memoryOf(int pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    MemoryUse use;
    std::string line;
    while (std::getline(status, line)) {
        std::istringstream fields(line);
        std::string name;
        double value = 0;  // kB for the sizes
        // Lines whose second word is not a number are skipped.
        if (!(fields >> name >> value)) continue;
        // VmRSS and VmHWM are in kB, so 204800 kB becomes 200 MiB.
        if (name == "VmRSS:") use.residentMiB = value / 1024;
        if (name == "VmHWM:") use.peakMiB = value / 1024;
        if (name == "Threads:") use.threads = static_cast<int>(value);
    }
    return use;
}

// Samples CPU time every 250 ms until four intervals in a row each added under 5 ms, about one
// quiet second, or until the timeout; either way it returns nothing.
void waitUntilIdle(int pid, std::chrono::seconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    int quietSamples = 0;
    double last = cpuSeconds(pid);
    while (quietSamples < 4 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        const double now = cpuSeconds(pid);
        // Any busier interval resets the count.
        quietSamples = now - last < 0.005 ? quietSamples + 1 : 0;
        last = now;
    }
}

// Created owner-only, as XDG_RUNTIME_DIR is expected to be private to its user; later calls reuse
// the folder.
std::filesystem::path runtimeDirectory() {
    auto folder = test::TempHome::path() / "runtime";
    std::filesystem::create_directories(folder);
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
    return folder;
}

XSession::XSession() {
    // An empty display name is taken to mean Xvfb did not start.
    if (display().empty()) throw std::runtime_error("Xvfb did not start");
    connection_.reset(xcb_connect(display().c_str(), nullptr));
    if (xcb_connection_has_error(connection_.get())) throw std::runtime_error("cannot reach " + display());
    // Uses the first screen's root window; watching and screen coordinates are relative to it.
    root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_.get())).data->root;
    const xcb_query_extension_reply_t* damage = xcb_get_extension_data(connection_.get(), &xcb_damage_id);
    if (!damage || !damage->present) throw std::runtime_error("Xvfb has no DAMAGE extension");
    // DAMAGE events are numbered from the extension's first event code; nextChange adds
    // XCB_DAMAGE_NOTIFY to this base.
    damageEvent_ = damage->first_event;
    // DAMAGE expects its version to be negotiated before other requests; the reply itself is only
    // freed.
    ReplyPtr<xcb_damage_query_version_reply_t>(xcb_damage_query_version_reply(
        connection_.get(), xcb_damage_query_version(connection_.get(), 1, 1), nullptr));
}

XSession::~XSession() {
    connection_.reset();  // before the server goes
}

// Asks for notice of the root's children being created and mapped, then drains queued events so
// the next wait sees only new windows.
void XSession::watchForWindows() {
    const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection_.get(), root_, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(connection_.get());
    // Events of windows gone by.
    while (ReplyPtr<xcb_generic_event_t>(xcb_poll_for_event(connection_.get()))) {
    }
    // Windows watched for an earlier launch stop counting as candidates.
    watched_.clear();
}

// Gives width and height only for a window that is viewable, meaning mapped along with its
// ancestors; unmapped or vanished windows give none.
std::optional<std::pair<int, int>> XSession::viewableSize(xcb_window_t window) {
    ReplyPtr<xcb_get_window_attributes_reply_t> attributes(xcb_get_window_attributes_reply(
        connection_.get(), xcb_get_window_attributes(connection_.get(), window), nullptr));
    if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE) return std::nullopt;
    ReplyPtr<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(connection_.get(), xcb_get_geometry(connection_.get(), window), nullptr));
    if (!geometry) return std::nullopt;
    return std::pair<int, int>(geometry->width, geometry->height);
}

// Reads a rectangle in window coordinates, clipped to the screen, as 32-bit Z-pixmap values;
// Pixels records the clipped origin and size. A window at screen x -100 asked for x 0 and width
// 400 gives left 100 and width 300.
std::optional<XSession::Pixels> XSession::pixelsOf(xcb_window_t window, int x, int y, int width, int height) {
    ReplyPtr<xcb_translate_coordinates_reply_t> origin(xcb_translate_coordinates_reply(
        connection_.get(), xcb_translate_coordinates(connection_.get(), window, root_, 0, 0), nullptr));
    if (!origin) return std::nullopt;
    // Only what is on the screen can be read: a window may reach past its edges.
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_.get())).data;
    const int left = std::max(x, -origin->dst_x);
    const int top = std::max(y, -origin->dst_y);
    const int right = std::min(x + width, screen->width_in_pixels - origin->dst_x);
    const int bottom = std::min(y + height, screen->height_in_pixels - origin->dst_y);
    if (right <= left || bottom <= top) return std::nullopt;
    ReplyPtr<xcb_get_image_reply_t> image(xcb_get_image_reply(
        connection_.get(),
        xcb_get_image(connection_.get(), XCB_IMAGE_FORMAT_Z_PIXMAP, window, static_cast<std::int16_t>(left),
                      static_cast<std::int16_t>(top), static_cast<std::uint16_t>(right - left),
                      static_cast<std::uint16_t>(bottom - top), ~0u),
        nullptr));
    if (!image) return std::nullopt;
    Pixels pixels{left, top, right - left, bottom - top, {}};
    const auto* data = reinterpret_cast<const std::uint32_t*>(xcb_get_image_data(image.get()));
    const auto count = static_cast<std::size_t>(xcb_get_image_data_length(image.get()) / 4);
    // A reply with fewer than width × height 32-bit values gives none.
    if (count < static_cast<std::size_t>(pixels.width) * static_cast<std::size_t>(pixels.height)) {
        return std::nullopt;
    }
    pixels.values.assign(data, data + count);
    return pixels;
}

// Content is any pixel whose low 24 bits, the colour without the top byte, differ from the first
// pixel's; a window of one flat colour shows nothing.
bool XSession::showsContent(xcb_window_t window) {
    const auto size = viewableSize(window);
    if (!size) return false;
    const auto pixels = pixelsOf(window, 0, 0, size->first, size->second);
    if (!pixels) return false;
    const std::vector<std::uint32_t>& values = pixels->values;
    for (std::size_t i = 1; i < values.size(); ++i) {
        if ((values[i] & 0xFFFFFF) != (values[0] & 0xFFFFFF)) return true;
    }
    return false;
}

namespace {

// The longest run of the band's colours in a column, as [begin, end).
std::pair<int, int> longestBandRun(const std::vector<std::uint32_t>& column) {
    // Scans one step past the end so a run reaching the column's last pixel is still closed and
    // measured. Marks at rows 3 to 9 and 20 to 22 give [3, 10).
    std::pair<int, int> longest{0, 0};
    int begin = -1;
    for (int i = 0; i <= static_cast<int>(column.size()); ++i) {
        const bool band =
            i < static_cast<int>(column.size()) && markOf(column[static_cast<std::size_t>(i)]) != Mark::none;
        if (band && begin < 0) begin = i;
        if (!band && begin >= 0) {
            // Only a strictly longer run replaces the best, so of equal runs the first stays.
            if (i - begin > longest.second - longest.first) longest = {begin, i};
            begin = -1;
        }
    }
    return longest;
}

// Fewer rows of the band's colours than this are not the band (a few pixels
// of such colours may show up in a scaled picture's edges).
constexpr int kLeastBandRows = 6;

}  // namespace

// The column through the middle of the window's part on the screen crosses
// the band wherever the movie shows.
bool XSession::showsPicture(xcb_window_t window) { return findBand(window).has_value(); }

// Takes the middle column of the window's visible part and finds the longest band run down it. It
// then takes that run's middle row and widens from the middle column along the row while pixels
// keep a mark.
std::optional<XSession::Band> XSession::findBand(xcb_window_t window) {
    const auto size = viewableSize(window);
    if (!size) return std::nullopt;
    const auto whole = pixelsOf(window, 0, 0, size->first, 1);
    if (!whole) return std::nullopt;
    // whole holds the clipped horizontal span, so its middle is in window coordinates within what
    // is on screen.
    const int middle = whole->x + whole->width / 2;
    const auto column = pixelsOf(window, middle, 0, 1, size->second);
    if (!column) return std::nullopt;
    const auto [begin, end] = longestBandRun(column->values);
    if (end - begin < kLeastBandRows) return std::nullopt;
    // A run [100, 140) in a column read from y 0 gives row 120.
    const int row = column->y + (begin + end) / 2;
    const auto line = pixelsOf(window, 0, row, size->first, 1);
    if (!line) return std::nullopt;
    // The band's run through the middle, along the row.
    int left = middle - line->x;
    int right = left;
    const std::vector<std::uint32_t>& values = line->values;
    while (left > 0 && markOf(values[static_cast<std::size_t>(left - 1)]) != Mark::none) --left;
    while (right < line->width && markOf(values[static_cast<std::size_t>(right)]) != Mark::none) ++right;
    return Band{row, line->x + left, line->x + right};
}

// Gives the next watched window mapped or damaged before the deadline, setting up watches for new
// windows on the way; a quiet connection is polled in 5 ms slices so the deadline is still
// checked.
std::optional<xcb_window_t> XSession::nextChange(std::chrono::steady_clock::time_point deadline) {
    const int descriptor = xcb_get_file_descriptor(connection_.get());
    while (std::chrono::steady_clock::now() < deadline) {
        ReplyPtr<xcb_generic_event_t> event(xcb_poll_for_event(connection_.get()));
        if (!event) {
            pollfd waiting{descriptor, POLLIN, 0};
            ::poll(&waiting, 1, 5);
            continue;
        }
        // The top bit marks events sent by other clients; masking it handles them like the
        // server's own.
        const auto type = static_cast<std::uint8_t>(event->response_type & 0x7F);
        xcb_window_t candidate = 0;
        if (type == XCB_CREATE_NOTIFY) {
            const auto* created = reinterpret_cast<xcb_create_notify_event_t*>(event.get());
            // Only ordinary top-level windows are watched, each once; override-redirect windows
            // such as menus and tooltips are left out.
            if (created->parent == root_ && !created->override_redirect &&
                watched_.insert(created->window).second) {
                // Damage from before the map counts too, so nothing is missed.
                xcb_damage_create(connection_.get(), xcb_generate_id(connection_.get()), created->window,
                                  XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
                xcb_flush(connection_.get());
            }
        } else if (type == XCB_MAP_NOTIFY) {
            candidate = reinterpret_cast<xcb_map_notify_event_t*>(event.get())->window;
        } else if (type == damageEvent_ + XCB_DAMAGE_NOTIFY) {
            const auto* damaged = reinterpret_cast<xcb_damage_notify_event_t*>(event.get());
            // Subtracting all damage re-arms the report, since the NON_EMPTY level reports only
            // when damage goes from empty to non-empty.
            xcb_damage_subtract(connection_.get(), damaged->damage, XCB_NONE, XCB_NONE);
            xcb_flush(connection_.get());
            candidate = damaged->drawable;
        }
        // Maps or damage of windows not created since watchForWindows are ignored.
        if (candidate && watched_.contains(candidate)) return candidate;
    }
    return std::nullopt;
}

// Both the result and the timeout count from start, not from this call; each changed watched
// window is checked in turn.
std::optional<double> XSession::secondsToFirstContent(std::chrono::steady_clock::time_point start,
                                                      std::chrono::seconds timeout) {
    while (const auto window = nextChange(start + timeout)) {
        if (showsContent(*window)) {
            return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        }
    }
    return std::nullopt;
}

// Like secondsToFirstContent, but it needs the movie's band and keeps the window that showed it.
std::optional<XSession::Sighting> XSession::waitForFirstPicture(std::chrono::steady_clock::time_point start,
                                                                std::chrono::seconds timeout) {
    while (const auto window = nextChange(start + timeout)) {
        if (showsPicture(*window)) {
            return Sighting{std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
                            *window};
        }
    }
    return std::nullopt;
}

// Rereads exactly the band's span; if clipping now moves or shortens it, no frame is read.
std::optional<int> XSession::frameOnShow(xcb_window_t window, const Band& band) {
    const auto line = pixelsOf(window, band.left, band.row, band.right - band.left, 1);
    if (!line || line->x != band.left || line->width != band.right - band.left) return std::nullopt;
    return frameNumberOf(line->values, 0, line->width);
}

// Drains changes until 50 ms pass quietly, notes the paused frame, calls start, then collects
// every distinct frame number shown. The span starts only at the first frame differing from the
// paused one; if none ever does, the wait ends after 30 s.
XSession::Playback XSession::watchPlayback(xcb_window_t window, const Band& band,
                                           const std::function<void()>& start,
                                           std::chrono::milliseconds span) {
    // Changes from before the start are old news.
    while (nextChange(std::chrono::steady_clock::now() + std::chrono::milliseconds(50))) {
    }
    const std::optional<int> paused = frameOnShow(window, band);
    start();
    std::set<int> seen;
    std::optional<std::chrono::steady_clock::time_point> end;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (const auto changed = nextChange(end ? *end : deadline)) {
        if (*changed != window) continue;
        const std::optional<int> frame = frameOnShow(window, band);
        // Once playback has begun, a frame equal to the paused one counts like any other.
        if (!frame || (!end && frame == paused)) continue;
        // Playback's first frame starts the span.
        if (!end) end = std::chrono::steady_clock::now() + span;
        seen.insert(*frame);
    }
    Playback playback;
    // No frame seen leaves the Playback defaults.
    if (seen.empty()) return playback;
    playback.seen = static_cast<int>(seen.size());
    // first and last are the smallest and largest frame numbers in the set, not the first and last
    // shown.
    playback.first = *seen.begin();
    playback.last = *seen.rbegin();
    return playback;
}

}  // namespace qf::bench
