#include <gtest/gtest.h>

#include <QApplication>

#include <clocale>
#include <cstdlib>

#include "platform/core/dispatch.h"
#include "platform/qt/main_queue_bridge.h"
#include "support/temp_home.h"
#include "support/temp_home_environment.h"

// The main of the interface tests: a private home, an application on the
// offscreen platform unless another is asked for, the main queue driven by
// the Qt event loop, then the tests.
int main(int argc, char** argv) {
    qf::test::TempHome::install();
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::testing::InitGoogleTest(&argc, argv);
    int result = 0;
    {
        QApplication application(argc, argv);
        // Qt takes the user's locale; numbers in libraries stay in the C form.
        std::setlocale(LC_NUMERIC, "C");
        qf::MainQueueBridge bridge;
        ::testing::AddGlobalTestEnvironment(new qf::test::TempHomeEnvironment);  // gtest takes ownership
        result = RUN_ALL_TESTS();
    }
    qf::shutdownDispatch();
    return result;
}
