/*
 * Builds the global, routing, macro, LFO bus, retrigger and voice panel parameters through their
 * create functions and checks what ends up in a host container and a private one. Most tests fill
 * a fresh pair of containers, compare a table of expected rows with the untouched parameters, and
 * only then change values to see how linked parameters react. Ids carry the structure: a private
 * id is 100000000 above its group's base, and slots, macros and buses are 1000 apart. The
 * oversampling default comes from a preference shared by the whole process, so a test sets it
 * before it creates parameters.
 */
#include "tests/Parameters/ParamTestSupport.h"
#include "tests/support/TempHome.h"

#include "sdk/vst3/ivstwrapper.h"
#include "source/Core/Prefs.h"
#include "source/Core/State/ReflectiveEnum.h"
#include "source/DSP/NorvaDSP.h"
#include "source/Parameters/Definitions/GlobalParams.h"
#include "source/Parameters/ListParameter.h"
#include "source/Parameters/OscillatorParameters.h"
#include "source/Parameters/ParamIds.h"
#include "source/Parameters/Definitions/RoutingParams.h"
#include "source/Parameters/TimeScalingParameter.h"
#include "source/Parameters/Definitions/VoicePanelParams.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// The preferences are read from a temporary home, never the user's.
testsupport::TempHome home;

using vst3::ParameterInfo;

// The VST3 title, short title and units fields hold 128 UTF-16 units, hence the limit. Converting
// to UTF-8 lets the tests compare them with plain literals.
std::string title(const vst3::Parameter& p)
{
    return vst3::utf16ToUtf8(p.getInfo().title, 128);
}

std::string units(const vst3::Parameter& p)
{
    return vst3::utf16ToUtf8(p.getInfo().units, 128);
}

// The controller's two containers, emptied as the controller does at the end.
struct Containers
{
    vst3::ParameterContainer host;
    vst3::ParameterContainer priv;
    ~Containers()
    {
        // Both containers are told before either is destroyed, because a destructor's body runs
        // ahead of its members' destruction. That matters for links across the two: the detune
        // spread in the host container follows a switch in the private one.
        NorvaParameter::notifyParametersDestroying(host);
        NorvaParameter::notifyParametersDestroying(priv);
    }
    vst3::Parameter* find(ParamID id) const
    {
        // The host container is asked first, so it would win if an id were in both. The result is
        // null when neither has the id, and callers that cast and dereference it rely on the id
        // being there.
        vst3::Parameter* p = host.getParameter(id);
        return p ? p : priv.getParameter(id);
    }
};

// One expected parameter. The title serves for the short title as well, and defaultText is what
// the parameter prints at its default value.
struct DefinitionCase
{
    ParamID id;
    const char* title;
    int32_t flags;
    int32_t unitId;
    double defaultNormalized;
    const char* defaultText;
    const char* units;
};

void checkCases(const Containers& c, std::initializer_list<DefinitionCase> cases)
{
    for (const DefinitionCase& d : cases) {
        SCOPED_TRACE(std::to_string(d.id) + " " + d.title);
        vst3::Parameter* p = c.find(d.id);
        // A fatal assertion in a helper leaves only the helper. A missing id therefore skips the
        // remaining rows of this table, while the calling test goes on.
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(title(*p), d.title);
        EXPECT_EQ(vst3::utf16ToUtf8(p->getInfo().shortTitle, 128), d.title);
        EXPECT_EQ(p->getInfo().flags, d.flags);
        EXPECT_EQ(p->getInfo().unitId, d.unitId);
        EXPECT_DOUBLE_EQ(p->getInfo().defaultNormalizedValue, d.defaultNormalized);
        // The current value has to equal the default, so this helper must run before a test moves
        // a parameter that is in its table.
        EXPECT_DOUBLE_EQ(p->getNormalized(), d.defaultNormalized);
        EXPECT_EQ(textOf(*p, p->getNormalized()), d.defaultText);
        EXPECT_EQ(units(*p), d.units);
    }
}

constexpr int32_t kAuto = ParameterInfo::kCanAutomate;
// In VST3 read-only is 2 and hidden is 16, so these flags make 18, the same number the template
// parameter tests expect.
constexpr int32_t kHidden = ParameterInfo::kIsReadOnly | ParameterInfo::kIsHidden;
constexpr int32_t kHiddenList = kHidden | ParameterInfo::kIsList;

}  // namespace

TEST(GlobalParamsTest, ContainersAndRows)
{
    Prefs::instance().setInt(Prefs::Int::DefaultOversamplingLevel, 2);
    Containers c;
    NorvaDSP::createParams(0, &c.host, &c.priv);
    // The global ids run from 0 to 33. Ids 0 to 20 without 9 give the host its 20 parameters, and
    // 21 to 33, each raised by 100000000, give the 13 private ones.
    EXPECT_EQ(c.host.getParameterCount(), 20);
    EXPECT_EQ(c.priv.getParameterCount(), 13);
    EXPECT_EQ(c.find(9), nullptr);  // the program has no parameter here
    for (vst3::Parameter* p : c.host.parameters())
        EXPECT_LT(p->getInfo().id, 21u);

    // Defaults that sit on a step are written as fractions to show the step: 7/31 for the poly
    // count is step 7 of 31 and prints 8, since the count starts at 1. Bend up at 26/48 and bend
    // down at 22/48 lie two steps either side of the middle, hence 2 and -2.
    checkCases(c, {
                      {0, "Main Vol", kAuto, 0, 0.5, " 50% [-9.0 dB]", ""},
                      {1, "Main Tuning", kAuto, 0, 0.5, "0.5000", ""},
                      {3, "Porta Time", kAuto, 0, 0.0, "0.0 ms", ""},
                      {4, "Porta Curve", kAuto, 0, 0.5, " 0", "%"},
                      {5, "Bend Up", kAuto, 0, 26.0 / 48.0, " 2", "semitones"},
                      {6, "Bend Down", kAuto, 0, 22.0 / 48.0, "-2", "semitones"},
                      {8, "Mod Wheel", kAuto, 0, 0.0, " 0", "%"},
                      {10, "Mono Toggle", kAuto, 0, 0.0, "Off", ""},
                      {14, "Swing", kAuto, 0, 0.5, "OFF", ""},
                      {15, "Swing Div", kAuto | ParameterInfo::kIsList, 0, 0.5, "1/16", ""},
                      {16, "Transpose", kAuto, 0, 0.5, "0", "semitones"},
                      {17, "Bypass", kAuto | ParameterInfo::kIsBypass, 0, 0.0, "Off", ""},
                      {20, "Bus 2 Vol", kAuto, 0, 0.5, " 50% [0.0 dB]", ""},
                      {100000021, "Poly Count", kHidden, 0, 7.0 / 31.0, "8", ""},
                      {100000023, "Global Tuning", kHidden, 0, 0.5, "440 Hz", ""},
                      {100000025, "MIDI Out", kHiddenList, 0, 0.0, "Off", ""},
                      {100000026, "Norva 1 Compatibility", kHidden, 0, 0.0, "Off", ""},
                      {100000028, "Bus 2 Dest", kHiddenList, 0, 0.0, "Main", ""},
                      {100000030, "Enable MTS-ESP", kHidden, 0, 1.0, "On", ""},
                      {100000031, "MTS-ESP Note-On Only", kHidden, 0, 0.0, "Off", ""},
                      {100000033, "Voice Priority", kHiddenList, 0, 0.0, "Newest", ""},
                  });

    // Pitch bend follows the bend ranges it was given.
    vst3::Parameter* bendUp = c.find(5);
    // Going through toNormalized lets the test ask for 12 semitones without knowing the
    // parameter's range.
    bendUp->setNormalized(bendUp->toNormalized(12.0));
    EXPECT_EQ(static_cast<PitchBendParameter*>(c.find(7))->getBendUp(), 12.0);

    // The only switch that starts on.
    for (auto* list : {&c.host, &c.priv})
        for (vst3::Parameter* p : list->parameters())
            if (p->getInfo().stepCount == 1 && p->getInfo().defaultNormalizedValue != 0.0) {
                // Parameter 100000030 is expected to be on in the table above. Here a second
                // two-state parameter that starts on would fail and show its own title.
                EXPECT_EQ(title(*p), "Enable MTS-ESP");
            }

    auto* voicePriority = static_cast<NorvaParameter*>(c.find(100000033));
    ASSERT_NE(voicePriority->getValueNames(), nullptr);
    // Value names translate a label to its number, so this holds the position of "Velocity" in the
    // list and not just its presence.
    EXPECT_EQ(voicePriority->getValueNames()->valueOf("Velocity"), 4);
    EXPECT_TRUE(static_cast<NorvaParameter*>(c.find(14))->isModulatable());
    EXPECT_FALSE(static_cast<NorvaParameter*>(c.find(17))->isLockable());

    Containers none;
    // With either container missing, nothing is created in the other one. Counts cannot be
    // negative, so a sum of zero means both stayed empty.
    NorvaDSP::createParams(0, &none.host, nullptr);
    NorvaDSP::createParams(0, nullptr, &none.priv);
    EXPECT_EQ(none.host.getParameterCount() + none.priv.getParameterCount(), 0);
}

TEST(GlobalParamsTest, OversamplingDefaultFollowsThePreference)
{
    struct Case
    {
        int level;
        double normalized;
        bool locked;
    };
    // Level 4 gives the top value and levels 0 and 1 the bottom one. Levels 2 and 3 share the
    // middle and differ only in the lock: 3 is locked, 2 is not. Levels above 4, here 5 and 7,
    // come out like 2.
    for (const Case& k : {Case{4, 1.0, true}, Case{2, 0.5, false}, Case{7, 0.5, false}, Case{5, 0.5, false},
                          Case{3, 0.5, true}, Case{1, 0.0, true}, Case{0, 0.0, true}}) {
        SCOPED_TRACE(k.level);
        Prefs::instance().setInt(Prefs::Int::DefaultOversamplingLevel, k.level);
        // The default is fixed when the parameter is created, so each level needs new containers
        // after the preference is set.
        Containers c;
        createGlobalParams(&c.host, &c.priv);
        auto* oversampling = static_cast<ListParameter*>(c.find(100000022));
        ASSERT_NE(oversampling, nullptr);
        EXPECT_EQ(oversampling->getInfo().defaultNormalizedValue, k.normalized);
        EXPECT_EQ(oversampling->getNormalized(), k.normalized);
        EXPECT_EQ(oversampling->isLocked(), k.locked);
    }
    Prefs::instance().setInt(Prefs::Int::DefaultOversamplingLevel, 4);
    Containers c;
    createGlobalParams(&c.host, &c.priv);
    EXPECT_EQ(textOf(*c.find(100000022), c.find(100000022)->getNormalized()), "Ultra");
    // The preference outlives this test, so it is put back to 2, the level the first global test
    // also uses.
    Prefs::instance().setInt(Prefs::Int::DefaultOversamplingLevel, 2);
}

TEST(GlobalParamsTest, ModuleParameterCounts)
{
    EXPECT_EQ(getModuleParamCount("Global", false), 34);
    // With true the count covers a subset: 21 for Global, the ids below 21. That is one more than
    // the host container holds, because id 9 is counted although no parameter is created for it.
    EXPECT_EQ(getModuleParamCount("Global", true), 21);
    EXPECT_EQ(getModuleParamCount("Oscillator", true), 33);
    EXPECT_EQ(getModuleParamCount("SubOsc", false), 4);
    EXPECT_EQ(getModuleParamCount("FXComp", true), 27);
    // This matches the 4 host and 58 private parameters that the voice panel test finds.
    EXPECT_EQ(getModuleParamCount("VoicePanel", false), 62);
    // A name must match in full and in case, so a shortened "Osc" and a lower-case "global" give
    // -1, as does a null name.
    EXPECT_EQ(getModuleParamCount("Osc", false), -1);
    EXPECT_EQ(getModuleParamCount("global", false), -1);
    EXPECT_EQ(getModuleParamCount(nullptr, true), -1);
    // These comparisons tie the counts to the tables themselves, so a row added to a table must
    // show up in the count as well.
    EXPECT_EQ(getModuleParamCount("Global", false), static_cast<int32_t>(globalParamSpecs().size()));
    EXPECT_EQ(getModuleParamCount("RoutingSlot", false),
              static_cast<int32_t>(routingSlotParamSpecs().size()));
    EXPECT_EQ(getModuleParamCount("VoicePanel", false), static_cast<int32_t>(voicePanelParamSpecs().size()));
}

namespace {

// A host context that offers one marker interface and counts its references.
struct WrapperContext : vst3::FUnknown
{
    // A null pointer here means that the context offers no marker at all, as for a host without a
    // wrapper.
    const vst3::Uid* offered;
    // The count starts at 1 for the test's own hold on the object, so a balanced caller brings it
    // back to 1.
    int refs = 1;
    explicit WrapperContext(const vst3::Uid* iid) : offered(iid) {}
    vst3::tresult queryInterface(const vst3::TUID iid, void** obj) override
    {
        *obj = nullptr;
        if (!offered || !offered->equals(iid))
            return vst3::kNoInterface;
        // By the COM rule a successful query hands the caller a reference of its own, which the
        // caller has to release. The pointer given out is this object, good only for the FUnknown
        // calls.
        addRef();
        *obj = this;
        return vst3::kResultOk;
    }
    vst3::uint32 addRef() override { return static_cast<vst3::uint32>(++refs); }
    // Reaching zero deletes nothing, because the contexts live on the test's stack.
    vst3::uint32 release() override { return static_cast<vst3::uint32>(--refs); }
};

}  // namespace

TEST(GlobalParamsTest, WrapperKindFromTheHostContext)
{
    WrapperContext au(&vst3::IVst3ToAUWrapper::iid);
    WrapperContext aax(&vst3::IVst3ToAAXWrapper::iid);
    WrapperContext plain(nullptr);
    EXPECT_EQ(detectPluginWrapperType(&au), kWrapperAU);
    EXPECT_EQ(detectPluginWrapperType(&aax), kWrapperAAX);
    EXPECT_EQ(detectPluginWrapperType(&plain), kWrapperVST);
    // No context at all is treated like a context without a marker: both give plain VST.
    EXPECT_EQ(detectPluginWrapperType(nullptr), kWrapperVST);
    // The query raises the count to 2, so finding 1 again shows that detection gave its reference
    // back.
    EXPECT_EQ(au.refs, 1);  // released at once
    EXPECT_EQ(aax.refs, 1);
}

TEST(RoutingParamsTest, RoutingSlots)
{
    Containers c;
    for (int32_t slot = 0; slot < kNumRoutingSlots; ++slot)
        createRoutingParams(slot, &c.host, &c.priv, false);
    // An id is 9000000 plus 1000 times the slot plus the parameter's index. Five slots have three
    // host parameters each and the two filter slots only two, which makes 15 + 4 = 19. The 14
    // private ones are two for each of seven slots.
    EXPECT_EQ(c.host.getParameterCount(), 19);
    EXPECT_EQ(c.priv.getParameterCount(), 14);
    EXPECT_EQ(c.find(9005000), nullptr);  // the filter slots have no balance

    checkCases(c, {
                      {9000000, "A>Filter Balance", kAuto, 30, 0.0, "-100", ""},
                      {9004001, "Sub Osc>BUS1", kAuto, 30, 0.0, "--", ""},
                      {9006002, "Filter 2>BUS2", kAuto, 30, 0.0, "--", ""},
                      {109000003, "A Dest", kHiddenList, 30, 0.0, "Filter", ""},
                      {109003003, "Noise Dest", kHiddenList, 30, 1.0 / 3.0, "Main", ""},
                      {109005003, "Filter 1 Dest", kHiddenList, 30, 1.0 / 3.0, "Main", ""},
                      {109001004, "B>Env1", kHidden, 30, 1.0, "On", ""},
                  });
    // The first choice of a filter slot is the other filter, so the same value 0.0 prints "Filter
    // 2" for Filter 1 and "Filter 1" for Filter 2. A filter is not offered itself there.
    EXPECT_EQ(textOf(*c.find(109005003), 0.0), "Filter 2");
    EXPECT_EQ(textOf(*c.find(109006003), 0.0), "Filter 1");
    EXPECT_EQ(textOf(*c.find(109006003), 1.0), "None");
    EXPECT_EQ(textOf(*c.find(9000001), 0.5), "50%");
    // Balance runs from -100 to 100, so 0.75 gives -100 + 0.75 * 200 = 50.
    EXPECT_EQ(textOf(*c.find(9000000), 0.75), "50");
    auto* dest = static_cast<NorvaParameter*>(c.find(109000003));
    EXPECT_EQ(dest->getValueNames()->valueOf("kRoutingDestDirect"), 2);

    Containers fx;
    for (int32_t slot = 0; slot < kNumRoutingSlots; ++slot)
        createRoutingParams(slot, &fx.host, &fx.priv, true);
    // Passing true exchanges these defaults: A goes from "Filter" to "Main" and Noise from "Main"
    // to "Filter", which moves the Noise default from 1/3 to 0.
    EXPECT_EQ(textOf(*fx.find(109000003), fx.find(109000003)->getNormalized()), "Main");
    EXPECT_EQ(textOf(*fx.find(109003003), fx.find(109003003)->getNormalized()), "Filter");
    EXPECT_EQ(fx.find(109003003)->getInfo().defaultNormalizedValue, 0.0);
}

TEST(RoutingParamsTest, MacrosLFOBusesAndRetrigger)
{
    Containers c;
    for (int32_t m = 0; m < kNumMacros; ++m)
        createMacroParams(m, &c.host);
    for (int32_t b = 0; b < kNumLFOPointModBuses; ++b)
        createLFOBusParams(b, &c.priv);
    createRetriggerParams(&c.priv);
    // A null container is accepted and creates nothing. The counts below come after these calls,
    // so they would show a stray parameter.
    createMacroParams(0, nullptr);
    createLFOBusParams(0, nullptr);
    createRetriggerParams(nullptr);
    EXPECT_EQ(c.host.getParameterCount(), 8);
    // These are 16 LFO buses and 20 retrigger switches, the latter with ids 116000000 to
    // 116000019. The switches can be automated although they are in the private container.
    EXPECT_EQ(c.priv.getParameterCount(), 36);

    checkCases(c, {
                      {7000000, "Macro 1", kAuto, 23, 0.0, " 0", ""},
                      {7007000, "Macro 8", kAuto, 23, 0.0, " 0", ""},
                      {108000000, "LFO Bus 1", kHidden, 32, 0.0, "0.0000", ""},
                      {108015000, "LFO Bus 16", kHidden, 32, 0.0, "0.0000", ""},
                      {116000000, "Retrig Note", kAuto, 33, 0.0, "Off", ""},
                      {116000005, "Retrig Noise", kAuto, 33, 0.0, "Off", ""},
                      {116000006, "Retrig Env 1", kAuto, 33, 0.0, "Off", ""},
                      {116000019, "Retrig LFO 10", kAuto, 33, 0.0, "Off", ""},
                  });
    EXPECT_EQ(textOf(*c.find(7000000), 0.5), "50");
    EXPECT_TRUE(static_cast<NorvaParameter*>(c.find(7000000))->isModulatable());
    EXPECT_TRUE(static_cast<NorvaParameter*>(c.find(108000000))->isModulatable());
    // Two neighbouring retrigger parameters differ here, so being modulatable is set parameter by
    // parameter and not for the whole group.
    EXPECT_FALSE(static_cast<NorvaParameter*>(c.find(116000006))->isModulatable());
    EXPECT_TRUE(static_cast<NorvaParameter*>(c.find(116000007))->isModulatable());
}

TEST(VoicePanelParamsTest, ContainersTitlesAndRows)
{
    Containers c;
    createVoiceParams(&c.host, &c.priv);
    // This one is fatal because the lookups by index below need all four parameters to exist.
    ASSERT_EQ(c.host.getParameterCount(), 4);
    EXPECT_EQ(c.priv.getParameterCount(), 58);
    EXPECT_EQ(title(*c.host.getParameterByIndex(0)), "Osc Detune Rnd");
    EXPECT_EQ(title(*c.host.getParameterByIndex(1)), "Osc Pan Rand");
    EXPECT_EQ(title(*c.host.getParameterByIndex(2)), "Env Rand");
    EXPECT_EQ(title(*c.host.getParameterByIndex(3)), "Cutoff Rand");

    // The per-voice parameters come in blocks of eight that start at 115000010. The id is that
    // base plus 8 times the block plus the voice counted from 0: Voice8Det is block 1, voice 7, so
    // 10 + 8 + 7 = 25.
    checkCases(c, {
                      {15000000, "Osc Detune Rnd", kAuto, 31, 0.0, "0.0", "cents"},
                      {15000003, "Cutoff Rand", kAuto, 31, 0.0, "--", ""},
                      {115000004, "OSC A Enabled", kHidden, 31, 1.0, "On%", ""},
                      {115000010, "Voice1Pan", kHidden, 31, 0.5, " 0", ""},
                      {115000025, "Voice8Det", kHidden, 31, 0.5, " 0", "cents"},
                      {115000026, "Voice1Env", kHidden, 31, 0.5, "0", "%"},
                      {115000041, "Voice8Cut", kHidden, 31, 0.5, "0", "%"},
                      {115000057, "Voice8Mod2", kHidden, 31, 0.5, "0", "%"},
                      {115000058, "Envelope Scaling", kHidden, 31, 0.5, "100%", ""},
                      {115000059, "LFO Scaling", kHidden, 31, 0.5, "100%", ""},
                      {115000060, "Snap LFO Scaling", kHidden, 31, 0.0, "Off", ""},
                      {115000061, "Oscillator Detune Randomization 10x", kHidden, 31, 0.0, "Off", ""},
                  });
    vst3::Parameter* voiceCount = c.find(115000009);
    EXPECT_EQ(voiceCount->toPlain(voiceCount->getNormalized()), 8.0);
    // Id 17 is the last of the pan block, voice 8, and its top value is fully right.
    EXPECT_EQ(textOf(*c.find(115000017), 1.0), "50 R");
}

TEST(VoicePanelParamsTest, DetuneSpreadFollowsItsTenfoldSwitch)
{
    Containers c;
    createVoiceParams(&c.host, &c.priv);
    auto* detune = static_cast<OscDetuneRandomizeParameter*>(c.find(15000000));
    vst3::Parameter* tenTimes = c.find(115000061);
    struct Counter : vst3::FObject
    {
        int changes = 0;
        // Only change messages are counted, so other notifications, such as the one sent before
        // destruction, leave the number alone.
        void update(vst3::FUnknown*, int32_t message) override { changes += message == kChanged ? 1 : 0; }
    } counter;
    detune->addDependent(&counter);

    EXPECT_EQ(detune->getMax(), 20.0);
    EXPECT_EQ(textOf(*detune, 0.25), "5.0");
    // Moving the switch multiplies the spread's maximum by ten but leaves its normalized value
    // alone. The same 0.25 then prints 50.0 instead of 5.0.
    tenTimes->setNormalized(1.0);
    EXPECT_EQ(detune->getMax(), 200.0);
    EXPECT_EQ(textOf(*detune, 0.25), "50.0");
    EXPECT_EQ(counter.changes, 1);  // its text changed
    // The counter is a local object, so it has to be unregistered before it goes out of scope, or
    // the parameter would keep a pointer to it.
    detune->removeDependent(&counter);

    // The switch going first leaves the detune spread at its last maximum.
    tenTimes->changed(vst3::IDependent::kWillDestroy);
    // The message is sent by hand to act out the switch's destruction. The spread must drop its
    // link on hearing it, which is why the next move of the switch no longer reaches it.
    EXPECT_EQ(tenTimes->dependentCount(), 0);
    tenTimes->setNormalized(0.0);
    EXPECT_EQ(detune->getMax(), 200.0);
}

TEST(VoicePanelParamsTest, TimeScalingTextsAndLFOSnapping)
{
    Containers c;
    createVoiceParams(&c.host, &c.priv);
    vst3::Parameter* envScaling = c.find(115000058);
    EXPECT_NEAR(envScaling->toPlain(1.0), 1000.0, 1e-9);
    // The scale is exponential, 10 * 100^x percent: 0 gives 10, 0.5 gives 100 and 1 gives 1000.
    // Reading "200" inverts this as log(200 / 10) / log(100), about 0.65.
    EXPECT_NEAR(*parsed(*envScaling, "200"), std::log(20.0) / std::log(100.0), 1e-12);
    EXPECT_NEAR(*parsed(*envScaling, "1000%"), 1.0, 1e-12);
    EXPECT_EQ(parsed(*envScaling, "5"), 0.0);  // clamped to 10 %
    EXPECT_EQ(parsed(*envScaling, "fast"), std::nullopt);

    auto* lfoScaling = static_cast<LFOTimeScalingParameter*>(c.find(115000059));
    c.find(115000060)->setNormalized(1.0);
    EXPECT_TRUE(lfoScaling->isSnapping());
    EXPECT_EQ(textOf(*lfoScaling, 0.5), "1");
    EXPECT_EQ(textOf(*lfoScaling, 0.0), "1/8");
    EXPECT_EQ(textOf(*lfoScaling, 1.0), "8");
    // Snapping divides the range into 18 equal intervals. "1" sits in the middle at 9/18 and "3/4"
    // one step below it at 8/18. Text that is no snap name is still read as a percentage.
    EXPECT_EQ(parsed(*lfoScaling, "3/4"), 8.0 / 18.0);
    EXPECT_NEAR(*parsed(*lfoScaling, "200"), std::log(20.0) / std::log(100.0), 1e-12);  // not a snap name
    c.find(115000060)->setNormalized(0.0);
    EXPECT_EQ(textOf(*lfoScaling, 0.5), "100%");
}
