// Loading preset files through both sides of a joined pair: the question before replacing an
// edited sound, the undo step and the revert action, and what every load resets.
#include "tests/Controller/ControllerPair.h"
#include "tests/support/TempHomeEnvironment.h"

#include "source/Core/Prefs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

using namespace vst3;
using nlohmann::json;

namespace {

const auto* const homeEnvironment = ::testing::AddGlobalTestEnvironment(new testsupport::TempHomeEnvironment);

constexpr ParamID kMasterVolume = 0;
constexpr ParamID kUIParamPage = 459000000;

// Sets the preference for the test's length.
class AskBeforeLoad
{
public:
    explicit AskBeforeLoad(bool on) : saved_(Prefs::instance().getBool(Prefs::Bool::AskBeforePresetLoad))
    {
        Prefs::instance().setBool(Prefs::Bool::AskBeforePresetLoad, on);
    }
    ~AskBeforeLoad() { Prefs::instance().setBool(Prefs::Bool::AskBeforePresetLoad, saved_); }

private:
    bool saved_;
};

// The master volume edited on both sides, as a host forwards an edit of the editor.
void editVolume(Pair& p, double value)
{
    p.dsp->setParamNormalized(NorvaDSP::kParamMasterVolume, value, 0);
    p.controller->beginEdit(kMasterVolume);
    p.controller->setParamNormalized(kMasterVolume, value);
    p.controller->performEdit(kMasterVolume, value);
    p.controller->endEdit(kMasterVolume);
    ASSERT_TRUE(p.controller->isPresetEdited());
}

double processorVolume(Pair& p)
{
    return p.dsp->param(NorvaDSP::kParamMasterVolume).normalized;
}

DialogRequest popDialog(Pair& p)
{
    DialogRequest request;
    EXPECT_TRUE(p.controller->getControllerContext().dialogQueue.tryPop(request));
    return request;
}

}  // namespace

TEST(ControllerPresetLoad, TheQuestionBeforeReplacingAnEditedSound)
{
    PresetsFolder folder;
    const std::string first = folder.writePreset("Presets/First.NorvaPreset", 0.2);
    const std::string second = folder.writePreset("Presets/Second.NorvaPreset", 0.6);
    AskBeforeLoad ask(true);
    Pair p;
    ASSERT_TRUE(p.controller->loadPreset(first.c_str(), true, true, true, false));
    // An unedited sound is replaced without a question.
    DialogRequest none;
    EXPECT_FALSE(p.controller->getControllerContext().dialogQueue.tryPop(none));
    editVolume(p, 0.9);
    const size_t steps = p.controller->getUndoManager().size();

    struct Answer
    {
        DialogButton button;
        double volume;
        const char* name;
    };
    for (const Answer& answer :
         {Answer{DialogButton::kCancel, 0.9, "First"}, Answer{DialogButton::kOK, 0.6, "Second"}}) {
        SCOPED_TRACE(static_cast<int>(answer.button));
        ASSERT_TRUE(p.controller->loadPreset(second.c_str(), true, true, true, false));
        // A second load while the question waits is dropped.
        EXPECT_FALSE(p.controller->loadPreset(first.c_str(), true, true, true, false));
        EXPECT_FALSE(p.controller->loadPreset(first.c_str(), false, false, false, false));
        DialogRequest question = popDialog(p);
        EXPECT_EQ(question.title, "Are You Sure?");
        EXPECT_EQ(question.message, "Click OK to load a new preset, otherwise click CANCEL");
        EXPECT_EQ(question.style, DialogRequest::kQuestion);
        EXPECT_TRUE(p.controller->isLoadConfirmationPending());
        EXPECT_DOUBLE_EQ(p.value(kMasterVolume), 0.9);
        question.callback(answer.button, "");
        EXPECT_FALSE(p.controller->isLoadConfirmationPending());
        EXPECT_DOUBLE_EQ(p.value(kMasterVolume), answer.volume);
        EXPECT_DOUBLE_EQ(processorVolume(p), answer.volume);
        EXPECT_EQ(p.controller->getControllerContext().presetName->getText(), answer.name);
    }
    // An answered question records no undo step and keeps the revert action of the last direct
    // load.
    EXPECT_EQ(p.controller->getUndoManager().size(), steps);
    EXPECT_EQ(p.controller->getPresetPath(), second);
    editVolume(p, 0.1);
    p.controller->getRevertAction()();
    EXPECT_DOUBLE_EQ(p.value(kMasterVolume), 0.2);
}

TEST(ControllerPresetLoad, UndoReadsAnUneditedPresetAgainAndRestoresAnEditedSound)
{
    PresetsFolder folder;
    const std::string first = folder.writePreset("Presets/First.NorvaPreset", 0.2);
    const std::string second = folder.writePreset("Presets/Second.NorvaPreset", 0.6);
    Pair p;
    ASSERT_TRUE(p.controller->loadPreset(first.c_str(), true, true, true, false));
    ASSERT_TRUE(p.controller->loadPreset(second.c_str(), true, true, true, false));
    // The unedited first preset is read from its file when the load is undone.
    folder.writePreset("Presets/First.NorvaPreset", 0.3);
    p.controller->getUndoManager().undo();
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
    context.presetAuthorLocked = true;
    context.presetDescription->setTextAndNotify("Edited pad");
    ASSERT_TRUE(p.controller->loadPreset(first.c_str(), true, true, true, false));
    EXPECT_DOUBLE_EQ(p.value(kMasterVolume), 0.3);
    p.controller->getUndoManager().undo();
    EXPECT_DOUBLE_EQ(p.value(kMasterVolume), 0.85);
    EXPECT_DOUBLE_EQ(processorVolume(p), 0.85);
    EXPECT_EQ(context.presetName->getText(), "Second");
    EXPECT_EQ(context.presetAuthor->getText(), "Ann");
    EXPECT_FALSE(context.presetAuthorLocked);
    EXPECT_EQ(context.presetDescription->getText(), "Edited pad");
    EXPECT_EQ(p.controller->getPresetPath(), second);
}

TEST(ControllerPresetLoad, UndoStepsRevertActionAndWhatEveryLoadResets)
{
    PresetsFolder folder;
    const std::string preset = folder.writePreset("System/Default/Default.NorvaPreset", 0.4);
    struct Case
    {
        const char* what;
        bool isDefault;
        bool duringUndo;
        size_t stepsAdded;
    };
    for (const Case& c : {Case{"load", false, false, 1}, Case{"default preset", true, false, 0},
                          Case{"during an undo", false, true, 0}}) {
        SCOPED_TRACE(c.what);
        Pair p;
        Parameter* page = p.parameter(kUIParamPage);
        ASSERT_NE(page, nullptr);
        page->setNormalized(page->toNormalized(1.0));
        p.controller->getControllerContext().defaultPreviewClip = 5;
        UndoManager& undo = p.controller->getUndoManager();
        size_t before = undo.size();
        bool loaded = false;
        if (c.duringUndo) {
            undo.addLambdaAction(
                [] {}, [&] { loaded = p.controller->loadPreset(preset.c_str(), true, false, true, false); });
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
        ASSERT_TRUE(static_cast<bool>(p.controller->getRevertAction()));
        p.controller->getRevertAction()();
        EXPECT_DOUBLE_EQ(p.value(kMasterVolume), 0.4);
    }
    Pair p;
    EXPECT_FALSE(p.controller->loadPreset(nullptr, true, true, true, false));
}
