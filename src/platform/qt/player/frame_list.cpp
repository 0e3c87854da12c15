/*
 * Answers frame lookups either from a FrameGrid or from sorted, disjoint stretches of frame starts
 * that have been read. add merges a new stretch into every stretch it overlaps or touches. spanAt
 * finds the stretch that holds a time, and each lookup then searches that stretch's starts. Where
 * the answer could lie outside the read stretches, a lookup returns a time to read around instead,
 * one readReach beyond the stretch's edge.
 */
#include "platform/qt/player/frame_list.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace qf {
namespace {

using media::FrameSpan;
using media::MediaTime;

// Half of the microsecond the player rounds its positions to.
const MediaTime kHalfMicrosecond = MediaTime::make(1, 2'000'000);

// found is known and has a frame; none is known and has no frame; missing is not yet known.
FrameLookup found(const MediaTime& start) { return FrameLookup{start, std::nullopt}; }
FrameLookup none() { return FrameLookup{}; }
FrameLookup missing(const MediaTime& around) { return FrameLookup{std::nullopt, around}; }

}  // namespace

FrameList::FrameList(FrameGrid grid) : grid_(grid) {}

void FrameList::add(FrameSpan span) {
    // A grid list never holds stretches.
    if (grid_) return;
    std::vector<FrameSpan> apart;
    for (FrameSpan& known : spans_) {
        // Equal ends count as touching and merge, so a new [2,3] joins both [0,2] and [3,5] into
        // [0,5].
        if (known.to < span.from || span.to < known.from) {
            apart.push_back(std::move(known));
            continue;
        }
        std::vector<MediaTime> starts;
        starts.reserve(known.starts.size() + span.starts.size());
        std::merge(known.starts.begin(), known.starts.end(), span.starts.begin(), span.starts.end(),
                   std::back_inserter(starts));
        starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
        span.starts = std::move(starts);
        span.from = minimum(span.from, known.from);
        span.to = maximum(span.to, known.to);
    }
    // Keeps the stretches sorted by from, which spanAt's binary search relies on.
    const auto at = std::upper_bound(apart.begin(), apart.end(), span.from,
                                     [](const MediaTime& t, const FrameSpan& s) { return t < s.from; });
    apart.insert(at, std::move(span));
    spans_ = std::move(apart);
}

const FrameSpan* FrameList::spanAt(const MediaTime& t) const {
    // Takes the last stretch starting at or before t; with [0,2] and [3,5], t = 2.5 lands on [0,2]
    // and, being past its end, gets null.
    auto it = std::upper_bound(spans_.begin(), spans_.end(), t,
                               [](const MediaTime& time, const FrameSpan& s) { return time < s.from; });
    if (it == spans_.begin()) return nullptr;
    --it;
    return t <= it->to ? &*it : nullptr;
}

FrameLookup FrameList::shownAt(const MediaTime& t) const {
    if (grid_) return found(grid_->frameStart(grid_->frameAt(t)));
    const FrameSpan* span = spanAt(t);
    if (!span) return missing(t);
    const std::vector<MediaTime>& starts = span->starts;
    const auto next = std::upper_bound(starts.begin(), starts.end(), t);
    if (next != starts.begin()) return found(*std::prev(next));
    // t precedes the stretch's first start, but frames before it may be unread, so ask for the
    // stretch before.
    if (!span->from.isNegativeInfinity()) return missing(span->from - readReach());
    // Before the first frame, which shows.
    if (!starts.empty()) return found(starts.front());
    // A stretch with no starts answers none only if it spans the whole movie; otherwise read past
    // its end.
    return span->to.isPositiveInfinity() ? none() : missing(span->to + readReach());
}

FrameLookup FrameList::onShow(const MediaTime& position) const {
    if (grid_) return found(grid_->frameStart(grid_->frameOnShow(position)));
    // The last frame that starts before the position's half microsecond
    // is over, else the first.
    const MediaTime limit = position + kHalfMicrosecond;
    // At 1001/30000 s a frame, frame 2 starts at 0.0667333 s but is reported as 0.066733 s; the
    // limit of 0.0667335 s still finds it.
    const FrameLookup earlier = before(limit);
    if (!earlier.known() || earlier.start) return earlier;
    // before found no frame, so the limit lies before the first frame, which shownAt gives.
    return shownAt(limit);
}

FrameLookup FrameList::after(const MediaTime& t) const {
    if (grid_) {
        const MediaTime first = grid_->frameStart(0);
        if (t < first) return found(first);
        const std::int64_t frame = grid_->frameAt(t);
        return frame < grid_->lastFrame() ? found(grid_->frameStart(frame + 1)) : none();
    }
    const FrameSpan* span = spanAt(t);
    if (!span) return missing(t);
    const std::vector<MediaTime>& starts = span->starts;
    const auto next = std::upper_bound(starts.begin(), starts.end(), t);
    if (next != starts.end()) return found(*next);
    return span->to.isPositiveInfinity() ? none() : missing(span->to + readReach());
}

FrameLookup FrameList::before(const MediaTime& t) const {
    if (grid_) {
        if (t <= grid_->frameStart(0)) return none();
        return found(grid_->frameStart(grid_->frameBefore(t)));
    }
    const FrameSpan* span = spanAt(t);
    if (!span) return missing(t);
    const std::vector<MediaTime>& starts = span->starts;
    // lower_bound stops at a start equal to t, so only frames starting strictly before t count.
    const auto at = std::lower_bound(starts.begin(), starts.end(), t);
    if (at != starts.begin()) return found(*std::prev(at));
    return span->from.isNegativeInfinity() ? none() : missing(span->from - readReach());
}

FrameLookup FrameList::nearest(const MediaTime& t) const {
    const FrameLookup shown = shownAt(t);
    // When t lies before the first frame, shown is already that first frame and is returned as it
    // is.
    if (!shown.known() || !shown.start || *shown.start >= t) return shown;
    const FrameLookup next = after(t);
    if (!next.known()) return next;
    if (!next.start) return shown;
    // A tie keeps the earlier frame: with starts at 0 and 0.04 and t = 0.02, the answer is 0.
    return t - *shown.start <= *next.start - t ? shown : next;
}

}  // namespace qf
