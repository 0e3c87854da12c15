// The end of an export's hold on its media: however the export ends, the
// session says once that it has let go of its reader and writer, and by then
// the files they had open are closed.

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <string>

#include "video/export_runner.h"
#include "video/movie_fixtures.h"

namespace qf {
namespace {

namespace fs = std::filesystem;
using media::MediaTime;
using test::Movie;

// The descriptors of this process open on any of the files.
int descriptorsOn(const std::vector<fs::path>& files) {
    // Each entry in /proc/self/fd is a link to what the descriptor has open. Entries whose link
    // cannot be read are skipped. Matching uses exact path equality, so callers must pass
    // canonical or absolute paths.
    int open = 0;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        const fs::path target = fs::read_symlink(entry.path(), error);
        if (!error && std::find(files.begin(), files.end(), target) != files.end()) ++open;
    }
    return open;
}

// What the released handler saw, once it has run.
class ReleaseProbe {
public:
    explicit ReleaseProbe(std::vector<fs::path> files) : files_(std::move(files)) {}

    // The handler captures `this`, so the probe must outlive the moment the session runs it. The
    // descriptors are counted before the lock is taken, which records how things stood at the
    // moment of release.
    std::function<void()> handler(const std::weak_ptr<AssetExportSession>& session,
                                  const std::atomic<int>* completions) {
        return [this, session, completions] {
            const int open = descriptorsOn(files_);
            const auto released = session.lock();
            std::lock_guard lock(mutex_);
            ++calls_;
            descriptorsOpen_ = open;
            // A session that is already gone counts as holding no media.
            heldMedia_ = released && released->holdsMedia();
            completionsBefore_ = completions ? completions->load() : 0;
            changed_.notify_all();
        };
    }
    bool waitForRelease() {
        std::unique_lock lock(mutex_);
        // The wait gives up after 240 s and returns false if the handler has not run by then.
        return changed_.wait_for(lock, std::chrono::seconds(240), [this] { return calls_ > 0; });
    }
    int calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    int descriptorsOpen() const {
        std::lock_guard lock(mutex_);
        return descriptorsOpen_;
    }
    bool heldMedia() const {
        std::lock_guard lock(mutex_);
        return heldMedia_;
    }
    int completionsBefore() const {
        std::lock_guard lock(mutex_);
        return completionsBefore_;
    }

private:
    std::vector<fs::path> files_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    int calls_ = 0;
    // These defaults make an unrun handler fail the checks: -1 never equals a real descriptor
    // count, and true fails EXPECT_FALSE(heldMedia()).
    int descriptorsOpen_ = -1;
    bool heldMedia_ = true;
    int completionsBefore_ = 0;
};

// Cancels itself while exportAsynchronously still sets the export up.
class CancelledDuringSetUp final : public AssetExportSession {
public:
    explicit CancelledDuringSetUp(std::shared_ptr<media::Asset> asset)
        : AssetExportSession(std::move(asset)) {}

protected:
    media::VideoComposition buildDefaultVideoComposition() override {
        // The cancel runs inside exportAsynchronously, while the default composition is being
        // built.
        cancelExport();
        return AssetExportSession::buildDefaultVideoComposition();
    }
};

TEST(ExportRelease, HoweverTheExportEndsItLetsGoOfItsMediaOnceAndSaysSo) {
    enum class End {
        completed,
        failed,
        noWriter,
        cancelledBeforeStart,
        cancelledInSetUp,
        cancelledMidway,
        cancelledWhileHeld
    };
    struct Case {
        const char* name;
        Movie movie;
        End end;
        // completes is true only for ends that call the completion; each cancelled case expects
        // zero completions before the release.
        bool completes;  // a completion runs before the release
    };
    const Case cases[] = {
        {"completed", Movie::noAudio, End::completed, true},
        {"failed reading", Movie::truncated, End::failed, true},
        {"no writer", Movie::noAudio, End::noWriter, true},
        {"cancelled before the start", Movie::noAudio, End::cancelledBeforeStart, false},
        {"cancelled during the set-up", Movie::noAudio, End::cancelledInSetUp, false},
        {"cancelled midway", Movie::rampMP4, End::cancelledMidway, false},
        {"cancelled while held", Movie::rampMP4, End::cancelledWhileHeld, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path movie = test::movie(c.movie);
        auto asset = media::Asset::make(movie);
        std::shared_ptr<AssetExportSession> session = c.end == End::cancelledInSetUp
                                                          ? std::make_shared<CancelledDuringSetUp>(asset)
                                                          : AssetExportSession::make(asset);
        test::configureForService(*session, {MediaTime::zero(), MediaTime::makeWithSeconds(4, 600)});
        const fs::path out = c.end == End::noWriter
                                 ? test::outputPath("no-such-folder") / "out.mp4"
                                 : test::outputPath(std::string("release-") + c.name + ".mp4");
        // fs::canonical throws for a path that does not exist, so the output, which may not exist
        // yet, is made absolute instead.
        const std::vector<fs::path> files = {fs::canonical(movie), fs::absolute(out)};
        // The count is taken before the export starts, so descriptors that were already open on
        // these files do not count against the export.
        const int openBefore = descriptorsOn(files);

        std::atomic<int> completions{0};
        ReleaseProbe probe(files);
        session->whenReleased(probe.handler(session, &completions));
        // Registering before the start must not run the handler right away.
        EXPECT_EQ(probe.calls(), 0) << "released before it even started";

        auto recorder = std::make_shared<test::ProgressRecorder>();
        std::atomic<bool> reached{false};
        std::promise<void> held;
        // reached.exchange makes the hook act only once, at the first report at or past 0.3. That
        // is also what keeps held.set_value from being called twice.
        recorder->hook = [&, weak = std::weak_ptr(session)](float progress) {
            // The session's queue: the export is under way and holds its media.
            if (progress < 0.3f || reached.exchange(true)) return;
            const auto s = weak.lock();
            if (!s) return;
            EXPECT_TRUE(s->holdsMedia());
            if (c.end == End::cancelledMidway) s->cancelExport();
            if (c.end == End::cancelledWhileHeld) {
                s->setHeldBack(true);
                // set_value comes after setHeldBack, so the test thread cancels only an export
                // that is already held.
                held.set_value();
            }
        };
        session->setDelegate(recorder);
        if (c.end == End::cancelledBeforeStart) session->cancelExport();
        session->exportAsynchronously(out, [&](const std::optional<media::MediaError>&) { ++completions; });
        // The cancel comes from the test thread while the export is stopped, not from its queue.
        if (c.end == End::cancelledWhileHeld) {
            ASSERT_EQ(held.get_future().wait_for(std::chrono::seconds(240)), std::future_status::ready);
            session->cancelExport();
        }

        ASSERT_TRUE(probe.waitForRelease());
        EXPECT_EQ(probe.calls(), 1);
        EXPECT_FALSE(probe.heldMedia());
        EXPECT_EQ(probe.descriptorsOpen(), openBefore) << "the movie or the output is still open";
        // For ends that complete, the count sampled at release must already be 1, which shows that
        // the completion runs before the release.
        EXPECT_EQ(probe.completionsBefore(), c.completes ? 1 : 0);
        EXPECT_FALSE(session->holdsMedia());

        // Asked again once it is over, it answers at once, on the calling thread.
        bool atOnce = false;
        // Once the release has happened, a new handler runs during the call itself; the earlier
        // handler does not run a second time.
        session->whenReleased([&atOnce] { atOnce = true; });
        EXPECT_TRUE(atOnce);
        EXPECT_EQ(probe.calls(), 1);
    }
}

}  // namespace
}  // namespace qf
