// Gives a whole test binary one temporary home (see TempHome) from its first test to its last.
#pragma once

#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <system_error>

namespace testsupport {

class TempHomeEnvironment : public ::testing::Environment
{
public:
    // With `workInHome` the binary also works inside the home, so that files written at relative
    // paths (random message attributes, for one) land there and leave with it.
    explicit TempHomeEnvironment(bool workInHome = false) : workInHome_(workInHome) {}

    void SetUp() override
    {
        home = std::make_unique<TempHome>();
        if (workInHome_) {
            previous_ = std::filesystem::current_path();
            std::filesystem::current_path(home->path());
        }
    }

    void TearDown() override
    {
        if (workInHome_) {
            std::error_code ignored;
            std::filesystem::current_path(previous_, ignored);
        }
        home.reset();
    }

    std::unique_ptr<TempHome> home;

private:
    bool workInHome_;
    std::filesystem::path previous_;
};

}  // namespace testsupport
