// Gives the whole test binary one temporary home: every source that includes this shares the
// one registration, so sources compiled together or apart behave alike.
#pragma once

#include "tests/support/TempHomeEnvironment.h"

namespace testsupport {

inline const auto* const binaryTempHome = ::testing::AddGlobalTestEnvironment(new TempHomeEnvironment);

}  // namespace testsupport
