#include "window/main_window.h"

#include <QAction>
#include <QCloseEvent>
#include <QKeySequence>

#include <algorithm>
#include <cmath>

namespace qf {

QSize windowSizeForPicture(QSizeF picture, int besidesVideo, QSize available) {
    const QSizeF room(available.width(), std::max(1, available.height() - besidesVideo));
    if (picture.width() > room.width() || picture.height() > room.height()) {
        picture = picture.scaled(room, Qt::KeepAspectRatio);
    }
    return {static_cast<int>(std::lround(picture.width())),
            static_cast<int>(std::lround(picture.height())) + besidesVideo};
}

MainWindow::MainWindow(QWidget* parent) : QWidget(parent) {
    auto* closeAction = new QAction(tr("Close Window"), this);  // owned by this window
    closeAction->setShortcut(QKeySequence::Close);
    connect(closeAction, &QAction::triggered, this, &QWidget::close);
    addAction(closeAction);
}

void MainWindow::closeWithoutAsking() {
    closeConfirmed_ = true;
    close();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    const auto delegate = delegate_.lock();
    if (!closeConfirmed_ && delegate && !delegate->windowShouldClose() && !closeConfirmed_) {
        event->ignore();
        return;
    }
    closeConfirmed_ = false;
    event->accept();
    if (willDisappear_) willDisappear_();
    if (delegate) delegate->windowWillClose();
}

}  // namespace qf
