/*
 * Starts the application with the UI agent preloaded and keeps every line it prints in lines_. Two
 * cursors walk that record independently: waited_ for waitFor and answered_ for command, so
 * waiting for an event never consumes a command's answer. find scans the lines already read and
 * reads more only when it reaches the end. windowLines and systemLog filter everything read so far
 * without reading further.
 */
#include "support/ui_agent/driven_application.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>

namespace qf::test {

std::unique_ptr<DrivenApplication> DrivenApplication::start(const std::vector<std::string>& argv,
                                                            const Environment& environment) {
    Environment all = environment;
    // This replaces any LD_PRELOAD the caller passed.
    all["LD_PRELOAD"] = QF_UI_AGENT;
    // The agent comes before the sanitizers' runtime in a sanitized build.
    const char* sanitizer = std::getenv("ASAN_OPTIONS");
    // The option is appended to the inherited options: "detect_leaks=0" becomes
    // "detect_leaks=0:verify_asan_link_order=0", and unset or empty gives just the option.
    all["ASAN_OPTIONS"] = std::string(sanitizer != nullptr ? sanitizer : "") +
                          (sanitizer != nullptr && *sanitizer != '\0' ? ":" : "") +
                          "verify_asan_link_order=0";
    // A platform the caller chose is kept.
    if (!all.contains("QT_QPA_PLATFORM")) all["QT_QPA_PLATFORM"] = "offscreen";
    auto process = ChildProcess::start(argv, all, ChildProcess::Input::pipe);
    // Null when the process could not be started.
    return process ? std::make_unique<DrivenApplication>(std::move(process)) : nullptr;
}

std::optional<std::size_t> DrivenApplication::find(std::size_t from,
                                                   const std::function<bool(const std::string& line)>& wanted,
                                                   std::chrono::milliseconds timeout) {
    // One deadline covers the whole search, so timeout bounds the total time rather than each
    // line.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (std::size_t index = from;; ++index) {
        if (index == lines_.size()) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            // Once the deadline has passed, no further read is tried.
            auto line = left.count() > 0 ? process_->readLine(left) : std::nullopt;
            // A timeout or the end of output gives nullopt; the lines read so far stay in lines_
            // for later searches.
            if (!line) return std::nullopt;
            lines_.push_back(std::move(*line));
        }
        if (wanted(lines_[index])) return index;
    }
}

std::optional<std::string> DrivenApplication::waitFor(
    const std::function<bool(const std::string& line)>& wanted, std::chrono::milliseconds timeout) {
    const auto found = find(waited_, wanted, timeout);
    if (!found) return std::nullopt;
    // The next waitFor starts after this match, so the same line is never returned twice.
    waited_ = *found + 1;
    return lines_[*found];
}

std::optional<std::string> DrivenApplication::waitFor(const std::string& line,
                                                      std::chrono::milliseconds timeout) {
    return waitFor([&line](const std::string& read) { return read == line; }, timeout);
}

std::optional<std::string> DrivenApplication::command(const std::string& command) {
    if (!process_->writeLine(command)) return std::nullopt;
    const auto found = find(
        answered_,
        [&command](const std::string& line) {
            // Matches only "done <command>" or "failed <command>: <reason>", so answers to other
            // commands are skipped.
            return line == "done " + command || line.starts_with("failed " + command + ": ");
        },
        std::chrono::seconds(30));
    if (!found) return std::nullopt;
    answered_ = *found + 1;
    return lines_[*found];
}

std::vector<std::string> DrivenApplication::windowLines() const {
    std::vector<std::string> windows;
    for (const std::string& line : lines_) {
        if (line.starts_with("shown ") || line.starts_with("title ") || line.starts_with("hidden ")) {
            windows.push_back(line);
        }
    }
    return windows;
}

std::vector<std::string> DrivenApplication::systemLog() const {
    std::vector<std::string> log;
    for (const std::string& line : lines_) {
        // Strips the five-character "log: " prefix.
        if (line.starts_with("log: ")) log.push_back(line.substr(5));
    }
    return log;
}

// A zero timeout turns the exit wait into a poll.
bool DrivenApplication::running() { return !process_->waitForExit(std::chrono::milliseconds(0)); }

std::optional<int> DrivenApplication::terminate(std::chrono::milliseconds timeout) {
    // Sends SIGTERM, then waits exactly as waitForExit does.
    process_->signal(SIGTERM);
    return waitForExit(timeout);
}

std::optional<int> DrivenApplication::waitForExit(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // Everything it writes until its output ends, which it does when the
    // process ends (or the last program it started that holds it).
    find(
        lines_.size(), [](const std::string&) { return false; }, timeout);
    // The time spent reading output is taken off the exit wait, which is clamped at zero.
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return process_->waitForExit(std::max(left, std::chrono::milliseconds(0)));
}

}  // namespace qf::test
