// "AddToJson" and "LoadJson" from the controller's side: whole sounds, modules, effects and
// curves written into and read from values the controller owns.
#include "tests/DSP/State/StateTestSupport.h"
#include "tests/support/BinaryTempHome.h"

#include "source/Core/Messages/DSPMessageSender.h"
#include "source/Core/Messages/MessageIds.h"
#include "source/DSP/Effects/FXRack.h"
#include "source/DSP/Effects/VellConv.h"
#include "source/Modules/AudioFile/HeaderType.h"
#include "source/Modules/AudioFile/SampleType.h"
#include "source/Modules/AudioFile/SoundFile.h"
#include "source/DSP/Filters/VellFilter.h"
#include "source/DSP/Modulation/LFOState.h"
#include "source/DSP/Modulation/ModMatrix.h"
#include "source/DSP/Modulation/ModSlot.h"
#include "source/DSP/Voices/Voice.h"

using namespace vst3;
using nlohmann::json;
using statetest::ConnectedProcessor;

namespace {

// Tallies the controller's answers to one "LoadJson" by message id, so a refusal shows as zeros;
// answers with other ids are not counted.
struct Sent
{
    size_t changed = 0;
    size_t presetEdited = 0;
    size_t loading = 0;
};

// Each test starts from one connected processor whose rack 0 holds a single effect of type 0. The
// ids rely on this: effect 0 exists, effect 1 lies beyond the rack.
class JsonMessages : public ::testing::Test
{
protected:
    void SetUp() override
    {
        json payload = p.payload();
        payload["FXRack0"]["FX"] = json::array({{{"type", 0}}});
        ASSERT_EQ(p.load(payload), kResultOk);
        // Reading the count also starts it over, so what the setup raised is dropped here and
        // later checks see their own alerts.
        p.alerts();
    }

    // The sender fills "out" by reference. It starts as null, so a request that nothing answers
    // comes back as null, which the is_null() checks rely on.
    json addToJson(const char* type, int32_t id, int32_t shape, bool noID, const char* dataType)
    {
        json out;
        DSPMessageSender(p.controller.get()).sendAddToJson(type, id, shape, noID, out, dataType);
        return out;
    }
    Sent loadJson(const char* type, int32_t id, int32_t shape, const char* dataType, const json& value,
                  bool clearBuffers = false)
    {
        // Answers to earlier messages are dropped first. The new ones are read right after the
        // send, so the count relies on their arriving before the sender returns.
        p.controller->received.clear();
        DSPMessageSender(p.controller.get()).sendLoadJson(type, id, shape, dataType, value, clearBuffers);
        Sent sent;
        for (const auto& r : p.controller->received) {
            // Each comparison adds 0 or 1, so a doubled answer shows as 2 and fails the tests that
            // expect exactly 1.
            sent.changed += r.id == "Changed";
            sent.presetEdited += r.id == "PresetEdited";
            sent.loading += r.id == "Loading...";
        }
        return sent;
    }

    ConnectedProcessor p;
};

}  // namespace

TEST_F(JsonMessages, AddToJsonWritesTheSoundModulesEffectsAndCurves)
{
    // The "Global" answer is the payload of a whole state without the six keys that say what wrote
    // it, so these are erased before the two are compared in full.
    json whole = p.payload();
    for (const char* key : {"product", "productVersion", "url", "vendor", "version", "component"})
        whole.erase(key);
    EXPECT_EQ(addToJson("Global", 0, -1, false, "NorvaPreset"), whole);

    // With noID set, the key loses its slot number: slot 1 is written under "Oscillator" and not
    // "Oscillator1".
    const json oscillator = addToJson("Oscillator", 1, -1, true, "json");
    EXPECT_TRUE(oscillator.contains("Oscillator"));
    EXPECT_FALSE(oscillator.contains("Oscillator1"));

    // Filter ids 0 and 1 exist and 2 does not. The untouched filter writes no "PZs" key.
    const json filter = addToJson("VoiceFilter", 0, -1, true, "json");
    ASSERT_TRUE(filter.contains("VoiceFilter"));
    EXPECT_FALSE(filter["VoiceFilter"].contains("PZs"));
    EXPECT_TRUE(addToJson("VoiceFilter", 2, -1, true, "json").is_null());

    EXPECT_EQ(addToJson("FXRack", 0, -1, true, "json")["FXRack"]["FX"].size(), 1u);
    const json effect = addToJson("FXDistortion", 0, -1, false, "NorvaFX");
    EXPECT_EQ(effect["type"], 0);
    EXPECT_TRUE(effect.contains("FXDistortion"));
    EXPECT_TRUE(effect.contains("flex"));
    EXPECT_TRUE(addToJson("FXDistortion", 1, -1, false, "NorvaFX").is_null());

    // The shape number picks one of an object's curves. A modulation slot has curves 0 and 1, so
    // shape 2 leaves the value null.
    EXPECT_TRUE(addToJson("LFO", 2, 0, false, "VellShape").contains("LFO"));
    EXPECT_TRUE(addToJson("ModSlot", 3, 1, false, "VellShape").contains("LFO"));
    EXPECT_TRUE(addToJson("ModSlot", 3, 2, false, "VellShape").is_null());
    EXPECT_TRUE(addToJson("FXDistortion", 0, 1, false, "VellShape").contains("LFO"));
    // The spectral filter curve: the flat default is written as its points.
    EXPECT_EQ(addToJson("SpectralOsc", 2, 0, false, "VellShape")["LFO"]["yVals"], json({0.5, 0.5}));
    // Slot 3 is the noise slot, which has no spectral curve to write.
    EXPECT_TRUE(addToJson("SpectralOsc", 3, 0, false, "VellShape").is_null());
}

TEST_F(JsonMessages, LoadJsonAnswersWithChangedOnlyWhenSomethingLoaded)
{
    // numPoints is one less than the number of entries: three values in each list go with 2. The
    // checks after the loop look for this 2 in the targets.
    const json curve = {{"xVals", {0.0, 0.3, 1.0}},
                        {"yVals", {1.0, 0.2, 0.0}},
                        {"curveVals", {0.5, 0.5, 0.5}},
                        {"numPoints", 2}};
    json pzs = json::array();
    for (int i = 0; i < 5; ++i)
        pzs.push_back(json::object());
    // All cases run on one processor, so the loads add up. Effect ids join rack and position as
    // rack * 100 + position: 300 is position 0 of rack 3, and 1 is position 1 of rack 0, which
    // holds a single effect.
    const struct
    {
        const char* what;
        const char* type;
        int32_t id;
        int32_t shape;
        const char* dataType;
        json value;
        // A load that took effect is answered with one "Changed" and one "PresetEdited", a refused
        // one with neither.
        bool loaded;
    } cases[] = {
        {"the rack itself", "FXRack", 0, -1, "json", json::object(), false},
        {"a shape of a curveless type", "Env", 0, 0, "VellShape", curve, true},
        {"a slot curve", "ModSlot", 3, 1, "VellShape", curve, true},
        {"a slot curve out of range", "ModSlot", 3, 2, "VellShape", curve, false},
        {"a slot out of range", "ModSlot", 64, 0, "VellShape", curve, false},
        {"an LFO curve", "LFO", 4, 0, "VellShape", curve, true},
        {"a distortion curve", "FXDistortion", 0, 1, "VellShape", curve, true},
        {"a spectral filter curve", "SpectralOsc", 1, 0, "VellShape", curve, true},
        {"a spectral curve of the noise slot", "SpectralOsc", 3, 0, "VellShape", curve, false},
        {"an effect",
         "FXDistortion",
         0,
         -1,
         "NorvaFX",
         {{"FXDistortion", {{"plainParams", "default"}}}},
         true},
        {"an effect beyond the rack", "FXDistortion", 1, -1, "NorvaFX", json::object(), false},
        {"an effect of rack 3", "FXDistortion", 300, -1, "NorvaFX", json::object(), false},
        {"the voice panel", "VoicePanel", 0, -1, "json", json::object(), true},
        {"a voice filter",
         "VoiceFilter",
         1,
         -1,
         "json",
         {{"VoiceFilter", {{"plainParams", "default"}}}},
         true},
        {"a third voice filter", "VoiceFilter", 2, -1, "json", json::object(), false},
        {"five pole-zero sets", "VoiceFilter", 0, -1, "json", {{"VoiceFilter", {{"PZs", pzs}}}}, false},
        {"an unknown type", "Nothing", 0, -1, "json", json::object(), false},
    };
    for (const auto& c : cases) {
        const Sent sent = loadJson(c.type, c.id, c.shape, c.dataType, c.value);
        EXPECT_EQ(sent.changed, c.loaded ? 1u : 0u) << c.what;
        EXPECT_EQ(sent.presetEdited, c.loaded ? 1u : 0u) << c.what;
    }
    // The curves are read from their owners, since an answer alone does not show where a curve
    // went. The distortion curve must also outlast the later effect case, which carries parameters
    // but no curve.
    EXPECT_EQ(p.dsp->modMatrix().slot(3).curve(1).numPoints, 2);
    EXPECT_EQ(p.dsp->lfo(4).curve.numPoints, 2);
    EXPECT_EQ(p.dsp->fxRack(0).distortionCurves(0)->curves[1].numPoints, 2);
    EXPECT_EQ(p.dsp->oscillator(1).spectralState()->filterCurve().numPoints, 2);
    // Unlike a refused whole state, a refused part raises no alert.
    EXPECT_EQ(p.alerts(), 0u);
}

TEST_F(JsonMessages, OscillatorLoadsSayLoadingFirst)
{
    // Written with its number, so the key "Oscillator2" matches the id 2 of the load below.
    json slot = addToJson("Oscillator", 2, -1, false, "json");
    slot["Oscillator2"]["plainParams"] = {{"kParamEnable", 1.0}};
    const Sent sent = loadJson("Oscillator", 2, -1, "json", slot);
    EXPECT_EQ(sent.loading, 1u);
    EXPECT_EQ(sent.changed, 1u);
    EXPECT_EQ(p.dsp->oscillator(2).param(OscState::kParamEnable).plain, 1.0);
    // The same value sent to id 5 finds no oscillator slot and is not answered with "Changed".
    EXPECT_EQ(loadJson("Oscillator", 5, -1, "json", slot).changed, 0u);
}

// A preset loaded with "ClearBuffers" leaves nothing of the last sound ringing in the voices'
// filters; without it the filters keep their state.
TEST_F(JsonMessages, PresetLoadClearsTheVoiceFiltersOnlyWhenAsked)
{
    // Taken before the filter is edited, so each load puts the filter's own parameters back and
    // the loop has to set them again.
    const json preset = p.payload();
    for (const bool clear : {false, true}) {
        SCOPED_TRACE(clear);
        VellFilter& module = p.dsp->voiceFilter(0);
        module.setParamNormalized(VellFilter::kParamEnable, 1.0, 0);
        module.setParamNormalized(VellFilter::kParamType, 7 / 106.0, 0);
        module.setParamNormalized(VellFilter::kParamReso, 0.9, 0);
        Voice& voice = p.dsp->voice(3);
        // 64 blocks of two samples, 128 in all, give the filter a state that is not zero. The
        // assertion after the loop makes sure of it; otherwise a cleared filter would look like
        // one never used.
        for (int i = 0; i < 64; ++i) {
            float l[2] = {0.5f, -0.25f};
            float r[2] = {0.5f, -0.25f};
            voice.renderFilter(0, l, r, 2);
        }
        ASSERT_NE(voice.filterOutput(0).left[1], 0.0f);
        EXPECT_EQ(loadJson("Global", 0, -1, "NorvaPreset", preset, clear).changed, 1u);
        // Compares two truth values: the output must be exactly zero when clearing was asked for
        // and must not be zero when it was not.
        EXPECT_EQ(voice.filterOutput(0).left[1] == 0.0f, clear);
    }
}

TEST_F(JsonMessages, PresetsLoadWholeOrNotAtAll)
{
    // Both edits can be seen in the processor: a new master volume, and an empty list that has to
    // remove the effect put there by SetUp.
    json preset = p.payload();
    preset["Global0"]["plainParams"] = {{"kParamMasterVolume", 0.25}};
    preset["FXRack0"]["FX"] = json::array();
    const Sent loaded = loadJson("Global", 0, -1, "NorvaPreset", preset);
    EXPECT_EQ(loaded.changed, 1u);
    EXPECT_EQ(loaded.presetEdited, 1u);
    EXPECT_EQ(p.dsp->fxRack(0).entryCount(), 0);
    const double volume = p.dsp->param(NorvaDSP::kParamMasterVolume).normalized;
    // The gain follows the square of the normalized volume, so half the value gives a quarter of
    // the gain.
    EXPECT_FLOAT_EQ(p.dsp->mainGain(), static_cast<float>(volume * volume * 4.683035706775936));
    EXPECT_EQ(p.alerts(), 0u);

    const json before = p.payload();
    // A version that is too new is refused without an alert here, while setState alerts for it. A
    // foreign product or a value of the wrong kind alerts once.
    const struct
    {
        const char* what;
        const char* key;
        json value;
        size_t alerts;
    } refused[] = {
        {"another product", "product", "Other", 1},
        {"a newer version", "version", 8.0, 0},
        {"a newer product version", "productVersion", "2.1.0", 0},
        {"a slot source of the wrong kind", "ModSlot1", {{"source", "LFO 1"}}, 1},
        {"a clip whose notes are not a list", "MidiClip0", {{"clip", {{"notes", "C4"}}}}, 1},
    };
    for (const auto& r : refused) {
        // Each case replaces one key of a preset that has just loaded, so that key is the reason
        // for the refusal.
        json bad = preset;
        bad[r.key] = r.value;
        const Sent sent = loadJson("Global", 0, -1, "NorvaPreset", bad);
        EXPECT_EQ(sent.changed, 0u) << r.what;
        EXPECT_EQ(sent.presetEdited, 0u) << r.what;
        EXPECT_EQ(p.alerts(), r.alerts) << r.what;
    }
    // Compared once after all refusals, so a partial change made by one of them would show here.
    EXPECT_EQ(p.payload(), before);
}

// "LoadIR" gives a convolution effect its impulse file and answers with the effect's id; other
// effects load nothing, and a message without its fields is refused.
TEST_F(JsonMessages, LoadIRLoadsTheImpulseOfAConvolutionEffect)
{
    json payload = p.payload();
    // Type 11 is the convolution effect. It stands at position 1 behind another effect, so a load
    // that ignores the position would miss it.
    payload["FXRack1"]["FX"] = json::array({{{"type", 0}}, {{"type", 11}}});
    ASSERT_EQ(p.load(payload), kResultOk);
    auto* convolution = dynamic_cast<VellConv*>(p.dsp->fxRack(1).module(1));
    ASSERT_NE(convolution, nullptr);
    const std::string path = (testing::TempDir() + "/norva_loadir.wav");
    const std::vector<float> samples(300, 0.25f);
    const float* channels[] = {samples.data()};
    ASSERT_EQ(mus_write(path, 48000, 1, kSampleFloat32LE, kHeaderRiff, channels, 300, nullptr, nullptr, 0),
              0);

    // Id 100 is rack 1, position 0, and 101 is rack 1, position 1. Both are answered with
    // "LoadIR", but 100 names an effect that takes no impulse, so the convolution stays empty
    // until the second pass.
    for (const int32_t id : {100, 101}) {
        p.controller->received.clear();
        DSPMessageSender(p.controller.get()).sendLoadIR(id, path.c_str(), true);
        ASSERT_EQ(p.controller->received.size(), 1u);
        EXPECT_EQ(p.controller->received[0].id, "LoadIR");
        EXPECT_EQ(convolution->hasImpulse(), id == 101);
    }
    EXPECT_EQ(convolution->impulsePath(), path);
    // Follows from the true passed as the last argument of sendLoadIR.
    EXPECT_TRUE(convolution->display().embedded);
    // A path without a folder clears it.
    DSPMessageSender(p.controller.get()).sendLoadIR(101, "", false);
    EXPECT_FALSE(convolution->hasImpulse());

    // Has the id but no path. It goes to notify() directly so that the result code can be read.
    OutgoingMessage incomplete(p.controller.get(), "LoadIR");
    incomplete.setInt("ModuleID", 101);
    EXPECT_EQ(p.dsp->notify(incomplete.message()), kInvalidArgument);
    std::remove(path.c_str());
}
