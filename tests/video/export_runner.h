#pragma once

// Runs exports for the tests and waits for their end.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "video/asset_export_session.h"
#include "video/export_settings.h"
#include "video/movie_fixtures.h"

namespace qf::test {

// Records every progress report; an optional hook runs on the session's queue.
class ProgressRecorder final : public AssetExportSessionDelegate {
public:
    void exportSessionUpdatedProgress(float progress) override;
    std::vector<float> values() const;
    // Whether any report arrived on the main thread (none should).
    bool sawMainThread() const;
    std::function<void(float)> hook;

private:
    mutable std::mutex mutex_;
    std::vector<float> values_;
    bool sawMainThread_ = false;
};

struct ExportOutcome {
    bool ended = false;  // the completion ran within the wait
    int completions = 0;
    std::optional<media::MediaError> failure;
};

// Collects the completion calls of one export.
class CompletionProbe {
public:
    AssetExportSession::CompletionHandler handler();
    // Waits for the first completion (up to the timeout), then returns what was seen.
    ExportOutcome wait(std::chrono::seconds timeout = std::chrono::seconds(240));
    int calls() const;

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    ExportOutcome outcome_;
};

// The window's settings for the service, with the player reporting the
// movie's natural size: H.264 and AAC sized by it, the bit rate by the
// range's length, MPEG-4 output.
void configureForService(AssetExportSession& session, const media::MediaTimeRange& range);

// Exports and waits for the completion.
ExportOutcome exportAndWait(const std::shared_ptr<AssetExportSession>& session,
                            const std::filesystem::path& out);

// The range of `length` seconds from `start`.
media::MediaTimeRange seconds(double start, double length);

// One export of a fixture with the window's settings for the range, and what
// came of it. (clang-tidy takes nlohmann::json's noexcept move for one that
// may throw.)
struct Exported {  // NOLINT(bugprone-exception-escape)
    std::filesystem::path file;
    ExportOutcome outcome;
    std::vector<float> progress;
    bool progressOnMainThread = false;
    nlohmann::json probed;  // null when no file was left
};
Exported exportMovie(Movie movie, const media::MediaTimeRange& range, const std::string& name,
                     bool includeAudio = true);

// Waits until the session has left AssetExportSession::sessions() (it has been reset).
bool waitUntilReset(const AssetExportSession* session,
                    std::chrono::seconds timeout = std::chrono::seconds(240));

// Waits until the session says that it has let go of its reader and writer,
// and with them its decoders and encoders (AssetExportSession::whenReleased):
// a test that ends sooner leaves them to be torn down as the process ends.
bool waitUntilReleased(AssetExportSession& session, std::chrono::seconds timeout = std::chrono::seconds(240));

}  // namespace qf::test
