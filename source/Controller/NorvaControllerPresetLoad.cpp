// Loading a preset file: the question before replacing an edited sound, the undo step and the
// revert action, the application to both sides, and the restore function an undo runs.
#include "source/Controller/Menus/MenuData.h"
#include "source/Controller/NorvaController.h"
#include "source/Controller/RestartComponentScope.h"
#include "source/Core/Files/PathText.h"
#include "source/Core/Prefs.h"
#include "source/DSP/SoundJsonKeys.h"

#include <cstdio>
#include <memory>
#include <shared_mutex>
#include <utility>

using namespace vst3;
using nlohmann::json;

namespace {

// The editor's page selector: page 1 is left for page 0 when a preset loads.
constexpr ParamID kUIParamPage = 459000000;

}  // namespace

// No exception leaves the load: one that the reading or applying raised is a refused load.
bool NorvaController::loadPreset(const char* path, bool /*fromBrowser*/, bool selectInMenu, bool askIfEdited,
                                 bool isDefaultPreset)
try {
    if (!path || isLoadConfirmationPending())
        return false;
    const std::string file = path;
    json document;
    DialogRequest failure;
    if (!validatePresetFile(file, document, failure)) {
        // A default preset that cannot be read fails silently, without a dialog.
        if (!isDefaultPreset)
            context_.dialogQueue.push(std::move(failure));
        return false;
    }
    document["defaultPreset"] = isDefaultPreset;
    // True here means that the question was shown, not that the sound has been replaced. The
    // document is moved into shared ownership so that it outlives this call and copies of the
    // callback need not copy it.
    if (askIfEdited && presetEdited_ && Prefs::instance().getBool(Prefs::Bool::AskBeforePresetLoad))
        return askBeforeReplacingSound(
            file, [this, preset = std::make_shared<const json>(std::move(document)), file, selectInMenu] {
                applyPresetJson(*preset, file, selectInMenu);
            });
    // The restore function must be made before the preset is applied, since it captures the sound
    // about to be replaced. Both functions may themselves call loadPreset, so no further step is
    // recorded while the undo manager is busy.
    if (!undoManager_.isBusy() && !isDefaultPreset)
        undoManager_.addLambdaAction([this, file] { loadPreset(file.c_str(), true, false, false, false); },
                                     makePresetRestoreLambda());
    // Reverting loads the file again, without asking and without moving the menu's selection.
    revertAction_ = [this, file] { loadPreset(file.c_str(), true, false, false, false); };
    applyPresetJson(document, file, selectInMenu);
    resetWavetableEditors();
    return true;
} catch (...) {
    return false;
}

// Returns true if the question was shown and false if there is no editor to show it; replace is
// not called in the latter case.
bool NorvaController::askBeforeReplacingSound(const std::string& what, std::function<void()> replace)
{
    DialogRequest question;
    question.title = "Are You Sure?";
    question.message = "Click OK to load a new preset, otherwise click CANCEL";
    question.style = DialogRequest::kQuestion;
    if (dialogPresenters_.empty()) {
        // Queued, the question would wait for an answer that no editor can give.
        std::fprintf(stderr, "%s %s: no editor is open to answer, %s is not loaded\n", question.title.c_str(),
                     question.message.c_str(), what.c_str());
        return false;
    }
    // The token identifies this question. The member only observes it and the callback holds it,
    // so the question stops counting as pending once the last copy of the callback is gone.
    auto pending = std::make_shared<PendingLoadQuestion>();
    pendingLoadQuestion_ = pending;
    question.callback = [this, pending, replace = std::move(replace)](DialogButton button,
                                                                      const std::string&) {
        // Each editor shows its own copy: the first answer counts.
        if (pendingLoadQuestion_.lock() != pending)
            return;
        // Cleared before replace runs, so that another editor's answer finds no match and cannot
        // run it a second time.
        pendingLoadQuestion_.reset();
        if (button == DialogButton::kOK)
            replace();
    };
    showDialogRequest(std::move(question));
    return true;
}

// Hands the document to the processing side, then loads the controller's own state from it. The
// steps after that read the loaded values, so they cannot move ahead of the loading.
void NorvaController::applyPresetJson(const json& document, const std::string& path, bool selectInMenu)
{
    if (document.is_discarded() || !document.is_object())
        return;
    try {
        RestartComponentScope scope(*this);
        leaveSecondEditorPage();
        if (sender_)
            sender_->sendLoadJson("Global", 0, -1, kPresetFileType, document, false);
        loadComponentStateFromJson(document, false);
        loadFromJson(document, false);
        // The displayed name comes from the file's name. A restore without a matching file has to
        // set its own name afterwards.
        context_.presetName->setTextAndNotify(getFileName(path, true));
        announcePresetName();
        adoptMacroDefaults();
        takePreviewClip(document);
        for (int32_t rack = 0; rack < kNumRacks; ++rack)
            setFXRackDefaultsFromValues(rack);
        context_.defaultPreviewClip =
            soundjson::intMember(document, "defaultPreviewClip", ControllerContext::kNoPreviewClip);
        setPresetEditedFlag(false);
        updatePitchNames();
        // Path and edited flag are what makePresetRestoreLambda later uses to decide whether
        // reloading the file is enough.
        selectedPresetPath_ = path;
        raiseRestartFlags(kParamValuesChanged | kParamTitlesChanged);
        selectPresetInList(path, selectInMenu);
    } catch (...) {
        // A document that passed validation cannot fail here; whatever went wrong stays inside.
    }
}

// Puts the preset's preview clip on the clip clipboard. clipboardClip_ is replaced only in the
// last step, so every early return keeps the clip that was there.
void NorvaController::takePreviewClip(const json& document)
{
    if (!Prefs::instance().getBool(Prefs::Bool::PreviewPresetOnLoad) || !locks_.clipPlayer ||
        !document.contains("ClipPlayer0"))
        return;
    // The slot comes from a parameter, so the preset's values must already be loaded. A value
    // outside the bank means no preview clip.
    const auto slot = static_cast<int32_t>(plainValueOf(kPreviewClipParamID));
    if (slot < 0 || slot >= ControllerMidiClipBank::kNumSlots)
        return;
    // A clip of the slot without links: it reads the preset's member and sends nothing.
    auto clip = IPtr<ControllerMidiClip>::adopt(new ControllerMidiClip(slot));
    if (!clip->clipFromJson(document))
        return;
    clip->viewSettingsFromJson(document);
    ClipboardMidiClip copy = ClipboardMidiClip::fromControllerClip(*clip);
    // The parameter values go straight into the copy, which therefore has to exist before this
    // call.
    clip->parametersFromJson(document, copy.parameterValues);
    clipboardClip_ = std::move(copy);
}

// Only page 1 is left; on any other page no edit is sent.
void NorvaController::leaveSecondEditorPage()
{
    if (Parameter* page = getParameterObject(kUIParamPage);
        page && page->toPlain(page->getNormalized()) == 1.0)
        setParamAndPerformEdit(kUIParamPage, page->toNormalized(0.0));
}

// Without select, the menu is only told that it changed. With select, an empty path clears the
// selection, and any other path is looked up once the list has entries.
void NorvaController::selectPresetInList(const std::string& path, bool select)
{
    MenuData* presets = context_.fileMenus.presets.get();
    if (!presets)
        return;
    if (!select) {
        presets->changed(MenuData::kChanged);
        return;
    }
    if (path.empty()) {
        presets->clearSelection(false);
        return;
    }
    std::shared_lock lock(presets->shared().lock);
    const bool listed = !presets->shared().entries.empty();
    // The lock covers just the look at the entries and is released before the menu is called.
    lock.unlock();
    if (listed)
        presets->selectPath(nullptr, path.c_str(), false, false);
}

// Chooses the cheaper way back: an unedited sound from a file is loaded from that file again,
// whereas an edited or unsaved one is captured as a complete snapshot now.
std::function<void()> NorvaController::makePresetRestoreLambda()
{
    if (!presetEdited_ && !selectedPresetPath_.empty())
        return [this, path = selectedPresetPath_] { loadPreset(path.c_str(), false, false, false, false); };
    json snapshot;
    if (sender_)
        sender_->sendAddToJson("Global", 0, -1, false, snapshot, kPresetFileType);
    // Without a sender the snapshot is still null, and applyPresetJson would reject anything but
    // an object.
    if (!snapshot.is_object())
        snapshot = json::object();
    const std::string name = context_.presetName->getText();
    json header = makePresetHeader(name);
    header["component"] = "controller";
    // Header entries overwrite members of the same name that the processing side wrote.
    for (const auto& [key, value] : header.items())
        snapshot[key] = value;
    writeControllerJson(snapshot, false);
    return
        [this, preset = std::make_shared<const json>(std::move(snapshot)), path = selectedPresetPath_, name,
         author = context_.presetAuthor->getText(), description = context_.presetDescription->getText()] {
            // Applying names the preset after the path, which may be empty or belong to the
            // unedited file, so the captured name is set after it. Author and description are put
            // back the same way.
            applyPresetJson(*preset, path, true);
            context_.presetName->setTextAndNotify(name);
            announcePresetName();
            context_.presetAuthor->setTextAndNotify(author);
            context_.presetAuthorLocked = false;
            context_.presetDescription->setTextAndNotify(description);
        };
}

bool NorvaController::loadPresetAndWait(const char* path)
{
    // The file's content is read and handed over within the load, so nothing is left to wait for.
    return loadPreset(path, false, false, false, false);
}
