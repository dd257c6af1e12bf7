// The audio thread's share of transport, tuning messages, the pitch quantizer's learning and the
// MIDI and MPE outputs: no heap call, even past the outputs' capacity.
#include "AllocationCounter.h"

#include "sdk/vst3/hosting/hostapplication.h"
#include "tests/support/TempHome.h"

#include "sdk/vst3/hostprocessdata.h"
#include "source/DSP/MidiOutput/MidiNoteOutput.h"
#include "source/DSP/MidiOutput/MpeNoteOutput.h"
#include "source/DSP/MidiProcessors/PitchQuantizer.h"
#include "source/DSP/NorvaDSP.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace vst3;

namespace {

// Feeds the note outputs and a complete processor with prepared events inside a region where a
// heap call fails the test. The first test drives the plain and MPE outputs directly with far more
// notes than they are meant to hold. The second runs whole process blocks, and its first 200 run
// unchecked so that buffers can grow before the next 1000 are checked. Events, lists and the
// processor are built ahead of the checked region, because building them allocates.
Event note(uint16_t type, int32_t offset, int16_t pitch, int32_t noteId, int16_t channel = 0)
{
    Event e;
    std::memset(&e, 0, sizeof e);
    e.type = type;
    e.sampleOffset = offset;
    e.flags = 0x8000;
    if (type == Event::kNoteOnEvent)
        e.noteOn = {channel, pitch, 0.0f, 0.7f, 0, noteId};
    else
        e.noteOff = {channel, pitch, 0.5f, noteId, 0.0f};
    return e;
}

}  // namespace

TEST(RealtimeAllocation, OutputsPastTheirCapacity)
{
    IPtr<EventList> list = IPtr<EventList>::adopt(new EventList(4096));
    MidiNoteOutput plain;
    MpeNoteOutput mpe(true);
    std::vector<Event> events;
    // Two of three events are note-ons, so notes pile up: 2000 starts against 1000 ends. An end
    // carries its own index as ID and so matches no earlier start by ID. Every fifth event has ID
    // -1 instead, for example i = 5, an end of pitch 5 without an ID.
    for (int32_t i = 0; i < 3000; ++i)
        events.push_back(note(i % 3 == 2 ? Event::kNoteOffEvent : Event::kNoteOnEvent, 0,
                              static_cast<int16_t>(i % 128), i % 5 == 0 ? -1 : i));
    EXPECT_REALTIME_SAFE([&] {
        for (Event e : events) {
            // Emptied before each event, so the list's own 4096 places are not what runs out.
            list->clear();
            plain.send(e, list.get());
            mpe.send(e, list.get());
        }
        plain.flush(0.0, list.get());
        mpe.reset(0.0, list.get());
        sendMpeConfiguration(true, 24, 0.0, list.get());
    });
}

TEST(RealtimeAllocation, ContextsWithJumpsStopsTuningMessagesAndLearning)
{
    testsupport::TempHome home;
    auto host =
        IPtr<vst3::hosting::HostApplication>::adopt(new vst3::hosting::HostApplication("Norva Test Host"));
    auto dsp = IPtr<NorvaDSP>::adopt(new NorvaDSP(false));
    ASSERT_EQ(dsp->initialize(host->unknown()), kResultOk);
    ProcessSetup setup{kRealtime, kSample32, 128, 48000.0};
    ASSERT_EQ(dsp->setupProcessing(setup), kResultOk);
    dsp->setActive(true);
    dsp->setProcessing(true);
    dsp->setParamNormalized(NorvaDSP::kParamMidiOut, 1.0, 0);
    dsp->setParamNormalized(NorvaDSP::kParamEnableMTSESP, 1.0, 0);
    dsp->pitchQuantizer().setScale(0, {0, 2, 0, 2, 0, 0, 2, 0, 2, 0, 2, 0});
    dsp->pitchQuantizer().setLearning(true, false, nullptr);
    HostProcessData block({}, {2}, 128);
    // Declared outside the block lambda because the data event holds just a pointer to these
    // bytes, which must outlive the process call.
    std::vector<uint8_t> sysEx{0xF0, 0x7F, 0x00, 0x08, 0x02, 0x00, 0x01, 64, 65, 0x00, 0x00, 0xF7};

    // Warm-up: every list and ring reaches its working size first.
    const auto run = [&](int32_t i) {
        block.beginBlock(128);
        ProcessContext& c = block.context();
        c.state = ProcessContext::kTempoValid | ProcessContext::kProjectTimeMusicValid |
                  ProcessContext::kCycleValid | ProcessContext::kCycleActive |
                  (i % 7 == 6 ? 0u : ProcessContext::kPlaying);
        // Every fifth block jumps: block 9 is at 0.9, block 10 at 7.0 and block 11 back at 1.1.
        c.projectTimeMusic = (i % 5 == 0) ? i * 0.7 : i * 0.1;
        c.tempo = 60.0 + i % 100;
        c.cycleStartMusic = 0.0;
        c.cycleEndMusic = 8.0;
        block.data().processContext = &c;
        if (i % 50 == 0)
            dsp->setMPEEnabled(i % 100 == 0);  // the outputs flush and reconfigure
        EventList& in = block.inputEvents();
        in.clear();
        Event on = note(Event::kNoteOnEvent, 1, static_cast<int16_t>(40 + i % 40), i);
        // Ends the previous block's note: i = 41 starts pitch 41 and ends pitch 40 with ID 40. The
        // end comes at sample 90, after the new start at sample 1, so the two notes overlap.
        Event off = note(Event::kNoteOffEvent, 90, static_cast<int16_t>(40 + (i + 39) % 40), i - 1);
        in.addEvent(on);
        in.addEvent(off);
        Event data;
        std::memset(&data, 0, sizeof data);
        data.type = Event::kDataEvent;
        data.data = {static_cast<uint32>(sysEx.size()), DataEvent::kMidiSysEx, sysEx.data()};
        in.addEvent(data);
        dsp->process(block.data());
    };
    for (int32_t i = 0; i < 200; ++i)
        run(i);
    EXPECT_REALTIME_SAFE([&] {
        for (int32_t i = 200; i < 1200; ++i)
            run(i);
    });
    dsp->pitchQuantizer().setLearning(false, true, nullptr);
    dsp->setProcessing(false);
    dsp->setActive(false);
    dsp->terminate();
}
