// The offline render through the controller's "OfflineRender": a note resampled into 256 frames
// (stereo into A and B), an LFO's shape over one cycle of the slowest modulating LFO, the
// released notes into a stereo wave file read back by sox, and the engine left as it was.
#include "tests/DSP/Engine/NoteTestSupport.h"
#include "tests/DSP/Engine/ProcessingProcessorFixture.h"
#include "tests/support/CommandOutput.h"
#include "tests/support/ScratchDir.h"
#include "tests/support/Soxi.h"
#include "tests/support/BinaryTempHome.h"

#include "sdk/vst3/hostprocessdata.h"
#include "source/DSP/Modulation/EnvState.h"
#include "source/DSP/Modulation/LFOState.h"
#include "source/DSP/Modulation/ModMatrix.h"
#include "source/DSP/Modulation/ModSlot.h"
#include "source/Modules/Wavetable/WTOscState.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

using namespace vst3;

namespace {

constexpr int32_t kFrame = WavetableFrames::kFrameSize;
constexpr int32_t kLFO1Source = 6;
constexpr int32_t kLFORate = 0;
constexpr int32_t kLFOBeatSync = 6;

class OfflineRender : public ProcessingProcessorFixture
{
protected:
    WTOscState& table(int32_t slot) { return *dsp->oscillator(slot).wavetable(); }
    static void setPlain(VellModule& module, int32_t index, double plain)
    {
        module.setParamNormalized(index, plainToNormalized(plain, module.param(index).spec), 1);
    }
    void renderSlot(int32_t slot, bool stereo)
    {
        OutgoingMessage(controller.get(), "OfflineRender")
            .setInt("OscID", slot)
            .setInt("StereoRender", stereo)
            .send();
    }
    void renderLFO(int32_t slot, int32_t lfo)
    {
        OutgoingMessage(controller.get(), "OfflineRender").setInt("OscID", slot).setInt("LFOID", lfo).send();
    }
    void renderFile(const std::string& path)
    {
        OutgoingMessage(controller.get(), "OfflineRender").setCString("FilePath", path.c_str()).send();
    }
    // Free-running LFO k at a normalised rate, feeding mod slot k.
    void modulateWithLFO(int32_t k, double rate)
    {
        LFOState& lfo = dsp->lfo(k);
        setPlain(lfo, kLFOBeatSync, 0.0);
        lfo.setParamNormalized(kLFORate, rate, 1);
        ModSlot& slot = dsp->modMatrix().slot(k);
        slot.setSource(kLFO1Source + k);
        slot.setDestination(&dsp->oscillator(2), OscState::kParamPan);
    }
    bool presetEdited()
    {
        for (const messagetest::Received& r : controller->received)
            if (r.id == "PresetEdited")
                return true;
        return false;
    }
    // The engine as a render must leave it: the host's rate and tempo, no notes, lock free, and a
    // block renders.
    void expectEngineAsBefore(double tempo)
    {
        EXPECT_FLOAT_EQ(dsp->sampleRate(), 48000.0f);
        EXPECT_DOUBLE_EQ(dsp->transport().tempo, tempo);
        EXPECT_DOUBLE_EQ(dsp->transport().sampleRate, 48000.0);
        EXPECT_DOUBLE_EQ(dsp->transport().position, 0.0);
        EXPECT_TRUE(dsp->activeVoices().empty());
        EXPECT_FALSE(dsp->messageLockHeld());
        EXPECT_EQ(dsp->directOutputChannel(), 0);
        block.beginBlock(64);
        EXPECT_EQ(dsp->process(block.data()), kResultOk);
    }
    std::vector<float> frames(int32_t slot)
    {
        const WavetableFrames& t = table(slot).table();
        return std::vector<float>(t.data(), t.data() + size_t(t.frameCount()) * kFrame);
    }
    static float peak(const std::vector<float>& samples)
    {
        float p = 0.0f;
        for (float x : samples)
            p = std::max(p, std::fabs(x));
        return p;
    }

    HostProcessData block{std::vector<int32>{}, std::vector<int32>{2}, 64};
};

}  // namespace

TEST(OfflineRenderNotes, ResampleNoteFollowsTheLowerOctaveOfAAndB)
{
    struct Case
    {
        double a;
        double b;
        int32_t note;
    };
    for (const Case& c : {Case{0, 0, 17}, Case{-1, 0, 29}, Case{0, -1, 29}, Case{1, 1, 5}, Case{2, 3, 17},
                          Case{4, 2, 17}, Case{-2, 1, 41}, Case{0.6, 1, 5}})
        EXPECT_EQ(NorvaDSP::resampleNote(c.a, c.b), c.note) << c.a << " " << c.b;
}

TEST(OfflineRenderFile, TrailingSilenceIsCutAndTheEndFades)
{
    struct Case
    {
        int64_t frames;
        int64_t soundUntil;  // samples before this are 0.5 (then silence)
        int64_t gapAt;       // a silent gap of gapLength inside the sound, -1 for none
        int64_t gapLength;
        int64_t from;
        int64_t length;
    };
    for (const Case& c : {
             Case{40000, 20000, -1, 0, 100, 20000},       // silence from 20,000 on
             Case{40000, 30000, 5000, 8192, 100, 30000},  // a gap one sample short of the run
             Case{40000, 30000, 5000, 8193, 100, 5000},   // a gap of the whole run
             Case{40000, 20000, -1, 0, 25000, 25000},     // silence counts only from `from` on
             Case{40000, 0, -1, 0, 5, 200},               // never before 200
             Case{20000, 20000, -1, 0, 100, 20000},       // no silent run: all of it
             Case{20000, 15000, -1, 0, 100, 20000},       // a run cut off by the end
         }) {
        std::vector<float> left(size_t(c.frames), 0.0f);
        std::vector<float> right(size_t(c.frames), 0.0f);
        for (int64_t i = 0; i < c.soundUntil; ++i)
            right[size_t(i)] = (c.gapAt >= 0 && i >= c.gapAt && i < c.gapAt + c.gapLength) ? 0.0f : 0.5f;
        EXPECT_EQ(NorvaDSP::renderedFileLength(left.data(), right.data(), c.frames, c.from), c.length)
            << c.soundUntil << " " << c.gapLength << " " << c.from;
    }

    std::vector<float> ones(150, 1.0f);
    NorvaDSP::fadeRenderedFileEnd(ones.data(), 150);
    EXPECT_FLOAT_EQ(ones[149], 0.01f);
    EXPECT_FLOAT_EQ(ones[148], 0.02f);
    EXPECT_FLOAT_EQ(ones[51], 0.99f);
    EXPECT_FLOAT_EQ(ones[50], 1.0f);
}

TEST_F(OfflineRender, StereoResamplePutsLeftInAAndRightInB)
{
    dsp->setTempo(133.25);
    // A alone, panned hard left: the left channel holds its note, the right one nothing.
    dsp->oscillator(0).setParamNormalized(OscState::kParamPan, 0.0, 1);
    const int32_t versionA = table(0).tableVersion();
    const int32_t versionB = table(1).tableVersion();
    controller->received.clear();

    renderSlot(2, true);

    EXPECT_TRUE(presetEdited());
    EXPECT_EQ(dsp->lastOfflineRender().samples, 524288);
    for (int32_t slot : {0, 1}) {
        EXPECT_EQ(table(slot).frameCount(), 256);
        EXPECT_EQ(table(slot).tableName(), "Render");
        EXPECT_TRUE(table(slot).isTableModified());
        EXPECT_EQ(table(slot).table().interpolationMode(), 0);
    }
    EXPECT_EQ(table(0).tableVersion(), versionA + 1);
    EXPECT_EQ(table(1).tableVersion(), versionB + 1);
    EXPECT_EQ(table(2).frameCount(), 4);  // the slot named is not written in stereo
    const std::vector<float> a = frames(0);
    EXPECT_FLOAT_EQ(peak(a), 1.0f);  // one gain for all frames
    EXPECT_LT(peak(frames(1)), 1e-3f);
    // Note 17 at 44,701 Hz lasts 2,048 samples: the sustained note repeats from frame to frame.
    float change = 0.0f;
    for (int32_t i = 0; i < kFrame; ++i)
        change = std::max(change, std::fabs(a[size_t(100 * kFrame + i)] - a[size_t(101 * kFrame + i)]));
    EXPECT_LT(change, 0.02f);
    expectEngineAsBefore(133.25);
}

TEST_F(OfflineRender, SlotsThatAreNotWavetablesRenderNothing)
{
    dsp->setTempo(97.5);
    struct Case
    {
        int32_t slot;
        int32_t type;  // the kind set on slot 0 first
    };
    for (const Case& c : {Case{3, 0}, Case{4, 0}, Case{0, 2}, Case{7, 0}, Case{-2, 0}}) {
        SCOPED_TRACE(c.slot);
        setPlain(dsp->oscillator(0), OscState::kParamType, c.type);
        std::vector<std::vector<float>> before;
        std::vector<int32_t> versions;
        for (int32_t s = 0; s < 3; ++s) {
            before.push_back(frames(s));
            versions.push_back(table(s).tableVersion());
        }
        renderSlot(c.slot, false);
        renderLFO(c.slot, 0);
        for (int32_t s = 0; s < 3; ++s) {
            EXPECT_EQ(frames(s), before[size_t(s)]);
            EXPECT_EQ(table(s).tableVersion(), versions[size_t(s)]);
        }
        EXPECT_EQ(dsp->lastOfflineRender().samples, 0);
        expectEngineAsBefore(97.5);
    }
}

TEST_F(OfflineRender, LFORenderSpansOneCycleOfTheSlowestModulatingLFO)
{
    struct Case
    {
        std::vector<std::pair<int32_t, double>> lfos;  // LFO and normalised rate, each in a mod slot
        int32_t slowest;                               // index into lfos
    };
    double fastIncrement = 0.0;
    for (const Case& c :
         {Case{{{0, 0.5}}, 0}, Case{{{0, 0.5}, {1, 0.3}}, 1}, Case{{{1, 0.3}, {0, 0.5}}, 0}}) {
        for (int32_t k = 0; k < 8; ++k)
            dsp->modMatrix().slot(k).resetToDefaults(1);
        for (const auto& [lfo, rate] : c.lfos)
            modulateWithLFO(lfo, rate);
        renderLFO(1, 3);

        const NorvaDSP::OfflineRenderReport& report = dsp->lastOfflineRender();
        const double w = report.lfoIncrement;
        ASSERT_GT(w, 0.0);
        if (c.lfos.size() == 1)
            fastIncrement = w;
        else
            EXPECT_LT(w, fastIncrement);  // the slower of the two
        // 32 samples to start the note, then 256 frames of floor(2^-8 / w): one cycle, less than
        // a frame's worth short.
        const auto perFrame = static_cast<int64_t>(std::floor(0.00390625 / w));
        EXPECT_EQ(report.samples, 32 + 256 * perFrame);
        const double cycles = double(256 * perFrame) * w;
        EXPECT_LE(cycles, 1.0);
        EXPECT_GT(cycles, 1.0 - 256.0 * w);

        // Every frame holds LFO 4's shape.
        const LFOPlaybackCurve& curve = dsp->lfo(3).playback().curve;
        ASSERT_EQ(table(1).frameCount(), 256);
        const std::vector<float> f = frames(1);
        for (int32_t frame : {0, 255})
            for (int32_t i : {0, 512, 1024, 1500})
                EXPECT_NEAR(f[size_t(frame * kFrame + i)],
                            2.0f * LFOCurveData::valueAt(curve, double(i) / kFrame) - 1.0f, 1e-6f);
    }
    expectEngineAsBefore(120.0);
}

TEST_F(OfflineRender, EmptyLogRendersMiddleCIntoAStereoFloatFileCutAtItsSilence)
{
    const std::string path = (testsupport::scratchDir() / "render.wav").string();
    controller->received.clear();

    renderFile(path);

    EXPECT_FALSE(presetEdited());
    EXPECT_EQ(testsupport::soxi("-c", path), "2");
    EXPECT_EQ(testsupport::soxi("-r", path), "48000");
    EXPECT_EQ(testsupport::soxi("-b", path), "32");
    EXPECT_EQ(testsupport::soxi("-e", path), "Floating Point PCM");
    // One second, envelope 1's release and up to 8,192 samples of tail before a silent run.
    const int64_t frames = std::atoll(testsupport::soxi("-s", path).c_str());
    const double release = dsp->envelope(0).param(4).plain;
    EXPECT_GT(frames, 48000);
    EXPECT_LT(frames, 48000 + int64_t(48000 * release) + 8193 + 48000);
    EXPECT_LT(frames, int64_t(48000 * (7 + release)));  // cut before the 6 seconds of room end
    const std::string stat = testsupport::commandOutput("sox '" + path + "' -n stat 2>&1");
    const size_t rms = stat.find("RMS     amplitude:");
    ASSERT_NE(rms, std::string::npos) << stat;
    EXPECT_GT(std::atof(stat.c_str() + rms + 18), 0.01);  // the note sounded
    const std::string tail = testsupport::commandOutput("sox '" + path + "' -n trim " +
                                                        std::to_string(frames - 1) + "s stat 2>&1");
    const size_t last = tail.find("Maximum amplitude:");
    ASSERT_NE(last, std::string::npos) << tail;
    EXPECT_LT(std::atof(tail.c_str() + last + 18), 0.0001);  // faded to a hundredth of silence
    EXPECT_TRUE(poll("Dialog").empty());
    expectEngineAsBefore(120.0);
}

TEST_F(OfflineRender, UnwritablePathGivesOneAlertAndTheEngineAsBefore)
{
    dsp->setTempo(111.0);
    renderFile((testsupport::scratchDir() / "missing-folder" / "render.wav").string());
    const std::vector<messagetest::Received> alerts = poll("Dialog");
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_NE(std::get<std::string>(alerts[0].attributes.at("Message")).find("render.wav"),
              std::string::npos);
    expectEngineAsBefore(111.0);

    // Without a path nothing happens.
    controller->received.clear();
    OutgoingMessage(controller.get(), "OfflineRender").send();
    EXPECT_TRUE(poll("Dialog").empty());
}
