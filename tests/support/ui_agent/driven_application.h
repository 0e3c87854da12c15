#pragma once

// A real quillframe process as the end-to-end tests drive it: started as the
// desktop starts it (offscreen unless the environment says otherwise), with
// the UI agent (ui_agent.cpp) loaded into it, so that the test sees what a
// user would see (windows appearing, their titles) and the system log, and
// can press keys and click buttons as a user would.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/process.h"

namespace qf::test {

class DrivenApplication {
public:
    // argv[0] is the program. Null when it cannot be started.
    static std::unique_ptr<DrivenApplication> start(const std::vector<std::string>& argv,
                                                    const Environment& environment = {});

    explicit DrivenApplication(std::unique_ptr<ChildProcess> process) : process_(std::move(process)) {}

    // The next wanted line after the last one waitFor returned, read (the
    // agent's and the application's own standard output) as far as needed;
    // nullopt when the output ends or nothing wanted comes within timeout.
    // Every line read is kept in lines().
    std::optional<std::string> waitFor(const std::function<bool(const std::string& line)>& wanted,
                                       std::chrono::milliseconds timeout = std::chrono::seconds(30));
    std::optional<std::string> waitFor(const std::string& line,
                                       std::chrono::milliseconds timeout = std::chrono::seconds(30));

    // Runs an agent command and returns its answer ("done ..." or
    // "failed ...", nullopt when none came). The lines before the answer stay
    // for waitFor.
    std::optional<std::string> command(const std::string& command);

    // Everything read so far, and of it the windows' lines and the
    // system-log lines (without "log: ").
    const std::vector<std::string>& lines() const { return lines_; }
    std::vector<std::string> windowLines() const;
    std::vector<std::string> systemLog() const;

    pid_t pid() const { return process_->pid(); }
    bool running();
    ChildProcess& process() { return *process_; }

    // Asks the application to end as the session does (SIGTERM) and returns
    // its exit status (nullopt when it still runs after the timeout); what it
    // wrote meanwhile joins lines().
    std::optional<int> terminate(std::chrono::milliseconds timeout = std::chrono::seconds(30));
    // Waits for it to end by itself, reading what it writes.
    std::optional<int> waitForExit(std::chrono::milliseconds timeout = std::chrono::seconds(30));

private:
    // The first wanted line at or after from, reading more as needed; its
    // index.
    std::optional<std::size_t> find(std::size_t from,
                                    const std::function<bool(const std::string& line)>& wanted,
                                    std::chrono::milliseconds timeout);

    std::unique_ptr<ChildProcess> process_;
    std::vector<std::string> lines_;
    std::size_t waited_ = 0;    // lines before it were passed by waitFor
    std::size_t answered_ = 0;  // lines before it hold no unread command answer
};

}  // namespace qf::test
