/*
 * Tests Modernizer's decision on which movies need converting, and the conversion itself.
 * modernizeAndWait turns the callback-based modernizeUrl into a blocking call through a mutex, a
 * condition variable and a flag. The converted files are then checked with ffprobe for codec and
 * picture size, and checked for the folder they land in.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "platform/core/locations.h"
#include "video/asset_export_session.h"
#include "video/modernizer.h"
#include "video/movie_fixtures.h"

namespace qf {
namespace {

using test::Movie;

std::optional<std::filesystem::path> modernizeAndWait(const std::filesystem::path& source) {
    std::mutex mutex;
    std::condition_variable done;
    bool ended = false;
    std::optional<std::filesystem::path> result;
    // The callback sets result and ended under the mutex, so the waiting thread sees both
    // together.
    Modernizer::modernizeUrl(source, [&](const std::optional<std::filesystem::path>& converted) {
        std::lock_guard lock(mutex);
        result = converted;
        ended = true;
        done.notify_all();
    });
    std::unique_lock lock(mutex);
    // The predicate also covers a callback that runs before the wait begins, since ended is then
    // already true. After 240 s the expectation fails and result stays empty.
    EXPECT_TRUE(done.wait_for(lock, std::chrono::seconds(240), [&] { return ended; }));
    return result;
}

// Every decodable input answers false, audio-only and plain text included; only the undecodable
// movie answers true.
TEST(Modernizer, OnlyMoviesWithoutADecoderNeedConverting) {
    EXPECT_FALSE(Modernizer::urlNeedsModernizing(test::movie(Movie::legacy)));
    EXPECT_FALSE(Modernizer::urlNeedsModernizing(test::movie(Movie::noAudio)));
    // Containers whose header does not name every codec are read further.
    EXPECT_FALSE(Modernizer::urlNeedsModernizing(test::movie(Movie::rampTS)));
    EXPECT_FALSE(Modernizer::urlNeedsModernizing(test::movie(Movie::aviRepeatFrame)));
    EXPECT_FALSE(Modernizer::urlNeedsModernizing(test::movie(Movie::audioOnly)));
    EXPECT_FALSE(Modernizer::urlNeedsModernizing(test::movie(Movie::textFile)));
    EXPECT_TRUE(Modernizer::urlNeedsModernizing(test::movie(Movie::undecodable)));
}

TEST(Modernizer, ConvertsALegacyMovieToANewH264FileEachTime) {
    const auto first = modernizeAndWait(test::movie(Movie::legacy));
    const auto second = modernizeAndWait(test::movie(Movie::legacy));
    ASSERT_TRUE(first && second);
    // Converting the same source twice must produce two distinct files.
    EXPECT_NE(*first, *second);
    const auto container = applicationGroupContainer();
    ASSERT_TRUE(container);
    // Both outputs must sit directly in the application group container as .mp4 files with an
    // H.264 stream of 320×240.
    for (const auto& file : {*first, *second}) {
        EXPECT_EQ(file.parent_path(), *container);
        EXPECT_EQ(file.extension(), ".mp4");
        const auto video = test::firstStream(test::probe(file), "video");
        ASSERT_TRUE(video.is_object());
        EXPECT_EQ(video["codec_name"], "h264");
        EXPECT_EQ(video["width"], 320);
        EXPECT_EQ(video["height"], 240);
    }
}

TEST(Modernizer, AFailedConversionGivesNoFile) {
    // Both a text file and an undecodable movie end with the callback receiving no path.
    EXPECT_FALSE(modernizeAndWait(test::movie(Movie::textFile)).has_value());
    EXPECT_FALSE(modernizeAndWait(test::movie(Movie::undecodable)).has_value());
}

}  // namespace
}  // namespace qf
