#include "platform/qt/desktop/url_scheme_registration.h"

#include <QCoreApplication>
#include <QProcess>
#include <QStandardPaths>

#include <filesystem>
#include <string>

#include "platform/core/locations.h"
#include "platform/core/mime_apps.h"

namespace qf {
namespace {

void refreshDesktopDatabase(std::function<void()> refreshed) {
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
    // Owned by the application object until it has ended.
    auto* process = new QProcess(QCoreApplication::instance());
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    const auto finish = [process, done] {
        process->deleteLater();
        done();
    };
    QObject::connect(process, &QProcess::finished, process, finish);
    QObject::connect(process, &QProcess::errorOccurred, process, [finish](QProcess::ProcessError failure) {
        if (failure == QProcess::FailedToStart) finish();
    });
    process->start(tool, {QStringLiteral("-q"), QString::fromStdString((*data / "applications").string())});
}

}  // namespace

std::error_code registerDefaultURLSchemeHandler(std::string_view scheme, std::string_view desktopId,
                                                std::function<void()> refreshed) {
    std::error_code error = std::make_error_code(std::errc::no_such_file_or_directory);
    if (const auto list = userMimeAppsList()) {
        error = setDefaultApplication(*list, "x-scheme-handler/" + std::string(scheme), desktopId);
    }
    refreshDesktopDatabase(std::move(refreshed));
    return error;
}

}  // namespace qf
