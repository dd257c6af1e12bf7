// The clip player's, the arpeggiator's and their slots' parameters in the controller: what the
// host sees of them, the slot parameters in clip files, and the clips their edits mark modified.
#include "ControllerFixture.h"
#include "tests/Controller/ControllerPair.h"

#include "sdk/vst3/stringconvert.h"
#include "source/Core/Files/Files.h"
#include "source/DSP/MidiProcessors/Arp.h"
#include "source/DSP/MidiProcessors/ClipPlayer.h"
#include "source/Parameters/ParamIds.h"
#include "tests/support/ContainerTools.h"
#include "tests/support/ScratchDir.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <iterator>
#include <set>
#include <string>
#include <utility>
#include <vector>

using namespace vst3;
using nlohmann::json;

namespace {

constexpr int32_t kHost = ParameterInfo::kCanAutomate;
constexpr int32_t kPrivate = ParameterInfo::kIsReadOnly | ParameterInfo::kIsHidden;
constexpr int32_t kPrivateList = kPrivate | ParameterInfo::kIsList;

std::set<ParamID> hostParamIds(NorvaController& controller)
{
    std::set<ParamID> ids;
    for (int32 i = 0; i < controller.getParameterCount(); ++i) {
        ParameterInfo info{};
        if (controller.getParameterInfo(i, info) == kResultOk)
            ids.insert(info.id);
    }
    return ids;
}

void setPlain(NorvaController& controller, ParamID id, double plain)
{
    Parameter* parameter = controller.getParameterObject(id);
    ASSERT_NE(parameter, nullptr) << id;
    parameter->setNormalized(parameter->toNormalized(plain));
}

// A whole edit gesture, as a page control makes it.
void gesture(NorvaController& controller, ParamID id, double normalized)
{
    controller.beginEdit(id);
    controller.setParamNormalized(id, normalized);
    controller.performEdit(id, normalized);
    controller.endEdit(id);
}

// The change codes every slot clip announces, with the clip's key ("MidiClip3", "ArpClip11").
struct ClipCodes : FObject
{
    std::vector<std::pair<std::string, int32_t>> codes;
    void update(FUnknown* changed, int32 message) override
    {
        auto* clip = dynamic_cast<ControllerClipBase*>(FObject::unknownToObject(changed));
        codes.emplace_back(clip ? clip->memberKey(false) : "?", message);
    }
};

}  // namespace

// Every row as the host reads it: id, title, flags, unit, range and default; which container
// holds it; and the value texts the tables give.
TEST(ClipAndArpParameters, RegistrationRows)
{
    ControllerFixture fixture;
    ASSERT_TRUE(fixture.initialized);
    NorvaController& controller = *fixture.controller;
    const std::set<ParamID> hostIds = hostParamIds(controller);

    struct Row
    {
        ParamID id;
        const char* title;
        int32_t flags;
        int32_t unit;
        int32_t steps;
        double defaultPlain;
        const char* units;
        double shownPlain;  // a plain value and the text shown for it
        const char* shown;
    };
    const Row rows[] = {
        {10000000, "Clip Player Enable", kHost, 27, 1, 0, "", 1, "On"},
        {10000003, "Clip Player Offset", kHost, 27, 0, 0, "%", -25, "-25.0"},
        {110000004, "Clip Player Mono Clip Trig", kPrivate, 27, 1, 1, "", 1, "On"},
        {110000005, "Clip Player Trig Octave", kPrivate, 27, 11, -2, "", -3, "--"},
        {110000006, "Clip Player Span Kbd Clip", kPrivate, 27, 12, -1, "", 4, "4"},
        {110000008, "Clip Player Record Mode", kPrivate, 27, 1, 0, "", 0, "Off"},
        {110000009, "Clip Player Offset Quantize", kPrivateList, 27, 9, 7, "", 7, "1/16"},
        {111000000, "Clip 1 Playback Mode", kPrivateList, 27, 8, 0, "", 6, "Rand.End"},
        {111000001, "Clip 1 Playback Mode Time", kPrivateList, 27, 6, 4, "", 4, "1/4"},
        {111005002, "Clip 6 Launch Quantize", kPrivateList, 27, 14, 11, "", 14, "1/32T"},
        {111011006, "Clip 12 Span Mode", kPrivateList, 27, 3, 0, "", 3, "Offset"},
        {111000007, "Clip 1 Transpose", kPrivate, 27, 96, 0, "semitones", -12, "-12"},
        {111011012, "Clip 12 Offset", kPrivate, 27, 0, 0, "%", 50, "50.0"},
        {12000000, "Arp Enable", kHost, 28, 1, 0, "", 0, "Off"},
        {12000005, "Arp Repeats", kHost, 28, 0, 0, "%", 100, "100.0"},
        {12000014, "Arp Wrap Phantom Note", kHost, 28, 0, 0, "%", -100, "-100.0"},
        {112000015, "Arp Clip", kPrivate, 28, 11, 0, "", 11, "11"},
        {112000016, "Arp Launch Quantize", kPrivateList, 28, 14, 11, "", 0, "Off"},
        {112000017, "Arp Trig Octave", kPrivate, 28, 11, -1, "", -3, "--"},
        {112000020, "Arp Zey Zone Fold", kPrivate, 28, 1, 0, "", 1, "On"},
        {112000021, "Arp Vel Zone Start", kPrivate, 28, 127, 1, "", 1, "1"},
        {113000000, "Arp 1 Shape", kPrivateList, 28, 19, 1, "", 13, "Con+Diverge"},
        {113000002, "Arp 1 Repeats", kPrivate, 28, 16, 0, "", 0, "inf"},
        {113003008, "Arp 4 Retrig Rate", kPrivateList, 28, 14, 8, "", 11, "1.5"},
        {113000017, "Arp 1 Playback Mode", kPrivateList, 28, 8, 0, "", 6, "Rand End"},
        {113000019, "Arp 1 Step Action", kPrivateList, 28, 3, 0, "", 3, "Chord(new)"},
        {113000022, "Arp 1 Wrap Range", kPrivate, 28, 24, 0, "oct", 2, "2"},
        {113000023, "Arp 1 Wrap Phantom Note", kPrivate, 28, 127, 60, "", 60, nullptr},
        {113000024, "Arp 1 Transpose", kPrivate, 28, 96, 0, "semitones", 7, "7"},
        {113000030, "Arp 1 Chance", kPrivate, 28, 0, 100, "%", 50, "50"},
        {113011040, "Arp 12 Macro 8 Bipolar", kPrivate, 28, 1, 0, "", 1, "On"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        auto* parameter = dynamic_cast<NorvaParameter*>(controller.getParameterObject(row.id));
        ASSERT_NE(parameter, nullptr);
        const ParameterInfo& info = parameter->getInfo();
        EXPECT_EQ(utf16ToUtf8(info.title, 128), row.title);
        EXPECT_EQ(info.flags, row.flags);
        EXPECT_EQ(info.unitId, row.unit);
        EXPECT_EQ(info.stepCount, row.steps);
        EXPECT_EQ(utf16ToUtf8(info.units, 128), row.units);
        EXPECT_NEAR(parameter->toPlain(info.defaultNormalizedValue), row.defaultPlain, 1e-9);
        EXPECT_DOUBLE_EQ(parameter->getNormalized(), info.defaultNormalizedValue);
        EXPECT_EQ(hostIds.count(row.id), row.flags == kHost ? 1u : 0u);
        if (row.shown) {
            EXPECT_EQ(parameter->valueText(parameter->toNormalized(row.shownPlain)), row.shown);
        }
    }
    // Slot 12 and the indices past each table do not exist.
    for (ParamID id : {110000010u, 111012000u, 111000013u, 112000023u, 113012000u, 113011041u})
        EXPECT_EQ(controller.getParameterObject(id), nullptr) << id;
}

// Each slot holds exactly its 13 or 41 parameters, and a slot's rate comes after the three
// switches it follows; the rates read their switches from the start.
TEST(ClipAndArpParameters, SlotsHoldTheirParametersWithTheRateAfterItsSwitches)
{
    ControllerFixture fixture;
    NorvaController& controller = *fixture.controller;
    struct Kind
    {
        ParamID base;
        int32_t count;
        int32_t rate;
        int32_t firstSwitch;
    };
    for (const Kind& kind : {Kind{111000000, 13, 8, 9}, Kind{113000000, 41, 25, 26}}) {
        for (int32_t slot = 0; slot < 12; ++slot) {
            const ParamID first = kind.base + static_cast<ParamID>(slot) * 1000;
            std::vector<int32_t> order;
            for (Parameter* parameter : controller.privateParameters().parameters()) {
                const ParamID id = parameter->getInfo().id;
                if (id >= first && id < first + 1000)
                    order.push_back(static_cast<int32_t>(id - first));
            }
            ASSERT_EQ(order.size(), static_cast<size_t>(kind.count)) << first;
            const auto at = [&](int32_t index) { return std::find(order.begin(), order.end(), index); };
            for (int32_t s = kind.firstSwitch; s < kind.firstSwitch + 3; ++s)
                EXPECT_LT(at(s), at(kind.rate)) << first << " " << s;
            // The index after the switches follows the rate.
            EXPECT_EQ(std::next(at(kind.rate)), at(kind.firstSwitch + 3));
        }
    }
    // A clip's rate shows a note length while Beat Sync is on (its default), a speed once it is off.
    Parameter* rate = controller.getParameterObject(111004008);
    const std::string synced = NorvaParameter::getParamDisplayString(rate, rate->getNormalized());
    setPlain(controller, 111004009, 0);
    EXPECT_NE(NorvaParameter::getParamDisplayString(rate, rate->getNormalized()), synced);
}

// Changed slot parameters travel by name through a bank file (read with zstd, cbor2 and jq): a
// named value by its name, a list without names by its index, a rate by its module value 0..1;
// the untouched slots say "default". The component reader takes them back by name.
TEST(ClipAndArpParameters, PlainParamsRoundTripThroughBankFiles)
{
    ControllerFixture fixture;
    ASSERT_TRUE(fixture.initialized);
    NorvaController& controller = *fixture.controller;
    struct Change
    {
        ParamID id;
        double normalized;
    };
    auto normalizedOf = [&](ParamID id, double plain) {
        return controller.getParameterObject(id)->toNormalized(plain);
    };
    const std::vector<Change> changes = {
        {111003000, normalizedOf(111003000, 6)},    // Playback Mode "RandomEnd"
        {111003002, normalizedOf(111003002, 2)},    // Launch Quantize "4 Bars"
        {111003006, normalizedOf(111003006, 3)},    // Span Mode "Offset"
        {111003007, normalizedOf(111003007, -12)},  // Transpose
        {111003008, 0.25},                          // Rate
        {113005000, normalizedOf(113005000, 0)},    // Shape "Pattern"
        {113005003, normalizedOf(113005003, 150)},  // Gate
        {113005023, normalizedOf(113005023, 72)},   // Wrap Phantom Note
        {113005025, 0.75},                          // Rate
        {113005035, 1.0},                           // Macro 3 Bipolar
    };
    for (const Change& change : changes)
        controller.getParameterObject(change.id)->setNormalized(change.normalized);

    const auto dir = testsupport::scratchDir();
    const auto clipBank = (dir / "Round.VellClipBank").string();
    const auto arpBank = (dir / "Round.VellArpBank").string();
    controller.saveClipBank(clipBank.c_str());
    controller.saveArpBank(arpBank.c_str());
    const json clips = json::parse(testsupport::payloadThroughTools(readFileBytes(clipBank), "clips"));
    const json arps = json::parse(testsupport::payloadThroughTools(readFileBytes(arpBank), "arps"));
    EXPECT_EQ(clips["MidiClip3"]["plainParams"], (json{{"kParamPlaybackMode", "RandomEnd"},
                                                       {"kParamLaunchQuantize", 2.0},
                                                       {"kParamSpanKeyboardMode", "Offset"},
                                                       {"kParamTranspose", -12.0},
                                                       {"kParamRate", 0.25}}));
    EXPECT_EQ(arps["ArpClip5"]["plainParams"], (json{{"kParamShape", "Pattern"},
                                                     {"kParamGate", 150.0},
                                                     {"kParamWrapPhantomNote", 72.0},
                                                     {"kParamRate", 0.75},
                                                     {"kParamMacro3Bipolar", 1.0}}));
    for (const char* untouched : {"MidiClip0", "MidiClip11"})
        EXPECT_EQ(clips[untouched]["plainParams"], "default") << untouched;
    EXPECT_EQ(arps["ArpClip4"]["plainParams"], "default");

    for (const Change& change : changes) {
        Parameter* parameter = controller.getParameterObject(change.id);
        parameter->setNormalized(parameter->getInfo().defaultNormalizedValue);
    }
    json document = clips;
    document.update(arps);
    controller.loadComponentStateFromJson(document, false);
    for (const Change& change : changes)
        EXPECT_NEAR(controller.getParamNormalized(change.id), change.normalized, 1e-12) << change.id;
}

// An edit of a slot parameter that ends with a changed value inside the open edit action marks
// the slot's clip modified: 32 the first time, then 33. An unchanged value, a MIDI clip's Offset,
// a value set outside a gesture and an undo mark nothing.
TEST(ClipAndArpParameters, SlotParameterEditsMarkTheirClipModified)
{
    ControllerFixture fixture;
    NorvaController& controller = *fixture.controller;
    auto* codes = new ClipCodes;
    for (int32_t slot = 0; slot < 12; ++slot) {
        controller.midiClipBank().clip(slot)->addDependent(codes);
        controller.arpClipBank().clip(slot)->addDependent(codes);
    }
    using Codes = std::vector<std::pair<std::string, int32_t>>;
    enum How
    {
        kChange,
        kRestoreInsideGesture,
        kSetOnly,
        kUndo,
    };
    struct Case
    {
        const char* what;
        ParamID id;
        How how;
        Codes expected;
    };
    const Case cases[] = {
        {"first change", 111002007, kChange, {{"MidiClip2", 32}, {"MidiClip2", 33}}},
        {"second change", 111002000, kChange, {{"MidiClip2", 33}}},
        {"MIDI clip Offset", 111004012, kChange, {}},
        {"restored before the end", 111005003, kRestoreInsideGesture, {}},
        {"set outside a gesture", 111006003, kSetOnly, {}},
        {"last arp index", 113011040, kChange, {{"ArpClip11", 32}, {"ArpClip11", 33}}},
        {"arp shape", 113000000, kChange, {{"ArpClip0", 32}, {"ArpClip0", 33}}},
        {"undo of the arp shape", 113000000, kUndo, {}},
        {"clip player", 110000004, kChange, {}},
        {"arpeggiator", 112000016, kChange, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        codes->codes.clear();
        const double before = controller.getParamNormalized(c.id);
        const double changed = before < 0.5 ? 1.0 : 0.0;
        switch (c.how) {
        case kChange:
            gesture(controller, c.id, changed);
            break;
        case kRestoreInsideGesture:
            controller.beginEdit(c.id);
            controller.setParamNormalized(c.id, changed);
            controller.setParamNormalized(c.id, before);
            controller.endEdit(c.id);
            break;
        case kSetOnly:
            controller.setParamNormalized(c.id, changed);
            break;
        case kUndo:
            controller.getUndoManager().undo();
            EXPECT_NE(controller.getParamNormalized(c.id), before);
            break;
        }
        EXPECT_EQ(codes->codes, c.expected);
    }
    EXPECT_TRUE(controller.midiClipBank().clip(2)->isModified());
    EXPECT_FALSE(controller.midiClipBank().clip(4)->isModified());
    for (int32_t slot = 0; slot < 12; ++slot) {
        controller.midiClipBank().clip(slot)->removeDependent(codes);
        controller.arpClipBank().clip(slot)->removeDependent(codes);
    }
    codes->release();
}

// The processor writes its clip player, slot, arpeggiator and arp slot values by name as the
// controller's clips write them, and a host state restore reads them into the controller's
// parameters; the keys that start clips then follow the restored trigger octave.
TEST(ClipAndArpParameters, ProcessorStateReadsBackByName)
{
    Pair p;
    ClipPlayer& player = p.dsp->clipPlayer();
    Arp& arp = p.dsp->arp();
    player.setParamPlain(5, 3.0);                   // Trig Octave
    player.clip(3).setParamPlain(6, 3.0);           // Span Mode "Offset"
    player.clip(3).setParamNormalized(8, 0.25, 0);  // Rate
    player.clip(3).setParamPlain(12, 50.0);         // Offset
    arp.setParamPlain(17, -3.0);                    // Trig Octave off
    arp.clip(5).setParamPlain(0, 0.0);              // Shape "Pattern"
    arp.clip(5).setParamNormalized(25, 0.75, 0);    // Rate
    arp.clip(5).setParamPlain(23, 72.0);            // Wrap Phantom Note
    const Bytes processor = p.processorState();
    const json payload = payloadOf(processor);

    const bool pitchNamesBefore = Prefs::instance().getBool(Prefs::Bool::EnableClipArpHostPitchNames);
    Prefs::instance().setBool(Prefs::Bool::EnableClipArpHostPitchNames, true);
    Pair restored;
    ASSERT_EQ(restored.setComponentState(processor), kResultOk);
    ASSERT_EQ(restored.setState(restored.controllerState()), kResultOk);
    String128 name{};
    const tresult named =
        restored.controller->getProgramPitchName(NorvaController::kProgramListId, 0, 60, name);
    Prefs::instance().setBool(Prefs::Bool::EnableClipArpHostPitchNames, pitchNamesBefore);
    EXPECT_EQ(named, kResultOk);
    EXPECT_EQ(utf16ToUtf8(name, 128), "Clip 1");

    NorvaController& controller = *restored.controller;
    struct Expected
    {
        ParamID id;
        double normalized;
    };
    for (const Expected& e :
         {Expected{110000005, 6.0 / 11.0}, Expected{111003006, 1.0}, Expected{111003008, 0.25},
          Expected{111003012, 0.5}, Expected{112000017, 0.0}, Expected{113005000, 0.0},
          Expected{113005025, 0.75}, Expected{113005023, 72.0 / 127.0}})
        EXPECT_NEAR(controller.getParamNormalized(e.id), e.normalized, 1e-12) << e.id;
    for (const char* key : {"MidiClip3", "ArpClip5", "MidiClip0"}) {
        SCOPED_TRACE(key);
        json written = json::object();
        const std::string member(key);
        ControllerClipBase& clip = member.rfind("Arp", 0) == 0
                                       ? static_cast<ControllerClipBase&>(
                                             *controller.arpClipBank().clip(std::stoi(member.substr(7))))
                                       : *controller.midiClipBank().clip(std::stoi(member.substr(8)));
        clip.parametersToJson(written, false);
        EXPECT_EQ(written[key]["plainParams"], payload[key]["plainParams"]);
    }
}
