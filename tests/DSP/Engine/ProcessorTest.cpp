// The processor as its controller and the engine see it: construction, set-up, the poll reply and
// the queued messages.
#include "tests/Core/Messages/MessageSides.h"
#include "sdk/vst3/hosting/hostapplication.h"
#include "tests/support/BinaryTempHome.h"

#include "source/Core/Messages/OutgoingMessage.h"
#include "source/Core/Prefs.h"
#include "source/Core/State/EnumDefinitions.h"
#include "source/DSP/Effects/FXRack.h"
#include "source/DSP/Effects/FXType.h"
#include "source/DSP/Effects/VellComp.h"
#include "source/DSP/Filters/VellFilter.h"
#include "source/DSP/MidiProcessors/Arp.h"
#include "source/DSP/MidiProcessors/ClipPlayer.h"
#include "source/DSP/MidiProcessors/PitchQuantizer.h"
#include "source/DSP/Modulation/EnvState.h"
#include "source/DSP/Modulation/LFOState.h"
#include "source/DSP/Modulation/LFOCurveData.h"
#include "source/DSP/Modulation/ModMatrix.h"
#include "source/DSP/NorvaDSP.h"
#include "source/DSP/Voices/Voice.h"
#include "source/Parameters/Definitions/EngineModuleParams.h"

#include "sdk/vst3/hostmessage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>

using namespace vst3;
using messagetest::Received;
using messagetest::TestSide;

namespace {

// Sets preferences for one test and puts them back afterwards.
class PrefsScope
{
public:
    // Writes back the values read at construction, whichever setter the test called. Being a
    // destructor, it also runs when a failed ASSERT returns early from the test body.
    ~PrefsScope()
    {
        Prefs& prefs = Prefs::instance();
        prefs.setInt(Prefs::Int::DefaultOversamplingLevel, oversampling_);
        prefs.setInt(Prefs::Int::NumOutputPairs, pairs_);
        prefs.setBool(Prefs::Bool::UseUltraOnRender, ultra_);
    }
    void oversampling(int v) { Prefs::instance().setInt(Prefs::Int::DefaultOversamplingLevel, v); }
    void outputPairs(int v) { Prefs::instance().setInt(Prefs::Int::NumOutputPairs, v); }
    void ultraOnRender(bool v) { Prefs::instance().setBool(Prefs::Bool::UseUltraOnRender, v); }

private:
    // The member initialisers take the old values, so the scope must be constructed before the
    // test changes one of these preferences. A scope made after a change would restore the changed
    // value.
    int oversampling_ = Prefs::instance().getInt(Prefs::Int::DefaultOversamplingLevel);
    int pairs_ = Prefs::instance().getInt(Prefs::Int::NumOutputPairs);
    bool ultra_ = Prefs::instance().getBool(Prefs::Bool::UseUltraOnRender);
};

// The handle takes over the one reference of the new object, so resetting it ends the processor.
// The presets folder test relies on that when it expects the instance count to drop to 0.
IPtr<NorvaDSP> makeProcessor(bool isEffect)
{
    return IPtr<NorvaDSP>::adopt(new NorvaDSP(isEffect));
}

// A processor connected straight to a controller side that records what it receives.
class ConnectedProcessor : public ::testing::Test
{
protected:
    // Both sides get the host context before they are connected, and the controller connects
    // first. Processing is not switched on here, so most messages a test sends are applied during
    // the send; tests that need queueing turn it on themselves.
    void SetUp() override
    {
        host = IPtr<vst3::hosting::HostApplication>::adopt(
            new vst3::hosting::HostApplication("Norva Test Host"));
        controller = IPtr<TestSide>::adopt(new TestSide);
        controller->initialize(host->unknown());
        processor->initialize(host->unknown());
        controller->connect(processor.get());
        processor->connect(controller.get());
        // A fatal failure here makes GoogleTest skip the test body but still run TearDown. Without
        // the peer, the tests that expect an empty answer would pass for the wrong reason.
        ASSERT_EQ(processor->getPeer(), static_cast<IConnectionPoint*>(controller.get()));
        // Drops whatever the two connect calls recorded, so a test counts only messages it causes.
        controller->received.clear();
    }
    // Both connections are cut before either side terminates, so neither keeps a peer that has
    // already shut down.
    void TearDown() override
    {
        processor->disconnect(controller.get());
        controller->disconnect(processor.get());
        processor->terminate();
        controller->terminate();
    }

    // Relies on synchronous delivery: the answers are already in the controller's record when send
    // returns. Everything recorded since the clear is handed back as a copy, which stays valid
    // when a later poll clears the record again.
    std::vector<Received> poll()
    {
        controller->received.clear();
        OutgoingMessage(controller.get(), "PollForMessages").send();
        return controller->received;
    }
    // Takes an rvalue, while the chained setters give back a reference to the temporary message;
    // that is why callers wrap the whole chain in std::move. A refused send is a non-fatal
    // failure, so the test goes on.
    void send(OutgoingMessage&& message) { EXPECT_TRUE(message.send()); }
    OutgoingMessage message(const char* id) { return OutgoingMessage(controller.get(), id); }

    // Keeps the order in which the messages arrived; the tests that index into the result depend
    // on it.
    std::vector<Received> ofId(const std::vector<Received>& list, const std::string& id)
    {
        std::vector<Received> out;
        for (const Received& r : list)
            if (r.id == id)
                out.push_back(r);
        return out;
    }

    IPtr<vst3::hosting::HostApplication> host;
    IPtr<TestSide> controller;
    // Created with the fixture object, before SetUp makes the host and the controller. Members are
    // destroyed in reverse order, so the processor's handle is released first and the host's last.
    IPtr<NorvaDSP> processor = makeProcessor(false);
};

// A missing key and an attribute of another type both give -999, a number no expectation in these
// tests uses. The comparison then fails with a readable value instead of throwing.
int64_t intAttribute(const Received& r, const std::string& key)
{
    const auto it = r.attributes.find(key);
    return it != r.attributes.end() && std::holds_alternative<int64_t>(it->second)
               ? std::get<int64_t>(it->second)
               : -999;
}

// Throws if the attribute is absent or not binary, which ends the test. A wrong size is only
// reported, and the copy is limited to the smaller of the two sizes, so it reads or writes past
// neither buffer.
PrivateParamChange recordOf(const Received& r)
{
    PrivateParamChange record;
    const auto& bytes = std::get<std::vector<uint8_t>>(r.attributes.at("PrivateParamChange"));
    EXPECT_EQ(bytes.size(), sizeof record);
    std::memcpy(&record, bytes.data(), std::min(bytes.size(), sizeof record));
    return record;
}

}  // namespace

TEST(ProcessorConstruction, VariantDefaults)
{
    struct Case
    {
        bool isEffect;
        double oscAEnable;
        double noiseVolume;
        int32_t filterSlot;  // the routing slot sent to the filter
    };
    // The instrument starts with the first oscillator on, noise volume 0.25 and slot 0 feeding the
    // filter. The effect starts with that oscillator off, noise volume 1.0 and slot 3 feeding the
    // filter.
    for (const Case& c : {Case{false, 1.0, 0.25, 0}, Case{true, 0.0, 1.0, 3}}) {
        SCOPED_TRACE(c.isEffect ? "effect" : "instrument");
        IPtr<NorvaDSP> dsp = makeProcessor(c.isEffect);
        EXPECT_EQ(dsp->oscillator(0).param(OscState::kParamEnable).normalized, c.oscAEnable);
        EXPECT_EQ(dsp->oscillator(3).param(OscState::kParamVolume).normalized, c.noiseVolume);
        // The variant has to change the default along with the current value; otherwise the
        // effect's noise volume would count as moved away from its default right after
        // construction.
        EXPECT_EQ(dsp->oscillator(3).param(OscState::kParamVolume).spec.defaultNormalized, c.noiseVolume);
        EXPECT_EQ(dsp->oscillator(3).noise()->effectVariant, c.isEffect);
        EXPECT_EQ(dsp->oscillator(3).param(OscState::kParamPitchTrack).normalized, 0.0);
        // EXPECT_DOUBLE_EQ allows a difference of only four units in the last place, so the
        // literal has to match to the digits written here.
        EXPECT_DOUBLE_EQ(dsp->oscillator(4).param(OscState::kParamVolume).normalized, 0.8660254038);
        EXPECT_EQ(dsp->routingDestination(c.filterSlot), 0);
        // The other one of slots 0 and 3 goes to destination 1: slot 3 in the instrument, slot 0
        // in the effect.
        EXPECT_EQ(dsp->routingDestination(c.filterSlot == 0 ? 3 : 0), 1);
        for (int32_t f = 0; f < 2; ++f) {
            const VellFilter& filter = dsp->voiceFilter(f);
            EXPECT_EQ(filter.param(VellFilter::kParamEnable).normalized, 0.0);
            EXPECT_DOUBLE_EQ(filter.param(VellFilter::kParamType).plain, 1.0);
            EXPECT_DOUBLE_EQ(filter.param(VellFilter::kParamReso).normalized, 0.1);
        }
        EXPECT_DOUBLE_EQ(dsp->envelope(0).param(0).normalized, 0.12559432157547898);
        // The plain value is computed from the normalized one, so it gets a tolerance of 1e-15
        // instead of an exact comparison.
        EXPECT_NEAR(dsp->envelope(0).param(0).plain, 0.001, 1e-15);
        // The engine reset puts the curves at 50 % and 66.6 %, whatever the table says.
        EXPECT_DOUBLE_EQ(dsp->envelope(0).param(5).plain, 50.0);
        EXPECT_NEAR(dsp->envelope(1).param(6).plain, 66.6, 1e-9);
        EXPECT_EQ(dsp->directOutputChannel(), 0);
        // The gain is the same for both variants: 4.683 × 0.25, about 1.171.
        EXPECT_FLOAT_EQ(dsp->mainGain(), static_cast<float>(4.683035706775936 * 0.25));
    }
}

TEST(ProcessorConstruction, OversamplingFromThePreference)
{
    // Preferences 0 and 1 give factor 1, 2, 3 and 8 give factor 2, and 4 gives factor 4. The
    // values 2 and 8 also end at level 1, but unlike 3 they leave the parameter unclaimed.
    struct Case
    {
        int preference;
        double level;
        int32_t factor;
        bool claimed;
    };
    // Level 1 runs at factor 2 even for the preference 3: oscillators have no factor-3 path.
    for (const Case& c : {Case{0, 0, 1, true}, Case{1, 0, 1, true}, Case{2, 1, 2, false}, Case{3, 1, 2, true},
                          Case{4, 2, 4, true}, Case{8, 1, 2, false}}) {
        SCOPED_TRACE(c.preference);
        PrefsScope prefs;
        // The constructor reads the preference, so it must be set before the processor is made.
        prefs.oversampling(c.preference);
        IPtr<NorvaDSP> dsp = makeProcessor(false);
        const ModuleParam& p = dsp->param(NorvaDSP::kParamOversampling);
        EXPECT_EQ(p.plain, c.level);
        EXPECT_EQ(p.spec.defaultPlain, c.level);
        EXPECT_EQ(dsp->oversamplingFactor(), c.factor);
        // Voices stop at two sub-samples even when the factor is higher: preference 4 gives factor
        // 4 but still 2 here.
        EXPECT_EQ(dsp->voiceSubSamples(), std::min(c.factor, 2));
        // A nonzero owner is what marks the level as claimed; the anonymous write below passes
        // owner 0.
        EXPECT_EQ(p.owner != 0, c.claimed);
        // A preset's anonymous write changes a claimed level only when it is unclaimed.
        dsp->setParamNormalized(NorvaDSP::kParamOversampling, 1.0, 0);
        // Normalized 1.0 is the top level, plain 2.0. Preferences 2 and 8 are unclaimed and move
        // there from level 1, while the claimed cases keep the level they were built with.
        EXPECT_EQ(dsp->param(NorvaDSP::kParamOversampling).plain, c.claimed ? c.level : 2.0);
    }
}

TEST(ProcessorConstruction, OnlyTheFirstLiveProcessorResolvesThePresetsFolder)
{
    // The backslash serves as the marker: the test plants a path containing one, and a resolved
    // path no longer has it. The first check needs a process with no other live processor, so
    // earlier tests must have released theirs.
    Prefs& prefs = Prefs::instance();
    const auto unresolved = [&] { prefs.setStringPref(Prefs::Text::NorvaPresetsPath, "some\\presets"); };
    const auto wasResolved = [&] {
        return prefs.getString(Prefs::Text::NorvaPresetsPath).find('\\') == std::string::npos;
    };
    unresolved();
    IPtr<NorvaDSP> first = makeProcessor(false);
    EXPECT_TRUE(wasResolved());
    // The path is planted again, because the first processor has already replaced it. If it is
    // still there after the second construction, the second processor left it alone.
    unresolved();
    IPtr<NorvaDSP> second = makeProcessor(true);
    EXPECT_EQ(NorvaDSP::instanceCount(), 2);
    EXPECT_FALSE(wasResolved());
    // Both handles must go before the count reaches 0; only then does the next processor count as
    // the first and resolve the folder again.
    first.reset();
    second.reset();
    EXPECT_EQ(NorvaDSP::instanceCount(), 0);
    IPtr<NorvaDSP> third = makeProcessor(false);
    EXPECT_TRUE(wasResolved());
}

TEST(ProcessorConstruction, HostParameterTableOrderAndPlaceholders)
{
    IPtr<NorvaDSP> dsp = makeProcessor(false);
    HostParamTable& table = dsp->hostParams();
    // Global 34, oscillators 5 × 60 and their 110 proxies, filters 26, envelopes 52, LFOs 210,
    // mod slots 896, macros 8, routing slots 35, FX proxies 48, voice panel 62, clip player 10,
    // arpeggiator 23, arp clips 492, pitch quantizer 2, mod wheel and pitch bend proxies 2.
    ASSERT_EQ(table.size(), 2310);

    // A public id is type × 1000000 + instance × 1000 + parameter index, and private parameters
    // add 100000000. So 101004059 is parameter 59 of oscillator 4 as a private parameter, and
    // 113011040 is parameter 40 of arp clip 11.
    struct Case
    {
        int32_t index;
        ParamID id;
        const char* type;  // null: a placeholder
        int32_t instance;
        int32_t paramIndex;
    };
    // The indices follow from adding up the group sizes: 34 + 300 oscillator entries put the first
    // proxy at 334, and 110 proxies later the filters start at 444. Each oscillator has 22
    // proxies, with parameter indices 33 to 54, so the last proxy is 1004054 at 334 + 109.
    // Inserting a group or resizing one shifts the entries after it.
    for (const Case& c : {
             Case{0, 0, "Global", 0, 0},
             Case{33, 100000033, "Global", 0, 33},
             Case{34, 1000000, "Oscillator", 0, 0},
             Case{34 + 299, 101004059, "Oscillator", 4, 59},
             Case{334, 1000033, nullptr, -1, -1},
             Case{334 + 109, 1004054, nullptr, -1, -1},
             Case{444, 2000000, "VoiceFilter", 0, 0},
             Case{1628, 7000000, "Macro", 0, 0},
             Case{1671, 17000000, nullptr, -1, -1},
             Case{1718, 17002015, nullptr, -1, -1},
             Case{2305, 113011040, "ArpClip", 11, 40},
             Case{2306, 14000000, "PitchQuantizer", 0, 0},
             Case{2308, 516000000, nullptr, -1, -1},
             Case{2309, 516000001, nullptr, -1, -1},
         }) {
        SCOPED_TRACE(c.index);
        const HostParamEntry& e = table.at(c.index);
        EXPECT_EQ(e.id, c.id);
        // The lookup by id must lead back to the same position, for placeholders as well as for
        // bound entries.
        EXPECT_EQ(table.indexOf(c.id), c.index);
        EXPECT_EQ(e.paramIndex, c.paramIndex);
        EXPECT_EQ(e.active, 1);
        EXPECT_EQ(e.samplesToTarget, -1);
        if (c.type) {
            // Fatal on purpose: the next lines dereference the module.
            ASSERT_NE(e.module, nullptr);
            EXPECT_STREQ(e.module->typeName, c.type);
            EXPECT_EQ(e.module->instanceIndex, c.instance);
            // The table keeps its own copy of the value, which has to start equal to the module's
            // parameter.
            EXPECT_EQ(e.value, e.module->param(c.paramIndex).normalized);
        } else {
            EXPECT_EQ(e.module, nullptr);
        }
    }
    // A private index without the private offset is no id the controller publishes.
    EXPECT_EQ(table.find(25), nullptr);
    // Index 55 lies just past the last proxy index, 54. Oscillator 0 publishes that parameter as
    // 101000055 instead.
    EXPECT_EQ(table.find(1000055), nullptr);
}

TEST(ProcessorConstruction, FindModule)
{
    IPtr<NorvaDSP> dsp = makeProcessor(false);
    NorvaDSP& d = *dsp.get();
    struct Case
    {
        const char* type;
        int32_t instance;
        VellModule* expected;
    };
    // Several types are tried at the last valid instance and one past it, such as LFO 9 and 10 or
    // MidiClip 11 and 12. The oscillator type states are numbered by oscillator slot, not from
    // zero per type: wavetables stop at slot 2, noise sits in slot 3 and sub in slot 4.
    for (const Case& c : {
             Case{"Global", 0, &d},
             Case{"Global", 1, nullptr},
             Case{"LFO", 9, &d.lfo(9)},
             Case{"LFO", 10, nullptr},
             Case{"Macro", -1, nullptr},
             Case{"Oscillator", 4, &d.oscillator(4)},
             Case{"WTOsc", 2, d.oscillator(2).wavetable()},
             Case{"WTOsc", 3, nullptr},
             Case{"NoiseOsc", 3, d.oscillator(3).noise()},
             Case{"SubOsc", 4, d.oscillator(4).sub()},
             Case{"ModSlot", 63, &d.modMatrix().slot(63)},
             Case{"MidiClip", 11, &d.clipPlayer().clip(11)},
             Case{"MidiClip", 12, nullptr},
             Case{"ArpClip", 0, &d.arp().clip(0)},
             Case{"RetriggerState", 5, d.findModule("RetriggerState", 0)},
             Case{"FXRack", 2, &d.fxRack(2)},
             Case{"FXRack", 3, nullptr},
             Case{"FXReverb", 102, nullptr},
             Case{"Unknown", 0, nullptr},
             Case{nullptr, 0, nullptr},
         }) {
        SCOPED_TRACE(std::string(c.type ? c.type : "null") + " " + std::to_string(c.instance));
        EXPECT_EQ(d.findModule(c.type, c.instance), c.expected);
    }
    // RetriggerState ignores the instance, so the table compares instance 5 with instance 0.
    // Without this check that case would also pass if both lookups returned null.
    EXPECT_NE(d.findModule("RetriggerState", 0), nullptr);
}

TEST(ProcessorConstruction, ModuleListsAndVoiceModules)
{
    IPtr<NorvaDSP> dsp = makeProcessor(false);
    const auto& modules = dsp->modules();
    // Must be fatal, because front() and back() on an empty vector are undefined.
    ASSERT_FALSE(modules.empty());
    EXPECT_EQ(modules.front(), dsp.get());
    EXPECT_STREQ(modules.back()->typeName, "RetriggerState");
    // Type states and clip slots are only in the full list.
    EXPECT_EQ(std::count(modules.begin(), modules.end(), dsp->oscillator(0).wavetable()), 0);
    const auto& all = dsp->allModules();
    EXPECT_EQ(std::count(all.begin(), all.end(), dsp->oscillator(0).wavetable()), 1);
    // The slots' type states: three each of wavetable, multisample, sample, granular and
    // spectral, the noise and the sub state.
    EXPECT_EQ(all.size(), modules.size() + 17 + 12 + 12);
    EXPECT_EQ(std::count(all.begin(), all.end(), dsp->oscillator(2).multiSample()), 1);
    // Oscillators are marked as per-voice modules, while the racks and the arpeggiator, checked
    // next, are not.
    EXPECT_EQ(dsp->oscillator(1).voiceModule, 1);
    EXPECT_EQ(dsp->fxRack(0).voiceModule, 0);
    EXPECT_EQ(dsp->arp().voiceModule, 0);
    // The last voice is taken so that the binding index is seen to follow the voice number up to
    // 31.
    EXPECT_EQ(dsp->voice(31).binding().index, 31);
    EXPECT_EQ(dsp->voice(7).sourceValue(38), 1.0);
}

TEST(ProcessorSetup, SampleRatesOversamplingAndRefusals)
{
    PrefsScope prefs;
    prefs.ultraOnRender(true);
    IPtr<NorvaDSP> effect = makeProcessor(true);
    // One sample above the effect's largest accepted block. The refusal must leave the stored
    // setup alone, which is why the maximum still reads 1024 before 16384 is accepted.
    ProcessSetup setup{kRealtime, kSample32, 16385, 48000.0};
    EXPECT_EQ(effect->setupProcessing(setup), kInvalidArgument);
    EXPECT_EQ(effect->processSetup().maxSamplesPerBlock, 1024);
    setup.maxSamplesPerBlock = 16384;
    EXPECT_EQ(effect->setupProcessing(setup), kResultOk);
    EXPECT_FLOAT_EQ(effect->sampleRate(), 48000.0f);

    // NaN needs its own case because a test such as rate <= 0 is false for it, and infinity passes
    // such a test too. After each refusal the rate must still be 48000.
    for (double bad :
         {0.0, -44100.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        setup.sampleRate = bad;
        EXPECT_EQ(effect->setupProcessing(setup), kInvalidArgument);
        EXPECT_FLOAT_EQ(effect->sampleRate(), 48000.0f);
    }
    // The rate is made valid again so that the 64-bit sample size is the only reason left to
    // refuse. That gives kResultFalse, not the kInvalidArgument of a malformed setup.
    setup.sampleRate = 48000.0;
    setup.symbolicSampleSize = kSample64;
    EXPECT_EQ(effect->setupProcessing(setup), kResultFalse);

    // A rate below 44,000 Hz runs as it is.
    IPtr<NorvaDSP> dsp = makeProcessor(false);
    // The instrument accepts 100000 samples per block, far above the 16384 at which the effect
    // stops, so the block limit belongs to the effect variant.
    ProcessSetup low{kRealtime, kSample32, 100000, 22050.0};
    EXPECT_EQ(dsp->setupProcessing(low), kResultOk);
    EXPECT_FLOAT_EQ(dsp->sampleRate(), 22050.0f);
    // The voices keep their own copy of the rate, which setupProcessing has to pass on.
    EXPECT_EQ(dsp->voice(0).sampleRate(), 22050.0);

    // Rendering offline switches to the highest factor while the preference asks for it.
    EXPECT_EQ(dsp->oversamplingFactor(), 2);
    low.processMode = kOffline;
    EXPECT_EQ(dsp->setupProcessing(low), kResultOk);
    EXPECT_EQ(dsp->oversamplingFactor(), 4);
    EXPECT_TRUE(dsp->fxRack(1).offline());
    // Going back to real time must bring back factor 2, so the render factor may not overwrite the
    // chosen level.
    low.processMode = kRealtime;
    dsp->setupProcessing(low);
    EXPECT_EQ(dsp->oversamplingFactor(), 2);
}

TEST(ProcessorSetup, InstrumentOutputsFollowThePairsPreference)
{
    struct Case
    {
        int pairs;
        int32 outputs;
        tresult result;
        int32_t direct;
    };
    auto host =
        IPtr<vst3::hosting::HostApplication>::adopt(new vst3::hosting::HostApplication("Norva Test Host"));
    // With one pair set, a request for two outputs is refused. With two pairs the host may still
    // ask for just one; the direct output then falls back to channel 0. With both buses it is
    // channel 2, the first channel of the second stereo bus.
    for (const Case& c : {Case{1, 2, kResultFalse, 0}, Case{1, 1, kResultOk, 0}, Case{2, 2, kResultOk, 2},
                          Case{2, 1, kResultOk, 0}}) {
        SCOPED_TRACE(std::to_string(c.pairs) + " pairs, " + std::to_string(c.outputs) + " outputs");
        PrefsScope prefs;
        prefs.outputPairs(c.pairs);
        // Made after the preference is set, so that each case gets a processor that has seen its
        // own number of pairs.
        IPtr<NorvaDSP> dsp = makeProcessor(false);
        dsp->initialize(host->unknown());
        SpeakerArrangement stereo[2] = {SpeakerArr::kStereo, SpeakerArr::kStereo};
        EXPECT_EQ(dsp->setBusArrangements(nullptr, 0, stereo, c.outputs), c.result);
        if (c.result == kResultOk) {
            EXPECT_EQ(dsp->directOutputChannel(), c.direct);
        }
        // The instrument refuses an audio input with kResultFalse, as a well-formed request it
        // does not support. A null array with a count of 1 and a negative count are malformed and
        // give kInvalidArgument.
        EXPECT_EQ(dsp->setBusArrangements(stereo, 1, stereo, 1), kResultFalse);
        EXPECT_EQ(dsp->setBusArrangements(nullptr, 0, nullptr, 1), kInvalidArgument);
        EXPECT_EQ(dsp->setBusArrangements(nullptr, 0, stereo, -1), kInvalidArgument);
        dsp->terminate();
    }
}

TEST(ProcessorSetup, HostNamesSetTheHostFlags)
{
    struct Case
    {
        const char* name;
        bool cubase;
        bool live;
    };
    // The full names carry a version or edition, so the match is on part of the name. The
    // lowercase case sets neither flag, which shows the match is case-sensitive.
    for (const Case& c : {Case{"Nuendo 13", true, false}, Case{"Cubase Pro", true, false},
                          Case{"Ableton Live 12", false, true}, Case{"cubase", false, false}}) {
        SCOPED_TRACE(c.name);
        auto host = IPtr<vst3::hosting::HostApplication>::adopt(new vst3::hosting::HostApplication(c.name));
        IPtr<NorvaDSP> dsp = makeProcessor(false);
        ASSERT_EQ(dsp->initialize(host->unknown()), kResultOk);
        // The second call must be refused without disturbing the first; the name and the flags are
        // checked after it.
        EXPECT_EQ(dsp->initialize(host->unknown()), kResultFalse);
        EXPECT_EQ(dsp->hostName(), c.name);
        EXPECT_EQ(dsp->isCubase(), c.cubase);
        EXPECT_EQ(dsp->isLive(), c.live);
        // The arpeggiator's lenient matching follows the first flag only, so it stays off for the
        // other two names.
        EXPECT_EQ(dsp->arp().lenientNoteOffMatch, c.cubase);
        dsp->terminate();
    }
}

TEST_F(ConnectedProcessor, FirstPollSendsEveryLFOCurveSecondPollOnlySelfRuledSenders)
{
    const std::vector<Received> first = poll();
    const std::vector<Received> edits = ofId(first, "LFOEdit");
    // Ten LFOs with two curve types each, sent LFO by LFO: entry 7 is LFO 7 / 2 = 3, type 7 % 2 =
    // 1.
    ASSERT_EQ(edits.size(), 20u);
    for (size_t i = 0; i < edits.size(); ++i) {
        EXPECT_EQ(intAttribute(edits[i], "LFOID"), static_cast<int64_t>(i / 2));
        EXPECT_EQ(intAttribute(edits[i], "LFOType"), static_cast<int64_t>(i % 2));
        EXPECT_EQ(intAttribute(edits[i], "UpdateGraph"), 1);
    }
    // The reset reported the wavetable positions and the noise type to the controller.
    EXPECT_EQ(ofId(first, "PrivateParamChange").size(), 4u);
    EXPECT_TRUE(poll().empty());
}

TEST_F(ConnectedProcessor, LatencyAndTempoAreReportedOnceAndNaNNever)
{
    // Takes away the answer to the first poll, which would otherwise mix with the messages counted
    // below.
    poll();
    processor->fxRack(0).setLatency(64);
    processor->updateLatencyCompensation();
    // The host learns of the new latency only after the controller was told.
    EXPECT_EQ(processor->getLatencySamples(), 0u);
    const auto setups = ofId(poll(), "ProcessSetup");
    ASSERT_EQ(setups.size(), 1u);
    EXPECT_EQ(intAttribute(setups[0], "Latency"), 64);
    EXPECT_EQ(processor->getLatencySamples(), 64u);
    EXPECT_TRUE(poll().empty());

    processor->setTempo(140.0);
    const auto transport = ofId(poll(), "Transport");
    ASSERT_EQ(transport.size(), 1u);
    EXPECT_EQ(std::get<double>(transport[0].attributes.at("Tempo")), 140.0);
    // NaN compares unequal even to itself, so a plain check for a changed tempo would send it on
    // each poll.
    processor->setTempo(std::numeric_limits<double>::quiet_NaN());
    EXPECT_TRUE(poll().empty());
}

TEST_F(ConnectedProcessor, ModuleTypeNamesAreCutOnCharacterBoundaries)
{
    poll();
    // The name field holds 127 bytes and a terminator. A name of 126 letters plus a two-byte
    // character needs 128, so the character is dropped whole and 126 bytes remain instead of 127
    // with half a character. With 125 letters it fits exactly.
    struct Case
    {
        std::string name;
        size_t kept;
    };
    const std::string twoByte = "\xC3\xA9";  // é
    for (const Case& c :
         {Case{std::string(127, 'a'), 127}, Case{std::string(128, 'a'), 127},
          Case{std::string(126, 'a') + twoByte, 126}, Case{std::string(125, 'a') + twoByte, 127}}) {
        VellModule module(envParamSpecs().data(), &EnvParamNames, 1, c.name.c_str(), 3);
        // The module lives only for this pass of the loop, so the report has to be polled before
        // the pass ends.
        processor->queueParamChange(&module, 0);
        const auto changes = ofId(poll(), "PrivateParamChange");
        ASSERT_EQ(changes.size(), 1u);
        const PrivateParamChange record = recordOf(changes[0]);
        EXPECT_EQ(std::string(record.moduleType), c.name.substr(0, c.kept));
        EXPECT_EQ(record.moduleIndex, 3);
        // The receiver identifies the module by type name and index; the processor's own pointer
        // is not passed on.
        EXPECT_EQ(record.module, nullptr);
    }
    // A null module and an index past the last parameter are both dropped. An LFO has 21
    // parameters, numbered 0 to 20, so 21 is the first invalid one.
    processor->queueParamChange(nullptr, 0);
    processor->queueParamChange(&processor->lfo(0), 21);
    EXPECT_TRUE(poll().empty());
}

TEST_F(ConnectedProcessor, FullRingsInOneBlockStillReportEveryValue)
{
    poll();
    std::vector<std::pair<VellModule*, int32_t>> reported;
    std::vector<std::pair<uint32_t, int32_t>> learned;
    {
        // The calling thread counts as the audio thread until this block closes. It has to close
        // before the poll, which plays the controller's part.
        NorvaDSP::AudioThreadScope audio;
        // 640 private parameter reports against a ring of 512.
        for (int32_t s = 0; s < 64; ++s)
            for (int32_t i = 2; i < 12; ++i) {
                // Ten parameters of 64 slots give 640 different reports, 128 more than the ring
                // holds, so the overflow must be remembered some other way until the poll.
                processor->queueParamChange(&processor->modMatrix().slot(s), i);
                reported.emplace_back(&processor->modMatrix().slot(s), i);
            }
        // 200 learned controllers against a ring of 128.
        for (int32_t s = 0; s < 64; ++s)
            for (int32_t i = 0; i < 2; ++i) {
                const ParamID id = 6000000 + static_cast<ParamID>(s * 1000 + i);
                // The controllers run from 2 to 61 and then repeat, which keeps them clear of 0, 1
                // and 64, the numbers learning ignores. The ids differ each time, so each pair
                // stays distinct.
                const int32_t cc = 2 + (s * 2 + i) % 60;
                processor->assignMidiLearn(id, cc);
                learned.emplace_back(id, cc);
            }
    }
    const std::vector<Received> answer = poll();
    const auto changes = ofId(answer, "PrivateParamChange");
    // Collected in a set, so a value reported twice is accepted but a lost one is not: the size
    // must still come to 640.
    std::set<std::pair<int32_t, int32_t>> seen;
    for (const Received& r : changes) {
        const PrivateParamChange record = recordOf(r);
        EXPECT_STREQ(record.moduleType, "ModSlot");
        seen.emplace(record.moduleIndex, record.paramIndex);
    }
    EXPECT_EQ(seen.size(), reported.size());
    std::set<std::pair<int64_t, int64_t>> mappings;
    for (const Received& r : ofId(answer, "MIDILearn"))
        mappings.emplace(intAttribute(r, "ParamID"), intAttribute(r, "CCNum"));
    EXPECT_EQ(mappings.size(), learned.size());
    // Equal sizes alone could hide a wrong pairing, so each id is also looked up together with its
    // controller.
    for (const auto& [id, cc] : learned)
        EXPECT_EQ(mappings.count({id, cc}), 1u);
    EXPECT_TRUE(poll().empty());
}

TEST_F(ConnectedProcessor, QueuedMidiLearnAndMapClearing)
{
    // Parameter 0 of macro 3. The clip player keeps its own controller per macro, so entry 3 of
    // its list has to follow the learned map.
    const ParamID macro = 7003000;
    const auto learn = [&](ParamID id, int32_t cc) {
        send(std::move(message("MIDILearn").setInt("ParamID", id).setInt("CCNum", cc)));
    };
    // Processing is still off here, so the message takes effect during the send and no drain is
    // needed.
    learn(macro, 74);
    EXPECT_EQ(processor->learnedControllers(macro), std::vector<int32_t>{74});
    EXPECT_EQ(processor->clipPlayer().learnedControllers[3], 74);

    // The clear flag is handled before the queue of the same drain.
    processor->setProcessing(true);
    send(message("ClearMIDIMap"));
    learn(macro, 74);
    processor->processPendingMessages();
    EXPECT_EQ(processor->learnedControllers(macro), std::vector<int32_t>{74});

    // Forgetting removes the parameter from every controller.
    for (int32_t cc : {20, 21})
        learn(macro, cc);
    learn(macro, -1);
    processor->processPendingMessages();
    EXPECT_TRUE(processor->learnedControllers(macro).empty());
    // Forgetting must also clear the clip player's copy, or it would go on answering to controller
    // 74.
    EXPECT_EQ(processor->clipPlayer().learnedControllers[3], ClipPlayer::kNoController);

    // Controllers 0, 1, 64 and those above 127, ids without a record: ignored.
    for (int32_t cc : {0, 1, 64, 128, 300})
        learn(macro, cc);
    // A valid controller but an id the parameter table does not contain.
    learn(123456, 30);
    processor->processPendingMessages();
    EXPECT_TRUE(processor->learnedControllers(macro).empty());
    EXPECT_TRUE(processor->learnedControllers(123456).empty());

    // More controllers for one map than it first had room for.
    for (uint32_t i = 0; i < 40; ++i)
        learn(6000000 + i * 1000, 90);
    processor->processPendingMessages();
    // The last of the forty ids, 6000000 + 39 × 1000, is the one that would be missing if the map
    // had stopped growing.
    EXPECT_EQ(processor->learnedControllers(6039000), std::vector<int32_t>{90});
    // Applied messages are held until they are collected, so only after this call may the count be
    // 0.
    processor->collectAppliedMessages();
    EXPECT_EQ(processor->keptMessageCount(), 0u);
}

TEST_F(ConnectedProcessor, QueuedParameterChangesAndBindings)
{
    // A private change is applied at once while the host is not processing.
    const auto privateChange = [&](const char* type, int32_t instance, int32_t index, double value) {
        PrivateParamChange record;
        record.moduleIndex = instance;
        record.paramIndex = index;
        record.value = value;
        copyRecordName(type, record.moduleType);
        send(
            std::move(message("PrivateParamChange").setBinary("PrivateParamChange", &record, sizeof record)));
    };
    // For an LFO parameter the processor's own value is checked. The routing slot after it goes
    // further: its parameter 3 at 1.0 has to show up as destination 3.
    privateChange("LFO", 2, 12, 1.0);
    EXPECT_EQ(processor->lfo(2).param(12).normalized, 1.0);
    privateChange("RoutingSlot", 4, 3, 1.0);
    EXPECT_EQ(processor->routingDestination(4), 3);
    // Unknown modules and indices, and a record of the wrong size, change nothing.
    privateChange("LFO", 10, 12, 1.0);
    privateChange("LFO", 3, 21, 1.0);
    const char shortRecord[159] = {};
    send(std::move(
        message("PrivateParamChange").setBinary("PrivateParamChange", shortRecord, sizeof shortRecord)));
    EXPECT_EQ(processor->keptMessageCount(), 0u);

    // A placeholder changes nothing until the controller binds it.
    HostParamEntry& proxy = *processor->hostParams().find(1000033);
    processor->applyHostParamValue(proxy, 1.0);
    send(std::move(message("AutomatableParamAssign")
                       .setInt("AutomatableParamID", 1000033)
                       .setModuleTypeString("WTOsc")
                       .setInt("ModuleID", 0)
                       .setInt("ModuleParamID", 6)
                       .setFloat("ParamValue", 0.75)));
    // The first binding also applies the value it carries, so 0.75 must arrive both in the module
    // and in the table's copy.
    EXPECT_EQ(proxy.module, processor->oscillator(0).wavetable());
    EXPECT_EQ(proxy.paramIndex, 6);
    EXPECT_EQ(processor->oscillator(0).wavetable()->param(6).normalized, 0.75);
    EXPECT_EQ(proxy.value, 0.75);
    // The same binding again keeps the value the processor has.
    send(std::move(message("AutomatableParamAssign")
                       .setInt("AutomatableParamID", 1000033)
                       .setModuleTypeString("WTOsc")
                       .setInt("ModuleID", 0)
                       .setInt("ModuleParamID", 6)
                       .setFloat("ParamValue", 0.25)));
    // The repeated message carried 0.25; applying it would overwrite a value that may have moved
    // since the binding was made.
    EXPECT_EQ(processor->oscillator(0).wavetable()->param(6).normalized, 0.75);
    // A warp mode snaps to a whole mode, and turning it on raises the wavetable slot's factor.
    processor->setOversamplingFactor(4);
    processor->updateOversampling();
    EXPECT_EQ(processor->oscillator(0).oversamplingFactor, 2);
    send(std::move(message("AutomatableParamAssign")
                       .setInt("AutomatableParamID", 1000034)
                       .setModuleTypeString("WTOsc")
                       .setInt("ModuleID", 0)
                       .setInt("ModuleParamID", 2)
                       .setFloat("ParamValue", 1.0 / 69.0 + 0.003)));
    // Parameter 2 has modes 0 to 69. The value sent is (1/69 + 0.003) × 69 = 1.207, which must
    // round to mode 1 rather than stay between modes.
    EXPECT_EQ(processor->oscillator(0).wavetable()->param(2).plain, 1.0);
    EXPECT_EQ(processor->oscillator(0).oversamplingFactor, 4);
    // The editor's private change of the warp mode moves the factor too, off and on again.
    privateChange("WTOsc", 0, 2, 0.0);
    // Value 0.0 is mode 0, warp off, and brings the factor back to 2; 5/69 is mode 5 and raises it
    // to 4 again.
    EXPECT_EQ(processor->oscillator(0).oversamplingFactor, 2);
    privateChange("WTOsc", 0, 2, 5.0 / 69.0);
    EXPECT_EQ(processor->oscillator(0).oversamplingFactor, 4);
    // Oscillator 1 never had a warp binding, so here the private change alone has to raise the
    // factor.
    privateChange("WTOsc", 1, 2, 5.0 / 69.0);
    EXPECT_EQ(processor->oscillator(1).oversamplingFactor, 4);
    // Without the module fields the binding is removed.
    send(std::move(message("AutomatableParamAssign").setInt("AutomatableParamID", 1000033)));
    // The entry itself stays in the table and is a placeholder again, with no module and index -1.
    EXPECT_EQ(proxy.module, nullptr);
    EXPECT_EQ(proxy.paramIndex, -1);
}

TEST_F(ConnectedProcessor, LFOPointModAssignmentsGrowOnlyWithReservedRoom)
{
    // The tests below pass 0 to append, 1 to replace, 2 to remove and 3 to clear. The index is
    // used only by replace and remove, the values only by append and replace.
    const auto action = [&](int32_t kind, int32_t index, int32_t first) {
        using Action = LFOPointModAssignmentAction;
        const Action::Values values{first, 1, 2, 3, 4};
        const Action a = kind == Action::kAppend    ? Action::append(values)
                         : kind == Action::kReplace ? Action::replace(index, values)
                         : kind == Action::kRemove  ? Action::remove(index)
                                                    : Action::clear();
        send(std::move(
            message("LFOPointModAssignmentAction").setBinary("LFOPointModAssignmentAction", &a, sizeof a)));
    };
    for (int32_t i = 0; i < 40; ++i)
        action(0, 0, i);
    ASSERT_EQ(processor->lfoPointModAssignments().size(), 40u);
    // The entries start with 0 to 39. Replacing entry 39 puts 100 at the end, and removing entry 0
    // makes the one starting with 1 the front. Removing index 500 and replacing index -1 hit
    // nothing, so 39 remain.
    action(1, 39, 100);
    action(2, 0, 0);
    action(2, 500, 0);
    action(1, -1, 0);
    // Fatal, because front() and back() need at least one entry.
    ASSERT_EQ(processor->lfoPointModAssignments().size(), 39u);
    EXPECT_EQ(processor->lfoPointModAssignments().front().values[0], 1);
    EXPECT_EQ(processor->lfoPointModAssignments().back().values[0], 100);
    action(3, 0, 0);
    EXPECT_TRUE(processor->lfoPointModAssignments().empty());
}

TEST_F(ConnectedProcessor, ClipPlayerAndArpeggiatorReportWhatChangedBeforeTheNoteQueues)
{
    poll();
    ClipPlayer& player = processor->clipPlayer();
    Arp& arp = processor->arp();
    // The recording destination arrives as a queued message, applied by the next block while a
    // clip is recorded.
    player.setRecordState(2);
    send(std::move(message("ClipPlayer").setInt("RecordingParamDest", 135)));
    EXPECT_EQ(player.recordingParamDest(), ClipPlayer::kNoRecordingParamDest);
    processor->processPendingMessages();
    EXPECT_EQ(player.recordingParamDest(), 135);

    // Queued first, yet expected last below: the order of the answer is fixed by the processor,
    // not by the order in which things changed.
    processor->queueNoteDisplay(48, 1);
    player.clip(3).playState = 2;
    player.clip(3).spanPlayState = 1;
    player.inputNotes.tryPush({60, 1});
    // Of twelve steps this is number 5. The sticky clip message counts clips from zero and
    // therefore carries 4, while the private report carries the raw 5/12.
    player.setParamNormalized(ClipPlayer::kParamSpanKeyboardClip, 5.0 / 12.0, 0);
    player.spanClipChanged = 1;
    // The extra player has no clip slot of its own and is reported under clip id 13, with play
    // state 2.
    player.extraPlaying = 1;
    arp.clip(7).playState = 1;
    // The two retriggers share one attribute: the beat retrigger arrives as 1 and the note
    // retrigger, set next, as 2.
    arp.beatRetrigged = 1;
    arp.noteRetrigged = 1;
    const int32_t held[] = {60, 64, 67};
    arp.publishHeldNotes(held);
    arp.currentStep = 3;

    using Expected = std::pair<std::string, std::map<std::string, int64_t>>;
    // Only the attributes named here are compared. The two entries with empty maps carry binary
    // data, which is unpacked after the loop.
    const std::vector<Expected> expected = {
        {"ClipPlayer", {{"ClipID", 3}, {"PlayState", 2}}},
        {"ClipPlayer", {{"ClipID", 3}, {"SpanPlayState", 1}}},
        {"ClipPlayerInputNoteToGUI", {{"NoteNum", 60}, {"State", 1}}},
        {"ClipPlayer", {{"ClipID", 12}, {"RecordingParamDest", 135}}},
        {"PrivateParamChange", {}},
        {"ClipPlayer", {{"StickySpanKeyboardClipID", 4}}},
        {"ClipPlayer", {{"ClipID", 13}, {"PlayState", 2}}},
        {"Arp", {{"ClipID", 7}, {"PlayState", 1}}},
        {"Arp", {{"Retrig", 1}}},
        {"Arp", {{"Retrig", 2}}},
        {"Arp", {}},
        {"Arp", {{"CurrentStep", 3}}},
        {"NoteToGUI", {{"NoteNum", 48}, {"State", 1}}},
    };
    const std::vector<Received> sent = poll();
    // Fatal, because the loop and the checks on entries 4 and 10 index by this size.
    ASSERT_EQ(sent.size(), expected.size());
    for (size_t i = 0; i < sent.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(sent[i].id, expected[i].first);
        for (const auto& [key, value] : expected[i].second)
            EXPECT_EQ(intAttribute(sent[i], key), value) << key;
    }
    const PrivateParamChange span = recordOf(sent[4]);
    EXPECT_STREQ(span.moduleType, "ClipPlayer");
    EXPECT_EQ(span.paramIndex, ClipPlayer::kParamSpanKeyboardClip);
    EXPECT_DOUBLE_EQ(span.value, 5.0 / 12.0);
    const auto& notes = std::get<std::vector<uint8_t>>(sent[10].attributes.at("ArpNotes"));
    // 32 notes of four bytes each. The held notes come first and the rest of the list is filled
    // with -1.
    ASSERT_EQ(notes.size(), 128u);
    Arp::HeldNotes pitches{};
    std::memcpy(pitches.data(), notes.data(), notes.size());
    EXPECT_EQ(pitches[0], 60);
    EXPECT_EQ(pitches[2], 67);
    EXPECT_EQ(pitches[3], -1);
    EXPECT_EQ(pitches[31], -1);

    // Nothing changed since: nothing is sent again.
    EXPECT_TRUE(poll().empty());
    // States that go back are reported too.
    player.clip(3).playState = 0;
    arp.currentStep = -1;
    const std::vector<Received> back = poll();
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(intAttribute(back[0], "PlayState"), 0);
    EXPECT_EQ(intAttribute(back[1], "CurrentStep"), -1);
}

TEST_F(ConnectedProcessor, TheSharedBlockPointsAtTheLiveDisplayData)
{
    // Addresses are compared, not contents: the editor reads through these pointers, so a pointer
    // to a copy would show data that no longer changes.
    const NorvaDSPSharedData& shared = processor->sharedData();
    EXPECT_NE(shared.status, nullptr);
    EXPECT_NE(shared.modOutputValues, nullptr);
    for (int32_t i = 0; i < NorvaDSP::kNumLFOs; ++i)
        EXPECT_EQ(shared.lfoModules[static_cast<size_t>(i)], &processor->lfo(i));
    // Every mod slot's two curves, read by the editor while the slot is edited in place: the
    // address it is given is the slot's own record.
    for (int32_t k = 0; k < ModMatrix::kNumSlots; ++k)
        for (int32_t l = 0; l < 2; ++l) {
            const LFOCurveData* seen = shared.modSlotCurves[static_cast<size_t>(k)][static_cast<size_t>(l)];
            EXPECT_EQ(seen, &processor->modMatrix().slot(k).curve(l)) << k << "/" << l;
        }
}

TEST_F(ConnectedProcessor, ConnectingTwiceSendsNothing)
{
    auto other = IPtr<TestSide>::adopt(new TestSide);
    other->initialize(host->unknown());
    // A second peer is refused while one is connected, and a null peer is an invalid argument. The
    // refused side must not be sent anything, nor be told that it was connected.
    EXPECT_EQ(processor->connect(other.get()), kResultFalse);
    EXPECT_EQ(processor->connect(nullptr), kInvalidArgument);
    EXPECT_TRUE(other->received.empty());
    EXPECT_TRUE(other->acceptedConnected.empty());
    // Only the current peer may disconnect. The connection from SetUp has to survive, as TearDown
    // still takes it down.
    EXPECT_EQ(processor->disconnect(other.get()), kResultFalse);
    // This side was never connected, so ending it is all the clean-up it needs.
    other->terminate();
}

TEST_F(ConnectedProcessor, ModulationShapeAndMatrixMessages)
{
    // An LFO curve record: its point count is brought into range before anyone reads it.
    LFOCurveData curve;
    curve.resetToConstant();
    // Far above the limit, so the stored count must come back as kMaxCurvePoints - 1; an unclipped
    // count would send readers past the end of the point arrays.
    curve.numPoints = 9999;
    send(std::move(message("LFOEdit").setInt("LFOID", 3).setBinary("CurveData", &curve, sizeof curve)));
    EXPECT_EQ(processor->lfo(3).curve.numPoints, kMaxCurvePoints - 1);
    // Read without a poll: the notice that the preset was edited is sent while the message is
    // being handled. The same record for LFO 10, which does not exist, must send nothing.
    EXPECT_EQ(ofId(controller->received, "PresetEdited").size(), 1u);
    controller->received.clear();
    send(std::move(message("LFOEdit").setInt("LFOID", 10).setBinary("CurveData", &curve, sizeof curve)));
    EXPECT_TRUE(controller->received.empty());

    // Scalar curves: init, legato, and the poll tells the editor.
    poll();
    send(std::move(message("ScalarCurve").setInt("CurveID", 1).setInt("Init", 1).setInt("Legato", 0)));
    EXPECT_EQ(ofId(poll(), "ScalarCurve").size(), 1u);

    // A mod slot curve is rendered; the poll reports it.
    LFOCurveData slotCurve;
    slotCurve.resetToConstant();
    const auto curveEdit = [&](int32_t shape) {
        OutgoingMessage edit = message("CurveEdit");
        edit.setString("ModuleTypeString", "ModSlot");
        edit.setInt("ModuleID", 12).setInt("ShapeID", shape).setBinary("Data", &slotCurve, sizeof slotCurve);
        send(std::move(edit));
    };
    // Empties the queue first, so that the one "CurveEdit" counted below comes from this edit.
    poll();
    curveEdit(1);
    EXPECT_TRUE(processor->modMatrix().slot(12).table(1).rendered());
    EXPECT_EQ(ofId(poll(), "CurveEdit").size(), 1u);
    controller->received.clear();
    // A slot has the two curves 0 and 1, so shape 2 names neither; the preset is still reported as
    // edited.
    curveEdit(2);
    EXPECT_EQ(ofId(controller->received, "PresetEdited").size(), 1u);

    // Matrix edits: the discrete random becomes the slot's own; destinations by list position.
    ModMatrix& matrix = processor->modMatrix();
    const auto& destinations = matrix.destinationPairs();
    // Position 2 is used below, and indexing a shorter list would be undefined, so the check is
    // fatal.
    ASSERT_GT(destinations.size(), 3u);
    send(std::move(message("ModMatrix").setInt("ModSlotID", 3).setInt("SrcID", 59).setInt("DestID", 2)));
    // A slot's own random source is 60 plus the slot number: source 59 sent to slot 3 becomes 63.
    EXPECT_EQ(matrix.slot(3).source(), 63);
    EXPECT_EQ(matrix.slot(3).destinationModule(), destinations[2].first);
    EXPECT_EQ(matrix.slot(3).destinationParam(), destinations[2].second);
    send(std::move(message("ModMatrix").setInt("ModSlotID", 3).setInt("DestID", 1 << 30)));
    // A position past the end of the list leaves the destination as it was; only a negative one,
    // tried below, removes it.
    EXPECT_EQ(matrix.slot(3).destinationModule(), destinations[2].first);
    send(std::move(message("ModMatrix").setInt("ModSlotID", 3).setInt("DoMove", 0)));
    // Moving slot 3 to slot 0 must renumber the slot's own random source too, from 63 to 60.
    // Keeping 63 would tie slot 0 to the source of slot 3.
    EXPECT_EQ(matrix.slot(0).source(), 60);
    send(std::move(message("ModMatrix").setInt("ModSlotID", 0).setInt("DestID", -1)));
    EXPECT_EQ(matrix.slot(0).destinationModule(), nullptr);
    send(std::move(message("ModMatrix").setInt("Init", 1)));
    EXPECT_EQ(matrix.slot(0).source(), 0);

    // The first-generation switch reaches the envelopes and LFOs.
    processor->setParamNormalized(NorvaDSP::kParamN1Compatibility, 1.0, 0);
    EXPECT_TRUE(processor->envelope(2).n1Compatibility);
    EXPECT_TRUE(processor->lfo(7).n1Compatibility);
    processor->setParamNormalized(NorvaDSP::kParamN1Compatibility, 0.0, 0);
    EXPECT_FALSE(processor->envelope(2).n1Compatibility);
}

// A filter effect's type set by host automation inside the process call is only asked for there;
// the next poll builds its models, in every rack.
TEST_F(ConnectedProcessor, FilterEffectTypesAskedForOnTheAudioThreadAreBuiltByThePoll)
{
    constexpr int32_t kMoogLadder24 = 3;
    std::vector<VellModule*> modules;
    std::vector<VellFilter*> filters;
    for (int32_t r = 0; r < 3; ++r) {
        FXRack& rack = processor->fxRack(r);
        // One filter effect goes in at position 0 of each of the three racks, so a poll that
        // handled only the first rack would fail. The module is fetched back by that position,
        // which makes the cast to VellFilter valid.
        ASSERT_TRUE(rack.insertModule(rack.createModule(kFXFilter, 0, nullptr), kFXFilter, 0, modules));
        filters.push_back(static_cast<VellFilter*>(rack.module(0)));
    }
    {
        // Ends before the checks, since the poll must not run as the audio thread.
        NorvaDSP::AudioThreadScope audio;
        // Type 3 of a range that ends at 106, hence 3/106.
        for (VellFilter* filter : filters)
            filter->setParamNormalized(VellFilter::kParamType, kMoogLadder24 / 106.0, 1);
    }
    // The type is already set but must not be prepared yet; if it were, the building would have
    // happened inside the process call.
    for (VellFilter* filter : filters)
        EXPECT_FALSE(filter->isTypePrepared(kMoogLadder24));
    poll();
    for (VellFilter* filter : filters)
        EXPECT_TRUE(filter->isTypePrepared(kMoogLadder24));
}

// The effect messages end to end: "CurveEdit" with a curve sets a distortion's shaper and the next
// poll shows it; without a curve the processor sends the shown curve at once; "ResetCompClip"
// clears a compressor's clip light; ids that name no such effect change nothing.
TEST_F(ConnectedProcessor, DistortionCurveAndCompressorClipMessages)
{
    std::vector<VellModule*> modules;
    // Effect ids are rack × 100 + position: in rack 1 the distortion at position 0 is 100 and the
    // compressor at position 1 is 101.
    FXRack& bus1 = processor->fxRack(1);
    ASSERT_TRUE(bus1.insertModule(bus1.createModule(kFXDistortion, 0, nullptr), kFXDistortion, 0, modules));
    ASSERT_TRUE(bus1.insertModule(bus1.createModule(kFXComp, 1, nullptr), kFXComp, 1, modules));

    LFOCurveData curve;
    curve.resetToConstant();
    const auto curveEdit = [&](int32_t id, int32_t shape, bool withData) {
        OutgoingMessage edit = message("CurveEdit");
        edit.setString("ModuleTypeString", "FXDistortion");
        edit.setInt("ModuleID", id).setInt("ShapeID", shape);
        // Leaving out "Data" turns the same message from an edit into a request for the curve.
        if (withData)
            edit.setBinary("Data", &curve, sizeof curve);
        send(std::move(edit));
    };
    poll();
    curveEdit(100, 1, true);
    // The constant curve has 0.5 at its second point, while the untouched curve still has 0.0
    // there, so the two cannot be confused.
    EXPECT_EQ(bus1.distortionCurves(0)->curves[1].yVals[1], 0.5);
    EXPECT_EQ(bus1.distortionCurves(0)->curves[0].yVals[1], 0.0);  // the other curve keeps its line
    const std::vector<Received> shown = ofId(poll(), "CurveEdit");
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(intAttribute(shown[0], "ModuleID"), 100);
    EXPECT_EQ(intAttribute(shown[0], "ShapeID"), 1);
    EXPECT_TRUE(ofId(poll(), "CurveEdit").empty());  // nothing changed since

    // Without a curve: the editor asks for the one shown, and gets it even though unchanged.
    controller->received.clear();
    curveEdit(100, 0, false);
    // Read straight from the record, without a poll, because the answer is sent while the request
    // is handled.
    const std::vector<Received> asked = ofId(controller->received, "CurveEdit");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(intAttribute(asked[0], "ShapeID"), 0);
    EXPECT_EQ(std::get<std::vector<uint8_t>>(asked[0].attributes.at("Data")).size(), sizeof(LFOCurveData));
    controller->received.clear();
    curveEdit(101, 0, false);  // a compressor: no curves
    curveEdit(300, 0, false);  // no such rack
    EXPECT_TRUE(ofId(controller->received, "CurveEdit").empty());

    // The cast is unchecked and holds only because the compressor was inserted at position 1.
    auto* meters = static_cast<const CompMeterData*>(bus1.module(1)->getMeterData());
    ASSERT_NE(meters, nullptr);
    // No audio runs in this test, so the clip light is set by hand; the accessor gives read-only
    // data, hence the const_cast. The pointer stays valid for the checks after each message, as it
    // refers to the live meter.
    const_cast<CompMeterData*>(meters)->clip = 1.0f;
    send(std::move(message("ResetCompClip").setInt("ModuleID", 100)));  // the distortion: nothing
    EXPECT_EQ(meters->clip, 1.0f);
    send(std::move(message("ResetCompClip").setInt("ModuleID", 101)));
    EXPECT_EQ(meters->clip, 0.0f);
}
