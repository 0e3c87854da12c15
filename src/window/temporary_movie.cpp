#include "window/temporary_movie.h"

#include <system_error>
#include <vector>

namespace qf {
namespace {

namespace fs = std::filesystem;

// The temporary movies some window holds. Main thread.
std::vector<std::weak_ptr<TemporaryMovie>>& held() {
    static std::vector<std::weak_ptr<TemporaryMovie>> movies;
    return movies;
}

// Whether both paths name one file (by device and inode, as stat finds them:
// nothing is opened).
bool sameFile(const fs::path& one, const fs::path& other) {
    std::error_code error;
    return one == other || fs::equivalent(one, other, error);
}

}  // namespace

TemporaryMovie::TemporaryMovie(Key, fs::path path) : path_(std::move(path)) {}

TemporaryMovie::~TemporaryMovie() {
    std::error_code ignored;
    fs::remove(path_, ignored);
}

std::shared_ptr<TemporaryMovie> TemporaryMovie::find(const fs::path& path) {
    auto& movies = held();
    std::erase_if(movies, [](const auto& movie) { return movie.expired(); });
    for (const auto& movie : movies) {
        if (auto share = movie.lock(); share && sameFile(share->path(), path)) return share;
    }
    return nullptr;
}

std::shared_ptr<TemporaryMovie> TemporaryMovie::adopt(const fs::path& path) {
    if (auto share = find(path)) return share;
    auto movie = std::make_shared<TemporaryMovie>(Key{}, path);
    held().push_back(movie);
    return movie;
}

}  // namespace qf
