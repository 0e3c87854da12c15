#pragma once

// A session with a recording delegate on its own serial queue, and helpers
// that run one task to completion.

#include <gtest/gtest.h>

#include <memory>

#include "platform/core/net/url_session.h"
#include "recording_delegate.h"

namespace qf::test {

class SessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        delegate = std::make_shared<RecordingDelegate>();
        session = URLSession::make(URLSessionConfiguration::defaultConfiguration(), delegate);
    }
    void TearDown() override {
        if (session) {
            session->invalidateAndCancel();
            EXPECT_TRUE(delegate->waitForInvalidation());
        }
    }

    // Runs a data task to completion and returns it.
    std::shared_ptr<URLSessionTask> run(URLRequest request) {
        auto task = session->dataTask(std::move(request));
        task->resume();
        EXPECT_TRUE(delegate->waitForCompletion(task->taskIdentifier()));
        return task;
    }

    // Every recorded call ran on the delegate queue.
    void expectAllOnDelegateQueue() const {
        for (const auto& event : delegate->events()) {
            EXPECT_TRUE(event.onDelegateQueue);
        }
    }

    std::shared_ptr<RecordingDelegate> delegate;
    std::shared_ptr<URLSession> session;
};

}  // namespace qf::test
