/*
 * Drives an effect with a fixed set of buses through the calls a host makes and checks the
 * answers. Effect adds its buses on top of a successful base initialize, and each test creates its
 * own instance, so no state passes between them. One test follows the bus lists from initialize to
 * terminate and back again. The other negotiates speaker arrangements and sample size, which come
 * after initialize because the buses have to exist by then.
 */
#include "sdk/vst3/audioeffect.h"
#include "sdk/vst3/stringconvert.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace vst3;

namespace {

// Offers one stereo input, two stereo outputs and one event input. The second output differs from
// the first in being auxiliary and having no flags.
class Effect : public AudioEffect
{
public:
    tresult initialize(FUnknown* context) override
    {
        const tresult result = AudioEffect::initialize(context);
        // A refused base call ends here, so a second initialize does not add the buses twice.
        if (result != kResultOk)
            return result;
        addAudioInput("Stereo In", SpeakerArr::kStereo);
        addAudioOutput("Stereo Out", SpeakerArr::kStereo);
        addAudioOutput("Direct Output", SpeakerArr::kStereo, kAux, 0);
        addEventInput("Event Input");
        return kResultOk;
    }
};

}  // namespace

TEST(AudioEffect, BusesDescribeThemselvesAndLiveBetweenInitializeAndTerminate)
{
    auto effect = IPtr<Effect>::adopt(new Effect);
    EXPECT_EQ(effect->getBusCount(kAudio, kOutput), 0);
    ASSERT_EQ(effect->initialize(nullptr), kResultOk);
    // The base refuses a second initialize without a terminate in between, and the counts below
    // stay at a single set of buses.
    EXPECT_EQ(effect->initialize(nullptr), kResultFalse);
    EXPECT_EQ(effect->getBusCount(kAudio, kInput), 1);
    EXPECT_EQ(effect->getBusCount(kAudio, kOutput), 2);
    EXPECT_EQ(effect->getBusCount(kEvent, kInput), 1);
    EXPECT_EQ(effect->getBusCount(kEvent, kOutput), 0);

    BusInfo info{};
    ASSERT_EQ(effect->getBusInfo(kAudio, kOutput, 1, info), kResultOk);
    EXPECT_EQ(utf16ToUtf8(info.name, 128), "Direct Output");
    EXPECT_EQ(info.busType, kAux);
    EXPECT_EQ(info.flags, 0u);
    EXPECT_EQ(info.channelCount, 2);
    ASSERT_EQ(effect->getBusInfo(kEvent, kInput, 0, info), kResultOk);
    // addEventInput was given no channel count, so this is its default.
    EXPECT_EQ(info.channelCount, 16);
    EXPECT_EQ(info.flags, BusInfo::kDefaultActive);

    // An index outside the list leaves the record as it was.
    BusInfo untouched{};
    untouched.channelCount = 77;
    // Two outputs make 0 and 1 the valid indices, so 2 is the first one past the end.
    EXPECT_EQ(effect->getBusInfo(kAudio, kOutput, 2, untouched), kInvalidArgument);
    EXPECT_EQ(effect->getBusInfo(kAudio, kInput, -1, untouched), kInvalidArgument);
    EXPECT_EQ(untouched.channelCount, 77);
    EXPECT_EQ(effect->activateBus(kAudio, kOutput, 1, true), kResultOk);
    EXPECT_EQ(effect->activateBus(kEvent, kOutput, 0, true), kInvalidArgument);

    ASSERT_EQ(effect->terminate(), kResultOk);
    EXPECT_EQ(effect->getBusCount(kAudio, kOutput), 0);
    // terminate emptied the lists, which lets the same object be initialized again.
    EXPECT_EQ(effect->initialize(nullptr), kResultOk);
    effect->terminate();
}

TEST(AudioEffect, ArrangementsAreTakenPerBusWithinTheBusCounts)
{
    auto effect = IPtr<Effect>::adopt(new Effect);
    effect->initialize(nullptr);
    SpeakerArrangement in[] = {SpeakerArr::kMono};
    SpeakerArrangement out[] = {SpeakerArr::kMono, SpeakerArr::kStereo, SpeakerArr::kStereo};
    EXPECT_EQ(effect->setBusArrangements(in, 1, out, 3), kResultFalse);  // three outputs, two buses
    // The mono request replaces the stereo layout of bus 0, and the input's channel count below
    // drops from 2 to 1.
    ASSERT_EQ(effect->setBusArrangements(in, 1, out, 2), kResultTrue);
    SpeakerArrangement arrangement = 0;
    ASSERT_EQ(effect->getBusArrangement(kOutput, 0, arrangement), kResultTrue);
    EXPECT_EQ(arrangement, SpeakerArr::kMono);
    BusInfo info{};
    effect->getBusInfo(kAudio, kInput, 0, info);
    EXPECT_EQ(info.channelCount, 1);
    EXPECT_EQ(effect->getBusArrangement(kInput, 1, arrangement), kInvalidArgument);

    EXPECT_EQ(effect->canProcessSampleSize(kSample32), kResultTrue);
    EXPECT_EQ(effect->canProcessSampleSize(kSample64), kResultFalse);
    ProcessSetup setup{kRealtime, kSample64, 512, 48000.0};
    EXPECT_EQ(effect->setupProcessing(setup), kResultFalse);
    setup.symbolicSampleSize = kSample32;
    ASSERT_EQ(effect->setupProcessing(setup), kResultOk);
    EXPECT_EQ(effect->processSetup().sampleRate, 48000.0);

    IAudioProcessor* processor = queryAs<IAudioProcessor>(effect->unknown());
    ASSERT_NE(processor, nullptr);
    // queryAs hands out a counted reference, which is given back by hand here.
    processor->release();
    effect->terminate();
}
