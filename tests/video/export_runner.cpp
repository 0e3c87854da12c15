/*
 * Provides the helpers the export tests share. ProgressRecorder keeps every progress report under
 * a mutex and then runs an optional hook. CompletionProbe counts completion calls and lets another
 * thread wait for the first one. The export helpers apply the service settings, start the export,
 * wait for the completion and then for the session to leave AssetExportSession::sessions().
 * waitUntilReleased turns the session's whenReleased callback into a future that can be waited on
 * with a timeout.
 */
#include "video/export_runner.h"

#include <algorithm>
#include <future>
#include <memory>
#include <thread>

namespace qf::test {

void ProgressRecorder::exportSessionUpdatedProgress(float progress) {
    {
        std::lock_guard lock(mutex_);
        values_.push_back(progress);
        sawMainThread_ = sawMainThread_ || isMainThread();
    }
    // The hook runs outside the lock, so it can call values() or act on the session without
    // deadlocking on the non-recursive mutex.
    if (hook) {
        hook(progress);
    }
}

bool ProgressRecorder::sawMainThread() const {
    std::lock_guard lock(mutex_);
    return sawMainThread_;
}

std::vector<float> ProgressRecorder::values() const {
    std::lock_guard lock(mutex_);
    return values_;
}

AssetExportSession::CompletionHandler CompletionProbe::handler() {
    // Each call marks the export as ended, adds to the count and overwrites the failure. The probe
    // must outlive every call the session makes.
    return [this](const std::optional<media::MediaError>& failure) {
        std::lock_guard lock(mutex_);
        outcome_.ended = true;
        ++outcome_.completions;
        outcome_.failure = failure;
        changed_.notify_all();
    };
}

ExportOutcome CompletionProbe::wait(std::chrono::seconds timeout) {
    std::unique_lock lock(mutex_);
    // On timeout this returns a copy with ended still false.
    changed_.wait_for(lock, timeout, [this] { return outcome_.ended; });
    return outcome_;
}

int CompletionProbe::calls() const {
    std::lock_guard lock(mutex_);
    return outcome_.completions;
}

void configureForService(AssetExportSession& session, const media::MediaTimeRange& range) {
    const auto video = session.asset()->tracksWithMediaType(media::MediaType::video);
    // With no video track, the player size stays at the default Size.
    const media::Size playerSize = video.empty() ? media::Size{} : video.front().naturalSize;
    const ExportSettings settings =
        makeExportSettings(*session.asset(), playerSize, range, BitRateDefaults{});
    session.outputFileType = media::FileType::mpeg4;
    session.timeRange = settings.timeRange;
    session.videoSettings = settings.videoSettings;
    session.audioSettings = settings.audioSettings;
}

ExportOutcome exportAndWait(const std::shared_ptr<AssetExportSession>& session,
                            const std::filesystem::path& out) {
    CompletionProbe probe;
    session->exportAsynchronously(out, probe.handler());
    ExportOutcome outcome = probe.wait();
    // The session leaves the list of sessions after its completion; wait for
    // that too so that nothing of it outlives the test.
    if (outcome.ended) {
        waitUntilReset(session.get());
    }
    return outcome;
}

media::MediaTimeRange seconds(double start, double length) {
    return {media::MediaTime::makeWithSeconds(start, 600), media::MediaTime::makeWithSeconds(length, 600)};
}

Exported exportMovie(Movie movie, const media::MediaTimeRange& range, const std::string& name,
                     bool includeAudio) {
    auto session = AssetExportSession::make(media::Asset::make(test::movie(movie)));
    configureForService(*session, range);
    session->includeAudio = includeAudio;
    auto recorder = std::make_shared<ProgressRecorder>();
    session->setDelegate(recorder);
    Exported result;
    result.file = outputPath(name);
    result.outcome = exportAndWait(session, result.file);
    result.progress = recorder->values();
    result.progressOnMainThread = recorder->sawMainThread();
    // When no file is left, probed stays a null json value.
    if (std::filesystem::exists(result.file)) {
        result.probed = probe(result.file);
    }
    return result;
}

bool waitUntilReset(const AssetExportSession* session, std::chrono::seconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        const auto list = AssetExportSession::sessions();
        // The comparison is by raw pointer only, and the loop polls every 5 ms; a zero timeout
        // makes it check once.
        if (std::none_of(list.begin(), list.end(), [session](const auto& s) { return s.get() == session; })) {
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

bool waitUntilReleased(AssetExportSession& session, std::chrono::seconds timeout) {
    // Shared ownership keeps the promise alive if the release comes after this function has timed
    // out and returned.
    auto released = std::make_shared<std::promise<void>>();
    std::future<void> done = released->get_future();
    session.whenReleased([released] {
        // The thread that let the export's media go.
        released->set_value();
    });
    return done.wait_for(timeout) == std::future_status::ready;
}

}  // namespace qf::test
