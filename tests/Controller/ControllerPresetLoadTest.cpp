// Loading preset files through both sides of a joined pair: the question before replacing an
// edited sound, the undo step and the revert action, and what every load resets.
#include "tests/Controller/ControllerPair.h"
#include "tests/Controller/RecordingPresenter.h"
#include "tests/Controller/Legacy/LegacyFxpImage.h"
#include "tests/support/BinaryTempHome.h"
#include "tests/support/ContainerTools.h"

#include "sdk/vst3/stringconvert.h"
#include "source/Controller/HybridPreset.h"
#include "source/Core/Prefs.h"
#include "source/Core/State/ModuleParam.h"
#include "source/Parameters/Definitions/UITemplateParams.h"
#include "source/Modules/Clips/MidiClip.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <memory>
#include <vector>
#include <string>

using namespace vst3;
using nlohmann::json;

namespace {

// The same volume is addressed through two enums: the controller by this parameter ID, the
// processor by NorvaDSP::kParamMasterVolume. Tests that compare both sides must use the matching
// one for each.
constexpr ParamID kMasterVolume = 0;
// A parameter of the controller that tests move to page 1 before a load, because every load is
// expected to bring it back to plain value 0.
constexpr ParamID kUIParamPage = 459000000;

// Sets a preference for the scope's length.
class ScopedBoolPref
{
public:
    // The old value is read in the initializer list, before the body overwrites the preference.
    // Moving that read into the body after setBool would save the new value and make the restore
    // useless.
    ScopedBoolPref(Prefs::Bool pref, bool on) : pref_(pref), saved_(Prefs::instance().getBool(pref))
    {
        Prefs::instance().setBool(pref, on);
    }
    // Prefs is one instance shared by the whole test program, so a value left behind would change
    // later tests. A destructor restores it even when an ASSERT returns early from the test.
    ~ScopedBoolPref() { Prefs::instance().setBool(pref_, saved_); }

private:
    Prefs::Bool pref_;
    bool saved_;
};

// The master volume edited on both sides, as a host forwards an edit of the editor.
void editVolume(Pair& p, double value)
{
    // Neither side is left to learn of the edit from the other: the processor gets the value here
    // and the controller below. Dropping one of the two would leave the sides with different
    // volumes, and the later comparisons would fail for the wrong reason.
    p.dsp->setParamNormalized(NorvaDSP::kParamMasterVolume, value, 0);
    // The edit calls keep the VST 3 order of begin, perform, end. performEdit reports the value to
    // the component handler, so setParamNormalized is what stores it in the controller.
    p.controller->beginEdit(kMasterVolume);
    p.controller->setParamNormalized(kMasterVolume, value);
    p.controller->performEdit(kMasterVolume, value);
    p.controller->endEdit(kMasterVolume);
    // Tests that expect a question or a saved sound on undo depend on this flag. A failing ASSERT
    // leaves just this helper, not the calling test, so the test runs on with the failure
    // recorded.
    ASSERT_TRUE(p.controller->isPresetEdited());
}

double processorVolume(Pair& p)
{
    // Read from the processor itself and not through the controller, so a load that reached just
    // one side shows up as a difference from Pair::value.
    return p.dsp->param(NorvaDSP::kParamMasterVolume).normalized;
}

// The check pops, so a request it finds is gone from the queue afterwards. Call it once per
// expectation, and not before code that wants to read the request.
bool dialogQueued(Pair& p)
{
    DialogRequest request;
    return p.controller->getControllerContext().dialogQueue.tryPop(request);
}

// A pair with an open editor whose dialog page keeps what it is shown.
struct PairWithEditor : Pair
{
    // The base Pair is complete before this body runs, so the controller exists. On the way out
    // the presenter is removed first, then destroyed, and ~Pair terminates the controller last;
    // the controller therefore holds no pointer to a dead presenter.
    PairWithEditor() { controller->addDialogPresenter(&presenter); }
    ~PairWithEditor() { controller->removeDialogPresenter(&presenter); }

    // Requests stay in its `shown` list with their callbacks until a test moves or clears them,
    // and that lifetime is what decides whether a load confirmation is still pending.
    RecordingPresenter presenter;
};

}  // namespace

// Loads First, edits the volume to 0.9, then asks to load Second and answers the question by
// calling its callback directly. Afterwards it checks the undo count and the revert action, and
// what happens when a question is dropped unanswered.
TEST(ControllerPresetLoad, TheQuestionBeforeReplacingAnEditedSound)
{
    PresetsFolder folder;
    const std::string first = folder.writePreset("Presets/First.NorvaPreset", 0.2);
    const std::string second = folder.writePreset("Presets/Second.NorvaPreset", 0.6);
    // Declared after the folder and before the pair, so destruction runs the other way round: the
    // pair is torn down while the preference and the preset files are still in place.
    ScopedBoolPref ask(Prefs::Bool::AskBeforePresetLoad, true);
    PairWithEditor p;
    ASSERT_TRUE(p.controller->loadPreset(first.c_str(), true, true, true, false));
    // An unedited sound is replaced without a question.
    EXPECT_TRUE(p.presenter.shown.empty());
    editVolume(p, 0.9);
    // Taken after the load and the edit, so the steps of neither count in the comparison after the
    // loop.
    const size_t steps = p.controller->getUndoManager().size();

    // One answer and the state expected after it. The volume tells which sound is loaded: 0.9 is
    // the edited First, 0.6 is the file of Second.
    struct Answer
    {
        DialogButton button;
        double volume;
        const char* name;
    };
    // Cancel must come first. It leaves the edited sound in place, so the second round still has
    // something to ask about; after OK the sound is the freshly loaded Second and no question
    // would appear.
    for (const Answer& answer :
         {Answer{DialogButton::kCancel, 0.9, "First"}, Answer{DialogButton::kOK, 0.6, "Second"}}) {
        SCOPED_TRACE(static_cast<int>(answer.button));
        ASSERT_TRUE(p.controller->loadPreset(second.c_str(), true, true, true, false));
        // A second load while the question waits is dropped.
        EXPECT_FALSE(p.controller->loadPreset(first.c_str(), true, true, true, false));
        // Even with every flag false the load is refused, so the waiting question blocks loads
        // that would not raise one themselves.
        EXPECT_FALSE(p.controller->loadPreset(first.c_str(), false, false, false, false));
        // Exactly one request shows that the two refused loads added no question of their own. As
        // an ASSERT it also guards the back() call below against an empty list.
        ASSERT_EQ(p.presenter.shown.size(), 1u);
        EXPECT_FALSE(dialogQueued(p)) << "the editor shows the question; nothing is left queued";
        // Moving the request into a local keeps its callback alive after the list is cleared, so
        // the confirmation is still pending below. Clearing the list without this move would end
        // it, which is what the last part of the test does on purpose.
        DialogRequest question = std::move(p.presenter.shown.back());
        p.presenter.shown.clear();
        EXPECT_EQ(question.title, "Are You Sure?");
        EXPECT_EQ(question.message, "Click OK to load a new preset, otherwise click CANCEL");
        EXPECT_EQ(question.style, DialogRequest::kQuestion);
        EXPECT_TRUE(p.controller->isLoadConfirmationPending());
        // The edited value is still there before the answer: loadPreset returned true for having
        // asked, not for having loaded.
        EXPECT_DOUBLE_EQ(p.value(kMasterVolume), 0.9);
        question.callback(answer.button, "");
        EXPECT_FALSE(p.controller->isLoadConfirmationPending());
        EXPECT_DOUBLE_EQ(p.value(kMasterVolume), answer.volume);
        EXPECT_DOUBLE_EQ(processorVolume(p), answer.volume);
        EXPECT_EQ(p.controller->getControllerContext().presetName->getText(), answer.name);
        // A later answer to the same question (another editor's copy) changes nothing.
        question.callback(DialogButton::kOK, "");
        // OK is the telling second answer. In the Cancel round a callback that still worked would
        // load Second and turn 0.9 into 0.6.
        EXPECT_DOUBLE_EQ(p.value(kMasterVolume), answer.volume);
    }
    // An answered question records no undo step and keeps the revert action of the last direct
    // load.
    EXPECT_EQ(p.controller->getUndoManager().size(), steps);
    // The path has moved on to Second while the revert action has not, which is why reverting
    // below gives 0.2, the volume of First, and not 0.6.
    EXPECT_EQ(p.controller->getPresetPath(), second);
    editVolume(p, 0.1);
    p.controller->getRevertAction()();
    EXPECT_DOUBLE_EQ(p.value(kMasterVolume), 0.2);

    // An editor that closes with the question unanswered leaves nothing waiting: the next load
    // asks again.
    editVolume(p, 0.3);
    // The edit just before is needed again, since an unedited sound would be replaced without a
    // question.
    ASSERT_TRUE(p.controller->loadPreset(second.c_str(), true, true, true, false));
    EXPECT_TRUE(p.controller->isLoadConfirmationPending());
    p.presenter.shown.clear();
    // Clearing `shown` destroyed the request and its callback, and the pending state ended with
    // it. No answer or explicit cancel was involved.
    EXPECT_FALSE(p.controller->isLoadConfirmationPending());
    EXPECT_TRUE(p.controller->loadPreset(second.c_str(), true, true, true, false));
    EXPECT_EQ(p.presenter.shown.size(), 1u);
    // The new question is unanswered as well, so the edit to 0.3 stands.
    EXPECT_DOUBLE_EQ(p.value(kMasterVolume), 0.3);
}

// The same edited sound and the same preference as in the test above, but a plain Pair with no
// dialog presenter. With nobody to answer, a question left pending would block every later load,
// so the load must fail at once.
TEST(ControllerPresetLoad, WithoutAnEditorTheQuestionIsLoggedAndNoLoadWaitsForIt)
{
    PresetsFolder folder;
    const std::string first = folder.writePreset("Presets/First.NorvaPreset", 0.2);
    const std::string second = folder.writePreset("Presets/Second.NorvaPreset", 0.6);
    ScopedBoolPref ask(Prefs::Bool::AskBeforePresetLoad, true);
    Pair p;
    ASSERT_TRUE(p.controller->loadPreset(first.c_str(), true, true, true, false));
    editVolume(p, 0.9);
    // Compared inside the loop, where a refused load must leave the undo history as it was.
    const size_t steps = p.controller->getUndoManager().size();
    // Every such load gets the same answer: refused and logged, with nothing pending, queued or
    // changed.
    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(attempt);
        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(p.controller->loadPreset(second.c_str(), true, true, true, false));
        // Ends the capture started before the load. Google Test permits one stderr capture at a
        // time, so each round must close its own before the next begins.
        const std::string log = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(log.find("Are You Sure?"), std::string::npos) << log;
        // The log must name the refused file as well as the question, since the return value alone
        // does not tell which load was turned down.
        EXPECT_NE(log.find(second), std::string::npos) << log;
        EXPECT_FALSE(p.controller->isLoadConfirmationPending());
        EXPECT_FALSE(dialogQueued(p));
        EXPECT_DOUBLE_EQ(p.value(kMasterVolume), 0.9);
        EXPECT_DOUBLE_EQ(processorVolume(p), 0.9);
        EXPECT_EQ(p.controller->getControllerContext().presetName->getText(), "First");
        EXPECT_TRUE(p.controller->isPresetEdited());
        EXPECT_EQ(p.controller->getUndoManager().size(), steps);
    }
    // Loads that do not ask still go through.
    EXPECT_TRUE(p.controller->loadPreset(second.c_str(), true, false, false, false));
    // First was still loaded and edited to 0.9 at this point, so 0.6 on both sides proves that the
    // load replaced an edited sound without asking.
    EXPECT_DOUBLE_EQ(p.value(kMasterVolume), 0.6);
    EXPECT_DOUBLE_EQ(processorVolume(p), 0.6);

    // Refusals that nobody reads stay within the queue's bound.
    const std::string missing = (folder.root / "Presets/Missing.NorvaPreset").string();
    // Each load of the missing file queues one message that nobody pops. Ten more than
    // kMaxRequests are made, so the queue ends full and the ten surplus requests are counted as
    // dropped.
    for (uint32_t n = 0; n < DialogRequestQueue::kMaxRequests + 10; ++n)
        EXPECT_FALSE(p.controller->loadPreset(missing.c_str(), true, true, true, false));
    const DialogRequestQueue& queue = p.controller->getControllerContext().dialogQueue;
    EXPECT_EQ(queue.size(), DialogRequestQueue::kMaxRequests);
    // Exactly 10 holds because the queue was empty when the loop began; a request left over from
    // the earlier loads would make it 11.
    EXPECT_EQ(queue.droppedCount(), 10u);
}

// Covers the two ways a load can be undone. When the replaced preset was unedited, undo goes back
// to its file; when it was edited, undo restores the sound kept at the time of the load.
TEST(ControllerPresetLoad, UndoReadsAnUneditedPresetAgainAndRestoresAnEditedSound)
{
    PresetsFolder folder;
    const std::string first = folder.writePreset("Presets/First.NorvaPreset", 0.2);
    const std::string second = folder.writePreset("Presets/Second.NorvaPreset", 0.6);
    Pair p;
    ASSERT_TRUE(p.controller->loadPreset(first.c_str(), true, true, true, false));
    // Nothing was edited since First was loaded, so this load's undo step can rely on the file of
    // First.
    ASSERT_TRUE(p.controller->loadPreset(second.c_str(), true, true, true, false));
    // The unedited first preset is read from its file when the load is undone.
    folder.writePreset("Presets/First.NorvaPreset", 0.3);
    p.controller->getUndoManager().undo();
    // The file was rewritten from 0.2 to 0.3 after the load. Getting 0.3 proves that undo read the
    // file again; a kept copy of the sound would give 0.2.
    EXPECT_DOUBLE_EQ(p.value(kMasterVolume), 0.3);
    EXPECT_DOUBLE_EQ(processorVolume(p), 0.3);
    EXPECT_EQ(p.controller->getPresetPath(), first);
    p.controller->getUndoManager().redo();
    EXPECT_DOUBLE_EQ(p.value(kMasterVolume), 0.6);
    EXPECT_EQ(p.controller->getControllerContext().presetName->getText(), "Second");

    // An edited sound comes back as it was, with its texts and the author unlocked.
    editVolume(p, 0.85);
    ControllerContext& context = p.controller->getControllerContext();
    context.presetAuthor->setTextAndNotify("Ann");
    // Set by hand so that the unlocked state expected after the undo is a real change.
    context.presetAuthorLocked = true;
    context.presetDescription->setTextAndNotify("Edited pad");
    ASSERT_TRUE(p.controller->loadPreset(first.c_str(), true, true, true, false));
    // The rewritten file of First again, hence 0.3 and not the original 0.2.
    EXPECT_DOUBLE_EQ(p.value(kMasterVolume), 0.3);
    p.controller->getUndoManager().undo();
    // The file of Second holds 0.6, so 0.85 can come from nowhere but the sound kept when First
    // replaced it.
    EXPECT_DOUBLE_EQ(p.value(kMasterVolume), 0.85);
    EXPECT_DOUBLE_EQ(processorVolume(p), 0.85);
    EXPECT_EQ(context.presetName->getText(), "Second");
    EXPECT_EQ(context.presetAuthor->getText(), "Ann");
    EXPECT_FALSE(context.presetAuthorLocked);
    EXPECT_EQ(context.presetDescription->getText(), "Edited pad");
    EXPECT_EQ(p.controller->getPresetPath(), second);
}

// Init Preset, with and without a default preset to load, is one undo step: undone, the edited
// sound comes back whole on both sides (values, effects, names); done again, the init sound.
TEST(ControllerPresetLoad, InitPresetIsOneUndoStepThatBringsTheEditedSoundBack)
{
    // Each round builds its own folder and pair, so the default preset written in one round cannot
    // be found in the other.
    for (const bool withDefault : {false, true}) {
        SCOPED_TRACE(withDefault ? "a default preset" : "no default preset");
        PresetsFolder folder;
        // Init.NorvaPreset in the user folder is what initPreset loads when it exists. Its volume
        // of 0.2 differs from First's 0.3 and the edited 0.85, so each state can be recognised.
        if (withDefault)
            folder.writePreset("Presets/User/Init.NorvaPreset", 0.2);
        const std::string first = folder.writePreset("Presets/First.NorvaPreset", 0.3);
        Pair p;
        NorvaController& c = *p.controller;
        ASSERT_TRUE(c.loadPreset(first.c_str(), true, true, true, false));
        editVolume(p, 0.85);
        // The effect, the macro name and the volume cover different kinds of state, so an undo
        // that restored parameter values alone would be noticed.
        ASSERT_TRUE(c.insertFXModule(1, 0, kFXDelay, false, nullptr));
        c.setMacroName(2, "Wobble", true);
        // The whole processor payload after the edits. Comparing it after the undo also catches
        // differences in parts this test does not check one by one.
        const json edited = payloadOf(p.processorState());
        const size_t steps = c.getUndoManager().size();

        c.initPreset();
        // One step even when the init goes on to load a default preset; two would make the user
        // undo twice.
        EXPECT_EQ(c.getUndoManager().size(), steps + 1);
        EXPECT_DOUBLE_EQ(p.value(kMasterVolume),
                         withDefault ? 0.2 : p.parameter(0)->getInfo().defaultNormalizedValue);
        EXPECT_EQ(c.getNumFXModules(1), 0);

        c.getUndoManager().undo();
        EXPECT_DOUBLE_EQ(p.value(kMasterVolume), 0.85);
        EXPECT_DOUBLE_EQ(processorVolume(p), 0.85);
        EXPECT_EQ(c.getNumFXModules(1), 1);
        EXPECT_EQ(utf16ToUtf8(p.parameter(makeMacroParamID(2, 0))->getInfo().title, 128), "Wobble");
        EXPECT_EQ(c.getControllerContext().presetName->getText(), "First");
        EXPECT_EQ(payloadOf(p.processorState()), edited);
        // size() still counts a step that has been undone, so the total stays the same through
        // undo and redo and grows only if one of them records something.
        EXPECT_EQ(c.getUndoManager().size(), steps + 1) << "the undo recorded a step";

        // Done again: the init, or the default preset read again from its file.
        c.getUndoManager().redo();
        // With a default preset the name comes from its file, "Init"; without one the controller
        // sets its own text " - Init - ".
        EXPECT_EQ(c.getControllerContext().presetName->getText(), withDefault ? "Init" : " - Init - ");
        EXPECT_EQ(c.getNumFXModules(1), 0);
        EXPECT_DOUBLE_EQ(processorVolume(p),
                         withDefault ? 0.2 : p.parameter(0)->getInfo().defaultNormalizedValue);
        EXPECT_EQ(c.getUndoManager().size(), steps + 1) << "the redo recorded a step";
    }
}

// Loads the same preset in three situations that differ in whether an undo step is recorded, and
// checks that the resets and the new revert action are the same in all of them.
TEST(ControllerPresetLoad, UndoStepsRevertActionAndWhatEveryLoadResets)
{
    PresetsFolder folder;
    const std::string preset = folder.writePreset("Presets/User/Default.NorvaPreset", 0.4);
    struct Case
    {
        const char* what;
        bool isDefault;
        bool duringUndo;
        size_t stepsAdded;
    };
    // An ordinary load adds one step. A load of the default preset adds none, and neither does a
    // load that is itself part of an undo, which would otherwise write into the history being
    // walked.
    for (const Case& c : {Case{"load", false, false, 1}, Case{"default preset", true, false, 0},
                          Case{"during an undo", false, true, 0}}) {
        SCOPED_TRACE(c.what);
        Pair p;
        Parameter* page = p.parameter(kUIParamPage);
        ASSERT_NE(page, nullptr);
        // Moved away from 0 first, as is the preview clip below; otherwise the reset checks would
        // pass without any reset.
        page->setNormalized(page->toNormalized(1.0));
        p.controller->getControllerContext().defaultPreviewClip = 5;
        UndoManager& undo = p.controller->getUndoManager();
        size_t before = undo.size();
        bool loaded = false;
        // The second lambda is the undo side, so the load runs inside undo.undo(). It writes its
        // result through a reference to `loaded`, which is checked after that call has returned.
        if (c.duringUndo) {
            undo.addLambdaAction(
                [] {}, [&] { loaded = p.controller->loadPreset(preset.c_str(), true, false, true, false); });
            // Read again because adding the action was a step itself. With the earlier count the
            // case would seem to add one step.
            before = undo.size();
            undo.undo();
        } else {
            loaded = p.controller->loadPreset(preset.c_str(), true, true, false, c.isDefault);
        }
        EXPECT_TRUE(loaded);
        EXPECT_EQ(undo.size(), before + c.stepsAdded);
        EXPECT_DOUBLE_EQ(page->toPlain(page->getNormalized()), 0.0);
        // The written preset has no "defaultPreviewClip".
        EXPECT_EQ(p.controller->getControllerContext().defaultPreviewClip, ControllerContext::kNoPreviewClip);
        EXPECT_EQ(p.controller->getPresetPath(), preset);
        EXPECT_FALSE(p.controller->isPresetEdited());
        // The revert action is replaced all the same.
        p.controller->setParamNormalized(kMasterVolume, 0.9);
        // Tested before the call, since calling an empty action would end the test with an
        // exception and not a clear failure.
        ASSERT_TRUE(static_cast<bool>(p.controller->getRevertAction()));
        p.controller->getRevertAction()();
        // The file's 0.4 replaces the 0.9 just set, also in the two cases that recorded no undo
        // step.
        EXPECT_DOUBLE_EQ(p.value(kMasterVolume), 0.4);
    }
    Pair p;
    // A null path is reported through the return value.
    EXPECT_FALSE(p.controller->loadPreset(nullptr, true, true, true, false));
}

// --- The preview clip --------------------------------------------------------------------------------

namespace {

constexpr ParamID kPreviewClip = NorvaController::kPreviewClipParamID;

// Takes the plain slot number and converts it, so -1 can be passed for no slot. As in editVolume,
// a failed ASSERT leaves just the helper.
void setPreviewClip(Pair& p, double slot)
{
    Parameter* preview = p.parameter(kPreviewClip);
    ASSERT_NE(preview, nullptr);
    preview->setNormalized(preview->toNormalized(slot));
}

// A clip member as the processor and the controller write it into a preset.
json clipMember(int32_t key, const char* name, const json& parameters)
{
    // Builds a clip with a single note. The on and off items share one MidiNote object, which is
    // why the clipboard later counts one note and not two.
    MidiClip clip;
    auto note = std::make_shared<MidiNote>();
    note->noteNum = key;
    clip.timeline.push_back({MidiClip::kNoteOnItem, note});
    clip.timeline.push_back({MidiClip::kNoteOffItem, note});
    // Starts from the caller's parameters, which may be in the "plainParams" or the "parameters"
    // form, and then adds the clip and the name beside them.
    json member = parameters;
    clip.toJson(member["clip"]);
    member["name"] = name;
    return member;
}

int32_t firstKeyOf(const MidiClip& clip)
{
    // -1 stands for an empty clip, so a comparison with an expected key fails cleanly and front()
    // is not called on an empty timeline.
    return clip.timeline.empty() ? -1 : clip.timeline.front().note->noteNum;
}

}  // namespace

// With "Preview Preset on Load" on and the clip player locked, a load puts the preset's clip of the
// preview slot, with its parameters and name, on the clip clipboard; otherwise, and when the
// preset holds no readable clip for the slot, the clipboard keeps what it held.
TEST(ControllerPresetLoad, ThePreviewClipTakesThePresetsClipOfThePreviewSlot)
{
    PresetsFolder folder;
    // The reference clip with note 50. Each case loads it first, so a clipboard that still shows
    // 50 afterwards was left alone by the second load.
    const std::string first = folder.writePreset("Presets/First.NorvaPreset", 0.2, {}, [](json& body) {
        body["MidiClip3"] = clipMember(50, "Bass Line", {{"plainParams", {{"kParamTranspose", -12}}}});
    });
    // One file serves several cases by slot: 3 holds plain values, 4 a clip of the wrong type, 5
    // normalized values and 6 nothing. The body is edited after both sides wrote it, so these
    // entries are what the load finds.
    const std::string second = folder.writePreset("Presets/Second.NorvaPreset", 0.6, {}, [](json& body) {
        body["MidiClip3"] = clipMember(
            70, "Lead", {{"plainParams", {{"kParamPlaybackMode", "Reverse"}, {"kParamTranspose", 12}}}});
        body["MidiClip4"]["clip"] = 7;
        body["MidiClip5"] = clipMember(72, "Old Form", {{"parameters", {{"kParamTranspose", 0.25}}}});
        body.erase("MidiClip6");
    });
    // Slot 3 holds a readable clip with note 80, so the missing ClipPlayer0 member is the sole
    // reason for the clipboard to stay as it was.
    const std::string noPlayer = folder.writePreset("Presets/No Player.NorvaPreset", 0.6, {}, [](json& body) {
        body["MidiClip3"] = clipMember(80, "Gone", json::object());
        body.erase("ClipPlayer0");
    });
    // Positions of the two checked parameters in the clipboard's parameterValues.
    constexpr size_t kMode = 0;
    constexpr size_t kTranspose = 7;
    struct Case
    {
        const char* what;
        bool preference;
        bool locked;
        double slot;
        // Refers to the path strings declared above, which outlive the table.
        const std::string& path;
        int32_t key;  // the clipboard's note afterwards, 50 when it kept the first preset's clip
        const char* name;
        double mode;
        double transpose;
    };
    // The expected values are normalized. Transpose maps -48..48 to 0..1: 12 gives (12 + 48) / 96
    // = 60/96, and -12 gives 36/96. "Reverse" is 1 on a scale up to 8, so 1/8. Slot 5 already
    // stores 0.25 as normalized, and it is taken over unchanged.
    const Case cases[] = {
        {"plain values and names", true, true, 3, second, 70, "Lead", 1.0 / 8.0, 60.0 / 96.0},
        {"normalized values", true, true, 5, second, 72, "Old Form", 0.0, 0.25},
        {"no preview slot", true, true, -1, second, 50, "Bass Line", 0.0, 36.0 / 96.0},
        {"preference off", false, true, 3, second, 50, "Bass Line", 0.0, 36.0 / 96.0},
        {"clip player unlocked", true, false, 3, second, 50, "Bass Line", 0.0, 36.0 / 96.0},
        {"mistyped clip", true, true, 4, second, 50, "Bass Line", 0.0, 36.0 / 96.0},
        {"missing clip", true, true, 6, second, 50, "Bass Line", 0.0, 36.0 / 96.0},
        {"no clip player", true, true, 3, noPlayer, 50, "Bass Line", 0.0, 36.0 / 96.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // On for the setup load whatever the case wants. The case's own value is set directly
        // further down, and this object still restores the original one at the end of the round.
        ScopedBoolPref preview(Prefs::Bool::PreviewPresetOnLoad, true);
        Pair p;
        p.controller->setModuleLock("ClipPlayer", 0, true, false, false);
        setPreviewClip(p, 3);
        ASSERT_TRUE(p.controller->loadPreset(first.c_str(), true, false, false, false));
        // Without the reference clip on the clipboard, the cases that expect 50 would say nothing
        // about the second load.
        ASSERT_EQ(firstKeyOf(p.controller->clipboardClip()), 50);

        // Preference, lock and slot are all set before the second load, as the load is where they
        // take effect.
        Prefs::instance().setBool(Prefs::Bool::PreviewPresetOnLoad, c.preference);
        p.controller->setModuleLock("ClipPlayer", 0, c.locked, false, false);
        setPreviewClip(p, c.slot);
        ASSERT_TRUE(p.controller->loadPreset(c.path.c_str(), true, false, false, false));
        const ClipboardMidiClip& clipboard = p.controller->clipboardClip();
        EXPECT_EQ(firstKeyOf(clipboard), c.key);
        EXPECT_EQ(clipboard.noteCount(), 1u);
        EXPECT_EQ(clipboard.name(), c.name);
        EXPECT_DOUBLE_EQ(clipboard.parameterValues[kMode], c.mode);
        EXPECT_DOUBLE_EQ(clipboard.parameterValues[kTranspose], c.transpose);
        // Neither a clip just taken nor one that was kept counts as modified by the user.
        EXPECT_FALSE(clipboard.modified);
    }
}

// --- Hybrid presets ------------------------------------------------------------------------------

TEST(HybridPreset, NameParts)
{
    struct Case
    {
        const char* file;
        const char* part;
    };
    // "Supersaw" is cut to seven characters, giving "Supersa", while "Ambient" has exactly seven
    // and stays whole. Two spaces in a row do not yield an empty part, "Bells_X" is not split at
    // its underscore, and an empty name gives an empty part.
    for (const Case& c :
         {Case{"Lead", "Lead"}, Case{"LD Supersaw Lead", "Supersa"}, Case{"Wobble Bass", "Bass"},
          Case{"BA_-_Growl", "Growl"}, Case{"Strings - ", "-"}, Case{"Pad---", "Pad---"},
          Case{"Ambient", "Ambient"}, Case{"Bells_X", "Bells_X"}, Case{"Keys  Soft", "Soft"}, Case{"", ""}}) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(hybrid::namePart(c.file), c.part);
    }
}

TEST(HybridPreset, ModSlotsTakenFromEachSource)
{
    // An index of -1 leaves "destModuleID" out, to test a slot that names just a type. The amount
    // repeats the index, so slots of one type can be told apart.
    auto slot = [](const char* type, int32_t index) {
        json s = {{"destModuleTypeString", type}, {"amount", index}};
        if (index != -1)
            s["destModuleID"] = index;
        return s;
    };
    json source = json::object();
    const std::vector<json> slots = {slot("Oscillator", 0), slot("Oscillator", 3), slot("WTOsc", -1),
                                     slot("LFO", 2),        slot("Env", 1),        slot("Macro", 7),
                                     slot("FXDelay", 1),    slot("FXRack", 0),     slot("Global", 0),
                                     slot("SpectralOsc", 2)};
    // Source slots get even numbers, 0 to 18, leaving gaps. The merged result is expected to count
    // 0, 1, 2 without them.
    for (size_t n = 0; n < slots.size(); ++n)
        source["ModSlot" + std::to_string(n * 2)] = slots[n];
    source["ModSlot63"] = {{"destModuleID", 1}};  // no destination: never taken
    struct Case
    {
        const char* group;
        hybrid::DestinationFilter filter;
        // Positions in `slots`, not slot numbers: position 9 is stored as ModSlot18.
        std::vector<size_t> taken;
    };
    // Together the four filters take each of the ten slots exactly once. Oscillator 3 goes to MISC
    // and not to OSCS, the type without an ID still counts as an oscillator, and FXRack belongs to
    // MISC although its name starts like an effect.
    const std::vector<Case> cases = {
        {"OSCS", hybrid::isOscillatorDest, {0, 2, 9}},
        {"ENVS+LFOS+MACROS",
         [](const std::string& t, int32_t) { return hybrid::isModulatorDest(t); },
         {3, 4, 5}},
        {"FX", [](const std::string& t, int32_t) { return hybrid::isEffectDest(t); }, {6}},
        {"MISC", hybrid::isMiscDest, {1, 7, 8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.group);
        json merged = json::object();
        hybrid::collectModSlots(merged, source, c.filter);
        // Must hold before the loop, because operator[] on a missing key would insert a null entry
        // into the merged object.
        ASSERT_EQ(merged.size(), c.taken.size());
        for (size_t k = 0; k < c.taken.size(); ++k)
            EXPECT_EQ(merged["ModSlot" + std::to_string(k)], slots[c.taken[k]]);
    }
    // Four full sources give at most 64 slots, the first ones in source order.
    json full = json::object();
    for (int32_t n = 0; n < hybrid::kNumModSlots; ++n)
        full["ModSlot" + std::to_string(n)] = slot("Global", n);
    json merged = json::object();
    // The first pass already fills the target, so the other three must add nothing, neither beyond
    // slot 63 nor by numbering past it.
    for (int i = 0; i < 4; ++i)
        hybrid::collectModSlots(merged, full, [](const std::string&, int32_t) { return true; });
    ASSERT_EQ(merged.size(), 64u);
    EXPECT_EQ(merged["ModSlot63"], full["ModSlot63"]);
}

TEST(HybridPreset, FourPresetsGiveOneUnsavedSoundAndUndoBringsBackThePrevious)
{
    PresetsFolder folder;
    const std::string current = folder.writePreset("Presets/Current.NorvaPreset", 0.9);
    // The order matters: the sources give oscillators, modulators, effects and the rest, in that
    // order. Their volumes 0.1 to 0.4 differ, so the result shows which one supplied the master
    // volume, and just the first enables oscillator 1.
    const std::array<std::string, 4> paths = {
        folder.writePreset(
            "Presets/LD Supersaw Lead.NorvaPreset", 0.1,
            [](NorvaDSP& dsp) { dsp.oscillator(1).setParamNormalized(OscState::kParamEnable, 1.0, 0); }),
        folder.writePreset("Presets/Wobble Bass.NorvaPreset", 0.2),
        folder.writePreset("Presets/BA_-_Growl.NorvaPreset", 0.3),
        folder.writePreset("Presets/Lead.NorvaPreset", 0.4),
    };
    Pair p;
    NorvaController& c = *p.controller;
    ASSERT_TRUE(c.loadPreset(current.c_str(), true, true, true, false));
    const ParamID oscEnable = c.getParamIDFor("Oscillator", 1, OscState::kParamEnable);
    ASSERT_NE(oscEnable, kNoParamID);
    // Off in the current preset, so finding it on later proves that it came from the first source.
    EXPECT_DOUBLE_EQ(p.value(oscEnable), 0.0);
    c.setModuleLock("LFO", 3, true, true, true);
    c.setModuleLock("ClipPlayer", 0, true, true, true);

    // A source that does not validate stops everything before a change.
    std::array<std::string, 4> broken = paths;
    // The last source is the missing one, so the first three are good. A merge that applied
    // sources as it read them would have changed the sound by then.
    broken[3] = (folder.root / "Presets/Missing.NorvaPreset").string();
    c.hybridizePreset(broken, true);
    DialogRequest refused;
    // hybridizePreset returns nothing, so the queued message is the sign of the refusal. Popping
    // it also empties the queue.
    EXPECT_TRUE(c.getControllerContext().dialogQueue.tryPop(refused));
    EXPECT_DOUBLE_EQ(p.value(kMasterVolume), 0.9);
    EXPECT_EQ(c.getPresetPath(), current);

    const size_t steps = c.getUndoManager().size();
    c.hybridizePreset(paths, true);
    // Four files are read but one step is recorded, so a single undo returns to the preset before.
    EXPECT_EQ(c.getUndoManager().size(), steps + 1);
    // The oscillator of the first source, everything else of the last.
    EXPECT_DOUBLE_EQ(p.value(oscEnable), 1.0);
    // Checked on the processor as well, since the merged sound has to reach both sides.
    EXPECT_DOUBLE_EQ(p.dsp->oscillator(1).param(OscState::kParamEnable).normalized, 1.0);
    EXPECT_DOUBLE_EQ(p.value(kMasterVolume), 0.4);
    EXPECT_DOUBLE_EQ(processorVolume(p), 0.4);
    ControllerContext& context = c.getControllerContext();
    // The name parts of the four files in source order, joined with "+": "LD Supersaw Lead" gives
    // "Supersa", "Wobble Bass" gives "Bass".
    EXPECT_EQ(context.presetName->getText(), "Supersa+Bass+Growl+Lead");
    EXPECT_EQ(context.presetAuthor->getText(), "Supersa+Bass+Growl+Lead");
    EXPECT_EQ(context.presetDescription->getText(), "OSCS,ENVS+LFOS+MACROS,FX,MISC");
    EXPECT_EQ(c.getPresetPath(), "");
    EXPECT_FALSE(c.isPresetEdited());
    // No module stays locked but the clip player.
    EXPECT_FALSE(c.isModuleLocked("LFO", 3));
    EXPECT_FALSE(c.isModuleLocked("Oscillator", 0));
    EXPECT_FALSE(c.isModuleLocked("Env", 0));
    EXPECT_FALSE(c.isFXRackLocked(0));
    EXPECT_FALSE(c.isModMatrixLocked());
    EXPECT_TRUE(c.isClipPlayerLocked());

    c.getUndoManager().undo();
    EXPECT_DOUBLE_EQ(p.value(kMasterVolume), 0.9);
    // Off again: the undo removes the oscillator taken from the first source along with the
    // volume.
    EXPECT_DOUBLE_EQ(p.value(oscEnable), 0.0);
    EXPECT_EQ(c.getPresetPath(), current);
    c.getUndoManager().redo();
    EXPECT_DOUBLE_EQ(p.value(kMasterVolume), 0.4);
    EXPECT_EQ(context.presetName->getText(), "Supersa+Bass+Growl+Lead");
    // The revert action builds the hybrid again.
    c.setParamNormalized(kMasterVolume, 0.6);
    c.getRevertAction()();
    // Back from 0.6 to the 0.4 of the fourth source, although the hybrid has no file of its own to
    // be read from.
    EXPECT_DOUBLE_EQ(p.value(kMasterVolume), 0.4);
}

// Builds an old-format program image by hand, loads it like any preset, and checks the converted
// values in the processor's next saved state, so the whole path through the controller to the
// processor is covered.
TEST(ControllerPresetLoad, AFirstGenerationProgramLoadsIntoBothSides)
{
    PresetsFolder folder;
    legacytest::RecordWriter record = legacytest::patchRecord(0.17f);
    // Rows are 32-bit floats in sequence from offset 13408, four bytes each: row 44, the filter
    // type, lies at 13408 + 176 = 13584.
    const auto setA = [&](size_t row, float x) { record.setFloat(13408 + 4 * row, x); };
    setA(0, 0.5f);            // master volume
    setA(3, 0.625f);          // oscillator A octave: +1
    setA(44, 12.0f / 95.0f);  // filter type "B12"
    setA(82, 0.8f);           // reverb size
    record.setText(18802, "Old Pluck");
    // Slot 1: LFO 1 to the filter cutoff.
    record.setInt16(20, 5).setInt16(26, 45).setFloat(4, 0.5f).setFloat(8, 1.0f);
    const std::string path = (folder.root / "Presets" / "Old Pluck.fxp").string();
    // The record is deflated before it is wrapped, so the loader has to unpack it as well as read
    // its fields.
    const std::vector<uint8_t> image = legacytest::fxpImage(record.deflated());
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));

    Pair p;
    ASSERT_TRUE(p.controller->loadPreset(path.c_str(), true, true, true, false));
    // The processor's next state, as the command-line tools decode it.
    const json sound =
        json::parse(testsupport::payloadThroughTools(p.processorState(), "old_pluck"), nullptr, false);
    // Parsing was told not to throw, so bad output from the tools gives a discarded value, which
    // is not an object and stops the test here.
    ASSERT_TRUE(sound.is_object());
    EXPECT_EQ(p.controller->getControllerContext().presetName->getText(), "Old Pluck");
    // at() throws for a path that does not exist, so a missing member fails the test and is not
    // read as null.
    const auto plain = [&](const char* pointer) { return sound.at(json::json_pointer(pointer)); };
    EXPECT_NEAR(plain("/Global0/plainParams/kParamMasterVolume").get<double>(), 0.8541468079 * 0.125, 1e-6);
    EXPECT_DOUBLE_EQ(plain("/Oscillator0/plainParams/kParamOctave").get<double>(), 1.0);
    EXPECT_EQ(plain("/VoiceFilter0/plainParams/kParamType"), "B12");
    // 0.8 has no exact 32-bit form, so the converted size is slightly off 80 and needs a
    // tolerance. The octave and the modulation amount come from exact values and can be compared
    // strictly.
    EXPECT_NEAR(plain("/FXRack0/FX/6/FXReverb/plainParams/kParamSize").get<double>(), 80.0, 1e-5);
    EXPECT_EQ(plain("/FXRack0/FX/6/type"), 6);
    // Modulation slots count from 0 in the new form, so the old slot 1 is ModSlot0.
    EXPECT_EQ(plain("/ModSlot0/source"), json({6, 0}));
    EXPECT_EQ(plain("/ModSlot0/destModuleTypeString"), "VoiceFilter");
    EXPECT_EQ(plain("/ModSlot0/destModuleParamName"), "kParamFreq");
    // The 0.5 stored in the record becomes 50 on the new plain scale.
    EXPECT_DOUBLE_EQ(plain("/ModSlot0/plainParams/kParamAmount").get<double>(), 50.0);
}
