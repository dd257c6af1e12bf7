// One sound from four presets: the oscillators of the first, the envelopes, LFOs and macros of
// the second, the effects of the third and the rest of the fourth. Each preset is loaded in
// turn, and the modules taken from it are locked so that the later loads leave them alone.
#include "source/Controller/HybridPreset.h"
#include "source/Controller/Menus/MenuData.h"
#include "source/Controller/NorvaController.h"
#include "source/Controller/RestartComponentScope.h"
#include "source/Core/Files/PathText.h"
#include "source/Parameters/ControllerFXRack.h"

#include <string>

using namespace vst3;
using nlohmann::json;

namespace {

// These counts bound the loops in lockHybridGroup; a module beyond them would stay unlocked and be
// overwritten by the later loads.
constexpr int32_t kNumEnvelopes = 4;
constexpr int32_t kNumLFOs = 10;
constexpr int32_t kNumMainOscillators = 3;

}  // namespace

// Reads and validates all four files before it touches the current sound, so a bad file leaves
// everything as it was. When a confirmation is needed, the function returns and is called again
// with askIfEdited false.
void NorvaController::hybridizePreset(const std::array<std::string, 4>& paths, bool askIfEdited)
{
    if (isLoadConfirmationPending())
        return;
    std::array<json, 4> sources;
    for (size_t i = 0; i < paths.size(); ++i) {
        DialogRequest failure;
        // The first file that fails ends the whole operation, and its failure text is queued for
        // the user.
        if (!validatePresetFile(paths[i], sources[i], failure)) {
            context_.dialogQueue.push(std::move(failure));
            return;
        }
    }
    if (askIfEdited && presetEdited_ && Prefs::instance().getBool(Prefs::Bool::AskBeforePresetLoad)) {
        // The paths are captured, not the parsed documents, so the files are read and validated
        // again after the confirmation.
        askBeforeReplacingSound("the hybrid of four presets",
                                [this, paths] { hybridizePreset(paths, false); });
        return;
    }
    try {
        RestartComponentScope scope(*this);
        // Skipped while the undo manager is busy, so that replaying this action does not record it
        // a second time.
        if (!undoManager_.isBusy())
            undoManager_.addLambdaAction([this, paths] { hybridizePreset(paths, false); },
                                         makePresetRestoreLambda());
        revertAction_ = [this, paths] { hybridizePreset(paths, false); };
        leaveSecondEditorPage();
        setModMatrixLock(false, true);
        // Locks set earlier would keep their modules out of the loads and mix the old sound into
        // the hybrid.
        clearAllLocks(true);
        selectedPresetPath_.clear();
        // The first three loads leave the mod slots alone; the last brings the merged ones.
        setModMatrixLock(true, true);
        json merged = json::object();
        // Each call adds to merged those slots of one source whose destination belongs to the
        // group taken from it, so modulation follows its target.
        hybrid::collectModSlots(merged, sources[0], hybrid::isOscillatorDest);
        hybrid::collectModSlots(merged, sources[1], [](const std::string& type, int32_t) {
            return hybrid::isModulatorDest(type);
        });
        hybrid::collectModSlots(merged, sources[2],
                                [](const std::string& type, int32_t) { return hybrid::isEffectDest(type); });
        hybrid::collectModSlots(merged, sources[3], hybrid::isMiscDest);
        json& last = sources[3];
        // update replaces only the keys that merged holds. Without the erase, slots of the fourth
        // preset that no group filled would survive next to the merged ones.
        for (int32_t n = 0; n < hybrid::kNumModSlots; ++n)
            last.erase("ModSlot" + std::to_string(n));
        last.update(merged);
        last["hybridize"] = true;

        std::string name;
        // Each round sends the preset to the processor, loads it here and then locks the group
        // taken from it. The lock has to follow its own load and precede the next one.
        for (size_t i = 0; i < sources.size(); ++i) {
            // The last argument is true for the fourth preset only.
            if (sender_)
                sender_->sendLoadJson("Global", 0, -1, kPresetFileType, sources[i], i == 3);
            loadComponentStateFromJson(sources[i], false);
            loadFromJson(sources[i], false);
            lockHybridGroup(static_cast<int32_t>(i));
            // The four parts are joined by three plus signs, as in "A+B+C+D".
            name += hybrid::namePart(getFileName(paths[i], true));
            if (i < 3)
                name += '+';
        }
        // The locks served only the loads; left in place, they would also hold back the next
        // preset.
        setModMatrixLock(false, true);
        clearAllLocks(true);

        // Cut after joining, so long early names can push the later ones out.
        name = name.substr(0, hybrid::kMaxNameLength);
        context_.presetName->setTextAndNotify(name);
        announcePresetName();
        context_.presetAuthor->setTextAndNotify(name);
        context_.presetAuthorLocked = false;
        context_.presetDescription->setTextAndNotify(hybrid::kDescription);
        // Cleared after the loads and text changes, so the finished hybrid starts out as unedited.
        setPresetEditedFlag(false);
        if (MenuData* presets = context_.fileMenus.presets.get())
            presets->clearSelection(false);
        raiseRestartFlags(kParamValuesChanged | kParamTitlesChanged);
    } catch (...) {
        // Validated documents cannot fail here; whatever went wrong stays inside.
    }
}

// Called right after the source with this index was loaded. Index 3 reaches the default and locks
// nothing, since no load follows it.
void NorvaController::lockHybridGroup(int32_t source)
{
    switch (source) {
    case 0:
        for (int32_t osc = 0; osc < kNumMainOscillators; ++osc)
            setModuleLock("Oscillator", osc, true, true, true);
        break;
    case 1:
        for (int32_t env = 0; env < kNumEnvelopes; ++env)
            setModuleLock("Env", env, true, true, true);
        for (int32_t lfo = 0; lfo < kNumLFOs; ++lfo)
            setModuleLock("LFO", lfo, true, true, true);
        for (int32_t macro = 0; macro < kNumMacros; ++macro)
            setModuleLock("Macro", macro, true, true, true);
        break;
    case 2:
        for (int32_t rack = 0; rack < kNumRacks; ++rack) {
            setModuleLock("FXRack", rack, true, true, true);
            // These are the slots the third preset has just filled, so the type names match its
            // effects.
            const auto& slots = racks_[static_cast<size_t>(rack)]->slots();
            // Effect modules are numbered by rack and position: rack 1, position 3 is 1 * 100 + 3
            // = 103.
            for (size_t position = 0; position < slots.size(); ++position)
                setModuleLock(fxModuleTypeName(slots[position].fxType),
                              rack * 100 + static_cast<int32_t>(position), true, true, true);
        }
        // The last source brings the merged mod slots.
        setModMatrixLock(false, true);
        break;
    default:
        break;
    }
}
