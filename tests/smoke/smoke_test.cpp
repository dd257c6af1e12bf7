/*
 * Fails when the tests are built below C++20.
 */
#include <gtest/gtest.h>

TEST(Toolchain, BuildsCxx20)
{
    EXPECT_EQ(__cplusplus >= 202002L, true);
}
