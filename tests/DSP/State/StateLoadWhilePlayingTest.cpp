// State loads that exchange the main slots' wavetables while the audio thread keeps starting and
// playing notes: the voices only ever read whole tables that are still alive (AddressSanitizer
// watches the tables a load lets go of), and once a load is in they play the loaded table.
#include "tests/DSP/Engine/NoteTestSupport.h"
#include "tests/DSP/State/StateTestSupport.h"
#include "tests/support/BinaryTempHome.h"

#include "sdk/vst3/hostprocessdata.h"
#include "source/Modules/Wavetable/WTOscState.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>

using namespace vst3;
using statetest::ConnectedProcessor;

namespace {

constexpr int kFrames = 16;
constexpr int kFrameSize = 2048;
constexpr int32 kBlock = 64;

// The state of a sound whose first slot plays kFrames frames of the user's own: silent ones, or
// one sine cycle each.
std::vector<uint8_t> stateWithTable(bool silent)
{
    ConnectedProcessor source;
    std::vector<float> frames(size_t(kFrames) * kFrameSize, 0.0f);
    if (!silent)
        for (size_t i = 0; i < frames.size(); ++i)
            frames[i] = float(0.8 * std::sin(2.0 * M_PI * double(i % kFrameSize) / kFrameSize));
    source.dsp->oscillator(0).setParamNormalized(OscState::kParamEnable, 1.0, 0);
    WTOscState& table = *source.dsp->oscillator(0).wavetable();
    table.table().replaceFrames(frames.data(), kFrames);
    table.setTableModified(true);
    return source.state();
}

class PlayingProcessor : public ConnectedProcessor
{
public:
    PlayingProcessor() : block(std::vector<int32>{}, std::vector<int32>{2}, kBlock)
    {
        ProcessSetup setup{kRealtime, kSample32, kBlock, 48000.0};
        EXPECT_EQ(dsp->setupProcessing(setup), kResultOk);
        dsp->setActive(true);
        dsp->setProcessing(true);
    }
    ~PlayingProcessor()
    {
        dsp->setProcessing(false);
        dsp->setActive(false);
    }

    // One block, starting `note` first when it is not -1; answers the block's peak (NaN when a
    // sample is not finite).
    float process(int16_t note = -1, int16_t release = -1)
    {
        block.beginBlock(kBlock);
        block.inputEvents().clear();
        if (note >= 0) {
            Event on = notetest::noteOn(note);
            block.inputEvents().addEvent(on);
        }
        if (release >= 0) {
            Event off = notetest::noteOff(release);
            block.inputEvents().addEvent(off);
        }
        EXPECT_EQ(dsp->process(block.data()), kResultOk);
        float peak = 0.0f;
        for (int32 c = 0; c < 2; ++c)
            for (int32 i = 0; i < kBlock; ++i) {
                const float v = block.output(0, c)[i];
                if (!std::isfinite(v))
                    return NAN;
                peak = std::max(peak, std::fabs(v));
            }
        return peak;
    }

    HostProcessData block;
};

TEST(StateLoadWhilePlaying, VoicesReadWholeLiveTablesAndPlayTheLoadedOne)
{
    const std::vector<uint8_t> silent = stateWithTable(true);
    const std::vector<uint8_t> sine = stateWithTable(false);
    PlayingProcessor p;

    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0};
    std::atomic<bool> finite{true};
    std::thread audio([&] {
        // A new note every fourth block, each released four blocks later, across the loads.
        for (int16_t n = 0; !stop.load(); ++n) {
            const int16_t note = int16_t(48 + (n / 4) % 24);
            const float peak = p.process(n % 4 == 0 ? note : -1, n % 4 == 3 ? note : -1);
            if (std::isnan(peak))
                finite = false;
            blocks.fetch_add(1);
        }
    });
    for (int i = 0; i < 8; ++i) {
        const int before = blocks.load();
        EXPECT_EQ(p.load(i % 2 == 0 ? sine : silent), kResultOk) << i;
        // Let the audio thread start and play notes on the table just loaded.
        while (blocks.load() < before + 4)
            std::this_thread::yield();
    }
    stop = true;
    audio.join();
    EXPECT_TRUE(finite.load());

    // A note plays the table just loaded: nothing from the silent one, the sine from the other.
    for (const auto& [state, audible] : {std::pair{&silent, false}, std::pair{&sine, true}}) {
        ASSERT_EQ(p.load(*state), kResultOk);
        float peak = p.process(60);
        for (int b = 0; b < 8; ++b)
            peak = std::max(peak, p.process());
        if (audible) {
            EXPECT_GT(peak, 0.01f);
        } else
            EXPECT_LT(peak, 1e-6f);
        p.process(-1, 60);
    }
}

}  // namespace
