#pragma once

// The two logging channels of the application. Neither has levels and neither
// reaches the user.
//  - systemLog(): one plain line per call to the system log (syslog(3), ident
//    "quillframe"). The text is taken literally: a "%" has no special meaning.
//  - standardOutput(): the fixed messages of failed file operations, one line
//    each on standard output.
// Tests replace either sink for a scope with the guards below.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace qf {

using LogSink = std::function<void(std::string_view line)>;

void systemLog(std::string_view line);
void standardOutput(std::string_view line);

// Text as a log line shows it, on one line: each NUL byte as "\0", each other
// control character as "\x" and two hexadecimal digits ("\x01"), the rest
// as it is.
std::string loggable(std::string_view text);

// Replaces the system-log sink until destroyed, then restores the previous one.
// Sinks may be called from any thread.
class ScopedSystemLogSink {
public:
    explicit ScopedSystemLogSink(LogSink sink);
    ~ScopedSystemLogSink();
    ScopedSystemLogSink(const ScopedSystemLogSink&) = delete;
    ScopedSystemLogSink& operator=(const ScopedSystemLogSink&) = delete;

private:
    std::shared_ptr<const LogSink> previous_;
};

// Replaces the standard-output sink until destroyed.
class ScopedStandardOutputSink {
public:
    explicit ScopedStandardOutputSink(LogSink sink);
    ~ScopedStandardOutputSink();
    ScopedStandardOutputSink(const ScopedStandardOutputSink&) = delete;
    ScopedStandardOutputSink& operator=(const ScopedStandardOutputSink&) = delete;

private:
    std::shared_ptr<const LogSink> previous_;
};

}  // namespace qf
