// The meters of an FX module page show what the effect processor plays: a 0.5-amplitude sine
// through a utility at unity reads (sqrt(0.5) - 0.01) / 0.99, silence reads 0.
#include "source/GUI/FX/FXModulePages.h"
#include "source/GUI/Views/VellVuMeter.h"
#include "tests/GUI/FX/EffectProcessorFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace fx_meter_level_test {

constexpr vst3::int32 kMeterBlock = 256;
constexpr double kMeterRate = 48000.;

struct FXMeterLevelTest : ::testing::Test
{
    FXMeterLevelTest()
    {
        controller().messageSender().sendMeteringFlags(4);
        controller().insertFXModule(0, 0, 12, true, nullptr);  // a utility at its defaults: unity
    }
    NorvaController& controller() { return effect.controller(); }

    // Plays a second of a 1 kHz sine of the amplitude into both inputs.
    void play(double amplitude)
    {
        for (int64_t at = 0; at < static_cast<int64_t>(kMeterRate); at += kMeterBlock) {
            vst3::HostProcessData* block = effect.block.get();
            block->beginBlock(kMeterBlock);
            for (vst3::int32 s = 0; s < kMeterBlock; ++s) {
                const auto x = static_cast<float>(
                    amplitude * std::sin(6.283185307179586 * 1000. * (at + s) / kMeterRate));
                block->input(0, 0)[s] = x;
                block->input(0, 1)[s] = x;
            }
            ASSERT_EQ(effect.dsp->process(block->data()), vst3::kResultOk);
        }
    }

    ConnectedEffectProcessor effect{kMeterBlock, kMeterRate};
};

TEST_F(FXMeterLevelTest, TheMetersShowTheLevelTheUtilityPlays)
{
    auto page = vst3::IPtr<FXUtilsController>::adopt(
        new FXUtilsController(nullptr, &controller(), 0, nullptr, nullptr));
    auto left = vgui::owned(new VellVuMeter(vgui::CRect(0, 0, 6, 80), -1));
    auto right = vgui::owned(new VellVuMeter(vgui::CRect(10, 0, 16, 80), -1));
    page->verifyView(left, vgui::UIAttributes(), nullptr);
    page->verifyView(right, vgui::UIAttributes(), nullptr);

    play(0.5);
    page->animate();
    const double expected = (std::sqrt(0.5) - 0.01) / 0.99;
    EXPECT_NEAR(left->getValueNormalized(), expected, 0.01);
    EXPECT_NEAR(right->getValueNormalized(), expected, 0.01);

    play(0.);
    page->animate();
    EXPECT_NEAR(left->getValueNormalized(), 0., 1e-6);
    EXPECT_NEAR(right->getValueNormalized(), 0., 1e-6);
    page->viewWillDelete(left);
    page->viewWillDelete(right);
}

}  // namespace fx_meter_level_test
