// Renders through the processor's process call, written to wave files: every reverb type's tail
// after short and long notes rings down to -90 dB without falling to zeros, and a stolen voice
// fades out instead of being cut.
#include "sdk/vst3/hosting/hostapplication.h"
#include "tests/support/BinaryTempHome.h"

#include "tests/DSP/Engine/NoteTestSupport.h"
#include "tests/DSP/Engine/StereoRenderFixture.h"
#include "tests/DSP/State/StateTestSupport.h"
#include "sdk/vst3/hostprocessdata.h"
#include "sdk/vst3/memorystream.h"
#include "source/DSP/Effects/FXRack.h"
#include "source/DSP/Effects/FXType.h"
#include "source/DSP/Effects/VellReverb.h"
#include "source/DSP/Modulation/EnvState.h"
#include "source/DSP/Modulation/ModMatrix.h"
#include "source/DSP/Modulation/ModSlot.h"
#include "source/DSP/NorvaDSP.h"
#include "source/DSP/Oscillators/OscState.h"
#include "source/Modules/Wavetable/MultiSampleOscState.h"
#include "source/Modules/Wavetable/WTOscState.h"
#include "source/Modules/AudioFile/HeaderType.h"
#include "source/Modules/AudioFile/SampleType.h"
#include "source/Modules/AudioFile/SoundFile.h"
#include "tests/support/ScratchDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

using namespace vst3;

namespace {

constexpr double kRate = 48000.0;
constexpr int32 kBlock = 480;  // 10 ms: one level window per block
constexpr int32_t kNoteStartBlock = 2;

class TailAndStealRenders : public StereoRenderFixture
{
protected:
    TailAndStealRenders() : StereoRenderFixture(kRate, kBlock, "norva_tail_steal_") {}

    // The main rack holds one reverb, at its defaults.
    VellReverb& loadReverb()
    {
        auto written = IPtr<MemoryStream>::adopt(new MemoryStream);
        EXPECT_EQ(dsp->getState(written.get()), kResultOk);
        nlohmann::json payload = statetest::payloadOf(statetest::streamBytes(*written));
        payload["FXRack0"]["FX"] = nlohmann::json::array({{{"type", kFXReverb}}});
        const std::vector<uint8_t> bytes = statetest::containerOf(payload);
        auto withReverb = IPtr<MemoryStream>::adopt(new MemoryStream(bytes.data(), bytes.size()));
        EXPECT_EQ(dsp->setState(withReverb.get()), kResultOk);
        EXPECT_EQ(dsp->fxRack(0).typeAt(0), kFXReverb);
        return *static_cast<VellReverb*>(dsp->fxRack(0).module(0));
    }

    // One block with `events` (offsets inside it); its output is appended.
    void run(const std::vector<Event>& events = {})
    {
        block->beginBlock(kBlock);
        block->inputEvents().clear();
        for (Event e : events)
            block->inputEvents().addEvent(e);
        ASSERT_EQ(dsp->process(block->data()), kResultOk);
        left.insert(left.end(), block->output(0, 0), block->output(0, 0) + kBlock);
        right.insert(right.end(), block->output(0, 1), block->output(0, 1) + kBlock);
    }

    void write(const std::string& name) { writeWave(name, left, right); }

    // The processor on, no note sounding, nothing rendered yet.
    void startFromSilence()
    {
        dsp->setActive(true);
        dsp->setProcessing(true);
        dsp->resetPlayState();
        left.clear();
        right.clear();
    }
    // A quiet block, then `pitch` at full velocity `offset` samples into the next; answers where
    // the note starts in the output.
    size_t playAfterAQuietBlock(int16_t pitch, int32 offset)
    {
        run();
        Event on = notetest::noteOn(pitch, 1.0f);
        on.sampleOffset = offset;
        const size_t start = left.size() + size_t(offset);
        run({on});
        return start;
    }

    // The level of block b in dB (RMS of both channels); -inf for exact zeros.
    double blockLevel(size_t b) const
    {
        double sum = 0.0;
        for (size_t i = b * kBlock; i < (b + 1) * kBlock; ++i)
            sum += double(left[i]) * left[i] + double(right[i]) * right[i];
        return 10.0 * std::log10(sum / (2.0 * kBlock));
    }

    std::vector<float> left, right;
};

// Every reverb type at its default size and at the largest, after a 20 ms and a 300 ms note. The
// tail may wait for its first reflection (up to half a second of silence at the largest sizes),
// but from its loudest 10 ms after the voice has ended it falls to -90 dB without 10 ms of exact
// zeros, and it passes -90 dB as a decay does: the next 10 ms are above -120 dB, not cut.
TEST_F(TailAndStealRenders, ReverbTailsRingDownToMinus90Db)
{
    const char* const names[] = {"plate", "hall", "vintage", "abyss", "space"};
    constexpr int32_t kMaxBlocks = 3000;  // 30 s
    for (int32_t type = 0; type < VellReverb::kNumReverbTypes; ++type) {
        // The Vintage engine's size is its tank scale (its Size knob is the decay).
        const int32_t sizeKnob =
            type == VellReverb::kVintage ? VellReverb::kParamVintageScale : VellReverb::kParamSize;
        for (const bool largest : {false, true}) {
            for (const int32_t noteMs : {20, 300}) {
                const std::string name = std::string(names[type]) + (largest ? "_largest_" : "_default_") +
                                         std::to_string(noteMs) + "ms";
                SCOPED_TRACE(name);
                VellReverb& reverb = loadReverb();
                reverb.setParamNormalized(VellReverb::kParamType, type / 4.0, 1);
                if (largest)
                    reverb.setParamNormalized(sizeKnob, 1.0, 1);
                dsp->setActive(true);
                dsp->setProcessing(true);
                left.clear();
                right.clear();
                for (int32_t b = 0; b < kNoteStartBlock; ++b)
                    run();
                const int32_t offSample = noteMs * 48;
                run({notetest::noteOn(48, 1.0f)});
                for (int32_t b = kBlock; b + kBlock <= offSample; b += kBlock)
                    run();
                Event off = notetest::noteOff(48);
                off.sampleOffset = offSample % kBlock;
                run({off});
                size_t voiceEnd = 0;  // the first block after the voice
                for (int32_t b = 0; b < kMaxBlocks && !(voiceEnd > 0 && dsp->fxRack(0).asleep()); ++b) {
                    run();
                    if (voiceEnd == 0 && dsp->activeVoices().empty())
                        voiceEnd = left.size() / kBlock;
                }
                write(name);
                const size_t blocks = left.size() / kBlock;
                size_t last = 0;  // the last block at -90 dB or above
                for (size_t b = voiceEnd; b < blocks; ++b)
                    if (blockLevel(b) >= -90.0)
                        last = b;
                ASSERT_GT(voiceEnd, 0u);
                ASSERT_GE(last, voiceEnd) << "no tail after the voice";
                ASSERT_LT(last + 1, blocks) << "still above -90 dB after 30 s";
                size_t peak = voiceEnd;
                for (size_t b = voiceEnd; b <= last; ++b)
                    if (blockLevel(b) > blockLevel(peak))
                        peak = b;
                size_t zeroBlocks = 0;
                for (size_t b = peak + 1; b <= last; ++b)
                    zeroBlocks += std::isinf(blockLevel(b)) ? 1 : 0;
                const double seconds = double(last + 1 - kNoteStartBlock) * kBlock / kRate - noteMs / 1000.0;
                std::printf("%-24s tail peak %6.1f dB, -90 dB %5.2f s after the note, then %6.1f dB\n",
                            name.c_str(), blockLevel(peak), seconds, blockLevel(last + 1));
                EXPECT_EQ(zeroBlocks, 0u);
                EXPECT_GT(blockLevel(last + 1), -120.0);
                dsp->setProcessing(false);
                dsp->setActive(false);
            }
        }
    }
}

// The high-frequency energy a note start adds: the fourth difference's energy (a high-pass that
// leaves the voices' low sines 70 dB down and keeps steps and corners) over the 10 ms from
// `start`, less that of the 10 ms before it.
double transientEnergy(const std::vector<float>& l, const std::vector<float>& r, size_t start)
{
    const auto energy = [&](size_t from) {
        double sum = 0.0;
        for (size_t i = from; i < from + kBlock; ++i)
            for (const std::vector<float>* ch : {&l, &r}) {
                const std::vector<float>& x = *ch;
                const double d = double(x[i]) - 4.0 * x[i - 1] + 6.0 * x[i - 2] - 4.0 * x[i - 3] + x[i - 4];
                sum += d * d;
            }
        return sum;
    };
    return std::max(energy(start - 8) - energy(start - 8 - kBlock), 1e-30);
}

// Eight held notes fill the default "Poly Count"; the ninth steals a voice by "Voice Priority".
// The stolen voice fades out while the new one starts, so the steal's high-frequency transient
// stays within 3 dB of a plain start of the same note from silence (a cut voice gave +8 dB), at
// every phase of the stolen voice: the ninth note comes at offsets that spread over its period.
// The notes start at the oscillator's own phase: at its default random start phase a note
// start's transient alone spans 20 dB from one note to the next (the attack's first corner
// scales with the wave's value where it starts), which would hide the steal's share, about
// 20 dB below a start.
TEST_F(TailAndStealRenders, AStolenVoiceFadesOut)
{
    ASSERT_EQ(dsp->param(NorvaDSP::kParamPolyCount).plain, 8.0);
    dsp->oscillator(0).wavetable()->setParamNormalized(WTOscState::kParamRandomPhase, 0.0, 1);
    struct Case
    {
        const char* name;
        double priority;  // "Voice Priority", normalised
    };
    constexpr int16_t kNinth = 48 + 3 * 8;
    startFromSilence();
    const size_t aloneAt = playAfterAQuietBlock(kNinth, 240);
    run();
    const double plain = transientEnergy(left, right, aloneAt);
    dsp->setProcessing(false);
    dsp->setActive(false);
    dsp->setProcessing(false);
    dsp->setActive(false);
    for (const Case c : {Case{"newest", 0.0}, Case{"highest", 0.5}}) {
        dsp->setParamNormalized(NorvaDSP::kParamVoicePriority, c.priority, 1);
        for (const int32 stealOffset : {17, 73, 131, 188, 240, 297, 355, 412}) {
            SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(stealOffset));
            startFromSilence();
            std::vector<size_t> starts;
            for (int16_t k = 0; k < 9; ++k) {
                starts.push_back(
                    playAfterAQuietBlock(static_cast<int16_t>(48 + 3 * k), k < 8 ? 240 : stealOffset));
                run();
            }
            EXPECT_EQ(dsp->activeVoices().size(), 8);  // the stolen voice has gone
            write(std::string("steal_") + c.name + "_" + std::to_string(stealOffset));
            const double steal = 10.0 * std::log10(transientEnergy(left, right, starts[8]) / plain);
            std::printf("%s at %d: steal transient %+.1f dB against a note start\n", c.name, stealOffset,
                        steal);
            EXPECT_LT(steal, 3.0);
            dsp->setProcessing(false);
            dsp->setActive(false);
        }
    }
}

// All notes off (controller 123, which hosts send at every transport stop) fades four held notes
// out within the steal fade: the voices have gone a block later, and the fade's transient stays
// within 3 dB of a note start at every phase. A note played during the fade or after it sounds on.
TEST_F(TailAndStealRenders, AllNotesOffFadesTheVoicesOut)
{
    const ParamID allNotesOff = NorvaDSP::kFirstControllerParamId + 123u;
    for (const int32 offset : {17, 73, 131, 188, 240, 297, 355, 412}) {
        SCOPED_TRACE(offset);
        startFromSilence();
        std::vector<size_t> starts;
        for (int16_t k = 0; k < 4; ++k)
            starts.push_back(playAfterAQuietBlock(static_cast<int16_t>(48 + 4 * k), 240));
        run();
        int32 index = 0;
        block->inputChanges().addParameterData(allNotesOff, index)->addPoint(offset, 0.0, index);
        const size_t cut = left.size() + size_t(offset);
        run();
        block->inputChanges().clearQueue();
        run();
        EXPECT_EQ(dsp->activeVoices().size(), 0);
        write("all_notes_off_" + std::to_string(offset));
        double plain = 0.0;
        for (size_t k = 0; k < 4; ++k)
            plain += transientEnergy(left, right, starts[k]) / 4.0;
        // The fade is a fall, not a start: its energy counts against the quiet block before the
        // first note.
        double fade = 0.0;
        for (size_t i = cut - 8; i < cut + kBlock - 8; ++i)
            for (const std::vector<float>* ch : {&left, &right}) {
                const std::vector<float>& x = *ch;
                const double d = double(x[i]) - 4.0 * x[i - 1] + 6.0 * x[i - 2] - 4.0 * x[i - 3] + x[i - 4];
                fade += d * d;
            }
        const double db = 10.0 * std::log10(std::max(fade, 1e-30) / plain);
        std::printf("all notes off at %d: transient %+.1f dB against a note start\n", offset, db);
        EXPECT_LT(db, 3.0);
        run({notetest::noteOn(60, 1.0f)});
        EXPECT_EQ(dsp->activeVoices().size(), 1);
        dsp->setProcessing(false);
        dsp->setActive(false);
    }
    // A note that starts while the voices fade out is not swept away by the reset after the fade.
    startFromSilence();
    playAfterAQuietBlock(48, 240);
    run();
    int32 index = 0;
    block->inputChanges().addParameterData(allNotesOff, index)->addPoint(100, 0.0, index);
    Event on = notetest::noteOn(60, 1.0f);
    on.sampleOffset = 130;
    run({on});
    block->inputChanges().clearQueue();
    run();
    ASSERT_EQ(dsp->activeVoices().size(), 1);
    EXPECT_EQ(dsp->activeVoices()[0].voice->note.note, 60);
}

// Mono without legato: a multisample slot's next note takes the voice over, and the zones of the
// last note fade out while the new ones start, so the hand-over's transient stays within 3 dB of a
// plain start of the same note, at every phase of the last note.
TEST_F(TailAndStealRenders, MonoMultisampleHandOverFadesTheLastZones)
{
    std::vector<float> sine(44100);
    for (size_t t = 0; t < sine.size(); ++t)
        sine[t] = float(0.5 * std::sin(2.0 * M_PI * 441.0 * double(t) / 44100.0));
    const float* channels[] = {sine.data()};
    ASSERT_EQ(mus_write(dir + "/held.wav", 44100, 1, kSampleFloat32LE, kHeaderRiff, channels,
                        int64_t(sine.size()), nullptr, nullptr, 0),
              0);
    std::ofstream(dir + "/mono.sfz") << "<region> sample=held.wav pitch_keycenter=60 "
                                        "loop_mode=loop_continuous loop_start=0 loop_end=44099\n";
    OscState& a = dsp->oscillator(0);
    a.setParamNormalized(OscState::kParamType, plainToNormalized(1.0, a.param(OscState::kParamType).spec), 1);
    ASSERT_TRUE(a.loadSample(1, dir + "/mono.sfz", false, false, nullptr));
    a.multiSample()->waitForLoading();
    dsp->setParamNormalized(NorvaDSP::kParamMonoToggle, 1.0, 1);
    startFromSilence();
    const size_t aloneAt = playAfterAQuietBlock(64, 240);
    run();
    const double plain = transientEnergy(left, right, aloneAt);
    for (const int32 offset : {17, 73, 131, 188, 240, 297, 355, 412}) {
        SCOPED_TRACE(offset);
        startFromSilence();
        playAfterAQuietBlock(60, 240);
        run();
        run();
        const size_t handOver = playAfterAQuietBlock(64, offset);
        run();
        EXPECT_EQ(dsp->activeVoices().size(), 1);
        write("mono_multisample_" + std::to_string(offset));
        const double db = 10.0 * std::log10(transientEnergy(left, right, handOver) / plain);
        std::printf("mono multisample hand-over at %d: %+.1f dB against a note start\n", offset, db);
        EXPECT_LT(db, 3.0);
    }
    dsp->setProcessing(false);
    dsp->setActive(false);
}

// The amp envelope's "Release" at exactly 0 ends each voice at its note-off, and only once: chords
// repeated at once after their release (in the next block, and within the block of the note-offs)
// keep every note, and a repeated single note sounds every time.
TEST_F(TailAndStealRenders, RepeatedChordsAtReleaseZeroKeepEveryNote)
{
    constexpr int32_t kAmpRelease = 4;
    dsp->envelope(0).setParamNormalized(kAmpRelease, 0.0, 1);
    struct Case
    {
        const char* name;
        int16_t notes;
        bool sameBlock;  // the next chord's note-ons in the block of the note-offs
    };
    for (const Case c : {Case{"chord", 8, false}, Case{"chord_same_block", 8, true}, Case{"single", 1, false},
                         Case{"single_same_block", 1, true}}) {
        SCOPED_TRACE(c.name);
        dsp->setActive(true);
        dsp->setProcessing(true);
        dsp->resetPlayState();
        left.clear();
        right.clear();
        const auto chord = [&](bool on, int32 offset) {
            std::vector<Event> events;
            for (int16_t k = 0; k < c.notes; ++k) {
                Event e = on ? notetest::noteOn(static_cast<int16_t>(48 + 3 * k), 0.8f)
                             : notetest::noteOff(static_cast<int16_t>(48 + 3 * k));
                e.sampleOffset = offset;
                events.push_back(e);
            }
            return events;
        };
        std::vector<size_t> heldBlocks;
        run(chord(true, 0));
        for (int32_t repeat = 0; repeat < 6; ++repeat) {
            run();
            run();
            EXPECT_EQ(dsp->activeVoices().size(), c.notes) << "chord " << repeat;
            heldBlocks.push_back(left.size() / kBlock - 1);
            if (c.sameBlock) {
                std::vector<Event> events = chord(false, 100);
                const std::vector<Event> ons = chord(true, 300);
                events.insert(events.end(), ons.begin(), ons.end());
                run(events);
            } else {
                run(chord(false, 100));
                EXPECT_EQ(dsp->activeVoices().size(), 0) << "chord " << repeat;
                run(chord(true, 0));
            }
        }
        write(std::string("release_zero_") + c.name);
        // A single note sounds at one level each time (a chord's sum depends on its notes' phases).
        for (size_t k = 1; k < heldBlocks.size() && c.notes == 1; ++k)
            EXPECT_NEAR(blockLevel(heldBlocks[k]), blockLevel(heldBlocks[0]), 1.0) << "note " << k;
        dsp->setProcessing(false);
        dsp->setActive(false);
    }
}

// A voice that played a note of another patch (other mod slots, another unison count, a pitch
// variation of the voice panel) starts its next note, after its release has ended it, as a voice
// that never played: the same notes through a second processor, whose second note takes the
// untouched voice 1, render the same samples.
TEST_F(TailAndStealRenders, AVoiceReusedAfterItsReleaseStartsAsAFreshOne)
{
    constexpr int32_t kLFO1 = 6;
    constexpr int32_t kVelocity = 16;
    constexpr int32_t kNoteNumber = 17;
    constexpr int32_t kPanelPitchVariation = 0;
    constexpr int32_t kPanelVariesOscillatorA = 4;
    const auto connect = [&](int32_t s, int32_t source, int32_t param, double amount) {
        ModSlot& slot = dsp->modMatrix().slot(s);
        slot.setSource(source);
        slot.setParamNormalized(ModSlot::kParamAmount, (amount + 1.0) * 0.5, 1);
        slot.setDestination(source != 0 ? &dsp->oscillator(0) : nullptr, source != 0 ? param : -1);
    };
    const auto render = [&](bool fresh) {
        OscState& osc = dsp->oscillator(0);
        const auto unison = [&](double plain) {
            osc.setParamNormalized(OscState::kParamUnison,
                                   plainToNormalized(plain, osc.param(OscState::kParamUnison).spec), 1);
        };
        VellModule& panel = *dsp->findModule("VoicePanel", 0);
        unison(7);
        osc.setParamNormalized(OscState::kParamDetune, 0.4, 1);
        panel.setParamNormalized(kPanelPitchVariation, 0.7, 1);
        panel.setParamNormalized(kPanelVariesOscillatorA, 1.0, 1);
        connect(0, kLFO1, OscState::kParamFine, 0.8);
        connect(1, kVelocity, OscState::kParamPan, 0.9);
        startFromSilence();
        run({notetest::noteOn(48, 1.0f)});
        run();
        run({notetest::noteOff(48)});
        for (int32_t b = 0; b < 1000 && dsp->activeVoices().size() > 0; ++b)
            run();
        EXPECT_EQ(dsp->activeVoices().size(), 0);

        unison(3);
        panel.setParamNormalized(kPanelVariesOscillatorA, 0.0, 1);
        connect(0, 0, 0, 0.0);
        connect(1, kNoteNumber, OscState::kParamVolume, -0.3);
        if (fresh)
            dsp->voice(0).active = true;  // busy: the note takes voice 1
        left.clear();
        right.clear();
        run({notetest::noteOn(55, 0.6f)});
        run();
        EXPECT_EQ(dsp->activeVoices()[0].slot, fresh ? 1 : 0);
        dsp->voice(0).active = false;
        std::vector<float> both = left;
        both.insert(both.end(), right.begin(), right.end());
        return both;
    };
    const std::vector<float> reused = render(false);
    TearDown();
    SetUp();
    const std::vector<float> fresh = render(true);
    ASSERT_EQ(reused.size(), fresh.size());
    EXPECT_GT(*std::max_element(fresh.begin(), fresh.end()), 0.01f);
    size_t differing = 0;
    size_t first = reused.size();
    for (size_t i = 0; i < reused.size(); ++i)
        if (reused[i] != fresh[i]) {
            first = std::min(first, i);
            ++differing;
        }
    EXPECT_EQ(differing, 0u) << "first at " << first;
}

}  // namespace
