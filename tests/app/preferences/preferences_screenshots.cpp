// Takes a picture of each preference pane as a user sees it, for the
// documentation: run under an X server (tools/take-preference-screenshots
// starts a private Xvfb). Everything happens in a private home, against the
// loopback fake service; avatars are drawn here.
//   qf_preferences_screenshots <output folder>

#include <QApplication>
#include <QDir>
#include <QListWidget>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QToolButton>
#include <QWindow>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <map>

#include "accounts/twitter.h"
#include "app/app_delegate.h"
#include "app/preferences/accounts_view_controller.h"
#include "app/preferences/preferences_window_controller.h"
#include "app/recording_windows.h"
#include "platform/core/dispatch.h"
#include "platform/qt/main_queue_bridge.h"
#include "support/fake_service/fake_service.h"
#include "support/qt/event_loop.h"
#include "support/qt/recording_sheet_presenter.h"
#include "support/temp_home.h"
#include "ui_accounts_view.h"

namespace qf {
namespace {

// Carries the painted QImage, so drawnIcon can get it back by dynamic_cast.
class DrawnImage final : public Image {
public:
    explicit DrawnImage(QImage image) : image(std::move(image)) {}
    QImage image;
};

QIcon drawnIcon(const ImagePtr& image) {
    const auto* drawn = dynamic_cast<const DrawnImage*>(image.get());
    return drawn ? QIcon(QPixmap::fromImage(drawn->image)) : QIcon();
}

// Avatars as a person might have chosen them: a colour and an initial.
class DrawnAvatars final : public ImageLoading {
public:
    // The screen name is the text between ".com/" and "/profile_image". For a URL that ends in
    // ".com/quillframe/profile_image", the start lies just past ".com/" and the length runs up to
    // "/profile_image", which gives "quillframe".
    void loadImage(const std::string& url, double, Completion completion) override {
        const std::string name =
            url.substr(url.find(".com/") + 5, url.find("/profile_image") - url.find(".com/") - 5);
        static const std::map<std::string, QColor> colours{{"brindlewick", QColor(0xE0, 0x7A, 0x1F)},
                                                           {"eveninglight", QColor(0x2E, 0x8B, 0xC0)},
                                                           {"quillframe", QColor(0x6A, 0x4C, 0x9C)}};
        const auto found = colours.find(name);
        // Any name outside the table gets dark grey.
        const QColor colour = found == colours.end() ? QColor(Qt::darkGray) : found->second;
        // Everything is captured by value because loadImage returns before the drawing runs.
        // Posting to the main queue makes completion arrive later on the main thread, as a real
        // load would.
        DispatchQueue::main()->async([completion, url, name, colour] {
            // The image starts transparent, so the corners outside the 20-pixel rounded rectangle
            // stay see-through behind the white, bold, upper-case initial.
            QImage image(146, 146, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setBrush(colour);
            painter.setPen(Qt::NoPen);
            painter.drawRoundedRect(image.rect(), 20, 20);
            painter.setPen(Qt::white);
            QFont font = painter.font();
            font.setPixelSize(84);
            font.setBold(true);
            painter.setFont(font);
            painter.drawText(image.rect(), Qt::AlignCenter,
                             QString::fromStdString(name.substr(0, 1)).toUpper());
            painter.end();
            completion(std::make_shared<DrawnImage>(image), url);
        });
    }
    ImagePtr namedImage(std::string_view) override { return nullptr; }
};

// Waits until the window is exposed, lets it paint, then grabs it from the screen by its window
// id. Prints the file name with the picture's size, and returns false if the grab is null or the
// PNG could not be written.
bool save(const PreferencesWindowController& controller, const QString& file) {
    QWidget* window = controller.window();
    test::processEventsUntil([&] { return window->windowHandle() && window->windowHandle()->isExposed(); });
    // Let the window paint what it shows before the X server is read.
    test::processEventsUntil([] { return false; }, std::chrono::milliseconds(300));
    const QPixmap picture = window->screen()->grabWindow(window->winId());
    const bool saved = !picture.isNull() && picture.save(file, "PNG");
    std::printf("%s: %dx%d%s\n", qPrintable(file), picture.width(), picture.height(),
                saved ? "" : " (failed)");
    return saved;
}

// Builds an environment from scratch for this program. feedURL goes to the updater, where an empty
// string means no feed, and URL-scheme registration is a no-op, so nothing is registered with the
// desktop.
AppDelegate::Environment environment(test::RecordingWindows& windows, const std::string& feedURL) {
    AppDelegate::Environment e;
    e.defaults = UserDefaults::standard();
    e.windows = &windows;
    e.shareDestinationFolder = ShareDestination::defaultFolder();
    e.applicationPath = "/usr/bin/quillframe";
    e.registerURLScheme = [](std::string_view, std::string_view) {};
    e.sheets = std::make_shared<test::RecordingSheetPresenter>();
    e.updater = Updater::make(e.defaults, feedURL, "0.1.0");
    e.avatarIcon = drawnIcon;
    return e;
}

// The fake service answers only the request-token step. Because the browser opener does nothing,
// an addition stays waiting for as long as the picture needs.
int takeScreenshots(const QDir& output) {
    test::FakeService service;
    service.addConsumer(std::string(Twitter::consumerKey()), std::string(Twitter::consumerSecret()));
    service.routeStatic("POST", "/oauth/request_token", 200,
                        "oauth_token=request-token&oauth_token_secret=secret&oauth_callback_confirmed=true",
                        "application/x-www-form-urlencoded");
    test::ScopedServiceURL serviceURL(service.root());
    Chirp::setBrowserOpener([](const std::string&) {});  // the user takes their time in the browser
    Twitter::setImageLoader(std::make_shared<DrawnAvatars>());
    Twitter::saveAccounts({std::make_shared<TwitterAccount>("k1", "s1", "quillframe"),
                           std::make_shared<TwitterAccount>("k2", "s2", "brindlewick"),
                           std::make_shared<TwitterAccount>("k3", "s3", "eveninglight")});

    test::RecordingWindows windows;
    // Combined with &=, so one failed picture makes the exit status 1 while every remaining
    // picture is still taken.
    bool saved = true;
    {
        AppDelegate delegate(environment(windows, "https://example.org/quillframe/appcast.xml"));
        delegate.openPreferences("accounts");
        PreferencesWindowController& controller = *delegate.preferencesController();
        auto* accounts = dynamic_cast<AccountsViewController*>(controller.selectedPane());
        // Waits until every row has its avatar, so the first picture shows all three.
        test::processEventsUntil([&] {
            const auto& rows = accounts->model().rows().get();
            return std::all_of(rows.begin(), rows.end(),
                               [](const auto& row) { return row.avatar != nullptr; });
        });
        // Row 1 is brindlewick, the second account saved above.
        accounts->ui().accountTableView->setCurrentRow(1);  // as a click would
        saved &= save(controller, output.filePath("preferences-accounts.png"));

        accounts->ui().addButton->click();
        // This picture shows the waiting state. The cancel after it ends that state before the
        // pane changes.
        saved &= save(controller, output.filePath("preferences-accounts-adding.png"));
        accounts->model().cancelAddingAccount();

        // Reopening on the same delegate switches the open window's pane, so controller is still
        // the window to grab.
        delegate.openPreferences("fcpxdest");
        saved &= save(controller, output.filePath("preferences-fcpxdest.png"));
        delegate.openPreferences("updates");
        saved &= save(controller, output.filePath("preferences-updates.png"));
    }
    {
        // Runs after the first delegate has been destroyed at the closing brace. This delegate has
        // an empty feed URL, to show the updates pane without a feed.
        AppDelegate delegate(environment(windows, ""));
        delegate.openPreferences("updates");
        saved &= save(*delegate.preferencesController(), output.filePath("preferences-updates-no-feed.png"));
    }
    // Clears the global hooks set at the top of this function.
    Twitter::setImageLoader(nullptr);
    Chirp::setBrowserOpener(nullptr);
    return saved ? 0 : 1;
}

}  // namespace
}  // namespace qf

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    // The output folder is resolved to an absolute path from the command line before the temporary
    // home is installed.
    const QString output = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    qf::test::TempHome::install();
    int status = 0;
    {
        QApplication application(argc, argv);
        QApplication::setApplicationName(QStringLiteral("Quillframe"));
        // On Unix, QApplication takes the locale from the environment, so numbers are put back to
        // the C convention with '.' as the decimal point.
        std::setlocale(LC_NUMERIC, "C");
        qf::MainQueueBridge bridge;
        QDir().mkpath(output);
        status = qf::takeScreenshots(QDir(output));
        // Drains the run loop inside the block, while the QApplication still exists.
        qf::RunLoop::drain();
    }
    // Runs only after the application has been destroyed at the end of the block.
    qf::shutdownDispatch();
    qf::test::TempHome::remove();
    return status;
}
