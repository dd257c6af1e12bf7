// Three threads on one processor, as hosts drive it: the audio thread plays notes, a second thread
// saves and loads states (project loads, undo snapshots), a third delivers the controller's rack,
// matrix and module messages. Every path that reads or changes the module set or the matrix holds
// the message lock, so no thread reads an effect another one freed (AddressSanitizer watches).
// A sibling stress has the slots switched and effects with rings added, whose storage the worker
// makes. NORVA_STRESS_SECONDS sets how long the threads run (3 s when unset).
#include "tests/DSP/ProcessorTestMessage.h"
#include "tests/support/BinaryTempHome.h"

#include "sdk/vst3/hosting/hostapplication.h"
#include "sdk/vst3/hostprocessdata.h"
#include "sdk/vst3/memorystream.h"
#include "source/DSP/Effects/FXRack.h"
#include "source/DSP/Effects/FXType.h"
#include "source/DSP/Modulation/ModMatrix.h"
#include "source/DSP/Modulation/ModSlot.h"
#include "source/DSP/NorvaDSP.h"
#include "source/DSP/Oscillators/OscState.h"
#include "source/DSP/Voices/OscillatorHolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace vst3;

namespace {

constexpr int32 kBlock = 128;
constexpr int32_t kLFO1 = 6;
constexpr int32_t kLightEffects[] = {kFXDistortion, kFXChorus, kFXEQ, kFXFilter, kFXUtils};

double stressSeconds()
{
    const char* text = std::getenv("NORVA_STRESS_SECONDS");
    const double seconds = text ? std::atof(text) : 0.0;
    return seconds > 0.0 ? seconds : 3.0;
}

class StressedProcessor
{
public:
    StressedProcessor()
    {
        EXPECT_EQ(dsp->initialize(host->unknown()), kResultOk);
        ProcessSetup setup{kRealtime, kSample32, kBlock, 48000.0};
        EXPECT_EQ(dsp->setupProcessing(setup), kResultOk);
        dsp->setActive(true);
        dsp->setProcessing(true);
    }
    ~StressedProcessor()
    {
        dsp->setProcessing(false);
        dsp->setActive(false);
        dsp->terminate();
    }

    tresult send(const TestMessage& message) { return dsp->notify(message.get()); }
    tresult rack(int32_t kind, int32_t rack, int32_t a, int32_t b, int32_t c)
    {
        return send(TestMessage("FXRackMessage").record("FXRackMessage", fxRackRecord(kind, rack, a, b, c)));
    }

    std::vector<uint8_t> state()
    {
        auto stream = IPtr<MemoryStream>::adopt(new MemoryStream);
        EXPECT_EQ(dsp->getState(stream.get()), kResultOk);
        return std::vector<uint8_t>(stream->bytes().begin(), stream->bytes().end());
    }
    tresult load(const std::vector<uint8_t>& bytes)
    {
        auto stream = IPtr<MemoryStream>::adopt(new MemoryStream(bytes.data(), bytes.size()));
        return dsp->setState(stream.get());
    }

    IPtr<hosting::HostApplication> host =
        IPtr<hosting::HostApplication>::adopt(new hosting::HostApplication("Norva Test Host"));
    IPtr<NorvaDSP> dsp = IPtr<NorvaDSP>::adopt(new NorvaDSP(false));
};

// A sound with effects in every rack, the first slots of the matrix on their levels and mixes.
std::vector<uint8_t> soundWithEffects(int32_t variant)
{
    StressedProcessor source;
    for (int32_t r = 0; r < NorvaDSP::kNumRacks; ++r)
        for (int32_t p = 0; p < 3; ++p)
            source.rack(FXRackMessageRecord::kInsert, r, p, kLightEffects[(r + p + variant) % 5], -1);
    for (int32_t k = 0; k < 6; ++k) {
        VellFX* effect = source.dsp->fxRack(k % NorvaDSP::kNumRacks).module(k / NorvaDSP::kNumRacks);
        ModSlot& slot = source.dsp->modMatrix().slot(k);
        slot.setSource(kLFO1 + k % 3);
        slot.setParamNormalized(ModSlot::kParamAmount, 0.75, 1);
        slot.setDestination(effect, 0);
    }
    source.dsp->oscillator(0).setParamNormalized(OscState::kParamEnable, 1.0, 0);
    return source.state();
}

// A sound whose first rack holds a Delay and a Reverb and whose slots play kinds with storage of
// their own: a load makes the rings' pages and the slots' storage on the loading thread, and
// replaces effects that may still wait for the worker.
std::vector<uint8_t> soundWithStorage()
{
    StressedProcessor source;
    const int32_t effects[] = {kFXDelay, kFXChorus, kFXReverb};
    for (int32_t p = 0; p < 3; ++p)
        source.rack(FXRackMessageRecord::kInsert, 0, p, effects[p], -1);
    for (int32_t slot = 0; slot < OscState::kNoiseSlot; ++slot) {
        OscState& osc = source.dsp->oscillator(slot);
        osc.setParamNormalized(OscState::kParamEnable, 1.0, 0);
        osc.setParamNormalized(OscState::kParamType,
                               plainToNormalized(2.0 + slot, osc.param(OscState::kParamType).spec), 0);
    }
    return source.state();
}

// True once every effect in the racks has its rings' pages and every slot the storage of its kind.
bool handedOver(NorvaDSP& dsp)
{
    for (int32_t r = 0; r < NorvaDSP::kNumRacks; ++r)
        for (int32_t i = 0; i < dsp.fxRack(r).entryCount(); ++i)
            if (const VellFX* effect = dsp.fxRack(r).module(i); effect && !effect->ringsReady())
                return false;
    for (int32_t slot = 0; slot < OscState::kNoiseSlot; ++slot)
        if (!dsp.oscillatorBuffersReady(slot, dsp.oscillator(slot).slotKind()))
            return false;
    return true;
}

// The audio thread: a note every four blocks, about real time, until `stop`.
void playUntilStopped(StressedProcessor& p, const std::atomic<bool>& stop, std::atomic<int64_t>& blocks,
                      std::atomic<bool>& outputFinite)
{
    HostProcessData block({}, {2}, kBlock);
    for (int64_t b = 0; !stop.load(); ++b) {
        block.beginBlock(kBlock);
        block.inputEvents().clear();
        Event e;
        std::memset(&e, 0, sizeof e);
        const auto pitch = static_cast<int16_t>(48 + (b / 4) % 24);
        if (b % 4 == 0) {
            e.type = Event::kNoteOnEvent;
            e.noteOn = {0, pitch, 0.0f, 0.8f, 0, -1};
            block.inputEvents().addEvent(e);
        } else if (b % 4 == 3) {
            e.type = Event::kNoteOffEvent;
            e.noteOff = {0, pitch, 0.5f, -1, 0.0f};
            block.inputEvents().addEvent(e);
        }
        if (p.dsp->process(block.data()) != kResultOk)
            outputFinite = false;
        for (int32 c = 0; c < 2; ++c)
            for (int32 i = 0; i < kBlock; ++i)
                if (!std::isfinite(block.output(0, c)[i]))
                    outputFinite = false;
        ++blocks;
        // About real time, so that the other threads meet the engine both busy and idle.
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
}

}  // namespace

TEST(StateAndMessagesStress, AudioStateAndMessageThreadsShareTheModulesSafely)
{
    const std::vector<std::vector<uint8_t>> sounds{soundWithEffects(0), soundWithEffects(2)};
    StressedProcessor p;
    ASSERT_EQ(p.load(sounds[0]), kResultOk);

    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(stressSeconds());
    const auto running = [&] { return std::chrono::steady_clock::now() < until; };
    std::atomic<bool> stop{false};
    std::atomic<int64_t> blocks{0};
    std::atomic<int64_t> loads{0};
    std::atomic<int64_t> messages{0};
    std::atomic<bool> outputFinite{true};

    std::thread audio([&] { playUntilStopped(p, stop, blocks, outputFinite); });

    std::thread states([&] {
        for (int64_t n = 0; running(); ++n) {
            const std::vector<uint8_t> saved = p.state();
            EXPECT_EQ(p.load(n % 3 == 2 ? saved : sounds[static_cast<size_t>(n % 2)]), kResultOk);
            ++loads;
            // The controller's messages get their turns between loads, as on a host's threads.
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });

    std::thread controller([&] {
        std::mt19937 random(65);
        const auto pick = [&](int32_t count) {
            return static_cast<int32_t>(random() % static_cast<uint32_t>(count));
        };
        while (running()) {
            const int32_t r = pick(NorvaDSP::kNumRacks);
            switch (pick(9)) {
            case 0:
            case 1:
                p.rack(FXRackMessageRecord::kInsert, r, pick(4), kLightEffects[pick(5)], -1);
                break;
            case 2:
                p.rack(FXRackMessageRecord::kRemove, r, pick(4), -1, -1);
                break;
            case 3:
                p.rack(FXRackMessageRecord::kMove, r, pick(4), pick(NorvaDSP::kNumRacks), pick(4));
                break;
            case 4:
                p.rack(FXRackMessageRecord::kRefresh, pick(2) == 0 ? -1 : r, -1, -1, -1);
                break;
            case 5:
                p.send(TestMessage("ModMatrix").integer("ModSlotID", pick(8)).integer("DestID", pick(400)));
                break;
            case 6:
                p.send(TestMessage("ModMatrix").integer("ModSlotID", pick(8)).integer("SrcID", pick(40)));
                break;
            case 7: {
                LockMessageRecord lock;
                lock.kind = pick(2) == 0 ? LockMessageRecord::kEveryModule : LockMessageRecord::kModMatrix;
                p.send(TestMessage("LockMessage").record("LockMessage", lock));
                break;
            }
            default:
                p.send(TestMessage("InitModule")
                           .text("ModuleTypeString", u"VoiceFilter")
                           .integer("ModuleID", pick(2)));
                break;
            }
            ++messages;
        }
    });

    states.join();
    controller.join();
    stop = true;
    audio.join();

    EXPECT_TRUE(outputFinite.load());
    EXPECT_GT(blocks.load(), 0);
    EXPECT_GT(loads.load(), 0);
    EXPECT_GT(messages.load(), 0);
    EXPECT_FALSE(p.dsp->messageLockHeld());
    std::printf("%lld blocks, %lld state loads, %lld messages\n", static_cast<long long>(blocks.load()),
                static_cast<long long>(loads.load()), static_cast<long long>(messages.load()));
}

// The storage the worker makes while audio plays: slots switched by the editor to kinds with
// storage of their own, and Delays and Reverbs added as the editor adds them, whose rings' pages
// the worker takes. Loads and removals replace effects that may still wait for theirs; at the end
// every effect and slot left has what it waited for.
TEST(StateAndMessagesStress, WorkerMadeStorageIsHandedOverWhileStatesAndMessagesRun)
{
    const std::vector<std::vector<uint8_t>> sounds{soundWithStorage(), soundWithEffects(1)};
    StressedProcessor p;
    ASSERT_EQ(p.load(sounds[0]), kResultOk);
    double kinds[OscillatorHolder::kNumKinds];
    for (int32_t kind = 0; kind < OscillatorHolder::kNumKinds; ++kind)
        kinds[kind] = plainToNormalized(kind, p.dsp->oscillator(0).param(OscState::kParamType).spec);

    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(stressSeconds());
    const auto running = [&] { return std::chrono::steady_clock::now() < until; };
    std::atomic<bool> stop{false};
    std::atomic<int64_t> blocks{0};
    std::atomic<int64_t> resets{0};
    std::atomic<bool> outputFinite{true};
    int64_t switches = 0, ringEffects = 0;

    std::thread audio([&] { playUntilStopped(p, stop, blocks, outputFinite); });

    std::thread states([&] {
        for (int64_t n = 0; running(); ++n) {
            const std::vector<uint8_t> saved = p.state();
            EXPECT_EQ(p.load(n % 3 == 2 ? saved : sounds[static_cast<size_t>(n % 2)]), kResultOk);
            if (n % 3 != 2)
                ++resets;
            // Loads are slow beside the controller's messages: room for many of them between two.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });

    std::thread controller([&] {
        // A few rings of 16 MB at most between two loads that set the racks afresh.
        constexpr int32_t kMostRingEffects = 4;
        std::mt19937 random(159);
        const auto pick = [&](int32_t count) {
            return static_cast<int32_t>(random() % static_cast<uint32_t>(count));
        };
        int64_t resetsSeen = -1;
        int32_t added = 0;
        while (running()) {
            if (const int64_t now = resets.load(); now != resetsSeen) {
                resetsSeen = now;
                added = 0;
            }
            const int32_t r = pick(NorvaDSP::kNumRacks);
            const int32_t position = pick(4);
            switch (pick(6)) {
            case 0:
            case 1: {
                const int32_t slot = pick(OscState::kNoiseSlot);
                p.send(TestMessage("PrivateParamChange")
                           .record("PrivateParamChange",
                                   privateChange("Oscillator", slot, OscState::kParamType, kinds[pick(5)])));
                ++switches;
                break;
            }
            case 2:
            case 3:
                // Inserted, or replacing the effect at that place, as the editor does both.
                if (added < kMostRingEffects) {
                    if (pick(2) == 0)
                        p.rack(FXRackMessageRecord::kRemove, r, position, -1, -1);
                    p.rack(FXRackMessageRecord::kInsert, r, position, pick(2) == 0 ? kFXDelay : kFXReverb,
                           -1);
                    ++added;
                    ++ringEffects;
                }
                break;
            case 4:
                p.rack(FXRackMessageRecord::kRemove, r, position, -1, -1);
                break;
            default:
                p.rack(FXRackMessageRecord::kMove, r, position, pick(NorvaDSP::kNumRacks), pick(4));
                break;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });

    states.join();
    controller.join();
    // The last hand-overs, after the storm, while audio plays.
    ASSERT_EQ(p.rack(FXRackMessageRecord::kInsert, 0, 0, kFXDelay, -1), kResultOk);
    ASSERT_EQ(p.rack(FXRackMessageRecord::kInsert, 1, 0, kFXReverb, -1), kResultOk);
    for (int32_t slot = 0; slot < 2; ++slot)
        p.send(
            TestMessage("PrivateParamChange")
                .record("PrivateParamChange", privateChange("Oscillator", slot, OscState::kParamType,
                                                            kinds[OscillatorHolder::kNumKinds - 1 - slot])));
    stop = true;
    audio.join();

    // The audio thread applies the last switches and asks for their storage; the worker finishes.
    HostProcessData block({}, {2}, kBlock);
    const auto patience = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    bool ready = false;
    while (!ready && std::chrono::steady_clock::now() < patience) {
        block.beginBlock(kBlock);
        block.inputEvents().clear();
        EXPECT_EQ(p.dsp->process(block.data()), kResultOk);
        ready = handedOver(*p.dsp);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(ready);
    EXPECT_TRUE(outputFinite.load());
    EXPECT_GT(blocks.load(), 0);
    EXPECT_GT(switches, 0);
    EXPECT_GT(ringEffects, 0);
    EXPECT_FALSE(p.dsp->messageLockHeld());
    std::printf("%lld blocks, %lld slot switches, %lld effects with rings added\n",
                static_cast<long long>(blocks.load()), static_cast<long long>(switches),
                static_cast<long long>(ringEffects));
}
