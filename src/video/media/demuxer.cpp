/*
 * Reads packets from one input and hands them out per stream. next pulls packets with
 * av_read_frame until one for the requested stream is queued; packets of other selected streams
 * wait in their own queues, so each consumer sees its stream in order. Unselected streams are
 * marked AVDISCARD_ALL and are dropped on read. End, read errors and corrupt packets latch ended_
 * and error_ until rewind or seek clears them. next, deselectStreams and rewind hold mutex_ while
 * they touch the queues and the format context.
 */
#include "video/media/demuxer.h"

#include <array>
#include <limits>

#include "video/media/av_util.h"

namespace qf::media {

Result<std::unique_ptr<Demuxer>> Demuxer::open(const std::filesystem::path& path) {
    Result<InputFormatPtr> opened = openInput(path);
    if (!opened) {
        return opened.error();
    }
    // Every stream starts unselected, so readOne drops all packets until selectStreams is called.
    std::unique_ptr<Demuxer> demuxer(new Demuxer(std::move(opened.value())));
    demuxer->queues_.resize(demuxer->format_->nb_streams);
    demuxer->selected_.assign(demuxer->format_->nb_streams, false);
    return demuxer;
}

// Indices are not range-checked here and must be below nb_streams. Every stream not listed is set
// to AVDISCARD_ALL.
void Demuxer::selectStreams(const std::vector<int>& streams) {
    selected_.assign(format_->nb_streams, false);
    for (int index : streams) {
        selected_[static_cast<std::size_t>(index)] = true;
    }
    for (unsigned i = 0; i < format_->nb_streams; ++i) {
        format_->streams[i]->discard = selected_[i] ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    }
}

void Demuxer::deselectStreams(const std::vector<int>& streams) {
    std::lock_guard lock(mutex_);
    for (int index : streams) {
        if (selected(index)) {
            selected_[static_cast<std::size_t>(index)] = false;
            // Queued packets of a deselected stream are dropped. Out-of-range or already
            // unselected indices are ignored through selected().
            queues_[static_cast<std::size_t>(index)].clear();
            format_->streams[index]->discard = AVDISCARD_ALL;
        }
    }
}

bool Demuxer::selected(int index) const {
    return index >= 0 && static_cast<std::size_t>(index) < selected_.size() &&
           selected_[static_cast<std::size_t>(index)];
}

void Demuxer::clearQueues() {
    for (auto& queue : queues_) {
        queue.clear();
    }
}

// At most one packet is queued per call, and it may belong to a stream other than the caller's.
// Once ended_ is set, every call returns the same outcome without reading.
Demuxer::Next Demuxer::readOne() {
    if (ended_) {
        return error_ ? Next::failed : Next::end;
    }
    PacketPtr packet = makePacket();
    while (true) {
        const int rc = av_read_frame(format_.get(), packet.get());
        if (rc == AVERROR_EOF) {
            ended_ = true;
            return Next::end;
        }
        if (rc < 0) {
            ended_ = true;
            error_ = MediaError::fromAv(MediaError::Kind::decodeFailed, rc, "Cannot read the movie");
            return Next::failed;
        }
        if (!selected(packet->stream_index)) {
            // The packet is unreferenced and reused for the next read rather than reallocated.
            av_packet_unref(packet.get());
            continue;
        }
        // A corrupt packet in a selected stream fails the whole read, not only its stream.
        if ((packet->flags & AV_PKT_FLAG_CORRUPT) != 0) {
            ended_ = true;
            error_ = MediaError::make(MediaError::Kind::decodeFailed,
                                      "The movie is damaged: a packet is incomplete");
            return Next::failed;
        }
        queues_[static_cast<std::size_t>(packet->stream_index)].push_back(std::move(packet));
        return Next::packet;
    }
}

Demuxer::Next Demuxer::next(int streamIndex, PacketPtr& packet) {
    std::lock_guard lock(mutex_);
    auto& queue = queues_[static_cast<std::size_t>(streamIndex)];
    // While this queue stays empty, packets for other selected streams accumulate in their queues.
    while (queue.empty()) {
        const Next outcome = readOne();
        if (outcome != Next::packet) {
            return outcome;
        }
    }
    packet = std::move(queue.front());
    queue.pop_front();
    return Next::packet;
}

int Demuxer::seekToStart() {
    const std::int64_t start = format_->start_time == AV_NOPTS_VALUE ? 0 : format_->start_time;
    // The seek uses stream -1, so times are in AV_TIME_BASE units. The minimum bound accepts any
    // earlier position, and the maximum bound of start lands at or before the container's start.
    return avformat_seek_file(format_.get(), -1, std::numeric_limits<std::int64_t>::min(), start, start, 0);
}

std::optional<MediaError> Demuxer::rewind() {
    std::lock_guard lock(mutex_);
    // The queues and the latched end or error are cleared before seeking, so nothing read before
    // the seek is handed out afterwards.
    clearQueues();
    ended_ = false;
    error_.reset();
    if (const int rc = seekToStart(); rc < 0) {
        return MediaError::fromAv(MediaError::Kind::decodeFailed, rc, "Cannot seek in the movie");
    }
    return std::nullopt;
}

std::optional<MediaError> Demuxer::seek(const MediaTime& start, int primary) {
    AVStream* stream = format_->streams[primary];
    const std::int64_t target = timeToStream(start, stream->time_base);
    const std::int64_t origin = stream->start_time == AV_NOPTS_VALUE ? 0 : stream->start_time;
    // A time at or before the stream's start needs no seek, and the caller reads from the
    // beginning.
    if (target == AV_NOPTS_VALUE || target <= origin) {
        return std::nullopt;  // reading from the beginning
    }
    const bool needsKeyFrame = stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO;
    // Each retry backs off further; the last one reads from the beginning.
    constexpr std::array<double, 5> backOffSeconds{0.0, 1.0, 4.0, 15.0, 60.0};
    // Six attempts: five back-offs, then a read from the beginning. Example with a 1/1000 base,
    // origin 0 and target 10000: the seeks go to 10000, 9000 and 6000. At 15 s the seek point of
    // -5000 is at or before the origin, so that attempt seeks to the start and returns.
    for (std::size_t attempt = 0; attempt <= backOffSeconds.size(); ++attempt) {
        clearQueues();
        ended_ = false;
        error_.reset();
        std::int64_t seekTo = std::numeric_limits<std::int64_t>::min();
        if (attempt < backOffSeconds.size()) {
            seekTo = target - av_rescale_q(static_cast<std::int64_t>(backOffSeconds[attempt] * 1000),
                                           AVRational{1, 1000}, stream->time_base);
        }
        const int rc = seekTo <= origin ? seekToStart()
                                        : av_seek_frame(format_.get(), primary, seekTo, AVSEEK_FLAG_BACKWARD);
        if (rc < 0) {
            if (attempt == backOffSeconds.size()) {
                return MediaError::fromAv(MediaError::Kind::decodeFailed, rc, "Cannot seek in the movie");
            }
            // A failed seek that is not the last moves on to the next back-off.
            continue;
        }
        if (seekTo <= origin) {
            return std::nullopt;  // from the beginning: nothing to check
        }
        // Drop what precedes the first usable packet of the primary stream and
        // check that it starts early enough.
        auto& queue = queues_[static_cast<std::size_t>(primary)];
        bool found = false;
        bool early = false;
        while (!found) {
            const Next outcome = readOne();
            if (outcome != Next::packet) {
                break;
            }
            while (!queue.empty()) {
                AVPacket* first = queue.front().get();
                // Video must start on a key frame, so non-key packets at the head of the primary
                // queue are dropped.
                if (needsKeyFrame && (first->flags & AV_PKT_FLAG_KEY) == 0) {
                    queue.pop_front();
                    continue;
                }
                const std::int64_t when = first->pts != AV_NOPTS_VALUE ? first->pts : first->dts;
                found = true;
                // The first usable packet stays queued, so next hands it out first. A packet with
                // no timestamp, or one later than the target, sends the loop to the next back-off;
                // so does reaching the end before any usable packet.
                early = when != AV_NOPTS_VALUE && when <= target;
                break;
            }
        }
        if (found && early) {
            return std::nullopt;
        }
    }
    return MediaError::make(MediaError::Kind::decodeFailed, "Cannot find a key frame to start from");
}

}  // namespace qf::media
