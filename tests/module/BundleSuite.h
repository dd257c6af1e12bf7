// A test suite over the built bundle: one temporary home and one loaded module for the whole
// suite (loading is the slow part under the sanitizers), and processors joined as a host joins them.
#pragma once

#include "sdk/vst3/hosting/offlinehost.h"
#include "sdk/vst3/hosting/vst3module.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace bundletest {

inline const char kInstrumentClass[] = "KTRWjghAlosk 7\0\0";
inline const char kEffectClass[] = "KTRWjghElosk 7 x";

class BundleSuite : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        home = new testsupport::TempHome;
        module =
            new vst3::hosting::Vst3Module(std::getenv("NORVA_BUNDLE") ? std::getenv("NORVA_BUNDLE") : "");
    }
    static void TearDownTestSuite()
    {
        delete module;
        delete home;
    }
    void SetUp() override { ASSERT_TRUE(module->isLoaded()) << module->error(); }

    // The processor of the class, connected to `peer` through the host's connection proxies.
    static std::unique_ptr<vst3::hosting::OfflineHost>
    host(const char* processorClass,
         vst3::hosting::OfflineHost::Peer peer = vst3::hosting::OfflineHost::Peer::Recorder)
    {
        vst3::TUID cid{};
        std::memcpy(cid, processorClass, sizeof cid);
        auto made = std::make_unique<vst3::hosting::OfflineHost>(module->factory(), cid, peer);
        EXPECT_TRUE(made->ok()) << made->error();
        return made;
    }

    static inline testsupport::TempHome* home = nullptr;
    static inline vst3::hosting::Vst3Module* module = nullptr;
};

}  // namespace bundletest
