/*
 * Keeps a movie's FrameList and fills it by reading stretches of frame times on the index's own
 * serial queue, one read per load that no pending read covers. Each read is recorded in
 * State::reads together with its callers. Its result comes back to the main queue through
 * State::ended, which adds it to the list (or swaps in the grid on failure) and then runs those
 * callers. The queued work reaches State only through a weak pointer. The reader slot is shared
 * separately, so it stays alive while a read runs.
 */
#include "platform/qt/player/frame_index.h"

#include <utility>
#include <vector>

#include "platform/core/dispatch.h"
#include "video/media/frame_times.h"

namespace qf {

using media::MediaTime;

namespace {

// The reader, opened by the first read; it lives on the reads' queue.
struct ReaderSlot {
    // Opened by the first read, so an index that is never asked reads nothing; only readSpan, run
    // on the reads' queue, touches it.
    std::unique_ptr<media::FrameTimesReader> reader;
};

// The reads' queue.
media::Result<media::FrameSpan> readSpan(ReaderSlot& slot, const std::filesystem::path& url,
                                         const MediaTime& from, const MediaTime& to) {
    if (!slot.reader) {
        media::Result<std::unique_ptr<media::FrameTimesReader>> opened = media::FrameTimesReader::open(url);
        // A failed open stores no reader, so the slot stays empty.
        if (!opened) return opened.error();
        slot.reader = std::move(opened.value());
    }
    return slot.reader->read(from, to);
}

}  // namespace

struct FrameIndex::State {
    // A read under way and who waits for it.
    struct Read {
        MediaTime from;
        MediaTime to;
        std::vector<std::function<void()>> done;
    };

    std::filesystem::path url;
    FrameGrid fallback;
    FrameList frames;
    std::shared_ptr<DispatchQueue> queue;  // none for a grid's frames
    std::shared_ptr<ReaderSlot> slot = std::make_shared<ReaderSlot>();
    std::vector<Read> reads;

    // Main queue: a read has ended.
    void ended(const MediaTime& from, const MediaTime& to, media::Result<media::FrameSpan> result) {
        if (!frames.usesGrid()) {
            if (result) {
                frames.add(std::move(result.value()));
            } else {
                // A damaged movie: its frames as its rate says they are.
                frames = FrameList(fallback);
                // With the queue gone, every later load answers at once from the grid.
                queue.reset();
            }
        }
        std::vector<std::function<void()>> waiting;
        for (auto read = reads.begin(); read != reads.end(); ++read) {
            // A read is found by its exact bounds; load never queues two reads with the same
            // bounds, because the second's time would already fall inside the first.
            if (read->from == from && read->to == to) {
                waiting = std::move(read->done);
                reads.erase(read);
                break;
            }
        }
        // Callers run after the list has changed and the read has been removed, so a caller that
        // loads again starts a fresh read.
        for (const auto& done : waiting) done();
    }
};

FrameIndex::FrameIndex(FrameGrid grid) : state_(std::make_shared<State>()) {
    state_->fallback = grid;
    state_->frames = FrameList(grid);
}

FrameIndex::FrameIndex(std::filesystem::path url, FrameGrid fallback) : state_(std::make_shared<State>()) {
    state_->url = std::move(url);
    state_->fallback = fallback;
    state_->queue = DispatchQueue::serial("com.brindlewick.quillFrame.frames", QoS::userInitiated);
}

FrameIndex::~FrameIndex() = default;

const FrameList& FrameIndex::frames() const { return state_->frames; }

void FrameIndex::load(const MediaTime& around, std::function<void()> done) {
    // Without a queue the grid answers everything; done is still posted rather than called, so it
    // runs after load has returned.
    if (!state_->queue || state_->frames.shownAt(around).known()) {
        DispatchQueue::main()->async(std::move(done));
        return;
    }
    for (State::Read& read : state_->reads) {
        if (read.from <= around && around <= read.to) {
            read.done.push_back(std::move(done));
            return;
        }
    }
    // With readReach at 1 s, a load around 10 s reads from 9 s to 11 s.
    const MediaTime from = around - FrameList::readReach();
    const MediaTime to = around + FrameList::readReach();
    state_->reads.push_back(State::Read{from, to, {std::move(done)}});
    state_->queue->async(
        [weak = std::weak_ptr<State>(state_), slot = state_->slot, url = state_->url, from, to] {
            // The reads' queue.
            if (weak.expired()) return;
            // The main-queue closure's captures are const, but the pointee of this shared pointer
            // is not, so ended can take the result by move.
            auto result = std::make_shared<media::Result<media::FrameSpan>>(readSpan(*slot, url, from, to));
            DispatchQueue::main()->async([weak, from, to, result] {
                // Main queue.
                if (auto state = weak.lock()) state->ended(from, to, std::move(*result));
            });
        });
}

}  // namespace qf
