#include "platform/qt/player/frame_steps.h"

#include <algorithm>

namespace qf {
namespace {

using media::MediaTime;
using Kind = TrimMarker::Kind;
using Step = TrimMarker::Step;

// The list's lookups, keeping the first place where frames are missing; a
// lookup that cannot be answered yet gives none.
class Lookups {
public:
    explicit Lookups(const FrameList& frames) : frames_(frames) {}

    std::optional<MediaTime> shownAt(const MediaTime& t) { return take(frames_.shownAt(t)); }
    std::optional<MediaTime> onShow(const MediaTime& t) { return take(frames_.onShow(t)); }
    std::optional<MediaTime> after(const MediaTime& t) { return take(frames_.after(t)); }
    std::optional<MediaTime> before(const MediaTime& t) { return take(frames_.before(t)); }
    std::optional<MediaTime> nearest(const MediaTime& t) { return take(frames_.nearest(t)); }

    const std::optional<MediaTime>& missing() const { return missing_; }

private:
    std::optional<MediaTime> take(const FrameLookup& lookup) {
        if (!lookup.known() && !missing_) missing_ = lookup.missing;
        return lookup.start;
    }

    const FrameList& frames_;
    std::optional<MediaTime> missing_;
};

}  // namespace

FrameStep frameStep(const FrameList& frames, const TrimSelection& selection, Kind kind, Step step,
                    const PlayHeadPlace& playHead) {
    Lookups look(frames);
    const MediaTime second = MediaTime::make(1, 1);
    // The selection's first frame and its last.
    const MediaTime first = look.shownAt(selection.reverse).value_or(selection.reverse);
    const MediaTime last = std::max(first, look.before(selection.forward).value_or(first));
    // A frame's neighbour in the step's direction, or the frame nearest a
    // second away; the frame itself where the movie has no other.
    const auto moved = [&](const MediaTime& frame) {
        switch (step) {
        case Step::frameBack: return look.before(frame).value_or(frame);
        case Step::frameForward: return look.after(frame).value_or(frame);
        case Step::secondBack: return look.nearest(frame - second).value_or(frame);
        case Step::secondForward: return look.nearest(frame + second).value_or(frame);
        case Step::home:
        case Step::end: break;
        }
        return frame;
    };

    MediaTime to;
    switch (kind) {
    case Kind::reverseHandle:
        if (step == Step::home) {
            to = MediaTime::zero();
        } else if (step == Step::end) {
            to = last;
        } else if (step == Step::frameBack) {
            // Before the movie's first frame lies the movie's start.
            to = look.before(first).value_or(MediaTime::zero());
        } else {
            to = std::min(moved(first), last);
        }
        break;
    case Kind::forwardHandle: {
        // The end stands where the frame after the selection's last starts,
        // or at the movie's end after its last frame.
        const auto endAfter = [&](const MediaTime& frame) {
            return look.after(frame).value_or(selection.duration);
        };
        if (step == Step::home) {
            to = endAfter(first);
        } else if (step == Step::end) {
            to = selection.duration;
        } else {
            to = endAfter(std::max(moved(last), first));
        }
        break;
    }
    case Kind::playHead: {
        const std::optional<MediaTime> shown =
            playHead.reported ? look.onShow(playHead.time) : look.shownAt(playHead.time);
        const MediaTime frame = std::clamp(shown.value_or(first), first, last);
        to = step == Step::home ? first : step == Step::end ? last : std::clamp(moved(frame), first, last);
        // The selection may start inside its first frame.
        to = std::max(to, selection.reverse);
        break;
    }
    }
    if (look.missing()) return FrameStep{std::nullopt, look.missing()};
    return FrameStep{to, std::nullopt};
}

}  // namespace qf
