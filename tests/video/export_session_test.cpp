// Exports of real movies, checked with ffprobe and the ffmpeg command line.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <sched.h>
#include <sys/types.h>

#include "video/export_runner.h"
#include "video/movie_fixtures.h"

namespace qf {
namespace {

using media::MediaTime;
using media::MediaTimeRange;
using test::Movie;

using test::Exported;
using test::exportMovie;
using test::number;
using test::rate;
using test::seconds;

// Checks a delegate's progress record: the list must be non-empty, every value must lie in 0…1,
// and no value may fall below the one before it. The first value must be exactly 0 and the last
// must be above 0.9, so a run that never starts or stops early fails.
void expectProgressRisesWithinRange(const std::vector<float>& progress) {
    ASSERT_FALSE(progress.empty());
    for (std::size_t i = 0; i < progress.size(); ++i) {
        EXPECT_GE(progress[i], 0.0f);
        EXPECT_LE(progress[i], 1.0f);
        if (i > 0) {
            EXPECT_GE(progress[i], progress[i - 1]);
        }
    }
    EXPECT_EQ(progress.front(), 0.0f);
    EXPECT_GT(progress.back(), 0.9f);
}

// Every video and audio setting the window hands over, as ffprobe reads it
// from the encoded file (the key-frame interval has a test of its own).
TEST(ExportSession, HDMovieForTheService) {
    // The two seconds argument gives a start and a length. At 30 fps, 0 to 2 s means 60 frames, 60
    // progress calls and a duration of about 2 s, as checked below.
    const Exported e = exportMovie(Movie::hd30, seconds(0, 2), "hd30.mp4");
    ASSERT_TRUE(e.outcome.ended);
    // Both ASSERTs here stop the test before any stream is read. The failure message is only
    // streamed, and only shown, when a failure is present.
    ASSERT_FALSE(e.outcome.failure) << e.outcome.failure->message;
    EXPECT_EQ(e.outcome.completions, 1);

    // The probe result is read as JSON. A missing stream comes back as something that is not an
    // object, so the ASSERT stops the test before indexing into it.
    const auto video = test::firstStream(e.probed, "video");
    ASSERT_TRUE(video.is_object());
    EXPECT_EQ(video["codec_name"], "h264");
    EXPECT_EQ(video["profile"], "Main");
    EXPECT_EQ(video["level"], 31);
    EXPECT_EQ(video["pix_fmt"], "yuv420p");
    EXPECT_EQ(video["width"], 1264);
    EXPECT_EQ(video["height"], 720);
    // ffprobe may leave out sample_aspect_ratio, so a missing value counts as square pixels.
    EXPECT_EQ(video.value("sample_aspect_ratio", "1:1"), "1:1");
    EXPECT_DOUBLE_EQ(rate(video["r_frame_rate"]), 30.0);
    EXPECT_EQ(number(video["nb_frames"]), 60);
    // Average bit rate for a selection under 15 s: 3.5 Mbit/s, within what
    // two seconds of rate control allow.
    EXPECT_NEAR(number(video["bit_rate"]), 3500000, 3500000 * 0.4);

    const auto audio = test::firstStream(e.probed, "audio");
    ASSERT_TRUE(audio.is_object());
    EXPECT_EQ(audio["codec_name"], "aac");
    EXPECT_EQ(audio["profile"], "LC");
    EXPECT_EQ(audio["sample_rate"], "44100");
    EXPECT_EQ(audio["channels"], 2);
    // ±20 % of 128 kbit/s accepts 102.4 to 153.6 kbit/s.
    EXPECT_NEAR(number(audio["bit_rate"]), 128000, 128000 * 0.2);

    EXPECT_NEAR(number(e.probed["format"]["duration"]), 2.0, 0.1);
    // The file's top-level boxes are compared by their positions in this list. The "moov" iterator
    // must come before the "mdat" iterator for the index to be written first.
    const auto boxes = test::topLevelBoxes(e.file);
    const auto moov = std::find(boxes.begin(), boxes.end(), "moov");
    const auto mdat = std::find(boxes.begin(), boxes.end(), "mdat");
    ASSERT_NE(moov, boxes.end());
    ASSERT_NE(mdat, boxes.end());
    EXPECT_LT(moov, mdat) << "the index must come before the media data";

    expectProgressRisesWithinRange(e.progress);
    // There is one progress call per video frame, so 2 s at 30 fps gives 60 calls.
    EXPECT_EQ(e.progress.size(), 60u);
    EXPECT_FALSE(e.progressOnMainThread) << "progress is reported on the export's own queue";
}

TEST(ExportSession, CapsTheFrameRateAt40) {
    // The 60 fps fixture over 2 s must come out at 40 fps, which is 80 frames. The ±1 frame
    // tolerance allows for rounding at the cut.
    const Exported e = exportMovie(Movie::fps60, seconds(0, 2), "fps60.mp4");
    ASSERT_FALSE(e.outcome.failure) << e.outcome.failure->message;
    const auto video = test::firstStream(e.probed, "video");
    EXPECT_DOUBLE_EQ(rate(video["r_frame_rate"]), 40.0);
    EXPECT_NEAR(number(video["nb_frames"]), 80, 1);
    EXPECT_EQ(video["width"], 320);
    EXPECT_EQ(video["height"], 240);
}

TEST(ExportSession, TurnsRotatedMoviesUpright) {
    struct Case {
        Movie movie;
        int width, height;
    };
    // The stored picture is red on the left, blue on the right.
    const Case cases[] = {
        {Movie::rotated, 176, 320}, {Movie::rotatedPhone, 176, 320}, {Movie::rotatedHalf, 320, 176}};
    for (const auto& c : cases) {
        // The fixture's file name labels each case's messages and keeps each case's output file
        // apart.
        const auto name = test::movie(c.movie).filename().string();
        const Exported e = exportMovie(c.movie, seconds(0, 1), "upright-" + name);
        ASSERT_FALSE(e.outcome.failure) << e.outcome.failure->message;
        const auto video = test::firstStream(e.probed, "video");
        EXPECT_EQ(video["width"], c.width) << name;
        EXPECT_EQ(video["height"], c.height) << name;
        EXPECT_FALSE(video.contains("side_data_list")) << "the output must need no rotation: " << name;

        // ffmpeg turns the source by its display matrix; ours must look the
        // same, quadrant by quadrant.
        const auto expected = test::firstFrame(test::movie(c.movie), c.width, c.height);
        const auto actual = test::firstFrame(e.file, c.width, c.height);
        // firstFrame gives packed 3-byte pixels, so a 176×320 frame must hold 176 × 320 × 3 =
        // 168960 bytes.
        ASSERT_EQ(actual.pixels.size(), static_cast<std::size_t>(c.width * c.height * 3)) << name;
        const int w = c.width;
        const int h = c.height;
        const int m = 8;  // stay clear of the seam
        // Each entry is {left, top, right, bottom} of one quadrant, inset by m on every side. For
        // 176×320 the top-left quadrant is {8, 8, 80, 152}.
        const std::array<std::array<int, 4>, 4> quadrants{{{m, m, w / 2 - m, h / 2 - m},
                                                           {w / 2 + m, m, w - m, h / 2 - m},
                                                           {m, h / 2 + m, w / 2 - m, h - m},
                                                           {w / 2 + m, h / 2 + m, w - m, h - m}}};
        double spread = 0;
        for (const auto& q : quadrants) {
            const auto want = expected.mean(q[0], q[1], q[2], q[3]);
            const auto got = actual.mean(q[0], q[1], q[2], q[3]);
            // spread is the widest gap between any quadrant's first channel in the reference frame
            // and the top-left quadrant's. It is checked after the loop, so a fixture whose halves
            // look alike cannot pass by matching trivially.
            spread = std::max(spread, std::abs(want[0] - expected.mean(quadrants[0][0], quadrants[0][1],
                                                                       quadrants[0][2], quadrants[0][3])[0]));
            for (std::size_t ch = 0; ch < 3; ++ch) {
                // Each channel of the export's quadrant mean may differ from ffmpeg's own upright
                // rendering by at most 20 levels.
                EXPECT_NEAR(got[ch], want[ch], 20)
                    << name << " quadrant " << q[0] << "," << q[1] << " channel " << ch;
            }
        }
        EXPECT_GT(spread, 150) << "the fixture's halves must differ in " << name;
    }
}

TEST(ExportSession, AnamorphicPixelsBecomeSquare) {
    const Exported e = exportMovie(Movie::anamorphic, seconds(0, 1), "anamorphic.mp4", false);
    ASSERT_FALSE(e.outcome.failure) << e.outcome.failure->message;
    const auto video = test::firstStream(e.probed, "video");
    EXPECT_EQ(video["width"], 848);
    EXPECT_EQ(video["height"], 480);
    EXPECT_EQ(video.value("sample_aspect_ratio", "1:1"), "1:1");
    EXPECT_FALSE(test::firstStream(e.probed, "audio").is_object());
}

TEST(ExportSession, TallMovieKeepsEverySideAtLeast32Pixels) {
    // The tall fixture must come out at 32×96, with neither side under 32 pixels.
    const Exported e = exportMovie(Movie::tall, seconds(0, 1), "tall.mp4");
    ASSERT_FALSE(e.outcome.failure) << e.outcome.failure->message;
    const auto video = test::firstStream(e.probed, "video");
    EXPECT_EQ(video["width"], 32);
    EXPECT_EQ(video["height"], 96);
}

TEST(ExportSession, CutsFrameAccuratelyInEveryContainer) {
    struct Case {
        Movie movie;
        double start;
    };
    // The fixtures' luma is 16 + 7 × frame (mod 220), so a frame names
    // itself. The MPEG-TS video starts 21 ms after its audio (the AAC
    // priming), so there the frame showing at 3.5 s is frame 104.
    const Case cases[] = {
        {Movie::rampTS, 3.5}, {Movie::rampTS, 7.0}, {Movie::rampMP4, 3.51}, {Movie::rampMP4, 5.9}};
    int index = 0;
    for (const auto& c : cases) {
        // The fixture's own video start time is read so that the expected frame accounts for a
        // video track that does not begin at 0.
        const auto asset = media::Asset::make(test::movie(c.movie));
        const double videoStart =
            asset->tracksWithMediaType(media::MediaType::video)[0].timeRange.start.seconds();
        // Frame index is (cut − video start) × 30, rounded down. For MPEG-TS at 3.5 s with a 0.021
        // s start, that is 3.479 × 30 = 104.37, so frame 104. The 1e-6 keeps an exact product such
        // as 5.9 × 30 = 177 from landing at 176.999… and flooring one frame short.
        const int frame = static_cast<int>(std::floor((c.start - videoStart) * 30 + 1e-6));
        const Exported e =
            exportMovie(c.movie, seconds(c.start, 2), "cut" + std::to_string(index++) + ".mp4");
        ASSERT_FALSE(e.outcome.failure) << e.outcome.failure->message;
        // The ffmpeg command line reads the picture back as full-range grey.
        const double expectedGrey = ((frame * 7) % 220) * 255.0 / 219.0;
        // Only the first decoded picture is compared. A cut that starts one frame early or late
        // differs by 7 levels, well outside the ±3 tolerance.
        EXPECT_NEAR(test::firstFrameLuma(e.file), expectedGrey, 3.0)
            << test::movie(c.movie) << " at " << c.start << ": frame " << frame;
        EXPECT_NEAR(number(e.probed["format"]["duration"]), 2.0, 0.08);
        const auto video = test::firstStream(e.probed, "video");
        EXPECT_NEAR(number(video["nb_frames"]), 60, 1);
        const auto audio = test::firstStream(e.probed, "audio");
        ASSERT_TRUE(audio.is_object());
        // The audio duration is checked on its own, so a video cut that is right cannot hide audio
        // that runs long or short.
        EXPECT_NEAR(number(audio["duration"]), 2.0, 0.05);
    }
}

TEST(ExportSession, AStreamStartingInsideAGroupOfPicturesExportsFromItsFirstKeyFrame) {
    const Exported e = exportMovie(Movie::rampTSCut, seconds(0, 3), "ts-cut.mp4");
    ASSERT_FALSE(e.outcome.failure) << e.outcome.failure->message;
    const auto video = test::firstStream(e.probed, "video");
    ASSERT_TRUE(video.is_object());
    // More than 30 frames must come out of the 3 s selection, even though the decodable pictures
    // start partway in.
    EXPECT_GT(number(video["nb_frames"]), 30);
    // The first picture out is the stream's first key frame: source frame 60
    // of the ramp (key frames every 60 frames), grey (60 × 7 mod 220) read back full-range.
    EXPECT_NEAR(test::firstFrameLuma(e.file), 200 * 255.0 / 219.0, 3.0);
}

TEST(ExportSession, KeyFramesAreAtMost250FramesApart) {
    // A picture that moves without a scene cut: no key frame but the first is
    // needed, so the interval alone places the others.
    const Exported e = exportMovie(Movie::steady, seconds(0, 10), "keyframes.mp4");
    ASSERT_FALSE(e.outcome.failure) << e.outcome.failure->message;
    const auto packets = test::videoPackets(e.file);
    // 10 s at 30 fps gives 300 video packets. The first must be a key frame, since every later
    // frame depends on one.
    ASSERT_EQ(packets.size(), 300u);
    ASSERT_TRUE(packets.front().key);
    double lastKey = packets.front().time;
    int keys = 0;
    for (const auto& packet : packets) {
        if (packet.key) {
            // Consecutive key frames may be at most 250 frames apart: 250 / 30 ≈ 8.33 s, plus a
            // millisecond for timestamp rounding.
            EXPECT_LE(packet.time - lastKey, 250.0 / 30.0 + 1e-3);
            lastKey = packet.time;
            ++keys;
        }
    }
    // The tail after the last key frame is held to the same limit, so an interval that ends
    // without a closing key frame still counts.
    EXPECT_LE(packets.back().time - lastKey, 250.0 / 30.0 + 1e-3);
    EXPECT_GE(keys, 2) << "300 frames need a second key frame";
    // Over ten seconds the rate control settles near 3.5 Mbit/s at most;
    // this small picture needs far less, so only the ceiling is checked.
    EXPECT_LT(number(test::firstStream(e.probed, "video")["bit_rate"]), 3500000 * 1.2);
}

TEST(ExportSession, ExportsWhatTracksThereAre) {
    const Exported noAudio = exportMovie(Movie::noAudio, seconds(0, 1), "noaudio.mp4");
    ASSERT_FALSE(noAudio.outcome.failure) << noAudio.outcome.failure->message;
    EXPECT_TRUE(test::firstStream(noAudio.probed, "video").is_object());
    EXPECT_FALSE(test::firstStream(noAudio.probed, "audio").is_object());

    const Exported audioOnly = exportMovie(Movie::audioOnly, seconds(0, 2), "audioonly.mp4");
    ASSERT_FALSE(audioOnly.outcome.failure) << audioOnly.outcome.failure->message;
    EXPECT_EQ(audioOnly.outcome.completions, 1);
    EXPECT_FALSE(test::firstStream(audioOnly.probed, "video").is_object());
    const auto audio = test::firstStream(audioOnly.probed, "audio");
    ASSERT_TRUE(audio.is_object());
    EXPECT_EQ(audio["sample_rate"], "44100");
    EXPECT_EQ(audio["channels"], 2);
    EXPECT_NEAR(number(audio["duration"]), 2.0, 0.05);
    // The audio-only export must finish with exactly one completion yet record no progress at all.
    EXPECT_TRUE(audioOnly.progress.empty()) << "only video samples report progress";

    // Starting at 0.5 s with a 1 s length and audio left out, the file must last about 1 s and
    // hold no audio stream.
    const Exported muted = exportMovie(Movie::fps60, seconds(0.5, 1), "muted.mp4", false);
    ASSERT_FALSE(muted.outcome.failure) << muted.outcome.failure->message;
    EXPECT_FALSE(test::firstStream(muted.probed, "audio").is_object());
    EXPECT_NEAR(number(muted.probed["format"]["duration"]), 1.0, 0.06);
}

TEST(ExportSession, DefaultRangeAndNoTargetExportTheWholeMovieAtItsOwnSize) {
    // No time range and no target size are set here, so the session works out both from the movie.
    auto session = AssetExportSession::make(media::Asset::make(test::movie(Movie::noAudio)));
    session->outputFileType = media::FileType::quickTimeMovie;
    session->shouldOptimizeForNetworkUse = false;
    session->metadata = {{"title", "Quillframe test"}};
    auto recorder = std::make_shared<test::ProgressRecorder>();
    session->setDelegate(recorder);
    const auto out = test::outputPath("defaults.mov");
    const auto outcome = test::exportAndWait(session, out);
    ASSERT_FALSE(outcome.failure) << outcome.failure->message;
    const auto probed = test::probe(out);
    // ffprobe lists the names a demuxer answers to, separated by commas. The QuickTime output must
    // be read by the one whose list starts with "mov".
    EXPECT_EQ(probed["format"]["format_name"].get<std::string>().find("mov"), 0u);
    const auto video = test::firstStream(probed, "video");
    EXPECT_EQ(video["width"], 320);
    EXPECT_EQ(video["height"], 240);
    // The no-audio fixture is 320×240 at 30 frames for one second, so the whole movie gives 30
    // frames.
    EXPECT_EQ(number(video["nb_frames"]), 30);
    EXPECT_EQ(probed["format"]["tags"].value("title", ""), "Quillframe test");
    const auto boxes = test::topLevelBoxes(out);
    // Here the index box must come after the media data, the reverse of the check in the first
    // test.
    EXPECT_GT(std::find(boxes.begin(), boxes.end(), "moov"), std::find(boxes.begin(), boxes.end(), "mdat"))
        << "not optimised for network use: the index stays at the end";
    // Progress is measured against the whole movie.
    expectProgressRisesWithinRange(recorder->values());
}

TEST(ExportSession, ProgressMovesWithoutADelegate) {
    auto session = AssetExportSession::make(media::Asset::make(test::movie(Movie::noAudio)));
    test::configureForService(*session, seconds(0, 1));
    // Before the export starts, progress must read exactly 0.
    EXPECT_EQ(session->progress(), 0.0f);
    test::CompletionProbe probe;
    std::atomic<float> atTheEnd{-1.0f};
    auto record = probe.handler();
    const auto out = test::outputPath("no-delegate.mp4");
    // The completion handler captures the session by reference and reads its progress from inside
    // the handler. That is the last value the session reports before it is reset.
    session->exportAsynchronously(out, [&atTheEnd, &session, record](const auto& failure) {
        // atTheEnd starts at −1, so a handler that never runs fails the check that the value is
        // above 0.9.
        atTheEnd = session->progress();
        record(failure);
    });
    const auto outcome = probe.wait();
    ASSERT_TRUE(outcome.ended);
    ASSERT_FALSE(outcome.failure) << outcome.failure->message;
    EXPECT_GT(atTheEnd.load(), 0.9f);
    EXPECT_LE(atTheEnd.load(), 1.0f);
    // After the completion, waitUntilReset must report the session back in its starting state.
    EXPECT_TRUE(test::waitUntilReset(session.get()));
}

// A thread of this process: its name and whether it runs at the background
// priority (nice 10 at least).
struct ThreadState {
    // The thread id is taken from the task directory's name, not from the stat text.
    pid_t id = 0;
    std::string name;
    bool background = false;
};

std::vector<ThreadState> threadsOfThisProcess() {
    std::vector<ThreadState> threads;
    // Under Linux, /proc/self/task holds one directory per thread of the process, each with its
    // own stat file.
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream stat(entry.path() / "stat");
        const std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        const std::size_t open = text.find('(');
        // The name sits between the first '(' and the last ')'. A search from the end keeps a name
        // that itself contains ')' whole.
        const std::size_t close = text.rfind(')');
        if (open == std::string::npos || close == std::string::npos) continue;
        ThreadState thread;
        thread.id = std::stoi(entry.path().filename().string());
        thread.name = text.substr(open + 1, close - open - 1);
        // After the name: state is field 3, nice field 19, policy field 41.
        std::istringstream fields(text.substr(close + 2));
        std::vector<std::string> values{std::istream_iterator<std::string>(fields), {}};
        // Field 41 would be values[38], so a line with fewer than 39 values is skipped rather than
        // half-read.
        if (values.size() < 39) continue;
        thread.background = std::stoi(values[16]) >= 10;
        threads.push_back(std::move(thread));
    }
    return threads;
}

// The export works in the background: its queues, and the threads that its
// decoders and its encoder start, so that it never takes the processor from
// the player.
TEST(ExportSession, EveryThreadOfTheExportRunsInTheBackground) {
    // ThreadSanitizer's runtime starts a thread of its own as the process
    // starts its first: one made here puts it among the threads before.
    std::thread([] {}).join();
    std::set<pid_t> before;
    for (const ThreadState& thread : threadsOfThisProcess()) before.insert(thread.id);
    auto session = AssetExportSession::make(media::Asset::make(test::movie(Movie::hd30)));
    test::configureForService(*session, seconds(0, 2));
    auto recorder = std::make_shared<test::ProgressRecorder>();
    std::vector<ThreadState> during;
    std::atomic<bool> looked{false};
    // The session's queue, halfway through the export.
    recorder->hook = [&](float progress) {
        // The hook runs on the session's queue. exchange lets only the first call at or past
        // halfway take the snapshot, so the queue's own thread is in it. during is read only after
        // exportAndWait returns.
        if (progress >= 0.5f && !looked.exchange(true)) during = threadsOfThisProcess();
    };
    session->setDelegate(recorder);
    const test::ExportOutcome outcome = test::exportAndWait(session, test::outputPath("background.mp4"));
    ASSERT_TRUE(outcome.ended);
    ASSERT_FALSE(outcome.failure) << outcome.failure->message;
    // If progress never reached 0.5, during would be empty and the loop below would prove nothing.
    ASSERT_TRUE(looked.load());
    int started = 0;
    for (const ThreadState& thread : during) {
        // The ordinary pool's workers may grow meanwhile; they serve others.
        if (before.contains(thread.id) || thread.name == "qf-dispatch" || thread.name == "qf-scheduler")
            continue;
        ++started;
        // background means nice 10 or higher, as read from field 19.
        EXPECT_TRUE(thread.background) << thread.name << " (" << thread.id << ")";
    }
    // At least the export's queue and the encoder's and the decoder's threads.
    EXPECT_GE(started, 3);
}

TEST(ExportSession, MixesEveryAudioTrackToStereo44100) {
    auto asset = media::Asset::make(test::movie(Movie::twoAudioTracks));
    const auto audioTracks = asset->tracksWithMediaType(media::MediaType::audio);
    ASSERT_EQ(audioTracks.size(), 2u);
    // The first track is silent: a mix of the first track alone would be too.
    for (const float volume : {1.0f, 0.0f}) {
        auto session = AssetExportSession::make(asset);
        test::configureForService(*session, seconds(0, 2));
        if (volume == 0.0f) {
            // The mix names the second track by its trackID. The first track gets no entry and
            // keeps its own volume.
            session->audioMix = media::AudioMix{{{audioTracks[1].trackID, 0.0f}}};
        }
        // Both passes write the same path, and each pass probes its own result before the next
        // pass overwrites it.
        const auto out = test::outputPath("mix.mp4");
        const auto outcome = test::exportAndWait(session, out);
        ASSERT_FALSE(outcome.failure) << outcome.failure->message;
        const auto probed = test::probe(out);
        int audioStreams = 0;
        for (const auto& stream : probed["streams"]) {
            audioStreams += stream["codec_type"] == "audio" ? 1 : 0;
        }
        // Two source tracks must come out as one mixed audio stream, not two.
        EXPECT_EQ(audioStreams, 1);
        const auto audio = test::firstStream(probed, "audio");
        EXPECT_EQ(audio["sample_rate"], "44100");
        EXPECT_EQ(audio["channels"], 2);
        EXPECT_NEAR(number(audio["duration"]), 2.0, 0.05);
        const double rms = test::audioRMS(out);
        if (volume == 1.0f) {
            EXPECT_GT(rms, 0.05) << "the sine of the second track must be heard";
        } else {
            EXPECT_LT(rms, 0.01) << "a track mixed at volume 0 must be silent";
        }
    }
}

TEST(ExportSession, NothingToExportFailsAtOnce) {
    for (const bool includeAudio : {true, false}) {
        // Either way nothing is left to export. With audio included, the fixture has no tracks at
        // all. With audio left out, the audio-only fixture has nothing left.
        const Movie movie = includeAudio ? Movie::neither : Movie::audioOnly;
        auto session = AssetExportSession::make(media::Asset::make(test::movie(movie)));
        test::configureForService(*session, seconds(0, 1));
        session->includeAudio = includeAudio;
        test::CompletionProbe probe;
        const auto out = test::outputPath(std::string("nothing-") + (includeAudio ? "1" : "2") + ".mp4");
        session->exportAsynchronously(out, probe.handler());
        // Ended before exportAsynchronously returned.
        ASSERT_EQ(probe.calls(), 1);
        const auto outcome = probe.wait();
        ASSERT_TRUE(outcome.failure.has_value());
        EXPECT_EQ(outcome.failure->kind, media::MediaError::Kind::nothingToExport);
        // A failure this early must not leave an output file behind.
        EXPECT_FALSE(std::filesystem::exists(out));
        EXPECT_TRUE(test::waitUntilReset(session.get()));
        // Cancelling after the export has ended must not call the completion handler again
        // (checked on the next line).
        session->cancelExport();
        EXPECT_EQ(probe.calls(), 1);
    }
}

}  // namespace
}  // namespace qf
