/*
 * Checks what the controller offers its editor beyond plain parameters: modulated values, swing,
 * MIDI learning, dialogs, oscillator type changes, swaps, module resets and stepping through noise
 * samples. Tests of outgoing messages attach a recorder to the fixture and empty it before the
 * call in question, so that what it holds afterwards came from that call. Tests that need the
 * processor's answer use a connected rig instead, where an edit or message reaches a real
 * modulation matrix and its result can be read back.
 */
#include "ConnectedProcessor.h"
#include "RecordingPresenter.h"

#include "source/Controller/LiveModulation.h"
#include "source/DSP/Modulation/ModMatrix.h"
#include "source/DSP/NorvaDSP.h"
#include "source/Parameters/NorvaParameter.h"
#include "source/Parameters/ScaledParameter.h"

#include <gtest/gtest.h>

#include "tests/support/ScratchDir.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <array>
#include <functional>
#include <cstring>
#include <string>
#include <vector>

using namespace vst3;

TEST(LiveModulation, SlotsAimedAtTheParameterAddAndTheSumIsClamped)
{
    constexpr ParamID kTarget = 4002000;
    constexpr ParamID kOther = 4001000;
    // The target sits at position 1, the only destination number that counts in the cases below.
    const std::vector<ParamID> list = {kOther, kTarget, kNoParamID};
    struct Case
    {
        const char* what;
        double value;
        bool bipolar;
        std::vector<int32_t> destinations;
        std::vector<double> amounts;
        double expected;
    };
    // In the first case 0.5 + 0.4 + 0.3 = 1.2 is cut to 1. In the fourth, position 0 is another
    // parameter, -1 and 7 lie outside the list and 2 holds kNoParamID, so only the last amount
    // counts: 0.25 + 0.125 = 0.375.
    const Case cases[] = {
        {"two slots clamp at 1", 0.5, false, {1, 1}, {0.4, 0.3}, 1.0},
        {"bipolar clamps at -1", 0.2, true, {1}, {-1.5}, -1.0},
        {"unipolar clamps at 0", 0.2, false, {1}, {-1.5}, 0.0},
        {"other destinations and invalid positions ignored",
         0.25,
         false,
         {0, -1, 7, 2, 1},
         {0.5, 0.5, 0.5, 0.5, 0.125},
         0.375},
        {"no slot", 0.625, true, {}, {}, 0.625},
    };
    for (const Case& c : cases) {
        const LiveModulation live{list, c.destinations, c.amounts};
        EXPECT_DOUBLE_EQ(live.apply(kTarget, c.value, c.bipolar), c.expected) << c.what;
    }
}

TEST(NorvaControllerServices, SwingRatioAndDivisionForThePianoRoll)
{
    ControllerFixture fixture;
    ASSERT_TRUE(fixture.initialized);
    NorvaController& controller = *fixture.controller;
    // The ratio runs linearly from 0.125 to 0.875, so 0.25 gives 0.125 + 0.25 * 0.75 = 0.3125.
    // Values close to the middle snap to exactly 0.5: 0.504 would otherwise give 0.503.
    const std::pair<double, double> ratios[] = {{0.5, 0.5},   {0.504, 0.5}, {0.495, 0.5},
                                                {1.0, 0.875}, {0.0, 0.125}, {0.25, 0.3125}};
    for (const auto& [normalized, ratio] : ratios) {
        controller.setParamNormalized(NorvaController::kSwingParamID, normalized);
        EXPECT_DOUBLE_EQ(controller.getSwingRatio(), ratio) << normalized;
    }
    Parameter* division = controller.getParameterObject(15);
    ASSERT_NE(division, nullptr);
    // Beats per division by step, each half the one before.
    const double beats[] = {4, 2, 1, 0.5, 0.25, 0.125, 0.0625};
    // Stops at the parameter's last step or the end of the table, whichever comes first, so beats
    // is never read past its end.
    for (int32_t n = 0; n <= division->getInfo().stepCount && n < 7; ++n) {
        controller.setParamNormalized(15, division->toNormalized(n));
        EXPECT_DOUBLE_EQ(controller.getSwingDivisionBeats(), beats[n]) << n;
    }
}

TEST(NorvaControllerServices, LearningMovesAParameterToTheNewControllerOnEveryChannel)
{
    ControllerFixture fixture;
    ASSERT_TRUE(fixture.initialized);
    fixture.connectRecorder();
    NorvaController& controller = *fixture.controller;
    constexpr ParamID kLearnt = 3;
    NorvaParameter* parameter = controller.getNorvaParameter(kLearnt);
    ASSERT_TRUE(parameter && parameter->isMidiLearnable());

    // The second call must replace the first binding, not add to it. The loop then tries both
    // controllers on all 16 channels.
    controller.learnMidiCC(kLearnt, 1, false);
    controller.learnMidiCC(kLearnt, 74, true);
    EXPECT_EQ(parameter->getMidiCC(), 74);
    for (int32_t channel = 0; channel < 16; ++channel) {
        const double before = parameter->getNormalized();
        // Controller 1 is pushed well away from the present value, so a binding left over from the
        // first call would show.
        controller.setParamNormalized(makeMidiControllerParamID(channel, 1), before > 0.5 ? 0.1 : 0.9);
        EXPECT_DOUBLE_EQ(parameter->getNormalized(), before) << "controller 1, channel " << channel;
        // Each channel gets its own value, from 0.25 on channel 0 to 0.484375 on channel 15, so
        // one channel cannot pass on the value set by the one before.
        const double wanted = 0.25 + channel / 64.0;
        controller.setParamNormalized(makeMidiControllerParamID(channel, 74), wanted);
        EXPECT_DOUBLE_EQ(parameter->getNormalized(), wanted) << "controller 74, channel " << channel;
    }
    const auto& sent = fixture.recorder->messages();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back().id, "MIDILearn");
    EXPECT_EQ(sent.back().ints.at("ParamID"), kLearnt);
    EXPECT_EQ(sent.back().ints.at("CCNum"), 74);

    // Out-of-range numbers change nothing; clearing the map unbinds and tells the processor.
    for (int32_t bad : {-2, 130, 1000})
        controller.learnMidiCC(kLearnt, bad, true);
    // The numbers -2, 130 and 1000 were ignored, so the binding to 74 survives.
    EXPECT_EQ(parameter->getMidiCC(), 74);
    controller.clearMidiMap(true);
    EXPECT_EQ(parameter->getMidiCC(), -1);
    EXPECT_EQ(fixture.recorder->messages().back().id, "ClearMIDIMap");
    const double kept = parameter->getNormalized();
    // The controller is moved to the end farther from the kept value. A binding that outlived the
    // clearing would move the parameter.
    controller.setParamNormalized(makeMidiControllerParamID(3, 74), kept > 0.5 ? 0.0 : 1.0);
    EXPECT_DOUBLE_EQ(parameter->getNormalized(), kept);
}

TEST(NorvaControllerServices, DialogsReachEveryOpenEditorAndAlertsFormatSafely)
{
    ControllerFixture fixture;
    ASSERT_TRUE(fixture.initialized);
    NorvaController& controller = *fixture.controller;
    controller.alert("Lost", "%s", "no editor is open");  // nothing to show it: no crash

    RecordingPresenter first;
    RecordingPresenter second;
    controller.addDialogPresenter(&first);
    controller.addDialogPresenter(&second);
    // Adding a presenter twice must not show it everything twice: it still counts five dialogs
    // below, like the second one.
    controller.addDialogPresenter(&first);
    // Text with percent signs is passed as an argument, not as the format, so it has to arrive
    // character for character.
    const std::string outside = "Preset \"%s%n%x\"\n-rm";
    controller.alert(nullptr, "Cannot load %s", outside.c_str());
    controller.alert("Empty", nullptr);
    const std::string longText(5000, 'x');
    // 4094 letters and a two-byte character make 4096 bytes, one more than the 4095 that fit.
    // Cutting at 4095 would leave half a character, so the whole of it goes.
    controller.alert("Long", "%s\xC3\xA9", std::string(4094, 'y').c_str());
    controller.alert("Longer", "%s", longText.c_str());
    // Unlike an alert without a format, whose message becomes a single space, a request with null
    // text arrives with an empty message. Its callback is passed along.
    controller.showDialogRequest(DialogRequest::kQuestion, "Ask", nullptr, nullptr,
                                 [](DialogButton, const std::string&) {});

    // Four alerts and the question. The alert sent before a presenter was added is not delivered
    // later.
    ASSERT_EQ(first.shown.size(), 5u);
    EXPECT_EQ(second.shown.size(), 5u);
    EXPECT_EQ(first.shown[0].title, "Alert");
    EXPECT_EQ(first.shown[0].message, "Cannot load " + outside);
    EXPECT_EQ(first.shown[0].style, DialogRequest::kAlert);
    EXPECT_FALSE(first.shown[0].callback);
    EXPECT_EQ(first.shown[1].message, " ");
    EXPECT_EQ(first.shown[2].message, std::string(4094, 'y')) << "a cut character is left out whole";
    EXPECT_EQ(first.shown[3].message, std::string(4095, 'x'));
    EXPECT_EQ(first.shown[4].style, DialogRequest::kQuestion);
    EXPECT_TRUE(first.shown[4].message.empty());
    EXPECT_TRUE(first.shown[4].callback);

    EXPECT_FALSE(controller.isDialogShowing());
    // One presenter with an open dialog is enough for the controller to report it, and a presenter
    // that has been removed no longer counts.
    second.showing = true;
    EXPECT_TRUE(controller.isDialogShowing());
    controller.removeDialogPresenter(&second);
    EXPECT_FALSE(controller.isDialogShowing());
    // The presenters are locals declared after the fixture and are destroyed before it, so the
    // controller must let go of their addresses here.
    controller.removeDialogPresenter(&first);
}

TEST(NorvaControllerServices, DestinationsLiveValuesAndModuleResetsOverTheProcessor)
{
    ConnectedProcessor rig;
    NorvaController& controller = rig.controller();
    ASSERT_NE(controller.getDSPSharedData(), nullptr);
    const auto& ids = controller.getModDestinationIDs();
    // The controller's ids and the matrix's destination list run in parallel, so a position found
    // in one is used as index into the other.
    ASSERT_EQ(ids.size(), rig.matrix().destinationList().size());
    ASSERT_FALSE(ids.empty());
    const int32_t lfo2 = rig.destinationOf("LFO", 2);
    const int32_t lfo1 = rig.destinationOf("LFO", 1);
    ASSERT_GE(lfo2, 0);
    ASSERT_GE(lfo1, 0);
    const ParamID lfo2Param = ids[static_cast<size_t>(lfo2)];
    EXPECT_STREQ(controller.getModuleTypeName(lfo2Param), "LFO");
    EXPECT_EQ(controller.getModuleIndex(lfo2Param), 2);

    const DSPMessageSender& sender = controller.messageSender();
    // Slot 0 aims at LFO 2 and slot 1 at LFO 1, so the reset further down has one slot to clear
    // and one to spare.
    sender.sendModMatrixAssign(0, 1, 0, lfo2);
    sender.sendModMatrixAssign(1, 1, 0, lfo1);
    EXPECT_EQ(controller.getModSlotDestinationID(0), lfo2Param);
    EXPECT_EQ(controller.getModSlotDestinationID(1), ids[static_cast<size_t>(lfo1)]);
    // A negative slot, slot 2, which was not assigned, and slot 64 all answer kNoParamID.
    for (int32_t slot : {-1, 2, 64})
        EXPECT_EQ(controller.getModSlotDestinationID(slot), kNoParamID) << slot;
    // A silent processor: the value as it is.
    Parameter* target = controller.getParameterObject(lfo2Param);
    ASSERT_NE(target, nullptr);
    EXPECT_DOUBLE_EQ(controller.getModulatedParamValue(lfo2Param, false), target->getNormalized());
    // An id without a parameter yields 0.0 rather than an error.
    EXPECT_DOUBLE_EQ(controller.getModulatedParamValue(kNoParamID, false), 0.0);

    // Resetting LFO 2 clears the slot aimed at it, parameters included; the slot on LFO 1 stays.
    const ParamID amount0 = controller.getParamIDFor("ModSlot", 0, 0);
    // Moves the slot's parameter to 0.9 first, so that its return to the default can be seen.
    controller.setParamNormalized(amount0, 0.9);
    controller.initModule("LFO", 2);
    EXPECT_EQ(rig.matrix().slotDestinationPosition(0), -1);
    EXPECT_EQ(rig.matrix().slotDestinationPosition(1), lfo1);
    EXPECT_DOUBLE_EQ(controller.getParameterObject(amount0)->getNormalized(),
                     controller.getParameterObject(amount0)->getInfo().defaultNormalizedValue);
}

TEST(NorvaControllerServices, TypeChangesCarryWarpModesRoutingsAndTheUnisonRange)
{
    ConnectedProcessor rig;
    NorvaController& controller = rig.controller();
    ASSERT_NE(controller.getDSPSharedData(), nullptr);
    constexpr ParamID kType = kOscTypeParamBase;  // oscillator A
    constexpr ParamID kWTWarp = 200000000;
    constexpr ParamID kWTMenu = 200000002;
    constexpr ParamID kWTMenu2 = 200000005;
    constexpr ParamID kSampleWarp = 202000000;
    constexpr ParamID kSampleMenu = 202000002;
    constexpr ParamID kSampleMenu2 = 202000005;
    const ParamID unison = controller.getParamIDFor("Oscillator", 0, 24);

    // Wavetable with a shared mode (21) and a wavetable-only one (4) in the second menu.
    const double sampleMenu2Before = rig.plain(kSampleMenu2);
    rig.edit(kWTMenu, 21);
    rig.edit(kWTWarp, 0.7);
    rig.edit(kWTMenu2, 4);
    // Twelve voices fit the wavetable and sample types but exceed the spectral limit of 7, which
    // the later steps rely on.
    rig.edit(unison, 12);
    // A slot aimed at oscillator A's pitch: not a warp parameter, so the switch leaves it alone.
    const auto& ids = controller.getModDestinationIDs();
    const ParamID pitch = controller.getParamIDFor("Oscillator", 0, 4);
    const auto pitchAt = std::find(ids.begin(), ids.end(), pitch);
    ASSERT_NE(pitchAt, ids.end());
    // The destination is sent as the pitch parameter's offset in the id list, the form the matrix
    // stores and returns.
    controller.messageSender().sendModMatrixAssign(5, 1, 0, static_cast<int32_t>(pitchAt - ids.begin()));

    // To the sample type, whose own modes also end at 3 (as the granular type's do).
    rig.edit(kType, 2);
    EXPECT_EQ(controller.getOscillatorType(0), 2);
    // Shared modes follow each type's own ones, from 19 in the wavetable menu and from 3 in the
    // sample menu. Mode 21 is two past the first shared one, so it becomes 5.
    EXPECT_DOUBLE_EQ(rig.plain(kSampleMenu), 5.0) << "21 - 19 + 3";
    // The warp amount travels together with its mode from the wavetable parameter to the sample
    // one.
    EXPECT_NEAR(controller.getParameterObject(kSampleWarp)->getNormalized(),
                controller.getParameterObject(kWTWarp)->getNormalized(), 1e-12);
    EXPECT_DOUBLE_EQ(rig.plain(kSampleMenu2), sampleMenu2Before) << "a wavetable-only mode stays behind";
    EXPECT_EQ(rig.matrix().slotDestinationPosition(5), static_cast<int32_t>(pitchAt - ids.begin()));
    EXPECT_DOUBLE_EQ(rig.plain(unison), 12.0);

    rig.edit(kType, 4);  // spectral: at most 7 voices
    // The new maximum pulls the 12 voices down to 7. The range 1 to 7 has 6 steps, just as 1 to 16
    // has 15 after the change back.
    EXPECT_DOUBLE_EQ(rig.plain(unison), 7.0);
    EXPECT_EQ(controller.getParameterObject(unison)->getInfo().stepCount, 6);
    rig.edit(kType, 0);  // back to wavetable: the range grows, the value does not
    EXPECT_DOUBLE_EQ(rig.plain(unison), 7.0);
    EXPECT_EQ(controller.getParameterObject(unison)->getInfo().stepCount, 15);

    // Oscillators 3 and 4 report types 5 and 6 although no type was set for them here, and an
    // index past the last oscillator gives -1.
    EXPECT_EQ(controller.getOscillatorType(3), 5);
    EXPECT_EQ(controller.getOscillatorType(4), 6);
    EXPECT_EQ(controller.getOscillatorType(5), -1);
}

TEST(NorvaControllerServices, ConversionsAndSwapsTellTheProcessorAndMoveTheUnisonRange)
{
    ControllerFixture fixture;
    ASSERT_TRUE(fixture.initialized);
    fixture.connectRecorder();
    NorvaController& controller = *fixture.controller;
    struct Case
    {
        const char* what;
        std::function<void()> call;
        const char* message;  // null: nothing goes out
        std::vector<std::pair<const char*, int64_t>> ints;
    };
    // The second argument of the wavetable conversion goes out as LoadType, while the sample
    // conversion sends 0 there. Only oscillators 0 to 2 can be converted, but swaps accept numbers
    // up to 4.
    const Case cases[] = {
        {"to sample",
         [&] { controller.convertToSampleOsc(1); },
         "ConvertOscType",
         {{"OscID", 1}, {"OscType", 2}, {"LoadType", 0}}},
        {"to wavetable",
         [&] { controller.convertToWavetableOsc(2, 3); },
         "ConvertOscType",
         {{"OscID", 2}, {"OscType", 0}, {"LoadType", 3}}},
        {"swap", [&] { controller.swapModules(0, 4); }, "SwapModules", {{"ModuleID", 0}, {"OtherID", 4}}},
        {"no fourth main oscillator", [&] { controller.convertToSampleOsc(3); }, nullptr, {}},
        {"no sixth oscillator", [&] { controller.swapModules(0, 5); }, nullptr, {}},
    };
    for (const Case& c : cases) {
        // Empties the recorder, so the message looked at below was sent by this case.
        fixture.recorder->takeMessages();
        c.call();
        const auto& sent = fixture.recorder->messages();
        if (!c.message) {
            EXPECT_TRUE(sent.empty()) << c.what;
            continue;
        }
        ASSERT_FALSE(sent.empty()) << c.what;
        EXPECT_EQ(sent.front().id, c.message) << c.what;
        for (const auto& [key, value] : c.ints)
            EXPECT_EQ(sent.front().ints.at(key), value) << c.what << " " << key;
    }

    // The unison ranges change places with the oscillators; the host hears of values and titles.
    auto* a = dynamic_cast<ScaledParameter*>(
        controller.getParameterObject(controller.getParamIDFor("Oscillator", 0, 24)));
    auto* b = dynamic_cast<ScaledParameter*>(
        controller.getParameterObject(controller.getParamIDFor("Oscillator", 1, 24)));
    ASSERT_TRUE(a && b);
    // Gives oscillator 1 the spectral range, so that the two maxima differ and the swap has
    // something to exchange.
    controller.onOscillatorTypeChanged(1, 0, 4, false);
    EXPECT_EQ(b->getMax(), 7.0);
    // The comparison below covers the whole list of calls: the swap must cause exactly one restart
    // carrying both flags, not one for each parameter.
    fixture.handler->calls.clear();
    controller.swapModules(0, 1);
    EXPECT_EQ(a->getMax(), 7.0);
    EXPECT_EQ(a->getInfo().stepCount, 6);
    EXPECT_EQ(b->getMax(), 16.0);
    EXPECT_EQ(b->getInfo().stepCount, 15);
    EXPECT_EQ(fixture.handler->calls,
              (std::vector<HandlerCall>{{"restart", kParamValuesChanged | kParamTitlesChanged, 0}}));
}

TEST(NorvaControllerServices, ResettingAnOscillatorResetsEveryBlockOfItAndNoOtherOscillator)
{
    ControllerFixture fixture;
    ASSERT_TRUE(fixture.initialized);
    fixture.connectRecorder();
    NorvaController& controller = *fixture.controller;
    const ParamID openUnison = controller.getTemplateParamIDFor("Oscillator", 1, 1003);
    struct Row
    {
        ParamID id;
        bool reset;  // by a reset of oscillator B
    };
    // The rows cover the separate id blocks that make up an oscillator, each next to a counterpart
    // of another oscillator that has to keep its edited value.
    const Row rows[] = {
        {200001000, true},  // B's wavetable warp
        {202001005, true},  // B's sample block
        {controller.getParamIDFor("Oscillator", 1, 1), true},
        {controller.getParamIDFor("Oscillator", 1, 24), true},
        {openUnison, true},
        {200000000, false},  // A's wavetable warp
        {controller.getParamIDFor("Oscillator", 0, 1), false},
        {205003000, false},  // the noise slot
    };
    for (const Row& row : rows) {
        Parameter* parameter = controller.getParameterObject(row.id);
        ASSERT_NE(parameter, nullptr) << row.id;
        // Picks the end of the range away from the default, 1.0 for a default of 0.2, so a row
        // that was skipped cannot look as if it had been reset.
        const double other = parameter->getInfo().defaultNormalizedValue > 0.5 ? 0.0 : 1.0;
        controller.setParamNormalized(row.id, other);
    }
    // Discards whatever the edits above sent, because the reset is expected to produce a single
    // message.
    fixture.recorder->takeMessages();
    controller.initModule("Oscillator", 1);
    for (const Row& row : rows) {
        Parameter* parameter = controller.getParameterObject(row.id);
        // The template parameter is compared with 0.0, the others with their own default.
        const bool atDefault =
            row.id == openUnison ? parameter->getNormalized() == 0.0
                                 : parameter->getNormalized() == parameter->getInfo().defaultNormalizedValue;
        EXPECT_EQ(atDefault, row.reset) << row.id;
    }
    const auto& sent = fixture.recorder->messages();
    // The processor gets one message for the whole module and not one for each parameter.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].id, "InitModule");
    EXPECT_EQ(sent[0].strings.at("ModuleTypeString"), "Oscillator");
    EXPECT_EQ(sent[0].ints.at("ModuleID"), 1);

    // Nothing for oscillators or types that do not exist.
    fixture.recorder->takeMessages();
    // Neither an oscillator number past the end nor a null type name may reach the processor.
    controller.initModule("Oscillator", 5);
    controller.initModule(nullptr, 0);
    EXPECT_TRUE(fixture.recorder->messages().empty());
}

TEST(NorvaControllerServices, NoiseSamplesStepThroughTheAudioFilesOfTheirFolder)
{
    const std::filesystem::path folder = testsupport::scratchDir("norva_noise_step_") / "Noises";
    std::filesystem::create_directories(folder);
    // Writes short mono noise files with the sox command. Without it on the path the assertion
    // ends the test here.
    for (const char* name : {"b.wav", "a.wav", "C.wav"})
        ASSERT_EQ(std::system(("sox -n -r 44100 -c 1 -b 16 '" + (folder / name).string() +
                               "' synth 0.05 whitenoise 2>/dev/null")
                                  .c_str()),
                  0);
    std::ofstream(folder / "notes.txt") << "not audio";
    // Has the extension of a sound file but no sound in it. Choosing by extension alone would
    // offer it as a step, so the file's content has to count too.
    std::ofstream(folder / "d.wav") << "not a sound file either";

    ConnectedProcessor rig;
    NorvaController& controller = rig.controller();
    std::string path = "unchanged";
    EXPECT_FALSE(controller.getPathToNextNoiseSampleInFolder(3, 1, path)) << "no sample yet";
    EXPECT_EQ(path, "unchanged");
    // Loaded straight into the processor's noise oscillator. The controller has to learn from
    // there which file, and so which folder, to step from.
    ASSERT_TRUE(rig.dsp->oscillator(3).noise()->loadSampleFile((folder / "b.wav").string()));
    struct Step
    {
        int32_t direction;
        const char* expected;  // null: no step
    };
    // Only 1 and -1 are steps. Any other direction tried here returns false and leaves the path as
    // it was.
    const Step steps[] = {{1, "C.wav"}, {-1, "a.wav"}, {0, nullptr}, {2, nullptr}};
    for (const Step& step : steps) {
        // Reset for each step, so a path written by the previous one cannot stand in for this
        // result.
        path = "unchanged";
        const bool found = controller.getPathToNextNoiseSampleInFolder(0, step.direction, path);
        EXPECT_EQ(found, step.expected != nullptr) << step.direction;
        EXPECT_EQ(path, step.expected ? (folder / step.expected).string() : "unchanged") << step.direction;
    }
    // From the last file the step wraps around to the first.
    ASSERT_TRUE(rig.dsp->oscillator(3).noise()->loadSampleFile((folder / "C.wav").string()));
    EXPECT_TRUE(controller.getPathToNextNoiseSampleInFolder(0, 1, path));
    // Both notes.txt and the false d.wav are passed over on the way.
    EXPECT_EQ(path, (folder / "a.wav").string());
}
