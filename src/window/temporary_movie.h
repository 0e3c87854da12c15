#pragma once

// A movie handed over as a temporary file (the video editor's render), which
// Quillframe deletes once no window shows it any more. Every window that
// shows the file holds a share of it, the window it was handed to and any
// window that opens the same file later as an ordinary movie; the last share
// to go deletes the file. Main thread.

#include <filesystem>
#include <memory>

namespace qf {

class TemporaryMovie {
public:
    // The share of the temporary movie at path: the one windows hold already
    // when path names the same file as one of theirs, else a new one.
    static std::shared_ptr<TemporaryMovie> adopt(const std::filesystem::path& path);
    // The share of the temporary movie that path names (any path to the same
    // file will do), or null when no window holds that file as a temporary one.
    static std::shared_ptr<TemporaryMovie> find(const std::filesystem::path& path);

    // Deletes the file (an error is ignored).
    ~TemporaryMovie();
    TemporaryMovie(const TemporaryMovie&) = delete;
    TemporaryMovie& operator=(const TemporaryMovie&) = delete;

    // The path it was handed over under.
    const std::filesystem::path& path() const { return path_; }

private:
    struct Key {};

public:
    TemporaryMovie(Key, std::filesystem::path path);

private:
    std::filesystem::path path_;
};

}  // namespace qf
