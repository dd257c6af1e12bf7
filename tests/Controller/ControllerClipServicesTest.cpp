#include "ClipNotes.h"
#include "ConnectedProcessor.h"

#include "source/Core/Messages/MessageIds.h"
#include "source/Core/Prefs.h"
#include "source/DSP/Oscillators/OscState.h"
#include "source/Modules/Samples/OscSample.h"
#include "tests/support/ScratchDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

namespace {

// The pitch names of the current program's keys.
std::map<int, std::string> pitchNames(NorvaController& controller)
{
    std::map<int, std::string> names;
    for (int16_t pitch = 0; pitch < 128; ++pitch) {
        vst3::String128 text{};
        if (controller.getProgramPitchName(NorvaController::kProgramListId, 0, pitch, text) ==
            vst3::kResultOk)
            names[pitch] = vst3::utf16ToUtf8(text, 128);
    }
    return names;
}

// A sine of `seconds` at 44,100 Hz made by sox.
std::string soxSine(const std::filesystem::path& folder, const char* name, double seconds)
{
    const std::string path = (folder / name).string();
    const std::string command =
        "sox -n -r 44100 -c 1 -b 16 '" + path + "' synth " + std::to_string(seconds) + " sine 220 vol 0.5";
    EXPECT_EQ(std::system(command.c_str()), 0);
    return path;
}

struct PrefScope
{
    explicit PrefScope(bool on) : before(Prefs::instance().getBool(Prefs::Bool::EnableClipArpHostPitchNames))
    {
        Prefs::instance().setBool(Prefs::Bool::EnableClipArpHostPitchNames, on);
    }
    ~PrefScope() { Prefs::instance().setBool(Prefs::Bool::EnableClipArpHostPitchNames, before); }
    bool before;
};

}  // namespace

// The keys that start clips and arp patterns are named after them, in the octave each trigger
// octave names (with their defaults, -2 and -1, the two lowest octaves); with the preference off no
// name is ever set or removed. An edit of a trigger octave renames the keys when it ends.
TEST(ControllerClipServices, PitchNamesFollowTheTriggerOctaves)
{
    ControllerFixture fixture;
    NorvaController& controller = *fixture.controller;
    vst3::Parameter* clipOctave = controller.getParameterObject(NorvaController::kClipTriggerOctaveParamID);
    vst3::Parameter* arpOctave = controller.getParameterObject(NorvaController::kArpTriggerOctaveParamID);
    ASSERT_NE(clipOctave, nullptr);
    ASSERT_NE(arpOctave, nullptr);
    controller.midiClipBank().clip(0)->setName("Verse", false);
    controller.arpClipBank().clip(0)->setName("Up", false);
    auto set = [](vst3::Parameter* p, double octave) { p->setNormalized(p->toNormalized(octave)); };

    struct Case
    {
        double clip, arp;
        std::map<int, std::string> expected;  // a few keys
        size_t count;
    };
    const Case cases[] = {
        {-2, -1, {{0, "Verse"}, {11, "Clip 12"}, {12, "Up"}, {23, "Pattern 12"}}, 24},
        {3, 3, {{60, "Verse/Up"}, {61, "Clip 2/Pattern 2"}, {71, "Clip 12/Pattern 12"}}, 12},
        {-3, 3, {{60, "Up"}, {65, "Pattern 6"}}, 12},
        {3, 1, {{60, "Verse"}, {36, "Up"}}, 24},
        {-2, -3, {{0, "Verse"}, {11, "Clip 12"}}, 12},
        {8, -3, {{120, "Verse"}, {127, "Clip 8"}}, 8},
        {-3, -3, {}, 0},
    };
    PrefScope on(true);
    for (const Case& c : cases) {
        set(clipOctave, c.clip);
        set(arpOctave, c.arp);
        controller.updatePitchNames();
        const auto names = pitchNames(controller);
        EXPECT_EQ(names.size(), c.count) << c.clip << " " << c.arp;
        for (const auto& [key, name] : c.expected)
            EXPECT_EQ(names.count(key) ? names.at(key) : "(none)", name) << key;
    }

    for (vst3::ParamID id :
         {NorvaController::kClipTriggerOctaveParamID, NorvaController::kArpTriggerOctaveParamID}) {
        const double octave4 = controller.getParameterObject(id)->toNormalized(4.0);
        controller.beginEdit(id);
        controller.setParamNormalized(id, octave4);
        controller.performEdit(id, octave4);
        controller.endEdit(id);
    }
    EXPECT_EQ(pitchNames(controller).at(72), "Verse/Up") << "the edits' ends renamed the keys";

    set(clipOctave, 3);
    controller.updatePitchNames();
    Prefs::instance().setBool(Prefs::Bool::EnableClipArpHostPitchNames, false);
    set(clipOctave, -3);
    controller.updatePitchNames();
    EXPECT_EQ(pitchNames(controller).at(60), "Verse") << "the names stay while the preference is off";
}

// The selected clip becomes one note per slice from the slicing root note, as long as the sample
// lasts at the processor's tempo in a power of two of beats; the processor's own message does it
// only while slicing and automatic slice dumps are on.
TEST(ControllerClipServices, SlicesOfThePublishedSampleBecomeTheSelectedClip)
{
    ConnectedProcessor rig;
    NorvaController& controller = rig.controller();
    const auto dir = testsupport::scratchDir();
    const std::string path = soxSine(dir, "Break.wav", 3.0);

    OscState& slot = rig.dsp->oscillator(0);
    ASSERT_TRUE(slot.loadSample(2, path, false, true, nullptr));
    slot.publishSample();
    EXPECT_EQ(controller.getOscSampleData(0).sample, nullptr) << "still a wavetable oscillator";
    rig.edit(kOscTypeParamBase, 2);
    const PublishedSample data = controller.getOscSampleData(0);
    ASSERT_NE(data.sample, nullptr);
    EXPECT_EQ(data.path, path);
    EXPECT_EQ(data.name, "Break");
    EXPECT_EQ(data.sample->currentFrames(), 3 * 44100);

    controller.setParamNormalized(408000000, controller.getParameterObject(408000000)->toNormalized(5.0));
    const int32_t root =
        24 + 12 * static_cast<int32_t>(rig.plain(controller.getParamIDFor("Oscillator", 0, 49)));
    controller.dumpSlicesToClip(0, {0.0, 0.25, 0.5}, false);  // 3 s at 120 bpm: 6 beats -> 8
    using Note = ClipNote;
    ControllerMidiClip& clip = *controller.midiClipBank().clip(5);
    EXPECT_EQ(notesOf(clip),
              (std::vector<Note>{{root, 0.0, 2.0}, {root + 1, 2.0, 2.0}, {root + 2, 4.0, 4.0}}));
    EXPECT_EQ(clip.regionEndBeats, 8.0);

    // The processor's message: nothing while slicing is off, the sample's own slices once it is on.
    auto message = rig.fixture.message("DumpSlicesToClip");
    message->getAttributes()->setInt(msg::kOscID, 0);
    controller.notify(message.get());
    EXPECT_EQ(notesOf(clip).size(), 3u);
    controller.setParamNormalized(controller.getParamIDFor("Oscillator", 0, 47), 1.0);
    controller.setParamNormalized(controller.getTemplateParamIDFor("Oscillator", 0, 1006), 1.0);
    controller.notify(message.get());
    EXPECT_EQ(notesOf(clip).size(), data.sliceMarkers.size());
    ASSERT_FALSE(data.sliceMarkers.empty());

    // A record the controller holds outlives the slot's next sample.
    const std::string other = soxSine(dir, "Other.wav", 1.0);
    ASSERT_TRUE(slot.loadSample(2, other, false, false, nullptr));
    slot.publishSample();
    EXPECT_EQ(controller.getOscSampleData(0).name, "Other");
    EXPECT_EQ(data.sample->currentFrames(), 3 * 44100);

    // Another type has no sample: nothing changes.
    rig.edit(kOscTypeParamBase, 0);
    controller.dumpSlicesToClip(0, {0.0}, false);
    EXPECT_EQ(notesOf(clip).size(), data.sliceMarkers.size());
}
