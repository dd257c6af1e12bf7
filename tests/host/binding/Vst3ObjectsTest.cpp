/*
 * Exercises the host-side objects a VST3 plug-in is handed (messages, streams, connection points,
 * parameter changes, event lists and context menus) by calling them directly, with no module
 * loaded. The tests pin down the result codes and edge cases a plug-in can observe: wrong types,
 * short buffers, full rings, and indexes past the end. Parameter changes and events come in an
 * input form, which the host fills and the plug-in reads, and an output form, which the plug-in
 * fills and the host collects and then frees. Reference counts are checked where an object holds
 * on to another.
 */
#include "BindingFixture.h"
#include "host/binding/PlugInHost.h"
#include "host/binding/vst3/MemBStream.h"
#include "host/binding/vst3/Vst3ConnPt.h"
#include "host/binding/vst3/Vst3Message.h"
#include "host/binding/vst3/Vst3Midi.h"
#include "host/binding/vst3/Vst3Parms.h"
#include "host/binding/vst3/Vst3PlugIn.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace vst3;

namespace {

// Takes over the reference a new object starts with instead of adding one, so the object goes away
// with the pointer and reference counts in the tests start at 1.
template <class T>
IPtr<T> Make(T* object)
{
    return IPtr<T>::adopt(object);
}

}  // namespace

// An integer widens to a float on reading, but a float is never cut down to an integer: that read
// fails with the same code as a missing name.
TEST(Vst3Message, IntegersReadAsFloatsButNotTheOtherWay)
{
    auto message = Make(new CMessage(nullptr));
    IAttributeList* attributes = message->getAttributes();
    attributes->setInt("n", 7);
    double number = 0;
    EXPECT_EQ(attributes->getFloat("n", number), kResultOk);
    EXPECT_EQ(number, 7.0);
    attributes->setFloat("f", 0.5);
    int64 integer = 0;
    EXPECT_EQ(attributes->getInt("f", integer), kInvalidArgument);
    EXPECT_EQ(attributes->getInt("missing", integer), kInvalidArgument);
    attributes->setFloat("n", 1.5);
    EXPECT_EQ(attributes->getInt("n", integer), kInvalidArgument) << "setting again replaces the type";
}

// Buffer sizes are in bytes, not characters. Four bytes hold two characters of "abc" and leave no
// room for a terminator, yet the read still succeeds, so a caller with a short buffer must not
// expect a terminated string.
TEST(Vst3Message, StringsKeepTheirTerminatorAndAreCutAtTheBufferSize)
{
    auto message = Make(new CMessage(nullptr));
    message->setString("s", u"abc");
    TChar small[2] = {u'x', u'x'};
    ASSERT_EQ(message->getString("s", small, 4), kResultOk);
    EXPECT_EQ(small[0], u'a');
    EXPECT_EQ(small[1], u'b');
    TChar large[128];
    // The fill makes any write past the copied string visible: "abc" with its terminator takes 8
    // bytes, elements 0 to 3, so element 4 must still be 0xFFFF.
    std::memset(large, 0xFF, sizeof(large));
    ASSERT_EQ(message->getString("s", large, 256), kResultOk);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(large)), u"abc");
    EXPECT_EQ(large[4], 0xFFFF) << "8 bytes copied, nothing more";
    // A null string is accepted and reads back as an empty one, not as a missing attribute.
    message->setString("null", nullptr);
    ASSERT_EQ(message->getString("null", large, 256), kResultOk);
    EXPECT_EQ(large[0], 0);
}

// A size of zero is refused even with a valid pointer, and the refused call leaves no entry behind
// under that name. The same name can still be set properly afterwards.
TEST(Vst3Message, EmptyBinaryStoresNothingReadable)
{
    auto message = Make(new CMessage(nullptr));
    const void* data = nullptr;
    uint32 size = 0;
    EXPECT_NE(message->setBinary("b", "x", 0), kResultOk);
    EXPECT_EQ(message->getBinary("b", data, size), kInvalidArgument);
    const unsigned char bytes[3] = {1, 2, 3};
    ASSERT_EQ(message->setBinary("b", bytes, 3), kResultOk);
    ASSERT_EQ(message->getBinary("b", data, size), kResultOk);
    EXPECT_EQ(size, 3u);
    EXPECT_EQ(std::memcmp(data, bytes, 3), 0);
    message->setMessageID("Hello");
    EXPECT_STREQ(message->getMessageID(), "Hello");
}

// A dry-run stream moves its position without keeping bytes, which lets a caller measure data
// before storing it: writes of 10 and 20 leave the position at 30 and the size at 0.
TEST(Vst3MemBStream, DryRunCountsAndSeeksClamp)
{
    auto dry = Make(new CMemBStream(nullptr, true));
    char bytes[20] = {};
    int32 written = 0;
    dry->write(bytes, 10, &written);
    dry->write(bytes, 20, &written);
    int64 position = 0;
    dry->tell(&position);
    EXPECT_EQ(position, 30);
    EXPECT_EQ(dry->GetSize(), 0u);

    auto stream = Make(new CMemBStream);
    stream->write(bytes, 12, &written);
    int64 result = 0;
    // Seeks outside the data stop at its ends, so with 12 bytes stored, -5 from the start gives 0
    // and 10 past the end gives 12.
    stream->seek(-5, IBStream::kIBSeekSet, &result);
    EXPECT_EQ(result, 0);
    stream->seek(10, IBStream::kIBSeekEnd, &result);
    EXPECT_EQ(result, 12);
    // Adding this offset to position 12 would overflow a 64-bit integer, so the clamp has to work
    // without forming that sum.
    stream->seek(INT64_MAX, IBStream::kIBSeekCur, &result);
    EXPECT_EQ(result, 12);
    int32 read = -1;
    EXPECT_EQ(stream->read(bytes, 4, &read), kOutOfMemory) << "nothing left to read";
    EXPECT_EQ(read, 0);
    stream->seek(10, IBStream::kIBSeekSet, &result);
    // A read that gets some bytes counts as a success: from position 10 of 12, asking for 4
    // returns 2. A caller must look at the count and not just the result code.
    EXPECT_EQ(stream->read(bytes, 4, &read), kResultOk);
    EXPECT_EQ(read, 2);
    EXPECT_EQ(stream->write(nullptr, 4, &written), kInvalidArgument);
}

// A connection point holds one peer at a time. A second connect and a disconnect naming the wrong
// peer both answer kResultFalse and leave the first connection in place, which the last disconnect
// confirms.
TEST(Vst3ConnPt, ConnectsOncePerPeerAndNotifiesOnlyWhenConnected)
{
    auto proxy = Make(new CVST3ConnPt(nullptr));
    auto first = Make(new CVST3ConnPt(nullptr));
    auto second = Make(new CVST3ConnPt(nullptr));
    EXPECT_EQ(proxy->connect(nullptr), kInvalidArgument);
    EXPECT_EQ(proxy->connect(first.get()), kResultOk);
    EXPECT_EQ(proxy->connect(second.get()), kResultFalse);
    EXPECT_EQ(proxy->GetPeer(), first.get());
    EXPECT_EQ(proxy->disconnect(second.get()), kResultFalse);
    auto message = Make(new CMessage(nullptr));
    // This point was offered as a peer but never accepted, so it has nobody to pass the message
    // to.
    EXPECT_EQ(second->notify(message.get()), kInvalidArgument);
    EXPECT_EQ(proxy->disconnect(first.get()), kResultOk);
}

// Parameter 7 changes twice and so appears as two queues of one point each, with parameter 9
// between them. The plug-in thus sees the changes in time order across all parameters: offsets 10,
// 20, 30, though they were added as 30, 10, 20.
TEST(Vst3Parms, InputChangesShowOneQueuePerChangeInOffsetOrder)
{
    auto changes = Make(new CVST3Parms(nullptr, true));
    changes->AddChange(7, 30, 0.3);
    changes->AddChange(7, 10, 0.1);
    changes->AddChange(9, 20, 0.2);
    ASSERT_EQ(changes->Collect(), 3);
    ASSERT_EQ(changes->getParameterCount(), 3);
    const std::pair<ParamID, int32> expected[] = {{7, 10}, {9, 20}, {7, 30}};
    for (int i = 0; i < 3; ++i) {
        IParamValueQueue* queue = changes->getParameterData(i);
        ASSERT_NE(queue, nullptr);
        EXPECT_EQ(queue->getParameterId(), expected[i].first);
        EXPECT_EQ(queue->getPointCount(), 1);
        int32 offset = -1;
        ParamValue value = -1;
        EXPECT_EQ(queue->getPoint(0, offset, value), kResultOk);
        EXPECT_EQ(offset, expected[i].second);
    }
    EXPECT_EQ(changes->getParameterData(3), nullptr);
    int32 index = 0;
    // An input list is read-only for the plug-in: it can neither open a queue nor add a point.
    EXPECT_EQ(changes->addParameterData(5, index), nullptr);
    EXPECT_EQ(changes->addPoint(0, 0.5, index), kInvalidArgument);
    changes->FreeCollected();
    EXPECT_EQ(changes->Waiting(), 0);
}

// Points added through a queue land in a ring of kCapacity entries, each with the queue's
// parameter id. When the ring is full, the new point is refused and the stored ones are kept.
TEST(Vst3Parms, OutputChangesFillTheRingUntilItIsFull)
{
    auto changes = Make(new CVST3Parms(nullptr, false));
    int32 index = -1;
    IParamValueQueue* queue = changes->addParameterData(12, index);
    ASSERT_NE(queue, nullptr);
    EXPECT_EQ(index, 0);
    for (int i = 0; i < CVST3Parms::kCapacity; ++i)
        ASSERT_EQ(queue->addPoint(i, 0.5, index), kResultOk);
    EXPECT_EQ(queue->addPoint(0, 0.5, index), kOutOfMemory);
    // Collected entries stay readable until FreeCollected, so the first one is checked before that
    // call.
    changes->Collect();
    const VstParameterChangeEvent* first = changes->GetCollected(0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->id, 12u);
    changes->FreeCollected();
}

namespace {

// Builds a short MIDI event at offset 0. The byte size leaves out the first 8 bytes, as the host
// event format counts it.
VstMidiEvent Note(uint8_t status, uint8_t key, uint8_t velocity)
{
    VstMidiEvent event{};
    event.type = kHostMidiEventKind;
    event.byteSize = sizeof(VstMidiEvent) - 8;
    event.midiData[0] = status;
    event.midiData[1] = key;
    event.midiData[2] = velocity;
    return event;
}

}  // namespace

// The low byte of the id 0x103C is the key, 60. The note-off at index 1 picks up the id its
// note-on was given; the velocity-0 note-on at index 2 finds no sounding note left and gets -1.
// The controller message travels as a data event of its three raw bytes.
TEST(Vst3Midi, NotesCarryTheEnginesIdsUntilTheirNoteOff)
{
    CPlugInHost engine;
    CVST3PlugIn plugIn(&engine);
    auto events = Make(new CVST3Midi(&plugIn, true));
    VstMidiEvent notes[] = {Note(0x90, 60, 100), Note(0x80, 60, 0), Note(0x90, 60, 0), Note(0xB0, 7, 9)};
    // The list stores pointers into the notes array, so the array must stay alive for as long as
    // the list is read.
    VstEventsPtr list = NewVstEvents(4);
    for (int i = 0; i < 4; ++i)
        EventSlots(list.get())[i] = reinterpret_cast<VstEvent*>(&notes[i]);
    events->SetList(list.get());
    ASSERT_EQ(events->getEventCount(), 4);
    Event e{};
    ASSERT_EQ(events->getEvent(0, e), kResultOk);
    EXPECT_EQ(e.type, Event::kNoteOnEvent);
    EXPECT_EQ(e.noteOn.noteId, 0x103C);
    EXPECT_FLOAT_EQ(e.noteOn.velocity, 100 / 127.0f);
    ASSERT_EQ(events->getEvent(1, e), kResultOk);
    EXPECT_EQ(e.type, Event::kNoteOffEvent);
    EXPECT_EQ(e.noteOff.noteId, 0x103C);
    ASSERT_EQ(events->getEvent(2, e), kResultOk);
    EXPECT_EQ(e.type, Event::kNoteOffEvent) << "a note-on of velocity 0 ends the note";
    EXPECT_EQ(e.noteOff.noteId, -1);
    ASSERT_EQ(events->getEvent(3, e), kResultOk);
    EXPECT_EQ(e.type, Event::kDataEvent);
    EXPECT_EQ(e.data.size, 3u);
    EXPECT_EQ(events->getEvent(4, e), kInvalidArgument);
    EXPECT_EQ(events->addEvent(e), kInvalidArgument);
}

// A plug-in may read the list ahead and read an event again (to pair a note-on with a note-off of
// the same block): every reading gives the same ids, those the notes took in the list's order.
TEST(Vst3Midi, ReadingTheListAheadAndAgainKeepsEachNotesId)
{
    CPlugInHost engine;
    CVST3PlugIn plugIn(&engine);
    auto events = Make(new CVST3Midi(&plugIn, true));
    VstMidiEvent notes[] = {Note(0x90, 60, 100), Note(0xA0, 60, 50), Note(0x80, 60, 0), Note(0x90, 60, 90),
                            Note(0x80, 60, 0)};
    VstEventsPtr list = NewVstEvents(5);
    for (int i = 0; i < 5; ++i)
        EventSlots(list.get())[i] = reinterpret_cast<VstEvent*>(&notes[i]);
    // The event's payload is a union, so the id has to be read from the member that matches the
    // type; whatever is not a note-on or note-off here is the key pressure event.
    const auto idOf = [&](int index) {
        Event e{};
        EXPECT_EQ(events->getEvent(index, e), kResultOk);
        return e.type == Event::kNoteOnEvent    ? e.noteOn.noteId
               : e.type == Event::kNoteOffEvent ? e.noteOff.noteId
                                                : e.polyPressure.noteId;
    };
    events->SetList(list.get());
    // The first note's end read before its start, then everything twice in order.
    const int firstEnd = idOf(2);
    // Braced initialisers run from left to right, so these calls read the events in list order.
    const std::vector<int> once{idOf(0), idOf(1), idOf(2), idOf(3), idOf(4)};
    const std::vector<int> twice{idOf(0), idOf(1), idOf(2), idOf(3), idOf(4)};
    EXPECT_NE(once[0], -1);
    // The pressure and the note-off share the first note's id, and the last event shares that of
    // the second note-on.
    EXPECT_EQ(once, (std::vector<int>{once[0], once[0], once[0], once[3], once[3]}));
    EXPECT_EQ(twice, once);
    EXPECT_EQ(firstEnd, once[0]);
    EXPECT_EQ(events->NoteId(0, 60), -1) << "both notes ended";
    // The list is declared after the event object and so is destroyed first; detaching it keeps
    // the object from pointing at freed memory.
    events->SetList(nullptr);
}

// A controller event becomes a MIDI message with the channel in the low half of the status byte:
// controller 7 on channel 2 with value 100 gives B2 07 64. Longer data needs one of
// kOutputMessages separate slots, which can run out on their own.
TEST(Vst3Midi, OutputEventsBecomeHostEvents)
{
    CPlugInHost engine;
    CVST3PlugIn plugIn(&engine);
    auto events = Make(new CVST3Midi(&plugIn, false));
    Event cc{};
    cc.type = Event::kLegacyMIDICCOutEvent;
    cc.sampleOffset = 5;
    cc.midiCCOut.controlNumber = 7;
    cc.midiCCOut.channel = 2;
    cc.midiCCOut.value = 100;
    ASSERT_EQ(events->addEvent(cc), kResultOk);
    VstEventsPtr list = NewVstEvents(CVST3Midi::kOutputEvents);
    ASSERT_TRUE(events->Ring().Collect(list.get(), CVST3Midi::kOutputEvents));
    const auto* midi = reinterpret_cast<const VstMidiEvent*>(EventSlots(list.get())[0]);
    EXPECT_EQ(midi->midiData[0], 0xB2);
    EXPECT_EQ(midi->midiData[1], 0x07);
    EXPECT_EQ(midi->midiData[2], 0x64);
    EXPECT_EQ(midi->deltaFrames, 5);
    // The events are handed back once their bytes have been checked, as the list points at the
    // ring's entries.
    events->Ring().FreeListed(list.get());

    const uint8 bytes[10] = {0xF0, 1, 2, 3, 4, 5, 6, 7, 8, 0xF7};
    Event sysex{};
    sysex.type = Event::kDataEvent;
    sysex.data.type = DataEvent::kMidiSysEx;
    sysex.data.size = 10;
    sysex.data.bytes = bytes;
    for (int i = 0; i < CVST3Midi::kOutputMessages; ++i)
        ASSERT_EQ(events->addEvent(sysex), kResultOk);
    EXPECT_EQ(events->addEvent(sysex), kOutOfMemory) << "every message slot is taken";

    // With the message slots full, a note expression is refused for lack of room, while a chord
    // event is turned down as a kind that is not supported.
    Event expression{};
    expression.type = Event::kNoteExpressionValueEvent;
    EXPECT_EQ(events->addEvent(expression), kOutOfMemory);
    Event chord{};
    chord.type = Event::kChordEvent;
    EXPECT_EQ(events->addEvent(chord), kNotImplemented);
}

namespace {

// Keeps the tag of the last item run; -1 means none was. Its inherited reference count shows
// whether a menu still holds it.
class CountingTarget : public ImplementsInterfaces<IContextMenuTarget>
{
public:
    tresult executeMenuItem(int32 tag) override
    {
        executed = tag;
        return kResultOk;
    }
    int32 executed = -1;
};

// The item starts zeroed and the name is copied without its terminator, so the zeros behind it end
// the string. The name must therefore be shorter than the item's name field.
IContextMenuItem MenuItem(const char16_t* name, int32 tag)
{
    IContextMenuItem item{};
    std::char_traits<char16_t>::copy(reinterpret_cast<char16_t*>(item.name), name,
                                     std::char_traits<char16_t>::length(name));
    item.tag = tag;
    return item;
}

}  // namespace

// Building the menu already asks the interface for the host's own items. Nine items fit the first
// ten places and the tenth doubles the list to 20, so one place is kept free.
TEST(Vst3ContextMenu, GrowsByTenAndRemovesTheLaterOfTwoTags)
{
    bindingtest::RecordingPlugIF plugIF;
    auto menu = Make(new CVST3ContextMenu(&plugIF, nullptr, nullptr));
    EXPECT_EQ(plugIF.calls, std::vector<std::string>{"host items -1"});
    EXPECT_EQ(menu->GetCapacity(), 10);
    auto target = Make(new CountingTarget);
    for (int32 tag = 0; tag < 9; ++tag)
        ASSERT_EQ(menu->addItem(MenuItem(u"Item", tag), nullptr), kResultOk);
    EXPECT_EQ(menu->GetCapacity(), 10);
    ASSERT_EQ(menu->addItem(MenuItem(u"Größe", 5), target.get()), kResultOk);
    EXPECT_EQ(menu->GetCapacity(), 20) << "the tenth item grows the list";
    // One reference is the test's own and the other the menu's.
    EXPECT_EQ(target->referenceCount(), 2u);

    IContextMenuItem read{};
    IContextMenuTarget* readTarget = nullptr;
    // Reading an item leaves the target's count unchanged, so the caller has nothing to release;
    // the later check for a count of 1 depends on this.
    ASSERT_EQ(menu->getItem(9, read, &readTarget), kResultOk);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(read.name)), u"Größe");
    EXPECT_EQ(readTarget, target.get());
    EXPECT_EQ(menu->getItem(10, read, &readTarget), kInvalidArgument);

    // Items are matched by tag alone, as the empty name and null target show. Tag 5 sits at
    // indexes 5 and 9, and the one at 9 goes.
    ASSERT_EQ(menu->removeItem(MenuItem(u"", 5), nullptr), kResultOk);
    EXPECT_EQ(menu->getItemCount(), 9);
    EXPECT_EQ(target->referenceCount(), 1u) << "the removed item gave its target back";
    ASSERT_EQ(menu->getItem(5, read, &readTarget), kResultOk);
    EXPECT_EQ(read.tag, 5) << "the earlier item of the tag stays";
    EXPECT_EQ(menu->removeItem(MenuItem(u"", 77), nullptr), kInvalidArgument);
}

// The inner block ends the menu's life before the target's count is checked.
TEST(Vst3ContextMenu, PopupAsksTheInterfaceWhichRunsTheChosenItem)
{
    bindingtest::RecordingPlugIF plugIF;
    auto target = Make(new CountingTarget);
    {
        auto menu = Make(new CVST350ContextMenu(&plugIF, nullptr, nullptr));
        void* face = nullptr;
        ASSERT_EQ(menu->queryInterface(IContextMenu350::iid.data(), &face), kResultOk);
        // The query added a reference, which must be released or the menu would outlive the block
        // and keep its target.
        static_cast<FUnknown*>(face)->release();
        menu->addItem(MenuItem(u"Learn", 42), target.get());
        // The call goes to the interface with the position, and the chosen item's target has
        // already run when it returns.
        EXPECT_EQ(menu->popup(10, 20), kResultOk);
        EXPECT_EQ(target->executed, 42);
    }
    EXPECT_EQ(target->referenceCount(), 1u) << "the released menu gives every target back";
    EXPECT_EQ(plugIF.calls.back(), "popup 10,20");
}
