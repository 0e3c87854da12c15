/*
 * Tests the pure export helpers: the frame size from a movie's dimensions and orientation, the bit
 * rate chosen from the selection's length and three stored defaults, the selection clamped between
 * 1 and 140 seconds, and the temporary output path. makeExportSettings is checked as the one call
 * that combines size, selection and defaults into the frame size, bit rate and video and audio
 * settings. Each case prints its inputs on failure, so a broken rule shows which size, length or
 * fixture it came from.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <ostream>

#include "platform/core/instance_folder.h"
#include "support/temp_home.h"
#include "video/export_settings.h"
#include "video/movie_fixtures.h"

namespace qf {

// How gtest shows a frame size in a failure.
void PrintTo(const FrameSize& size, std::ostream* out) { *out << size.width << "x" << size.height; }

namespace {

using media::AffineTransform;
using media::MediaTime;
using test::Movie;

// Source size in display units, the number of clockwise quarter turns to apply, and the frame size
// expected after the limits.
struct SizeCase {
    double width, height;
    int quarterTurns;
    int expectedWidth, expectedHeight;
};

TEST(ExportFrameSize, FollowsTheServiceLimitsInUnitsOf16) {
    const SizeCase cases[] = {
        {1920, 1080, 0, 1264, 720},  // 120×68 → 80×45.33 → 79.41×45 → 79×45
        {1280, 720, 0, 1280, 720},
        {3840, 2160, 0, 1280, 720},
        {640, 480, 0, 640, 480},
        {720, 720, 0, 720, 720},
        {1440, 1080, 0, 960, 720},
        {854, 480, 0, 848, 480},
        {853, 480, 0, 848, 480},     // anamorphic 720×480 as displayed
        {1920, 1080, 1, 416, 720},   // a quarter turn clockwise
        {1920, 1080, 3, 416, 720},   // and counter-clockwise
        {1920, 1080, 2, 1264, 720},  // upside down keeps its shape
        {4000, 100, 0, 96, 32},
        // Every side is at least 32 pixels: the plain rule gives 16×48 and 0×0.
        {100, 4000, 0, 32, 96},
        {48, 4800, 0, 32, 96},
        {4, 4, 0, 32, 32},
        {20, 10, 0, 32, 32},
    };
    for (const auto& c : cases) {
        // The transform turns the source about its own size. An odd number of turns makes it
        // display tall, which the expected sizes reflect.
        const auto transform = AffineTransform::quarterTurns(c.quarterTurns, {c.width, c.height});
        const std::optional<FrameSize> found = exportFrameSize({c.width, c.height}, transform);
        ASSERT_TRUE(found) << c.width << "x" << c.height;
        const FrameSize size = *found;
        EXPECT_EQ(size, (FrameSize{c.expectedWidth, c.expectedHeight}))
            << c.width << "x" << c.height << " turned " << c.quarterTurns << " gave " << size.width << "x"
            << size.height;
        // Every result, whatever the case, must be at least 32 on each side and a multiple of 16.
        EXPECT_GE(size.width, 32);
        EXPECT_GE(size.height, 32);
        EXPECT_EQ(size.width % 16, 0);
        EXPECT_EQ(size.height % 16, 0);
    }
}

TEST(ExportFrameSize, UnknownDimensionsGiveNoFrameRatherThanDivideByZero) {
    // Zero, negative, NaN and infinite dimensions must all give no frame size.
    for (const media::Size dimensions :
         {media::Size{0, 0}, media::Size{0, 720}, media::Size{1280, 0}, media::Size{-5, 10},
          media::Size{std::nan(""), 10}, media::Size{INFINITY, 720}}) {
        EXPECT_FALSE(exportFrameSize(dimensions, std::nullopt))
            << dimensions.width << "x" << dimensions.height;
    }
    // A missing transform means no turn, so 1920×1080 gives the same 1264×720 as zero quarter
    // turns.
    EXPECT_EQ(exportFrameSize({1920, 1080}, std::nullopt), (FrameSize{1264, 720}));
}

TEST(ExportBitRate, ChoosesTheKeyByLengthWithEdgesAt15And60Seconds) {
    // The three values stand for the short, middle and long selections, in that order.
    const BitRateDefaults set{111, 222, 333};
    const std::map<double, std::int32_t> cases = {
        {0.0, 111},  {14.9, 111}, {15.0, 222},  {30.0, 222},
        {60.0, 222}, {60.1, 333}, {140.0, 333}, {-1.0, 333},
    };
    for (const auto& [seconds, expected] : cases) {
        EXPECT_EQ(exportBitRate(seconds, set), expected) << seconds;
    }
    // A NaN length fails every comparison and also ends on the long key.
    EXPECT_EQ(exportBitRate(std::nan(""), set), 333);
}

TEST(ExportBitRate, UnsetOrUnusableKeysUseTheBuiltInRates) {
    const BitRateDefaults unset{};
    EXPECT_EQ(exportBitRate(5, unset), 3500000);
    EXPECT_EQ(exportBitRate(15, unset), 2700000);
    EXPECT_EQ(exportBitRate(61, unset), 2000000);
    // A negative value, one past the int32 range (2^40) and zero are all unusable. Each length
    // then falls back to its built-in rate: 3.5, 2.7 or 2.0 Mbit/s.
    const BitRateDefaults outOfRange{-1, std::int64_t{1} << 40, 0};
    EXPECT_EQ(exportBitRate(5, outOfRange), 3500000);
    EXPECT_EQ(exportBitRate(20, outOfRange), 2700000);
}

TEST(ExportBitRate, ReadsTheThreeUserDefaultsKeys) {
    const std::map<std::string, std::int64_t> stored = {
        {"bitRate15", 4000000}, {"bitRate1560", 3000000}, {"bitRate60", 1000000}};
    // The reader answers 0 for a key it does not hold, which the built-in rates treat as unset.
    const BitRateDefaults read = BitRateDefaults::read([&](std::string_view key) {
        const auto found = stored.find(std::string(key));
        return found == stored.end() ? 0 : found->second;
    });
    EXPECT_EQ(read.bitRate15, 4000000);
    EXPECT_EQ(read.bitRate1560, 3000000);
    EXPECT_EQ(read.bitRate60, 1000000);
}

struct RangeCase {
    const char* name;
    // A missing point becomes an invalid MediaTime in the loop below.
    std::optional<double> start, end;
    double duration;
    double expectedStart, expectedLength;
};

TEST(ExportTimeRange, KeepsTheSelectionBetweenOneAnd140Seconds) {
    const RangeCase cases[] = {
        {"ordinary", 2.0, 12.0, 20.0, 2.0, 10.0},
        {"too long", 10.0, 210.0, 300.0, 10.0, 140.0},
        {"short mid-movie", 5.0, 5.4, 20.0, 5.0, 1.0},
        {"short at the end", 19.6, 20.0, 20.0, 19.0, 1.0},
        {"unset points", std::nullopt, std::nullopt, 30.0, 0.0, 30.0},
        {"unset end", 4.0, std::nullopt, 30.0, 4.0, 26.0},
        {"whole long movie", std::nullopt, std::nullopt, 300.0, 0.0, 140.0},
        {"movie under a second", std::nullopt, std::nullopt, 0.5, 0.0, 1.0},
        {"negative start", -3.0, 5.0, 20.0, 0.0, 5.0},
        {"exactly 140", 0.0, 140.0, 200.0, 0.0, 140.0},
    };
    for (const auto& c : cases) {
        const MediaTime start =
            c.start ? MediaTime::makeWithSeconds(*c.start, 600) : MediaTime::invalidTime();
        const MediaTime end = c.end ? MediaTime::makeWithSeconds(*c.end, 600) : MediaTime::invalidTime();
        // Points use timescale 600 and the duration uses 1000000, so the helper must compare times
        // of different scales.
        const auto range = exportTimeRange(start, end, MediaTime::makeWithSeconds(c.duration, 1000000));
        EXPECT_NEAR(range.start.seconds(), c.expectedStart, 1e-6) << c.name;
        EXPECT_NEAR(range.duration.seconds(), c.expectedLength, 1e-6) << c.name;
        // No case may start before 0.
        EXPECT_GE(range.start.seconds(), 0.0) << c.name;
    }
}

TEST(ExportSettings, OnePreparationFromSizeSelectionAndDefaults) {
    const auto asset = media::Asset::make(test::movie(Movie::hd30));
    const media::MediaTimeRange range{MediaTime::makeWithSeconds(10, 600),
                                      MediaTime::makeWithSeconds(30, 600)};
    const ExportSettings settings =
        makeExportSettings(*asset, {1920, 1080}, range, BitRateDefaults{0, 2500000, 0});
    EXPECT_EQ(settings.frameSize, (FrameSize{1264, 720}));
    EXPECT_EQ(settings.bitRate, 2500000);
    // The video settings carry the frame size as floats and the bit rate as the compression's
    // average rate.
    EXPECT_EQ(settings.videoSettings.width, 1264.0f);
    EXPECT_EQ(settings.videoSettings.height, 720.0f);
    EXPECT_EQ(settings.videoSettings.compressionProperties.averageBitRate, 2500000);
    EXPECT_EQ(settings.audioSettings.sampleRate, 44100u);
    EXPECT_EQ(settings.timeRange.start, range.start);
}

TEST(ExportSettings, FrameSizeComesFromTheFirstVideoTrackUntilThePlayerKnowsIt) {
    struct Case {
        Movie movie;
        // A player size of {} means the size comes from the movie's first video track.
        media::Size playerSize;  // zero: not known yet
        std::optional<FrameSize> expected;
    };
    const Case cases[] = {
        // Stored 320×180, shown upright as a phone recorded it.
        {Movie::rotatedPhone, {}, FrameSize{176, 320}},
        {Movie::rotatedPhone, {320, 180}, FrameSize{176, 320}},
        {Movie::legacy, {}, FrameSize{320, 240}},  // 4:3
        // 720×480 pixels at 32:27 show as 853×480.
        {Movie::anamorphic, {}, FrameSize{848, 480}},
        {Movie::hd30, {}, FrameSize{1264, 720}},
        {Movie::tall, {}, FrameSize{32, 96}},
        // No video track: no frame at all.
        {Movie::audioOnly, {}, std::nullopt},
        {Movie::neither, {}, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto asset = media::Asset::make(test::movie(c.movie));
        const auto range =
            exportTimeRange(MediaTime::invalidTime(), MediaTime::invalidTime(), asset->duration());
        const ExportSettings settings = makeExportSettings(*asset, c.playerSize, range, BitRateDefaults{});
        const auto name = test::movie(c.movie).filename().string();
        EXPECT_EQ(settings.frameSize, c.expected) << name << " with the player at " << c.playerSize.width;
        // With no frame expected, the video settings must match a default FrameSize.
        const FrameSize frame = c.expected.value_or(FrameSize{});
        EXPECT_EQ(settings.videoSettings.width, static_cast<float>(frame.width)) << name;
        EXPECT_EQ(settings.videoSettings.height, static_cast<float>(frame.height)) << name;
        // Audio settings are filled in at 44100 Hz whether or not the movie has audio.
        EXPECT_EQ(settings.audioSettings.sampleRate, 44100u) << name;
    }
}

// In this instance's own folder of the application's temporary folder.
TEST(ExportOutputURL, IsANewMP4InTheApplicationsTemporaryFolder) {
    const auto first = exportOutputURL();
    const auto second = exportOutputURL();
    ASSERT_TRUE(first && second);
    // Each call must give a new path.
    EXPECT_NE(*first, *second);
    EXPECT_EQ(first->extension(), ".mp4");
    EXPECT_EQ(first->parent_path(), instanceTemporaryDirectory());
    EXPECT_EQ(second->parent_path(), first->parent_path());
    // The folder above the instance folder must sit under the test home's runtime folder.
    EXPECT_EQ(first->parent_path().parent_path(),
              test::TempHome::path() / "runtime" / "com.brindlewick.quillframe");
    // The file name without its extension must be 36 characters.
    EXPECT_EQ(first->stem().string().size(), 36u);
    // Only a path is returned; no file is created at it.
    EXPECT_FALSE(std::filesystem::exists(*first));
}

}  // namespace
}  // namespace qf
