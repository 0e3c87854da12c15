#include "platform/qt/player/player_item.h"

#include "platform/core/dispatch.h"

namespace qf {

std::shared_ptr<PlayerItem> PlayerItem::make(std::filesystem::path url,
                                             const std::shared_ptr<DispatchQueue>& reader) {
    std::shared_ptr<PlayerItem> item(new PlayerItem(std::move(url)));
    // Loading starts only after the shared_ptr owns the item, because startLoading needs
    // weak_from_this, which is empty for an object no shared_ptr owns.
    item->startLoading(reader ? reader : DispatchQueue::global(QoS::userInitiated));
    return item;
}

PlayerItem::PlayerItem(std::filesystem::path url)
    : url_(std::move(url)),
      frameIndex_(
          std::make_unique<FrameIndex>(FrameGrid(media::MediaTime::zero(), fallbackFrameDuration()))) {}

PlayerItem::~PlayerItem() = default;

void PlayerItem::startLoading(const std::shared_ptr<DispatchQueue>& reader) {
    // Reading a description opens the file and probes its streams, which
    // can take a while on a slow disk: it runs off the main thread.
    reader->async([weak = weak_from_this(), url = url_] {
        // The reader's queue.
        auto asset = media::Asset::make(url);
        // The item is held weakly across both hops, so an item released during a slow read simply
        // drops the result.
        DispatchQueue::main()->async([weak, asset = std::move(asset)]() mutable {
            // Main queue.
            if (auto item = weak.lock()) item->assetLoaded(std::move(asset));
        });
    });
}

void PlayerItem::assetLoaded(std::shared_ptr<media::Asset> asset) {
    // A failed read stores nothing, so asset() stays null and the status can never reach
    // readyToPlay.
    if (asset->loadError()) {
        fail(*asset->loadError());
        return;
    }
    if (asset->tracksWithMediaType(media::MediaType::video).empty() &&
        asset->tracksWithMediaType(media::MediaType::audio).empty()) {
        fail(media::MediaError::make(media::MediaError::Kind::unsupported,
                                     "The movie has neither picture nor sound: " + url_.string()));
        return;
    }
    asset_ = std::move(asset);
    const FrameGrid stated = frames();
    // Without a stated rate, frames are counted from the first frame at 1/30 s. For example, a
    // track starting at 0.5 s gets frames at 0.5, 0.5333 and so on, up to the movie's length.
    const FrameGrid grid =
        stated.isKnown() ? stated : FrameGrid(firstFrameTime(), fallbackFrameDuration(), duration());
    // Only a movie with video gets an index built from the file, so it can read the actual frame
    // times; otherwise only the grid is kept.
    frameIndex_ = hasVideo() ? std::make_unique<FrameIndex>(url_, grid) : std::make_unique<FrameIndex>(grid);
    updateStatus();
}

void PlayerItem::engineOpened() {
    engineOpened_ = true;
    updateStatus();
}

void PlayerItem::fail(media::MediaError error) {
    // The first failure wins: a later error never replaces the reported one.
    if (status_.get() == PlayerStatus::failed) return;
    error_ = std::move(error);
    status_.set(PlayerStatus::failed);
}

void PlayerItem::updateStatus() {
    // Only unknown can become ready, so an item that failed while the engine was still opening
    // stays failed.
    if (status_.get() == PlayerStatus::unknown && asset_ && engineOpened_) {
        status_.set(PlayerStatus::readyToPlay);
    }
}

const media::AssetTrack* PlayerItem::firstVideoTrack() const {
    if (!asset_) return nullptr;
    for (const media::AssetTrack& track : asset_->tracks()) {
        if (track.mediaType == media::MediaType::video) return &track;
    }
    return nullptr;
}

media::MediaTime PlayerItem::duration() const {
    return asset_ ? asset_->duration() : media::MediaTime::invalidTime();
}

bool PlayerItem::hasVideo() const { return firstVideoTrack() != nullptr; }

int PlayerItem::quarterTurns() const {
    const media::AssetTrack* track = firstVideoTrack();
    return track ? media::clockwiseQuarterTurns(track->preferredTransform) : 0;
}

media::Size PlayerItem::presentationSize() const {
    const media::AssetTrack* track = firstVideoTrack();
    if (!track) return {};
    const media::Size natural = track->naturalSize;
    // An odd number of turns swaps the sides: 1920 × 1080 with one quarter turn is shown as 1080 ×
    // 1920.
    return quarterTurns() % 2 == 0 ? natural : media::Size{natural.height, natural.width};
}

media::MediaTime PlayerItem::firstFrameTime() const {
    const media::AssetTrack* track = firstVideoTrack();
    return track && track->timeRange.start.isNumeric() ? track->timeRange.start : media::MediaTime::zero();
}

FrameGrid PlayerItem::frames() const {
    const media::AssetTrack* track = firstVideoTrack();
    if (!track) return {};
    // A track without a stated length (zero) ends with the movie.
    const media::MediaTimeRange& range = track->timeRange;
    // A track whose stated length is zero or less ends at the movie's end.
    const media::MediaTime end = range.duration > media::MediaTime::zero() ? range.end() : duration();
    return FrameGrid(firstFrameTime(), track->nominalFrameDuration, end);
}

media::MediaTime PlayerItem::nominalFrameDuration() const {
    const FrameGrid stated = frames();
    return stated.isKnown() ? stated.frameDuration() : fallbackFrameDuration();
}

media::MediaTime PlayerItem::clamped(media::MediaTime time) const {
    const media::MediaTime length = duration();
    // An invalid time passes through unchanged, so a trim point can be cleared; with an unknown
    // length, times are stored unclamped. Otherwise -2 s becomes 0, and 100 s in a 60 s movie
    // becomes 60.
    if (!time.isValid() || !length.isNumeric()) return time;
    return media::minimum(media::maximum(time, media::MediaTime::zero()), length);
}

void PlayerItem::setReversePlaybackEndTime(media::MediaTime time) { reverseEnd_.set(clamped(time)); }

void PlayerItem::setForwardPlaybackEndTime(media::MediaTime time) { forwardEnd_.set(clamped(time)); }

}  // namespace qf
