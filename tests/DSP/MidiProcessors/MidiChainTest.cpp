// The MIDI processor chain: queues of a block and the next, routing, per-sample order, the notes
// that left the chain, the flush after a reset request and the controller parameters.
#include "source/Core/Math/TransportState.h"
#include "source/DSP/ControllerParameters.h"
#include "source/DSP/MidiProcessors/Arp.h"
#include "source/DSP/MidiProcessors/ClipPlayer.h"
#include "source/DSP/MidiProcessors/MidiProcessorHandler.h"
#include "source/DSP/MidiProcessors/PitchQuantizer.h"
#include "source/DSP/Realtime/ControllerEvent.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

using vst3::Event;

namespace {

// Clears the whole event before filling it, so flags and ppqPosition start at 0; the path digits
// that MarkingProcessor writes into ppqPosition depend on that. A type other than note on is
// filled in as a note off. The offset may lie beyond the current block, which several tests use on
// purpose.
Event note(uint16_t type, int32_t offset, int16_t pitch, int32_t noteId = -1, int16_t channel = 0)
{
    Event e;
    std::memset(&e, 0, sizeof e);
    e.type = type;
    e.sampleOffset = offset;
    if (type == Event::kNoteOnEvent)
        e.noteOn = {channel, pitch, 0.0f, 0.8f, 0, noteId};
    else
        e.noteOff = {channel, pitch, 0.5f, noteId, 0.0f};
    return e;
}

// Everything that left the chain, with the position at which it arrived.
struct Recorder : IEventReceiver
{
    struct Arrival
    {
        int32_t position;
        Event event;
        std::string path;
    };
    // Keeps a copy of the event instead of the pool reference, so the arrivals stay readable after
    // the block that delivered them.
    void receive(PoolEventRef&& ref) override { arrivals.push_back({position, ref->event, path}); }
    std::vector<Arrival> arrivals;
    // Set by the test before it runs a sample. What arrives during beginBlock is therefore stamped
    // with the position left over from the sample run before it.
    int32_t position = 0;
    std::string path;
};

// A processor that marks what passed it and can claim notes of one pitch as its trigger keys.
class MarkingProcessor : public MidiProcessor
{
public:
    MarkingProcessor(TransportState* transport, EventPool* pool, char mark)
        : MidiProcessor(transport, pool), mark_(mark)
    {}
    // Claims note-ons only; the matching note off is not a trigger event here. A negative
    // triggerPitch, the default, turns claiming off.
    bool isTriggerKeyEvent(const Event& e) override
    {
        return triggerPitch >= 0 && e.type == Event::kNoteOnEvent && e.noteOn.pitch == triggerPitch;
    }
    // Returns false so that the event goes on to the next processor; true would mean it was
    // consumed here.
    bool processEvents(Event& e) override
    {
        // Starting from 0, marks 1, 2 and 3 give 1, then 12, then 123. An event that enters at the
        // second processor ends with 23, and one that passes none keeps 0.
        e.ppqPosition = e.ppqPosition * 10.0 + mark_;  // the digits tell the path
        return false;
    }
    int16_t triggerPitch = -1;

private:
    // Used as a small number, not as a character: the marks are 1, 2 and 3, and a mark above 9
    // would blur the decimal digits of the path.
    char mark_;
};

// A handler wired to three marking processors in place of the real ones, with a recorder at the
// end. The processors and the handler are given the addresses of transport and pool, so those two
// are declared first and destroyed last.
struct Chain
{
    Chain()
    {
        transport.blockLength = 512;
        // The argument order is the chain order, which is why a note that goes all the way through
        // reads 123.
        handler.install(&clip, &arp, &quantizer);
    }

    // Enters at the front of the chain; receiveDirect is the way round the processors.
    void add(const Event& e) { handler.receive(pool.allocate(e)); }

    // Runs one whole block the way a host callback would: begin, each sample in turn, end. With n
    // = 0 no sample runs, but beginBlock and endBlock are still called. The transport position is
    // not advanced.
    void block(int32_t n)
    {
        transport.blockLength = n;
        handler.beginBlock(&out);
        for (int32_t s = 0; s < n; ++s) {
            // Must come before runAtSample, because the recorder stamps arrivals with it while
            // that call is running.
            out.position = s;
            handler.runAtSample(&out, s);
        }
        handler.endBlock(&out);
    }

    TransportState transport;
    EventPool pool;
    MarkingProcessor clip{&transport, &pool, 1};
    MarkingProcessor arp{&transport, &pool, 2};
    MarkingProcessor quantizer{&transport, &pool, 3};
    MidiProcessorHandler handler{&transport, &pool};
    Recorder out;
};

}  // namespace

TEST(MidiChain, EventsBeyondTheBlockWaitForTheirBlock)
{
    struct Case
    {
        // Counted from the start of the first block, not of the block in which the event arrives.
        int32_t offset;
        std::vector<int32_t> blocks;
        int32_t block;     // index of the block it arrives in
        int32_t position;  // and where
    };
    // Each block that passes takes its length off the offset: 700 - 512 = 188, and 10 - 8 = 2.
    // Offset 511 is the last sample of a 512 block, while 512 is already sample 0 of the next. An
    // empty block takes off nothing, so 700 with lengths 0, 512, 512 still lands at 188, one block
    // later.
    for (const Case& c :
         {Case{700, {512, 512}, 1, 188}, Case{511, {512}, 0, 511}, Case{512, {512, 512}, 1, 0},
          Case{700, {0, 512, 512}, 2, 188}, Case{10, {8, 8}, 1, 2}}) {
        SCOPED_TRACE(c.offset);
        Chain chain;
        // The event is added before block() sets a length, so the first block's length has to be
        // put in place by hand.
        chain.transport.blockLength = c.blocks[0];
        chain.add(note(Event::kNoteOnEvent, c.offset, 60));
        int32_t arrivedIn = -1;
        for (size_t b = 0; b < c.blocks.size(); ++b) {
            chain.block(c.blocks[b]);
            // Remembers only the first block with an arrival; -1 means that none has come yet.
            if (arrivedIn < 0 && !chain.out.arrivals.empty())
                arrivedIn = static_cast<int32_t>(b);
        }
        ASSERT_EQ(chain.out.arrivals.size(), 1u);
        EXPECT_EQ(arrivedIn, c.block);
        EXPECT_EQ(chain.out.arrivals[0].position, c.position);
        // The event's own offset must be rebased along with its delivery: a note added at 700 has
        // to say 188 when it leaves.
        EXPECT_EQ(chain.out.arrivals[0].event.sampleOffset, c.position);
        // Through all three processors, in chain order.
        EXPECT_DOUBLE_EQ(chain.out.arrivals[0].event.ppqPosition, 123.0);
    }
}

// A chain with nothing due and nothing waiting skips its steps. Work that appears in the middle of
// a block, in each way it can, is still done at the sample it appears.
TEST(MidiChain, WorkThatAppearsInAQuietChainIsDoneAtItsSample)
{
    constexpr int32_t kAt = 5;
    // The same wiring as Chain but with the real processors, since the sustain release, the glide
    // and the recording request are work of their own and not events passing through.
    struct Chain3
    {
        Chain3() { handler.install(&clip, &arp, &quantizer); }
        TransportState transport;
        EventPool pool;
        ClipPlayer clip{&transport, &pool};
        Arp arp{&transport, &pool, nullptr};
        PitchQuantizer quantizer{&transport, &pool};
        MidiProcessorHandler handler{&transport, &pool};
        Recorder out;
        ArpNote glide;
    };
    struct Case
    {
        const char* name;
        // A plain function pointer, so the lambdas in the table must not capture anything. They
        // can still read kAt because it is a compile-time constant.
        void (*appear)(Chain3&);
        bool beforeBlock;       // appears before the block starts, else just before kAt
        bool arrives;           // an event leaves the chain at kAt
        uint16_t arrivingType;  // and its type
        bool glides;            // the arpeggiator's expression (index 1) moves from kAt on
    };
    const auto noteAtKAt = [](Chain3& c) {
        c.handler.receive(c.pool.allocate(note(Event::kNoteOnEvent, kAt, 60)));
    };
    const Case cases[] = {
        {"an event given at its sample", noteAtKAt, false, true, Event::kNoteOnEvent, false},
        {"an event given before the block", noteAtKAt, true, true, Event::kNoteOnEvent, false},
        {"a sustain release", [](Chain3& c) { c.clip.requestSustainRelease(); }, false, true,
         kControllerChangeEvent, false},
        {"an expression glide", [](Chain3& c) { ASSERT_TRUE(c.arp.smoothExpression(c.glide, 1, 1.0, 0.01)); },
         false, false, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Chain3 chain;
        chain.transport.blockLength = 16;
        chain.handler.beginBlock(&chain.out);
        // This comes after beginBlock but before sample 0, so the event has to wait through five
        // quiet samples without being forgotten.
        if (c.beforeBlock)
            c.appear(chain);
        for (int32_t s = 0; s < 16; ++s) {
            // Appears immediately before the run of sample kAt, so a chain that decided at the
            // block start that it had nothing to do would miss it.
            if (s == kAt && !c.beforeBlock)
                c.appear(chain);
            chain.out.position = s;
            chain.handler.runAtSample(&chain.out, s);
            // The glide starts from 0 and must take its first step in the very sample it was
            // requested: still 0 at sample 4, above 0 at sample 5. In the other cases the value
            // stays 0 throughout.
            EXPECT_EQ(chain.glide.getExpression(1) != 0.0, c.glides && s >= kAt) << s;
            // The sample counter has to move on even through samples whose steps are skipped.
            EXPECT_EQ(chain.handler.currentSample(), s);
        }
        chain.handler.endBlock(&chain.out);
        // A glide changes a value inside the note and sends no event, so there is no arrival to
        // look at.
        if (!c.arrives) {
            EXPECT_TRUE(chain.out.arrivals.empty());
            continue;
        }
        ASSERT_EQ(chain.out.arrivals.size(), 1u);
        EXPECT_EQ(chain.out.arrivals[0].position, kAt);
        EXPECT_EQ(chain.out.arrivals[0].event.type, c.arrivingType);
    }

    // A request another thread queued between blocks is taken at the next block's first sample.
    Chain3 chain;
    chain.clip.recordingRequests.push(ClipPlayer::kRecordStop);
    chain.transport.blockLength = 16;
    chain.handler.beginBlock(&chain.out);
    // Only sample 0 is run before the checks, so a request picked up any later would fail them.
    chain.handler.runAtSample(&chain.out, 0);
    EXPECT_EQ(chain.clip.recordingRequests.size(), 0u);
    EXPECT_EQ(chain.clip.recordEventsOut.size(), 1u);  // the stop, reported
    chain.handler.endBlock(&chain.out);
}

TEST(MidiChain, RoutingByTriggerKeysAndDestinations)
{
    struct Case
    {
        const char* name;
        int16_t arpTrigger;
        int16_t pitch;
        bool direct;
        // A trigger key of the arpeggiator skips the clip player and enters at the second
        // processor, hence 23. A direct note passes no processor and keeps 0.
        double path;  // processors passed, as digits
    };
    for (const Case& c :
         {Case{"plain note", -1, 60, false, 123.0}, Case{"arp trigger key", 24, 24, false, 23.0},
          Case{"other key with a trigger set", 24, 25, false, 123.0},
          Case{"editor note of destination 5", -1, 60, true, 0.0}}) {
        SCOPED_TRACE(c.name);
        Chain chain;
        chain.arp.triggerPitch = c.arpTrigger;
        chain.transport.blockLength = 64;
        // The 5 becomes the event's noteId on both ways in, and is the last member of the sounding
        // note looked up below.
        if (c.direct)
            chain.handler.receiveDirect(chain.pool.allocate(note(Event::kNoteOnEvent, 17, c.pitch, 5)));
        else
            chain.add(note(Event::kNoteOnEvent, 17, c.pitch, 5));
        chain.block(64);
        ASSERT_EQ(chain.out.arrivals.size(), 1u);
        EXPECT_EQ(chain.out.arrivals[0].position, 17);
        EXPECT_DOUBLE_EQ(chain.out.arrivals[0].event.ppqPosition, c.path);
        // Sounding notes are recorded where events leave the chain, so a direct note is listed too
        // although no processor saw it.
        ASSERT_EQ(chain.handler.soundingNotes().size(), 1u);
        EXPECT_TRUE(chain.handler.soundingNotes().contains({0, c.pitch, 5}));
    }
}

TEST(MidiChain, SoundingNotesFollowWhatLeavesTheChain)
{
    Chain chain;
    chain.transport.blockLength = 32;
    chain.add(note(Event::kNoteOnEvent, 3, 60, 1));
    chain.add(note(Event::kNoteOffEvent, 3, 60, 1));  // same position: in order, gone afterwards
    chain.add(note(Event::kNoteOnEvent, 4, 62, 2));
    chain.add(note(Event::kNoteOnEvent, 5, 62, 2));  // the same note again: one entry
    chain.add(note(Event::kNoteOnEvent, 6, 64, -1, 3));
    chain.add(note(Event::kNoteOffEvent, 7, 64, -1, 4));  // another channel: not this note
    chain.block(32);
    // The list of sounding notes does not filter: the repeated note on and the note off that
    // matches nothing still leave, so all six arrive.
    ASSERT_EQ(chain.out.arrivals.size(), 6u);
    EXPECT_EQ(chain.out.arrivals[0].event.type, Event::kNoteOnEvent);
    EXPECT_EQ(chain.out.arrivals[1].event.type, Event::kNoteOffEvent);
    // An entry is channel, pitch and note id together. Pitch 62 sent twice with id 2 gives one
    // entry, and the note off on channel 4 leaves the note on channel 3 standing.
    const std::vector<MidiProcessorHandler::SoundingNote> expected{{0, 62, 2}, {3, 64, -1}};
    EXPECT_EQ(chain.handler.soundingNotes().toVector(), expected);
}

TEST(MidiChain, ResetFlushesAtTheNextBlockStart)
{
    Chain chain;
    chain.handler.resetState();  // before the first block: ignored
    chain.transport.blockLength = 64;
    // block() never moves the position, so the second block also starts at 8.0, and that is the
    // position the flushed note offs must carry.
    chain.transport.position = 8.0;
    chain.add(note(Event::kNoteOnEvent, 10, 60, 7, 2));
    chain.add(note(Event::kNoteOnEvent, 20, 61, 8));
    chain.block(64);
    EXPECT_FALSE(chain.handler.resetPending());
    ASSERT_EQ(chain.handler.soundingNotes().size(), 2u);
    chain.handler.resetState();  // asked after the notes left: they are flushed next block
    EXPECT_TRUE(chain.handler.resetPending());
    // Removes the two note-ons, so that what follows holds only what the flush sent.
    chain.out.arrivals.clear();
    chain.block(64);
    // One note off for each sounding note, then one controller event for each of the 16 channels.
    ASSERT_EQ(chain.out.arrivals.size(), 2u + 16u);
    // The note offs follow the order in which the notes left the chain, not the channel order:
    // channel 2 comes before channel 0.
    const std::vector<std::pair<int16_t, int16_t>> notes{{2, 60}, {0, 61}};
    for (size_t i = 0; i < 2; ++i) {
        const Event& off = chain.out.arrivals[i].event;
        EXPECT_EQ(off.type, Event::kNoteOffEvent);
        EXPECT_EQ(off.flags, 0xC000);
        EXPECT_EQ(off.sampleOffset, 0);
        EXPECT_EQ((std::pair{off.noteOff.channel, off.noteOff.pitch}), notes[i]);
        EXPECT_FLOAT_EQ(off.noteOff.velocity, 64.0f / 127.0f);
        EXPECT_DOUBLE_EQ(off.ppqPosition, 8.0);
    }
    for (int32_t ch = 0; ch < 16; ++ch) {
        const Event& cc = chain.out.arrivals[2 + static_cast<size_t>(ch)].event;
        EXPECT_EQ(cc.type, kControllerChangeEvent);
        EXPECT_EQ(cc.flags, 0xC000);
        // Controller 123 is All Notes Off in the MIDI standard; it goes to all 16 channels,
        // including those with no listed note.
        EXPECT_EQ(cc.midiCCOut.controlNumber, 123);
        EXPECT_EQ(cc.midiCCOut.channel, ch);
        EXPECT_EQ(cc.midiCCOut.value, 127);
    }
    EXPECT_TRUE(chain.handler.soundingNotes().empty());
}

TEST(MidiChain, CountChangesTakeEffectWhenTheirTimeHasPassed)
{
    struct Case
    {
        std::vector<std::pair<int32_t, int32_t>> changes;  // delta, time
        std::vector<int32_t> countAfterBlocks;
    };
    // Times are samples from the start of the first 128-sample block. A change at 128 is not yet
    // due when samples 0 to 127 are done, so it counts one block later. The count stops at 0 at
    // each change: -1 then +1 gives 1, not 0, and 1 - 3 gives 0, so the +1 at 300 brings it back
    // to 1.
    for (const Case& c : {Case{{{1, 100}}, {1, 1}}, Case{{{1, 128}}, {0, 1}}, Case{{{-1, 5}, {1, 6}}, {1, 1}},
                          Case{{{1, 5}, {-3, 200}, {1, 300}}, {1, 0, 1}}}) {
        Chain chain;
        for (const auto& [delta, time] : c.changes)
            chain.arp.addCountChange(delta, time);
        for (size_t b = 0; b < c.countAfterBlocks.size(); ++b) {
            chain.block(128);
            EXPECT_EQ(chain.arp.activeNoteCount(), c.countAfterBlocks[b]) << "block " << b;
        }
    }
}

TEST(MidiChain, FullQueuesDropAndCount)
{
    Chain chain;
    chain.transport.blockLength = 8;
    // Goes three past the capacity, so the number dropped is known exactly.
    for (size_t i = 0; i < MidiProcessor::kQueueCapacity + 3; ++i) {
        // The queued events hold on to their pool entries, so the pool is given more room as the
        // loop goes, first at i = 0 and then at each 60,000th event.
        if (i % 60000 == 0)
            chain.pool.prepareSpareBlock();
        // Offset 100 lies beyond the block of 8, so these events go to the queue for later blocks.
        // No block is run, so nothing drains it.
        chain.add(note(Event::kNoteOnEvent, 100, 60));
    }
    EXPECT_EQ(chain.clip.laterCount(), MidiProcessor::kQueueCapacity);
    EXPECT_EQ(chain.clip.droppedCount(), 3u);
}

namespace {

// A processor whose generated events the test makes, and a direct output that keeps what it is
// shown.
class EmittingProcessor : public MidiProcessor
{
public:
    using MidiProcessor::emitNoteExpression;
    using MidiProcessor::emitNoteOn;
    using MidiProcessor::emitPitchBend;
    using MidiProcessor::emitPolyPressure;
    using MidiProcessor::MidiProcessor;
};

struct DirectOutput : IEventOutput
{
    // Copies the event at the moment it is shown, which lets the test see its flags before 0x8000
    // is cleared on the copy that goes on.
    void sendEvent(const Event& e) override { shown.push_back(e); }
    std::vector<Event> shown;
};

}  // namespace

// Generated events carry 0xC000; the direct output is shown each first and takes over the copy to
// the host (0x8000 cleared on what goes on); output-only events stop there when it is set and go
// on like any other without it. Bends 0, 0.5 and 1 are 14-bit 0, 8192 and 16383; expression index
// 3 is brightness (type 5) and 4 sends nothing.
TEST(MidiEmitters, FlagsDirectOutputBendsAndExpressionTypes)
{
    TransportState transport;
    EventPool pool;
    EmittingProcessor processor(&transport, &pool);
    Recorder next;
    DirectOutput direct;

    processor.emitNoteOn(&next, 2, 60, 0.5f, -9000, 3, 1.5);
    ASSERT_EQ(next.arrivals.size(), 1u);
    EXPECT_EQ(next.arrivals[0].event.flags, 0xC000);
    EXPECT_EQ(next.arrivals[0].event.sampleOffset, 3);
    EXPECT_EQ(next.arrivals[0].event.ppqPosition, 1.5);
    processor.directOutput = &direct;
    processor.emitNoteOn(&next, 2, 60, 0.5f, -9000, 3, 1.5);
    ASSERT_EQ(direct.shown.size(), 1u);
    EXPECT_EQ(direct.shown[0].flags, 0xC000);
    // 0xC000 without 0x8000 leaves 0x4000, so the event still differs from one that came in from
    // outside with flags 0.
    EXPECT_EQ(next.arrivals.back().event.flags, 0x4000);

    const struct
    {
        bool direct;
        bool outputOnly;
        size_t shown;
        size_t passed;
    } routes[] = {{true, true, 1, 0}, {true, false, 1, 1}, {false, true, 0, 1}};
    for (const auto& r : routes) {
        SCOPED_TRACE(std::to_string(r.direct) + std::to_string(r.outputOnly));
        processor.directOutput = r.direct ? &direct : nullptr;
        direct.shown.clear();
        next.arrivals.clear();
        processor.emitPolyPressure(&next, 0, 60, 0.5f, -9000, 0, 0.0, r.outputOnly);
        processor.emitNoteExpression(&next, 1, -9000, 0.25, 0, 0.0, r.outputOnly);
        processor.emitPitchBend(&next, 0.5, 0, 0.0, r.outputOnly);
        // Three emitters run per route, so each expected count is multiplied by 3.
        EXPECT_EQ(direct.shown.size(), 3 * r.shown);
        EXPECT_EQ(next.arrivals.size(), 3 * r.passed);
    }

    processor.directOutput = nullptr;
    next.arrivals.clear();
    for (const double bend : {0.0, 0.5, 1.0})
        processor.emitPitchBend(&next, bend, 0, 0.0, false);
    std::vector<std::tuple<int, int, int, int>> bends;
    for (const Recorder::Arrival& a : next.arrivals)
        bends.emplace_back(a.event.midiCCOut.controlNumber, a.event.midiCCOut.channel,
                           a.event.midiCCOut.value, a.event.midiCCOut.value2);
    // Each entry is controller, channel, low seven bits, high seven bits. 8192 is 64 * 128 + 0,
    // giving 0 and 64; 16383 is 127 * 128 + 127, giving 127 twice. Controller 129 is the VST 3
    // number for pitch bend.
    EXPECT_EQ(bends, (std::vector<std::tuple<int, int, int, int>>{
                         {129, 0, 0, 0}, {129, 0, 0, 64}, {129, 0, 127, 127}}));

    next.arrivals.clear();
    for (int32_t index = 0; index < 5; ++index)
        processor.emitNoteExpression(&next, index, -9000, 0.7, 0, 0.0, false);
    std::vector<uint32_t> types;
    for (const Recorder::Arrival& a : next.arrivals)
        types.push_back(a.event.noteExpressionValue.typeId);
    // Five calls but four types: index 3 skips ahead to type 5, and index 4 leaves no event
    // behind.
    EXPECT_EQ(types, (std::vector<uint32_t>{0, 1, 2, 5}));
}

TEST(ControllerParameters, IdsPointsAndTheLearnCheck)
{
    struct Case
    {
        // Ids run as 500,000,000 + channel * 1,000,000 + controller, so 502000074 is channel 2,
        // controller 74. Controllers end at 129, so 500000130 is refused. Past channel 15 there
        // are just two more ids, 516000000 and 516000001, which stand for controllers 1 and 129 on
        // channel 0.
        ParamID id;
        double value;
        bool isController;
        int32_t channel;
        int32_t controller;
        // Only controller 129 fills both bytes with a 14-bit value; the others put seven bits here
        // and leave the second byte 0.
        int32_t low;   // value byte
        int32_t high;  // second value byte
    };
    for (const Case& c : {
             Case{516000001u, 0.5, true, 0, 129, 0, 64},     // 8,192
             Case{516000001u, 1.0, true, 0, 129, 127, 127},  // 16,383
             Case{516000001u, 0.0, true, 0, 129, 0, 0},
             Case{516000000u, 1.0, true, 0, 1, 127, 0},
             Case{502000074u, 0.5, true, 2, 74, 64, 0},
             Case{515000128u, 0.25, true, 15, 128, 32, 0},
             Case{500000007u, 2.0, true, 0, 7, 127, 0},  // clamped
             Case{499999999u, 0.5, false, 0, 0, 0, 0},
             Case{516000002u, 0.5, false, 0, 0, 0, 0},  // no channel 16
             Case{500000130u, 0.5, false, 0, 0, 0, 0},
         }) {
        SCOPED_TRACE(c.id);
        ControllerAddress address;
        ASSERT_EQ(controllerOfParam(c.id, address), c.isController);
        // The address is read only after a true result; for a refused id nothing is expected of
        // it.
        if (!c.isController)
            continue;
        EXPECT_EQ(address.channel, c.channel);
        EXPECT_EQ(address.controller, c.controller);
        const Event e = controllerChangeFromPoint(address, 33, c.value);
        EXPECT_EQ(e.type, kControllerChangeEvent);
        EXPECT_EQ(e.sampleOffset, 33);
        // Controller changes made from parameter points carry no flags, unlike the 0xC000 of
        // events the processors generate.
        EXPECT_EQ(e.flags, 0);
        EXPECT_EQ(e.midiCCOut.value, c.low);
        EXPECT_EQ(e.midiCCOut.value2, c.high);
    }
    // A point before the block start is moved to sample 0.
    EXPECT_EQ(controllerChangeFromPoint({0, 7}, -5, 0.5).sampleOffset, 0);

    struct Check
    {
        int32_t channel;
        int32_t controller;
        bool mpe;
        int32_t config;
        bool withoutCheck;
    };
    // With mpe on, controllers 74 and 70 skip the check on channels 2 and 1, but 70 on channel 0
    // does not. Controllers 64, 123 and 129 skip it even with mpe off and config 0. Controller 6
    // depends on config, while 7 still needs the check with the same config value.
    for (const Check& c :
         {Check{2, 74, false, 0, false}, Check{2, 74, true, 0, true}, Check{0, 70, true, 0, false},
          Check{1, 70, true, 0, true}, Check{0, 64, false, 0, true}, Check{0, 123, false, 0, true},
          Check{0, 129, false, 0, true}, Check{0, 6, false, 0, false}, Check{0, 6, false, 0x01000000, true},
          Check{0, 7, true, 0x01000000, false}})
        EXPECT_EQ(convertsWithoutLearnCheck({c.channel, c.controller}, c.mpe, c.config), c.withoutCheck)
            << c.channel << "/" << c.controller;
}

// The arpeggiator's expression glides: one step per sample before its own work, a second request
// for the same value only retargets, settled glides leave with their exact target, a gone note's
// glides are dropped, and the list never grows past its room.
TEST(ArpExpressions, GlidesStepEverySampleAndLeaveWhenSettled)
{
    TransportState transport;
    EventPool pool;
    Arp arp(&transport, &pool, nullptr);
    const double base = ExpressionSmoother::baseCoefficient(48000.0);
    ArpNote held;
    // Fixed starting values, so the checks below can tell a glided slot from an untouched one:
    // index 4 rises from 0.0, index 1 falls from 0.5 and index 0 must stay at 1.0.
    for (int32_t i = 0; i < 5; ++i)
        held.setValue(i, std::array{1.0, 0.5, 0.5, 0.0, 0.0}[size_t(i)]);
    ASSERT_TRUE(arp.smoothExpression(held, 4, 1.0, base));
    ASSERT_TRUE(arp.smoothExpression(held, 1, 0.0, base));
    // Index 4 already has a glide towards 1.0, so this moves its target to 0.8; three requests
    // leave two glides.
    ASSERT_TRUE(arp.smoothExpression(held, 4, 0.8, base));
    EXPECT_EQ(arp.expressionSmootherCount(), 2);

    double last = held.getExpression(4);
    int32_t samples = 0;
    // The limit of 48,000 samples, one second at this rate, makes a glide that never settles fail
    // the test instead of hanging it.
    for (; arp.expressionSmootherCount() > 0 && samples < 48000; ++samples) {
        arp.runAtSample(nullptr, samples % 512);
        EXPECT_GE(held.getExpression(4), last);
        // The value may neither fall back nor pass 0.8, which also shows that the earlier target
        // of 1.0 is gone.
        EXPECT_LE(held.getExpression(4), 0.8);
        last = held.getExpression(4);
    }
    EXPECT_LT(samples, 4800);  // a jump settles within 100 ms
    // Exact comparison is intended: a settling glide writes the target itself, not a value close
    // to it.
    EXPECT_EQ(held.getExpression(4), 0.8);
    EXPECT_EQ(held.getExpression(1), 0.0);
    EXPECT_EQ(held.getExpression(0), 1.0);

    ArpNote gone;
    ASSERT_TRUE(arp.smoothExpression(held, 0, 0.0, base));
    ASSERT_TRUE(arp.smoothExpression(gone, 0, 1.0, base));
    // A glide writes into the note it was requested for, so a note's glides have to be dropped
    // before that note goes away.
    arp.dropExpressionSmoothers(gone);
    EXPECT_EQ(arp.expressionSmootherCount(), 1);
    EXPECT_EQ(held.slots[0].glide, 0) << "a slot knows its glide's place in the list";
    EXPECT_EQ(gone.slots[0].glide, -1);
    arp.runAtSample(nullptr, 0);
    // The dropped glide must no longer touch its note, while the one that stayed in the list moves
    // on from 1.0 towards 0.0.
    EXPECT_EQ(gone.getExpression(0), 0.0);
    EXPECT_LT(held.getExpression(0), 1.0);

    arp.resetState();
    EXPECT_EQ(arp.expressionSmootherCount(), 0);
    // 32 notes with five expressions each make 160 glides, exactly the capacity checked at the
    // end; if that limit changes, the number of notes must follow.
    std::vector<ArpNote> notes(32);
    for (int32_t n = 0; n < 32; ++n)
        for (int32_t index = 0; index < 5; ++index)
            ASSERT_TRUE(arp.smoothExpression(notes[static_cast<size_t>(n)], index, 1.0, base));
    // The reset removed the glide of this slot, so this is a new request and not a retarget. With
    // the list full it is refused with false and the count stays put.
    EXPECT_FALSE(arp.smoothExpression(held, 0, 1.0, base));
    EXPECT_EQ(arp.expressionSmootherCount(), Arp::kMaxExpressionSmoothers);
}
