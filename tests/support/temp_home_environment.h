#pragma once

#include <gtest/gtest.h>

#include "support/temp_home.h"

namespace qf::test {

// Removes the private home once every test has run; the test mains add it
// with ::testing::AddGlobalTestEnvironment.
class TempHomeEnvironment : public ::testing::Environment {
public:
    void TearDown() override { TempHome::remove(); }
};

}  // namespace qf::test
