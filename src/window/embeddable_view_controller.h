#pragma once

// EmbeddableViewController: a controller of one view, which it can pin to
// the four edges of the view's parent (the embed constraints): while pinned,
// the view fills its parent whenever the parent changes size.
//
// Threads: GUI thread only.

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <memory>

namespace qf {

class EdgePinning;

class EmbeddableViewController : public QObject {
    Q_OBJECT

public:
    EmbeddableViewController();
    ~EmbeddableViewController() override;

    QWidget* view() const { return view_; }
    // The controller does not own its view: the view belongs to its parent
    // widget or window.
    void setView(QWidget* view) { view_ = view; }

    // Runs once the view and its outlets are in place.
    virtual void viewDidLoad() {}

    // Pins the view to its parent's edges, replacing an earlier pinning.
    void createEmbedConstraints();
    // Ends the pinning; with or without a parent the constraints are gone
    // afterwards.
    void removeEmbedConstraints();
    bool hasEmbedConstraints() const { return embedConstraints_ != nullptr; }

private:
    QPointer<QWidget> view_;
    std::unique_ptr<EdgePinning> embedConstraints_;
};

}  // namespace qf
