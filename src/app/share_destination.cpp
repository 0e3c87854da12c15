/*
 * Installs and removes the share-destination file. copy reads the template, escapes the
 * application path for XML, replaces every placeholder with it and writes the result atomically
 * with mode 0644. remove deletes the file, judging whether one exists by its link status.
 */
#include "app/share_destination.h"

#include <QFile>

#include "platform/core/atomic_file.h"
#include "platform/core/locations.h"
#include "platform/core/system_log.h"

namespace qf {
namespace {

namespace fs = std::filesystem;

constexpr const char* writeFailed = "Error writing fcpxdest";

// Lets each failure path print the same message and return failed in one step.
ShareDestination::Result failed() {
    standardOutput(writeFailed);
    return ShareDestination::Result::failed;
}

}  // namespace

std::optional<std::string> xmlEscaped(std::string_view text) {
    std::string escaped;
    for (const char c : text) {
        switch (c) {
        case '&': escaped += "&amp;"; break;
        case '<': escaped += "&lt;"; break;
        case '>': escaped += "&gt;"; break;
        case '"': escaped += "&quot;"; break;
        case '\'': escaped += "&apos;"; break;
        default:
            // "a\x01b" gives nullopt while "a\tb" passes. Bytes of 0x80 and above pass unchanged,
            // so UTF-8 text survives.
            if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r') {
                return std::nullopt;
            }
            escaped += c;
        }
    }
    return escaped;
}

std::optional<fs::path> ShareDestination::defaultFolder() {
    auto data = userApplicationSupportDirectory();
    if (!data) return std::nullopt;
    return *data / "ProApps" / "Share Destinations";
}

ShareDestination::ShareDestination(fs::path folder, std::string applicationPath, QString templateFile)
    : folder_(std::move(folder)),
      applicationPath_(std::move(applicationPath)),
      templateFile_(std::move(templateFile)) {}

ShareDestination::Result ShareDestination::copy(const UserDefaults* defaults) const {
    // The flag is checked before the template is opened, so a used destination leaves the disk
    // untouched.
    if (defaults != nullptr && defaults->boolForKey(calledByEditorKey)) return Result::skipped;
    QFile templateFile(templateFile_);
    // A template that cannot be opened returns without printing.
    if (!templateFile.open(QIODevice::ReadOnly)) return Result::failed;

    std::error_code error;
    fs::create_directories(folder_, error);
    if (error) return failed();
    const QByteArray bytes = templateFile.readAll();
    const auto location = xmlEscaped(applicationPath_);
    // A read error or a path that cannot be escaped stops here, before anything is written.
    if (templateFile.error() != QFileDevice::NoError || !location) return failed();
    QString text = QString::fromUtf8(bytes);
    // fromUtf8 replaces invalid bytes, so the encoded text differs from the bytes read and such a
    // template is refused.
    if (text.toUtf8() != bytes) return failed();  // not UTF-8 text
    text.replace(QLatin1String(placeholder), QString::fromStdString(*location));
    // A non-zero result counts as failure, and the previous file stays in place.
    if (writeFileAtomically(file(), text.toUtf8().toStdString(), 0644)) return failed();
    return Result::installed;
}

bool ShareDestination::remove() const {
    std::error_code error;
    const fs::path target = file();
    // symlink_status counts a dangling link as present, so it is removed too; no file at all
    // counts as success.
    if (!fs::exists(fs::symlink_status(target, error))) return true;
    fs::remove(target, error);
    if (!error) return true;
    standardOutput(writeFailed);
    return false;
}

}  // namespace qf
