#pragma once

// A named pipe (mkfifo), for the tests that check that nothing waits on one.
// Opening a pipe to read waits until a writer opens it, so code that reads it
// would hold its test, and the run, for good. The pipe keeps a guard against
// that: once `patience` has passed, it lets every reader go (it opens the
// writing end and closes it again, and the reader sees the pipe's end), again
// and again until the pipe goes, so that such a test ends and fails on
// readerCame() instead of hanging. A test that passes never meets the guard.

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

namespace qf::test {

class NamedPipe {
public:
    explicit NamedPipe(std::filesystem::path path,
                       std::chrono::milliseconds patience = std::chrono::seconds(5));
    // Lets a reader still there go, then removes the pipe.
    ~NamedPipe();
    NamedPipe(const NamedPipe&) = delete;
    NamedPipe& operator=(const NamedPipe&) = delete;

    const std::filesystem::path& path() const { return path_; }

    // Whether anything opened the pipe to read (and had to be let go).
    bool readerCame() const;

private:
    // The guard's thread.
    void guard(std::chrono::milliseconds patience);
    // Opens and closes the writing end, which succeeds only while a reader
    // has the pipe open or waits in opening it.
    void letReadersGo();

    std::filesystem::path path_;
    mutable std::mutex mutex_;
    std::condition_variable stop_;
    bool stopping_ = false;
    bool readerCame_ = false;
    std::thread guard_;
};

}  // namespace qf::test
