/*
 * Checks that hooks registered by static objects run on the first module entry and the last exit,
 * lowest number first and equal numbers in order of definition, so the two at 2000 add I2, then
 * I3.
 */
#include "sdk/vst3/moduleinit.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string gTrace;

vst3::ModuleInitializer gInitLate([] { gTrace += "I2"; }, 2000);
vst3::ModuleInitializer gInitEarly([] { gTrace += "I1"; }, 10);
vst3::ModuleInitializer gInitLateSecond([] { gTrace += "I3"; }, 2000);
vst3::ModuleTerminator gTermLate([] { gTrace += "T2"; }, 500);
vst3::ModuleTerminator gTermEarly([] { gTrace += "T1"; }, 1);

}  // namespace

TEST(ModuleInit, HooksRunOnFirstEntryAndLastExitInOrder)
{
    int marker = 0;
    gTrace.clear();
    EXPECT_TRUE(vst3::enterModule(&marker));
    EXPECT_EQ(gTrace, "I1I2I3");
    EXPECT_EQ(vst3::moduleHandle(), &marker);
    // A nested entry runs no hooks but needs its own exit before the terminators run.
    EXPECT_TRUE(vst3::enterModule(nullptr));
    EXPECT_EQ(gTrace, "I1I2I3");
    EXPECT_TRUE(vst3::exitModule());
    EXPECT_EQ(gTrace, "I1I2I3");
    EXPECT_TRUE(vst3::exitModule());
    EXPECT_EQ(gTrace, "I1I2I3T1T2");
    EXPECT_EQ(vst3::moduleHandle(), nullptr);
    EXPECT_FALSE(vst3::exitModule());
}
