// The player with generated movies: it becomes ready with the movie's
// duration and displayed size, and unreadable or damaged movies fail.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "platform/qt/player/player_fixture.h"
#include "support/qt/event_loop.h"
#include "support/temp_home.h"
#include "video/media/av_util.h"
#include "video/movie_fixtures.h"

namespace qf {
namespace {

using test::Movie;

struct ReadyCase {
    Movie movie;
    double width;
    double height;
    bool hasVideo;
};

double probedDuration(const std::filesystem::path& file) {
    return std::stod(test::probe(file)["format"]["duration"].get<std::string>());
}

TEST(PlayerLoading, BecomesReadyWithDurationAndDisplayedSize) {
    const ReadyCase cases[] = {
        {Movie::rotated, 180, 320, true},       // stored 320×180, turned a quarter
        {Movie::rotatedPhone, 180, 320, true},  // turned the other way
        {Movie::rotatedHalf, 320, 180, true},
        {Movie::anamorphic, 853, 480, true},  // 720×480 with pixels 32:27
        {Movie::noAudio, 320, 240, true},
        {Movie::rampTS, 160, 120, true},  // MPEG-TS that starts at 1.4 s
        {Movie::short09, 64, 48, true},   // 0.9 s: too short to send, not to play
        {Movie::audioOnly, 0, 0, false},
    };
    for (const ReadyCase& c : cases) {
        const auto& file = test::movie(c.movie);
        SCOPED_TRACE(file.filename().string());
        test::LoadedMovie loaded = test::loadMovie(file);
        ASSERT_EQ(loaded.player->status().get(), PlayerStatus::readyToPlay)
            << (loaded.player->error() ? loaded.player->error()->description() : "");
        EXPECT_EQ(loaded.item->status().get(), PlayerStatus::readyToPlay);
        EXPECT_FALSE(loaded.player->error().has_value());
        EXPECT_NEAR(loaded.item->duration().seconds(), probedDuration(file), 0.01);
        EXPECT_EQ(loaded.item->hasVideo(), c.hasVideo);
        EXPECT_NEAR(loaded.item->presentationSize().width, c.width, 1.0);
        EXPECT_NEAR(loaded.item->presentationSize().height, c.height, 1.0);
        EXPECT_FALSE(loaded.player->playing().get()) << "a new player waits paused";
    }
}

TEST(PlayerLoading, TimesCountFromTheContainersStart) {
    // The transport stream's clock starts at 1.4 s with its sound; its first
    // picture comes 21.3 ms later. Player times, like the exporter's, count
    // from the container's start.
    const auto& file = test::movie(Movie::rampTS);
    const auto probed = test::probe(file);
    const double start = std::stod(probed["format"]["start_time"].get<std::string>());
    const double videoStart = std::stod(test::firstStream(probed, "video")["start_time"].get<std::string>());
    ASSERT_GT(start, 1.0);

    test::LoadedMovie loaded = test::loadMovie(file);
    ASSERT_TRUE(test::isReady(*loaded.player));
    EXPECT_NEAR(loaded.item->firstFrameTime().seconds(), videoStart - start, 1e-4);
    EXPECT_LE(loaded.player->currentTime().get().seconds(), videoStart - start + 1e-6)
        << "a new player stands at the start";
    EXPECT_EQ(loaded.item->frames().frameDuration(), media::MediaTime::make(1, 30));
}

struct FailureCase {
    std::filesystem::path file;
    media::MediaError::Kind kind;
};

TEST(PlayerLoading, UnreadableFilesFail) {
    const FailureCase cases[] = {
        {test::movie(Movie::textFile), media::MediaError::Kind::cannotOpen},
        {test::movie(Movie::empty), media::MediaError::Kind::cannotOpen},
        {test::movie(Movie::truncatedTail), media::MediaError::Kind::cannotOpen},  // no index
        {test::movie(Movie::neither), media::MediaError::Kind::unsupported},       // timed text only
        {test::TempHome::path() / "missing.mov", media::MediaError::Kind::cannotOpen},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.file.filename().string());
        test::LoadedMovie loaded = test::loadMovie(c.file);
        EXPECT_EQ(loaded.player->status().get(), PlayerStatus::failed);
        EXPECT_EQ(loaded.item->status().get(), PlayerStatus::failed);
        ASSERT_TRUE(loaded.player->error().has_value());
        EXPECT_EQ(loaded.player->error()->kind, c.kind) << loaded.player->error()->description();
        EXPECT_FALSE(loaded.player->error()->message.empty());
        EXPECT_FALSE(loaded.view->canBeginTrimming());
        // A failed player refuses seeks at once.
        EXPECT_FALSE(test::seekAndWait(*loaded.player, 0.5));
    }
}

TEST(PlayerLoading, DamagedDataFailsThePlayerWhenItIsReached) {
    // The index is whole, so the movie opens and shows its first picture;
    // the noise in its middle third fails it once playback gets there.
    test::LoadedMovie loaded = test::loadMovie(test::movie(Movie::corrupt));
    ASSERT_TRUE(test::isReady(*loaded.player));
    std::vector<PlayerStatus> seen;
    const Subscription watch =
        loaded.player->status().observe([&](PlayerStatus status) { seen.push_back(status); });
    loaded.player->play();
    ASSERT_TRUE(
        test::processEventsUntil([&] { return loaded.player->status().get() == PlayerStatus::failed; }));
    EXPECT_EQ(seen, std::vector<PlayerStatus>{PlayerStatus::failed})
        << "one notification, straight to failed";
    EXPECT_EQ(loaded.item->status().get(), PlayerStatus::failed);
    ASSERT_TRUE(loaded.player->error().has_value());
    EXPECT_EQ(loaded.player->error()->kind, media::MediaError::Kind::decodeFailed);
}

TEST(PlayerLoading, APlayerMadeToWaitForItsRendererStartsTheVideoOnIt) {
    // A view made after its player (as a window makes its view while the
    // engine opens the movie) gets the picture either way; a player made to
    // wait for its renderer starts the video on it instead of on no output,
    // which has to be restarted once the renderer comes.
    struct Case {
        const char* name;
        Player::VideoStart start;
        std::int64_t restarts;
    };
    const Case cases[] = {
        {"at once", Player::VideoStart::atOnce, 1},
        {"with its renderer", Player::VideoStart::withRenderer, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto item = PlayerItem::make(test::movie(Movie::noAudio));
        const auto player = Player::make(item, c.start);
        if (c.start == Player::VideoStart::atOnce) {
            // The engine has opened the movie and started its video on no output.
            ASSERT_EQ(test::waitForStatus(*player), PlayerStatus::readyToPlay);
        } else {
            // Opened, the movie waits: the player is not ready before its
            // video may start, whatever the item has read meanwhile.
            ASSERT_TRUE(test::processEventsUntil([&] { return player->waitsToStartVideo(); }));
            ASSERT_TRUE(test::processEventsUntil([&] { return item->asset() != nullptr; }));
            EXPECT_EQ(player->status().get(), PlayerStatus::unknown);
        }
        PlayerView view(nullptr, PlayerView::Rendering::software);
        view.resize(320, 240);
        view.show();
        view.setPlayer(player);
        EXPECT_FALSE(player->waitsToStartVideo());
        ASSERT_EQ(test::waitForStatus(*player), PlayerStatus::readyToPlay);
        EXPECT_TRUE(test::processEventsUntil([&] { return view.hasPicture().get(); }));
        EXPECT_EQ(player->statistics().videoRestarts, c.restarts);
    }
}

// What the process writes to standard error while work runs.
std::string standardErrorDuring(const std::function<void()>& work) {
    const std::filesystem::path file = test::TempHome::path() / "stderr.txt";
    std::fflush(stderr);
    const int saved = ::dup(STDERR_FILENO);
    const int capture = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ::dup2(capture, STDERR_FILENO);
    ::close(capture);
    work();
    std::fflush(stderr);
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    std::ifstream in(file);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(PlayerLoading, FFmpegKeepsItsOwnLogOnceAnEngineHasStarted) {
    // The engine would take FFmpeg's log over for the whole process; the
    // player gives it back, so FFmpeg reports a movie it cannot open as it
    // does on its own, on standard error.
    test::LoadedMovie loaded = test::loadMovie(test::movie(Movie::noAudio));
    ASSERT_TRUE(test::isReady(*loaded.player));
    const std::string written =
        standardErrorDuring([] { EXPECT_FALSE(media::openInput(test::movie(Movie::truncatedTail)).ok()); });
    EXPECT_NE(written.find("moov atom not found"), std::string::npos) << written;
}

TEST(PlayerLoading, MovieWithoutSoundDevicePlaysSilently) {
    // The tests run with no sound device: the player plays on without one,
    // its clock moving in real time, muted or not.
    test::LoadedMovie loaded = test::loadMovie(test::movie(Movie::rampTS));
    ASSERT_TRUE(test::isReady(*loaded.player));
    loaded.player->setMuted(true);
    EXPECT_TRUE(loaded.player->isMuted());
    const std::uint64_t before = loaded.view->presentedFrameCount();
    loaded.player->play();
    ASSERT_TRUE(test::processEventsUntil([&] { return loaded.player->currentTime().get().seconds() > 0.5; }));
    EXPECT_TRUE(loaded.player->playing().get());
    EXPECT_GT(loaded.view->presentedFrameCount(), before + 5);
    loaded.player->pause();
    ASSERT_TRUE(test::processEventsUntil([&] { return !loaded.player->playing().get(); }));
    EXPECT_EQ(loaded.player->status().get(), PlayerStatus::readyToPlay);
}

}  // namespace
}  // namespace qf
