// The processor's clock from the host's process context: tempo, swing, jumps, starts and stops,
// and what a stop does to notes, glide memory and the chain.
#include "sdk/vst3/hosting/hostapplication.h"
#include "tests/support/BinaryTempHome.h"

#include "sdk/vst3/hostprocessdata.h"
#include "sdk/vst3/memorystream.h"
#include "source/Core/Prefs.h"
#include "source/Core/State/FileHeader.h"
#include "source/Core/State/VellJson.h"
#include "source/DSP/Effects/FXRack.h"
#include "source/DSP/Effects/FXType.h"
#include "source/DSP/MidiProcessors/Arp.h"
#include "source/DSP/MidiProcessors/ClipPlayer.h"
#include "source/DSP/MidiProcessors/MidiProcessorHandler.h"
#include "source/DSP/MidiProcessors/PitchQuantizer.h"
#include "source/DSP/Modulation/VoiceModSources.h"
#include "source/DSP/NorvaDSP.h"
#include "source/DSP/Voices/Voice.h"
#include "source/DSP/Voices/VoicePanel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace vst3;

namespace {

// Records what the chain tells its first processor about the transport.
class TransportSpy : public MidiProcessor
{
public:
    using MidiProcessor::MidiProcessor;
    // The flag is written into the text, so a test sees both that a start came and whether it was
    // at a new position.
    void transportStarted(bool newPosition) override
    {
        calls.push_back(newPosition ? "start new" : "start same");
    }
    void transportStopped() override { calls.push_back("stop"); }
    void transportJumped(bool newPosition) override { calls.push_back(newPosition ? "jump new" : "jump"); }
    // Holds calls in order of arrival and grows until a test clears it, so clear it before the
    // block under test.
    std::vector<std::string> calls;
};

// Drives a real processor block by block. A test queues events first, then calls run, which hands
// them over with the transport state for that block.
class Transport : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // adopt takes over the reference that new created, without adding one, so the pointer's
        // end releases the object.
        host = IPtr<vst3::hosting::HostApplication>::adopt(
            new vst3::hosting::HostApplication("Norva Test Host"));
        dsp = IPtr<NorvaDSP>::adopt(new NorvaDSP(false));
        ASSERT_EQ(dsp->initialize(host->unknown()), kResultOk);
        ProcessSetup setup{kRealtime, kSample32, 512, 48000.0};
        ASSERT_EQ(dsp->setupProcessing(setup), kResultOk);
        dsp->setActive(true);
        dsp->setProcessing(true);
        block = std::make_unique<HostProcessData>(std::vector<int32>{}, std::vector<int32>{2}, 512);
        spy = std::make_unique<TransportSpy>(&dsp->transport(), &dsp->eventPool());
        // The spy takes the clip player's place at the head of the chain, while the arp and the
        // pitch quantizer stay the processor's own.
        dsp->midiChain().install(spy.get(), &dsp->arp(), &dsp->pitchQuantizer());
    }

    void TearDown() override
    {
        // The chain must let go of the spy here: the fixture's members are destroyed after
        // TearDown, the spy first, which would leave the chain with a dangling pointer.
        dsp->midiChain().install(&dsp->clipPlayer(), &dsp->arp(), &dsp->pitchQuantizer());
        dsp->setProcessing(false);
        dsp->setActive(false);
        dsp->terminate();
        // The preferences are one shared instance that outlives the fixture, so a test that turned
        // this off must not pass it on to the next.
        Prefs::instance().setBool(Prefs::Bool::ClearFxOnStop, true);
    }

    // One block with the host playing (or not) at `position` quarter notes (NaN: no position).
    // A cycle end above its start gives the host's loop range.
    void run(bool playing, double position, double tempo = 120.0, int32 n = 64, double cycleStart = 0.0,
             double cycleEnd = 0.0)
    {
        // Events queued before this call still reach process, which is why noteOn can come before
        // run.
        block->beginBlock(n);
        ProcessContext& c = block->context();
        // Assigns instead of adding flags, so a position or cycle flag from the previous block
        // does not linger.
        c.state = ProcessContext::kTempoValid | (playing ? ProcessContext::kPlaying : 0u);
        if (!std::isnan(position))
            c.state |= ProcessContext::kProjectTimeMusicValid;
        // With the default range of 0 to 0 neither cycle flag is set, and the two cycle positions
        // below carry no meaning.
        if (cycleEnd > cycleStart)
            c.state |= ProcessContext::kCycleValid | ProcessContext::kCycleActive;
        c.cycleStartMusic = cycleStart;
        c.cycleEndMusic = cycleEnd;
        c.projectTimeMusic = position;
        c.tempo = tempo;
        // Set again for every block, because a test may have put a null context there.
        block->data().processContext = &c;
        ASSERT_EQ(dsp->process(block->data()), kResultOk);
        // Cleared after the block, or the next run would play the same notes again.
        block->inputEvents().clear();
    }

    // Beats one 64-sample block plays at 120 bpm and 48 kHz.
    static double blockBeats() { return 64.0 * 2.0 / 48000.0; }

    // Only queues the note; the next run plays it. The zeroed event puts it at sample offset 0,
    // and the last field, -1, means that it has no note ID.
    void noteOn(int16_t pitch)
    {
        Event e;
        std::memset(&e, 0, sizeof e);
        e.type = Event::kNoteOnEvent;
        e.noteOn = {0, pitch, 0.0f, 0.8f, 0, -1};
        block->inputEvents().addEvent(e);
    }

    // Finds the first active voice on this note, whether released or not, and answers null if
    // there is none.
    const Voice* voiceOf(int32_t pitch) const
    {
        for (const ActiveVoiceEntry& entry : dsp->activeVoices())
            if (entry.voice->note.note == pitch)
                return entry.voice;
        return nullptr;
    }

    // Members are destroyed from the last to the first, so the processor goes before the host it
    // was initialized with.
    IPtr<vst3::hosting::HostApplication> host;
    IPtr<NorvaDSP> dsp;
    std::unique_ptr<HostProcessData> block;
    std::unique_ptr<TransportSpy> spy;
};

}  // namespace

TEST_F(Transport, TempoIsClampedForTheEngineOnly)
{
    struct Case
    {
        double host, engine;
    };
    // A host tempo of 0.5 must give the engine 1.0, thus 48000 * 60 / 1 = 2,880,000 samples per
    // beat, while hostTempo still reads 0.5. At 90 it is 32,000.
    for (const Case& c : {Case{0.5, 1.0}, Case{90.0, 90.0}, Case{1.0, 1.0}, Case{200.0, 200.0}}) {
        run(false, 0.0, c.host);
        const TransportState& t = dsp->transport();
        EXPECT_EQ(t.tempo, c.engine);
        EXPECT_EQ(t.hostTempo, c.host);
        EXPECT_DOUBLE_EQ(t.samplesPerBeat, 48000.0 * 60.0 / c.engine);
        EXPECT_DOUBLE_EQ(t.beatsPerSample * t.samplesPerBeat, 1.0);
    }
    // The four blocks ran with the transport stopped, so the counter goes on by 64 a block even
    // then.
    EXPECT_EQ(dsp->transport().sampleCounter, 4 * 64.0);
    // Without a context nothing moves, not even the sample counter.
    block->beginBlock(64);
    block->data().processContext = nullptr;
    ASSERT_EQ(dsp->process(block->data()), kResultOk);
    EXPECT_EQ(dsp->transport().sampleCounter, 4 * 64.0);
}

TEST_F(Transport, SwingAmountAndDivision)
{
    struct Case
    {
        double swing, division, amount, period;
    };
    // The amounts follow 0.125 + 0.75 * swing, so 0.506 gives 0.5045, but 0.503 and 0.497 snap to
    // an even 0.5. The periods follow 4 * 2^(-6 * division): 0 gives 4 beats, 2/6 gives 1 and 1
    // gives 0.0625.
    for (const Case& c :
         {Case{0.503, 0.5, 0.5, 0.5}, Case{0.497, 0.5, 0.5, 0.5}, Case{0.506, 0.5, 0.5045, 0.5},
          Case{1.0, 0.0, 0.875, 4.0}, Case{0.0, 1.0, 0.125, 0.0625}, Case{0.75, 2.0 / 6.0, 0.6875, 1.0}}) {
        dsp->setSwing(c.swing, c.division, true);
        EXPECT_NEAR(dsp->transport().swing, c.amount, 1e-12) << c.swing;
        EXPECT_EQ(dsp->transport().swingPeriod, c.period) << c.division;
    }
    // Beat 0.25 is halfway through the 0.5 beat period. At swing 0.75 the first three quarters
    // stand for the straight first half, so 0.5 becomes 0.5 * 0.5 / 0.75 = 1/3 of the period, or
    // 1/6 beat.
    TransportState t;
    t.swing = 0.75;
    t.swingPeriod = 0.5;
    EXPECT_NEAR(applySwing(t, 0.25), 0.5 * (0.5 * 0.5 / 0.75), 1e-12);
}

TEST_F(Transport, JumpsStartsAndStopsReachTheChain)
{
    struct Step
    {
        bool playing;
        double position;
        std::vector<std::string> calls;
    };
    // The steps depend on each other: each is judged against where the one before left the clock.
    // A stop at a distant position, such as 2.0 after 1.0, reports the stop alone and no jump.
    const std::vector<Step> steps{
        {true, 0.0, {"start new"}}, {true, 0.4, {}},              // a small move: no news
        {true, 1.0, {"jump new"}},                                // 0.6 beats
        {false, 2.0, {"stop"}},     {true, 2.0, {"start same"}},  // resumes where it stopped
        {false, 3.0, {"stop"}},     {true, 5.0, {"start new"}},
        {false, NAN, {"stop"}},     {true, 5.0, {"start new"}},  // the stop gave no position
    };
    auto* panel = dynamic_cast<VoicePanel*>(dsp->findModule("VoicePanel", 0));
    ASSERT_NE(panel, nullptr);
    for (size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(i);
        spy->calls.clear();
        // A marker other than -1, so that a reset shows and an untouched position does too.
        panel->cyclePosition = 3;
        run(steps[i].playing, steps[i].position);
        EXPECT_EQ(spy->calls, steps[i].calls);
        // Only a start sends the voice panel's cycle back to its beginning.
        const bool started = !steps[i].calls.empty() && steps[i].calls[0].starts_with("start");
        EXPECT_EQ(panel->cyclePosition, started ? -1 : 3);
        // The render loop has moved on by the block it played.
        if (steps[i].playing) {
            EXPECT_NEAR(dsp->transport().position, steps[i].position + blockBeats(), 1e-9);
        }
    }
}

TEST_F(Transport, JumpsMoveTheMpeReleasePositions)
{
    run(true, 0.0);
    Event off;
    std::memset(&off, 0, sizeof off);
    off.type = Event::kNoteOnEvent;
    // The note ID 1 here and in the note-off below ties the two together.
    off.noteOn = {0, 60, 0.0f, 0.8f, 0, 1};
    dsp->mpeNoteOutput().send(off, &block->outputEvents());
    off.type = Event::kNoteOffEvent;
    off.noteOff = {0, 60, 0.5f, 1, 0.0f};
    off.ppqPosition = 3.0;
    dsp->mpeNoteOutput().send(off, &block->outputEvents());
    run(true, 10.0);  // jumped 10 beats ahead of where the first block ended
    // The first block ended at blockBeats, so the jump is 10 - blockBeats; added to the release at
    // 3.0, that gives 13 - blockBeats.
    EXPECT_NEAR(dsp->mpeNoteOutput().memberChannel(1).lastReleasePosition, 13.0 - blockBeats(), 1e-9);
}

// A jump back inside the host's loop moves the playing voices' tempo-synced LFO anchors back by
// whole loop lengths; a jump back without a loop leaves them.
TEST_F(Transport, AJumpBackInsideTheLoopRealignsTheVoicesLFOs)
{
    run(true, 0.0);
    noteOn(60);
    run(true, blockBeats());
    // voiceOf answers a const voice, but the test has to write the anchors.
    auto* voice = const_cast<Voice*>(voiceOf(60));
    ASSERT_NE(voice, nullptr);
    const auto anchorsAfterJumpBack = [&](bool inLoop) {
        // Going to 6.0 is itself a jump, so the anchors are set only after it.
        run(true, 6.0);
        for (LFO& lfo : voice->modSources().lfos)
            lfo.setAnchor(5.5);
        run(true, 2.0, 120.0, 64, 0.0, inLoop ? 4.0 : 0.0);
        return voice->modSources().lfos[3].anchor();
    };
    EXPECT_DOUBLE_EQ(anchorsAfterJumpBack(false), 5.5);
    // From about 6.0 back to 2.0 is one length of the loop from 0 to 4, so the anchor goes from
    // 5.5 to 1.5.
    EXPECT_DOUBLE_EQ(anchorsAfterJumpBack(true), 1.5);
}

TEST_F(Transport, StopReleasesNotesUnlessEffectTailsAreKept)
{
    for (const bool clear : {true, false}) {
        SCOPED_TRACE(clear);
        Prefs::instance().setBool(Prefs::Bool::ClearFxOnStop, clear);
        run(true, 0.0);
        noteOn(60);
        noteOn(64);
        run(true, 0.1);
        dsp->setSustain(true);
        Event e;
        std::memset(&e, 0, sizeof e);
        e.type = Event::kNoteOffEvent;
        e.noteOff = {0, 64, 0.5f, -1, 0.0f};
        block->inputEvents().addEvent(e);
        run(true, 0.2);
        ASSERT_NE(voiceOf(64), nullptr);
        EXPECT_FALSE(voiceOf(64)->isReleased());  // the pedal holds it
        // The stop lifts the pedal in both passes. Without clearing, key 60 is still down and
        // sounds on, while key 64, held by the pedal alone, is released.
        run(false, 0.3);
        EXPECT_FALSE(dsp->sustain());
        if (clear) {
            EXPECT_EQ(dsp->activeVoices().size(), 0);
            continue;
        }
        ASSERT_NE(voiceOf(60), nullptr);
        EXPECT_FALSE(voiceOf(60)->isReleased());
        ASSERT_NE(voiceOf(64), nullptr);
        EXPECT_TRUE(voiceOf(64)->isReleased());
        dsp->resetPlayState();
    }
}

TEST_F(Transport, PortaAlwaysKeepsTheGlideMemoryAcrossAStop)
{
    Prefs::instance().setBool(Prefs::Bool::ClearFxOnStop, false);
    for (const bool portaAlways : {false, true}) {
        SCOPED_TRACE(portaAlways);
        dsp->setParamNormalized(NorvaDSP::kParamPortaAlways, portaAlways ? 1.0 : 0.0, 0);
        run(true, 0.0);
        noteOn(67);
        run(true, 0.1);
        dsp->resetPlayState();  // the voice leaves its glide memory
        // Without a remembered note the check after the stop would prove nothing; -257 is the
        // value of an empty memory.
        ASSERT_NE(dsp->lastGlideNote(), -257.0f);
        run(false, 0.2);
        // Comparing two truth values covers both passes: the memory is emptied exactly when the
        // parameter is off.
        EXPECT_EQ(dsp->lastGlideNote() == -257.0f, !portaAlways);
    }
}

TEST_F(Transport, ClearFxOnStopCutsTheEffectTails)
{
    // A reverb on the main rack rings on after the note has ended: a stop cuts its tail (the
    // output's own fade is over after 2,048 samples) unless "Clear FX On Stop" is off.
    auto written = IPtr<MemoryStream>::adopt(new MemoryStream);
    // The reverb gets in through the saved state: take the current one, put the effect into its
    // JSON, pack it with a header and load it back.
    ASSERT_EQ(dsp->getState(written.get()), kResultOk);
    nlohmann::json payload;
    ASSERT_TRUE(VellJson::decompress(payload, written->bytes().data(), written->bytes().size()));
    payload["FXRack0"]["FX"] = nlohmann::json::array({{{"type", kFXReverb}}});
    nlohmann::json header;
    writeFileHeader(header, false);
    header["component"] = "processor";
    const std::vector<uint8_t> bytes = VellJson::compress(payload, header);
    auto withReverb = IPtr<MemoryStream>::adopt(new MemoryStream(bytes.data(), bytes.size()));
    ASSERT_EQ(dsp->setState(withReverb.get()), kResultOk);
    ASSERT_EQ(dsp->fxRack(0).typeAt(0), kFXReverb);

    // Reads the block rendered last, over both channels; its 64 samples match the default length
    // of run.
    const auto peakOfBlock = [&] {
        float peak = 0.0f;
        for (int32 ch = 0; ch < 2; ++ch)
            for (int32 i = 0; i < 64; ++i)
                peak = std::max(peak, std::fabs(block->output(0, ch)[i]));
        return peak;
    };
    for (const bool clear : {true, false}) {
        SCOPED_TRACE(clear);
        Prefs::instance().setBool(Prefs::Bool::ClearFxOnStop, clear);
        double position = 0.0;
        const auto play = [&](bool playing) {
            // The position moves on by exactly what was played, so the processor sees continuous
            // playback rather than jumps.
            run(playing, position);
            position += blockBeats();
        };
        play(true);
        noteOn(60);
        for (int i = 0; i < 100; ++i)
            play(true);
        Event off;
        std::memset(&off, 0, sizeof off);
        off.type = Event::kNoteOffEvent;
        off.noteOff = {0, 60, 0.5f, -1, 0.0f};
        block->inputEvents().addEvent(off);
        // Waits for the voice's release to end, for at most 3000 blocks, which is 4 seconds.
        for (int i = 0; i < 3000 && !dsp->activeVoices().empty(); ++i)
            play(true);
        ASSERT_TRUE(dsp->activeVoices().empty());
        // One more block without voices, so the peak measured next comes from the reverb alone.
        play(true);
        ASSERT_GT(peakOfBlock(), 1e-4f);  // the reverb's tail
        // 34 blocks are 2,176 samples, just past the 2,048 of the output's fade, so what is
        // measured afterwards is not the fade.
        for (int i = 0; i < 2048 / 64 + 2; ++i)
            play(false);
        float after = 0.0f;
        for (int i = 0; i < 8; ++i) {
            play(false);
            after = std::max(after, peakOfBlock());
        }
        if (clear) {
            EXPECT_LT(after, 1e-6f);
        } else
            EXPECT_GT(after, 1e-5f);
        dsp->fxRack(0).clearEnabledModules();
    }
}
