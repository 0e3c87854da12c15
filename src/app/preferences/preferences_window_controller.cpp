#include "app/preferences/preferences_window_controller.h"

#include <QAction>
#include <QActionGroup>
#include <QFrame>
#include <QGuiApplication>
#include <QScreen>
#include <QStackedWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace qf {

PreferencesWindowController::PreferencesWindowController(std::vector<std::unique_ptr<PreferencePane>> panes,
                                                         const QString& title)
    : window_(std::make_unique<QWidget>()) {
    window_->setObjectName(QStringLiteral("preferencesWindow"));
    window_->setWindowTitle(title);
    window_->setAccessibleName(title);
    // Closing hides the window; only the main windows decide when the
    // application ends.
    window_->setAttribute(Qt::WA_QuitOnClose, false);

    auto* layout = new QVBoxLayout(window_.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The window takes the size of the pane it shows.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    toolbar_ = new QToolBar(window_.get());
    toolbar_->setObjectName(QStringLiteral("preferencesToolbar"));
    toolbar_->setAccessibleName(QCoreApplication::translate("Preferences", "Preference panes"));
    toolbar_->setMovable(false);
    toolbar_->setFloatable(false);
    toolbar_->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    toolbar_->setIconSize(QSize(32, 32));
    layout->addWidget(toolbar_);

    auto* rule = new QFrame(window_.get());
    rule->setFrameShape(QFrame::HLine);
    rule->setFrameShadow(QFrame::Sunken);
    layout->addWidget(rule);

    stack_ = new QStackedWidget(window_.get());
    stack_->setObjectName(QStringLiteral("preferencePanes"));
    layout->addWidget(stack_);

    auto* group = new QActionGroup(toolbar_);
    group->setExclusive(true);
    for (auto& owned : panes) {
        PreferencePane* pane = owned.release();
        stack_->addWidget(pane);  // the stack owns it from here
        panes_.push_back(pane);

        QAction* action = toolbar_->addAction(pane->toolbarItemImage(), pane->toolbarItemLabel());
        action->setObjectName(QString::fromStdString(pane->identifier()));
        action->setCheckable(true);
        action->setActionGroup(group);
        QObject::connect(action, &QAction::triggered, window_.get(), [this, pane] { show(pane); });
        actions_.push_back(action);

        // Toolbar buttons take keyboard focus like any other control.
        if (QWidget* button = toolbar_->widgetForAction(action)) {
            button->setFocusPolicy(Qt::TabFocus);
            button->setAccessibleName(pane->toolbarItemLabel());
        }
    }
    if (!panes_.empty()) show(panes_.front());
}

PreferencesWindowController::~PreferencesWindowController() = default;

PreferencePane* PreferencesWindowController::selectedPane() const {
    return static_cast<PreferencePane*>(stack_->currentWidget());
}

bool PreferencesWindowController::selectControllerWithIdentifier(const std::string& identifier) {
    for (PreferencePane* pane : panes_) {
        if (pane->identifier() != identifier) continue;
        show(pane);
        return true;
    }
    return false;
}

void PreferencesWindowController::show(PreferencePane* pane) {
    // Only the pane shown counts towards the window's size.
    for (std::size_t i = 0; i < panes_.size(); ++i) {
        const bool current = panes_[i] == pane;
        panes_[i]->setSizePolicy(current ? QSizePolicy::Preferred : QSizePolicy::Ignored,
                                 current ? QSizePolicy::Preferred : QSizePolicy::Ignored);
        actions_[i]->setChecked(current);
    }
    pane->paneWillAppear();
    stack_->setCurrentWidget(pane);
    window_->adjustSize();
}

void PreferencesWindowController::showWindow() {
    if (PreferencePane* pane = selectedPane(); pane && !window_->isVisible()) pane->paneWillAppear();
    window_->show();
    window_->raise();
    window_->activateWindow();
}

void PreferencesWindowController::centre() {
    QScreen* screen = window_->screen();
    if (screen == nullptr) screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) return;
    QRect frame = window_->frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    window_->move(frame.topLeft());
}

}  // namespace qf
