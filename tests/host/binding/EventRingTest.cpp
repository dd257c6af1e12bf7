/*
 * Drives two fixed-size event rings through the life of a slot: Add copies an event into a free
 * slot, Collect fills the caller's list with pointers to waiting slots sorted by offset, and Free,
 * FreeListed or FreeAll gives slots back. Collected events still count as used, so a list has to
 * be freed before its slots can hold new events. The MIDI ring has a second pool for system
 * exclusive data and can refuse a dump while event slots remain. Each test builds its own ring, so
 * no state passes between tests.
 */
#include "host/binding/events/EventRing.h"
#include "host/midi/messages/MidiMessage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

VstMidiEvent Midi(int delta, uint8_t note)
{
    VstMidiEvent event{};
    event.type = kHostMidiEventKind;
    // The size leaves out the first 8 bytes of the structure, so it is smaller than sizeof; the
    // size test below expects 24 for a stored MIDI event.
    event.byteSize = sizeof(VstMidiEvent) - 8;
    event.deltaFrames = delta;
    event.midiData[0] = 0x90;
    event.midiData[1] = note;
    event.midiData[2] = 100;
    return event;
}

// Gives a view of the same memory, not a copy. With a temporary from Midi the pointer is good
// until the end of the full expression, which is enough because Add copies the event.
const VstEvent* AsEvent(const VstMidiEvent& event)
{
    return reinterpret_cast<const VstEvent*>(&event);
}

// Follows the list's pointers into the ring, so it has to run before the slots are freed and
// filled again.
std::vector<int> Notes(VstEvents* list)
{
    std::vector<int> notes;
    for (int i = 0; i < list->numEvents; ++i)
        notes.push_back(reinterpret_cast<VstMidiEvent*>(EventSlots(list)[i])->midiData[1]);
    return notes;
}

}  // namespace

TEST(EventRing, CollectsByOffsetKeepingTheOrderOfEqualOffsets)
{
    CVstEventRing ring(8);
    // Offsets 5, 3, 3, 1 go in with notes 1, 2, 3, 4. Sorting gives 4, 2, 3, 1: notes 2 and 3
    // share offset 3 and stay in the order they were added, which needs a stable sort.
    for (auto [delta, note] : {std::pair{5, 1}, {3, 2}, {3, 3}, {1, 4}})
        ASSERT_NE(ring.Add(AsEvent(Midi(delta, static_cast<uint8_t>(note)))), nullptr);
    VstEventsPtr list = NewVstEvents(8);
    ASSERT_TRUE(ring.Collect(list.get(), 8));
    EXPECT_EQ(Notes(list.get()), (std::vector<int>{4, 2, 3, 1}));
    EXPECT_TRUE(ring.FreeListed(list.get()));
    EXPECT_EQ(ring.UsedCount(), 0);
    EXPECT_EQ(ring.FreeCount(), 8);
}

TEST(EventRing, CollectWithAMaximumTakesTheOldestFirst)
{
    CVstEventRing ring(8);
    for (auto [delta, note] : {std::pair{9, 1}, {2, 2}, {7, 3}, {1, 4}, {0, 5}})
        ring.Add(AsEvent(Midi(delta, static_cast<uint8_t>(note))));
    VstEventsPtr list = NewVstEvents(8);
    // The maximum is applied by age before the sort. The two oldest are note 1 at offset 9 and
    // note 2 at offset 2, listed as 2, 1, although note 5 at offset 0 is earlier in time.
    ring.Collect(list.get(), 2);
    EXPECT_EQ(Notes(list.get()), (std::vector<int>{2, 1}));
    ring.FreeListed(list.get());
    // Collect starts the list afresh instead of appending, so the three remaining events are its
    // whole content.
    ring.Collect(list.get(), 8);
    EXPECT_EQ(Notes(list.get()), (std::vector<int>{5, 4, 3}));
}

TEST(EventRing, AFullRingRefusesAndReusesTheFreedSlot)
{
    CVstEventRing ring(3);
    VstEvent* slots[3];
    for (int i = 0; i < 3; ++i)
        slots[i] = ring.Add(AsEvent(Midi(i, 60)));
    EXPECT_EQ(ring.Add(AsEvent(Midi(0, 61))), nullptr);
    ASSERT_TRUE(ring.Free(slots[1]));
    EXPECT_FALSE(ring.Free(slots[1])) << "a slot not in use is refused";
    // The ring is full but for the slot just freed, so the new event can go nowhere else.
    EXPECT_EQ(ring.Add(AsEvent(Midi(0, 62))), slots[1]);

    VstMidiEvent foreign = Midi(0, 1);
    EXPECT_FALSE(ring.Free(AsEvent(foreign)));
    // An address inside the ring's storage is not enough: four bytes into slot 0 is not the start
    // of a slot, so it is refused like the foreign event above.
    EXPECT_FALSE(ring.Free(reinterpret_cast<const VstEvent*>(reinterpret_cast<const char*>(slots[0]) + 4)));
}

TEST(EventRing, StoresEachKindWithItsSize)
{
    CVstEventRing ring(4);
    VstMidiEvent wrongSize = Midi(0, 60);
    wrongSize.byteSize = 200;
    // The stored size follows from the event's type. The caller's 200 is replaced by 24 and does
    // not decide how much is copied.
    const VstEvent* midi = ring.Add(AsEvent(wrongSize));
    ASSERT_NE(midi, nullptr);
    EXPECT_EQ(midi->byteSize, 24);

    VstParameterChangeEvent change{};
    change.type = kHostParameterChangeKind;
    change.byteSize = 24;
    change.value = 0.75;
    change.id = 42;
    const auto* stored = reinterpret_cast<const VstParameterChangeEvent*>(
        ring.Add(reinterpret_cast<const VstEvent*>(&change)));
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->byteSize, 24);
    EXPECT_EQ(stored->value, 0.75);
    EXPECT_EQ(stored->id, 42u);
}

TEST(EventRing, FreeListedStopsAtAForeignPointer)
{
    CVstEventRing ring(4);
    VstEventsPtr list = NewVstEvents(4);
    ring.Add(AsEvent(Midi(0, 1)));
    ring.Add(AsEvent(Midi(1, 2)));
    ring.Collect(list.get(), 4);
    VstMidiEvent foreign = Midi(0, 9);
    // The list now holds one slot of the ring and one outside event. Freeing goes in list order,
    // so note 1 is released, the call stops at entry 1 and the slot of note 2 stays in use.
    EventSlots(list.get())[1] = const_cast<VstEvent*>(AsEvent(foreign));
    EXPECT_FALSE(ring.FreeListed(list.get()));
    EXPECT_EQ(ring.UsedCount(), 1) << "the entry before the foreign pointer was freed";
}

TEST(EventRing, FreeAllReturnsEverySlot)
{
    CVstEventRing ring(5);
    for (int i = 0; i < 4; ++i)
        ring.Add(AsEvent(Midi(i, 60)));
    ring.FreeAll();
    EXPECT_EQ(ring.FreeCount(), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_NE(ring.Add(AsEvent(Midi(i, 60))), nullptr);
}

TEST(MidiEventRing, CarriesASystemExclusiveDumpByCopy)
{
    // Four event slots and two message slots. A dump takes one of each, a short MIDI event takes
    // an event slot alone.
    CVstMidiEventRing ring(4, 2);
    std::vector<uint8_t> dump(300, 0x11);
    dump.front() = 0xF0;
    dump.back() = 0xF7;
    VstMidiSysexEvent sysex{};
    sysex.type = kHostSysexEventKind;
    sysex.byteSize = sizeof(VstMidiSysexEvent) - 8;
    sysex.dumpBytes = 300;
    sysex.dump = dump.data();
    const auto* stored =
        reinterpret_cast<const VstMidiSysexEvent*>(ring.Add(reinterpret_cast<const VstEvent*>(&sysex)));
    ASSERT_NE(stored, nullptr);
    dump.assign(300, 0);  // the ring keeps its own copy
    EXPECT_EQ(stored->dumpBytes, 300);
    EXPECT_EQ(stored->dump[0], 0xF0);
    EXPECT_EQ(stored->dump[299], 0xF7);
    EXPECT_EQ(ring.UsedCount(), 1);
    EXPECT_EQ(ring.FreeMessageCount(), 1);
    EXPECT_TRUE(ring.Free(reinterpret_cast<const VstEvent*>(stored)));
    EXPECT_EQ(ring.FreeMessageCount(), 2) << "freeing the event frees its message slot";

    std::vector<uint8_t> large(CVstMidiEventRing::kMessageBytes + 1, 0);
    sysex.dumpBytes = static_cast<int32_t>(large.size());
    sysex.dump = large.data();
    EXPECT_EQ(ring.Add(reinterpret_cast<const VstEvent*>(&sysex)), nullptr) << "larger than a slot's block";
    // A refused dump must not keep a message slot, or repeated refusals would use up the pool.
    EXPECT_EQ(ring.FreeMessageCount(), 2);
}

TEST(MidiEventRing, TakesOnlyMidiAndSystemExclusiveEvents)
{
    CVstMidiEventRing ring(4, 1);
    VstParameterChangeEvent change{};
    change.type = kHostParameterChangeKind;
    change.byteSize = 24;
    EXPECT_EQ(ring.Add(reinterpret_cast<const VstEvent*>(&change)), nullptr);
    EXPECT_NE(ring.Add(AsEvent(Midi(0, 60))), nullptr);
    // Indices run from 0 to 3 in a ring of four, so 4 is the first one past the end.
    EXPECT_EQ(ring.GetSlot(4), nullptr);
    EXPECT_NE(ring.GetSlot(3), nullptr);
}

TEST(MidiEventRing, AddsMessagesAsEvents)
{
    CVstMidiEventRing ring(4, 1);
    CMidiMessage note(0x91, 64, 100);
    // Without a sample time stamp the offset passed to AddMessage is used, here 12.
    const auto* event = reinterpret_cast<const VstMidiEvent*>(ring.AddMessage(note, 12));
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(event->deltaFrames, 12);
    EXPECT_EQ(event->flags, kHostEventRealtimeFlag);
    EXPECT_EQ(event->midiData[0], 0x91);
    EXPECT_EQ(event->midiData[1], 64);
    EXPECT_EQ(event->midiData[2], 100);

    note.SetFlag(CMidiMessage::kSampleTimeStamp, true);
    note.SetFlag(CMidiMessage::kRealtime, false);
    note.SetTimeStamp(33);
    // The message's own stamp of 33 now wins over the argument 12, and with the realtime flag
    // cleared the event's flags are 0.
    event = reinterpret_cast<const VstMidiEvent*>(ring.AddMessage(note, 12));
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(event->deltaFrames, 33);
    EXPECT_EQ(event->flags, 0);

    const uint8_t bytes[] = {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7};
    CMidiMessage sysex(bytes, 6, false);
    const auto* dump = reinterpret_cast<const VstMidiSysexEvent*>(ring.AddMessage(sysex, 5));
    ASSERT_NE(dump, nullptr);
    EXPECT_EQ(dump->type, kHostSysexEventKind);
    EXPECT_EQ(dump->dumpBytes, 6);
    EXPECT_EQ(std::memcmp(dump->dump, bytes, 6), 0);
    // Two notes and one dump fill three of the four event slots, so this refusal comes from the
    // single message slot being taken.
    EXPECT_EQ(ring.AddMessage(sysex, 5), nullptr) << "no message slot left";
}

// Messages whose offsets were taken from a clock keep their arrival order: an offset taken before
// the consumer's block began can be larger than those taken after it, and the later ones are
// raised to it, so a note's end never comes before its start. A sample-stamped message keeps its
// own offset. Once every waiting event is collected, offsets start again from the block's start,
// also for messages added while the collected list is still in use.
TEST(MidiEventRing, KeepingTheArrivalOrderRaisesLaterClockOffsetsUntilTheNextCollect)
{
    CVstMidiEventRing ring(8, 2);
    ring.KeepArrivalOrder();
    VstEventsPtr list = NewVstEvents(8);
    const auto add = [&](int offset, uint8_t note) {
        return ring.AddMessage(CMidiMessage(0x90, note, 100), offset) != nullptr;
    };
    const auto collected = [&] {
        std::vector<std::pair<int, int>> found;
        for (int i = 0; i < list->numEvents; ++i) {
            const auto* event = reinterpret_cast<const VstMidiEvent*>(EventSlots(list.get())[i]);
            found.emplace_back(event->midiData[1], event->deltaFrames);
        }
        return found;
    };
    using Found = std::vector<std::pair<int, int>>;
    // The highest offset so far acts as a floor: 200, 5, 0, 230, 7 become 200, 200, 200, 230, 230.
    for (auto [offset, note] : {std::pair{200, 1}, {5, 2}, {0, 3}, {230, 4}, {7, 5}})
        ASSERT_TRUE(add(offset, static_cast<uint8_t>(note)));
    CMidiMessage stamped(0x90, 6, 100);
    stamped.SetFlag(CMidiMessage::kSampleTimeStamp, true);
    stamped.SetTimeStamp(3);
    ASSERT_NE(ring.AddMessage(stamped, 0), nullptr);
    ASSERT_TRUE(ring.Collect(list.get(), 8));
    EXPECT_EQ(collected(), (Found{{6, 3}, {1, 200}, {2, 200}, {3, 200}, {4, 230}, {5, 230}}));

    // Added while the list is played: the next list's offsets.
    ASSERT_TRUE(add(12, 7));
    ASSERT_TRUE(ring.FreeListed(list.get()));
    // The collect above took everything and cleared the floor, so note 7 kept its 12. FreeListed
    // does not clear it again: offset 3 is raised to 12.
    ASSERT_TRUE(add(3, 8));
    ASSERT_TRUE(ring.Collect(list.get(), 8));
    EXPECT_EQ(collected(), (Found{{7, 12}, {8, 12}}));
    ASSERT_TRUE(ring.FreeListed(list.get()));

    // A collect that leaves messages waiting keeps their floor.
    for (auto [offset, note] : {std::pair{40, 9}, {2, 10}, {1, 11}})
        ASSERT_TRUE(add(offset, static_cast<uint8_t>(note)));
    // Takes notes 9 and 10 and leaves note 11 waiting at 40, so the floor of 40 stays and note 12,
    // added at 0, is raised to it.
    ASSERT_TRUE(ring.Collect(list.get(), 2));
    ASSERT_TRUE(ring.FreeListed(list.get()));
    ASSERT_TRUE(add(0, 12));
    ASSERT_TRUE(ring.Collect(list.get(), 8));
    EXPECT_EQ(collected(), (Found{{11, 40}, {12, 40}}));
}
