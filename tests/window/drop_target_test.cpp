/*
 * Checks how a window's view handles drags and drops: which carried URLs it accepts, which file it
 * opens, and what it refuses. dragEnters and drops build real Qt events with the fixture's shared
 * mime data and send them straight to the view, reporting whether the view accepted them. Accepted
 * drops open the movie at its own path. Text files, audio-only movies, remote URLs, pipes, devices
 * and sharer windows are refused, and a pipe must be refused without being opened.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>

#include <fstream>
#include <memory>

#include "platform/core/file_url.h"
#include "support/named_pipe.h"
#include "support/qt/event_loop.h"
#include "support/temp_home.h"
#include "video/movie_fixtures.h"
#include "window/main_view.h"
#include "window/main_view_controller.h"
#include "window/window_controller.h"
#include "window/window_test_support.h"

namespace qf {
namespace {

namespace fs = std::filesystem;
using test::Movie;

class DropTargetTest : public test::WindowTest {
protected:
    // Paths become file URLs through QFile::decodeName, so the path's bytes are decoded the way Qt
    // reads local names.
    static QList<QUrl> urls(std::initializer_list<fs::path> files) {
        QList<QUrl> list;
        for (const fs::path& file : files) list << QUrl::fromLocalFile(QFile::decodeName(file.c_str()));
        return list;
    }

    // Sends a drag carrying urls into the window's view; true when accepted.
    bool dragEnters(MainViewController& content, const QList<QUrl>& carried) {
        // The event points at mime_, so the data is held by the fixture rather than by a temporary
        // inside this call.
        mime_.setUrls(carried);
        QDragEnterEvent event(QPoint(10, 10), Qt::CopyAction, &mime_, Qt::LeftButton, Qt::NoModifier);
        // sendEvent delivers the event synchronously, so whether it was accepted is known as soon
        // as the call returns.
        QApplication::sendEvent(content.outlets.mainView, &event);
        return event.isAccepted();
    }
    bool drops(MainViewController& content, const QList<QUrl>& carried) {
        mime_.setUrls(carried);
        QDropEvent event(QPointF(10, 10), Qt::CopyAction, &mime_, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(content.outlets.mainView, &event);
        return event.isAccepted();
    }

    // Rewrites the same file on each call; its text content makes it something other than a movie.
    fs::path textFile() {
        fs::path file = test::TempHome::path() / "notes.txt";
        std::ofstream(file) << "not a movie\n";
        return file;
    }

private:
    QMimeData mime_;
};

TEST_F(DropTargetTest, AMovieIsOpenedAsItIs) {
    const auto content = newWindow();
    const fs::path movie = test::movie(Movie::noAudio);
    EXPECT_TRUE(dragEnters(*content, urls({movie})));
    EXPECT_TRUE(drops(*content, urls({movie})));
    // The dropped path itself is opened. The movie is not copied, and it still exists afterwards.
    EXPECT_EQ(content->sourceUrl(), movie);
    EXPECT_FALSE(content->tempUrl());  // never a temporary file
    // Once a movie is open, the window is no longer available for another one.
    EXPECT_FALSE(content->available());
    EXPECT_TRUE(fs::exists(movie));
}

TEST_F(DropTargetTest, OtherFilesAreRefusedWhenTheyEnter) {
    const auto content = newWindow();
    // Refused: a text file, a movie with only audio, a remote URL, and a drag with no URLs at all.
    EXPECT_FALSE(dragEnters(*content, urls({textFile()})));
    EXPECT_FALSE(dragEnters(*content, urls({test::movie(Movie::audioOnly)})));
    EXPECT_FALSE(dragEnters(*content, {QUrl("https://example.com/movie.mp4")}));
    EXPECT_FALSE(dragEnters(*content, {}));
    EXPECT_FALSE(drops(*content, urls({textFile()})));
    EXPECT_TRUE(content->available());
}

// A pipe or a device is refused when it enters, without being read: opening
// the pipe would wait for a writer, and the window would stop answering.
TEST_F(DropTargetTest, APipeOrADeviceIsRefusedWhenItEnters) {
    const fs::path folder = test::freshFolder("drops/special");
    const test::NamedPipe pipe(folder / "clip.mov");
    // A link with a movie-like name leads to a device, so a check on the name alone would let it
    // through.
    fs::create_symlink("/dev/zero", folder / "zero.mov");
    const auto content = newWindow();
    for (const fs::path& file : {pipe.path(), folder / "zero.mov", fs::path("/dev/zero")}) {
        EXPECT_FALSE(dragEnters(*content, urls({file}))) << file;
        EXPECT_FALSE(drops(*content, urls({file}))) << file;
    }
    EXPECT_TRUE(content->available());
    // Proves the pipe was never opened for reading.
    EXPECT_FALSE(pipe.readerCame());
}

TEST_F(DropTargetTest, TheFirstMovieOfADropIsOpened) {
    const auto content = newWindow();
    const fs::path movie = test::movie(Movie::rampMP4);
    // The text file is skipped and the first movie is opened; the later movie is ignored.
    const auto carried = urls({textFile(), movie, test::movie(Movie::noAudio)});
    EXPECT_TRUE(dragEnters(*content, carried));
    EXPECT_TRUE(drops(*content, carried));
    EXPECT_EQ(content->sourceUrl(), movie);
}

// A file manager carries a name that is not UTF-8 (Latin-1 "café") as its
// bytes percent-encoded in a file URL; the window opens that very file.
TEST_F(DropTargetTest, AMovieWhoseNameIsNotUTF8IsOpenedByItsBytes) {
    const fs::path folder = test::freshFolder("drops");
    // The name is tried both with and without an extension.
    for (const char* name : {"caf\xe9.mov", "caf\xe9"}) {
        SCOPED_TRACE(name);
        const fs::path movie = folder / name;
        fs::copy_file(test::movie(Movie::noAudio), movie);
        // fileURLForPath percent-encodes the raw bytes, and fromEncoded keeps them, so the URL
        // reproduces how a file manager would carry the name.
        const QUrl url = QUrl::fromEncoded(QByteArray::fromStdString(fileURLForPath(movie)));
        const auto content = newWindow();
        EXPECT_TRUE(dragEnters(*content, {url}));
        EXPECT_TRUE(drops(*content, {url}));
        EXPECT_EQ(content->sourceUrl(), movie);
    }
}

TEST_F(DropTargetTest, ASharerWindowRefusesEveryDrag) {
    const auto sharer = unshownWindow();
    auto content = std::dynamic_pointer_cast<MainViewController>(sharer->contentViewController());
    // The window is marked as a sharer before it is shown.
    content->setIsSharer(true);
    sharer->showWindow();
    EXPECT_FALSE(dragEnters(*content, urls({test::movie(Movie::noAudio)})));
}

}  // namespace
}  // namespace qf
