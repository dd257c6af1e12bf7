// The MIDI side's real-time paths in their steady state under a counting global operator new:
// short messages, the time base and clock ticks; per event of a block the mappings, the filter
// and its transformations, the engine's output through the port's ring and a list handed over.
#include "DSP/AllocationCounter.h"
#include "host/midi/TestMidiBackend.h"

#include "host/midi/clocks/HRClock.h"
#include "host/midi/devices/JackMidiBackend.h"
#include "host/midi/devices/SpecMidiOutDevice.h"
#include "host/midi/filters/MidiFilter.h"
#include "host/midi/mapping/MidiParameterArray.h"
#include "host/midi/messages/MidiMessage.h"

#include "support/JackMidiPorts.h"
#include "support/ScratchDir.h"
#include "support/WaitFor.h"

#include <gtest/gtest.h>

#include <mutex>

namespace {

// Adds up the intervals handed to OnTick, so the test can tell that Tick really reached the
// callback inside the counted loop.
class Clock : public CHRClock
{
public:
    void OnTick(int intervals) override { ticks += intervals; }
    int ticks = 0;
};

TEST(HostMidiRealtimeAllocation, ShortMessagesTimeAndTicks)
{
    CMidiMessage message;
    // The status is the lowest byte and the data bytes lie above it: 0x90, note 0x3C (60),
    // velocity 0x40 (64).
    CMidiMessage other(0x00403C90u);
    Clock clock;
    clock.SetInterval(1000);
    (void)CHRClock::GetTime();
    // Taken after one call of GetTime, so whatever a first call might set up falls outside the
    // count.
    const AllocationCount before = currentThreadAllocations();
    double time = 1000;
    for (int i = 0; i < 100; ++i) {
        // The sum runs from 0x00003C90 to 0x00003CF3, so the status byte walks from note-on (0x90)
        // through the other channel messages into the system ones (0xF3).
        message.SetShort(0x00003C90u + static_cast<uint32_t>(i));
        message = other;
        message.Clear();
        (void)CHRClock::GetTime();
        // The first tick gets 2500 and the hundredth 151000, each 1500 after the one before.
        clock.Tick(time += 1500);
    }
    const AllocationCount after = currentThreadAllocations();
    EXPECT_EQ(after.allocations - before.allocations, 0);
    EXPECT_EQ(after.frees - before.frees, 0);
    // Without a tick the two zeros above would say nothing about the path through OnTick.
    EXPECT_GT(clock.ticks, 0);
}

// A list over parameters of its own, as the engine's would be.
class Parameters : public CMidiParameterArray
{
public:
    // The mask keeps any index inside the 64 values: 64 lands on slot 0 again and -1 on slot 63.
    double GetParameterValue(const CMidiParameter&, int parameter) override { return values[parameter & 63]; }
    bool SetParameterValue(const CMidiParameter&, int parameter, double value) override
    {
        values[parameter & 63] = value;
        return true;
    }
    double values[64] = {};
};

TEST(HostMidiRealtimeAllocation, MappingsFiltersAndEngineOutputPerEvent)
{
    auto list = std::make_unique<Parameters>();
    for (int row = 0; row < 64; ++row) {
        // Row 0 becomes "20,0,-1,0,127,0,0,0.000,1.000,1,1,0" and row 1
        // "2,1,-1,0,127,0,1,0.000,1.000,1,0,1". The 20 form comes up at rows 0, 13, 26, 39 and 52.
        const std::string text = std::to_string(row % 13 == 0 ? 20 : 2) + "," + std::to_string(row % 32) +
                                 ",-1,0,127,0," + std::to_string(row) + ",0.000,1.000,1," +
                                 (row % 13 == 0 ? "1" : "0") + "," + std::to_string(row % 8);
        list->Add(std::make_unique<CMidiParameter>(text.c_str()));
    }
    CMidiParameterArrayExchange exchange(std::move(list));
    exchange.Publish(std::make_unique<Parameters>());
    CSpecMidiFilter filter;
    // Transposition, channel and curve are all set, so that Transform has work of each kind to do
    // on a note.
    filter.SetTranspose(3);
    filter.SetChannel(2);
    filter.SetVelocityCurve(CSplinePointArray{{0, 1, 1}, {63, 40, 1}, {126, 127, 1}});
    TestMidiBackend backend;
    CSpecMidiOutDevice output(backend);
    // With the clock stopped, the ticks come from the block's own OnClockTick, in a fixed place
    // after each round of messages.
    output.OutputClock().Stop();
    // 0x004001B0 is controller 1 with value 64. The four messages after it belong together in this
    // order: controllers 101 and 100 select a registered parameter, 6 and 38 enter its data.
    // 0x00002090 is a note-on with velocity 0, which MIDI reads as a note-off.
    const uint32_t messages[] = {0x00403C90, 0x00003C80, 0x004001B0, 0x000165B0, 0x000064B0,   0x000306B0,
                                 0x000026B0, 0x00002090, 0x00402080, 0x000005C0, 0x00404000E0, 0x000000F8};
    auto block = [&] {
        CMidiParameterArray& mappings = exchange.Current();
        for (int round = 0; round < 20; ++round) {
            for (uint32_t packed : messages) {
                CMidiMessage message(packed);
                CMidiParmEvent event;
                if (CMidiParameterArray::DecodeMessage(mappings, message, event))
                    mappings.ProcessMessage(event);
                if (!filter.Filter(message))
                    filter.Transform(message);
                // Runs whether or not the filter held the message back, so the output path sees
                // all twelve messages in each of the 20 rounds, 240 per block.
                output.SendFromEngine(message);
            }
            output.OnClockTick(1);
        }
        mappings.OfferTimerTick(5);
    };
    block();  // the first block adopts the published list
    // The second run repeats the work of the first, so only costs that come back with every block
    // are counted.
    const AllocationCount calls = heapCallsOf(block);
    EXPECT_EQ(calls.allocations, 0);
    EXPECT_EQ(calls.frees, 0);
}

// The audio client's cycles of a real server carrying the JACK MIDI ports: every cycle's MIDI part
// (input copied to its ring, output written from its ring) runs on the server's thread without a
// heap call or a mutex.
class CountedAudioClient : public testsupport::JackMidiTestClient
{
public:
    CountedAudioClient(const std::string& server, IJackClientGuest& guest)
        : JackMidiTestClient(server, "audio", false), guest_(guest)
    {}
    // Closes while this class is still whole: cycle() is virtual and writes the counters from the
    // server's thread, so no cycle may run once the members are gone.
    ~CountedAudioClient() override { close(); }
    void Activate() { activate(); }
    jack_client_t* Client() const { return client_; }
    AllocationCount calls() const { return {allocations.load(), frees.load(), locks.load()}; }
    std::atomic<int64_t> cycles{0};

private:
    int cycle(jack_nframes_t frames) override
    {
        // Only the guest's part lies inside the counted call; the bookkeeping below and JACK's own
        // work stay out of the totals.
        const AllocationCount counted = heapCallsOf([&] { guest_.Cycle(frames); });
        allocations += counted.allocations;
        frees += counted.frees;
        locks += counted.mutexLocks;
        // Raised last, so a reader who sees a cycle in this number also finds its heap calls and
        // locks in the totals.
        ++cycles;
        return 0;
    }

    IJackClientGuest& guest_;
    std::atomic<int64_t> allocations{0}, frees{0}, locks{0};
};

// Keeps what arrives under a mutex, because the test polls count() while messages come in on
// another thread. The lock and the growing vector would show up in the counts if the backend
// called OnInputShort from inside the cycle.
class KeptMessages : public IMidiInputClient
{
public:
    void OnInputShort(uint32_t packed, uint32_t) override
    {
        std::lock_guard<std::mutex> guard(lock_);
        messages_.push_back(packed);
    }
    void OnInputLong(const uint8_t*, int, uint32_t) override {}
    size_t count()
    {
        std::lock_guard<std::mutex> guard(lock_);
        return messages_.size();
    }

private:
    std::mutex lock_;
    std::vector<uint32_t> messages_;
};

TEST(HostMidiRealtimeAllocation, JackMidiInsideTheAudioClientsCycle)
{
    using namespace std::chrono_literals;
    testsupport::JackServer server(testsupport::scratchDir("norva_midi_alloc_"), "norva_midi_alloc_");
    if (!server.Running())
        GTEST_SKIP() << "jackd could not start a dummy server: " << server.Log();
    ::setenv("JACK_DEFAULT_SERVER", server.Name().c_str(), 1);
    testsupport::JackMidiSource keys(server.Name(), "keys");
    testsupport::JackMidiSink sink(server.Name(), "sink");
    // Takes no server name, unlike the clients around it: JACK_DEFAULT_SERVER, set above, is what
    // JACK falls back to for a client that names no server.
    CJackMidiBackend backend;
    // Declared after the backend and so destroyed before it, which ends the cycles while the guest
    // they call still exists.
    CountedAudioClient audio(server.Name(), backend);
    ASSERT_TRUE(keys.ready() && sink.ready() && audio.ready());
    // The backend gets its client before activation, because the first cycle may call it at once.
    // Activated() follows when the client is running, as JACK connects ports of active clients
    // only.
    backend.Attach(audio.Client());
    audio.Activate();
    backend.Activated();

    KeptMessages received;
    const auto idOf = [](const std::vector<SMidiPortInfo>& ports, const std::string& name) {
        for (size_t i = 0; i < ports.size(); ++i)
            if (ports[i].name == name)
                return static_cast<int>(i);
        return -1;
    };
    IMidiBackend::Handle input = 0, output = 0;
    ASSERT_EQ(backend.OpenInput(idOf(backend.InputPorts(), "JACK: keys:out"), &received, input),
              kMidiNoError);
    ASSERT_EQ(backend.StartInput(input), kMidiNoError);
    ASSERT_EQ(backend.OpenOutput(idOf(backend.OutputPorts(), "JACK: sink:in"), output), kMidiNoError);
    // Notes sent before both connections stand could not arrive, and the count of ten would fail.
    ASSERT_TRUE(testsupport::waitFor([&] { return keys.connected() && sink.connected(); }, 10s));

    // Warm cycles first, then counted ones with traffic both ways.
    const int64_t from = audio.cycles.load() + 20;
    ASSERT_TRUE(testsupport::waitFor([&] { return audio.cycles.load() >= from; }, 10s));
    const AllocationCount before = audio.calls();
    for (uint8_t note = 60; note < 70; ++note) {
        ASSERT_TRUE(testsupport::waitFor([&] { return keys.send(0x90, note, 100); }, 5s));
        // Note-offs go out while note-ons come in, for the same ten notes, 60 to 69.
        const uint8_t bytes[3] = {0x80, note, 0};
        EXPECT_EQ(backend.SendShort(output, bytes, 3), kMidiNoError);
        // Spreads the ten pairs over some 200 ms instead of handing them over at once.
        std::this_thread::sleep_for(20ms);
    }
    // A cycle the server found late (a loaded machine) drops that cycle's MIDI: then each way must
    // have carried notes; without one, all ten.
    const auto arrived = [&](size_t least) {
        return testsupport::waitFor(
            [&] { return received.count() >= least && sink.received().size() >= least; }, 10s);
    };
    const bool all = arrived(10);
    // Read after the wait, so late cycles during it are included.
    const int xruns = keys.xruns() + sink.xruns();
    EXPECT_TRUE(all || (xruns > 0 && arrived(1)))
        << received.count() << " notes in, " << sink.received().size() << " out, " << xruns << " late cycles";
    // Taken once the notes have arrived, so the difference covers the cycles that carried them.
    const AllocationCount after = audio.calls();
    EXPECT_EQ(after.allocations - before.allocations, 0);
    EXPECT_EQ(after.frees - before.frees, 0);
    EXPECT_EQ(after.mutexLocks - before.mutexLocks, 0);

    backend.CloseInput(input);
    backend.CloseOutput(output);
    backend.Detach();
    ::unsetenv("JACK_DEFAULT_SERVER");
}

}  // namespace
