// Frame steps through a marked movie: when each press's frame reaches the
// screen.

#include "window/x_session.h"

namespace qf::bench {

std::vector<std::optional<double>> XSession::watchSteps(xcb_window_t window, const Band& band,
                                                        const Steps& steps,
                                                        const std::function<void(int press)>& press,
                                                        const std::function<void()>& sample) {
    using Clock = std::chrono::steady_clock;
    // Changes from before the first press are old news.
    while (nextChange(Clock::now() + std::chrono::milliseconds(50))) {
    }
    const auto count = static_cast<std::size_t>(steps.count);
    std::vector<Clock::time_point> pressed;
    std::vector<std::optional<double>> seconds(count);
    // The presses before it have their frames: frames move one way, so the
    // presses have them in order (a frame may come for several at once).
    std::size_t arrived = 0;
    // Frames outside the steps' span (the one on show before, when the
    // steps go back) are no press's.
    const int last = steps.first + steps.direction * (steps.count - 1);
    auto shown = [&](int frame, Clock::time_point at) {
        if ((last - frame) * steps.direction < 0) return;
        for (; arrived < pressed.size(); ++arrived) {
            const int wanted = steps.first + steps.direction * static_cast<int>(arrived);
            if ((frame - wanted) * steps.direction < 0) return;
            seconds[arrived] = std::chrono::duration<double>(at - pressed[arrived]).count();
        }
    };
    const auto begin = Clock::now();
    auto due = [&] { return begin + steps.interval * static_cast<int>(pressed.size()); };
    while (pressed.size() < count || arrived < count) {
        if (pressed.size() < count && Clock::now() >= due()) {
            pressed.push_back(Clock::now());
            press(static_cast<int>(pressed.size() - 1));
            sample();
            continue;
        }
        const std::optional<xcb_window_t> changed =
            nextChange(pressed.size() < count ? due() : pressed.back() + steps.timeout);
        if (!changed) {
            if (pressed.size() < count) continue;
            break;  // the last frames never came
        }
        if (*changed != window) continue;
        const auto at = Clock::now();
        sample();
        if (const std::optional<int> frame = frameOnShow(window, band)) shown(*frame, at);
    }
    return seconds;
}

}  // namespace qf::bench
