// The thumbnail generator: the key frame at or before each time, in MPEG-4
// and MPEG-TS, upright at the asked height (checked against the ffmpeg
// command line's rendering), pictures shared within a group of pictures,
// failures, and cancellation.

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/dispatch.h"
#include "video/media/thumbnail_generator.h"
#include "video/movie_fixtures.h"

namespace qf {
namespace {

using media::MediaTime;
using media::Thumbnail;
using test::Movie;

struct Generated {
    std::vector<Thumbnail> thumbnails;  // by index
    std::optional<std::optional<media::MediaError>> end;
    int deliveries = 0;
};

Generated generate(Movie movie, const std::vector<double>& seconds, int height) {
    std::vector<MediaTime> times;
    for (double s : seconds) times.push_back(MediaTime::makeWithSeconds(s, 600));
    Generated generated;
    generated.thumbnails.resize(times.size());
    auto generator = media::ThumbnailGenerator::start(
        test::movie(movie), times, height, DispatchQueue::main(),
        [&](const Thumbnail& thumbnail) {
            EXPECT_TRUE(isMainThread());
            EXPECT_FALSE(generated.end.has_value()) << "a picture after the end";
            generated.thumbnails.at(thumbnail.index) = thumbnail;
            ++generated.deliveries;
        },
        [&](const std::optional<media::MediaError>& failure) { generated.end = failure; });
    EXPECT_TRUE(RunLoop::runUntil([&] { return generated.end.has_value(); }, std::chrono::seconds(30)));
    return generated;
}

// Mean R, G, B of the rectangle [left, right) × [top, bottom).
std::array<double, 3> mean(const Thumbnail& t, int left, int top, int right, int bottom) {
    std::array<double, 3> sum{};
    for (int y = top; y < bottom; ++y) {
        for (int x = left; x < right; ++x) {
            const std::size_t at = (static_cast<std::size_t>(y) * static_cast<std::size_t>(t.width) +
                                    static_cast<std::size_t>(x)) *
                                   4;
            for (std::size_t c = 0; c < 3; ++c) sum[c] += (*t.rgba)[at + c];
        }
    }
    const double count = static_cast<double>(right - left) * (bottom - top);
    for (double& c : sum) c /= count;
    return sum;
}

std::array<double, 3> middle(const Thumbnail& t) {
    return mean(t, t.width / 4, t.height / 4, 3 * t.width / 4, 3 * t.height / 4);
}

std::string text(const std::array<double, 3>& c) {
    return std::to_string(c[0]) + "," + std::to_string(c[1]) + "," + std::to_string(c[2]);
}

bool near(const std::array<double, 3>& a, const std::array<double, 3>& b, double tolerance) {
    for (std::size_t i = 0; i < 3; ++i) {
        if (std::abs(a[i] - b[i]) > tolerance) return false;
    }
    return true;
}

// The ramps' grey of frame n, full range: luma 16 + 7n mod 220.
double rampGrey(int frame) { return (static_cast<double>((7 * frame) % 220)) * 255.0 / 219.0; }

TEST(ThumbnailGenerator, EachTimeShowsTheKeyFrameAtOrBeforeIt) {
    // A key frame at each second: red, lime, blue, white. B-frames put each
    // key frame's decoding a little before its showing: just before a key
    // frame shows, the one before it is still the picture.
    constexpr std::array<double, 3> red{255, 0, 0}, lime{0, 255, 0}, blue{0, 0, 255}, white{255, 255, 255};
    struct Case {
        double seconds;
        std::array<double, 3> colour;
        double keyFrame;
    };
    const Case cases[] = {
        {0.0, red, 0},   {0.5, red, 0},    {1.0, lime, 1}, {1.9, lime, 1}, {2.5, blue, 2},
        {3.5, white, 3}, {60.0, white, 3}, {-4.0, red, 0}, {0.97, red, 0}, {2.99, blue, 2},
    };
    std::vector<double> seconds;
    for (const Case& c : cases) seconds.push_back(c.seconds);
    const Generated generated = generate(Movie::colourSteps, seconds, 40);
    ASSERT_TRUE(generated.end.has_value());
    EXPECT_FALSE(generated.end->has_value()) << (*generated.end)->description();
    ASSERT_EQ(generated.deliveries, static_cast<int>(std::size(cases)));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].seconds);
        const Thumbnail& t = generated.thumbnails[i];
        EXPECT_EQ(t.index, i);
        ASSERT_TRUE(t.rgba);
        // 320 × 180 at 40 pixels high.
        EXPECT_EQ(t.width, 71);
        EXPECT_EQ(t.height, 40);
        ASSERT_EQ(t.rgba->size(), 71u * 40u * 4u);
        EXPECT_NEAR(t.time.seconds(), cases[i].keyFrame, 1e-3);
        EXPECT_TRUE(near(middle(t), cases[i].colour, 12)) << text(middle(t));
        EXPECT_EQ((*t.rgba)[3], 255) << "opaque";
    }
    // Times in one group of pictures share its picture.
    EXPECT_EQ(generated.thumbnails[0].rgba, generated.thumbnails[1].rgba);
    EXPECT_EQ(generated.thumbnails[2].rgba, generated.thumbnails[3].rgba);
    EXPECT_NE(generated.thumbnails[1].rgba, generated.thumbnails[2].rgba);
}

TEST(ThumbnailGenerator, TransportStreamsFindTheirKeyFramesToo) {
    // Key frames every 2 s; the transport stream's seeks land late and are
    // retried further back. The cut one starts inside a group of pictures:
    // its first picture is the first key frame's.
    struct Case {
        Movie movie;
        double seconds;
        int frame;
    };
    const Case cases[] = {
        {Movie::rampTS, 0.5, 0},   {Movie::rampTS, 2.5, 60},    {Movie::rampTS, 5.0, 120},
        {Movie::rampTS, 9.9, 240}, {Movie::rampTSCut, 0.0, 60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(test::movie(c.movie).filename().string() + " at " + std::to_string(c.seconds));
        const Generated generated = generate(c.movie, {c.seconds}, 30);
        ASSERT_TRUE(generated.end.has_value());
        EXPECT_FALSE(generated.end->has_value());
        const Thumbnail& t = generated.thumbnails[0];
        ASSERT_TRUE(t.rgba);
        EXPECT_EQ(t.width, 40);  // 160 × 120
        const double grey = rampGrey(c.frame);
        EXPECT_TRUE(near(middle(t), {grey, grey, grey}, 6)) << text(middle(t)) << " for " << grey;
    }
}

TEST(ThumbnailGenerator, PicturesStandUprightAtTheDisplayedAspect) {
    // Compared with the ffmpeg command line's upright rendering of the first
    // frame at the same size, half by half.
    struct Case {
        Movie movie;
        int width;
    };
    const Case cases[] = {
        {Movie::rotated, 27}, {Movie::rotatedPhone, 27}, {Movie::rotatedHalf, 85}, {Movie::anamorphic, 85}};
    for (const Case& c : cases) {
        SCOPED_TRACE(test::movie(c.movie).filename().string());
        const Generated generated = generate(c.movie, {0.0}, 48);
        ASSERT_TRUE(generated.end.has_value());
        const Thumbnail& t = generated.thumbnails[0];
        ASSERT_TRUE(t.rgba);
        EXPECT_EQ(t.width, c.width);
        EXPECT_EQ(t.height, 48);
        const test::RGBFrame upright = test::firstFrame(test::movie(c.movie), t.width, t.height);
        const int w = t.width;
        const int h = t.height;
        const std::array<std::array<int, 4>, 4> halves{
            {{0, 0, w, h / 2}, {0, h / 2, w, h}, {0, 0, w / 2, h}, {w / 2, 0, w, h}}};
        for (const auto& half : halves) {
            // Clear of the seam between the colours.
            const int l = half[0] + 3, top = half[1] + 3, r = half[2] - 3, b = half[3] - 3;
            const auto drawn = mean(t, l, top, r, b);
            const auto expected = upright.mean(l, top, r, b);
            EXPECT_TRUE(near(drawn, expected, 14))
                << "made " << text(drawn) << " where ffmpeg shows " << text(expected);
        }
    }
}

TEST(ThumbnailGenerator, MoviesWithoutPicturesEndWithTheirFailure) {
    struct Case {
        Movie movie;
        media::MediaError::Kind kind;
    };
    const Case cases[] = {{Movie::textFile, media::MediaError::Kind::cannotOpen},
                          {Movie::empty, media::MediaError::Kind::cannotOpen},
                          {Movie::soundOnly, media::MediaError::Kind::unsupported},
                          {Movie::undecodable, media::MediaError::Kind::unsupported}};
    for (const Case& c : cases) {
        SCOPED_TRACE(test::movie(c.movie).filename().string());
        const Generated generated = generate(c.movie, {0.0, 0.5, 1.0}, 40);
        ASSERT_TRUE(generated.end.has_value());
        ASSERT_TRUE(generated.end->has_value());
        EXPECT_EQ((*generated.end)->kind, c.kind) << (*generated.end)->description();
        EXPECT_EQ(generated.deliveries, 0);
    }
}

TEST(ThumbnailGenerator, CancelledWorkDeliversNothingMore) {
    // Many times, so that the work is under way when it is cancelled: at
    // once, after the first picture, and by letting the generator go.
    std::vector<MediaTime> times;
    for (int i = 0; i < 200; ++i) times.push_back(MediaTime::makeWithSeconds(i * 0.05, 600));
    for (int after : {0, 1, -1}) {
        SCOPED_TRACE(after);
        int deliveries = 0;
        bool ended = false;
        std::unique_ptr<media::ThumbnailGenerator> generator;
        generator = media::ThumbnailGenerator::start(
            test::movie(Movie::rampMP4), times, 40, DispatchQueue::main(),
            [&](const Thumbnail&) {
                ++deliveries;
                if (deliveries != after) return;
                generator->cancel();
            },
            [&](const std::optional<media::MediaError>&) { ended = true; });
        if (after == 0) generator->cancel();
        if (after == -1) generator.reset();
        if (after == 1) {
            ASSERT_TRUE(RunLoop::runUntil([&] { return deliveries > 0; }));
        }
        const int seen = deliveries;
        // Whatever the workers still queue is dropped.
        RunLoop::runUntil([] { return false; }, std::chrono::milliseconds(300));
        EXPECT_EQ(deliveries, seen);
        EXPECT_FALSE(ended);
        generator.reset();
    }
}

}  // namespace
}  // namespace qf
