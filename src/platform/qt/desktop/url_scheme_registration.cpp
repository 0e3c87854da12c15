/*
 * Sets the user's default handler for a URL scheme in mimeapps.list and logs any failure. It then
 * always starts update-desktop-database in the background, or calls the callback at once when the
 * tool or folder is missing.
 */
#include "platform/qt/desktop/url_scheme_registration.h"

#include <QFile>
#include <QStandardPaths>

#include <filesystem>
#include <string>

#include "platform/core/child_process.h"
#include "platform/core/locations.h"
#include "platform/core/mime_apps.h"
#include "platform/core/system_log.h"

namespace qf {
namespace {

void refreshDesktopDatabase(std::function<void()> refreshed) {
    // done guards against an empty callback and is used both for the immediate path and the
    // child's end.
    const auto done = [refreshed = std::move(refreshed)] {
        if (refreshed) refreshed();
    };
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("update-desktop-database"));
    const auto data = userApplicationSupportDirectory();
    std::error_code error;
    if (tool.isEmpty() || !data || !std::filesystem::is_directory(*data / "applications", error)) {
        done();
        return;
    }
    // Runs "update-desktop-database -q <data>/applications", with done delivered on the main queue
    // when it ends.
    startProgram({QFile::encodeName(tool).toStdString(), {"-q", (*data / "applications").string()}, true},
                 DispatchQueue::main(), done);
}

}  // namespace

std::error_code registerDefaultURLSchemeHandler(std::string_view scheme, std::string_view desktopId,
                                                std::function<void()> refreshed) {
    // Starting as no_such_file_or_directory makes a missing mimeapps.list path (no home folder) a
    // reported failure.
    std::error_code error = std::make_error_code(std::errc::no_such_file_or_directory);
    const auto list = userMimeAppsList();
    if (list) error = setDefaultApplication(*list, "x-scheme-handler/" + std::string(scheme), desktopId);
    if (error) {
        systemLog("The URL scheme " + std::string(scheme) + " could not be registered in " +
                  (list ? list->string() : std::string("the default applications (no home folder)")) + ": " +
                  error.message());
    }
    // The refresh runs even when the write failed.
    refreshDesktopDatabase(std::move(refreshed));
    return error;
}

}  // namespace qf
