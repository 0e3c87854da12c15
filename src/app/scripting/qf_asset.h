#pragma once

// QFAsset: one movie the video editor will render for the application. Its
// principal URL is its folder plus its name, without extension; the media
// file adds the media extension ("mov", "mp4"), the description file the
// description extension ("fcpxml"). Metadata and data options are the
// editor's own dictionaries, kept as given. Main thread.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "app/scripting/qf_object.h"
#include "platform/core/script_value.h"

namespace qf {

class QFAsset : public QFObject {
public:
    // Everything empty.
    QFAsset();
    // name in folder, with the two extensions (either may be empty); logs the
    // principal URL.
    QFAsset(std::string name, const std::filesystem::path& folder, std::string mediaExtension,
            std::string descExtension);
    // From a file: its path without extension is the principal URL; a media
    // extension gives the description extension "fcpxml", "fcpxml" gives the
    // media extension "mov", anything else neither.
    explicit QFAsset(const std::filesystem::path& file);

    static bool isMediaExtension(std::string_view extension);
    static bool isDescExtension(std::string_view extension);

    const std::filesystem::path& principalURL() const { return principalURL_; }
    void setPrincipalURL(std::filesystem::path url) { principalURL_ = std::move(url); }
    const std::filesystem::path& folderLocation() const { return folderLocation_; }
    void setFolderLocation(std::filesystem::path folder) { folderLocation_ = std::move(folder); }
    const std::string& mediaExtension() const { return mediaExtension_; }
    void setMediaExtension(std::string extension) { mediaExtension_ = std::move(extension); }
    const std::string& descExtension() const { return descExtension_; }
    void setDescExtension(std::string extension) { descExtension_ = std::move(extension); }

    const ScriptValue::Dictionary& metadata() const { return metadata_; }
    void setMetadata(ScriptValue::Dictionary metadata) { metadata_ = std::move(metadata); }
    // Sets the entry under key; no value removes it.
    void addMetadata(std::optional<ScriptValue> value, const std::string& key);

    const ScriptValue::Dictionary& dataOptions() const { return dataOptions_; }
    void setDataOptions(ScriptValue::Dictionary options) { dataOptions_ = std::move(options); }
    void setDataOption(ScriptValue value, const std::string& key);
    std::optional<ScriptValue> dataOptionForKey(const std::string& key) const;

    // The principal URL with the extension appended; empty when either is missing.
    std::filesystem::path mediaFile() const;
    std::filesystem::path descFile() const;
    bool hasMedia() const { return !mediaExtension_.empty(); }
    bool hasDescription() const { return !descExtension_.empty(); }
    // The folder's file URL, ending in "/"; empty without a folder.
    std::string folderURL() const;
    // "folder" (folderURL), "basename" (the name), and "hasMedia" and
    // "hasDescription" (true) only when they hold.
    ScriptValue::Dictionary locationInfo() const;

private:
    std::filesystem::path principalURL_;
    std::filesystem::path folderLocation_;
    std::string mediaExtension_;
    std::string descExtension_;
    ScriptValue::Dictionary metadata_;
    ScriptValue::Dictionary dataOptions_;
};

// path with "." and extension appended (path itself when extension is empty).
std::filesystem::path appendingPathExtension(const std::filesystem::path& path, std::string_view extension);

}  // namespace qf
