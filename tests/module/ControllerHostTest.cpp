// The edit controllers as a host meets them through the built bundle: the scan a host makes of
// parameters, units, programs, MIDI mapping and note expressions, value round trips, and the
// timer on the run loop that the host hands the factory.
#include "BundleSuite.h"
#include "tests/support/ContainerTools.h"
#include "tests/support/ManualRunLoop.h"
#include "tests/support/RecordingHandler.h"

#include "sdk/vst3/hostprocessdata.h"
#include "sdk/vst3/ipluginbase.h"
#include "sdk/vst3/ivstcomponent.h"
#include "sdk/vst3/ivsteditcontroller.h"
#include "sdk/vst3/ivstevents.h"
#include "sdk/vst3/ivstnoteexpression.h"
#include "sdk/vst3/ivstunits.h"
#include "sdk/vst3/memorystream.h"
#include "sdk/vst3/stringconvert.h"
#include "source/Core/State/VellJson.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

using namespace vst3;
using vst3::hosting::OfflineHost;

namespace {

constexpr UnitID kRoot = 0;

struct Variant
{
    const char* name;
    const char* processorClass;
};

const Variant kVariants[] = {
    {"instrument", bundletest::kInstrumentClass},
    {"effect", bundletest::kEffectClass},
};

class ControllerHost : public bundletest::BundleSuite
{
protected:
    // The processor with its own controller, joined through the host's connection proxies.
    static std::unique_ptr<OfflineHost> joined(const Variant& variant)
    {
        auto made = host(variant.processorClass, OfflineHost::Peer::Controller);
        EXPECT_NE(made->controller(), nullptr);
        return made;
    }

    // The event input buses' channel counts (the buses a host asks MIDI mapping about).
    static std::vector<int32> eventChannels(OfflineHost& host)
    {
        std::vector<int32> channels;
        for (int32 bus = 0; bus < host.component()->getBusCount(kEvent, kInput); ++bus) {
            BusInfo info{};
            host.component()->getBusInfo(kEvent, kInput, bus, info);
            channels.push_back(info.channelCount);
        }
        return channels;
    }
};

template <typename I>
IPtr<I> query(FUnknown* object)
{
    return IPtr<I>::adopt(queryAs<I>(object));
}

std::string text(const String128 string)
{
    return utf16ToUtf8(string, 128);
}

}  // namespace

TEST_F(ControllerHost, BothClassesPassTheHostScan)
{
    for (const Variant& variant : kVariants) {
        SCOPED_TRACE(variant.name);
        auto host = joined(variant);
        IEditController* controller = host->controller();
        ASSERT_NE(controller, nullptr);
        auto units = query<IUnitInfo>(controller);
        auto mapping = query<IMidiMapping>(controller);
        auto expressions = query<INoteExpressionController>(controller);
        ASSERT_TRUE(units && mapping && expressions && query<IEditController2>(controller));

        // Units: unique ids, named, one root 0, every other parent a listed unit.
        std::set<UnitID> unitIds;
        std::vector<UnitInfo> unitInfos;
        for (int32 i = 0; i < units->getUnitCount(); ++i) {
            UnitInfo unit{};
            ASSERT_EQ(units->getUnitInfo(i, unit), kResultOk);
            EXPECT_GE(unit.id, 0);
            EXPECT_TRUE(unitIds.insert(unit.id).second) << unit.id;
            EXPECT_FALSE(text(unit.name).empty());
            EXPECT_NE(unit.parentUnitId, unit.id);
            EXPECT_GE(unit.programListId, -1);
            unitInfos.push_back(unit);
        }
        int roots = 0;
        for (const UnitInfo& unit : unitInfos) {
            if (unit.parentUnitId == kNoParentUnitId) {
                ++roots;
                EXPECT_EQ(unit.id, kRoot);
            } else {
                EXPECT_EQ(unitIds.count(unit.parentUnitId), 1u) << unit.id;
            }
        }
        EXPECT_EQ(roots, 1);
        EXPECT_EQ(units->selectUnit(kRoot), kResultOk);
        EXPECT_EQ(units->getSelectedUnit(), kRoot);

        // Parameters: unique legal ids in known units, legal flags, at most one bypass.
        std::set<ParamID> ids;
        int bypasses = 0;
        for (int32 i = 0; i < controller->getParameterCount(); ++i) {
            ParameterInfo info{};
            ASSERT_EQ(controller->getParameterInfo(i, info), kResultOk);
            SCOPED_TRACE(info.id);
            EXPECT_TRUE(ids.insert(info.id).second);
            EXPECT_LE(info.id, 0x7FFFFFFFu);
            EXPECT_GE(info.stepCount, 0);
            EXPECT_FALSE(text(info.title).empty());
            EXPECT_GE(info.defaultNormalizedValue, 0.0);
            EXPECT_LE(info.defaultNormalizedValue, 1.0);
            EXPECT_EQ(unitIds.count(info.unitId), 1u);
            const bool readOnly = (info.flags & ParameterInfo::kIsReadOnly) != 0;
            EXPECT_FALSE(readOnly && (info.flags & ParameterInfo::kCanAutomate));
            EXPECT_FALSE(readOnly && (info.flags & ParameterInfo::kIsProgramChange));
            if (info.flags & ParameterInfo::kIsBypass) {
                ++bypasses;
                EXPECT_EQ(info.flags & ~(ParameterInfo::kIsBypass | ParameterInfo::kCanAutomate), 0);
            }
        }
        EXPECT_LE(bypasses, 1);

        // Programs: the one "Bank" list of 128 named programs.
        std::set<ProgramListID> listIds;
        for (int32 i = 0; i < units->getProgramListCount(); ++i) {
            ProgramListInfo list{};
            ASSERT_EQ(units->getProgramListInfo(i, list), kResultOk);
            EXPECT_GE(list.id, 0);
            EXPECT_TRUE(listIds.insert(list.id).second);
            EXPECT_EQ(text(list.name), "Bank");
            EXPECT_EQ(list.programCount, 128);
            for (int32 program = 0; program < list.programCount; ++program) {
                String128 name{};
                if (units->getProgramName(list.id, program, name) == kResultOk) {
                    EXPECT_FALSE(text(name).empty()) << program;
                }
            }
        }
        EXPECT_EQ(listIds.size(), 1u);

        // MIDI mapping: every answer for CC 0..130 on every event channel names a real id.
        const std::vector<int32> channels = eventChannels(*host);
        for (int32 bus = 0; bus < static_cast<int32>(channels.size()); ++bus)
            for (int16 channel = 0; channel < channels[static_cast<size_t>(bus)]; ++channel)
                for (int16 cc = 0; cc <= 130; ++cc) {
                    ParamID id = 0xFFFFFFFFu;
                    if (mapping->getMidiControllerAssignment(bus, channel, cc, id) == kResultOk) {
                        EXPECT_EQ(ids.count(id), 1u) << bus << "/" << channel << "/" << cc;
                    }
                }

        // Note expressions: every counted type is described.
        for (int32 bus = 0; bus < static_cast<int32>(channels.size()); ++bus)
            for (int16 channel = 0; channel < channels[static_cast<size_t>(bus)]; ++channel)
                for (int32 i = 0; i < expressions->getNoteExpressionCount(bus, channel); ++i) {
                    NoteExpressionTypeInfo info{};
                    EXPECT_EQ(expressions->getNoteExpressionInfo(bus, channel, i, info), kResultOk) << i;
                    EXPECT_FALSE(text(info.title).empty());
                }
    }
}

TEST_F(ControllerHost, PlainValuesRoundTripThroughNormalizedForEveryParameter)
{
    for (const Variant& variant : kVariants) {
        SCOPED_TRACE(variant.name);
        auto host = joined(variant);
        IEditController* controller = host->controller();
        ASSERT_NE(controller, nullptr);
        for (int32 i = 0; i < controller->getParameterCount(); ++i) {
            ParameterInfo info{};
            ASSERT_EQ(controller->getParameterInfo(i, info), kResultOk);
            SCOPED_TRACE(std::to_string(info.id) + " " + text(info.title));
            for (const double normalized : {0.0, 0.25, 0.5, 1.0}) {
                const double plain = controller->normalizedParamToPlain(info.id, normalized);
                ASSERT_TRUE(std::isfinite(plain)) << normalized;
                const double back = controller->plainParamToNormalized(info.id, plain);
                EXPECT_GE(back, 0.0);
                EXPECT_LE(back, 1.0);
                const double again = controller->normalizedParamToPlain(info.id, back);
                // A plain value shown bounded (a cutoff at half the sample rate) maps back to
                // the first normalized value that shows it, so the plain value is what returns.
                EXPECT_NEAR(again, plain, 1e-6 * std::max(1.0, std::fabs(plain))) << normalized;
            }
        }
    }
}

TEST_F(ControllerHost, TimerTicksOnTheFactorysRunLoopAndCallsTheHostOnlyThere)
{
    auto factory = query<IPluginFactory3>(module->factory());
    ASSERT_TRUE(factory);
    auto loop = IPtr<testsupport::ManualRunLoop<>>::adopt(new testsupport::ManualRunLoop<>);
    ASSERT_EQ(factory->setHostContext(loop->unknown()), kResultOk);
    for (const Variant& variant : kVariants) {
        SCOPED_TRACE(variant.name);
        {
            auto host = joined(variant);
            ASSERT_NE(host->controller(), nullptr);
            auto handler = IPtr<testsupport::RecordingHandler>::adopt(new testsupport::RecordingHandler);
            EXPECT_EQ(host->controller()->setComponentHandler(handler.get()), kResultOk);
            ASSERT_EQ(loop->timers.size(), 1u);
            EXPECT_EQ(host->setup(48000.0, 512), kResultOk);
            EXPECT_EQ(host->activate(true), kResultOk);
            for (int tick = 0; tick < 4; ++tick)
                loop->fire();
            EXPECT_EQ(host->activate(false), kResultOk);
            loop->fire();
            EXPECT_EQ(handler->offThreadCalls.load(), 0);
            host->controller()->setComponentHandler(nullptr);
        }
        // Disconnecting and terminating leave nothing registered with the host.
        EXPECT_TRUE(loop->timers.empty());
    }
    EXPECT_EQ(factory->setHostContext(nullptr), kResultOk);
}

// A host saves both states of a sound whose controller part was edited and restores them into
// a new processor and controller in the standard order (the processor, the controller's copy of
// the processor's state, then the controller's own): both states read back the same.
TEST_F(ControllerHost, BothStatesRestoreThroughTheHostInTheStandardOrder)
{
    for (const Variant& variant : kVariants) {
        SCOPED_TRACE(variant.name);
        auto saved = joined(variant);
        std::vector<uint8_t> processor;
        ASSERT_TRUE(saved->saveState(processor));
        ASSERT_TRUE(saved->moveStateToController());
        auto controllerBytes = [](IEditController* controller) {
            auto stream = IPtr<MemoryStream>::adopt(new MemoryStream);
            EXPECT_EQ(controller->getState(stream.get()), kResultOk);
            return std::vector<uint8_t>(stream->bytes().begin(), stream->bytes().end());
        };
        nlohmann::json edited;
        const std::vector<uint8_t> first = controllerBytes(saved->controller());
        ASSERT_TRUE(VellJson::decompress(edited, first.data(), first.size()));
        edited["Macro3"] = {{"name", "Sweep"}, {"default", 0.75}};
        edited["VoicePanel0"]["displayName"] = "Live";
        edited["midiMap"] = nlohmann::json::parse(R"([{"ccNum": 11, "paramIDs": [0]}])");
        edited["presetHasBeenEdited"] = false;
        nlohmann::json header;
        ASSERT_TRUE(VellJson::readHeader(header, first.data(), first.size()));
        const std::vector<uint8_t> editedBytes = VellJson::compress(edited, header);
        auto in = IPtr<MemoryStream>::adopt(new MemoryStream(editedBytes.data(), editedBytes.size()));
        ASSERT_EQ(saved->controller()->setState(in.get()), kResultOk);
        const std::vector<uint8_t> controller = controllerBytes(saved->controller());

        auto restored = joined(variant);
        ASSERT_TRUE(restored->loadState(processor));
        ASSERT_TRUE(restored->moveStateToController());
        auto stream = IPtr<MemoryStream>::adopt(new MemoryStream(controller.data(), controller.size()));
        ASSERT_EQ(restored->controller()->setState(stream.get()), kResultOk);
        std::vector<uint8_t> processorAgain;
        ASSERT_TRUE(restored->saveState(processorAgain));
        const std::string name = variant.name;
        EXPECT_EQ(testsupport::payloadThroughTools(processorAgain, name + "-processor-again"),
                  testsupport::payloadThroughTools(processor, name + "-processor"));
        const std::string controllerText = testsupport::payloadThroughTools(controller, name + "-controller");
        EXPECT_EQ(testsupport::payloadThroughTools(controllerBytes(restored->controller()),
                                                   name + "-controller-again"),
                  controllerText);
        EXPECT_NE(controllerText.find("\"Sweep\""), std::string::npos);
    }
}

namespace {

// The level of the k-th harmonic of f0 against the fundamental in x, in dB (Goertzel filters).
double harmonicDb(const std::vector<float>& x, double f0, int k, double rate)
{
    const auto power = [&](double hz) {
        const double c = 2.0 * std::cos(2.0 * M_PI * hz / rate);
        double s1 = 0.0, s2 = 0.0;
        for (const float v : x) {
            const double s0 = v + c * s1 - s2;
            s2 = s1;
            s1 = s0;
        }
        return s1 * s1 + s2 * s2 - c * s1 * s2;
    };
    return 10.0 * std::log10(power(k * f0) / std::max(power(f0), 1e-30) + 1e-30);
}

}  // namespace

// A host automates oscillator A's "WT Pos" through the proxy parameter the controller bound to it
// (the controller and the processor joined as a host joins them): the held note moves from the default
// table's first frame, a sine, to its last, a square with a strong third harmonic.
TEST_F(ControllerHost, WavetablePositionAutomatedThroughItsProxyMovesTheSound)
{
    auto joinedHost = joined(kVariants[0]);
    IEditController* controller = joinedHost->controller();
    ASSERT_NE(controller, nullptr);
    constexpr ParamID kWTPosProxy = 1000033 + 6;  // oscillator A's sixth type parameter
    bool found = false;
    for (int32 i = 0; i < controller->getParameterCount() && !found; ++i) {
        ParameterInfo info{};
        ASSERT_EQ(controller->getParameterInfo(i, info), kResultOk);
        if (info.id != kWTPosProxy)
            continue;
        found = true;
        EXPECT_NE(text(info.title).find("WT Pos"), std::string::npos) << text(info.title);
        EXPECT_NE(info.flags & ParameterInfo::kCanAutomate, 0);
    }
    ASSERT_TRUE(found);

    constexpr double kRate = 48000.0;
    constexpr int32 kBlock = 256;
    ASSERT_EQ(joinedHost->arrangeBuses({}, {SpeakerArr::kStereo}), kResultOk);
    ASSERT_EQ(joinedHost->setup(kRate, kBlock), kResultOk);
    ASSERT_EQ(joinedHost->activate(true), kResultOk);
    ASSERT_EQ(joinedHost->setProcessing(true), kResultOk);
    HostProcessData block({}, {2}, kBlock);
    // Renders `blocks` blocks: the first starts note 69, `position` (when not negative) is the
    // host's point at the first block's start. Answers the left channel.
    const auto render = [&](int32 blocks, bool noteOn, double position) {
        std::vector<float> left;
        for (int32 b = 0; b < blocks; ++b) {
            block.beginBlock(kBlock);
            block.inputEvents().clear();
            block.inputChanges().clearQueue();
            if (b == 0 && noteOn) {
                Event on{};
                on.type = Event::kNoteOnEvent;
                on.noteOn.pitch = 69;
                on.noteOn.velocity = 1.0f;
                on.noteOn.noteId = -1;
                block.inputEvents().addEvent(on);
            }
            if (b == 0 && position >= 0.0) {
                int32 index = 0;
                block.inputChanges().addParameterData(kWTPosProxy, index)->addPoint(0, position, index);
            }
            EXPECT_EQ(joinedHost->process(block), kResultOk);
            left.insert(left.end(), block.output(0, 0), block.output(0, 0) + kBlock);
        }
        return left;
    };
    const std::vector<float> sine = render(40, true, 0.0);
    const std::vector<float> square = render(40, false, 1.0);
    const auto tail = [](const std::vector<float>& x) { return std::vector<float>(x.end() - 4800, x.end()); };
    const double before = harmonicDb(tail(sine), 440.0, 3, kRate);
    const double after = harmonicDb(tail(square), 440.0, 3, kRate);
    EXPECT_LT(before, -40.0);
    EXPECT_GT(after, -20.0);
    joinedHost->setProcessing(false);
    joinedHost->activate(false);
}
