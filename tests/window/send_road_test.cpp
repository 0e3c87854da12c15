// The send road of a real window against the loopback fake service: the
// export of the selection, the logon check, the chunked upload, the service's
// processing, the tweet and the history entry; stopping at every stage; and
// every way a send can fail.

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QDesktopServices>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <nlohmann/json.hpp>

#include "platform/core/user_defaults.h"
#include "platform/qt/player/player_item.h"
#include "platform/qt/player/player_view.h"
#include "platform/qt/value_label.h"
#include "support/notification_log.h"
#include "support/python_oracle.h"
#include "support/qt/accessibility_recorder.h"
#include "support/qt/event_loop.h"
#include "support/temp_home.h"
#include "video/asset_export_session.h"
#include "window/history_file.h"
#include "window/hourglass_button.h"
#include "window/image_button.h"
#include "window/main_view_controller.h"
#include "window/main_window.h"
#include "window/send_test_support.h"
#include "window/window_controller.h"

namespace qf {
namespace {

namespace fs = std::filesystem;
using test::Movie;
using test::SendService;

// A FINALIZE answer whose processing state is failed, carrying the message the "processing that
// fails" case expects as its informative text.
const std::string processingFailed =
    R"({"media_id":1187325998846660609,"media_id_string":"1187325998846660609",)"
    R"("processing_info":{"state":"failed","progress_percent":100,)"
    R"("error":{"code":1,"name":"InvalidMedia","message":"file is invalid"}}})";

// Builds one scripted processing answer: after is the seconds the client is told to wait before
// its next STATUS, percent the progress, message an error text; nullopt leaves a field out, as in
// the final succeeded steps.
test::ProcessingStep step(std::string state, std::optional<long long> after, std::optional<long long> percent,
                          std::optional<std::string> message = std::nullopt) {
    test::ProcessingStep s;
    s.state = std::move(state);
    s.checkAfterSecs = after;
    s.progressPercent = percent;
    s.errorMessage = std::move(message);
    return s;
}

// The history file as Python's plistlib reads it: each key with its entry's
// date (seconds since 1970) and address.
nlohmann::json historyAsPythonReadsIt() {
    const auto file = History::location();
    EXPECT_TRUE(file);
    // Python loads the XML plist, reads each naive date as UTC and turns it into seconds since
    // 1970, then prints the entries as JSON keyed by movie path, which is parsed here.
    return nlohmann::json::parse(test::runPython(R"(
import datetime, json, plistlib, sys
with open(sys.argv[1], 'rb') as f:
    history = plistlib.load(f, fmt=plistlib.FMT_XML)
print(json.dumps({path: {'date': entry['date'].replace(tzinfo=datetime.timezone.utc).timestamp(),
                         'twitterUrl': entry['twitterUrl']} for path, entry in history.items()}))
)",
                                                 file->string()));
}

// Types text into widget, a key press and release for each letter.
void typeInto(QWidget* widget, const QString& text) {
    for (const QChar letter : text) {
        // Maps a letter to its key code through its upper case, for example 'h' gives 'H', which
        // is Key_A + 7, that is Key_H; only A to Z map this way, and the event's text keeps the
        // letter's own case.
        const auto key = static_cast<int>(Qt::Key_A + (letter.toUpper().unicode() - 'A'));
        // A press then a release for each letter, as a keyboard sends them, so the field and its
        // accessibility events react as to typing.
        for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
            QKeyEvent event(type, key, letter.isUpper() ? Qt::ShiftModifier : Qt::NoModifier,
                            QString(letter));
            QApplication::sendEvent(widget, &event);
        }
    }
}

// One moment of the send as the window shows it: the status line and the
// send button's fill, taken whenever the fill changes.
struct Shown {
    // The status line as shown, with its leading carriage return, or empty when none is shown.
    QString text;
    // The fill as a fraction: 0.3 here is read as 30 by a screen reader.
    float percent;
};

// The number in "<lead> N%", or none.
std::optional<int> percentIn(const QString& text, const QString& lead) {
    // Anchored match of a carriage return, the lead taken literally (its dots escaped), a space,
    // digits and a percent sign: "\rUploading video... 45%" with lead "Uploading video..." gives
    // 45; a line without the leading return gives none.
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("^\\r") + QRegularExpression::escape(lead) +
                           QStringLiteral(" (\\d+)%$"))
            .match(text);
    return match.hasMatch() ? std::optional(match.captured(1).toInt()) : std::nullopt;
}

// Every test starts with alice current and bob stored, and no history file.
class SendRoadTest : public test::SendTest {
protected:
    void SetUp() override {
        SendTest::SetUp();
        test::storeAccounts({"alice", "bob"}, "alice");
        // The error_code form makes a missing history file no error.
        std::error_code ignored;
        fs::remove(History::location().value(), ignored);
    }

    // Records what the window shows at every change of the send button's fill.
    void recordProgress(MainViewController& window) {
        // Tied to the window as context, so the connection goes when the window does; each fill
        // change records the status line shown at that moment.
        QObject::connect(window.outlets.sendButton, &HourglassButton::percentChanged, &window,
                         [this, &window](float percent) {
                             shown.push_back({window.trimMessageText->value_or(QString()), percent});
                         });
    }

    std::vector<Shown> shown;
};

TEST_F(SendRoadTest, ATrimmedMovieIsExportedUploadedTweetedAndRecorded) {
    // FINALIZE answers pending with a 2 s wait, then one STATUS answers in progress at 45% with a
    // 3 s wait and the next succeeded: two STATUS commands in all.
    SendService service([] {
        test::MediaUploadScript script;
        script.finalizeProcessing = step("pending", 2, 0);
        script.statusSteps = {step("in_progress", 3, 45), step("succeeded", std::nullopt, 100)};
        return script;
    }());
    // A link and a non-ASCII character, both of which must reach the service unchanged as the
    // status parameter.
    const QString text =
        QStringLiteral("Trimmed with Quillframe: https://example.com/a/rather/long/path?q=1 ✓");
    // Selection from 0.4 s to 1.8 s: the 1.4 s checked in the probe below.
    const auto content = windowWithMovie(Movie::hd30, text, std::pair(0.4, 1.8));
    ASSERT_EQ(content->currentTwitterAccount->screenName, "alice");
    ASSERT_TRUE(*content->canSend);
    recordProgress(*content);

    // Keep a copy of the exported file: the window deletes it once sent.
    const fs::path exportedCopy = test::TempHome::path() / "exported-copy.mp4";
    // Copies the export the moment it is reported prepared, before the send deletes it; the
    // subscription lasts as long as the test.
    const Subscription keepCopy = content->videoPrepared.observe([&](bool prepared) {
        if (prepared) fs::copy_file(*content->exportSession().outputURL, exportedCopy);
    });

    // Pressed while the export runs: the send waits for it, then goes on by itself.
    ASSERT_FALSE(*content->videoPrepared);
    // Pressed before the export ends, which puts the window into waiting rather than uploading.
    press(*content);
    EXPECT_TRUE(content->waitingToSend);
    EXPECT_FALSE(*content->notYetSent);
    EXPECT_FALSE(*content->canTweet);
    // The message can no longer be edited while the send is under way.
    EXPECT_FALSE(content->outlets.messageField->isEnabled() && !content->outlets.messageField->isReadOnly());
    // The two clock readings bracket the send, bounding the date written to the history.
    const auto before = std::chrono::system_clock::now();
    ASSERT_TRUE(runSend(*content));
    const auto after = std::chrono::system_clock::now();
    ASSERT_TRUE(sheets->shown.empty()) << sheets->shown.front().sheet.messageText.toStdString();
    EXPECT_FALSE(content->waitingToSend);

    // What reached the service, in order and signed.
    EXPECT_TRUE(service.fake.allAuthorized());
    EXPECT_EQ(service.logonChecks(), 1u);
    const std::string exported = test::readFile(exportedCopy);
    // Whole chunks of 209,715 bytes, rounded up: a 500,000-byte export gives (500,000 + 209,714) /
    // 209,715 = 3 APPEND commands.
    const std::size_t chunks = (exported.size() + 209'714) / 209'715;
    // At least two chunks, so the APPEND numbering and the reassembly cover more than a single
    // piece.
    ASSERT_GE(chunks, 2u) << "a movie of several chunks";
    std::vector<std::string> expected{"INIT"};
    for (std::size_t i = 0; i < chunks; ++i) expected.push_back("APPEND " + std::to_string(i));
    // After the appends come FINALIZE, one STATUS for each of the two scripted status steps, then
    // the tweet.
    for (const char* command : {"FINALIZE", "STATUS", "STATUS", "TWEET"}) expected.emplace_back(command);
    EXPECT_EQ(service.commands(), expected);
    // The bytes the fake service put back together are exactly the exported file.
    EXPECT_EQ(service.fake.backend().reassembled(), exported);
    const auto requests = service.fake.backend().requests();
    EXPECT_EQ(requests.back().parameters.at("status"), text.toStdString());
    EXPECT_EQ(requests.back().parameters.at("media_ids"), "710511363345354753");
    EXPECT_EQ(service.fake.backend().violations(), std::vector<std::string>{});

    // The exported selection: 1.4 s of H.264 at 1264 × 720 with its sound.
    const auto probed = test::probe(exportedCopy);
    const auto video = test::firstStream(probed, "video");
    EXPECT_EQ(video["codec_name"], "h264");
    EXPECT_EQ(video["width"], 1264);
    EXPECT_EQ(video["height"], 720);
    EXPECT_NEAR(test::number(probed["format"]["duration"]), 1.4, 0.1);
    EXPECT_EQ(test::firstStream(probed, "audio")["codec_name"], "aac");

    // The window: done, the file gone, the address kept and recorded.
    EXPECT_TRUE(*content->sent);
    EXPECT_FALSE(*content->canSend);
    EXPECT_TRUE(content->outlets.linkButton->isVisible());
    EXPECT_FALSE(content->trimMessageText->has_value());
    EXPECT_EQ(content->twitterUrl, QUrl(QString::fromStdString(test::sentMediaUrl)));
    // The export is deleted once sent, and no other exported file remains.
    EXPECT_FALSE(fs::exists(*content->exportSession().outputURL));
    EXPECT_TRUE(exportedFiles().empty());

    // Pending history writes are waited for, so Python does not read the file before the entry
    // lands.
    History::waitForPendingWrites();
    const nlohmann::json history = historyAsPythonReadsIt();
    ASSERT_EQ(history.size(), 1u);
    // Entries are keyed by the path of the movie opened, not by the path of its export.
    const auto& entry = history.at(test::movie(Movie::hd30).string());
    EXPECT_EQ(entry["twitterUrl"], test::sentMediaUrl);
    // Whole seconds, truncated: the date must fall between the second before the send and one
    // second after it ended.
    const auto seconds = [](auto time) {
        return std::chrono::duration_cast<std::chrono::seconds>(time.time_since_epoch()).count();
    };
    EXPECT_GE(entry["date"].get<double>(), static_cast<double>(seconds(before)));
    EXPECT_LE(entry["date"].get<double>(), static_cast<double>(seconds(after)) + 1);

    // The status line and the fill: the export's share, then the upload's,
    // then the wait for the service, each as its formula says, and never back.
    ASSERT_FALSE(shown.empty());
    // Checks each recorded moment for the order of the three stages and for the fill each stage's
    // formula allows.
    bool sawPreparing = false, sawUploading = false, sawWaiting = false;
    float highest = 0;
    for (const Shown& moment : shown) {
        SCOPED_TRACE(moment.text.toStdString() + " at " + std::to_string(moment.percent));
        // The fill never goes back.
        EXPECT_GE(moment.percent, highest);
        highest = std::max(highest, moment.percent);
        constexpr float slack = 1e-5f;
        // Preparing fills the first 0.3; the shown percent is rounded, so 50% allows a fill as low
        // as 0.3 × 49.5 / 100 = 0.1485.
        if (const auto n = percentIn(moment.text, QStringLiteral("Preparing video..."))) {
            // No preparing line may come once the upload has begun.
            EXPECT_FALSE(sawUploading);
            sawPreparing = true;
            // Rounded to a whole percent; the export's end fills its whole share.
            EXPECT_GE(moment.percent, 0.3f * (static_cast<float>(*n) - 0.5f) / 100 - slack);
            EXPECT_LE(moment.percent, 0.3f + slack);
        } else if (const auto m = percentIn(moment.text, QStringLiteral("Uploading video..."))) {
            EXPECT_FALSE(sawWaiting);
            sawUploading = true;
            // The upload fills from 0.3 to 0.7: 45% gives 0.3 + 0.4 × 0.45 = 0.48, allowing half a
            // percent of that share, 0.002.
            EXPECT_NEAR(moment.percent, 0.3f + 0.5f * 0.8f * static_cast<float>(*m) / 100,
                        0.5f * 0.8f * 0.005f + slack);
        } else if (moment.text == QStringLiteral("\rWaiting for Twitter to process video...")) {
            sawWaiting = true;
            // Waiting for the service fills the last share, from 0.7 to 0.8.
            EXPECT_GE(moment.percent, 0.7f - slack);
            EXPECT_LE(moment.percent, 0.8f + slack);
        } else {
            ADD_FAILURE() << "unexpected status line";
        }
    }
    EXPECT_TRUE(sawPreparing && sawUploading && sawWaiting);
    // The fill ends at 0.8, the top of the waiting share, not at 1.
    EXPECT_FLOAT_EQ(content->outlets.sendButton->percent(), 0.8f);
}

// Records the addresses the application asks the desktop to open.
class OpenedAddresses : public QObject {
    Q_OBJECT

public:
    // While the object lives, https addresses the application opens reach its open slot instead of
    // the desktop; the destructor removes the handler.
    OpenedAddresses() { QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "open"); }
    ~OpenedAddresses() override { QDesktopServices::unsetUrlHandler(QStringLiteral("https")); }
    QList<QUrl> urls;

public slots:
    void open(const QUrl& url) { urls.push_back(url); }
};

// Three transport stream variants of the counted movie, each expected to yield the same frames
// from the same selection.
TEST_F(SendRoadTest, ASelectionOfATransportStreamIsSentWithItsPicture) {
    // Each starts its picture 21 ms after its sound (the AAC priming at
    // 48 kHz), frame n at 0.0213 + n / 25 s: of the selection from 2 s to
    // 4 s, frame 49 is on show at the start, frame 98 at the last of its 50
    // frames, 3.96 s.
    for (const Movie movie : {Movie::counted, Movie::countedInterlaced, Movie::countedLate}) {
        SCOPED_TRACE(test::movie(movie).filename().string());
        SendService service;
        const auto content = windowWithMovie(movie, QStringLiteral("From the middle"), std::pair(2.0, 4.0));
        press(*content);
        ASSERT_TRUE(runSend(*content));
        ASSERT_TRUE(sheets->shown.empty()) << sheets->shown.front().sheet.informativeText.toStdString();
        EXPECT_TRUE(*content->sent);
        EXPECT_TRUE(service.tweeted());

        const fs::path sent = test::TempHome::path() / "sent.mp4";
        // The reassembled upload is written out so it can be probed and its frames read.
        std::ofstream(sent, std::ios::binary | std::ios::trunc) << service.fake.backend().reassembled();
        const nlohmann::json probed = test::probe(sent);
        EXPECT_EQ(test::firstStream(probed, "video")["codec_name"], "h264");
        // The sound must last the 2 s selected, within 25 ms, just more than the 21 ms priming
        // offset.
        EXPECT_NEAR(test::number(test::firstStream(probed, "audio")["duration"]), 2.0, 0.025);
        const std::vector<double> levels = test::bandLevels(sent);
        // Two seconds at 25 frames a second: 50 frames.
        ASSERT_EQ(levels.size(), 50u);
        EXPECT_EQ(test::countedFrame(levels.front(), 49), 49);
        EXPECT_EQ(test::countedFrame(levels.back(), 98), 98);
        windowOf(*content)->window()->closeWithoutAsking();
        test::processPendingEvents();
    }
}

TEST_F(SendRoadTest, ASharingWindowOpensTheTweetAndRecordsItInsteadOfStayingDone) {
    SendService service;
    OpenedAddresses opened;
    const auto content = newWindow();
    // Set before the movie opens, so the send ends the way a sharer's does.
    content->setIsSharer(true);
    openAndRate(*content, test::movie(Movie::noAudio));
    content->outlets.messageField->setPlainText(QStringLiteral("Shared from the editor"));
    press(*content);
    // Waits for either outcome, so a failure shows as a sheet instead of a timeout.
    ASSERT_TRUE(runUntil([&] { return !opened.urls.isEmpty() || !sheets->shown.empty(); }));

    EXPECT_TRUE(sheets->shown.empty());
    EXPECT_EQ(opened.urls, QList<QUrl>{QUrl(QString::fromStdString(test::sentMediaUrl))});
    EXPECT_TRUE(service.tweeted());
    // Not marked sent: the sharer opens the tweet and records it instead of staying done.
    EXPECT_FALSE(*content->sent);
    EXPECT_TRUE(exportedFiles().empty());
    History::waitForPendingWrites();
    const nlohmann::json history = historyAsPythonReadsIt();
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history.at(test::movie(Movie::noAudio).string())["twitterUrl"], test::sentMediaUrl);
}

// The window is back where a send starts: nothing shown of the send, the
// button empty and usable, the tweet open, the trim handles back and a fresh
// export under way.
void expectIdle(const MainViewController& window) {
    // Shared by the stop and failure tests to check the window after each of them.
    EXPECT_TRUE(*window.notYetSent);
    EXPECT_FALSE(window.waitingToSend);
    EXPECT_FALSE(*window.sent);
    EXPECT_FALSE(window.trimMessageText->has_value());
    EXPECT_FLOAT_EQ(window.outlets.sendButton->percent(), 0.0f);
    EXPECT_FALSE(window.outlets.sendButton->showsRollover());
    EXPECT_TRUE(*window.canTweet);
    EXPECT_TRUE(window.trimming);
}

// Each case stops the send at one stage and then checks that nothing was tweeted, recorded or left
// on disk.
TEST_F(SendRoadTest, StoppingAtAnyStageSendsNothingAndLeavesNoFile) {
    enum class Stage { exporting, uploading, processing, closing };
    struct Case {
        const char* name;
        Stage stage;
    };
    const Case cases[] = {
        {"during the export", Stage::exporting},
        {"during the upload", Stage::uploading},
        {"while the service processes", Stage::processing},
        {"by closing the window during the upload", Stage::closing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::atomic<bool> held{false};
        SendService service([&] {
            test::MediaUploadScript script;
            // The upload is held at segment 1 and onHold flags it; the processing case lifts the
            // hold, so the upload runs through and FINALIZE's pending answer, with its 5 s wait,
            // leaves the window waiting to check status.
            script.holdSegment = 1;
            if (c.stage == Stage::processing) script.holdSegment.reset();
            script.onHold = [&held] { held = true; };
            script.finalizeProcessing = step("pending", 5, 0);
            script.statusSteps = {step("succeeded", std::nullopt, 100)};
            return script;
        }());
        const auto content = windowWithMovie(Movie::hd30, QStringLiteral("Stop me"));
        // The first export's tag, to tell whether the stop started a fresh export.
        const std::uint64_t firstExport = content->exportSession().tag;
        // Except in the export stage, the export ends first, so the press goes straight to the
        // upload.
        if (c.stage != Stage::exporting) {
            ASSERT_TRUE(test::processEventsUntil([&] { return *content->videoPrepared; }));
        }
        const fs::path sentFile = *content->exportSession().outputURL;
        press(*content);

        // The log's length before the press, so the processing wait only looks at lines written
        // after it.
        const std::size_t checks = logLines().size();
        switch (c.stage) {
        case Stage::exporting: ASSERT_TRUE(content->waitingToSend); break;
        case Stage::uploading:
        case Stage::closing: ASSERT_TRUE(test::processEventsUntil([&] { return held.load(); })); break;
        case Stage::processing:
            // The status check logged after FINALIZE marks the window as waiting on the service.
            ASSERT_TRUE(test::processEventsUntil([&] {
                const auto lines = logLines();
                return std::any_of(
                    lines.begin() + static_cast<std::ptrdiff_t>(checks), lines.end(),
                    [](const std::string& line) { return line.starts_with("Needs status check"); });
            }));
            break;
        }

        if (c.stage == Stage::closing) {
            // A guarded pointer, so the window's deletion can be seen.
            QPointer<MainWindow> window = windowOf(*content)->window();
            window->close();
            ASSERT_EQ(sheets->shown.size(), 1u);
            // Closing during an upload asks first, and answer 0 picks stopping the upload and
            // closing.
            EXPECT_EQ(sheets->shown.back().sheet.buttons.front(), "Stop Upload and Close");
            sheets->answer(0);
            // The held request is let go only after the stop, so its late end has to be ignored.
            service.fake.backend().release();
            test::processPendingEvents();
            EXPECT_TRUE(window.isNull());
        } else {
            // A second press while sending stops the send.
            press(*content);  // stop
            service.fake.backend().release();
            expectIdle(*content);
            // The stop starts a fresh export, with a new tag.
            EXPECT_NE(content->exportSession().tag, firstExport);
            // The upload's end, which the stop brings, changes nothing more.
            const std::uint64_t fresh = content->exportSession().tag;
            // Once the fresh export is prepared its tag is unchanged, so the stopped upload's end
            // started no further export.
            ASSERT_TRUE(runUntil([&] { return *content->videoPrepared; }));
            EXPECT_EQ(content->exportSession().tag, fresh);
            expectIdle(*content);
            EXPECT_TRUE(sheets->shown.empty());
        }
        // The time any STATUS check would have waited passes: still nothing.
        time.clock->advance(std::chrono::seconds(10));
        test::processPendingEvents();
        EXPECT_FALSE(service.tweeted());
        EXPECT_FALSE(fs::exists(sentFile));
        // No send finished, so no history file was written.
        EXPECT_FALSE(fs::exists(History::location().value()));

        // Nothing exported stays behind once the window has gone.
        if (c.stage != Stage::closing) {
            windowOf(*content)->window()->closeWithoutAsking();
            test::processPendingEvents();
        }
        // Every exported file is gone once the window has closed.
        EXPECT_TRUE(exportedFiles().empty());
        sheets->shown.clear();
    }
}

TEST_F(SendRoadTest, StoppingWhileTheTweetIsPostedSaysItMayBeOnline) {
    std::atomic<bool> held{false};
    SendService service([&] {
        test::MediaUploadScript script;
        // The tweet request is held, so the stop comes once the service already has it.
        script.holdTweet = true;
        script.onHold = [&held] { held = true; };
        return script;
    }());
    const auto content = windowWithMovie(Movie::noAudio, QStringLiteral("Stopped too late"));
    ASSERT_TRUE(test::processEventsUntil([&] { return *content->videoPrepared; }));
    press(*content);
    ASSERT_TRUE(test::processEventsUntil([&] { return held.load(); }));

    press(*content);  // stop, once the service has the tweet
    service.fake.backend().release();
    ASSERT_EQ(sheets->shown.size(), 1u);
    EXPECT_EQ(sheets->shown.back().sheet.messageText,
              "The send was stopped while the tweet was being posted.");
    EXPECT_EQ(sheets->shown.back().sheet.informativeText,
              "The tweet may have been posted. Check the account before sending again.");
    // The fake service did get the tweet even though the send was stopped, which is why the sheet
    // warns it may be online.
    EXPECT_TRUE(service.tweeted());
    expectIdle(*content);
    // The stopped upload's end says nothing more.
    ASSERT_TRUE(runUntil([&] { return *content->videoPrepared; }));
    EXPECT_EQ(sheets->shown.size(), 1u);
}

TEST_F(SendRoadTest, AScreenReaderFollowsTheSend) {
    SendService service([] {
        test::MediaUploadScript script;
        script.finalizeProcessing = step("pending", 2, 0);
        script.statusSteps = {step("in_progress", 3, 45), step("succeeded", std::nullopt, 100)};
        return script;
    }());
    // Heard from the window's start: the movie opens, the selection is
    // trimmed, the tweet typed, then sent.
    test::AccessibilityRecorder events;
    // No text at first, so typing it below is heard as it happens.
    const auto content = windowWithMovie(Movie::hd30, QString(), std::pair(0.5, 1.5));
    const auto& o = content->outlets;
    o.messageField->setFocus();
    // Real key events, so the message field and the character count post their accessibility
    // events.
    typeInto(o.messageField, QStringLiteral("Heard"));
    ASSERT_EQ(o.messageField->toPlainText(), "Heard");
    ASSERT_TRUE(test::processEventsUntil([&] { return *content->videoPrepared; }));
    HourglassButton* button = o.sendButton;
    QAccessibleInterface* sendButton = QAccessible::queryAccessibleInterface(button);
    QAccessibleInterface* status = QAccessible::queryAccessibleInterface(o.trimMessage);
    ASSERT_TRUE(sendButton && status);
    ASSERT_TRUE(sendButton->valueInterface()) << "a screen reader meets the progress before the send";
    EXPECT_EQ(sendButton->valueInterface()->currentValue().toDouble(), 0.0);
    EXPECT_EQ(events.textsOf(o.characterCountField).back(), "135");

    std::vector<double> fillsRead;
    // At each fill change the value is read through the accessibility interface, on a scale from 0
    // to 100.
    QObject::connect(button, &HourglassButton::percentChanged, button, [&](float) {
        ASSERT_TRUE(sendButton->valueInterface());
        fillsRead.push_back(sendButton->valueInterface()->currentValue().toDouble());
        EXPECT_EQ(sendButton->valueInterface()->minimumValue().toDouble(), 0.0);
        EXPECT_EQ(sendButton->valueInterface()->maximumValue().toDouble(), 100.0);
    });
    press(*content);
    ASSERT_TRUE(runSend(*content));
    ASSERT_TRUE(*content->sent);

    // The send button's fill, read and announced as it grows, and 0 again
    // once sent.
    ASSERT_FALSE(fillsRead.empty());
    EXPECT_TRUE(std::is_sorted(fillsRead.begin(), fillsRead.end()));
    // The export was prepared before the press, so the first change jumps to its whole share, 30.
    EXPECT_EQ(fillsRead.front(), 30.0);
    // The last fill read is 80, the top of the waiting share.
    EXPECT_EQ(fillsRead.back(), 80.0);
    std::vector<double> announced;
    for (const QVariant& value : events.valuesOf(button)) announced.push_back(value.toDouble());
    ASSERT_FALSE(announced.empty());
    // The final announcement is the 0 of the reset; it is dropped so that std::includes, which
    // expects sorted ranges, can compare the rest.
    EXPECT_EQ(announced.back(), 0.0);
    announced.pop_back();
    EXPECT_TRUE(std::includes(announced.begin(), announced.end(), fillsRead.begin(), fillsRead.end()))
        << "a fill shown was not announced";
    ASSERT_TRUE(sendButton->valueInterface()) << "sent: the progress is still there to read";
    EXPECT_EQ(sendButton->valueInterface()->currentValue().toDouble(), 0.0);

    // The status line, announced at each change.
    const QStringList statuses = events.textsOf(o.trimMessage);
    // Status texts are announced without the leading carriage return the status line carries.
    EXPECT_TRUE(statuses.contains("Uploading video... 0%")) << statuses.join(" | ").toStdString();
    EXPECT_TRUE(statuses.contains("Waiting for Twitter to process video..."))
        << statuses.join(" | ").toStdString();
    EXPECT_EQ(statuses.back(), "");
    // Each status text comes with exactly one description change.
    EXPECT_EQ(events.of(o.trimMessage, QAccessible::DescriptionChanged).size(),
              static_cast<std::size_t>(statuses.size()));
    EXPECT_EQ(status->text(QAccessible::Name), "Status");
    EXPECT_EQ(status->text(QAccessible::Value), "");

    // The selected length was heard too, and every event of the whole road
    // was one its control has the interface for.
    EXPECT_FALSE(
        events.textsOf(o.avPlayerView->findChild<ValueLabel*>(QStringLiteral("selectedLength"))).empty());
    EXPECT_EQ(events.eventsWithoutTheirInterface(), std::vector<std::string>());
}

// Each case scripts one failure, expects one sheet with its wording, and then checks that the
// window can send again from a fresh export.
TEST_F(SendRoadTest, AFailedSendIsExplainedAndTheWindowCanSendAgain) {
    struct Case {
        const char* name;
        test::MediaUploadScript script;
        std::optional<std::pair<int, std::string>> logon;
        QString message;
        QString informative;
        std::vector<std::string> commands;
    };
    // Builds a scripted HTTP answer from a status and a body.
    const auto answer = [](int status, std::string body) {
        test::FakeHttpResponse response;
        response.status = status;
        response.body = std::move(body);
        return response;
    };
    const QString notUploaded = "The video could not be uploaded.";
    const QString mayBePosted = "The tweet may have been posted. Check the account before sending again.";
    std::vector<Case> cases;
    {
        // INIT is refused with 400, so no APPEND follows and the service's message becomes the
        // informative text.
        Case c{"a server error", {}, {}, notUploaded, "Not valid video", {"INIT"}};
        c.script.initAnswer = answer(400, R"({"errors":[{"code":324,"message":"Not valid video"}]})");
        cases.push_back(c);
    }
    {
        // Sent four times in all, after waits of 1, 2 and 4 seconds.
        Case c{"a service failing again and again",
               {},
               {},
               notUploaded,
               "Internal error",
               {"INIT", "APPEND 0", "APPEND 0", "APPEND 0", "APPEND 0"}};
        // APPEND 0 is answered 500 every time; the uploader retries three times after waits of 1,
        // 2 and 4 s, then gives up.
        c.script.failSegment = 0;
        c.script.failAnswer = answer(500, R"({"errors":[{"message":"Internal error","code":131}]})");
        cases.push_back(c);
    }
    {
        Case c{"the tweet's answer lost",
               {},
               {},
               QString::fromStdString(URLError::descriptionFor(URLError::networkConnectionLost)),
               mayBePosted,
               {"INIT", "APPEND 0", "FINALIZE", "TWEET"}};
        // The tweet reaches the service but its connection drops before the answer, so the tweet
        // may be online.
        c.script.tweetAnswer =
            test::FakeHttpResponse{.status = 200, .body = {}, .contentType = {}, .dropConnection = true};
        cases.push_back(c);
    }
    {
        // An empty commands list leaves the command sequence unchecked.
        Case c{"a duplicate status", {}, {}, "Status is a duplicate.", {}, {}};
        c.script.tweetAnswer =
            answer(403, test::readFile(test::testDataDir() / "responses" /
                                       "error_403_status_duplicate_187.issue-transcript.json"));
        cases.push_back(c);
    }
    {
        Case c{"processing that fails", {}, {}, notUploaded, "file is invalid", {}};
        c.script.finalizeAnswer = answer(200, processingFailed);
        cases.push_back(c);
    }
    {
        // INIT succeeds but gives no media id, so the upload stops after INIT.
        Case c{"an answer the uploader cannot use",
               {},
               {},
               "An error occured when trying to send this video to the server. Unexpected response",
               {},
               {"INIT"}};
        c.script.initAnswer = answer(200, R"({"no_media_id": true})");
        cases.push_back(c);
    }
    // Only the logon check fails, with 503 and an HTML body; no upload command is checked.
    cases.push_back({"a logon check the service cannot answer",
                     {},
                     std::pair(503, std::string("<html>busy</html>")),
                     "Quillframe could not check the account with Twitter.",
                     "Twitter answered with HTTP status 503.",
                     {}});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SendService service(c.script);
        if (c.logon) service.answerLogon(c.logon->first, c.logon->second);
        const auto content = windowWithMovie(Movie::noAudio, QStringLiteral("Once"));
        ASSERT_TRUE(test::processEventsUntil([&] { return *content->videoPrepared; }));
        const fs::path sentFile = *content->exportSession().outputURL;
        press(*content);
        ASSERT_TRUE(runSend(*content));

        ASSERT_EQ(sheets->shown.size(), 1u);
        const Sheet& sheet = sheets->shown.back().sheet;
        EXPECT_EQ(sheet.messageText, c.message);
        EXPECT_EQ(sheet.informativeText, c.informative);
        // The sheet is attached to this send's window.
        EXPECT_EQ(sheets->shown.back().window, windowOf(*content)->window());
        if (!c.commands.empty()) {
            EXPECT_EQ(service.commands(), c.commands);
        }
        EXPECT_FALSE(*content->sent);
        EXPECT_FALSE(fs::exists(History::location().value()));
        // Once the sheet is answered, the window can send again, a fresh export.
        sheets->answer(0);
        expectIdle(*content);
        // A failed logon check also leaves the window with no account, so it cannot send until one
        // is chosen.
        if (c.logon) {
            // The window is left without an account until one is chosen.
            EXPECT_FALSE(content->currentTwitterAccount);
            EXPECT_FALSE(*content->canSend);
        }
        EXPECT_FALSE(fs::exists(sentFile));
        // The fresh export writes to a new path.
        EXPECT_NE(*content->exportSession().outputURL, sentFile);
        windowOf(*content)->window()->closeWithoutAsking();
        test::processPendingEvents();
        sheets->shown.clear();
    }
}

// A service at an https address that sends a request on to plain http: the
// request does not follow, nothing reaches the plain address, and the window
// says why and can send again.
TEST_F(SendRoadTest, ARequestRedirectedToPlainHTTPIsRefusedAndExplained) {
    const test::ScopedTestAuthority trust;
    // Counts the requests that reach the plain server.
    std::atomic<int> inClear{0};
    test::LoopbackServer plain;
    const auto reached = [&inClear](const httplib::Request&, httplib::Response&) { ++inClear; };
    plain.server().Get(".*", reached);
    plain.server().Post(".*", reached);
    plain.start();

    const QString refused =
        QString::fromStdString(URLError::descriptionFor(URLError::secureConnectionRequired));
    struct Case {
        const char* what;
        const char* method;
        std::string path;
        QString message;
        QString informative;
    };
    const Case cases[] = {
        {"the logon check", "GET", "/1.1/account/settings.json",
         "Quillframe could not check the account with Twitter.", refused},
        {"the upload", "POST", "/1.1/media/upload.json", refused, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The fake service is served over https here, so that a redirect to plain http can be
        // tried.
        SendService service({}, {"alice", "bob"}, test::LoopbackServer::Scheme::https);
        // The chosen request is answered with 307, pointing at the same path on the plain server.
        service.fake.service().route(
            c.method, c.path,
            [to = plain.url(c.path)](const test::RecordedRequest&, httplib::Response& response) {
                response.status = 307;
                response.set_header("Location", to);
            });
        const auto content = windowWithMovie(Movie::noAudio, QStringLiteral("Not in clear text"));
        ASSERT_TRUE(test::processEventsUntil([&] { return *content->videoPrepared; }));
        press(*content);
        ASSERT_TRUE(runSend(*content));

        ASSERT_EQ(sheets->shown.size(), 1u);
        EXPECT_EQ(sheets->shown.back().sheet.messageText, c.message);
        EXPECT_EQ(sheets->shown.back().sheet.informativeText, c.informative);
        // No request followed the redirect.
        EXPECT_EQ(inClear.load(), 0);
        // No upload command was recorded: the refusal came before any reached the service.
        EXPECT_TRUE(service.commands().empty());
        EXPECT_FALSE(*content->sent);
        sheets->answer(0);
        expectIdle(*content);
        windowOf(*content)->window()->closeWithoutAsking();
        test::processPendingEvents();
        sheets->shown.clear();
    }
}

}  // namespace
}  // namespace qf

#include "send_road_test.moc"
