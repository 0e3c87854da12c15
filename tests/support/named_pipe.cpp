/*
 * Creates a FIFO at a path and runs a guard thread that, once the patience has passed, keeps
 * opening and closing the pipe's writing end so that a reader stuck opening it returns. The
 * constructor starts the guard only after mkfifo succeeds. The destructor sets stopping_ under the
 * mutex, wakes and joins the guard, releases once more, then deletes the file. readerCame_ is
 * shared between the guard and the test thread under mutex_.
 */
#include "support/named_pipe.h"

#include <cerrno>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>

#include "platform/core/file_descriptor.h"

namespace qf::test {
namespace {

// How often the guard, once its patience is over, lets readers go.
constexpr std::chrono::milliseconds releaseInterval{20};

}  // namespace

NamedPipe::NamedPipe(std::filesystem::path path, std::chrono::milliseconds patience)
    : path_(std::move(path)) {
    // Any leftover file is removed first, because mkfifo fails with EEXIST when the path already
    // exists.
    std::filesystem::remove(path_);
    if (::mkfifo(path_.c_str(), 0600) != 0) {
        throw std::system_error(errno, std::generic_category(), "mkfifo " + path_.string());
    }
    guard_ = std::thread([this, patience] { guard(patience); });
}

NamedPipe::~NamedPipe() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    stop_.notify_all();
    guard_.join();
    letReadersGo();
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
}

bool NamedPipe::readerCame() const {
    const std::lock_guard lock(mutex_);
    return readerCame_;
}

void NamedPipe::guard(std::chrono::milliseconds patience) {
    std::unique_lock lock(mutex_);
    // Returns at once when the destructor sets stopping_ within the patience, so a passing test
    // never has a release.
    if (stop_.wait_for(lock, patience, [this] { return stopping_; })) return;
    while (!stopping_) {
        lock.unlock();
        letReadersGo();
        lock.lock();
        stop_.wait_for(lock, releaseInterval, [this] { return stopping_; });
    }
}

void NamedPipe::letReadersGo() {
    // O_NONBLOCK makes opening the writing end fail at once when there is no reader, instead of
    // blocking the guard thread.
    const FileDescriptor writer(::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
    if (!writer.valid()) return;  // no reader (ENXIO)
    const std::lock_guard lock(mutex_);
    readerCame_ = true;
}

}  // namespace qf::test
