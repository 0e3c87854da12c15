/*
 * Holds an asset's paths and dictionaries and derives file names from them. The media and
 * description files are the principal URL with an extension appended. locationInfo gathers the
 * folder URL, the name and which of the two files the asset has. The file constructor infers both
 * extensions from the single one it is given.
 */
#include "app/scripting/qf_asset.h"

#include "platform/core/file_url.h"
#include "platform/core/system_log.h"

namespace qf {
namespace {

constexpr std::string_view descriptionExtension = "fcpxml";
constexpr std::string_view defaultMediaExtension = "mov";

std::string extensionOf(const std::filesystem::path& file) {
    const std::string extension = file.extension().string();
    // path::extension includes the dot (".mov"), so the dot is dropped; a path with no extension
    // stays empty.
    return extension.empty() ? extension : extension.substr(1);
}

}  // namespace

std::filesystem::path appendingPathExtension(const std::filesystem::path& path, std::string_view extension) {
    if (extension.empty()) return path;
    // Appends to the last component instead of replacing an extension: "/tmp/a.b" with "mov"
    // becomes "/tmp/a.b.mov".
    std::filesystem::path result = path;
    result += ".";
    result += extension;
    return result;
}

QFAsset::QFAsset() = default;

QFAsset::QFAsset(std::string name, const std::filesystem::path& folder, std::string mediaExtension,
                 std::string descExtension)
    : principalURL_(folder / name),
      folderLocation_(folder),
      mediaExtension_(std::move(mediaExtension)),
      descExtension_(std::move(descExtension)) {
    setName(std::move(name));
    systemLog(fileURLForPath(principalURL_));
}

// replace_extension() strips the extension. For example, "/m/clip.mov" gives principal URL
// "/m/clip", folder "/m", name "clip", media "mov" and description "fcpxml".
QFAsset::QFAsset(const std::filesystem::path& file)
    : principalURL_(std::filesystem::path(file).replace_extension()),
      folderLocation_(principalURL_.parent_path()) {
    setName(principalURL_.filename().string());
    const std::string extension = extensionOf(file);
    // The comparisons are exact, so "MOV" matches neither check and both extensions stay empty.
    if (isMediaExtension(extension)) {
        mediaExtension_ = extension;
        descExtension_ = descriptionExtension;
    } else if (isDescExtension(extension)) {
        descExtension_ = descriptionExtension;
        mediaExtension_ = defaultMediaExtension;
    }
}

bool QFAsset::isMediaExtension(std::string_view extension) {
    return extension == "mov" || extension == "mp4";
}

bool QFAsset::isDescExtension(std::string_view extension) { return extension == descriptionExtension; }

void QFAsset::addMetadata(std::optional<ScriptValue> value, const std::string& key) {
    if (value) {
        metadata_.insert_or_assign(key, std::move(*value));
    } else {
        metadata_.erase(key);
    }
}

void QFAsset::setDataOption(ScriptValue value, const std::string& key) {
    dataOptions_.insert_or_assign(key, std::move(value));
}

std::optional<ScriptValue> QFAsset::dataOptionForKey(const std::string& key) const {
    const auto found = dataOptions_.find(key);
    if (found == dataOptions_.end()) return std::nullopt;
    return found->second;
}

std::filesystem::path QFAsset::mediaFile() const {
    // With an empty principal URL, appending would produce a bare ".mov", so an empty path is
    // returned instead.
    if (principalURL_.empty() || mediaExtension_.empty()) return {};
    return appendingPathExtension(principalURL_, mediaExtension_);
}

std::filesystem::path QFAsset::descFile() const {
    if (principalURL_.empty() || descExtension_.empty()) return {};
    return appendingPathExtension(principalURL_, descExtension_);
}

std::string QFAsset::folderURL() const {
    if (folderLocation_.empty()) return {};
    std::string folder = fileURLForPath(folderLocation_);
    // The trailing slash is added only when fileURLForPath did not already end with one.
    if (!folder.ends_with('/')) folder.push_back('/');
    return folder;
}

ScriptValue::Dictionary QFAsset::locationInfo() const {
    ScriptValue::Dictionary info{{"folder", ScriptValue::URL{folderURL()}}, {"basename", name()}};
    if (hasMedia()) info.emplace("hasMedia", true);
    if (hasDescription()) info.emplace("hasDescription", true);
    return info;
}

}  // namespace qf
