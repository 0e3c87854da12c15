// The window's export: the selection of the movie, sized and compressed for
// the service, into a new temporary MPEG-4 file. Each preparation replaces
// the one before; its progress shows while a send waits for it, and its end
// lets a waiting send go on. One export of the window runs at a time, and
// none while the user steps through the movie.

#include <QLabel>

#include <system_error>

#include "platform/core/freed_memory.h"
#include "platform/core/system_log.h"
#include "platform/core/user_defaults.h"
#include "platform/qt/player/player.h"
#include "platform/qt/player/player_item.h"
#include "platform/qt/player/player_view.h"
#include "video/asset_export_session.h"
#include "video/export_settings.h"
#include "window/colours.h"
#include "window/hourglass_button.h"
#include "window/main_view_controller.h"
#include "window/progress_relay.h"
#include "window/send_status.h"

namespace qf {
namespace {

// The transcoder's delegate: hands each progress report to the main queue.
class ExportProgress final : public AssetExportSessionDelegate {
public:
    explicit ExportProgress(std::shared_ptr<ProgressRelay> relay) : relay_(std::move(relay)) {}
    // The session's queue.
    void exportSessionUpdatedProgress(float progress) override { relay_->report(progress); }

private:
    std::shared_ptr<ProgressRelay> relay_;
};

BitRateDefaults bitRateDefaults() {
    const auto defaults = UserDefaults::standard();
    return BitRateDefaults::read(
        [&defaults](std::string_view key) { return defaults->integerForKey(std::string(key)); });
}

}  // namespace

void MainViewController::prepareVideoForTwitter() {
    // A send keeps the export it waits for or uploads; one that waits for a
    // new movie's first export lets it start.
    const bool sendWaitsForFirstExport = waitingToSend && !exportSession_.outputURL;
    if ((!*notYetSent || waitingToSend) && !sendWaitsForFirstExport) return;
    // Until the movie is rated, neither its selection nor its picture's size
    // is known: its rating exports it.
    if (ratingPending()) return;
    cancelCurrentExport();
    if (!avPlayerItem_ || !avPlayerItem_->asset()) return;

    const std::shared_ptr<media::Asset>& asset = avPlayerItem_->asset();
    auto session = makeExportSession(asset);
    const std::uint64_t tag = exportSession_.tag + 1;
    const std::weak_ptr<MainViewController> weak = weak_from_this();
    session->setDelegate(std::make_shared<ExportProgress>(ProgressRelay::make([weak, tag](float progress) {
        // Main queue.
        const auto self = weak.lock();
        if (self && self->exportSession_.tag == tag) self->showPreparingProgress(progress);
    })));
    exportSession_ = Export{session, std::nullopt, tag, false, false};
    videoPrepared.set(false);

    const std::optional<std::filesystem::path> output = exportOutputURL();
    if (!output) {
        standardOutput("Unable to get temp URL when exporting");
        // Said as any failed export says it: a send would otherwise do nothing.
        exportFailed(media::MediaError::make(media::MediaError::Kind::writeFailed,
                                             "There is no private temporary folder to prepare it in"));
        return;
    }
    exportSession_.outputURL = output;
    session->outputFileType = media::FileType::mpeg4;
    session->includeAudio = *includeAudio;
    const media::MediaTimeRange range =
        exportTimeRange(avPlayerItem_->reversePlaybackEndTime().get(),
                        avPlayerItem_->forwardPlaybackEndTime().get(), asset->duration());
    const ExportSettings settings = makeExportSettings(
        *asset, media::Size{videoDimensions_.width(), videoDimensions_.height()}, range, bitRateDefaults());
    session->timeRange = settings.timeRange;
    session->videoSettings = settings.videoSettings;
    session->audioSettings = settings.audioSettings;
    paceExport();
}

void MainViewController::startExport() {
    const std::shared_ptr<AssetExportSession> session = exportSession_.session;
    const std::filesystem::path output = *exportSession_.outputURL;
    const std::uint64_t tag = exportSession_.tag;
    const std::weak_ptr<MainViewController> weak = weak_from_this();
    exportSession_.started = true;
    ++exportsHoldingMedia_;
    session->whenReleased([weak] {
        // The thread that let the export's decoders and encoder go. The
        // memory they freed goes back to the system (the C library's arenas
        // of those threads would keep it).
        DispatchQueue::global(QoS::background)->async([] { returnFreedMemory(); });
        DispatchQueue::main()->async([weak] {
            // Main queue.
            if (const auto self = weak.lock()) self->exportReleased();
        });
    });

    // Setting the export up opens the movie and the encoders: off the main
    // thread and in the background, like the export itself, so that it never
    // holds up the player.
    DispatchQueue::global(QoS::background)->async([session, output, weak, tag] {
        // The background global queue.
        session->exportAsynchronously(output, [weak, tag](const std::optional<media::MediaError>& failure) {
            // The thread that ended the export.
            DispatchQueue::main()->async([weak, tag, failure] {
                // Main queue.
                if (const auto self = weak.lock()) self->exportEnded(tag, failure);
            });
        });
    });
}

void MainViewController::exportReleased() {
    --exportsHoldingMedia_;
    paceExport();
}

void MainViewController::cancelCurrentExport() {
    if (exportSession_.session) {
        exportSession_.session->cancelExport();
        exportSession_.session->setDelegate(nullptr);
    }
    removePreparedVideo();
    // The file is gone: nothing is prepared any more, a send finds no file to
    // upload, and whatever the cancelled export still reports is stale.
    exportSession_.outputURL.reset();
    exportSession_.failed = false;
    ++exportSession_.tag;
    videoPrepared.set(false);
}

void MainViewController::paceExport() {
    const Export& current = exportSession_;
    if (!current.session) return;
    PlayerView* playerView = outlets.avPlayerView;
    const std::shared_ptr<Player> player = playerView ? playerView->player() : nullptr;
    const bool playing = player && player->playing().get();
    const bool userFirst = *notYetSent && !waitingToSend;
    current.session->setHeldBack((playing || stepping_) && userFirst);
    if (current.started || !current.outputURL || exportsHoldingMedia_ > 0 || (stepping_ && userFirst)) return;
    startExport();
}

void MainViewController::userStepped() {
    stepping_ = true;
    const std::uint64_t step = ++steps_;
    paceExport();
    DispatchQueue::main()->asyncAfter(stepsRestInterval, [weak = weak_from_this(), step] {
        // Main queue. A later step waits for a rest of its own.
        const auto self = weak.lock();
        if (!self || self->steps_ != step) return;
        self->stepping_ = false;
        self->paceExport();
    });
}

void MainViewController::removePreparedVideo() {
    if (!exportSession_.outputURL) return;
    std::error_code ignored;
    std::filesystem::remove(*exportSession_.outputURL, ignored);
}

void MainViewController::showPreparingProgress(float progress) {
    if (!waitingToSend && *notYetSent) return;
    trimMessageColour.set(QColor(Qt::white));
    trimMessageText.set(send::preparingText(progress));
    setSendPercent(send::preparingPercent(progress));
}

void MainViewController::exportEnded(std::uint64_t tag, const std::optional<media::MediaError>& failure) {
    // Another preparation has replaced this one since: its end means nothing.
    if (tag != exportSession_.tag) return;
    if (failure) {
        exportFailed(*failure);
    } else {
        exportCompleted();
    }
}

void MainViewController::exportCompleted() {
    // A waiting send goes on from the observer of videoPrepared.
    videoPrepared.set(true);
    if (waitingToSend || !*notYetSent) setSendPercent(send::preparingPercent(1));
}

void MainViewController::exportFailed(const media::MediaError& failure) {
    // What the export left is not a movie to send.
    exportSession_.failed = true;
    removePreparedVideo();
    systemLog("Export failed: " + failure.description());
    if (waitingToSend || !*notYetSent) returnToIdle();

    Sheet sheet;
    sheet.style = Sheet::Style::warning;
    sheet.messageText = tr("The video could not be prepared for sending.");
    sheet.informativeText = QString::fromStdString(failure.description());
    sheets_->present(view() ? view()->window() : nullptr, sheet, nullptr);
}

void MainViewController::setSendPercent(float percent) {
    if (outlets.sendButton) outlets.sendButton->setPercent(percent);
}

}  // namespace qf
