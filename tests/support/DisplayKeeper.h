// A virtual display resets when its last client leaves and refuses connections meanwhile, so
// window tests keep one connection open for the whole run of their program.
#pragma once

#include <gtest/gtest.h>
#include <xcb/xcb.h>

namespace testsupport {

class DisplayKeeper : public ::testing::Environment
{
public:
    void SetUp() override { conn_ = xcb_connect(nullptr, nullptr); }
    void TearDown() override { xcb_disconnect(conn_); }

private:
    xcb_connection_t* conn_ = nullptr;
};

// The one registration for the binary, shared by every source that includes this.
inline const auto* const binaryDisplayKeeper = ::testing::AddGlobalTestEnvironment(new DisplayKeeper);

}  // namespace testsupport
