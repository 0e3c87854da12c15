/*
 * Pins a controller's view to its parent. EdgePinning watches the parent's resize events and sets
 * the view to the parent's rect. The controller holds at most one pinning, which it replaces or
 * drops on request.
 */
#include "window/embeddable_view_controller.h"

#include <QEvent>

namespace qf {

// Keeps one view at its parent's bounds while it lives.
class EdgePinning final : public QObject {
public:
    EdgePinning(QWidget* view, QWidget* parent) : view_(view), parent_(parent) {
        parent->installEventFilter(this);
        view->setGeometry(parent->rect());
    }
    ~EdgePinning() override {
        if (parent_) parent_->removeEventFilter(this);
    }
    EdgePinning(const EdgePinning&) = delete;
    EdgePinning& operator=(const EdgePinning&) = delete;

    // Returns false so the parent still handles its resize. Nothing happens once the view has
    // another parent or either widget is gone.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == parent_ && event->type() == QEvent::Resize && view_ &&
            view_->parentWidget() == parent_) {
            view_->setGeometry(parent_->rect());
        }
        return false;
    }

private:
    QPointer<QWidget> view_;
    QPointer<QWidget> parent_;
};

EmbeddableViewController::EmbeddableViewController() = default;
EmbeddableViewController::~EmbeddableViewController() = default;

void EmbeddableViewController::createEmbedConstraints() {
    embedConstraints_.reset();
    // Without a view or a parent, the earlier pinning is still dropped.
    if (view_ && view_->parentWidget()) {
        embedConstraints_ = std::make_unique<EdgePinning>(view_, view_->parentWidget());
    }
}

void EmbeddableViewController::removeEmbedConstraints() { embedConstraints_.reset(); }

}  // namespace qf
