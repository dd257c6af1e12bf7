// The MIDI devices over a test backend: the input queue and its dispatcher, the output's
// running-status rule, opening by name, the device lists and the host's ports.
#include "host/midi/TestMidiBackend.h"

#include "host/binding/PlugInHost.h"
#include "host/midi/devices/MidiDeviceList.h"
#include "host/midi/devices/MidiDeviceNotification.h"
#include "host/midi/devices/SpecMidiInDevice.h"
#include "host/midi/devices/SpecMidiOutDevice.h"
#include "platform/SettingsStore.h"
#include "support/ScratchDir.h"
#include "support/WaitFor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

using namespace std::chrono_literals;

using testsupport::waitFor;

// Records what reaches OnMessage; the first delivery can be held until the test lets it go.
class RecordingInput : public CMidiInDevice
{
public:
    // The backend is held by the base class, and each test declares it before the input, so it is
    // destroyed after the input.
    explicit RecordingInput(IMidiBackend& backend) : CMidiInDevice(backend) {}
    // Close has to run here, while the lock, the condition and the vectors still exist: by the
    // time the base destructor runs they are gone, and a late delivery would call an OnMessage
    // that uses them.
    ~RecordingInput() override { Close(); }

    // Called by the dispatcher, not by the test's thread, so each record is made under the lock. A
    // set hold keeps the call from returning, and that blocks the dispatcher.
    void OnMessage(CMidiMessage& message) override
    {
        std::unique_lock<std::mutex> guard(lock);
        // The copy takes the message's own length, so the entries show how a long message was cut
        // into pieces.
        received.emplace_back(message.Bytes(), message.Bytes() + message.GetLength());
        stamps.push_back(message.TimeStamp());
        // Set before the wait and not cleared again: a test that sees it true knows that the first
        // delivery is inside this method.
        entered = true;
        changed.notify_all();
        // Waiting gives the mutex back, so the test can read the records or call Release while the
        // delivery is held. With hold false the predicate is true at once and nothing blocks.
        changed.wait(guard, [this] { return !hold; });
    }

    // Takes the lock, which is not recursive, so a test that already holds it must read the vector
    // directly.
    size_t Count()
    {
        std::lock_guard<std::mutex> guard(lock);
        return received.size();
    }

    // Clears hold under the same mutex the wait uses, so the waiting delivery cannot miss the
    // change between its test of hold and going to sleep.
    void Release()
    {
        std::lock_guard<std::mutex> guard(lock);
        hold = false;
        changed.notify_all();
    }

    std::mutex lock;
    std::condition_variable changed;
    // Tests set this without the lock, so it has to be set before the first message is fed.
    bool hold = false;
    bool entered = false;
    std::vector<std::vector<uint8_t>> received;
    std::vector<int32_t> stamps;
};

// Used by the tests wherever an open should succeed; a request with the window callback is refused
// below.
constexpr uint32_t kOpenFlags = kMidiCallbackFunction;

// Inputs "Keys", "Pads" and a second "Keys"; two outputs named "Synth".
struct TwoPorts : TestMidiBackend
{
    // The first text of a pair is the name to open by, the second the interface name. The position
    // is the device number that the Feed calls take: "Pads" is input 1, and "Keys" is both 0 and
    // 2.
    TwoPorts()
    {
        inputs = {{"Keys", "Keys"}, {"Pads", "Pads"}, {"Keys", "Keys 2"}};
        outputs = {{"Synth", "Synth"}, {"Synth", "Synth 2"}};
    }
};

// The queue holds 4,095 entries. One is under delivery, 4,094 more are accepted and the last one
// fed is dropped, so 1 + 4,094 = 4,095 deliveries are counted.
TEST(MidiInDevice, FullQueueWhileTheDispatcherIsBlockedKeeps4095)
{
    TwoPorts backend;
    RecordingInput input(backend);
    ASSERT_TRUE(input.OpenByName("Pads", kMidiDefaultCallback, kMidiDefaultInstance, kOpenFlags));
    input.hold = true;
    // A short message is packed with its status in the lowest byte: 0x00403C90 is 90 3C 40, a
    // note-on of key 60 with velocity 64.
    backend.FeedShort(1, 0x00403C90);
    // Filling starts only when the dispatcher is known to be stuck in OnMessage; otherwise it
    // might not yet have taken up the first entry.
    ASSERT_TRUE(waitFor([&] {
        std::lock_guard<std::mutex> guard(input.lock);
        return input.entered;
    }));
    // The held entry still occupies its place: 4,094 of the next 4,095 fit.
    for (int i = 1; i < 4096; ++i)
        backend.FeedShort(1, 0x00003C90u | static_cast<uint32_t>(i % 128) << 16);
    // An entry keeps its place until its delivery returns, so a pending count of 0 means that
    // OnMessage has finished with all of them and Count is final.
    input.Release();
    ASSERT_TRUE(waitFor([&] { return input.PendingCount() == 0; }));
    EXPECT_EQ(input.Count(), 4095u);
    input.Close();
}

// Two inputs are called "Keys"; the one with the lower number, 0, is opened. A dump of 300 bytes
// arrives as pieces of 128, 128 and 44 bytes, each with the stamp of the whole dump.
TEST(MidiInDevice, StampsSystemExclusivePiecesAndOpensTheFirstOfSharedNames)
{
    TwoPorts backend;
    RecordingInput input(backend);
    ASSERT_TRUE(input.OpenByName("Keys", kMidiDefaultCallback, kMidiDefaultInstance, kOpenFlags));
    EXPECT_EQ(input.GetDeviceId(), 0);
    EXPECT_EQ(input.GetInterfaceName(), "Keys");
    EXPECT_TRUE(input.IsStarted());

    std::vector<uint8_t> dump(300, 0x11);
    dump.front() = 0xF0;
    dump.back() = 0xF7;
    backend.FeedLong(0, dump, 25);
    // Unpacks to B0 00 7F. It follows the dump, so its place as the fourth record also shows that
    // order is kept.
    backend.FeedShort(0, 0x007F00B0, 26);
    ASSERT_TRUE(waitFor([&] { return input.Count() == 4; }));
    // Declared after the input, so it is released before the input's destructor calls Close. Count
    // may not be called from here on, as it takes the same lock.
    std::lock_guard<std::mutex> guard(input.lock);
    EXPECT_EQ(input.received[0].size(), 128u);
    EXPECT_EQ(input.received[1].size(), 128u);
    EXPECT_EQ(input.received[2].size(), 44u);
    EXPECT_EQ(input.received[0][0], 0xF0);
    EXPECT_EQ(input.received[1][0], 0x11);
    EXPECT_EQ(input.received[2].back(), 0xF7);
    EXPECT_EQ(input.received[3], (std::vector<uint8_t>{0xB0, 0x00, 0x7F}));
    EXPECT_EQ(input.stamps, (std::vector<int32_t>{25, 25, 25, 26}));
}

// Malformed messages may be cut, dropped or passed on; what counts is that no piece exceeds 128
// bytes and that a proper note still arrives after them.
TEST(MidiInDevice, HostileInputLeavesTheDeviceWorking)
{
    TwoPorts backend;
    RecordingInput input(backend);
    ASSERT_TRUE(input.OpenByName("Pads", kMidiDefaultCallback, kMidiDefaultInstance, kOpenFlags));
    std::vector<uint8_t> endless(1 << 20, 0x55);  // a 1 MiB dump that never ends with F7
    endless.front() = 0xF0;
    backend.FeedLong(1, endless);
    backend.FeedLong(1, {0x3C, 0x40});  // data bytes without a status
    backend.FeedLong(1, {});
    backend.FeedShort(1, 0x00000040);  // status-less
    backend.FeedShort(1, 0x00000090);  // a note-on without its data bytes
    backend.FeedShort(1, 0x00643C90);
    // The note fed last serves as a marker: deliveries keep their order, so once it is the last
    // record nothing from the earlier feeds is outstanding.
    ASSERT_TRUE(waitFor([&] {
        std::lock_guard<std::mutex> guard(input.lock);
        return !input.received.empty() && input.received.back() == std::vector<uint8_t>{0x90, 0x3C, 0x64};
    }));
    std::lock_guard<std::mutex> guard(input.lock);
    size_t dumped = 0;
    // The bound i + 1 leaves out the marker note, so only the dump and the malformed messages are
    // summed.
    for (size_t i = 0; i + 1 < input.received.size(); ++i) {
        EXPECT_LE(input.received[i].size(), 128u) << i;
        dumped += input.received[i].size();
    }
    // An upper bound only: 1 MiB makes 8,192 pieces of 128 bytes, more than the queue's 4,095
    // places, so some may be lost while the dispatcher catches up. The 5 leaves room for bytes of
    // the malformed messages, should they be passed on.
    EXPECT_LE(dumped, endless.size() + 5);
    EXPECT_EQ(input.received.front().front(), 0xF0);
}

// Three things are told apart here: the name of the open device, the name last asked for, and
// whether the input should be running. The last two outlive a failed open or a Close, and Reopen
// works from them.
TEST(MidiInDevice, OpenByNameRefusalsKeepTheRequestAndReopenKeepsStarted)
{
    TwoPorts backend;
    CMidiInDevice input(backend);
    EXPECT_FALSE(input.OpenByName("", kMidiDefaultCallback, kMidiDefaultInstance, kOpenFlags));
    EXPECT_FALSE(input.Reopen());
    EXPECT_FALSE(input.OpenByName("Nothing", kMidiDefaultCallback, kMidiDefaultInstance, kOpenFlags));
    EXPECT_FALSE(input.IsOpen());
    // The name is remembered although no such port exists, so that a later Reopen can look for it.
    EXPECT_EQ(input.RequestedName(), "Nothing");
    EXPECT_EQ(input.GetDeviceId(), kMidiNoDeviceId);
    // Differs from the successful open below only in the kind of callback, so that alone causes
    // the refusal.
    EXPECT_FALSE(input.OpenByName("Pads", kMidiDefaultCallback, kMidiDefaultInstance, kMidiCallbackWindow));

    ASSERT_TRUE(input.OpenByName("Pads", kMidiDefaultCallback, kMidiDefaultInstance, kOpenFlags));
    ASSERT_TRUE(input.IsStarted());
    // Reopen restores the state it found: a started input comes back started, and after Stop it
    // comes back open but not started.
    EXPECT_TRUE(input.Reopen());
    EXPECT_TRUE(input.IsOpen());
    EXPECT_TRUE(input.IsStarted());
    EXPECT_TRUE(input.Stop());
    EXPECT_TRUE(input.Reopen());
    EXPECT_FALSE(input.IsStarted());
    EXPECT_TRUE(input.Close());
    // A second Close has nothing to close and says so. The device name goes with the device, the
    // requested name stays.
    EXPECT_FALSE(input.Close());
    EXPECT_TRUE(input.DeviceName().empty());
    EXPECT_EQ(input.RequestedName(), "Pads");

    // Closed and chosen again while its port is away, then started as the engine starts: the
    // start holds until the port is back.
    backend.failOpenWith = kMidiErrorBadDevice;
    EXPECT_FALSE(input.OpenByName("Pads", kMidiDefaultCallback, kMidiDefaultInstance, kOpenFlags));
    // Start returns false because no port is open, but the wish to run is kept: the Reopen below
    // both opens and starts the input.
    EXPECT_FALSE(input.Start());
    backend.failOpenWith = kMidiNoError;
    EXPECT_TRUE(input.Reopen());
    EXPECT_TRUE(input.IsStarted());
}

// A note-off leaves as a note-on of velocity 0 when the last channel message sent was a note-on of
// the same channel, so its status byte can be shared. That holds only for release velocities 0 and
// 64, since any other would be lost by the rewrite.
TEST(MidiOutDevice, RunningStatusRewritesNoteOffs)
{
    struct Row
    {
        const char* what;
        std::vector<uint32_t> messages;  // packed; bit 31 sets the keep-note-on-zero flag
        std::vector<uint8_t> last;       // the bytes of the last message as sent
    };
    // In the second row 90 3C 40 is followed by 80 3C 40, which leaves as 90 3C 00. F8 in between
    // does not disturb the remembered status, while a controller, B0, replaces it.
    const std::vector<Row> rows = {
        {"note-off 0 after note-on", {0x00403C90, 0x00003C80}, {0x90, 0x3C, 0x00}},
        {"default velocity", {0x00403C90, 0x00403C80}, {0x90, 0x3C, 0x00}},
        {"velocity 10 stays", {0x00403C90, 0x000A3C80}, {0x80, 0x3C, 0x0A}},
        {"other channel", {0x00403C91, 0x00403C80}, {0x80, 0x3C, 0x40}},
        {"after a system message", {0x00403C90, 0x000000F8, 0x00403C80}, {0x90, 0x3C, 0x00}},
        {"kept by its flag", {0x00403C90, 0x80403C80}, {0x80, 0x3C, 0x40}},
        {"after a controller", {0x00403C90, 0x00000AB0, 0x00403C80}, {0x80, 0x3C, 0x40}},
    };
    // The output remembers the last status it sent, so every row needs an output and a backend of
    // its own.
    for (const Row& row : rows) {
        TwoPorts backend;
        CMidiOutDevice output(backend);
        ASSERT_TRUE(output.OpenByName("Synth", kMidiDefaultCallback, kMidiDefaultInstance, kOpenFlags));
        for (uint32_t packed : row.messages) {
            // Bit 31 lies in the fourth byte, which a short message does not use, so masking it
            // off gives back the plain message.
            CMidiMessage message(packed & 0x7FFFFFFF);
            message.SetFlag(CMidiMessage::kKeepNoteOnZero, (packed & 0x80000000) != 0);
            EXPECT_TRUE(output.Send(message, true)) << row.what;
        }
        const auto sent = backend.TakeSent();
        // A rewrite changes a message but neither drops nor adds one, hence equal counts.
        ASSERT_EQ(sent.size(), row.messages.size()) << row.what;
        EXPECT_EQ(sent.back().bytes, row.last) << row.what;
    }
}

// The message refused before the output is open must not turn up later. Seven are expected: one
// program change, one dump, two for the 14-bit controller, and one each for pitch bend, song
// position and start.
TEST(MidiOutDevice, ShortLongAndHelperMessages)
{
    TwoPorts backend;
    CMidiOutDevice output(backend);
    CMidiMessage early(0x00403C90);
    EXPECT_FALSE(output.Send(early, true));
    ASSERT_TRUE(output.OpenByName("Synth", kMidiDefaultCallback, kMidiDefaultInstance, kOpenFlags));
    EXPECT_EQ(output.GetDeviceId(), 0);

    const uint8_t program[3] = {0xC2, 0x05, 0x00};
    // Three bytes are handed in, but a program change has one data byte, so two are sent.
    CMidiMessage programChange(program, 3, true);
    EXPECT_TRUE(output.Send(programChange, true));
    const uint8_t dump[5] = {0xF0, 0x7E, 0x01, 0x02, 0xF7};
    CMidiMessage sysex(dump, 5, true);
    EXPECT_TRUE(output.Send(sysex, false));
    // Channel 17 wraps to 1, hence B1. 0x3FFF splits into 127 and 127: the high half goes first on
    // controller 7, the low half on 7 + 32 = 39 (0x27).
    EXPECT_TRUE(output.ControlChange14(17, 7, 0x3FFF));
    // 0x2001 is 64 × 128 + 1 and is sent low byte first, as 01 40; song position 130 is 1 × 128 +
    // 2 and becomes 02 01.
    EXPECT_TRUE(output.PitchBend(0, 0x2001));
    EXPECT_TRUE(output.SongPosition(130));
    EXPECT_TRUE(output.MidiStart());
    const auto sent = backend.TakeSent();
    ASSERT_EQ(sent.size(), 7u);
    EXPECT_EQ(sent[0].bytes, (std::vector<uint8_t>{0xC2, 0x05}));
    EXPECT_FALSE(sent[0].longMessage);
    EXPECT_TRUE(sent[1].longMessage);
    EXPECT_EQ(sent[1].bytes.size(), 5u);
    EXPECT_EQ(sent[2].bytes, (std::vector<uint8_t>{0xB1, 0x07, 0x7F}));
    EXPECT_EQ(sent[3].bytes, (std::vector<uint8_t>{0xB1, 0x27, 0x7F}));
    EXPECT_EQ(sent[4].bytes, (std::vector<uint8_t>{0xE0, 0x01, 0x40}));
    EXPECT_EQ(sent[5].bytes, (std::vector<uint8_t>{0xF2, 0x02, 0x01}));
    EXPECT_EQ(sent[6].bytes, (std::vector<uint8_t>{0xFA}));
    EXPECT_TRUE(sysex.IsLongDone());
}

// An entry of 1 hides a device by name. The direction's own section is asked before the shared
// one, so "Keys" is hidden among the inputs but shown among the outputs.
TEST(MidiDeviceList, IgnoreSectionsAndDirectionSpecificValues)
{
    platform::SettingsStore profile("Ignore", testsupport::scratchDir("norva_midi_devices_").string());
    profile.writeInt("MIDIIgnore", "Keys", 1);
    profile.writeInt("MIDIInIgnore", "Pads", 1);
    profile.writeInt("MIDIOutIgnore", "Keys", 0);  // wins over the shared section for outputs
    TestMidiBackend backend;
    backend.inputs = {{"Keys", "k"}, {"Pads", "p"}, {"Drums", "d"}};
    backend.outputs = {{"Keys", "k"}, {"Pads", "p"}};

    CMidiInDeviceList inputs(backend, &profile);
    inputs.Fill();
    ASSERT_EQ(inputs.GetSize(), 1);
    EXPECT_EQ(inputs.GetName(0), "Drums");
    // The list position and the device number differ once devices are hidden: "Drums" is entry 0
    // here but input 2 of the backend.
    EXPECT_EQ(inputs.GetDeviceId(0), 2);
    EXPECT_EQ(inputs.GetInterfaceName(0), "d");
    EXPECT_THROW(inputs.GetName(1), std::out_of_range);

    CMidiOutDeviceList outputs(backend, &profile);
    outputs.Fill();
    ASSERT_EQ(outputs.GetSize(), 2);
    EXPECT_EQ(outputs.GetName(0), "Keys");
    EXPECT_EQ(outputs.IndexOfDevice(1), 1);
    outputs.RemoveAll();
    EXPECT_EQ(outputs.GetSize(), 0);
}

// Each change is posted as a kind and the index of the device it concerns. Names are compared
// without regard to case, and where two inputs use the same port, index 3 is reported rather than
// 0.
TEST(MidiDeviceNotification, PortChangesNameTheirDevice)
{
    TwoPorts backend;
    CMidiInDevice first(backend);
    CMidiInDevice fourth(backend);
    CMidiOutDevice output(backend);
    ASSERT_TRUE(first.OpenByName("Pads", kMidiDefaultCallback, kMidiDefaultInstance, kOpenFlags));
    ASSERT_TRUE(fourth.OpenByName("Pads", kMidiDefaultCallback, kMidiDefaultInstance, kOpenFlags));
    ASSERT_TRUE(output.OpenByName("Synth", kMidiDefaultCallback, kMidiDefaultInstance, kOpenFlags));
    std::vector<std::pair<int, uint32_t>> posted;
    // Empty places in the input array are allowed and keep their index, so the second real input
    // counts as 3.
    CMidiDeviceNotification notification({&first, nullptr, nullptr, &fourth}, &output,
                                         [&](int kind, uint32_t value) { posted.emplace_back(kind, value); });
    backend.SetDeviceChangeClient(&notification);
    backend.changeClient->OnMidiDeviceChange(false, true, "PADS");  // the last input first
    fourth.Close();  // a closed device keeps the name of its port, to be opened again
    backend.changeClient->OnMidiDeviceChange(true, true, "Pads");
    backend.changeClient->OnMidiDeviceChange(false, false, "synth");
    backend.changeClient->OnMidiDeviceChange(true, true, "Drums");
    backend.changeClient->OnMidiDeviceChange(false, true, "");
    // 11 and 12 carry input index 3 for "Pads", first with the flag false, then true; 13 is the
    // output. "Drums" belongs to no device here, so its change is posted as 16 with 0.
    EXPECT_EQ(posted, (std::vector<std::pair<int, uint32_t>>{{11, 3}, {12, 3}, {13, 0}, {16, 0}, {15, 0}}));
    EXPECT_TRUE(fourth.Reopen());
    first.Close();
}

// Records both ways an input hands messages on: packed messages to the keyboard and whole messages
// to the engine. They come from the input's side while the test reads, hence the lock.
class Target : public IMidiInputTarget
{
public:
    void PostKeyboardMessage(uint32_t packed) override
    {
        std::lock_guard<std::mutex> guard(lock);
        keyboard.push_back(packed);
    }
    bool QueueMidiMessage(CMidiMessage& message) override
    {
        std::lock_guard<std::mutex> guard(lock);
        // Only the length is kept, which is enough to tell a 3-byte note from pieces of a dump.
        engine.push_back(message.GetLength());
        return true;
    }
    size_t EngineCount()
    {
        std::lock_guard<std::mutex> guard(lock);
        return engine.size();
    }
    std::mutex lock;
    std::vector<uint32_t> keyboard;
    std::vector<int> engine;
};

// A tick counts whole samples per interval: 44 at 44,100 Hz and 48 at 48,000 Hz. An event goes out
// on the first tick at which the sum reaches its offset: 96 is reached by two ticks of 48, while
// 145 is missed by 3 × 48 = 144 and needs the next one.
TEST(SpecMidiOutDevice, ScheduledEventsFallDueByTheSampleRate)
{
    struct Row
    {
        double rate;
        int32_t offset;
        std::vector<int> ticks;  // intervals per tick
        size_t sentAfterLastTick;
        size_t sentBeforeLastTick;
    };
    const std::vector<Row> rows = {
        {44100, 441, std::vector<int>(11, 1), 1, 0},  // 10 × 44 = 440 < 441; the 11th tick sends it
        {48000, 96, {1, 1}, 1, 0},
        {48000, 145, {3, 1}, 1, 0},  // 144 after a tick of three intervals
        {48000, 0, {1}, 1, 0},       // due at the next tick
    };
    for (const Row& row : rows) {
        TwoPorts backend;
        CPlugInHost host;
        host.SetSampleRate(row.rate);
        CSpecMidiOutDevice output(backend);
        // With its own clock stopped the output advances only through the OnClockTick calls below,
        // which makes the counts exact.
        output.OutputClock().Stop();
        output.SetHost(&host);
        ASSERT_TRUE(output.OpenByName("Synth", kMidiDefaultCallback, kMidiDefaultInstance, kOpenFlags));
        CMidiMessage note(0x00403C90);
        if (row.offset != 0) {
            note.SetTimeStamp(row.offset);
            // The flag marks the stamp as an offset in samples, which is what the host's sample
            // rate is needed for.
            note.SetFlag(CMidiMessage::kSampleTimeStamp, true);
            EXPECT_TRUE(output.Send(note, true));
        } else {
            EXPECT_TRUE(output.SendFromEngine(note));
        }
        size_t before = 0;
        for (size_t i = 0; i < row.ticks.size(); ++i) {
            // TakeSent also empties the record, so taking it just before the last tick separates
            // what was sent early from what that tick sends. For a row of one tick it shows that
            // nothing left at once.
            if (i + 1 == row.ticks.size())
                before = backend.TakeSent().size();
            output.OnClockTick(row.ticks[i]);
        }
        EXPECT_EQ(before, row.sentBeforeLastTick) << row.rate << " " << row.offset;
        EXPECT_EQ(backend.TakeSent().size(), row.sentAfterLastTick) << row.rate << " " << row.offset;
        EXPECT_EQ(output.Ring().UsedCount(), 0);
    }
}

// One note and one dump of three pieces go in. The output and the engine get all four; the
// keyboard gets only the note, since a dump does not fit a packed message.
TEST(SpecMidiInDevice, ThruKeyboardAndEngineWithTheClockRunning)
{
    TwoPorts backend;
    CSpecMidiOutDevice output(backend);
    ASSERT_TRUE(output.OpenByName("Synth", kMidiDefaultCallback, kMidiDefaultInstance, kOpenFlags));
    Target target;
    CSpecMidiInDevice input(backend);
    input.SetOutput(&output);
    input.SetTarget(&target);
    input.SetThru(true);
    ASSERT_TRUE(input.OpenByName("Pads", kMidiDefaultCallback, kMidiDefaultInstance, kOpenFlags));
    backend.FeedShort(1, 0x00643C91, 5);
    std::vector<uint8_t> dump(300, 0x22);
    dump.front() = 0xF0;
    dump.back() = 0xF7;
    backend.FeedLong(1, dump, 6);

    ASSERT_TRUE(waitFor([&] { return target.EngineCount() == 4; }));
    std::vector<TestMidiBackend::Sent> sent;
    // The running clock may send the pieces over several ticks, and each TakeSent returns only the
    // new ones, so they are gathered until four are there.
    ASSERT_TRUE(waitFor([&] {
        auto more = backend.TakeSent();
        sent.insert(sent.end(), more.begin(), more.end());
        return sent.size() == 4;
    }));
    EXPECT_EQ(sent[0].bytes, (std::vector<uint8_t>{0x91, 0x3C, 0x64}));
    EXPECT_EQ(sent[1].bytes.size(), 128u);
    EXPECT_EQ(sent[2].bytes.size(), 128u);
    EXPECT_EQ(sent[3].bytes.size(), 44u);
    std::lock_guard<std::mutex> guard(target.lock);
    EXPECT_EQ(target.keyboard, (std::vector<uint32_t>{0x00643C91}));
    EXPECT_EQ(target.engine, (std::vector<int>{3, 128, 128, 44}));
    input.Close();
}

// A port that goes with keys down can send no note-offs: the input ends the notes it started and
// has not ended, each once, on every channel and key.
TEST(SpecMidiInDevice, HeldNotesAreReleasedOnceWhenThePortGoes)
{
    TwoPorts backend;
    Target target;
    CSpecMidiInDevice input(backend);
    input.SetTarget(&target);
    ASSERT_TRUE(input.OpenByName("Pads", kMidiDefaultCallback, kMidiDefaultInstance, kOpenFlags));
    // On: channel 2 key 60, channel 16 key 100, channel 1 key 64 and key 127; off: key 60 (0x81),
    // key 64 by a note-on of velocity 0.
    const std::vector<uint32_t> played{0x00643C91, 0x0040649F, 0x00504090,
                                       0x00507F90, 0x00003C81, 0x00004090};
    for (size_t i = 0; i < played.size(); ++i)
        backend.FeedShort(1, played[i], static_cast<uint32_t>(i));
    // Held keys are noted as messages pass through, so all six must have arrived before the
    // release is asked for.
    ASSERT_TRUE(waitFor([&] { return target.EngineCount() == played.size(); }));
    input.ReleaseHeldNotes();
    // The first call has already ended the held notes, so the second must add nothing.
    input.ReleaseHeldNotes();
    std::lock_guard<std::mutex> guard(target.lock);
    // The keyboard got the six played messages first; what follows them comes from the release.
    const std::vector<uint32_t> released(target.keyboard.begin() + static_cast<ptrdiff_t>(played.size()),
                                         target.keyboard.end());
    // 0x7F80 is a note-off on channel 1 for key 127, 0x648F one on channel 16 for key 100. Keys 60
    // and 64 were ended by the player and are absent.
    EXPECT_EQ(released, (std::vector<uint32_t>{0x7F80, 0x648F}));
    // The engine gets the same two note-offs as the keyboard.
    EXPECT_EQ(target.engine.size(), played.size() + 2);
    input.Close();
}

}  // namespace
