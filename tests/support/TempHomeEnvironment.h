// Gives a whole test binary one temporary home (see TempHome) from its first test to its last.
#pragma once

#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <memory>

namespace testsupport {

class TempHomeEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { home = std::make_unique<TempHome>(); }
    void TearDown() override { home.reset(); }
    std::unique_ptr<TempHome> home;
};

}  // namespace testsupport
