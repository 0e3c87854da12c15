/*
 * Builds the preferences window once: a vertical layout holds a fixed toolbar, a rule and a
 * sub-layout for the single pane shown. Each pane becomes a Qt child of the window and gets a
 * checkable toolbar action. panes_ and actions_ are filled in step, so one index names a pane and
 * its action. Both ways of showing a pane, a toolbar click and selection by identifier, go through
 * show().
 */
#include "app/preferences/preferences_window_controller.h"

#include <QAction>
#include <QActionGroup>
#include <QFrame>
#include <QGuiApplication>
#include <QScreen>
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

    paneLayout_ = new QVBoxLayout;
    paneLayout_->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(paneLayout_);

    // Parenting the group to the toolbar ties its lifetime to the window; exclusivity keeps at
    // most one button checked.
    auto* group = new QActionGroup(toolbar_);
    group->setExclusive(true);
    for (auto& owned : panes) {
        // The pane is released from its unique_ptr before being parented, so Qt's parent-child
        // deletion is its only owner from here on.
        PreferencePane* pane = owned.release();
        pane->setParent(window_.get());  // the window owns it from here
        pane->hide();
        panes_.push_back(pane);

        QAction* action = toolbar_->addAction(pane->toolbarItemImage(), pane->toolbarItemLabel());
        action->setObjectName(QString::fromStdString(pane->identifier()));
        action->setCheckable(true);
        action->setActionGroup(group);
        // The lambda captures this and the pane; with window_ as context object, Qt drops the
        // connection when the window is deleted.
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

bool PreferencesWindowController::selectControllerWithIdentifier(const std::string& identifier) {
    for (PreferencePane* pane : panes_) {
        if (pane->identifier() != identifier) continue;
        show(pane);
        return true;
    }
    return false;
}

void PreferencesWindowController::show(PreferencePane* pane) {
    // Checks the action at the pane's index and unchecks the rest, which also covers selection by
    // identifier, where no button was clicked.
    for (std::size_t i = 0; i < panes_.size(); ++i) actions_[i]->setChecked(panes_[i] == pane);
    // Selecting the pane already shown only refreshes it, since it is already in the layout.
    if (pane == selected_) {
        pane->paneWillAppear();
        return;
    }
    // Only the pane shown is in the layout, so only it counts towards the
    // window's size.
    if (selected_) {
        paneLayout_->removeWidget(selected_);
        selected_->hide();
    }
    selected_ = pane;
    pane->paneWillAppear();
    paneLayout_->addWidget(pane);
    pane->show();
    window_->adjustSize();
}

void PreferencesWindowController::showWindow() {
    // show() already refreshes a pane when switching, so here it is refreshed only when the window
    // was hidden; raising an open window leaves the pane as it is.
    if (PreferencePane* pane = selectedPane(); pane && !window_->isVisible()) pane->paneWillAppear();
    window_->show();
    window_->raise();
    window_->activateWindow();
}

void PreferencesWindowController::centre() {
    QScreen* screen = window_->screen();
    // When the window reports no screen the primary one is used, and with neither the window is
    // not moved.
    if (screen == nullptr) screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) return;
    // The frame rectangle includes the window decorations, so the whole window is centred, not
    // only its contents.
    QRect frame = window_->frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    window_->move(frame.topLeft());
}

}  // namespace qf
