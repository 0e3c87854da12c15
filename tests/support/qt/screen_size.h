#pragma once

// The offscreen platform's screens made one size for a while: an interface
// test sees the windows on a small laptop's screen, say, and the screens the
// platform had come back afterwards. Only the offscreen platform can be
// reconfigured; on any other one nothing changes. GUI thread.

#include <QJsonObject>
#include <QSize>

namespace qf::test {

class ScopedScreenSize {
public:
    // Each screen takes size, its top-left corner where it was; the screens
    // have it once the call returns.
    explicit ScopedScreenSize(QSize size);
    ~ScopedScreenSize();
    ScopedScreenSize(const ScopedScreenSize&) = delete;
    ScopedScreenSize& operator=(const ScopedScreenSize&) = delete;

    // Whether the screens were resized (false on any platform but offscreen).
    bool resized() const { return !previous_.isEmpty(); }

private:
    QJsonObject previous_;
};

}  // namespace qf::test
