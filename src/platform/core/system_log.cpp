/*
 * Routes log lines to two channels, each either a sink installed by a scoped guard or a default
 * writer to syslog or standard output. Each channel keeps its sink in a shared_ptr under a mutex.
 * A logger copies that pointer under the lock and calls the sink outside it, so a guard swapping
 * back cannot destroy a sink that is still running. Guards restore the previous sink when
 * destroyed, so nested guards must end in reverse order.
 */
#include "platform/core/system_log.h"

#include <cstdio>
#include <mutex>
#include <string>

#include <syslog.h>

namespace qf {
namespace {

void writeToSyslog(std::string_view line) {
    static std::once_flag opened;
    // openlog runs only once, on the first line, even when several threads log at the same time.
    std::call_once(opened, [] { ::openlog("quillframe", LOG_PID, LOG_USER); });
    // Passing the text through "%s" prints any "%" in it literally.
    const std::string text(line);
    ::syslog(LOG_NOTICE, "%s", text.c_str());
}

void writeToStandardOutput(std::string_view line) {
    std::string text(line);
    // Standard output is flushed after each line, so the line appears at once even when piped.
    text.push_back('\n');
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

// One replaceable sink per channel. Constant-initialised so that a line logged
// while the process exits still finds them.
struct Channel {
    std::mutex mutex;
    std::shared_ptr<const LogSink> sink;  // empty: the default writer

    std::shared_ptr<const LogSink> get() {
        std::lock_guard lock(mutex);
        return sink;
    }
    std::shared_ptr<const LogSink> exchange(std::shared_ptr<const LogSink> next) {
        std::lock_guard lock(mutex);
        // The swap hands the old sink back to the caller, which keeps it alive until that pointer
        // is released.
        sink.swap(next);
        return next;
    }
};

constinit Channel gSystemLog;
constinit Channel gStandardOutput;

}  // namespace

void systemLog(std::string_view line) {
    // An empty pointer and an empty std::function both fall back to the default writer.
    if (auto sink = gSystemLog.get(); sink && *sink) {
        (*sink)(line);
    } else {
        writeToSyslog(line);
    }
}

std::string loggable(std::string_view text) {
    static constexpr char hexDigits[] = "0123456789ABCDEF";
    std::string shown;
    // This is only a lower bound, since each escape makes the result longer.
    shown.reserve(text.size());
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\0') {
            shown += "\\0";
        } else if (byte < 0x20 || byte == 0x7F) {
            shown += "\\x";
            shown.push_back(hexDigits[byte >> 4]);
            shown.push_back(hexDigits[byte & 0xF]);
        } else {
            shown.push_back(c);
        }
    }
    return shown;
}

void standardOutput(std::string_view line) {
    if (auto sink = gStandardOutput.get(); sink && *sink) {
        (*sink)(line);
    } else {
        writeToStandardOutput(line);
    }
}

ScopedSystemLogSink::ScopedSystemLogSink(LogSink sink)
    : previous_(gSystemLog.exchange(std::make_shared<const LogSink>(std::move(sink)))) {}

// Restores whatever sink was current when this guard was built, which may be empty and so mean the
// default writer.
ScopedSystemLogSink::~ScopedSystemLogSink() { gSystemLog.exchange(std::move(previous_)); }

ScopedStandardOutputSink::ScopedStandardOutputSink(LogSink sink)
    : previous_(gStandardOutput.exchange(std::make_shared<const LogSink>(std::move(sink)))) {}

ScopedStandardOutputSink::~ScopedStandardOutputSink() { gStandardOutput.exchange(std::move(previous_)); }

}  // namespace qf
