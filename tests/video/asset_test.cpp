/*
 * Tests the media layer's Asset against prepared movie files. It covers the decoder thread count
 * chosen for transcoding and the video track's natural size, rotation, frame rate and exact frame
 * duration. It also covers audio presence, duration, and the load error for unreadable or missing
 * files. Fixtures are named by the Movie enumeration and located with test::movie, and the
 * rotation case is checked against ffprobe's reading of the same file.
 */
#include <gtest/gtest.h>

#include <utility>

#include "video/media/asset.h"
#include "video/media/av_util.h"
#include "video/movie_fixtures.h"

namespace qf {
namespace {

using media::Asset;
using media::MediaType;
using test::Movie;

TEST(TranscodingDecoderThreads, TheDecodingShareOfTheProcessors) {
    struct Case {
        double source, output;
        int processors;
        int threads;
    };
    // Source and output sizes are pixel counts, width times height. service is the output size
    // used in most cases.
    const double hd = 1920.0 * 1080, uhd = 3840.0 * 2160, service = 1264.0 * 720;
    // A zero source size, output size or processor count still yields one thread. One processor
    // gets one thread in both cases shown, and 8K on 16 processors uses all 16.
    const Case cases[] = {
        {hd, service, 3, 2},
        {hd, service, 8, 3},
        {uhd, service, 3, 2},  // as fast as 3 threads, 40 MB less
        {uhd, service, 8, 6},
        {uhd, service, 1, 1},
        {uhd, service, 2, 2},
        {7680.0 * 4320, service, 16, 16},
        {320.0 * 240, 320.0 * 240, 16, 3},  // small pictures: decoding is cheap however many processors
        {hd, service, 1, 1},
        {0, service, 8, 1},
        {hd, 0, 8, 1},
        {hd, service, 0, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(media::transcodingDecoderThreads(c.source, c.output, c.processors), c.threads)
            << c.source << " to " << c.output << " on " << c.processors;
    }
}

TEST(Asset, DescribesTracksAsAPlayerShowsThem) {
    struct Case {
        Movie movie;
        double width, height;
        double angle;
        float frameRate;
        bool hasAudio;
    };
    // Angles are the clockwise turn a player applies. The 180-degree case has no sign to get
    // wrong.
    const Case cases[] = {
        {Movie::hd30, 1920, 1080, 0, 30, true},         {Movie::fps60, 320, 240, 0, 60, true},
        {Movie::anamorphic, 853, 480, 0, 10, false},  // 720 × 32/27
        {Movie::rotated, 320, 180, -90, 30, false},   // ffmpeg's rotate=90 turns counter-clockwise
        {Movie::rotatedPhone, 320, 180, 90, 30, false}, {Movie::rotatedHalf, 320, 180, 180, 30, false},
        {Movie::legacy, 320, 240, 0, 15, false},
    };
    for (const auto& c : cases) {
        const auto asset = Asset::make(test::movie(c.movie));
        // The load error message is built only when the assertion fails, which is exactly when
        // loadError() holds a value.
        ASSERT_FALSE(asset->loadError()) << asset->loadError()->message;
        const auto video = asset->tracksWithMediaType(MediaType::video);
        ASSERT_EQ(video.size(), 1u) << test::movie(c.movie);
        EXPECT_EQ(video[0].naturalSize.width, c.width) << test::movie(c.movie);
        EXPECT_EQ(video[0].naturalSize.height, c.height) << test::movie(c.movie);
        EXPECT_DOUBLE_EQ(video[0].preferredTransform.angleDegrees(), c.angle) << test::movie(c.movie);
        // nominalFrameRate is a float, so it is compared within 0.01 rather than exactly.
        EXPECT_NEAR(video[0].nominalFrameRate, c.frameRate, 0.01) << test::movie(c.movie);
        EXPECT_EQ(asset->tracksWithMediaType(MediaType::audio).size(), c.hasAudio ? 1u : 0u);
        EXPECT_TRUE(asset->duration().isNumeric());
    }
}

TEST(Asset, AFramesDurationIsExactAtEveryRate) {
    // 1001/30000 s is no number of microseconds, nor of any decimal.
    const std::pair<Movie, media::MediaTime> cases[] = {
        {Movie::ntsc, media::MediaTime::make(1001, 24'000)},
        {Movie::ntsc30, media::MediaTime::make(1001, 30'000)},
        {Movie::pal, media::MediaTime::make(1, 25)},
        {Movie::fps60, media::MediaTime::make(1, 60)},
    };
    for (const auto& [movie, frame] : cases) {
        const auto video = Asset::make(test::movie(movie))->tracksWithMediaType(MediaType::video);
        ASSERT_EQ(video.size(), 1u) << test::movie(movie);
        const media::MediaTime duration = video[0].nominalFrameDuration;
        // The value and timescale are printed on failure, so a rounded or rescaled duration shows
        // in the log.
        EXPECT_TRUE(duration == frame)
            << test::movie(movie) << ": " << duration.value << "/" << duration.timescale;
    }
    // Without video there is no frame.
    const auto audio = Asset::make(test::movie(Movie::audioOnly))->tracksWithMediaType(MediaType::audio);
    ASSERT_EQ(audio.size(), 1u);
    // An audio track has no frames, so its frame duration is invalid.
    EXPECT_FALSE(audio[0].nominalFrameDuration.isValid());
}

TEST(Asset, RotationAgreesWithTheDisplayMatrixThatFfprobeReads) {
    // ffprobe reports the display matrix's counter-clockwise angle; a player
    // turns the picture the opposite way, clockwise for -90.
    const auto probed = test::probe(test::movie(Movie::rotated));
    const auto stream = test::firstStream(probed, "video");
    double rotation = 0;
    // If several side-data entries hold a rotation, the last one is kept. A value of zero means
    // none was found.
    for (const auto& side : stream.value("side_data_list", nlohmann::json::array())) {
        if (side.contains("rotation")) {
            rotation = side["rotation"].get<double>();
        }
    }
    ASSERT_NE(rotation, 0.0) << "the fixture carries no display matrix";
    const auto asset = Asset::make(test::movie(Movie::rotated));
    const double clockwise =
        asset->tracksWithMediaType(MediaType::video)[0].preferredTransform.angleDegrees();
    // ffprobe's -90 is expected as 90 clockwise; any other nonzero reading is expected as -90.
    EXPECT_DOUBLE_EQ(clockwise, rotation == -90 ? 90.0 : -90.0);
}

TEST(Asset, DurationOfAudioOnlyAndMissingTracks) {
    const auto audio = Asset::make(test::movie(Movie::audioOnly));
    EXPECT_NEAR(audio->duration().seconds(), 2.0, 0.05);
    EXPECT_TRUE(audio->tracksWithMediaType(MediaType::video).empty());
    EXPECT_EQ(audio->tracksWithMediaType(MediaType::audio).size(), 1u);

    // A file with neither kind of track loads without error: having no tracks is not a load
    // failure.
    const auto neither = Asset::make(test::movie(Movie::neither));
    EXPECT_FALSE(neither->loadError());
    EXPECT_TRUE(neither->tracksWithMediaType(MediaType::video).empty());
    EXPECT_TRUE(neither->tracksWithMediaType(MediaType::audio).empty());
}

TEST(Asset, UnreadableFilesHaveNoTracksAndAnError) {
    for (Movie movie : {Movie::textFile, Movie::empty, Movie::truncatedTail}) {
        const auto asset = Asset::make(test::movie(movie));
        // Each unreadable fixture fails the same way, at opening, even the one damaged only at its
        // tail. No tracks and no valid duration remain after the failure.
        ASSERT_TRUE(asset->loadError().has_value()) << test::movie(movie);
        EXPECT_EQ(asset->loadError()->kind, media::MediaError::Kind::cannotOpen);
        EXPECT_TRUE(asset->tracks().empty());
        EXPECT_FALSE(asset->duration().isValid());
    }
    // A path with no file behind it is checked only for an error, whatever its kind.
    const auto missing = Asset::make(test::outputPath("no-such-movie.mov"));
    EXPECT_TRUE(missing->loadError().has_value());
}

}  // namespace
}  // namespace qf
