#pragma once

// MainView: the main window's content view and its drop target. It accepts
// a drag that carries at least one movie file and opens the first movie
// file of the drop in its controller's window. A window that serves a
// sharing request refuses every drag. Dragging its background moves the
// window.

#include <QList>
#include <QUrl>
#include <QWidget>

#include <filesystem>
#include <memory>
#include <optional>

namespace qf {

class MainViewController;

class MainView : public QWidget {
    Q_OBJECT

public:
    explicit MainView(QWidget* parent = nullptr);

    // Set by the controller when its view loads, before any drag arrives.
    void setController(std::weak_ptr<MainViewController> controller) { controller_ = std::move(controller); }

    // Whether a drag of urls is accepted, and which file a drop of them opens.
    static bool acceptsDrag(const QList<QUrl>& urls, bool isSharer);
    static std::optional<std::filesystem::path> fileToOpen(const QList<QUrl>& urls, bool isSharer);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    std::weak_ptr<MainViewController> controller_;
};

}  // namespace qf
