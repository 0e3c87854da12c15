/*
 * Finds this process's executable through /proc/self/exe and reads the desktop entry compiled into
 * the resources. It then hands both to provideLaunchEntry, which decides whether the per-copy
 * entry is written, kept or removed, and logs each outcome except the two quiet ones.
 */
#include "app/launch_desktop_entry.h"

#include <QFile>

#include <filesystem>
#include <string>
#include <system_error>

#include "platform/core/desktop_entry.h"
#include "platform/core/system_log.h"

namespace qf {
namespace {

constexpr const char* installedEntry = ":/desktop/com.brindlewick.quillframe.desktop";

}  // namespace

void provideLaunchDesktopEntry(std::string_view desktopId) {
    std::error_code error;
    // The file this process runs, as the file system names it.
    const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    // The same error code is reused. A failed link read (no /proc, say) or a target that is not a
    // regular file ends the call here with one log line.
    if (error || !std::filesystem::is_regular_file(executable, error)) {
        systemLog("No desktop entry written: this program's file cannot be found");
        return;
    }
    QFile resource(QString::fromLatin1(installedEntry));
    if (!resource.open(QIODevice::ReadOnly)) {
        systemLog("No desktop entry written: the build carries none");
        return;
    }
    const QByteArray text = resource.readAll();
    // The entry text is passed as a view over the QByteArray; that array lives until this function
    // returns, so the view stays valid through the call.
    switch (provideLaunchEntry(desktopId,
                               std::string_view(text.constData(), static_cast<std::size_t>(text.size())),
                               executable, error)) {
    case LaunchEntry::installed:
    // Neither of these outcomes changed anything, so nothing is logged.
    case LaunchEntry::current: return;
    case LaunchEntry::written:
        systemLog("Desktop entry " + std::string(desktopId) + " written for " + executable.string());
        return;
    case LaunchEntry::removed:
        systemLog("Desktop entry " + std::string(desktopId) +
                  " of this copy removed: an installed one is found");
        return;
    // Here error holds the failure that provideLaunchEntry reported, and its message is logged.
    case LaunchEntry::failed:
        systemLog("Desktop entry " + std::string(desktopId) + " not written for " + executable.string() +
                  ": " + error.message());
        return;
    }
}

}  // namespace qf
