#include <gtest/gtest.h>

#include "platform/core/dispatch.h"
#include "support/temp_home.h"
#include "support/temp_home_environment.h"

int main(int argc, char** argv) {
    // The private home is in place before any test, or any static it touches, runs.
    qf::test::TempHome::install();
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new qf::test::TempHomeEnvironment);  // gtest takes ownership
    const int result = RUN_ALL_TESTS();
    // No dispatch task may still run while static objects are destroyed.
    qf::shutdownDispatch();
    return result;
}
