// The main window at every size it can take: its controls bar holds at any
// width (no two visible controls overlap, each stays inside the bar, every
// text fits or is elided with the whole of it in the tool tip), and a window
// that takes a movie's shape stays inside its screen.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScreen>

#include <vector>

#include "platform/qt/player/player_view.h"
#include "platform/qt/value_label.h"
#include "support/qt/event_loop.h"
#include "video/movie_fixtures.h"
#include "window/controls_view.h"
#include "window/main_view_controller.h"
#include "window/main_window.h"
#include "window/video_view.h"
#include "window/window_controller.h"
#include "window/window_test_support.h"

namespace qf {
namespace {

using test::Movie;

class WindowLayoutTest : public test::WindowTest {
protected:
    MainWindow* windowOfContent(const MainViewController& content) { return windowOf(content)->window(); }

    // The longest texts the bar shows at once: the three-line notice with its
    // warning, a count below zero, and View Tweet beside Cancel.
    static void fillEveryControl(MainViewController& content) {
        content.outlets.messageField->setPlainText(QString(150, QLatin1Char('w')));
        content.trimMessageText.set(MainViewController::tr(
            "Due to Twitter restrictions,\ronly the first 140 seconds will be sent.\rUse the trim tools to "
            "refine your selection."));
        content.showTrimAlertImage.set(true);
        content.sent.set(true);
    }
};

// Checks that the bar's visible controls stand apart inside it, and that
// each text is shown whole or elided with the whole of it in the tool tip.
void expectControlsHold(const MainViewController& content) {
    const QWidget* bar = content.outlets.controlsView;
    ASSERT_TRUE(bar);
    std::vector<const QWidget*> shown;
    for (const QWidget* control : bar->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (control->isVisible()) shown.push_back(control);
    }
    ASSERT_GE(shown.size(), 7u);
    for (std::size_t i = 0; i < shown.size(); ++i) {
        const QWidget* control = shown[i];
        SCOPED_TRACE(control->objectName().toStdString());
        EXPECT_TRUE(bar->rect().contains(control->geometry())) << "outside the bar";
        for (std::size_t j = i + 1; j < shown.size(); ++j) {
            EXPECT_FALSE(control->geometry().intersects(shown[j]->geometry()))
                << "overlaps " << shown[j]->objectName().toStdString();
        }
        if (const auto* label = qobject_cast<const QLabel*>(control); label && !label->text().isEmpty()) {
            const QFontMetrics metrics(label->font());
            const QStringList lines = label->text().split(QLatin1Char('\n'));
            for (const QString& line : lines) {
                EXPECT_LE(metrics.horizontalAdvance(line), label->contentsRect().width())
                    << line.toStdString();
            }
            EXPECT_LE(metrics.lineSpacing() * static_cast<int>(lines.size()),
                      label->contentsRect().height() + 2);
            if (const auto* value = qobject_cast<const ValueLabel*>(label)) {
                EXPECT_EQ(value->isElided() ? value->toolTip() : value->text(), value->value());
            }
        }
        if (const auto* button = qobject_cast<const QAbstractButton*>(control);
            button && !button->text().isEmpty()) {
            EXPECT_GE(button->width(), button->sizeHint().width()) << "its text is cut";
        }
    }
    // The bar under the movie, not over it.
    EXPECT_LE(content.outlets.videoView->geometry().bottom(), bar->geometry().top());
}

TEST_F(WindowLayoutTest, TheControlsHoldAtEveryWidthTheWindowCanTake) {
    struct Case {
        Movie movie;
        int width;
    };
    const Case cases[] =
        {
            {Movie::noAudio, 480},  {Movie::noAudio, 640},      {Movie::noAudio, 720},
            {Movie::noAudio, 1280}, {Movie::rotatedPhone, 480}, {Movie::rotatedPhone, 720},
            {Movie::noAudio, 300},  // narrower than the window can be
        };
    for (const Case& c : cases) {
        SCOPED_TRACE(test::movie(c.movie).filename().string() + " at " + std::to_string(c.width));
        const auto content = newWindow();
        openAndRate(*content, test::movie(c.movie));
        fillEveryControl(*content);
        MainWindow* window = windowOfContent(*content);
        window->resize(c.width, 720);
        test::processPendingEvents();
        // A window narrower than its controls need cannot be made.
        EXPECT_EQ(window->width(), std::max(c.width, window->minimumWidth()));
        EXPECT_LE(window->minimumWidth(), 480) << "the narrowest window asked for could not be made";
        expectControlsHold(*content);
        windowOfContent(*content)->closeWithoutAsking();
        test::processPendingEvents();
    }
}

TEST_F(WindowLayoutTest, AWindowTakingAMoviesShapeStaysInsideItsScreen) {
    struct Case {
        const char* name;
        Movie movie;
        QSizeF shown;
    };
    const Case cases[] = {
        {"a movie as large as the screen", Movie::hd30, {1920, 1080}},
        {"a movie taller than the screen", Movie::tall, {100, 4000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto content = newWindow();
        MainWindow* window = windowOfContent(*content);
        const QRect screen = window->screen()->availableGeometry();
        ASSERT_LT(screen.height(), c.shown.height() + content->outlets.controlsView->height())
            << "the screen has room for the movie";
        openAndRate(*content, test::movie(c.movie));
        ASSERT_EQ(content->outlets.videoView->pictureSize(), c.shown);

        EXPECT_TRUE(screen.contains(window->frameGeometry()))
            << "window at " << window->frameGeometry().x() << "," << window->frameGeometry().y() << " "
            << window->frameGeometry().width() << "x" << window->frameGeometry().height();
        // As large as the screen allows, the picture at its shape.
        EXPECT_EQ(window->frameGeometry().height(), screen.height());
        const QRect picture = content->outlets.avPlayerView->geometry();
        EXPECT_NEAR(static_cast<double>(picture.width()) / picture.height(),
                    c.shown.width() / c.shown.height(), 0.02);
        expectControlsHold(*content);
        windowOfContent(*content)->closeWithoutAsking();
        test::processPendingEvents();
    }
}

}  // namespace
}  // namespace qf
