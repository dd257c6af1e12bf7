// Note handling and controller smoothing on the audio thread: steal storms over the 32 voices (the
// stolen voices fading out on spare slots), the sustain pedal, the mono return, all notes off,
// controllers and expressions make no heap call and take no lock.
#include "AllocationCounter.h"
#include "FakeMtsMaster.h"

#include "tests/support/TempHome.h"

#include "source/DSP/MidiProcessors/Arp.h"
#include "source/DSP/NorvaDSP.h"
#include "source/DSP/QueuedMessage.h"
#include "source/DSP/Realtime/ControllerEvent.h"
#include "source/DSP/Voices/Voice.h"
#include "platform/MtsEsp.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>

using namespace vst3;

namespace {

Event noteEvent(uint16_t type, int16_t channel, int16_t pitch, float velocity, int32_t noteId)
{
    Event e;
    std::memset(&e, 0, sizeof e);
    e.type = type;
    if (type == Event::kNoteOnEvent)
        e.noteOn = {channel, pitch, 0.0f, velocity, 0, noteId};
    else
        e.noteOff = {channel, pitch, velocity, noteId, 0.0f};
    return e;
}

Event controller(uint8_t number, int8_t channel, int8_t value, int8_t value2 = 0)
{
    Event e;
    std::memset(&e, 0, sizeof e);
    e.type = kControllerChangeEvent;
    e.midiCCOut.controlNumber = number;
    e.midiCCOut.channel = channel;
    e.midiCCOut.value = value;
    e.midiCCOut.value2 = value2;
    return e;
}

Event polyPressure(int16_t channel, int16_t pitch, float pressure, int32_t noteId)
{
    Event e;
    std::memset(&e, 0, sizeof e);
    e.type = Event::kPolyPressureEvent;
    e.polyPressure = {channel, pitch, pressure, noteId};
    return e;
}

}  // namespace

TEST(RealtimeAllocation, NoteHandlingAndSmoothingWithoutHeapCallsOrLocks)
{
    testsupport::TempHome home;
    auto dsp = IPtr<NorvaDSP>::adopt(new NorvaDSP(false));
    const auto round = [&](int32_t r) {
        // A steal storm: twice as many notes as voices, on every channel, with and without ids; at
        // the default "Poly Count" of 8 the stolen voices fade out while the new notes take spare
        // voices of the pool.
        for (int32_t i = 0; i < 64; ++i) {
            const auto pitch = static_cast<int16_t>(24 + (i * 7 + r) % 96);
            const auto channel = static_cast<int16_t>(i % 16);
            const int32_t id = i % 3 == 0 ? -1 : r * 100 + i;
            dsp->handleNoteEvent(noteEvent(Event::kNoteOnEvent, channel, pitch, 0.2f + (i % 5) * 0.2f, id));
            if (i % 4 == 1)
                dsp->handleNoteEvent(noteEvent(Event::kNoteOffEvent, channel, pitch, 0.5f, id));
            if (i % 8 == 0)
                dsp->deallocateVoice(i % 32);
            Event bend =
                controller(kControllerPitchBend, 0, static_cast<int8_t>(i), static_cast<int8_t>(i * 2));
            dsp->handleControllerEvent(bend);
            dsp->handlePolyPressure(polyPressure(channel, pitch, (i % 10) / 10.0f, id));
        }
        Event sustainDown = controller(64, 0, 127);
        dsp->handleControllerEvent(sustainDown);
        for (int16_t pitch = 40; pitch < 80; ++pitch) {
            dsp->handleNoteEvent(noteEvent(Event::kNoteOnEvent, 0, pitch, 0.7f, -1));
            dsp->handleNoteEvent(noteEvent(Event::kNoteOffEvent, 0, pitch, 0.5f, -1));
        }
        Event sustainUp = controller(64, 0, 0);
        dsp->handleControllerEvent(sustainUp);
        for (int32_t s = 0; s < 2000; ++s)
            dsp->smoothControllers();
        // All notes off with a parameter gliding: the modules reset and the smoothers jump.
        dsp->findModule("Env", 0)->setParamNormalized(4, 0.1 * r, 1);
        Event allNotesOff = controller(123, 0, 0);
        dsp->handleControllerEvent(allNotesOff);
        for (int32_t v = 0; v < NorvaDSP::kNumVoices; ++v)
            dsp->deallocateVoice(v);
        dsp->processPendingReleases();
    };
    round(0);  // first use of the preferences and the curve table
    EXPECT_REALTIME_SAFE([&] {
        for (int32_t r = 1; r < 6; ++r)
            round(r);
    });

    // Mono with held keys returning, and MPE member channels with their expressions.
    dsp->setParamNormalized(NorvaDSP::kParamMonoToggle, 1.0, 0);
    EXPECT_REALTIME_SAFE([&] {
        for (int16_t pitch = 50; pitch < 70; ++pitch)
            dsp->handleNoteEvent(noteEvent(Event::kNoteOnEvent, 1, pitch, 0.7f, -1));
        for (int16_t pitch = 69; pitch >= 50; --pitch)
            dsp->handleNoteEvent(noteEvent(Event::kNoteOffEvent, 1, pitch, 0.5f, -1));
        for (int8_t ch = 1; ch < 16; ++ch) {
            Event x = controller(10, ch, 100);
            Event y = controller(74, ch, 30);
            Event z = controller(kControllerPressure, ch, 90);
            dsp->handleControllerEvent(x);
            dsp->handleControllerEvent(y);
            dsp->handleControllerEvent(z);
        }
        for (int32_t s = 0; s < 2000; ++s)
            dsp->smoothControllers();
        dsp->resetPlayState();
    });

    // Clip lanes through the parameter path, and the arpeggiator's expression glides.
    Arp& arp = dsp->arp();
    std::array<ArpNote, 32> held{};
    const double base = ExpressionSmoother::baseCoefficient(48000.0);
    EXPECT_REALTIME_SAFE([&] {
        for (int32_t r = 0; r < 20; ++r)
            for (int32_t lane = 128; lane <= 141; ++lane)
                dsp->applyClipAutomation(lane, (r % 7) / 6.0);
        for (int32_t n = 0; n < 32; ++n)
            for (int32_t index = 0; index < 5; ++index)
                arp.smoothExpression(held[static_cast<size_t>(n)], index, (n + index) % 2, base);
        for (int32_t s = 0; s < 4000 && arp.expressionSmootherCount() > 0; ++s)
            arp.runAtSample(nullptr, s % 512);
        arp.resetState();
    });

    // Editor notes queued on the message thread and handed out at the start of a block.
    dsp->setParamNormalized(NorvaDSP::kParamMonoToggle, 0.0, 0);
    for (int32_t round = 0; round < 3; ++round) {
        for (int16_t pitch = 40; pitch < 60; ++pitch) {
            dsp->queueEditorEvent(
                {noteEvent(Event::kNoteOnEvent, 0, pitch, 0.8f, -1), pitch % 2 == 0 ? 3 : 9});
            if (pitch % 3 == 0)
                dsp->queueEditorEvent({noteEvent(Event::kNoteOffEvent, 0, pitch, 0.5f, -1), 3});
        }
        EXPECT_REALTIME_SAFE([&] { dsp->dispatchEvents(NorvaDSP::kMidiOutSynth); });
    }
}

TEST(RealtimeAllocation, VoicePitchGlideAndOscillatorUpkeepWithoutHeapCallsOrLocks)
{
    testsupport::TempHome home;
    auto dsp = IPtr<NorvaDSP>::adopt(new NorvaDSP(false));
    dsp->setParamNormalized(NorvaDSP::kParamPortamentoTime, 0.3, 0);
    dsp->setParamNormalized(NorvaDSP::kParamPortaAlways, 1.0, 0);
    MtsEspClient client;
    const FakeMtsMaster master(0.07);
    Voice::CurveTable keys{};
    Voice::CurveTable velocities{};
    for (size_t i = 0; i < keys.size(); ++i)
        keys[i] = velocities[i] = static_cast<double>(i) / 127.0;
    // Point modulation of curve and path points of two LFOs, and entries that are skipped.
    std::vector<LFOPointModAssignment> pointMods;
    for (const std::array<int32_t, 5>& values : std::initializer_list<std::array<int32_t, 5>>{
             {0, 1, 0, 0, 0}, {1, 1, 0, 1, 1}, {2, 1, 0, 2, 2}, {3, 4, 1, 0, 1}, {17, 1, 0, 1, 1}})
        pointMods.push_back({values, {0.0f, 0.0f}});
    const auto work = [&] {
        for (int16_t pitch = 40; pitch < 80; ++pitch)
            dsp->handleNoteEvent(noteEvent(Event::kNoteOnEvent, 0, pitch, 0.7f, -1));
        for (int32_t sample = 0; sample < 64; ++sample) {
            for (int32_t v = 0; v < NorvaDSP::kNumVoices; ++v) {
                Voice& voice = dsp->voice(v);
                for (int32_t k = 0; k < Voice::kNumSlots; ++k)
                    if ((voice.glideMask >> k) & 1u)
                        voice.stepGlide(k, keys, velocities, sample % 2 == 0 ? -1 : 17);
                Voice::PitchUpdate update;
                update.bend = 0.01 * sample;
                update.trackedMask = sample % 3 == 0 ? 0x1f : 0x15;
                voice.updatePitches(update);
            }
        }
        for (int32_t v = 0; v < NorvaDSP::kNumVoices; ++v) {
            Voice& voice = dsp->voice(v);
            for (int32_t k = 0; k < Voice::kNumSlots; ++k)
                voice.retuneSlotMTS(k, client, v % 2 == 0, 0x1f);
            voice.realignLFOAnchors(1.5, v % 2 == 0 ? 0.005 : 0.25);
            voice.switchOscillatorType(v % 3);
            voice.storeUnisonPhases(v % 3, true);
            voice.storeContiguousPhases();
            voice.applyLFOPointModulation(pointMods.data(), static_cast<int32_t>(pointMods.size()));
            voice.retrigger(0x30, true);  // the sub's phase, the noise's start
            voice.updateSubPan();
            for (int32_t f = 0; f < Voice::kNumFilters; ++f) {
                float l[2] = {0.25f, -0.5f}, r[2] = {0.125f, 0.0f};
                voice.renderFilter(f, l, r, 2);
            }
            voice.releaseOscillators();
        }
        dsp->resetVoiceFilters();
        for (int16_t pitch = 40; pitch < 80; ++pitch)
            dsp->handleNoteEvent(noteEvent(Event::kNoteOffEvent, 0, pitch, 0.5f, -1));
        for (int32_t v = 0; v < NorvaDSP::kNumVoices; ++v)
            dsp->deallocateVoice(v);
        dsp->processPendingReleases();
    };
    work();  // first use of the curve tables
    EXPECT_REALTIME_SAFE(work);
}
