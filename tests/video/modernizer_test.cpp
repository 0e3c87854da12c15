#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>
#include <mutex>

#include "platform/core/locations.h"
#include "support/temp_home.h"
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
    Modernizer::modernizeUrl(source, [&](const std::optional<std::filesystem::path>& converted) {
        std::lock_guard lock(mutex);
        result = converted;
        ended = true;
        done.notify_all();
    });
    std::unique_lock lock(mutex);
    EXPECT_TRUE(done.wait_for(lock, std::chrono::seconds(240), [&] { return ended; }));
    return result;
}

// A QuickTime movie whose video codec no decoder knows: Motion JPEG with its
// sample description renamed.
std::filesystem::path undecodableMovie() {
    auto file = test::TempHome::path() / "undecodable.mov";
    const auto result = test::run("ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=s=64x48:r=5:d=1 -c:v mjpeg " +
                                  test::quoted(file));
    EXPECT_EQ(result.status, 0);
    std::string bytes = test::readFile(file);
    const auto stsd = bytes.find("stsd");
    const auto tag = bytes.find("jpeg", stsd);
    EXPECT_NE(tag, std::string::npos);
    bytes.replace(tag, 4, "QFZZ");
    std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return file;
}

TEST(Modernizer, OnlyMoviesWithoutADecoderNeedConverting) {
    EXPECT_FALSE(Modernizer::urlNeedsModernizing(test::movie(Movie::legacy)));
    EXPECT_FALSE(Modernizer::urlNeedsModernizing(test::movie(Movie::noAudio)));
    EXPECT_FALSE(Modernizer::urlNeedsModernizing(test::movie(Movie::audioOnly)));
    EXPECT_FALSE(Modernizer::urlNeedsModernizing(test::movie(Movie::textFile)));
    EXPECT_TRUE(Modernizer::urlNeedsModernizing(undecodableMovie()));
}

TEST(Modernizer, ConvertsALegacyMovieToANewH264FileEachTime) {
    const auto first = modernizeAndWait(test::movie(Movie::legacy));
    const auto second = modernizeAndWait(test::movie(Movie::legacy));
    ASSERT_TRUE(first && second);
    EXPECT_NE(*first, *second);
    const auto container = applicationGroupContainer();
    ASSERT_TRUE(container);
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
    EXPECT_FALSE(modernizeAndWait(test::movie(Movie::textFile)).has_value());
    EXPECT_FALSE(modernizeAndWait(undecodableMovie()).has_value());
}

}  // namespace
}  // namespace qf
