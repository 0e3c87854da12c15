/*
 * Reads samples from a Demuxer for outputs attached before reading starts. Each output holds a
 * plain pointer back to its reader, which the reader's destructor shuts down and clears. Status
 * moves by atomic compare-exchange, from unknown to reading and then to completed, failed or
 * cancelled, and a finished state is never overwritten. The error is guarded by the mutex and
 * keeps the first failure reported. Each output that runs dry is counted, and the reader completes
 * when the count matches its outputs.
 */
#include "video/media/asset_reader.h"

#include "video/media/av_util.h"
#include "video/media/demuxer.h"

namespace qf::media {

AssetReaderOutput::~AssetReaderOutput() = default;

// Returns none once the output has finished or the reader is not reading. The first empty
// produce() deselects the output's streams and is counted toward completion exactly once, guarded
// by finished_.
std::optional<SampleBuffer> AssetReaderOutput::copyNextSampleBuffer() {
    if (reader_ == nullptr || finished_ || reader_->status() != AssetReader::Status::reading) {
        return std::nullopt;
    }
    std::optional<SampleBuffer> sample = produce();
    if (!sample) {
        finished_ = true;
        reader_->demuxer().deselectStreams(streams());  // nothing more piles up for it
        reader_->outputFinished();
    }
    return sample;
}

Result<std::shared_ptr<AssetReader>> AssetReader::make(std::shared_ptr<Asset> asset) {
    if (!asset) {
        return MediaError::make(MediaError::Kind::invalidArgument, "No asset to read");
    }
    Result<std::unique_ptr<Demuxer>> demuxer = Demuxer::open(asset->url());
    if (!demuxer) {
        return demuxer.error();
    }
    return std::shared_ptr<AssetReader>(new AssetReader(std::move(asset), std::move(demuxer.value())));
}

AssetReader::AssetReader(std::shared_ptr<Asset> asset, std::unique_ptr<Demuxer> demuxer)
    : asset_(std::move(asset)), demuxer_(std::move(demuxer)) {}

AssetReader::~AssetReader() {
    // Outputs keep a pointer back to their reader; they outlive it harmlessly
    // once their own work has stopped.
    for (auto& output : outputs_) {
        output->shutdown();
        output->reader_ = nullptr;
    }
}

// An output may be added only before reading starts, only if it is not already attached to a
// reader, and only with a non-empty list of valid stream indices.
bool AssetReader::canAddOutput(const AssetReaderOutput& output) const {
    if (status() != Status::unknown || output.reader_ != nullptr) {
        return false;
    }
    for (int index : output.streams()) {
        if (index < 0 || static_cast<unsigned>(index) >= demuxer_->format()->nb_streams) {
            return false;
        }
    }
    return !output.streams().empty();
}

void AssetReader::addOutput(std::shared_ptr<AssetReaderOutput> output) {
    if (!output || !canAddOutput(*output)) {
        return;
    }
    output->reader_ = this;
    outputs_.push_back(std::move(output));
}

bool AssetReader::startReading() {
    if (status() != Status::unknown) {
        return false;
    }
    if (!timeRange.isValid() || !timeRange.start.isNumeric()) {
        fail(MediaError::make(MediaError::Kind::invalidArgument, "Invalid time range"));
        return false;
    }
    std::vector<int> streams;
    int primary = -1;
    for (const auto& output : outputs_) {
        for (int index : output->streams()) {
            streams.push_back(index);
            // The seek stream is the first stream seen, unless a later video output supplies a
            // video stream while the current choice is not video.
            if (primary < 0 || (output->mediaType() == MediaType::video &&
                                demuxer_->stream(primary)->codecpar->codec_type != AVMEDIA_TYPE_VIDEO)) {
                primary = index;
            }
        }
    }
    demuxer_->selectStreams(streams);
    if (primary >= 0) {
        // The time range is in asset time, so the container origin is added back before seeking in
        // container time.
        if (auto error = demuxer_->seek(timeRange.start + origin(), primary)) {
            fail(*error);
            return false;
        }
    }
    for (auto& output : outputs_) {
        if (auto error = output->prepare(*this)) {
            fail(*error);
            return false;
        }
    }
    status_ = Status::reading;
    // A reader with no outputs has nothing to produce and completes at once.
    if (outputs_.empty()) {
        status_ = Status::completed;
    }
    return true;
}

// Only a reading or not-yet-started reader becomes cancelled; a completed or failed reader keeps
// its status.
void AssetReader::cancelReading() {
    Status expected = Status::reading;
    if (!status_.compare_exchange_strong(expected, Status::cancelled)) {
        expected = Status::unknown;
        status_.compare_exchange_strong(expected, Status::cancelled);
    }
}

MediaTime AssetReader::origin() const { return formatOrigin(demuxer_->format()); }

std::optional<MediaError> AssetReader::error() const {
    std::lock_guard lock(mutex_);
    return error_;
}

void AssetReader::fail(MediaError error) {
    {
        std::lock_guard lock(mutex_);
        if (!error_) {
            error_ = std::move(error);
        }
    }
    Status current = status_.load();
    // The weak compare-exchange retries on spurious failure or on a concurrent change. The loop
    // stops once the status has left unknown and reading, so a cancel or completion that lands
    // first stands.
    while ((current == Status::reading || current == Status::unknown) &&
           !status_.compare_exchange_weak(current, Status::failed)) {
    }
}

void AssetReader::outputFinished() {
    std::lock_guard lock(mutex_);
    ++finishedOutputs_;
    // The move to completed happens only from reading, so a reader already cancelled or failed
    // keeps that status.
    if (finishedOutputs_ == outputs_.size()) {
        Status expected = Status::reading;
        status_.compare_exchange_strong(expected, Status::completed);
    }
}

}  // namespace qf::media
