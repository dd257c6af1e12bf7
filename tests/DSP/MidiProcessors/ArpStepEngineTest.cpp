// The arpeggiator's step engine on its own: free-running swing, chance before and after the
// step, velocity decay, and releases that wait for an output.
#include "source/Core/Math/TransportState.h"
#include "source/DSP/MidiProcessors/ArpOrder.h"
#include "source/DSP/MidiProcessors/ArpStepEngine.h"
#include "source/Modules/Clips/NotePlayback.h"

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

namespace {

// Records what the engine sends, sample by sample.
class RecordingHost final : public ArpStepHost
{
public:
    struct Sent
    {
        int64_t sample;
        bool on;
        int pitch;
        float velocity;
    };

    const ArpStepSettings& stepSettings() override { return settings; }
    bool canSend() const override { return output; }
    void sendNoteOn(int16_t, int16_t pitch, float velocity, int32_t) override
    {
        sent.push_back({sample, true, pitch, velocity});
    }
    void sendNoteOff(int16_t, int16_t pitch, float, int32_t) override
    {
        sent.push_back({sample, false, pitch, 0.0f});
    }
    void sendExpression(int32_t index, int16_t, int16_t, int32_t, double value, bool outputOnly) override
    {
        expressions.emplace_back(index, value, outputOnly);
    }
    int32_t allocateNoteId() override { return -1; }
    int32_t transposeStep() const override { return step; }
    int32_t transposeIndex() const override { return 0; }
    void setTransposeStep(int32_t s) override { step = s; }
    bool sendsExpressions() const override { return midiOutput; }

    ArpStepSettings settings;
    bool output = true;
    bool midiOutput = false;
    int64_t sample = 0;
    int32_t step = 0;
    std::vector<Sent> sent;
    std::vector<std::tuple<int32_t, double, bool>> expressions;
};

struct EngineRig
{
    explicit EngineRig(std::vector<int> pitches)
    {
        transport.sampleRate = 48000.0;
        transport.samplesPerBeat = 24000.0;
        transport.beatsPerSample = 1.0 / 24000.0;
        for (size_t i = 0; i < pitches.size(); ++i) {
            notes[i].reset();
            notes[i].pitch = pitches[i];
            notes[i].velocity = 1.0f;
            held[i] = &notes[i];
        }
        count = static_cast<int32_t>(pitches.size());
        engine.setHeldNotes(held.data(), &count);
        engine.restartCycle(false, host.settings.shape);
        engine.resetTiming(host.settings.shape);
    }
    void run(int64_t samples)
    {
        for (int64_t i = 0; i < samples; ++i, ++host.sample) {
            engine.step();
            for (int32_t n = 0; n < count; ++n)
                ++notes[static_cast<size_t>(n)].age;
            transport.position += transport.beatsPerSample;
            transport.swungPosition = applySwing(transport, transport.position);
        }
    }
    std::vector<int64_t> onSamples() const
    {
        std::vector<int64_t> out;
        for (const auto& s : host.sent)
            if (s.on)
                out.push_back(s.sample);
        return out;
    }

    TransportState transport;
    RecordingHost host;
    ArpStepEngine engine{host, transport};
    std::array<ArpNote, 4> notes{};
    std::array<ArpNote*, 4> held{};
    int32_t count = 0;
};

}  // namespace

// Free-running with swing 0.75: steps of 1.5 and 0.5 free periods, the first one long.
TEST(ArpStepEngine, FreeRunningSwingAlternatesLongAndShortSteps)
{
    EngineRig rig({60, 64});
    rig.host.settings.beatSync = false;
    rig.host.settings.freeMilliseconds = 100.0;
    rig.transport.swing = 0.75;
    rig.engine.updateRate(rig.host.settings);
    rig.run(4 * 4800 + 1);
    EXPECT_EQ(rig.onSamples(), (std::vector<int64_t>{0, 7200, 9600, 16800, 19200}));
    // Each note lasts its own step.
    ASSERT_GE(rig.host.sent.size(), 2u);
    EXPECT_FALSE(rig.host.sent[1].on);
    EXPECT_EQ(rig.host.sent[1].sample, 7199);
}

// Synced 1/16 with swing 0.5 and 0.66 over eighths: the off-beat sixteenths move late and every
// note lasts until the next step.
TEST(ArpStepEngine, SyncedStepsFollowTheSwing)
{
    for (const auto& [swing, second, fourth] :
         {std::tuple{0.5, 6000, 18000}, std::tuple{0.66, 7920, 19920}}) {
        SCOPED_TRACE(swing);
        EngineRig rig({60, 64});
        rig.transport.swing = swing;
        rig.transport.swingPeriod = 0.5;
        rig.run(4 * 6000);
        EXPECT_EQ(rig.onSamples(), (std::vector<int64_t>{0, second, 12000, fourth}));
        std::vector<int64_t> offs;
        for (const auto& sent : rig.host.sent)
            if (!sent.on)
                offs.push_back(sent.sample);
        EXPECT_EQ(offs, (std::vector<int64_t>{second - 1, 11999, fourth - 1, 23999}));
    }
}

// Chance 0: after the step every step is silent but the sequence moves on; before the step the
// sequence waits too.
TEST(ArpStepEngine, ChanceSilencesStepsBeforeOrAfterTheyMove)
{
    for (const bool pre : {false, true}) {
        SCOPED_TRACE(pre);
        ThreadNoteDraws::current().seed(99);
        EngineRig rig({60, 64, 67});
        rig.host.settings.chance = 0.0;
        rig.host.settings.chancePre = pre;
        rig.run(8 * 6000);
        EXPECT_TRUE(rig.onSamples().size() <= 1u);  // only a draw of exactly 0 passes
        EXPECT_EQ(rig.host.step, pre ? 0 : 2);
        EXPECT_EQ(rig.engine.stepIndex, pre ? -1 : 1);
    }
}

// Velocity decay towards the target over the held note's age; the velocity never falls below 1.
TEST(ArpStepEngine, VelocityDecaysWithTheHeldNotesAge)
{
    EngineRig rig({60});
    rig.host.settings.velocityEnabled = true;
    rig.host.settings.velocityDecaySeconds = 0.5;  // 24,000 samples
    rig.host.settings.velocityTarget = 1.0;
    rig.run(5 * 6000);
    std::vector<float> velocities;
    for (const auto& s : rig.host.sent)
        if (s.on)
            velocities.push_back(s.velocity);
    ASSERT_EQ(velocities.size(), 5u);
    const float target = 1.0f / 127.0f;
    for (size_t k = 0; k < velocities.size(); ++k) {
        const float f = std::min(1.0f, static_cast<float>(k) * 0.25f);
        EXPECT_NEAR(velocities[k], 1.0f - (1.0f - target) * f, 1e-4f) << k;
    }
}

// Without an output nothing starts and a release waits until one is there.
TEST(ArpStepEngine, ReleasesWaitForAnOutput)
{
    EngineRig rig({60});
    rig.run(10);
    ASSERT_EQ(rig.engine.soundingCount(), 1);
    rig.host.output = false;
    rig.engine.releaseSoundingNotes();
    EXPECT_TRUE(rig.engine.releasePending);
    EXPECT_EQ(rig.engine.soundingCount(), 1);
    rig.host.output = true;
    rig.engine.releasePending = false;
    rig.engine.releaseSoundingNotes();
    EXPECT_EQ(rig.engine.soundingCount(), 0);
    EXPECT_FALSE(rig.host.sent.back().on);
}

// With MIDI output, a new note carries its held note's expressions that differ from the defaults,
// output only; a held note's later change reaches the notes sounding from it.
TEST(ArpStepEngine, ExpressionsFollowTheHeldNote)
{
    EngineRig rig({60});
    rig.host.midiOutput = true;
    rig.notes[0].setValue(NoteExpressionVoice::kPan, 0.75);
    rig.run(10);
    ASSERT_EQ(rig.host.expressions.size(), 1u);
    EXPECT_EQ(rig.host.expressions[0], std::make_tuple(NoteExpressionVoice::kPan, 0.75, true));
    rig.engine.sendNoteExpression(&rig.notes[0], NoteExpressionVoice::kPressure, 0.3, false);
    ASSERT_EQ(rig.host.expressions.size(), 2u);
    EXPECT_EQ(rig.host.expressions[1], std::make_tuple(NoteExpressionVoice::kPressure, 0.3, false));
    rig.engine.forgetHeldNote(&rig.notes[0]);
    rig.engine.sendNoteExpression(&rig.notes[0], NoteExpressionVoice::kPressure, 0.5, false);
    EXPECT_EQ(rig.host.expressions.size(), 2u);
}

// A tempo change scales what is left of each sounding gate by old tempo / new tempo: twice as
// long at half the tempo, and never less than one more sample.
TEST(ArpStepEngine, TempoChangesScaleTheRemainingGates)
{
    const auto firstOff = [](EngineRig& rig) {
        for (const auto& s : rig.host.sent)
            if (!s.on)
                return s.sample;
        return int64_t{-1};
    };
    EngineRig plain({60});
    plain.host.settings.gatePercent = 50.0;
    plain.run(24000);
    const int64_t gateEnd = firstOff(plain);
    ASSERT_GT(gateEnd, 100);

    for (const auto& [ratio, expected] :
         {std::pair{2.0, 100 + 2 * (gateEnd - 100)}, std::pair{0.5, 100 + (gateEnd - 100) / 2},
          std::pair{0.0, int64_t{101}}}) {
        EngineRig rig({60});
        rig.host.settings.gatePercent = 50.0;
        rig.run(100);
        rig.engine.scaleRemainingSamples(ratio);
        rig.run(3 * gateEnd);
        EXPECT_NEAR(static_cast<double>(firstOff(rig)), static_cast<double>(expected), 1.0) << ratio;
    }
}
