// A processor of the instrument on a test host with a stereo output block, for renders through
// the process call that are written to wave files in the fixture's own folder.
#pragma once

#include "sdk/vst3/hosting/hostapplication.h"

#include "sdk/vst3/hostprocessdata.h"
#include "source/DSP/NorvaDSP.h"
#include "source/Modules/AudioFile/HeaderType.h"
#include "source/Modules/AudioFile/SampleType.h"
#include "source/Modules/AudioFile/SoundFile.h"
#include "tests/support/ScratchDir.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

class StereoRenderFixture : public ::testing::Test
{
protected:
    StereoRenderFixture(double rate, vst3::int32 blockSize, const char* folderPrefix)
        : rate_(rate), blockSize_(blockSize), dir(testsupport::scratchDir(folderPrefix).string())
    {}

    // The processor, initialised and set up for real-time blocks of the fixture's size, and the block.
    void SetUp() override
    {
        host = vst3::IPtr<vst3::hosting::HostApplication>::adopt(
            new vst3::hosting::HostApplication("Norva Test Host"));
        dsp = vst3::IPtr<NorvaDSP>::adopt(new NorvaDSP(false));
        ASSERT_EQ(dsp->initialize(host->unknown()), vst3::kResultOk);
        vst3::ProcessSetup setup{vst3::kRealtime, vst3::kSample32, blockSize_, rate_};
        ASSERT_EQ(dsp->setupProcessing(setup), vst3::kResultOk);
        block = std::make_unique<vst3::HostProcessData>(std::vector<vst3::int32>{},
                                                        std::vector<vst3::int32>{2}, blockSize_);
    }
    void TearDown() override
    {
        dsp->setProcessing(false);
        dsp->setActive(false);
        dsp->terminate();
    }

    // Writes the two channels as `name`.wav (32-bit float) into the fixture's folder; answers its path.
    std::string writeWave(const std::string& name, const std::vector<float>& left,
                          const std::vector<float>& right) const
    {
        const std::string path = dir + "/" + name + ".wav";
        const float* channels[] = {left.data(), right.data()};
        EXPECT_EQ(mus_write(path, static_cast<int>(rate_), 2, kSampleFloat32LE, kHeaderRiff, channels,
                            int64_t(left.size()), nullptr, nullptr, 0),
                  0);
        return path;
    }

    double rate_;
    vst3::int32 blockSize_;
    std::string dir;
    vst3::IPtr<vst3::hosting::HostApplication> host;
    vst3::IPtr<NorvaDSP> dsp;
    std::unique_ptr<vst3::HostProcessData> block;
};
