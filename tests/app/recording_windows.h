#pragma once

// The main windows as a list of recording stand-ins: each window notes the
// movies it is asked to open (and reports each to onOpened); getAvailableWindow
// reuses a window without a movie or makes one, as the window layer does.
// Each window's widget (for sheets) is an empty one, made when first asked for.

#include <QWidget>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/shell_windows.h"

namespace qf::test {

class RecordingWindows final : public ShellWindows {
public:
    struct Window final : ShellWindow {
        bool sharer = false;
        bool available = true;
        std::vector<std::pair<std::string, bool>> opened;  // path, fromTempFile
        std::function<void(const std::string& path, bool fromTempFile)> onOpened;

        bool isSharer() const override { return sharer; }
        void openVideo(const std::filesystem::path& path, bool fromTempFile) override {
            opened.emplace_back(path.string(), fromTempFile);
            available = false;
            if (onOpened) onOpened(path.string(), fromTempFile);
        }
        QWidget* widget() const override {
            if (!shown) shown = std::make_unique<QWidget>();
            return shown.get();
        }

    private:
        mutable std::unique_ptr<QWidget> shown;
    };

    bool hasMainWindow() const override { return !windows.empty(); }

    std::shared_ptr<ShellWindow> getAvailableWindow() override {
        ++asked;
        if (onAsked) onAsked();
        for (const auto& window : windows) {
            if (window->available) return window;
        }
        windows.push_back(std::make_shared<Window>());
        windows.back()->onOpened = [this, number = windows.size()](const std::string& path,
                                                                   bool fromTempFile) {
            if (onOpened) onOpened(number, path, fromTempFile);
        };
        return windows.back();
    }

    void bringToFront() override { ++broughtForward; }

    // What the windows were asked to open (path, fromTempFile), window by window.
    std::vector<std::pair<std::string, bool>> openedInAll() const {
        std::vector<std::pair<std::string, bool>> all;
        for (const auto& window : windows)
            all.insert(all.end(), window->opened.begin(), window->opened.end());
        return all;
    }

    std::vector<std::shared_ptr<Window>> windows;
    int asked = 0;
    int broughtForward = 0;
    // Runs each time the shell asks for a window, before it gets one.
    std::function<void()> onAsked;
    // Runs when a window (numbered from 1 as made) opens a movie.
    std::function<void(std::size_t window, const std::string& path, bool fromTempFile)> onOpened;
};

}  // namespace qf::test
