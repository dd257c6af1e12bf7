// What the editor's pages, views and dialogs ask of the edit controller. The operations are
// listed in a fixed order (the editor is built against it); new ones join at their place.
// All of them run on the user-interface thread.
//
// Module types are the type names of the parameter-id scheme; names returned are the scheme's
// own constants. An effect module is addressed by rack (0 main, 1 and 2 the buses) and position,
// or as rack * 100 + position where one number is needed. -1 means none for ids, indices and
// slots; null for names.
#pragma once

#include "sdk/gui/frame/CNewFileSelector.h"
#include "sdk/vst3/editcontroller.h"
#include "source/Controller/IDialogNotifier.h"
#include "source/Modules/Wavetable/WavetableExport.h"
#include "source/Parameters/ParamIds.h"

#include <cstdint>
#include <array>
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <utility>
#include <vector>

class MenuData;
struct ControllerContext;
struct NorvaDSPSharedData;

namespace vgui {
class CFrame;
}

class INorvaController : public vst3::EditControllerEx1, public IDialogNotifier
{
public:
    // The action that reloads the preset last loaded or saved (a copy; empty when none).
    virtual std::function<void()> getRevertAction() const = 0;
    // The current preset's path, and setting it with the preset name shown (its file name).
    virtual const std::string& getPresetPath() const = 0;
    virtual void setPresetPath(const char* path) = 0;
    // Loads a preset file (see NorvaController::loadPreset for the flags); true when it was
    // applied or a question before the load was shown.
    virtual bool loadPreset(const char* path, bool fromBrowser, bool selectInMenu, bool askIfEdited,
                            bool isDefaultPreset) = 0;
    // Builds one sound from the oscillators, modulators, effects and the rest of four presets.
    virtual void hybridizePreset(const std::array<std::string, 4>& paths, bool askIfEdited) = 0;
    // Loads a shape file into a module's curve, an effect file into an existing effect (rack *
    // 100 + position) and an FX rack file into a bus; each load is one undo step.
    virtual void loadShape(const char* path, const char* moduleType, int32_t index, int32_t shape) = 0;
    virtual void loadFX(const char* path, int32_t slot) = 0;
    virtual void loadFXRack(const char* path, int32_t bus) = 0;
    virtual void applyFXRackJson(const nlohmann::json& rack, int32_t bus) = 0;
    // Captures the whole current sound; running the result restores it.
    virtual std::function<void()> makePresetRestoreLambda() = 0;
    // Write single-effect and FX rack files.
    virtual void saveFXPreset(const char* path, int32_t slot) = 0;
    virtual void saveFXRack(const char* path, int32_t bus) = 0;
    // Clip and arp pattern files of one slot (0..11) and the files of the two banks.
    virtual void saveClip(const char* path, int32_t slot) = 0;
    virtual void saveClipBank(const char* path) = 0;
    virtual void saveArpClip(const char* path, int32_t slot) = 0;
    virtual void saveArpBank(const char* path) = 0;
    // Saves the sound as a preset file, which becomes the current preset.
    virtual void savePresetFile(const char* path) = 0;
    // Whether the current preset was edited since it was loaded.
    virtual bool isPresetEdited() const = 0;
    // Writes the document as a container file of the "fileType" (shapes, paths, pole/zero filter
    // presets); the document receives the header keys. A failed write is shown as an alert and
    // leaves an existing file as it was.
    virtual void saveJsonFile(nlohmann::json& document, const char* path, const char* fileType) = 0;

    // File selectors, one at a time per controller: a request while one runs is dropped. The
    // chosen file is acted on when the dialog ends (a cancel does nothing).
    using FileSelectorCallback = std::function<void(const std::string& path)>;
    // The FX bus the next FX rack selector loads into.
    virtual void setFileSelectorTarget(int32_t target) = 0;
    // A selector of a fixed kind (the kind numbers are NorvaController's).
    virtual void runFileSelector(const char* title, vgui::CNewFileSelector::Style style, int32_t kind,
                                 vgui::CFrame* frame) = 0;
    // Open and save selectors for a kind of content file; they start in the folder last chosen
    // for that kind of list, else in the list's "User" folder (made when missing).
    virtual void runFileLoadSelector(const char* title, const char* extensionDescription, MenuData* menu,
                                     vgui::CFrame* frame, FileSelectorCallback callback) = 0;
    virtual void runFileSaveSelector(const char* title, const char* defaultFileName,
                                     const char* extensionDescription, MenuData* menu, vgui::CFrame* frame,
                                     FileSelectorCallback callback) = 0;
    // Exports of a main oscillator's wavetable (the export actions are NorvaController's; the
    // frames count for "Export Selection..." only) and of its sample, the slice markers (fractions
    // 0..1) as cue points. Each runs its own save selector; a failed write alerts.
    virtual void runWavetableSaveSelector(int32_t action, int32_t osc, const WavetableFrameSelection& frames,
                                          vgui::CFrame* frame) = 0;
    virtual void runSampleSaveSelector(int32_t osc, vgui::CFrame* frame, const double* sliceMarkers,
                                       size_t count) = 0;
    // A save selector for a MIDI file: the callback gets the path ending in exactly one ".mid".
    virtual void runMIDISaveSelector(const char* title, const char* defaultFileName, vgui::CFrame* frame,
                                     FileSelectorCallback callback) = 0;
    // The next (+1) or previous (-1) audio file in the folder of the noise oscillator's sample,
    // wrapping around; false and `path` untouched when there is none.
    virtual bool getPathToNextNoiseSampleInFolder(int32_t osc, int32_t direction, std::string& path) = 0;
    // Whether the parameter is between beginEdit and endEdit.
    virtual bool isParamBeingEdited(ParamID id) const = 0;

    // Locks keep modules and parameters out of preset changes; `send` tells the processor.
    virtual void setParamLock(ParamID id, bool locked, bool send, bool rateGroup) = 0;
    virtual void setModuleLock(const char* moduleType, int32_t index, bool locked, bool allParams,
                               bool send) = 0;
    virtual bool isModuleLocked(const char* moduleType, int32_t index) const = 0;
    virtual void setModMatrixLock(bool locked, bool send) = 0;
    virtual void setMacroName(int32_t macro, const char* name, bool notifyHost) = 0;
    virtual bool isModMatrixLocked() const = 0;

    // Ids and modules.
    virtual ParamID resolveProxyParamID(ParamID id) = 0;
    virtual const char* getModuleTypeName(ParamID id) = 0;
    virtual int32_t getModuleIndex(ParamID id) = 0;
    virtual int32_t getModuleParamIndex(ParamID id) = 0;
    virtual ParamID getParamIDFor(const char* moduleType, int32_t index, int32_t paramIndex) = 0;
    virtual ParamID getTemplateParamIDFor(const char* moduleType, int32_t index, int32_t tag) = 0;
    // Sets a parameter's normalized value and, when that succeeds, reports the edit to the host.
    virtual vst3::tresult setParamAndPerformEdit(ParamID id, vst3::ParamValue value) = 0;

    // Oscillator types: a multisample oscillator to a sample one, any main oscillator to a
    // wavetable one (the WTLoadType of its content), and two oscillators exchanged.
    virtual void convertToSampleOsc(int32_t osc) = 0;
    virtual void convertToWavetableOsc(int32_t osc, int32_t loadType) = 0;
    virtual void swapModules(int32_t osc, int32_t otherOsc) = 0;

    // FX racks. The edits answer whether they were done.
    virtual int32_t getNumFXModules(int32_t rack) = 0;
    virtual bool canAddFXModule(int32_t rack, int32_t fxType) = 0;
    virtual bool insertFXModule(int32_t rack, int32_t position, int32_t fxType, bool updateLatency,
                                const nlohmann::json* moduleState) = 0;
    virtual bool removeFXModule(int32_t rack, int32_t position, bool updateLatency) = 0;
    virtual bool moveFXModule(int32_t fromRack, int32_t fromPosition, int32_t toRack, int32_t toPosition,
                              bool updateLatency) = 0;
    virtual int32_t getFXModuleType(int32_t rack, int32_t position) = 0;
    // rack * 100 + position of every effect of the type, racks in order, positions ascending.
    virtual std::vector<int32_t> findFXModulesOfType(int32_t fxType) = 0;
    virtual bool isFXRackLocked(int32_t rack) const = 0;
    // Whether the id names a parameter of an existing effect.
    virtual bool isFXParamID(ParamID id) = 0;
    // Host automation slots of effect parameters: slot -1 takes the rack's first free one;
    // unmapping answers the slot the parameter had, or -1.
    virtual bool isFXParamMappedToProxy(ParamID id) = 0;
    virtual bool mapFXParamToProxy(ParamID id, int32_t proxySlot) = 0;
    virtual int32_t unmapFXParamFromProxy(ParamID id) = 0;
    // {parameter id, slot} of the rack's slots bound to parameters of the effect, in slot order.
    virtual std::vector<std::pair<ParamID, int32_t>> getFXModuleProxyMappings(int32_t rack,
                                                                              int32_t position) = 0;

    // Live values the processor publishes (null before the connection).
    virtual const NorvaDSPSharedData* getDSPSharedData() const = 0;
    // True while nothing the pages show moves: no message or edit came for a while and the engine
    // is silent. The pages then refresh their displays at a slow pace.
    virtual bool displaysAtRest() const { return false; }
    // The processor's modulation destinations as parameter ids (-1 where none can be formed).
    virtual const std::vector<ParamID>& getModDestinationIDs() const = 0;
    // The parameter's normalized value plus the live amounts of the slots aimed at it, clamped
    // to 0..1 (-1..1 when bipolar); the value alone while the processor is silent.
    virtual double getModulatedParamValue(ParamID id, bool bipolar) = 0;
    // How many "ModMatrixChanged" messages arrived.
    virtual int32_t getModMatrixChangeCount() const = 0;
    virtual ParamID getModSlotDestinationID(int32_t slot) = 0;
    // The first mod slot without a source and an aux source that this controller has not given a
    // routing since the last "ModMatrixChanged", or -1 (also before the connection).
    virtual int32_t findFreeModSlot() const = 0;
    // Binds a parameter to MIDI controller 0..129 on every channel (-1 unbinds); `send` tells
    // the processor.
    virtual void learnMidiCC(ParamID id, int32_t controller, bool send) = 0;
    virtual void stopClipRecording() = 0;
    virtual bool isClipPlayerLocked() const = 0;
    // The selected clip becomes one note per slice of the oscillator's sample (positions are
    // fractions 0..1 of its length); `keepAutomation` keeps the clip's lanes.
    virtual void dumpSlicesToClip(int32_t osc, const std::vector<double>& slices, bool keepAutomation) = 0;
    // The swing as the position of the off-beat (0.5 straight) and its note value in beats.
    virtual double getSwingRatio() = 0;
    virtual double getSwingDivisionBeats() = 0;
    // A module back to its defaults, with the modulation slots aimed at it cleared.
    virtual void initModule(const char* moduleType, int32_t index) = 0;
    // The context record handed to the editor.
    virtual ControllerContext& getControllerContext() = 0;

protected:
    ~INorvaController() override = default;
};
