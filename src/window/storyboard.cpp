/*
 * Assembles a main window. The generated form fills a MainView inside a new MainWindow, a controls
 * layout arranges the bar, the controller receives the view and its outlets, and a
 * WindowController takes ownership of the window. The steps run in a fixed order so each finds
 * what it needs: outlets before the views wake, the window controller's awakening before the embed
 * constraints, and bindings before viewDidLoad. One sheet presenter is shared by every window
 * built here.
 */
#include "window/storyboard.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>

#include "platform/qt/sheet_presenter.h"
#include "platform/qt/value_label.h"
#include "ui_main_view.h"
#include "window/artwork.h"
#include "window/controls_layout.h"
#include "window/controls_view.h"
#include "window/hourglass_button.h"
#include "window/image_button.h"
#include "window/main_view.h"
#include "window/main_view_bindings.h"
#include "window/main_view_controller.h"
#include "window/main_window.h"
#include "window/overlay_view.h"
#include "window/video_view.h"
#include "window/window_controller.h"

namespace qf {
namespace {

// Shared by every window; empty until it is set or until the first window is built.
std::shared_ptr<SheetPresenter>& sheetPresenter() {
    static std::shared_ptr<SheetPresenter> presenter;
    return presenter;
}

void showArtwork(QLabel* label, std::string_view name) {
    // Renders the icon at the label's maximum size and its device pixel ratio, so it stays sharp
    // on high-density screens.
    label->setPixmap(artwork::icon(name).pixmap(label->maximumSize(), label->devicePixelRatioF()));
}

MainViewController::Outlets outletsOf(MainView* view, const Ui::MainView& form) {
    MainViewController::Outlets outlets;
    outlets.mainView = view;
    outlets.videoView = form.videoView;
    outlets.controlsView = form.controlsView;
    outlets.cancelButton = form.cancelButton;
    outlets.audioButton = form.audioButton;
    outlets.trimMessage = form.trimMessage;
    outlets.trimAlertImage = form.trimAlertImage;
    outlets.avatarButton = form.avatarButton;
    outlets.messageField = form.messageField;
    outlets.characterCountField = form.characterCountField;
    outlets.sendButton = form.sendButton;
    outlets.overlayView = form.overlayView;
    outlets.progressLabel = form.progressLabel;
    outlets.progressIndicator = form.progressIndicator;
    outlets.linkButton = form.linkButton;
    outlets.dropzoneLabel = form.dropzoneLabel;
    outlets.dropzoneImage = form.dropzoneImage;
    return outlets;
}

// The controls bar's layout holds at every width the window can take.
void arrangeControls(const Ui::MainView& form) {
    using Role = ControlsLayout::Role;
    auto* layout = new ControlsLayout(form.controlsView);  // owned by the bar
    layout->setContentsMargins(16, 12, 16, 12);
    layout->setSpacing(12);
    layout->addControl(Role::account, form.avatarButton);
    layout->addControl(Role::tweet, form.messageField);
    layout->addControl(Role::count, form.characterCountField);
    layout->addControl(Role::warning, form.trimAlertImage);
    layout->addControl(Role::status, form.trimMessage);
    layout->addControl(Role::sound, form.audioButton);
    layout->addControl(Role::send, form.sendButton);
    layout->addControl(Role::link, form.linkButton);
    layout->addControl(Role::cancel, form.cancelButton);
    // A status too long for its place shows its start, and all of it in the tool tip.
    form.trimMessage->setElideMode(Qt::ElideRight);
}

void connectActions(MainViewController& controller, const Ui::MainView& form) {
    QObject::connect(form.cancelButton, &QPushButton::clicked, &controller,
                     &MainViewController::cancelPressed);
    QObject::connect(form.audioButton, &ImageButton::clicked, &controller, &MainViewController::audioPressed);
    QObject::connect(form.linkButton, &QPushButton::clicked, &controller, &MainViewController::openLink);
    QObject::connect(form.avatarButton, &ImageButton::clicked, &controller,
                     &MainViewController::avatarPressed);
    // Every edit of the tweet counts again.
    QObject::connect(form.messageField, &QPlainTextEdit::textChanged, &controller,
                     &MainViewController::updateCharacterCount);
}

}  // namespace

void MainStoryboard::setSheetPresenter(std::shared_ptr<SheetPresenter> presenter) {
    sheetPresenter() = std::move(presenter);
}

std::shared_ptr<WindowController> MainStoryboard::instantiateMainWindowController() {
    // Falls back to window-modal message boxes only when no presenter was set before the first
    // window is built.
    if (!sheetPresenter()) sheetPresenter() = makeMessageBoxPresenter();
    auto window = std::make_unique<MainWindow>();
    auto controller = std::make_shared<MainViewController>(sheetPresenter());

    Ui::MainView form;
    auto* view = new MainView(window.get());  // owned by the window
    form.setupUi(view);
    arrangeControls(form);
    controller->setView(view);
    // No narrower or lower than the controls need.
    window->setMinimumSize(view->minimumSizeHint().expandedTo(view->minimumSize()));
    // Set here so the outlets are in place before bindMainView and viewDidLoad run below.
    controller->outlets = outletsOf(view, form);

    // The views wake.
    form.overlayView->awakeFromNib();
    showArtwork(form.dropzoneImage, "dropzone");
    showArtwork(form.trimAlertImage, "alert");
    // The same icon serves both images the button takes.
    form.avatarButton->setImages(artwork::icon("bt-user"), artwork::icon("bt-user"));

    // The window controller takes the window over; the content controller is shared with it.
    auto windowController = std::make_shared<WindowController>(std::move(window), controller);
    windowController->awakeFromNib();
    controller->createEmbedConstraints();
    // Captures the controller weakly so the window's handler does not keep it alive; once the
    // controller is gone, a close just skips viewWillDisappear.
    windowController->window()->setWillDisappear([weak = std::weak_ptr<MainViewController>(controller)] {
        if (const auto content = weak.lock()) content->viewWillDisappear();
    });

    connectActions(*controller, form);
    // Bindings are set after the actions are connected and before viewDidLoad, so loading sees
    // bound controls.
    controller->setBindings(bindMainView(*controller));
    controller->viewDidLoad();
    return windowController;
}

}  // namespace qf
