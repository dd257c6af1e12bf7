// MIDI messages: short and long forms, note-off translation, the two allocators, headers still
// with a driver, and the pending-unprepare list.
#include "host/midi/messages/MidiHeap.h"
#include "host/midi/messages/MidiMessage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

// Weak, so its address is null when the leak sanitizer is not linked in; a caller must compare it
// with nullptr before calling it.
extern "C" void __lsan_ignore_object(const void* p) __attribute__((weak));

namespace {

// Restores the process-wide defaults after a test changes them.
class MidiDefaults : public testing::Test
{
protected:
    // Runs after each test of the fixture. The pending list outlives a single test, so a test that
    // leaves a header waiting fails here, and its count would otherwise show up in the next test's
    // PurgeDoneHeaders() results.
    void TearDown() override
    {
        CMidiMessage::SetDefaultNoteOff(0x00400080);
        CMidiMessage::SetKeepNoteOnZeroDefault(false);
        EXPECT_EQ(PurgeDoneHeaders(), 0);
    }
};

using MidiMessage = MidiDefaults;

TEST(MidiStatusLength, EveryStatusByte)
{
    // The expected length counts the status byte itself, so a program change (0xC0 to 0xCF) gives
    // 2. Zero stands for bytes that fix no length: data bytes below 0x80, and the system bytes
    // that fall through to the last branch.
    for (int status = 0; status < 256; ++status) {
        int expected;
        if (status < 0x80)
            expected = 0;
        else if (status < 0xC0 || (status >= 0xE0 && status < 0xF0))
            expected = 3;
        else if (status < 0xE0)
            expected = 2;
        else if (status == 0xF1 || status == 0xF3)
            expected = 2;
        else if (status == 0xF2)
            expected = 3;
        else if (status == 0xF6 || status == 0xF8 || status == 0xFA || status == 0xFB || status == 0xFC ||
                 status == 0xFE || status == 0xFF)
            expected = 1;
        else
            expected = 0;  // F0, F4, F5, F7, F9, FD
        EXPECT_EQ(MidiStatusLength(static_cast<uint8_t>(status)), expected) << std::hex << status;
    }
}

TEST_F(MidiMessage, NoteOnWithVelocityZeroBecomesTheDefaultNoteOff)
{
    struct Case
    {
        uint32_t in;
        uint64_t out;
    };
    // Packed values hold the status in the low byte, then the first and second data bytes.
    // 0x00003C93 is note 0x3C on channel nibble 3 with velocity 0; status kind 0x80 and velocity
    // 0x40 come from the default 0x00400080, while note and channel stay, giving 0x00403C83. The
    // third and fifth cases have bit 7 set in the note byte: they are reduced to 7 bits but stay
    // note-ons, even with velocity 0. In 0xFFFFFF80 the unused top byte is dropped as well.
    for (const Case& c :
         {Case{0x00003C93, 0x00403C83}, Case{0x00643C90, 0x00643C90}, Case{0x0000BC90, 0x00003C90},
          Case{0xFFFFFF80, 0x007F7F80}, Case{0x00008090, 0x00000090}}) {
        EXPECT_EQ(CMidiMessage(c.in).ShortValue(), c.out) << std::hex << c.in;
    }
    // Unlike the packed value 0x0000BC90 above, separate bytes are translated after masking: 0xBC
    // becomes 0x3C, and velocity 0 then turns the message into a note-off.
    CMidiMessage built(0x93, 0xBC, 0x00);  // data bytes reduced to 7 bits first
    EXPECT_EQ(built.ShortValue(), 0x00403C83u);

    CMidiMessage::SetDefaultNoteOff(0x00100080);
    // The new default supplies velocity 0x10, while channel nibble 5 and note 0x3C come from the
    // message.
    EXPECT_EQ(CMidiMessage(0x00003C95u).ShortValue(), 0x00103C85u);
    CMidiMessage::SetKeepNoteOnZeroDefault(true);
    // The default is taken up when the message is constructed, so it must be set beforehand; the
    // message then carries it as its own flag.
    CMidiMessage kept(0x00003C95u);
    EXPECT_EQ(kept.ShortValue(), 0x00003C95u);
    EXPECT_TRUE(kept.HasFlag(CMidiMessage::kKeepNoteOnZero));
}

TEST_F(MidiMessage, ClearKeepsTheNoteOffFlagAndSetsRealtime)
{
    CMidiMessage message(0x00403C90u);
    message.SetFlag(CMidiMessage::kKeepNoteOnZero, true);
    // Switched off first so that the check after Clear() proves the flag was turned on again
    // rather than merely left alone.
    message.SetFlag(CMidiMessage::kRealtime, false);
    message.SetFlag(CMidiMessage::kSampleTimeStamp, true);
    message.SetTimeStamp(77);
    message.Clear();
    EXPECT_TRUE(message.HasFlag(CMidiMessage::kKeepNoteOnZero));
    EXPECT_TRUE(message.HasFlag(CMidiMessage::kRealtime));
    EXPECT_FALSE(message.HasFlag(CMidiMessage::kSampleTimeStamp));
    EXPECT_EQ(message.TimeStamp(), 0);
    EXPECT_EQ(message.ShortValue(), 0u);
    EXPECT_EQ(message.LongData(), nullptr);
}

TEST_F(MidiMessage, BytesBecomeShortOnlyWhenTheyAreExactlyOneMessage)
{
    struct Case
    {
        std::vector<uint8_t> bytes;
        bool isShort;
        int length;
    };
    // A message is short only if the byte count equals the length its first byte calls for. {C2,
    // 05} fits, but one extra byte makes it long, as do two complete messages in a row. Data
    // without a status byte and the undefined 0xFD have length 0 in the MidiStatusLength table, so
    // they can never match.
    const Case cases[] = {
        {{0xC2, 0x05}, true, 2},
        {{0xC2, 0x05, 0x00}, false, 3},
        {{0xF8}, true, 1},
        {{0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7}, false, 6},
        {{0x90, 0x3C, 0x64}, true, 3},
        {{0x3C, 0x64}, false, 2},  // running-status data
        {{0xFD}, false, 1},
        {{0x90, 0x3C, 0x64, 0x80, 0x3C, 0x40}, false, 6},
    };
    for (bool heap : {true, false}) {
        for (const Case& c : cases) {
            CMidiMessage message(c.bytes.data(), static_cast<int>(c.bytes.size()), heap);
            EXPECT_EQ(message.LongData() == nullptr, c.isShort);
            EXPECT_EQ(message.GetLength(), c.length);
            // Bytes() has to give the wire order for both forms, including short messages, which
            // have no long block to point into.
            EXPECT_EQ(std::memcmp(message.Bytes(), c.bytes.data(), c.bytes.size()), 0);
            if (!c.isShort) {
                // In a long message the short value holds a marker instead of MIDI data, so it
                // must not be read as a packed message.
                EXPECT_EQ(message.ShortValue(), CMidiMessage::kOwnBlockMarker);
                EXPECT_EQ(message.HasFlag(CMidiMessage::kLongFromHeap), heap);
                EXPECT_EQ(message.LongCapacity() % 16, 0u);
                EXPECT_TRUE(message.IsLongDone() == false);
            }
        }
    }
}

TEST_F(MidiMessage, EmptyHugeAndInvalidLongData)
{
    // Compared with a baseline rather than zero, since blocks may already be live. The inner scope
    // makes the destructors run before the second count.
    const long liveBefore = CMidiHeap::Instance().LiveBlocks();
    {
        // A null pointer is accepted when the length is 0, and the result is still a long message
        // with a block of its own.
        CMidiMessage empty(nullptr, 0, true);
        ASSERT_NE(empty.LongData(), nullptr);
        EXPECT_EQ(empty.GetLength(), 0);

        std::vector<uint8_t> big(1 << 20);
        // The pattern changes from byte to byte, so a shifted or truncated copy shows up in the
        // comparison.
        for (size_t i = 0; i < big.size(); ++i)
            big[i] = static_cast<uint8_t>(i * 7);
        big[0] = 0xF0;
        CMidiMessage huge(big.data(), static_cast<int>(big.size()), true);
        EXPECT_EQ(huge.GetLength(), 1 << 20);
        EXPECT_EQ(std::memcmp(huge.Bytes(), big.data(), big.size()), 0);

        CMidiMessage bad;
        // Null data with a positive length and a negative length are both refused, and the message
        // stays an empty short one.
        EXPECT_FALSE(bad.SetData(nullptr, 5, true));
        EXPECT_FALSE(bad.SetData(big.data(), -1, true));
        EXPECT_EQ(bad.LongData(), nullptr);
        EXPECT_EQ(bad.ShortValue(), 0u);
    }
    EXPECT_EQ(CMidiHeap::Instance().LiveBlocks(), liveBefore);
}

TEST_F(MidiMessage, GrowingKeepsTheBytesInEitherAllocator)
{
    const uint8_t first[] = {0xF0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 0xF7};
    std::vector<uint8_t> longer(100, 0x55);
    CMidiMessage message(first, sizeof first, true);
    // 19 bytes are rounded up to the next multiple of 16, which is 32.
    EXPECT_EQ(message.LongCapacity(), 32u);

    // Same allocator and room enough: the block is reused.
    SMidiHeader* before = message.LongData();
    ASSERT_TRUE(message.SetData(first, 10, true));
    EXPECT_EQ(message.LongData(), before);
    EXPECT_EQ(message.GetLength(), 10);

    // Heap to heap, larger: grown in place, the old bytes travel with it.
    CMidiMessage grow(first, sizeof first, true);
    CMidiMessage copyOfLonger(longer.data(), static_cast<int>(longer.size()), true);
    grow = copyOfLonger;
    EXPECT_EQ(grow.GetLength(), 100);
    EXPECT_EQ(grow.Bytes()[99], 0x55);

    // Heap to general: a new block that starts with min(old, new) of the old bytes.
    CMidiMessage general(longer.data(), static_cast<int>(longer.size()), false);
    CMidiMessage switched(first, sizeof first, true);
    // Assignment takes over the source's allocator choice along with its bytes, so the heap flag
    // goes off.
    switched = general;
    EXPECT_FALSE(switched.HasFlag(CMidiMessage::kLongFromHeap));
    EXPECT_EQ(switched.GetLength(), 100);
    EXPECT_EQ(std::memcmp(switched.Bytes(), longer.data(), longer.size()), 0);

    // Assigning a short message gives up the long block.
    switched = CMidiMessage(0x00403C90u);
    EXPECT_EQ(switched.LongData(), nullptr);
    EXPECT_EQ(switched.GetLength(), 3);
}

TEST_F(MidiMessage, AttachedHeadersAreReferredToNeverFreed)
{
    uint8_t buffer[8] = {0xF0, 0x01, 0x02, 0xF7};
    SMidiHeader header;
    header.data = buffer;
    header.bufferLength = 8;
    header.bytesRecorded = 0;
    {
        // The header lives on the stack and is only pointed to, so it must outlive the message.
        // Later changes to bytesRecorded and flags show through at once.
        CMidiMessage message(&header);
        EXPECT_EQ(message.ShortValue(), CMidiMessage::kAttachedMarker);
        EXPECT_EQ(message.GetLength(), 8);  // bytes recorded 0: the buffer length
        header.bytesRecorded = 4;
        EXPECT_EQ(message.GetLength(), 4);
        EXPECT_FALSE(message.IsLongDone());
        header.flags = kMidiHeaderDone;
        EXPECT_TRUE(message.IsLongDone());

        CMidiMessage copy;
        copy = message;  // an owned copy of the bytes
        EXPECT_TRUE(copy.HasFlag(CMidiMessage::kOwnsLongData));
        EXPECT_NE(copy.LongData(), &header);
        // Only the 4 recorded bytes are copied, not the 8 of the buffer.
        EXPECT_EQ(copy.GetLength(), 4);
        EXPECT_EQ(copy.Bytes()[3], 0xF7);
    }
    EXPECT_EQ(buffer[3], 0xF7);  // untouched, not freed (ASan would see a bad free)
}

TEST_F(MidiMessage, FromHostEvents)
{
    VstMidiEvent midi{};
    midi.type = kHostMidiEventKind;
    midi.byteSize = sizeof midi;
    midi.deltaFrames = 17;
    // With no flags set the message comes out without kRealtime, although Clear() would turn that
    // flag on.
    midi.flags = 0;
    midi.noteLength = 480;
    midi.noteOffset = 3;
    midi.midiData[0] = 0x91;
    midi.midiData[1] = 0x40;
    midi.midiData[2] = 0x00;
    midi.detune = -12;
    midi.noteOffVelocity = 99;
    CMidiMessage fromMidi(reinterpret_cast<const VstEvent*>(&midi), true);
    // Velocity 0 is translated here too: the upper 0x40 is the default note-off velocity, the
    // lower one is the note. The event's noteOffVelocity of 99 is kept separately and does not
    // enter the packed value.
    EXPECT_EQ(fromMidi.ShortValue(), 0x00404081u);
    EXPECT_EQ(fromMidi.TimeStamp(), 17);
    EXPECT_EQ(fromMidi.NoteLength(), 480);
    EXPECT_EQ(fromMidi.NoteOffset(), 3);
    EXPECT_EQ(fromMidi.Detune(), -12);
    EXPECT_EQ(fromMidi.NoteOffVelocity(), 99);
    EXPECT_FALSE(fromMidi.HasFlag(CMidiMessage::kRealtime));
    EXPECT_TRUE(fromMidi.HasFlag(CMidiMessage::kSampleTimeStamp));

    const uint8_t dump[] = {0xF0, 0x43, 0x10, 0xF7};
    VstMidiSysexEvent sysex{};
    sysex.type = kHostSysexEventKind;
    sysex.deltaFrames = 5;
    sysex.dumpBytes = sizeof dump;
    sysex.dump = dump;
    CMidiMessage fromSysex(reinterpret_cast<const VstEvent*>(&sysex), false);
    EXPECT_EQ(fromSysex.GetLength(), 4);
    EXPECT_EQ(fromSysex.TimeStamp(), 5);
    EXPECT_TRUE(fromSysex.HasFlag(CMidiMessage::kSampleTimeStamp));

    VstEvent other{};
    // An event type that is not handled leaves the message as it was instead of clearing it.
    other.type = 4;
    CMidiMessage unchanged(0x00403C90u);
    unchanged.SetFromEvent(&other, true);
    EXPECT_EQ(unchanged.ShortValue(), 0x00403C90u);
}

// An output device that keeps the headers it was given until the test marks them done.
class FakeOutput : public IMidiOutHandle
{
public:
    void UnprepareHeader(SMidiHeader& header) override
    {
        // Clears only the prepared bit; the queue and done bits stay as they were.
        HeaderFlags(header).fetch_and(~kMidiHeaderPrepared);
        ++unprepared;
    }
    int unprepared = 0;
};

// Puts the header in the state of a send still in progress. The handle is set so that the block
// can later be unprepared with the right device. The returned pointer lets a test finish the
// header after the message is gone, and is valid only until the block is freed.
SMidiHeader* sendWithoutWaiting(CMidiMessage& message, FakeOutput& output)
{
    SMidiHeader* header = message.LongData();
    HeaderFlags(*header).fetch_or(kMidiHeaderPrepared | kMidiHeaderInQueue);
    message.SetOutputHandle(&output);
    return header;
}

TEST_F(MidiMessage, HeadersStillWithTheDriverWaitForThePendingList)
{
    // Declared before the messages because a waiting header still needs its device when it is
    // purged.
    FakeOutput output;
    const uint8_t sysex[] = {0xF0, 0x7D, 0x01, 0xF7};
    SMidiHeader* inFlight = nullptr;
    {
        CMidiMessage message(sysex, sizeof sysex, true);
        inFlight = sendWithoutWaiting(message, output);
        // Three bytes would fit into the block, so room is not the obstacle. The check fails only
        // if SetData succeeds in the same block; a refusal or a move to another block passes.
        EXPECT_FALSE(message.SetData(sysex, 3, true) &&
                     message.LongData() == inFlight);  // busy block not reused
    }
    // The message let go; the block waits for its driver.
    EXPECT_EQ(PurgeDoneHeaders(), 1);
    EXPECT_EQ(output.unprepared, 0);
    // The next purge releases the block, so inFlight must not be used after it.
    HeaderFlags(*inFlight).fetch_or(kMidiHeaderDone);
    EXPECT_EQ(PurgeDoneHeaders(), 0);
    EXPECT_EQ(output.unprepared, 1);

    // A header already done when the message lets go is freed at once.
    CMidiMessage done(sysex, sizeof sysex, false);
    SMidiHeader* header = sendWithoutWaiting(done, output);
    HeaderFlags(*header).fetch_or(kMidiHeaderDone);
    done.Clear();
    EXPECT_EQ(PurgeDoneHeaders(), 0);
}

TEST_F(MidiMessage, TheListHoldsTenTwentyFourHeadersAndDropsTheNext)
{
    FakeOutput output;
    const uint8_t sysex[] = {0xF0, 0x7D, 0x02, 0xF7};
    std::vector<SMidiHeader*> listed;
    // Each message is destroyed at the end of its pass with its header still queued, which adds
    // one entry to the list.
    for (int i = 0; i < kPendingUnprepareCapacity; ++i) {
        CMidiMessage message(sysex, sizeof sysex, true);
        listed.push_back(sendWithoutWaiting(message, output));
    }
    EXPECT_EQ(PurgeDoneHeaders(), kPendingUnprepareCapacity);

    SMidiHeader* dropped = nullptr;
    {
        CMidiMessage message(sysex, sizeof sysex, true);
        dropped = sendWithoutWaiting(message, output);
    }
    EXPECT_EQ(PurgeDoneHeaders(), kPendingUnprepareCapacity);
    // Writing to this header is valid because a dropped block is not freed either.
    HeaderFlags(*dropped).fetch_or(kMidiHeaderDone);
    EXPECT_EQ(PurgeDoneHeaders(), kPendingUnprepareCapacity);  // not listed: never unprepared here
    EXPECT_EQ(output.unprepared, 0);
    // The dropped block stays with its driver for good.
    if (__lsan_ignore_object != nullptr)
        __lsan_ignore_object(dropped);

    // Finishing some in the middle keeps the rest packed at the front.
    for (int i = 0; i < kPendingUnprepareCapacity; i += 2)
        HeaderFlags(*listed[i]).fetch_or(kMidiHeaderDone);
    // Even entries are done and released, so of 1024 headers 512 remain. From here on only the odd
    // pointers in listed may be used.
    EXPECT_EQ(PurgeDoneHeaders(), kPendingUnprepareCapacity / 2);
    for (int i = 1; i < kPendingUnprepareCapacity; i += 2)
        HeaderFlags(*listed[i]).fetch_or(kMidiHeaderDone);
    EXPECT_EQ(PurgeDoneHeaders(), 0);
    // Each listed header is unprepared exactly once, and the dropped one is not among them.
    EXPECT_EQ(output.unprepared, kPendingUnprepareCapacity);
}

}  // namespace
