// The controller's file selectors: one dialog at a time, set up by kind, acted on when it ends.
#include "source/Controller/Menus/MenuData.h"
#include "source/Controller/NorvaController.h"
#include "source/Core/Files/Files.h"
#include "source/Core/Files/PathText.h"
#include "source/Core/PresetsFolderCheck.h"
#include "source/Parameters/Definitions/UITemplateParams.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <typeinfo>
#include <utility>

using namespace vst3;

namespace {

// Wavetable import methods, as the processor reads "LoadType".
enum WTLoadType : int32_t
{
    // These numbers are sent as they stand, so renumbering an entry changes what the processor is
    // asked to do.
    kLoadDynamicPitchZeroSnap = 0,
    kLoadDynamicPitchFollow = 1,
    kLoadPitchAvg = 2,
    // Used when the frame size dialog yields no usable size.
    kLoadFFT256 = 3,
    kLoadFFT512 = 4,
    kLoadFFT1024 = 5,
    kLoadFFT2048 = 6,
    // Here the last argument of sendLoadTable is the frame to fill, counted from 0.
    kLoadSingleTable = 7,
    // Here the same argument carries the frame size in samples instead.
    kLoadForceLength = 8,
    kLoadFrequencyEstimation = 9,
};

constexpr int32_t kWavetableOscType = 0;
constexpr const char* kMidiMapExtension = "NorvaMIDIMap";
constexpr int32_t kNumMainOscillators = 3;
// The smallest frame size a typed entry may force.
constexpr int32_t kMinForcedFrameSize = 16;
// The wavetable oscillator's position parameter of oscillator 0 (one block of 1000 per oscillator).
constexpr ParamID kWavetablePositionParamID = 200000006;

// The folder of a chosen path: the text before its last '/' (one trailing '/' not counting).
std::string folderOfChosenPath(const std::string& path)
{
    // "/Music/Tables/" is trimmed to "/Music/Tables" first and so gives "/Music";
    // "/Music/Tables/a.wav" gives "/Music/Tables". A path without any '/' comes back unchanged.
    std::string trimmed = path;
    if (!trimmed.empty() && trimmed.back() == '/')
        trimmed.pop_back();
    const size_t slash = trimmed.rfind('/');
    return slash == std::string::npos ? path : trimmed.substr(0, slash);
}

// Converts the stored normalized value to the parameter's own range; a missing parameter reads as
// 0.
double plainValue(const Parameter* parameter)
{
    return parameter ? parameter->toPlain(parameter->getNormalized()) : 0.0;
}

}  // namespace

// Sets up the dialog for kind and queues it; the result arrives in notify through the delegate.
// fileSelectorKind_ doubles as the busy mark: it is set here, cleared in notify, and any request
// in between is refused.
void NorvaController::runFileSelector(const char* title, vgui::CNewFileSelector::Style style, int32_t kind,
                                      vgui::CFrame* frame)
{
    if (!frame || fileSelectorKind_ != kSelectorNone)
        return;
    // If no selector can be created, the kind is still kSelectorNone, so the next request is
    // accepted.
    fileSelector_ = vgui::owned(vgui::CNewFileSelector::create(frame, style));
    if (!fileSelector_)
        return;
    vgui::CNewFileSelector& selector = *fileSelector_;
    // The folder names below are appended directly, so this path has to end with a separator.
    const std::string presets = MenuData::contentFolder();
    std::string start;
    switch (kind) {
    // No start folder is set for presets, so the dialog gets no initial directory from here.
    case kSelectorLoadPreset:
        selector.setDefaultExtension({"Preset File", "NorvaPreset"});
        selector.addFileExtension({"Norva 1 Preset File", "fxp"});
        selector.setDefaultSaveName(context_.presetName->getText());
        break;
    case kSelectorLoadMidiMap:
    case kSelectorSaveMidiMap:
        selector.setDefaultExtension({"Norva MIDIMap File", kMidiMapExtension});
        selector.setDefaultSaveName("MIDIccMap.NorvaMIDIMap");
        start = presets + "System/MIDI CC Maps";
        break;
    case kSelectorLoadTuning:
        selector.setDefaultExtension({".tun File", "tun"});
        start = presets + "Tunings";
        break;
    case kSelectorLoadFXBus:
        selector.setDefaultExtension({"FX Rack File", "NorvaFXRack"});
        selector.addFileExtension({"Norva 1 FX Rack File", "fxr"});
        break;
    case kSelectorLoad:
    case kSelectorSave:
        // Taken out before it is called, so one request's setup cannot be applied to a later
        // dialog.
        if (auto configure = std::exchange(configureFileSelector_, nullptr))
            configure(&selector);
        // Null for the MIDI save dialog, whose configure function sets the directory itself.
        if (fileSelectorMenu_)
            start = startFolderFor(*fileSelectorMenu_);
        break;
    default:
        break;
    }
    makeStartFolder(start);
    if (!start.empty())
        selector.setInitialDirectory(start);
    if (title)
        selector.setTitle(title);
    // Set only after everything that can refuse the request, because from here on other requests
    // are turned away until notify runs.
    fileSelectorKind_ = kind;
    // Kept so that notify can take the focus off the frame once the dialog ends.
    fileSelectorFrame_ = vgui::shared(frame);
    // An earlier delegate may still be held by a queued function; without its target it no longer
    // reaches this controller.
    if (fileSelectorDelegate_)
        fileSelectorDelegate_->clearTarget();
    fileSelectorDelegate_ = vgui::makeOwned<ForwardingDelegate>(this);
    // Shown once the frame finished its current event (at once outside one); the selector and
    // the delegate travel with the function, so a controller gone meanwhile is never reached.
    frame->doAfterEventProcessing(
        [selector = fileSelector_, delegate = fileSelectorDelegate_] { selector->run(delegate.get()); });
}

// Creates a missing start folder, but only strictly below an existing content folder. With "/N/"
// as content folder, "/N/Tunings" is created, while "/N/" itself and "/Other/Tunings" are left
// alone. A content folder that is currently absent is not created in its place.
void NorvaController::makeStartFolder(const std::string& start)
{
    const std::string presets = MenuData::contentFolder();
    if (!presets.empty() && start.size() > presets.size() && start.compare(0, presets.size(), presets) == 0 &&
        isDirectory(presets) && !isDirectory(start))
        createDirectories(start);
}

// Prefers the folder last used with this type of menu and falls back to the menu's "User" folder.
// An empty result means that no initial directory is set.
std::string NorvaController::startFolderFor(const MenuData& menu) const
{
    // notify stores the folder under the typeid of its menu as well, so both sides have to keep
    // using the same key.
    if (auto it = lastFolderByMenuType_.find(typeid(menu)); it != lastFolderByMenuType_.end())
        return it->second;
    const std::string presets = MenuData::contentFolder();
    return presets.empty() ? std::string() : presets + menu.getFolder() + "User";
}

void NorvaController::runFileLoadSelector(const char* title, const char* extensionDescription, MenuData* menu,
                                          vgui::CFrame* frame, FileSelectorCallback callback)
{
    // A refused request leaves the pending one as it was.
    if (!frame || fileSelectorKind_ != kSelectorNone || !menu)
        return;
    // Every extension of the menu gets the same description. A null description becomes an empty
    // string, since a std::string must not be built from null.
    configureFileSelector_ = [description = std::string(extensionDescription ? extensionDescription : ""),
                              extensions = menu->getExtensions()](vgui::CNewFileSelector* selector) {
        for (const std::string& extension : extensions)
            selector->addFileExtension({description, extension});
    };
    // Held until the dialog ends: notify remembers the chosen folder for this menu and invalidates
    // its list.
    fileSelectorMenu_ = IPtr<MenuData>::share(menu);
    fileSelectorCallback_ = std::move(callback);
    runFileSelector(title, vgui::CNewFileSelector::kSelectFile, kSelectorLoad, frame);
}

// Like the load variant, it checks everything before it stores anything. A menu without extensions
// is refused too, because the first one becomes the default and front() needs a non-empty list.
void NorvaController::runFileSaveSelector(const char* title, const char* defaultFileName,
                                          const char* extensionDescription, MenuData* menu,
                                          vgui::CFrame* frame, FileSelectorCallback callback)
{
    if (!frame || fileSelectorKind_ != kSelectorNone || !menu || menu->getExtensions().empty())
        return;
    configureFileSelector_ =
        [description = std::string(extensionDescription ? extensionDescription : ""),
         extension = menu->getExtensions().front(),
         name = std::string(defaultFileName ? defaultFileName : "")](vgui::CNewFileSelector* selector) {
            selector->setDefaultExtension({description, extension});
            selector->setDefaultSaveName(name);
        };
    fileSelectorMenu_ = IPtr<MenuData>::share(menu);
    fileSelectorCallback_ = std::move(callback);
    runFileSelector(title, vgui::CNewFileSelector::kSelectSaveFile, kSelectorSave, frame);
}

// Uses the common save path without a menu, so it keeps its own start folder in lastMidiSavePath_.
void NorvaController::runMIDISaveSelector(const char* title, const char* defaultFileName, vgui::CFrame* frame,
                                          FileSelectorCallback callback)
{
    if (!frame || fileSelectorKind_ != kSelectorNone)
        return;
    // The last path typed names a file: the dialog starts in its folder.
    std::string start = lastMidiSavePath_.empty() ? std::string() : getDirectoryPart(lastMidiSavePath_);
    // Nothing was saved yet, or the path had no folder part: start in the user folder of the clip
    // menu.
    if (start.empty()) {
        const std::string presets = MenuData::contentFolder();
        if (!presets.empty())
            start = presets + context_.fileMenus.clips[0]->getFolder() + "User";
    }
    // The directory is set in here because runFileSelector finds no menu to derive one from.
    configureFileSelector_ = [name = std::string(defaultFileName ? defaultFileName : ""),
                              start](vgui::CNewFileSelector* selector) {
        selector->setDefaultExtension({"MIDI File", "mid"});
        selector->setDefaultSaveName(name);
        if (!start.empty())
            selector->setInitialDirectory(start);
    };
    // No content list of its own: a list left by a cancelled request neither starts this dialog
    // nor remembers its folder.
    fileSelectorMenu_ = {};
    // Wraps the caller's function so that it receives exactly one extension: "take" and "take.mid"
    // both arrive as "take.mid".
    fileSelectorCallback_ = [this, callback = std::move(callback)](const std::string& chosen) {
        std::string path = chosen;
        stripExtensionIfMatches(path, "mid");
        path += ".mid";
        if (callback)
            callback(path);
        // Kept as chosen, without the extension handling; only its folder part is read later.
        lastMidiSavePath_ = chosen;
    };
    runFileSelector(title, vgui::CNewFileSelector::kSelectSaveFile, kSelectorSave, frame);
}

// Ends the dialog: it reads the result, clears the selector state and only then acts on the kind.
// That order lets a handler open the next selector, which runFileSelector would refuse while a
// kind is set. Messages other than the end of the dialog are reported as unknown.
vgui::CMessageResult NorvaController::notify(vgui::CBaseObject*, vgui::IdStringPtr message)
{
    if (message != vgui::CNewFileSelector::kSelectEndMessage)
        return vgui::kMessageUnknown;
    // The exchange also drops the reference held since runFileSelector.
    if (auto frame = std::exchange(fileSelectorFrame_, nullptr))
        frame->looseFocus();
    const int32_t kind = std::exchange(fileSelectorKind_, kSelectorNone);
    std::string path;
    // Copied out now, because the selector is released right after. The path stays empty when
    // nothing was chosen.
    if (fileSelector_ && fileSelector_->getNumSelectedFiles() > 0)
        path = fileSelector_->getSelectedFile(0);
    fileSelector_ = nullptr;
    fileSelectorDelegate_ = nullptr;
    // After a cancelled load or save, the stored menu and callback stay until the next request
    // replaces them.
    if (path.empty()) {
        // Cancelled. The editors still without a presets folder offer to locate it again.
        if (kind == kSelectorPresetsFolder && !Prefs::instance().isPresetsFolderValid())
            reopenEditors();
        return vgui::kMessageNotified;
    }

    switch (kind) {
    case kSelectorImportZeroSnap:
    case kSelectorImportPitchFollow:
    case kSelectorImportFFT256:
    case kSelectorImportFFT512:
    case kSelectorImportFFT1024:
    case kSelectorImportFFT2048:
    case kSelectorImportSingleCycle:
    case kSelectorImportFrequencyEstimation:
        importAudioToWavetable(kind, path);
        break;
    case kSelectorImportFixedFrameSize:
        askFrameSizeAndImport(path);
        break;
    case kSelectorLoadTuning:
        sender_->sendTuningFile(path.c_str());
        break;
    case kSelectorPresetsFolder:
        relocatePresetsFolder(path);
        break;
    case kSelectorLoadMidiMap:
        loadMidiMapFile(path.c_str());
        break;
    case kSelectorSaveMidiMap: {
        // Exactly one map extension behind the file name, however the name was typed.
        std::string target = path;
        // "map" and "map.NorvaMIDIMap" both end up as "map.NorvaMIDIMap".
        stripExtensionIfMatches(target, kMidiMapExtension);
        target += std::string(".") + kMidiMapExtension;
        saveMidiMap(target.c_str());
        break;
    }
    case kSelectorLoadPreset:
        loadPreset(path.c_str(), true, true, true, false);
        break;
    case kSelectorLoadFXBus:
        // runFileSelector does not set the target, so it must already be in place when the dialog
        // ends.
        loadFXRack(path.c_str(), fileSelectorTarget_);
        break;
    case kSelectorLoad:
    case kSelectorSave: {
        // Taken first: the callback may open the next selector with a list of its own.
        IPtr<MenuData> menu = std::exchange(fileSelectorMenu_, {});
        // Runs before the menu is invalidated, so a file the callback writes is already there when
        // the list is next built.
        if (auto callback = std::exchange(fileSelectorCallback_, nullptr))
            callback(path);
        if (menu) {
            lastFolderByMenuType_[typeid(*menu)] = folderOfChosenPath(path);
            menu->invalidate();
        }
        break;
    }
    default:
        return vgui::kMessageUnknown;
    }
    return vgui::kMessageNotified;
}

// An empty problem text means that the folder can serve. Either way the editors are reopened to
// show the outcome, except when the preferences still report no valid folder.
void NorvaController::relocatePresetsFolder(const std::string& folder)
{
    // A folder that cannot serve does not replace the one the preferences name: that one may
    // come back (a disk mounted again), and the editors say what is wrong with the choice.
    if (!presetsFolderProblem(folder).empty()) {
        refusedPresetsFolder_ = folder;
        reopenEditors();
        return;
    }
    refusedPresetsFolder_.clear();
    Prefs& prefs = Prefs::instance();
    // Stored first, because the check that follows asks the preferences and not the argument.
    prefs.setStringPref(Prefs::Text::NorvaPresetsPath, folder);
    if (!prefs.isPresetsFolderValid())
        return;
    // The menus and the preset database move to the new folder before the sound is reset and the
    // editors reopen, so neither works with the old one.
    context_.invalidateFileMenus();
    context_.presetManager->setDatabasePath(
        PresetManager::databasePathForContent(prefs.getString(Prefs::Text::NorvaPresetsPath)));
    initPreset();
    reopenEditors();
}

void NorvaController::reopenEditors()
{
    // A copy: an editor may leave the list while it reopens.
    const std::vector<IControllerEditor*> editors = editors_;
    for (IControllerEditor* editor : editors)
        editor->reopen();
}

// Finds the oscillator by name: first the "WTEditor" template, then its focus parameter. Returns 0
// to 2, or -1 when the template or the parameter is missing, and the importers then do nothing.
int32_t NorvaController::wavetableEditorFocusOsc()
{
    const char* const* names = uiTemplateNames();
    for (int32_t t = 0; t < kNumUITemplates; ++t) {
        if (std::strcmp(names[t], "WTEditor") != 0)
            continue;
        // A null template ends the inner loop at once through its condition, and the search goes
        // on with the next name.
        const UITemplateParams* templ = getUITemplateParams(t);
        for (int32_t index = 0; templ && index < templ->paramCount(); ++index) {
            const char* name = templ->paramName(index);
            if (!name || std::strcmp(name, "kUIParamFocusOsc") != 0)
                continue;
            Parameter* parameter = uiParams_.getParameter(templ->paramIDOfIndex(index, 0));
            if (!parameter)
                return -1;
            // The cast drops the fraction and the clamp keeps the index valid: 1.0 gives 1, and
            // 3.0 gives 2.
            return std::clamp(static_cast<int32_t>(plainValue(parameter)), 0, kNumMainOscillators - 1);
        }
    }
    return -1;
}

// Translates the dialog kind into the processor's load type and sends the file for the focused
// oscillator.
void NorvaController::importAudioToWavetable(int32_t kind, const std::string& path)
{
    const int32_t osc = wavetableEditorFocusOsc();
    if (osc < 0)
        return;
    // The default also serves kSelectorImportZeroSnap, which has no case of its own.
    int32_t loadType = kLoadDynamicPitchZeroSnap;
    int32_t subTable = 0;
    switch (kind) {
    case kSelectorImportPitchFollow:
        loadType = kLoadDynamicPitchFollow;
        break;
    case kSelectorImportFFT256:
        loadType = kLoadFFT256;
        break;
    case kSelectorImportFFT512:
        loadType = kLoadFFT512;
        break;
    case kSelectorImportFFT1024:
        loadType = kLoadFFT1024;
        break;
    case kSelectorImportFFT2048:
        loadType = kLoadFFT2048;
        break;
    case kSelectorImportFrequencyEstimation:
        loadType = kLoadFrequencyEstimation;
        break;
    case kSelectorImportSingleCycle:
        // Into the current frame: the position counts frames from 1.
        loadType = kLoadSingleTable;
        // For oscillator 1 the parameter is 200000006 + 1000 = 200001006; a position of 5 gives
        // frame index 4.
        subTable = static_cast<int32_t>(
            plainValue(getParameterObject(kWavetablePositionParamID + static_cast<ParamID>(osc) * 1000)) -
            1.0);
        break;
    default:
        break;
    }
    sender_->sendLoadTable(kWavetableOscType, osc, path.c_str(), loadType, false, false, true, true,
                           subTable);
}

// Only queues the question; the import is sent from the callback once the dialog is answered.
void NorvaController::askFrameSizeAndImport(const std::string& path)
{
    const int32_t osc = wavetableEditorFocusOsc();
    if (osc < 0)
        return;
    DialogRequest request;
    request.title = "Enter Number of Samples per Frame";
    request.message = "Click 'Guess' to have Norva guess frame size from pitch.";
    request.style = DialogRequest::kTextEntry;
    request.inputText = "2048";
    // The oscillator was read before the dialog opened, so moving the focus meanwhile does not
    // redirect the import.
    request.callback = [this, osc, path](DialogButton button, const std::string& text) {
        // A confirmed size of at least 16 samples is forced; anything else is guessed from pitch.
        int32_t frameSize = 0;
        // With any other button the size stays 0, which is below the minimum and so leads to
        // guessing.
        if (button == DialogButton::kOK) {
            const char* begin = text.data();
            const char* end = begin + text.size();
            while (begin < end && *begin == ' ')
                ++begin;
            // from_chars skips no blanks, hence the loop above. It stops at the first character
            // that is no digit, so "1024 samples" gives 1024; text without a leading number, or a
            // number too large for the type, leaves 0.
            std::from_chars(begin, end, frameSize);
        }
        // 16 is still forced, 15 is already guessed. The forced size travels in the argument that
        // otherwise names a frame.
        if (frameSize >= kMinForcedFrameSize)
            sender_->sendLoadTable(kWavetableOscType, osc, path.c_str(), kLoadForceLength, false, false, true,
                                   true, frameSize);
        else
            sender_->sendLoadTable(kWavetableOscType, osc, path.c_str(), kLoadPitchAvg, false, false, true,
                                   true, -1);
    };
    context_.dialogQueue.push(std::move(request));
}
