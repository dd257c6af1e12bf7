// Mod slots on effect parameters through the processor: a held note's output through a utility in
// the main rack, whose output level a slot modulates. The level's gain is 4 x level², so a level
// raised from 0.5 to 0.75 multiplies the output by 2.25.
#include "tests/DSP/Engine/ProcessingProcessorFixture.h"
#include "tests/DSP/ProcessorTestMessage.h"
#include "tests/support/BinaryTempHome.h"

#include "sdk/vst3/hostprocessdata.h"
#include "sdk/vst3/memorystream.h"
#include "source/DSP/Effects/FXRack.h"
#include "source/DSP/Effects/FXType.h"
#include "source/DSP/Effects/VellUtils.h"
#include "source/DSP/Modulation/ModMatrix.h"
#include "source/DSP/Modulation/ModSlot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace vst3;

namespace {

constexpr int32_t kMacro1 = 25;
constexpr int32_t kLFO1 = 6;
constexpr int32_t kBlock = 64;
constexpr double kRaisedGain = 2.25;  // level 0.5 + 0.25

class EffectModulation : public ProcessingProcessorFixture
{
protected:
    void SetUp() override
    {
        ProcessingProcessorFixture::SetUp();
        macro = dsp->findModule("Macro", 0);
        ASSERT_NE(macro, nullptr);
    }

    void rackMessage(int32_t kind, int32_t rack, int32_t a, int32_t b, int32_t c)
    {
        const FXRackMessageRecord record = fxRackRecord(kind, rack, a, b, c);
        ASSERT_EQ(dsp->notify(TestMessage("FXRackMessage").record("FXRackMessage", record).get()), kResultOk);
    }
    void insertUtility(int32_t position)
    {
        rackMessage(FXRackMessageRecord::kInsert, 0, position, kFXUtils, -1);
    }

    // Slot 0: `source` onto the level of `effect` by `amount` (display scale, -1..1).
    void modulateLevel(int32_t source, VellModule* effect, double amount)
    {
        ModSlot& slot = dsp->modMatrix().slot(0);
        slot.setSource(source);
        slot.setParamNormalized(ModSlot::kParamAmount, (amount + 1.0) * 0.5, 1);
        slot.setDestination(effect, VellUtils::kParamLevelOut);
    }

    // A held note, played for 0.4 s so that its attack and decay are over.
    void noteOn(int16_t pitch)
    {
        Event e;
        std::memset(&e, 0, sizeof e);
        e.type = Event::kNoteOnEvent;
        e.noteOn = {0, pitch, 0.0f, 0.8f, 0, -1};
        block.inputEvents().addEvent(e);
        render(300);
    }

    // RMS of the left output over `blocks` blocks of 64 samples.
    double render(int32_t blocks)
    {
        double sum = 0.0;
        for (int32_t b = 0; b < blocks; ++b) {
            block.beginBlock(kBlock);
            EXPECT_EQ(dsp->process(block.data()), kResultOk);
            block.inputEvents().clear();
            const float* left = block.output(0, 0);
            for (int32_t i = 0; i < kBlock; ++i)
                sum += static_cast<double>(left[i]) * left[i];
        }
        return std::sqrt(sum / (blocks * kBlock));
    }
    // The output's RMS with macro 1 at 1 against its mean with macro 1 at 0 before and after (so
    // that the note's own slow change cancels), each measured after 0.1 s of settling over 0.1 s
    // (whole periods of the notes played here: A4 and A5).
    double macroGain()
    {
        const auto levelAt = [this](double value) {
            macro->setParamNormalized(0, value, 1);
            render(75);
            return render(75);
        };
        const double before = levelAt(0.0);
        const double high = levelAt(1.0);
        const double after = levelAt(0.0);
        EXPECT_GT(before, 1e-4);
        return 2.0 * high / (before + after);
    }

    VellModule* macro = nullptr;
    HostProcessData block{{}, {2}, kBlock};
};

}  // namespace

TEST_F(EffectModulation, AMacroOnAnEffectLevelFollowsTheEffectThroughMovesUntilItIsRemoved)
{
    insertUtility(0);
    insertUtility(1);
    VellFX* modulated = dsp->fxRack(0).module(0);
    ASSERT_NE(modulated, nullptr);
    modulateLevel(kMacro1, modulated, 0.25);
    EXPECT_EQ(dsp->modMatrix().effectDestinationCount(), 1);
    noteOn(69);
    EXPECT_NEAR(macroGain(), kRaisedGain, 0.005);

    // Moved behind the other utility: the slot still reaches it.
    rackMessage(FXRackMessageRecord::kMove, 0, 0, 0, 1);
    ASSERT_EQ(dsp->fxRack(0).module(1), modulated);
    EXPECT_EQ(dsp->modMatrix().slot(0).destinationModule(), modulated);
    EXPECT_NEAR(macroGain(), kRaisedGain, 0.005);

    // A later note takes the focus (another voice evaluates the shared destinations).
    noteOn(81);
    EXPECT_NEAR(macroGain(), kRaisedGain, 0.005);

    // Removed: the slot lets go and the remaining utility plays at unity whatever the macro says.
    rackMessage(FXRackMessageRecord::kRemove, 0, 1, -1, -1);
    EXPECT_EQ(dsp->modMatrix().slot(0).destinationModule(), nullptr);
    EXPECT_EQ(dsp->modMatrix().effectDestinationCount(), 0);
    EXPECT_NEAR(macroGain(), 1.0, 0.005);
}

TEST_F(EffectModulation, AnLFOOnAnEffectLevelMovesTheOutputEverySample)
{
    insertUtility(0);
    modulateLevel(kLFO1, dsp->fxRack(0).module(0), 0.5);
    noteOn(69);
    double lowest = 1e9;
    double highest = 0.0;
    for (int32_t k = 0; k < 150; ++k) {
        const double level = render(2);
        lowest = std::min(lowest, level);
        highest = std::max(highest, level);
    }
    EXPECT_GT(highest / lowest, 2.0);
}

TEST_F(EffectModulation, EditsThatBypassTheSlotKeepTheModulatedValuesCurrent)
{
    insertUtility(0);
    VellFX* effect = dsp->fxRack(0).module(0);
    modulateLevel(kMacro1, effect, 0.25);
    noteOn(69);
    EXPECT_NEAR(macroGain(), kRaisedGain, 0.005);

    // The effect's own level from a module load: 0.25 + 0.25 modulated is unity, 0.25 alone 1/4.
    nlohmann::json element;
    element["type"] = kFXUtils;
    element["FXUtils"]["plainParams"]["kParamLevelOut"] = 0.25;
    dsp->fxRack(0).moduleFromJson(element, 0);
    EXPECT_NEAR(macroGain(), 4.0, 0.01);

    // A reset to defaults: back to 0.5 + 0.25.
    dsp->fxRack(0).reset(1);
    EXPECT_NEAR(macroGain(), kRaisedGain, 0.005);

    // The whole state saved and loaded again: a new effect, found again by the slot.
    auto saved = IPtr<MemoryStream>::adopt(new MemoryStream);
    ASSERT_EQ(dsp->getState(saved.get()), kResultOk);
    auto stream = IPtr<MemoryStream>::adopt(new MemoryStream(saved->bytes().data(), saved->bytes().size()));
    ASSERT_EQ(dsp->setState(stream.get()), kResultOk);
    ASSERT_NE(dsp->fxRack(0).module(0), nullptr);
    EXPECT_EQ(dsp->modMatrix().slot(0).destinationModule(), dsp->fxRack(0).module(0));
    noteOn(69);
    EXPECT_NEAR(macroGain(), kRaisedGain, 0.005);
}
