#pragma once

// Takes in what another instance of the application (in another session of
// the user) writes to the settings file as soon as it is written: while a
// UserDefaultsWatch lives, a change in the folder of the defaults' file (the
// folder of the file its links lead to) or of the file itself makes the
// defaults refresh (UserDefaults::refresh), which reads the file again only
// when it changed and posts the changes it took in. The desktop's file
// monitor (inotify, through QFileSystemWatcher) tells of the changes; nothing
// polls.
//
// Threads: create and destroy on a thread with a Qt event loop (the GUI
// thread), which the refreshes run on.

#include <memory>

class QFileSystemWatcher;

namespace qf {

class UserDefaults;

class UserDefaultsWatch {
public:
    explicit UserDefaultsWatch(std::shared_ptr<UserDefaults> defaults);
    ~UserDefaultsWatch();
    UserDefaultsWatch(const UserDefaultsWatch&) = delete;
    UserDefaultsWatch& operator=(const UserDefaultsWatch&) = delete;

private:
    // Watches the file and its folder, when they exist, unless it does already.
    void watch();
    void changed();

    std::shared_ptr<UserDefaults> defaults_;
    std::unique_ptr<QFileSystemWatcher> watcher_;
};

}  // namespace qf
