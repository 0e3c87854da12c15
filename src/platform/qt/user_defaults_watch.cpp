#include "platform/qt/user_defaults_watch.h"

#include <QFileSystemWatcher>

#include "platform/core/shared_file.h"
#include "platform/core/user_defaults.h"

namespace qf {

UserDefaultsWatch::UserDefaultsWatch(std::shared_ptr<UserDefaults> defaults)
    : defaults_(std::move(defaults)), watcher_(std::make_unique<QFileSystemWatcher>()) {
    // Both on the watch's thread.
    QObject::connect(watcher_.get(), &QFileSystemWatcher::directoryChanged, [this] { changed(); });
    QObject::connect(watcher_.get(), &QFileSystemWatcher::fileChanged, [this] { changed(); });
    watch();
}

UserDefaultsWatch::~UserDefaultsWatch() = default;

void UserDefaultsWatch::watch() {
    if (defaults_->file().empty()) return;
    const std::filesystem::path file = linkTarget(defaults_->file());
    const std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : ".";
    for (const auto& path : {folder, file}) {
        const QString name = QString::fromStdString(path.string());
        // A replaced file is a new one: it is watched afresh. Adding what
        // does not exist fails, and is tried again at the next change.
        if (!watcher_->files().contains(name) && !watcher_->directories().contains(name)) {
            watcher_->addPath(name);
        }
    }
}

void UserDefaultsWatch::changed() {
    watch();
    defaults_->refresh();
}

}  // namespace qf
