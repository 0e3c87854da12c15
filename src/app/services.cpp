#include "app/services.h"

#include <QFile>
#include <QMimeDatabase>
#include <QMimeType>

#include <system_error>

#include "platform/core/instance_folder.h"
#include "platform/core/locations.h"
#include "platform/core/regular_file.h"
#include "platform/core/system_log.h"
#include "platform/core/uuid.h"

namespace qf {
namespace {

// As much of a file's beginning as the shared MIME database's magic rules
// look at.
constexpr std::size_t magicBytes = 16384;

bool isVideoType(const QMimeType& type) {
    if (!type.isValid()) return false;
    if (type.name().startsWith(QLatin1String("video/"))) return true;
    const QStringList ancestors = type.allAncestors();
    for (const QString& ancestor : ancestors) {
        if (ancestor.startsWith(QLatin1String("video/"))) return true;
    }
    return false;
}

}  // namespace

std::optional<std::filesystem::path> Services::tempDirURL() { return instanceTemporaryDirectory(); }

std::optional<std::filesystem::path> Services::tempURL(const std::optional<std::string>& name) {
    auto folder = tempDirURL();
    if (!folder) return std::nullopt;
    return *folder / (name ? *name : UUID().uuidString());
}

std::optional<std::filesystem::path> Services::appSupportUrl() {
    auto base = userApplicationSupportDirectory();
    if (!base) return std::nullopt;
    auto folder = *base / applicationSupportFolderName;
    std::error_code error;
    if (!std::filesystem::exists(folder, error)) {
        std::filesystem::create_directories(folder, error);
        if (error) standardOutput("Error creating application suport folder");
    }
    return folder;
}

bool Services::isAcceptibleFileType(const std::filesystem::path& path) {
    // The content is read here rather than by the database, which would open
    // the file by a name decoded to text (a name that is not UTF-8 would then
    // name no file, and only its extension would count) and would wait on a
    // pipe. Only a regular file is read, without waiting on anything.
    std::error_code error;
    const std::optional<std::string> head = readRegularFileHead(path, magicBytes, error);
    if (!head) return false;
    const QMimeDatabase database;
    return isVideoType(database.mimeTypeForFileNameAndData(QFile::decodeName(path.filename().c_str()),
                                                           QByteArray::fromStdString(*head)));
}

}  // namespace qf
