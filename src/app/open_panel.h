#pragma once

// The Open dialog: Qt's own file dialog rather than the desktop's, because
// only Qt's can ask the application, item by item, what may be chosen. It is
// modeless and chooses one file. Folders open as usual, so that the user can
// look inside them; of the files, only those the filter accepts can be
// selected (the others show, greyed out). Main thread.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

class QFileDialog;

namespace qf {

class OpenPanel {
public:
    // Whether a file (never a folder) can be chosen.
    using Filter = std::function<bool(const std::filesystem::path& file)>;
    // The file chosen with OK; nullopt when the dialog was cancelled.
    using Completion = std::function<void(const std::optional<std::filesystem::path>& chosen)>;

    explicit OpenPanel(Filter canChoose);
    ~OpenPanel();
    OpenPanel(const OpenPanel&) = delete;
    OpenPanel& operator=(const OpenPanel&) = delete;

    // Shows the dialog without waiting for it; completion runs once, when it
    // is closed (the panel may be destroyed from then on, but not inside
    // completion).
    void begin(Completion completion);

    QFileDialog* dialog() const { return dialog_.get(); }

private:
    std::unique_ptr<QFileDialog> dialog_;
};

}  // namespace qf
