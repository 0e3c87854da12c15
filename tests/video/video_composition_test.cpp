// The default composition the transcoder builds for the first video track.

#include <gtest/gtest.h>

#include "video/asset_export_session.h"
#include "video/media/video_composition.h"
#include "video/movie_fixtures.h"

namespace qf {
namespace {

using media::MediaTime;
using test::Movie;

// Lets the tests call buildDefaultVideoComposition from outside an export session. make opens the
// movie as an asset, and each probe is owned through a shared_ptr.
class CompositionProbe final : public AssetExportSession {
public:
    static std::shared_ptr<CompositionProbe> make(const std::filesystem::path& movie) {
        return std::shared_ptr<CompositionProbe>(new CompositionProbe(media::Asset::make(movie)));
    }
    // Each call builds the composition afresh from the asset and from whatever videoSettings holds
    // at that moment.
    media::VideoComposition build() { return buildDefaultVideoComposition(); }

private:
    using AssetExportSession::AssetExportSession;
};

// The expected duration is one over the whole-number rate, capped at 40 and defaulting to 30. For
// example, 60 fps gives 1/40, 23.976 fps gives 1/23, and 0.5 fps falls below 1 and gives 1/30.
TEST(DefaultVideoComposition, FrameDurationCapsTheRateAt40AndNeverDividesByZero) {
    struct Case {
        Movie movie;
        float minRate, maxRate;  // the nominal rate the movie must have for the case to mean anything
        MediaTime expected;
    };
    const Case cases[] = {
        {Movie::hd30, 29.9f, 30.1f, MediaTime::make(1, 30)},
        {Movie::fps60, 59.9f, 60.1f, MediaTime::make(1, 40)},
        {Movie::ntsc, 23.97f, 23.98f, MediaTime::make(1, 23)},
        // Half a frame per second: below 1 counts as 30.
        {Movie::slow, 0.1f, 0.9f, MediaTime::make(1, 30)},
    };
    for (const auto& c : cases) {
        const auto& movie = test::movie(c.movie);
        auto probe = CompositionProbe::make(movie);
        const auto tracks = probe->asset()->tracksWithMediaType(media::MediaType::video);
        ASSERT_EQ(tracks.size(), 1u) << movie;
        // Stops the case early if the fixture's nominal rate is not the one the case assumes.
        ASSERT_GE(tracks[0].nominalFrameRate, c.minRate) << movie;
        ASSERT_LE(tracks[0].nominalFrameRate, c.maxRate) << movie;
        const auto composition = probe->build();
        // Value and timescale are compared separately, so an equal but differently scaled time
        // such as 2/60 would not pass for 1/30.
        EXPECT_EQ(composition.frameDuration.value, c.expected.value) << movie;
        EXPECT_EQ(composition.frameDuration.timescale, c.expected.timescale) << movie;
    }
}

TEST(DefaultVideoComposition, FillsTheTargetUprightAndCentred) {
    struct Case {
        Movie movie;
        float width, height;
        double renderWidth, renderHeight;
    };
    // Each case gives a target size and the render size expected for it. The tall movie's render
    // size is far larger than its 32 × 96 target.
    const Case cases[] = {
        {Movie::hd30, 1264, 720, 1920, 1080},
        {Movie::rotated, 176, 320, 180, 320},
        {Movie::anamorphic, 848, 480, 853, 480},
        {Movie::tall, 32, 96, 100, 4000},
    };
    for (const auto& c : cases) {
        auto probe = CompositionProbe::make(test::movie(c.movie));
        media::VideoSettings settings;
        settings.width = c.width;
        settings.height = c.height;
        probe->videoSettings = settings;
        const auto composition = probe->build();
        EXPECT_EQ(composition.renderSize.width, c.renderWidth) << test::movie(c.movie);
        EXPECT_EQ(composition.renderSize.height, c.renderHeight) << test::movie(c.movie);
        ASSERT_EQ(composition.instructions.size(), 1u);
        ASSERT_EQ(composition.instructions[0].layerInstructions.size(), 1u);
        // The layer, followed by the writer's stretch from the render size to
        // the target, scales uniformly and centres: the target's centre shows
        // the source's centre, and the target lies inside the upright source.
        const auto& layer = composition.instructions[0].layerInstructions[0].transform;
        // The writer's stretch from render size to target: for hd30 that is 1264/1920 across and
        // 720/1080 down, which are unequal factors.
        const auto stretch =
            media::AffineTransform{c.width / c.renderWidth, 0, 0, c.height / c.renderHeight, 0, 0};
        const auto toTarget = media::concat(layer, stretch);
        const auto track = probe->asset()->tracksWithMediaType(media::MediaType::video)[0];
        // The natural size's midpoint, carried through layer and stretch, must land on the
        // target's midpoint.
        const media::Point centre =
            media::apply(toTarget, {track.naturalSize.width / 2, track.naturalSize.height / 2});
        EXPECT_NEAR(centre.x, c.width / 2, 1e-6) << test::movie(c.movie);
        EXPECT_NEAR(centre.y, c.height / 2, 1e-6) << test::movie(c.movie);
        // The lengths of the two columns give the scale along each axis. When they are equal, the
        // picture is not distorted.
        const double scaleX = std::hypot(toTarget.a, toTarget.b);
        const double scaleY = std::hypot(toTarget.c, toTarget.d);
        EXPECT_NEAR(scaleX, scaleY, 1e-9) << "uniform scale, " << test::movie(c.movie);
        // The upright source at the final scale must cover the target. It must also match it
        // exactly along one axis, which is what an aspect fill means.
        const double uprightWidth = c.renderWidth * scaleX;
        const double uprightHeight = c.renderHeight * scaleX;
        EXPECT_GE(uprightWidth + 1e-6, c.width);
        EXPECT_GE(uprightHeight + 1e-6, c.height);
        EXPECT_TRUE(std::abs(uprightWidth - c.width) < 1e-6 || std::abs(uprightHeight - c.height) < 1e-6)
            << "aspect fill touches one pair of sides";
    }
}

TEST(DefaultVideoComposition, WithoutTargetSettingsUsesTheUprightNaturalSize) {
    // With no videoSettings, the render size is the rotated movie's natural size turned upright:
    // 180 × 320.
    auto probe = CompositionProbe::make(test::movie(Movie::rotated));
    const auto composition = probe->build();
    EXPECT_EQ(composition.renderSize.width, 180);
    EXPECT_EQ(composition.renderSize.height, 320);
    const auto& layer = composition.instructions[0].layerInstructions[0].transform;
    // Without a target there is nothing to divide the size by, so a zero or missing target would
    // show up here as an infinite or NaN entry.
    EXPECT_TRUE(std::isfinite(layer.a) && std::isfinite(layer.tx) && std::isfinite(layer.ty));
}

}  // namespace
}  // namespace qf
