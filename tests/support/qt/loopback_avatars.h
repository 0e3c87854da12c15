#pragma once

// Account avatars for interface tests: each screen name's avatar is a square
// of one colour, served as PNG bytes by a loopback server at
// "/<screen name>/profile_image". As the accounts facade's image interface,
// it fetches the service's avatar addresses from that server instead,
// decodes them with QImage and hands them over as the caller's image type.
// Answers for a screen name can be held back to make them arrive late.

#include <QColor>
#include <QIcon>
#include <QImage>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "accounts/image_loading.h"
#include "support/loopback/loopback_server.h"

namespace qf::test {

// The colour in the middle of an icon drawn at size.
QColor centreColour(const QIcon& icon, QSize size = QSize(32, 32));

class LoopbackAvatars final : public ImageLoading {
public:
    // How a decoded avatar becomes the image the code under test draws.
    using Wrap = std::function<ImagePtr(QImage)>;

    explicit LoopbackAvatars(Wrap wrap);
    // Lets held answers go, then stops the server.
    ~LoopbackAvatars() override;

    static QColor colourOf(const std::string& screenName);

    // Answers for screenName wait until release().
    void hold(const std::string& screenName);
    void release(const std::string& screenName);
    // How many requests for screenName arrived (the server's threads count them).
    int requests(const std::string& screenName) const;
    // How many loads have ended (main thread).
    int delivered() const { return *deliveredCount_; }

    void loadImage(const std::string& url, double cornerRadius, Completion completion) override;
    ImagePtr namedImage(std::string_view) override { return nullptr; }

private:
    const Wrap wrap_;
    LoopbackServer server_;
    mutable std::mutex mutex_;
    std::condition_variable released_;
    std::set<std::string> held_;
    std::map<std::string, int> requests_;
    bool stopping_ = false;
    std::shared_ptr<std::atomic<int>> deliveredCount_ = std::make_shared<std::atomic<int>>(0);
};

}  // namespace qf::test
