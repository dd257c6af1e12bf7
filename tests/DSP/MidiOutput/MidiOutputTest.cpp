// The engine's plain and MPE MIDI output: note ids, member channels, per-note expression as
// channel messages, the MPE configuration and what a full record list does.
#include "source/DSP/MidiOutput/MidiNoteOutput.h"
#include "source/DSP/MidiOutput/MpeNoteOutput.h"

#include "sdk/vst3/hostprocessdata.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

using namespace vst3;

namespace {

Event note(uint16_t type, int16_t channel, int16_t pitch, int32_t noteId, uint16_t flags = 0x8000,
           double position = 0.0)
{
    Event e;
    std::memset(&e, 0, sizeof e);
    e.type = type;
    e.flags = flags;
    e.ppqPosition = position;
    if (type == Event::kNoteOnEvent)
        e.noteOn = {channel, pitch, 0.0f, 0.8f, 0, noteId};
    else
        e.noteOff = {channel, pitch, 0.5f, noteId, 0.0f};
    return e;
}

Event expression(NoteExpressionTypeID type, int32_t noteId, double value, uint16_t flags = 0xC000)
{
    Event e;
    std::memset(&e, 0, sizeof e);
    e.type = Event::kNoteExpressionValueEvent;
    e.flags = flags;
    e.noteExpressionValue = {type, noteId, value};
    return e;
}

Event polyPressure(int16_t channel, int16_t pitch, float pressure, int32_t noteId, uint16_t flags)
{
    Event e;
    std::memset(&e, 0, sizeof e);
    e.type = Event::kPolyPressureEvent;
    e.flags = flags;
    e.polyPressure = {channel, pitch, pressure, noteId};
    return e;
}

class Output : public ::testing::Test
{
protected:
    std::vector<Event> take()
    {
        std::vector<Event> out;
        for (int32 i = 0; i < list->getEventCount(); ++i) {
            Event e;
            list->getEvent(i, e);
            EXPECT_EQ(e.flags & 0xC000, 0) << "event " << i;
            out.push_back(e);
        }
        list = IPtr<EventList>::adopt(new EventList(4096));
        return out;
    }
    // Sends and answers what reached the host.
    template <class Path>
    std::vector<Event> send(Path& path, Event e)
    {
        path.send(e, list.get());
        return take();
    }

    IPtr<EventList> list = IPtr<EventList>::adopt(new EventList(4096));
};

struct Controller
{
    int32_t channel, number, value, value2;
};

Controller controllerOf(const Event& e)
{
    EXPECT_EQ(e.type, Event::kLegacyMIDICCOutEvent);
    return {e.midiCCOut.channel, e.midiCCOut.controlNumber, e.midiCCOut.value, e.midiCCOut.value2};
}

}  // namespace

TEST_F(Output, PlainPathGivesItsOwnNoteIds)
{
    MidiNoteOutput out;
    std::vector<Event> sent = send(out, note(Event::kNoteOnEvent, 0, 60, 5));
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].noteOn.noteId, 0);
    sent = send(out, note(Event::kNoteOnEvent, 0, 62, -1));
    EXPECT_EQ(sent[0].noteOn.noteId, 1);
    sent = send(out, note(Event::kNoteOnEvent, 0, 62, -1));  // the same key again
    EXPECT_EQ(sent[0].noteOn.noteId, 2);

    // A pressure without id goes once per note of its key; one with id takes the note's id.
    sent = send(out, polyPressure(0, 62, 0.5f, -1, 0x4001));
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].polyPressure.noteId, 1);
    EXPECT_EQ(sent[1].polyPressure.noteId, 2);
    EXPECT_EQ(sent[0].flags, 0);  // made inside: the live flag goes
    sent = send(out, expression(2, 5, 0.7));
    EXPECT_EQ(sent[0].noteExpressionValue.noteId, 0);

    sent = send(out, note(Event::kNoteOffEvent, 0, 60, 5));
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].noteOff.noteId, 0);
    sent = send(out, note(Event::kNoteOffEvent, 0, 62, -1));
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].noteOff.noteId, 1);
    EXPECT_EQ(sent[1].noteOff.noteId, 2);
    // Nothing to end: no note-off leaves without its note-on, with or without an id, and none
    // leaves twice.
    EXPECT_TRUE(send(out, note(Event::kNoteOffEvent, 0, 64, -1)).empty());
    EXPECT_TRUE(send(out, note(Event::kNoteOffEvent, 0, 64, 9)).empty());
    EXPECT_TRUE(send(out, note(Event::kNoteOffEvent, 0, 60, 5)).empty());

    // Records stay until the voice has ended too.
    EXPECT_EQ(out.notesWithId().size(), 1u);
    EXPECT_EQ(out.notesWithoutId().size(), 2u);
    out.voiceEnded(0, 60, 5);
    out.voiceEnded(0, 62, -1);
    EXPECT_TRUE(out.notesWithId().empty());
    EXPECT_TRUE(out.notesWithoutId().empty());

    // Without a host list nothing is sent or kept.
    Event on = note(Event::kNoteOnEvent, 0, 60, 5);
    out.send(on, nullptr);
    EXPECT_TRUE(out.notesWithId().empty());
}

TEST_F(Output, FullListsNeverLeaveAHangingNote)
{
    MidiNoteOutput out;
    for (int16_t i = 0; i < 128; ++i)
        send(out, note(Event::kNoteOnEvent, 0, static_cast<int16_t>(i % 128), -1));
    // Every note still waits for its note-off: the oldest is ended first.
    std::vector<Event> sent = send(out, note(Event::kNoteOnEvent, 1, 70, -1));
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].type, Event::kNoteOffEvent);
    EXPECT_EQ(sent[0].noteOff.pitch, 0);
    EXPECT_EQ(sent[0].noteOff.noteId, 0);
    EXPECT_EQ(out.notesWithoutId().size(), MidiNoteOutput::kCapacity);
    // A record whose note-off was sent (its voice still sounding) gives way silently.
    send(out, note(Event::kNoteOffEvent, 0, 5, -1));
    sent = send(out, note(Event::kNoteOnEvent, 1, 71, -1));
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].type, Event::kNoteOnEvent);

    out.flush(4.0, list.get());
    sent = take();
    EXPECT_EQ(sent.size(), MidiNoteOutput::kCapacity);
    EXPECT_EQ(sent[0].ppqPosition, 4.0);
    EXPECT_FLOAT_EQ(sent[0].noteOff.velocity, 64.0f / 127.0f);
    EXPECT_TRUE(out.notesWithoutId().empty());
}

TEST_F(Output, MpeChannelsFollowNotesAndReleases)
{
    MpeNoteOutput out(false);
    std::vector<int32_t> channels;
    for (int16_t pitch : {60, 62, 64}) {
        const std::vector<Event> sent = send(out, note(Event::kNoteOnEvent, 0, pitch, pitch));
        ASSERT_EQ(sent.size(), 4u);
        // Neutral values stated before the note: bend 8192, brightness 0 (64 when bidirectional), pressure 0.
        const Controller bend = controllerOf(sent[0]);
        EXPECT_EQ(bend.number, 129);
        EXPECT_EQ(bend.value, 0);
        EXPECT_EQ(bend.value2, 64);
        EXPECT_EQ(controllerOf(sent[1]).number, 74);
        EXPECT_EQ(controllerOf(sent[1]).value, 0);
        EXPECT_EQ(controllerOf(sent[2]).number, 128);
        EXPECT_EQ(controllerOf(sent[2]).value, 0);
        EXPECT_EQ(sent[3].noteOn.noteId, -1);
        channels.push_back(sent[3].noteOn.channel);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(sent[static_cast<size_t>(i)].midiCCOut.channel, sent[3].noteOn.channel);
    }
    EXPECT_EQ(channels, (std::vector<int32_t>{1, 2, 3}));
    std::vector<Event> sent = send(out, note(Event::kNoteOffEvent, 0, 62, 62, 0x8000, 2.0));
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].noteOff.channel, 2);
    EXPECT_EQ(out.memberChannel(2).lastReleasePosition, 2.0);
    sent = send(out, note(Event::kNoteOnEvent, 0, 65, 65));
    EXPECT_EQ(sent.back().noteOn.channel, 4);

    // Shifts move known release positions only.
    out.shiftReleasePositions(-1.5);
    EXPECT_EQ(out.memberChannel(2).lastReleasePosition, 0.5);
    EXPECT_EQ(out.memberChannel(9).lastReleasePosition, -std::numeric_limits<double>::infinity());

    // A note-off without id ends every note of its key, whatever the member channel.
    send(out, note(Event::kNoteOnEvent, 3, 70, -1));
    send(out, note(Event::kNoteOnEvent, 3, 70, -1));
    sent = send(out, note(Event::kNoteOffEvent, 3, 70, -1));
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_NE(sent[0].noteOff.channel, sent[1].noteOff.channel);

    out.reset(8.0, list.get());
    sent = take();
    ASSERT_EQ(sent.size(), 3u);  // 60, 64 and 65 were still on
    EXPECT_EQ(sent[0].noteOff.channel, 1);
    EXPECT_EQ(out.memberChannel(2).lastReleasePosition, -std::numeric_limits<double>::infinity());
    EXPECT_EQ(send(out, note(Event::kNoteOnEvent, 0, 60, 1)).back().noteOn.channel, 1);
}

TEST_F(Output, MpeExpressionBecomesChannelMessages)
{
    MpeNoteOutput out(true);
    std::vector<Event> sent = send(out, note(Event::kNoteOnEvent, 0, 60, 7));
    EXPECT_EQ(controllerOf(sent[1]).value, 64);  // bidirectional brightness is centred
    struct Case
    {
        Event event;
        size_t sent;
        int32_t number, value, value2;
    };
    const std::vector<Case> cases{
        {expression(2, 7, 1.0), 1, 129, 127, 127},
        {expression(5, 7, 0.5), 1, 74, 64, 0},
        {polyPressure(0, 60, 1.0f, 7, 0xC000), 1, 128, 127, 0},
        {expression(2, 99, 0.2), 0, 0, 0, 0},  // no such note
        {expression(4, 7, 0.2), 0, 0, 0, 0},   // other expressions send nothing
        {polyPressure(0, 61, 0.5f, 0, 0x8000), 1, 131, 61, 64},
    };
    for (const Case& c : cases) {
        sent = send(out, c.event);
        ASSERT_EQ(sent.size(), c.sent);
        if (c.sent == 0)
            continue;
        const Controller cc = controllerOf(sent[0]);
        EXPECT_EQ(cc.number, c.number);
        EXPECT_EQ(cc.value, c.value);
        EXPECT_EQ(cc.value2, c.value2);
        EXPECT_EQ(cc.channel, c.number == 131 ? 0 : 1);
    }
    EXPECT_TRUE(out.memberChannel(1).hasExpression);
    // Volume and pan pass unchanged.
    sent = send(out, expression(0, 7, 0.3));
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].type, Event::kNoteExpressionValueEvent);

    // With a note on every member channel, the next one avoids the channel that carries
    // expression, and states the start values there first.
    for (int16_t p = 0; p < 14; ++p)
        send(out, note(Event::kNoteOnEvent, 0, static_cast<int16_t>(40 + p), 100 + p));
    out.setNoteStartValues(0.75, 0.5, 0.0);
    sent = send(out, note(Event::kNoteOnEvent, 0, 62, 8));
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(sent[3].noteOn.channel, 2);
    EXPECT_EQ(controllerOf(sent[0]).value2, 95);
    EXPECT_FALSE(out.memberChannel(2).hasExpression);
}

TEST_F(Output, MpeConfigurationMessages)
{
    struct Case
    {
        bool enabled;
        int32_t range;
        size_t count;
        int32_t zoneSize;
    };
    for (const Case& c : {Case{true, 48, 8, 15}, Case{true, 24, 68, 15}, Case{false, 24, 8, 0}}) {
        sendMpeConfiguration(c.enabled, c.range, 2.5, list.get());
        const std::vector<Event> sent = take();
        ASSERT_EQ(sent.size(), c.count);
        const std::vector<Controller> zone{{0, 121, 0, 0},        {0, 100, 6, 0},  {0, 101, 0, 0},
                                           {0, 6, c.zoneSize, 0}, {15, 121, 0, 0}, {15, 100, 6, 0},
                                           {15, 101, 0, 0},       {15, 6, 0, 0}};
        for (size_t i = 0; i < zone.size(); ++i) {
            const Controller cc = controllerOf(sent[i]);
            EXPECT_EQ(cc.channel, zone[i].channel);
            EXPECT_EQ(cc.number, zone[i].number);
            EXPECT_EQ(cc.value, zone[i].value);
            EXPECT_EQ(sent[i].ppqPosition, 2.5);
        }
        if (c.count == 68) {
            const Controller last = controllerOf(sent[67]);
            EXPECT_EQ(last.channel, 15);
            EXPECT_EQ(last.number, 38);
            EXPECT_EQ(controllerOf(sent[10]).value, 24);
        }
    }
}
