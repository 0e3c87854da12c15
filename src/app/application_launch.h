#pragma once

// Quillframe's start-up and shutdown as the running application does them.
//
// runQuillframe is the whole process: the QApplication, numbers in the C
// form ("C" LC_NUMERIC, for the player), the main queue driven by Qt's event
// loop, then an ApplicationLaunch, the event loop until the application
// quits, and the shutdown.
//
// ApplicationLaunch, in its order:
//   1. takes the application's place on the desktop
//      (ApplicationInstance::start with the launch's files and URLs as URIs):
//      when another instance runs, that one takes them and this launch is
//      done (forwarded(); the process ends with status 0); without a session
//      bus it runs alone (a line in the system log says so);
//   2. finishLaunching(): the temporary folder's clean-up (the folders of
//      ended instances, whose locks no process holds, and what no instance
//      locks once it is older than the launch and not open:
//      temporary_cleanup.h), the main windows over the window layer's list, the
//      delegate on the running application's environment (avatars drawn
//      with the window layer's images), the image loader and the main
//      windows' road to the preferences, then applicationWillFinishLaunching
//      (scripting handlers, the bus's events and scripting interface, the
//      URL-scheme registration), the launch's own files and URLs delivered as
//      the bus would deliver them, and applicationDidFinishLaunching
//      (migration, bit rates, share destination, install event, shared
//      defaults, prune, first window, update checks). Every main window gets
//      the menu's commands.
//   3. its destructor is the clean shutdown: the windows still open close as
//      the user would close them (without asking; their temporary files go),
//      the preferences window and Open dialogs go with the delegate, the
//      hooks are removed, the main queue's last work runs, and the bus name
//      is given up.
// Main thread, inside a QApplication with the main-queue bridge.

#include <QString>
#include <QStringList>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/main_windows.h"
#include "platform/qt/bus/application_instance.h"

namespace qf {

class AppDelegate;
class ImageLoader;

class ApplicationLaunch {
public:
    // arguments: the command line after the program's name, as its bytes
    // (files, relative to workingDirectory, and URLs); busAddress: empty for
    // the desktop's session bus.
    ApplicationLaunch(const std::vector<std::string>& arguments,
                      const std::filesystem::path& workingDirectory, const QString& busAddress = {});
    ~ApplicationLaunch();
    ApplicationLaunch(const ApplicationLaunch&) = delete;
    ApplicationLaunch& operator=(const ApplicationLaunch&) = delete;

    // The running instance took the launch's files and URLs.
    bool forwarded() const { return instance_.role() == ApplicationInstance::Role::forwarded; }
    const ApplicationInstance& instance() const { return instance_; }

    // The rest of the launch (not for a forwarded one).
    void finishLaunching();

    // Null until finishLaunching.
    AppDelegate* delegate() const { return delegate_.get(); }

private:
    QStringList uris_;
    ApplicationInstance instance_;
    MainWindows windows_;
    std::unique_ptr<AppDelegate> delegate_;
};

// The process: see above. argc and argv as main() has them; returns the exit
// status.
int runQuillframe(int& argc, char** argv);

}  // namespace qf
