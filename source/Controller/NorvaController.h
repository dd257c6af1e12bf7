// The edit controller: the synthesizer's parameters, units, programs and note expressions as the
// host sees them, the connection to the processor and the edits that pass between them.
#pragma once

#include "sdk/gui/base/CBaseObject.h"
#include "sdk/gui/frame/CFrame.h"
#include "sdk/gui/frame/CNewFileSelector.h"
#include "sdk/vst3/editcontroller.h"
#include "sdk/vst3/irunloop.h"
#include "sdk/vst3/ivstnoteexpression.h"
#include "sdk/vst3/noteexpression.h"
#include "sdk/vst3/timer.h"
#include "source/Controller/Clips/ClipboardMidiClip.h"
#include "source/Controller/Clips/ControllerClips.h"
#include "source/Controller/ControllerContext.h"
#include "source/Controller/ControllerLFOPointModAssignments.h"
#include "source/Controller/INorvaController.h"
#include "source/Controller/INorvaMegatest.h"
#include "source/Controller/IVellVST3EditorDelegate.h"
#include "source/Controller/MidiOutputDisplayData.h"
#include "source/Controller/PresetLibrary/PresetBrowserState.h"
#include "source/Core/Messages/DSPMessageSender.h"
#include "source/Core/Messages/IVstMessagePeerProvider.h"
#include "source/Core/Messages/MessagePeer.h"
#include "source/Core/Prefs.h"
#include "source/Core/UndoManager.h"
#include "source/Modules/Samples/SampleHandOver.h"
#include "source/Parameters/ControllerFXRack.h"

#include <array>
#include <atomic>
#include <bitset>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <typeindex>
#include <unordered_map>
#include <utility>
#include <vector>

class MissingFilesContext;
class PresetPackAuthoringContext;
class NorvaParameter;
class ProxyParameter;
class ReflectiveEnum;
class RestartComponentScope;
class VstMessage;
struct NorvaDSPSharedData;

class NorvaController : public INorvaController,
                        public vst3::IMidiMapping,
                        public vst3::INoteExpressionController,
                        public vst3::INoteExpressionPhysicalUIMapping,
                        public PrefsListener,
                        public vst3::ITimerCallback,
                        public IFXRackOwner,
                        public IVstMessagePeerProvider,
                        public INorvaMegatest,
                        public IVellVST3EditorDelegate
{
public:
    static constexpr uint32_t kTimerInterval = 16;  // ms
    // The poll's interval once kQuietTicksBeforeIdle ticks in a row brought no message, saw no
    // edit and found the engine silent; the next message or edit makes it kTimerInterval again.
    static constexpr uint32_t kIdleTimerInterval = 100;  // ms
    static constexpr int32_t kQuietTicksBeforeIdle = 32;
    static constexpr int32_t kNumOscillators = 5;
    static constexpr int32_t kNumOscTypeBlocks = 7;
    static constexpr int32_t kNumRacks = 3;
    static constexpr int32_t kNumMacros = 8;
    // The file type (and extension) of preset files, and the data type of a whole sound.
    static constexpr const char* kPresetFileType = "NorvaPreset";
    static constexpr int32_t kNumUnits = 32;
    static constexpr int32_t kProgramListId = 9;
    static constexpr int32_t kNumPrograms = 128;
    static constexpr int32_t kNumMidiChannels = 16;
    // Change messages to the controller's dependents.
    static constexpr int32_t kPresetEditedChanged = 5;
    // Ids the controller gives meaning to.
    static constexpr ParamID kSwingParamID = 14;
    static constexpr ParamID kProgramParamID = 9;
    // The clip the clip player page shows (0..11).
    static constexpr ParamID kSelectedClipParamID = 408000000;
    // The clip slot that previews presets while the clip player is locked (-1 none).
    static constexpr ParamID kPreviewClipParamID = 408000022;
    // The octaves of the keys that start clips and arp patterns.
    static constexpr ParamID kClipTriggerOctaveParamID = 110000005;
    static constexpr ParamID kArpTriggerOctaveParamID = 112000017;
    // The arpeggiator's current pattern slot, and the clip the span keyboard plays (-1 none).
    static constexpr ParamID kActiveArpClipParamID = 112000015;
    static constexpr ParamID kSpanKeyboardClipParamID = 110000006;
    static constexpr ParamID kPitchBendAutoParamID = 7;
    static constexpr ParamID kModWheelParamID = 8;
    static constexpr ParamID kBypassParamID = 17;
    static constexpr ParamID kBoolPrefParamBase = 471000000;
    static constexpr ParamID kIntPrefParamBase = 471001000;
    static constexpr ParamID kProcessingStalledParamID = 438000036;
    static constexpr ParamID kEditorClosedParamID = 438000035;
    static constexpr ParamID kZoomParamID = 459000001;
    static constexpr ParamID kTextEntryParamID = 459000005;
    static constexpr ParamID kShowAboutParamID = 459000012;
    static constexpr ParamID kEffectVariantParamID = 459000006;
    static constexpr ParamID kSynthUIVariantParamID = 462000000;

    // File selector kinds with fixed set-ups and actions.
    enum FileSelectorKind : int32_t
    {
        kSelectorNone = 0,
        // Audio imported into the focused wavetable editor's oscillator, by import method.
        kSelectorImportZeroSnap = 64,
        kSelectorImportPitchFollow = 65,
        kSelectorImportFixedFrameSize = 66,  // asks for the frame size first
        kSelectorImportFFT256 = 67,
        kSelectorImportFFT512 = 68,
        kSelectorImportFFT1024 = 69,
        kSelectorImportFFT2048 = 70,
        kSelectorImportSingleCycle = 71,  // replaces the current frame
        kSelectorImportFrequencyEstimation = 72,
        kSelectorPresetsFolder = 119,
        kSelectorLoadMidiMap = 130,
        kSelectorSaveMidiMap = 131,
        kSelectorLoadPreset = 132,
        kSelectorLoadTuning = 133,
        kSelectorLoadFXBus = 134,
        // The open and save selectors of content lists (their four bytes read big-endian).
        kSelectorLoad = 0x6C6F6164,  // 'load'
        kSelectorSave = 0x73617665,  // 'save'
    };

    // The wavetable editor's export actions.
    enum WavetableExportAction : int32_t
    {
        kExportRaw256 = 600,        // "Export All as 8-bit (.256)..."
        kExportAll16Bit = 601,      // "Export All as 16-bit (.wav)..."
        kExportAll32Bit = 602,      // "Export All as 32-bit (.wav)..."
        kExportSingleCycles = 603,  // "Export All as Single-Cycle Waves"
        kExportSelection = 604,     // "Export Selection..."
    };

    // Receives a file selector's end for the controller; a selector that ends after the
    // controller went finds no target and does nothing.
    class ForwardingDelegate : public vgui::CBaseObject
    {
    public:
        explicit ForwardingDelegate(NorvaController* target) : target_(target) {}
        void clearTarget() { target_ = nullptr; }
        vgui::CMessageResult notify(vgui::CBaseObject* sender, vgui::IdStringPtr message) override
        {
            return target_ ? target_->notify(sender, message) : vgui::kMessageNotified;
        }

    private:
        NorvaController* target_;
    };

    explicit NorvaController(bool isFX);
    ~NorvaController() override;

    bool isEffect() const { return context_.isFX != 0; }

    // The edit controllers alive in this process, in construction order (UI thread only).
    static std::vector<NorvaController*>& liveControllers();

    // --- FUnknown (one for every interface of the controller) --------------------------------
    vst3::tresult queryInterface(const vst3::TUID iid, void** obj) override
    {
        return EditControllerEx1::queryInterface(iid, obj);
    }
    vst3::uint32 addRef() override { return EditControllerEx1::addRef(); }
    vst3::uint32 release() override { return EditControllerEx1::release(); }

    // Class identity: "NorvaController", and with base classes also "EditControllerEx1",
    // "EditController", "ComponentBase" and "FObject".
    static bool isTypeOf(const char* className, bool askBaseClass);

    // --- Lifecycle and registration --------------------------------------------------------------
    vst3::tresult initialize(vst3::FUnknown* context) override;
    vst3::tresult terminate() override;
    vst3::tresult getUnitByBus(vst3::MediaType type, vst3::BusDirection dir, vst3::int32 busIndex,
                               vst3::int32 channel, vst3::UnitID& unitId) override;

    // --- Processor connection --------------------------------------------------------------------
    vst3::tresult connect(vst3::IConnectionPoint* other) override;
    vst3::tresult disconnect(vst3::IConnectionPoint* other) override;
    vst3::tresult notify(vst3::IMessage* message) override;
    // A host's handler may offer its run loop: the timer then ticks there.
    vst3::tresult setComponentHandler(vst3::IComponentHandler* handler) override;
    // On the host's UI thread the timer ticks at once; a tick of the timer's own thread is kept
    // for the host's next call on its UI thread (see catchUpTick).
    void onTimer(vst3::Timer* timer) override;
    // The editor view for "editor" (the host owns the returned reference) from the installed editor
    // factory; null for other names and while no factory is installed.
    vst3::IPlugView* createView(vst3::FIDString name) override;
    // Makes the editor view of a controller, or null. The module entry installs the one that
    // shows the module's UI description; a process without one has no editor.
    using EditorViewFactory = vst3::IPlugView* (*)(NorvaController& controller);
    static void setEditorViewFactory(EditorViewFactory factory);
    // An open editor's frame offers its run loop: the timer moves onto it (null moves it back).
    void attachEditorRunLoop(vst3::Linux::IRunLoop* runLoop);
    vst3::IConnectionPoint* getPeer() override { return messagePeer_.get(); }
    vst3::Timer* getTimer() const { return timer_.get(); }
    bool displaysAtRest() const override;
    const NorvaDSPSharedData* getDSPSharedData() const override;
    bool isMPEEnabled() const { return mpeEnabled_; }

    // Gives an effect's parameters the last sample rate and tempo the processor reported; the FX
    // racks call it for every module they insert or reload.
    void applyRateAndTempo(FXParamList& list);

    void queueDialogRequest(const std::string& title, const std::string& message,
                            DialogRequest::Callback callback = {});
    // The alert of a file that could not be written, naming the path the user chose.
    void alertSaveFailed(const std::string& path);

    // --- File selectors -----------------------------------------------------------------------------
    void setFileSelectorTarget(int32_t target) override { fileSelectorTarget_ = target; }
    void runFileSelector(const char* title, vgui::CNewFileSelector::Style style, int32_t kind,
                         vgui::CFrame* frame) override;
    void runFileLoadSelector(const char* title, const char* extensionDescription, MenuData* menu,
                             vgui::CFrame* frame, FileSelectorCallback callback) override;
    void runFileSaveSelector(const char* title, const char* defaultFileName, const char* extensionDescription,
                             MenuData* menu, vgui::CFrame* frame, FileSelectorCallback callback) override;
    void runMIDISaveSelector(const char* title, const char* defaultFileName, vgui::CFrame* frame,
                             FileSelectorCallback callback) override;
    void runWavetableSaveSelector(int32_t action, int32_t osc, const WavetableFrameSelection& frames,
                                  vgui::CFrame* frame) override;
    void runSampleSaveSelector(int32_t osc, vgui::CFrame* frame, const double* sliceMarkers,
                               size_t count) override;
    // A selector's end ("CNewFileSelector Select End Message"): acts on the chosen file by kind.
    vgui::CMessageResult notify(vgui::CBaseObject* sender, vgui::IdStringPtr message);
    // The kind of the running selector, kSelectorNone when none runs.
    int32_t getFileSelectorKind() const { return fileSelectorKind_; }

    // --- Edits ---------------------------------------------------------------------------------
    vst3::tresult beginEdit(ParamID id) override;
    vst3::tresult performEdit(ParamID id, vst3::ParamValue value) override;
    vst3::tresult endEdit(ParamID id) override;
    vst3::ParamValue getParamNormalized(ParamID id) override;
    vst3::tresult setParamNormalized(ParamID id, vst3::ParamValue value) override;
    vst3::tresult getParamStringByValue(ParamID id, vst3::ParamValue value, vst3::String128 string) override;
    vst3::tresult setParamAndPerformEdit(ParamID id, vst3::ParamValue value) override;
    vst3::Parameter* getParameterObject(ParamID id) override;
    NorvaParameter* getNorvaParameter(ParamID id);
    void update(vst3::FUnknown* changedUnknown, vst3::int32 message) override;
    bool isParamBeingEdited(ParamID id) const override;
    // Sets a parameter back to its value before a press changed it, as one complete gesture: the
    // press's own step (this parameter alone, ending at its present value) leaves the history.
    void takeBackPress(ParamID id, double valueBeforePress);
    // ORs the flags into the open scope, or asks the host to restart at once.
    void raiseRestartFlags(int32_t flags);

    // --- Routing between ids, modules and proxies -------------------------------------------------
    bool rebindOscillatorProxies();
    ProxyParameter* findProxyForParam(ParamID id);
    ParamID resolveProxyParamID(ParamID id) override;
    const char* getModuleTypeName(ParamID id) override;
    int32_t getModuleIndex(ParamID id) override;
    int32_t getModuleParamIndex(ParamID id) override;
    int32_t getFXModuleSlot(ParamID id);
    ParamID getParamIDFor(const char* moduleType, int32_t index, int32_t paramIndex) override;
    // The id of a module page's editor control for a control tag 1000 to 1999, or -1.
    ParamID getTemplateParamIDFor(const char* moduleType, int32_t index, int32_t tag) override;
    bool sendPrivateParamChange(ParamID id, double value);
    vst3::tresult sendPrivateParamEdit(ParamID id, double value);
    // --- Locks, links and macro names ----------------------------------------------------------------
    // A locked parameter or module keeps its values when a preset loads. With `send` the
    // processor hears of the change; `rateGroup` takes an LFO rate's sync switches along.
    bool isParamLocked(ParamID id);
    void setParamLock(ParamID id, bool locked, bool send, bool rateGroup) override;
    void setModuleLock(const char* moduleType, int32_t index, bool locked, bool allParams,
                       bool send) override;
    bool isModuleLocked(const char* moduleType, int32_t index) const override;
    void setModMatrixLock(bool locked, bool send) override;
    bool isModMatrixLocked() const override { return locks_.modMatrix; }
    bool isClipPlayerLocked() const override { return locks_.clipPlayer; }
    bool isFXRackLocked(int32_t rack) const override;
    // Unlocks every module but the modulation matrix and the pitch quantizer (and, with
    // `keepClipAndArp`, the clip player and the arpeggiator) and every parameter but the
    // program, bypass and MIDI controller parameters.
    void clearAllLocks(bool keepClipAndArp);
    // Links or unlinks a parameter across the instances of the process; linking spreads this
    // instance's value to every other instance where the parameter is not locked.
    void setParamLinked(ParamID id, bool linked);
    // Renames a macro's host parameter (null empties the name).
    void setMacroName(int32_t macro, const char* name, bool notifyHost) override;

    // --- MIDI learn, live values, clip recording, swing and dialogs ---------------------------------
    // Controller numbers that can be learnt: CC 0..127, aftertouch 128, pitch bend 129.
    static constexpr int32_t kNumLearnableControllers = 130;
    void learnMidiCC(ParamID id, int32_t controller, bool send) override;
    // Unbinds every learnt parameter; `send` tells the processor.
    void clearMidiMap(bool send);
    // Reads the processor's destination list again ("ModDestsChanged" and the connection).
    void rebuildModDestinationIDs();
    const std::vector<ParamID>& getModDestinationIDs() const override { return modDestinationIDs_; }
    ParamID getModSlotDestinationID(int32_t slot) override;
    int32_t findFreeModSlot() const override;
    double getModulatedParamValue(ParamID id, bool bipolar) override;
    // Ends a recording into a clip while the clip player's record switch is on.
    void stopClipRecording() override;
    // After a state load: no recording, the pitch quantizer neither learning nor assigning.
    void resetClipRecordingAndLearning();
    double getSwingRatio() override;
    double getSwingDivisionBeats() override;
    void showDialogRequest(int32_t style, const char* title, const char* message, const char* text,
                           const DialogRequest::Callback& callback) override;
    void showDialogRequest(DialogRequest request) override;
    void alert(const char* title, const char* format, ...) override __attribute__((format(printf, 3, 4)));
    bool isDialogShowing() const override;
    // An open editor's dialog page joins (and leaves) the pages that show dialogs.
    void addDialogPresenter(IDialogPresenter* presenter);
    void removeDialogPresenter(IDialogPresenter* presenter);
    // The editors this controller made join at construction and leave at destruction; when the
    // last one leaves, the processor's metering stops and the about page closes.
    void addEditor(IControllerEditor* editor);
    void removeEditor(IControllerEditor* editor);
    // Every editor's wavetable editor page forgets its formula text (a preset was loaded or the
    // sound initialised).
    void resetWavetableEditors();
    const std::vector<IControllerEditor*>& getEditors() const { return editors_; }
    // Every user input in an editor keeps whether the preset was edited at that moment.
    void notePresetEditedAtInput() { presetEditedAtLastInput_ = presetEdited_; }
    bool isPresetEditedAtLastInput() const { return presetEditedAtLastInput_; }

    // The LFO point-modulation assignments (null outside initialize and terminate).
    ControllerLFOPointModAssignments* getLFOPointModAssignments() { return lfoPointMods_.get(); }

    // --- Oscillator types and module resets -----------------------------------------------------
    // The type of oscillator 0..4 (5 noise, 6 sub), -1 beyond.
    int32_t getOscillatorType(int32_t osc);
    // An oscillator's type changed (its type edited, or converted): the unison range follows
    // the new type; with `perform` the warp modes and their modulation move along too.
    void onOscillatorTypeChanged(int32_t osc, int32_t oldType, int32_t newType, bool perform);
    // The shared warp modes, their amounts and modulation routings of the old type's block
    // carried over to the new type's.
    void remapWarpModes(int32_t osc, int32_t oldType, int32_t newType);
    void convertToSampleOsc(int32_t osc) override;
    void convertToWavetableOsc(int32_t osc, int32_t loadType) override;
    void swapModules(int32_t osc, int32_t otherOsc) override;
    void initModule(const char* moduleType, int32_t index) override;
    bool getPathToNextNoiseSampleInFolder(int32_t osc, int32_t direction, std::string& path) override;

    // --- MIDI mapping and note expression ---------------------------------------------------------
    vst3::tresult getMidiControllerAssignment(vst3::int32 busIndex, vst3::int16 channel,
                                              vst3::CtrlNumber midiControllerNumber, ParamID& id) override;
    vst3::int32 getNoteExpressionCount(vst3::int32 busIndex, vst3::int16 channel) override;
    vst3::tresult getNoteExpressionInfo(vst3::int32 busIndex, vst3::int16 channel, vst3::int32 index,
                                        vst3::NoteExpressionTypeInfo& info) override;
    vst3::tresult getNoteExpressionStringByValue(vst3::int32 busIndex, vst3::int16 channel,
                                                 vst3::NoteExpressionTypeID id,
                                                 vst3::NoteExpressionValue value,
                                                 vst3::String128 string) override;
    vst3::tresult getNoteExpressionValueByString(vst3::int32 busIndex, vst3::int16 channel,
                                                 vst3::NoteExpressionTypeID id, const vst3::TChar* string,
                                                 vst3::NoteExpressionValue& value) override;
    vst3::tresult getPhysicalUIMapping(vst3::int32 busIndex, vst3::int16 channel,
                                       vst3::PhysicalUIMapList& list) override;
    void prefsChanged(Prefs& prefs) override;
    // The editor closes.
    void willClose();

    // --- IVellVST3EditorDelegate: the editor builds its views and pages itself ---------------------
    vgui::CView* createCustomView(std::string_view, const vgui::UIAttributes&, const vgui::UIDescription*,
                                  VellVST3Editor*) override
    {
        return nullptr;
    }
    vgui::CView* verifyView(vgui::CView* view, const vgui::UIAttributes&, const vgui::UIDescription*,
                            VellVST3Editor*) override
    {
        return view;
    }
    bool findParameter(const vgui::CPoint&, vst3::ParamID&, VellVST3Editor*) override { return false; }
    bool isPrivateParameter(vst3::ParamID) override { return false; }
    void didOpen(VellVST3Editor*) override {}
    void willClose(VellVST3Editor*) override { willClose(); }
    vgui::COptionMenu* createContextMenu(const vgui::CPoint&, VellVST3Editor*) override { return nullptr; }
    vgui::IController* createSubController(std::string_view, const vgui::UIDescription*,
                                           VellVST3Editor*) override
    {
        return nullptr;
    }
    void onZoomChanged(VellVST3Editor*, double) override {}

    // --- IFXRackOwner ----------------------------------------------------------------------------
    void reportParamValue(ParamID id, double value) override;
    void announceTitlesChanged() override;
    vst3::Parameter* tuningReference() override;
    void moduleParamsCreated(FXParamList& list) override;

    // --- FX rack page ----------------------------------------------------------------------------
    // The rack edits, each inside one restart scope so that the host hears of new titles once.
    bool insertFXModule(int32_t rack, int32_t position, int32_t fxType, bool updateLatency,
                        const nlohmann::json* moduleState) override;
    bool removeFXModule(int32_t rack, int32_t position, bool updateLatency) override;
    bool moveFXModule(int32_t fromRack, int32_t fromPosition, int32_t toRack, int32_t toPosition,
                      bool updateLatency) override;
    bool isFXParamMappedToProxy(int32_t rack, int32_t position, int32_t index) const;
    bool mapFXParamToProxy(int32_t rack, int32_t position, int32_t index, int32_t proxySlot);
    int32_t getNumFXModules(int32_t rack) override;
    // False for a 33rd effect and for a second splitter of any kind.
    bool canAddFXModule(int32_t rack, int32_t fxType) override;
    int32_t getFXModuleType(int32_t rack, int32_t position) override;
    std::vector<int32_t> findFXModulesOfType(int32_t fxType) override;
    bool isFXParamID(ParamID id) override;
    bool isFXParamMappedToProxy(ParamID id) override;
    bool mapFXParamToProxy(ParamID id, int32_t proxySlot) override;
    int32_t unmapFXParamFromProxy(ParamID id) override;
    std::vector<std::pair<ParamID, int32_t>> getFXModuleProxyMappings(int32_t rack,
                                                                      int32_t position) override;
    // Every parameter of the effect (or of every effect of the rack) takes its value as its
    // default, so that a reset returns to what the last loaded or saved file held.
    void setFXModuleDefaultsFromValues(int32_t rack, int32_t position);
    void setFXRackDefaultsFromValues(int32_t rack);

    // --- Controller state and documents ----------------------------------------------------------
    // The host's two states. A refused state (unreadable, another component, product or format
    // version, or members of types the readers cannot take) answers kResultFalse and changes
    // nothing. A controller state stays applied until the next edit, load or getState: a
    // processor state handed over after it is followed by its controller part again.
    vst3::tresult getState(vst3::IBStream* state) override;
    vst3::tresult setState(vst3::IBStream* state) override;
    vst3::tresult setComponentState(vst3::IBStream* state) override;
    // Adds the controller's part of a state or preset document; answers the number of MIDI
    // controller bindings written. `forState` adds what only the host state keeps.
    int32_t writeControllerJson(nlohmann::json& out, bool forState);
    // The common file header with the preset texts: `name`, the author and description, and
    // "presetAuthorLocked" only when the author is locked.
    nlohmann::json makePresetHeader(const std::string& name) const;
    // Applies the controller part (`full` for a host state), after the component part.
    void loadFromJson(const nlohmann::json& document, bool full);
    // Brings parameters, oscillator types, racks and scale in line with a component document
    // (`fromState` for the processor's state, else a preset body).
    void loadComponentStateFromJson(const nlohmann::json& document, bool fromState);
    // Applies one module instance's "plainParams" (or older "parameters") to the parameters
    // `paramIdOf` names; absent values return to their defaults, locked parameters stay unless
    // `ignoreLocks`, and the bypass changes only `fromState`.
    void applyModuleParamsFromJson(const nlohmann::json& document, const std::string& moduleKey,
                                   int32_t count, const ReflectiveEnum& names, bool ignoreLocks,
                                   bool fromState, const std::function<ParamID(int32_t)>& paramIdOf);
    // One effect's saved parameters (the object holding its module key) onto the effect at
    // `slot` = rack * 100 + position; the host defaults return to the definitions' defaults.
    void loadFXParamsFromJson(const nlohmann::json& module, int32_t fxType, int32_t slot, bool ignoreLocks);
    // Every parameter but program, bypass and the MIDI controllers unlocked.
    void unlockAllParams();
    // The MIDI-learn bindings as the document's "midiMap"; answers the number written.
    int32_t writeMidiMapJson(nlohmann::json& out);
    // Replaces every binding by the document's "midiMap" when that is an array.
    void readMidiMapJson(const nlohmann::json& document);
    // Reads the program entries file of the content folder (called by initialize).
    void loadProgramEntries();
    const std::vector<std::string>& programEntries() const { return programEntries_; }
    // The whole sound back to its initial state, or to the default preset when one loads.
    void initPreset();
    // Loads the first default preset file that loads and names the sound " - Init - "; answers
    // its path, or empty when none loaded.
    std::string loadDefaultPreset();
    // Reads a preset file whole: true with the preset JSON (header keys over the body's, brought
    // to the current form), false with the alert that names why it cannot be loaded.
    bool validatePresetFile(const std::string& path, nlohmann::json& out, DialogRequest& request);
    // Loads a preset file into both sides. False, with nothing changed, for a null path, while a
    // question before a load waits for its answer, and for a file that does not validate (its
    // alert queued unless it is the default preset). With `askIfEdited`, an edited sound and the
    // preference asking for it, the question is queued instead (true) and its OK applies the
    // preset. Otherwise one undo step (none for the default preset or during an undo or redo),
    // the revert action reloading the file, and `applyPresetJson`. The second argument marks the
    // preset browser's own loads; the load does not consult it.
    bool loadPreset(const char* path, bool fromBrowser, bool selectInMenu, bool askIfEdited,
                    bool isDefaultPreset) override;
    // Applies a validated preset JSON as the preset of `path` (the name follows its file name;
    // the edited flag clears; macros and effect parameters take their values as defaults).
    void applyPresetJson(const nlohmann::json& document, const std::string& path, bool selectInMenu);
    // A function that brings back the current sound: reloading its file when it is unedited,
    // else a snapshot of both sides with the preset's name, author and description.
    std::function<void()> makePresetRestoreLambda() override;
    bool isLoadConfirmationPending() const { return !pendingLoadQuestion_.expired(); }
    // The ten MIDI rockers: 0 and 1 step the presets list back and forth and load the preset;
    // 2 to 9 step the file list of oscillators A, B, C and noise (back for even codes) and load
    // the file into the oscillator. A list of fewer than two files does nothing.
    static constexpr int32_t kNumRockers = 10;
    void browseAdjacentFile(int32_t code);
    // Builds one unsaved sound from four preset files (the rules are HybridPreset.h's): every
    // file validates first, else its alert is queued and nothing changes. With `askIfEdited`, an
    // edited sound and the preference asking for it, the question comes first. One undo step;
    // the revert action builds it again; no module stays locked afterwards but the clip player
    // and the arpeggiator.
    void hybridizePreset(const std::array<std::string, 4>& paths, bool askIfEdited) override;

    // --- Sound-part files ------------------------------------------------------------------------
    // An effect file into the effect at `slot` (rack * 100 + position) when it holds an effect of
    // that type; "Error" alerts name a file that cannot be read or holds another effect.
    void loadFX(const char* path, int32_t slot) override;
    // An effect's state onto the effect at `slot` when the types agree.
    void applyFXPresetJson(const nlohmann::json& document, int32_t slot);
    // An FX rack file replaces the effects of rack `bus` (its lock kept); unreadable files are
    // ignored.
    void loadFXRack(const char* path, int32_t bus) override;
    // Rebuilds rack `bus` from a rack state ("FXRack" with its "FX" list).
    void applyFXRackJson(const nlohmann::json& document, int32_t bus) override;
    // A shape file into the curve `shape` of the module; unreadable files are ignored.
    void loadShape(const char* path, const char* moduleType, int32_t index, int32_t shape) override;
    void applyShapeJson(const nlohmann::json& document, const char* moduleType, int32_t index, int32_t shape);
    // Replaces the MIDI map by a map file's; false (map unchanged) for anything else.
    bool loadMidiMapFile(const char* path);
    // Effect, rack and map files, written beside the target and renamed over it; a failed write
    // alerts and changes nothing. After a save the saved values become the parameters' defaults.
    void saveFXPreset(const char* path, int32_t slot) override;
    void saveFXRack(const char* path, int32_t bus) override;
    // Alerts instead when no parameter is mapped to a controller.
    void saveMidiMap(const char* path);
    // Writes the sound as a preset file at `path` (its extension "NorvaPreset", any letter also in
    // upper case) and makes it the current preset: the name follows the file name, the edited flag
    // clears and the macros and effect parameters take their values as defaults. Another
    // extension does nothing; a failed write alerts and changes nothing, the old file kept whole.
    void savePresetFile(const char* path) override;
    // The current values of the 8 macros become their defaults.
    void adoptMacroDefaults();
    // "Macro 1" .. "Macro 8": the name of a macro no document names.
    static std::string defaultMacroName(int32_t macro);
    // "Macro1" .. "Macro8": the name the init preset gives a macro.
    static std::string initMacroName(int32_t macro);
    bool loadPresetAndWait(const char* path) override;
    std::function<void()> getRevertAction() const override { return revertAction_; }
    const std::string& getPresetPath() const override { return selectedPresetPath_; }
    void setPresetPath(const char* path) override;

    // --- State and accessors ---------------------------------------------------------------------
    ControllerContext& getControllerContext() override { return context_; }
    // The preset browser's search, filters, sort keys and scroll positions between openings of
    // the editor.
    PresetBrowserState& getPresetBrowserState() { return presetBrowserState_; }
    // The preset pack being authored (null when none): it outlives the authoring dialog's views.
    std::shared_ptr<PresetPackAuthoringContext>& presetPackAuthoringContext()
    {
        return packAuthoringContext_;
    }
    // The last folder chosen to locate the presets folder that was refused (empty when none).
    const std::string& refusedPresetsFolder() const { return refusedPresetsFolder_; }
    const std::string& getHostName() const { return context_.hostName; }
    bool isHostAbletonLive() const { return hostIsLive_; }
    bool isHostBitwig() const { return hostIsBitwig_; }
    bool isPresetEdited() const override { return presetEdited_; }
    // The clip and arp pattern files and banks. A slot outside 0..11 or a null path does
    // nothing; a failed write alerts and leaves the clip's or bank's name, path and flags.
    void saveClip(const char* path, int32_t slot) override;
    void saveClipBank(const char* path) override;
    void saveArpClip(const char* path, int32_t slot) override;
    void saveArpBank(const char* path) override;
    // The sample the processor published for a sample, granular or spectral oscillator 0..2;
    // empty for other types and before the connection.
    PublishedSample getOscSampleData(int32_t osc);
    void dumpSlicesToClip(int32_t osc, const std::vector<double>& slices, bool keepAutomation) override;
    // With the preference on: the current program's keys that start clips and arp patterns are
    // named after them.
    void updatePitchNames();
    // The controller's clips of the clip player's and the arpeggiator's slots.
    ControllerMidiClipBank& midiClipBank() { return *midiClipBank_; }
    ControllerArpClipBank& arpClipBank() { return *arpClipBank_; }
    // The clip of slot 12, into which the processor's recordings arrive.
    ControllerMidiClip& recordingClip() { return *recordingClip_; }
    // The clip the span keyboard plays, as the last sound's document set it (-1 none).
    int32_t getSpanKeyboardClip() const { return spanKeyboardClip_; }
    // The clip clipboard; the preset browser previews it while the clip player is locked.
    const ClipboardMidiClip& clipboardClip() const { return clipboardClip_; }
    // Whether the presets list's first scan is still running.
    bool isStartupScanRunning() const;
    void saveJsonFile(nlohmann::json& document, const char* path, const char* fileType) override;
    int32_t getModMatrixChangeCount() const override { return modMatrixChangeCount_; }
    // The notes the processor plays to its MIDI output, for the editor's displays.
    MidiOutputDisplayData& getMidiOutputDisplayData() { return midiOutputDisplayData_; }
    UndoManager& getUndoManager() { return undoManager_; }
    // The missing files of the loaded sound and their search, shared by all editors; made by the
    // first missing-files page.
    std::shared_ptr<MissingFilesContext>& missingFilesContext() { return missingFilesContext_; }
    ControllerFXRack& fxRack(int32_t rack) { return *racks_[static_cast<size_t>(rack)]; }
    vst3::NoteExpressionTypeContainer& noteExpressionTypes() { return noteExpressionTypes_; }
    vst3::ParameterContainer& privateParameters() { return privateParams_; }
    vst3::ParameterContainer& uiParameters() { return uiParams_; }
    vst3::ParameterContainer& oscTypeParameters(int32_t block)
    {
        return oscTypeParams_[static_cast<size_t>(block)];
    }
    const DSPMessageSender& messageSender() const { return *sender_; }
    int8_t getBankSelectValue() const { return bankSelectValue_; }
    // The controller's own dependents, told of its change messages (kPresetEditedChanged).
    void addDependent(vst3::IDependent* dependent);
    void removeDependent(vst3::IDependent* dependent);

private:
    friend class RestartComponentScope;
    class ParamEditAction;

    void* findInterface(const char* iid) override;

    // initialize, step by step.
    void detectHost(vst3::FUnknown* context);
    void applySwingRangeForHost();
    void registerOscillator(int32_t osc);
    void registerNoiseOscillator();
    void registerModules();
    void registerUnits();
    void registerProgramList();
    void registerTemplateParameters();
    void registerPreferenceParameters();
    void registerMidiParameters();
    void registerNoteExpressionTypes();
    // Every instance makes its parameters alike: once they are all made, their infos are read
    // from one process-wide copy each (a later change takes a copy of its own).
    void shareParameterInfos();
    void applyLinkedValues();
    void dependOn(vst3::Parameter* parameter);
    void stopDependingOnAll();

    // Message handlers.
    void onConnectedMessage(const VstMessage& message);
    void onDialogMessage(const VstMessage& message);
    void onOscLoadError(const VstMessage& message);
    void onProcessSetupMessage(const VstMessage& message);
    void onTransportMessage(const VstMessage& message);
    void onPrivateParamChange(const VstMessage& message);
    void onNoteToGUI(const VstMessage& message);
    void onWTOsc(const VstMessage& message);
    void onLFOEdit(const VstMessage& message);
    void notifyWTUndoAdded(const VstMessage& message);
    void onClipPlayerMessage(const VstMessage& message);
    void onDumpSlicesToClip(const VstMessage& message);
    void setPresetEdited();
    void tellDependents(int32_t message);
    // Every container whose parameters follow sample rate and tempo, FX modules included.
    template <typename Visit>
    void forEachParameter(Visit&& visit);
    // The run loop the timer ticks on: an open editor's frame, else the host context's, the
    // component handler's or the module's; null when the host offers none.
    vst3::IPtr<vst3::Linux::IRunLoop> findRunLoop() const;
    void retargetTimer();
    // The timer's work: the poll, the stall flag and the deferred updates (host's UI thread only).
    void tick();
    // Once the start-up scan ended: selects the current preset in the presets list.
    void takeStartupScan();
    // Runs a tick that the timer's own thread left due, when called on the host's UI thread
    // outside any edit or restart scope.
    void catchUpTick();
    // A message or an edit came: the poll runs at kTimerInterval again (at once on the UI
    // thread, else from the next tick on).
    void noteActivity();
    // After a tick: slows the poll once nothing came for kQuietTicksBeforeIdle ticks while the
    // engine was silent.
    void pacePoll();
    // Voices play or the output still sounds (effect tails).
    bool engineSounds() const;
    bool onUIThread() const
    {
        return uiThread_.load(std::memory_order_relaxed) == std::this_thread::get_id();
    }

    // Edits.
    void forwardLinkedGesture(ParamID id, int step, double value);
    ParamID hostIdFor(ParamID id);
    void gesture(ParamID id, double value);
    vst3::tresult beginEditGuarded(ParamID id);
    vst3::tresult performEditGuarded(ParamID id, vst3::ParamValue value);
    vst3::tresult endEditGuarded(ParamID id);
    void dropOpenEdit();
    // The slot clip whose content an edit of `id` changes: a MIDI clip slot's parameters but its
    // Offset (index 12), and every arp clip slot parameter; null for any other id.
    ControllerClipBase* clipEditedBySlotParam(ParamID id) const;
    void applyCouplings(ParamID id, double value);
    vst3::Parameter* findFXTemplateParameter(ParamID id, int32_t templ);
    vst3::Parameter* findFXRackParameter(int32_t rack, int32_t slot, ParamID id);
    int32_t oscillatorType(int32_t osc);
    // The rack of an index, the effect at a rack's position; null outside them.
    ControllerFXRack* rackAt(int32_t rack);
    const ControllerFXRack::Slot* slotAt(int32_t rack, int32_t position);

    // File selector results.
    void importAudioToWavetable(int32_t kind, const std::string& path);
    void askFrameSizeAndImport(const std::string& path);
    // The wavetable editor's focused oscillator (0 to 2), or -1 without that parameter.
    int32_t wavetableEditorFocusOsc();
    // A chosen presets folder that holds the content becomes the preference: the lists rescan,
    // the sound starts from the init preset and the editors open again. Another choice leaves
    // the preference as it was; the editors open again saying what is wrong with it.
    void relocatePresetsFolder(const std::string& folder);
    void reopenEditors();
    // Makes a start folder inside the presets folder when it is missing (never one outside it).
    static void makeStartFolder(const std::string& start);
    // A save selector of its own for an export; `write` gets the chosen path.
    void runExportSelector(vgui::CFrame* frame, const char* title, const vgui::CFileExtension& extension,
                           const std::string& defaultName, const std::string& startFolder,
                           FileSelectorCallback write);
    bool exportWavetable(int32_t action, int32_t osc, const WavetableFrameSelection* selection,
                         const std::string& path);
    bool exportSample(int32_t osc, const PublishedSample& data, const std::vector<double>& markers,
                      const std::string& path);
    // Where a content list's selectors start: the folder last chosen for its class, else the
    // list's "User" folder below the presets folder.
    std::string startFolderFor(const MenuData& menu) const;

    // Whether a parameter takes part in a general unlock.
    static bool keepsLockOnClear(ParamID id);
    // MIDI learn: the learnt parameters follow their controller's 16 channel parameters.
    void followMidiController(ParamID id, int32_t controller, bool follow);
    void forwardMidiController(vst3::Parameter& source, int32_t controller);
    // Oscillator type changes.
    void setUnisonMaximum(int32_t osc, int32_t maximum);
    int32_t destinationIndexOf(ParamID id) const;
    void resetToDefault(ParamID id);

    // Writes the body as a container file of the type, alerting when that fails.
    bool writeTypedFile(nlohmann::json& body, const std::string& path, const char* fileType);
    void saveSlotClip(ControllerClipBase* clip, const char* path, const char* fileType);
    template <class Bank>
    void saveBank(Bank& bank, const char* path, const char* fileType);

    // Documents.
    void announcePresetName();
    void setPresetEditedFlag(bool edited);
    // Whether macro i is written to a document: used by a slot of the processor's source tables,
    // or (without them) renamed or given a default.
    bool isMacroWritten(int32_t macro);
    void writeTemplateBlocks(nlohmann::json& out);
    void readTemplateBlocks(const nlohmann::json& document, bool defaultPreset);
    void resetTemplateParameters();
    void applyLocksAndLinks(const nlohmann::json& document);
    void applyComponentModules(const nlohmann::json& document, bool fromState);
    void applyOscillatorTypeModules(const nlohmann::json& document, bool fromState);
    void applyScale(const nlohmann::json& document);
    // The clips of the clip player's and the arpeggiator's slots from a component document, or
    // emptied when it has no clip player or arpeggiator; the active clip list; the span-keyboard
    // clip. A locked clip player or arpeggiator keeps its clips.
    void readComponentClips(const nlohmann::json& document);
    void applyProgramChange(int32_t program);
    // Whether the component load under way keeps the parameter (MTS-ESP for a preset, the
    // synthesizer settings in the effect variant).
    bool isKeptByLoad(ParamID id);
    // The plain value of a parameter; 0 when there is none.
    double plainValueOf(ParamID id);
    // A saved preset's tags: the processor state's own, then "Preview" and "KB-Span" when the
    // preview clip and the selected clip's span-keyboard mode are set.
    nlohmann::json collectPresetTags(const nlohmann::json& state);
    // Shows the "Are You Sure?" question in the open editors; OK runs `replace`, and loads wait
    // until it is answered or every editor that held it is gone. Without an editor to show it
    // the question is logged with `what` (the sound that would have loaded) and false comes
    // back: nothing waits and nothing changes.
    bool askBeforeReplacingSound(const std::string& what, std::function<void()> replace);
    // The presets list follows a loaded preset: its file selected, or the list told it changed.
    void selectPresetInList(const std::string& path, bool select);
    // The note or controller number the preferences give a rocker (-1 none), and the first
    // rocker of a number, or -1.
    static int32_t rockerNumber(int32_t rocker);
    static int32_t rockerForNumber(int32_t number);
    // A controller value for a rocker when the preference enables them: a value of 64 or more
    // presses the rocker (browsing once per press), less releases it. False when no rocker has
    // that controller.
    bool applyRockerController(int32_t controller, double value);
    // The editor's page 1 gives way to page 0 when a whole sound is replaced.
    void leaveSecondEditorPage();
    // With "Preview Preset on Load" on and the clip player locked: the preset's clip of the
    // preview slot, with its parameters, name and view, replaces the clip clipboard.
    void takePreviewClip(const nlohmann::json& document);
    // A document's clip bank display names and the names and views of the slots' clips, for the
    // clip player and the arpeggiator that are not locked.
    void readClipBanks(const nlohmann::json& document);
    // The clip slot selections and the lasso follow the parameters of the current clips.
    void followCurrentClips();
    // Locks the modules a hybrid takes from source 0 to 2 (the effects those of the racks now).
    void lockHybridGroup(int32_t source);
    void forEachDocumentParameter(const std::function<void(NorvaParameter&)>& visit);

    struct ModuleLocks
    {
        std::array<bool, 5> oscillators{};
        std::array<bool, 2> voiceFilters{};
        std::array<bool, 10> lfos{};
        bool modMatrix = false;
        bool clipPlayer = false;
        bool arp = false;
        bool pitchQuantizer = false;
    };

    ControllerContext context_;
    PresetBrowserState presetBrowserState_;
    std::shared_ptr<PresetPackAuthoringContext> packAuthoringContext_;
    ModuleLocks locks_;
    RestartComponentScope* restartScope_ = nullptr;
    MessagePeer messagePeer_;
    KeptAddress<const NorvaDSPSharedData> sharedData_{AddressKind::SharedData};
    vst3::ParameterContainer privateParams_;
    std::array<vst3::ParameterContainer, kNumOscTypeBlocks> oscTypeParams_;
    std::vector<ParamID> beingEdited_;
    std::array<int32_t, 3> oscTypes_{};
    int32_t modMatrixChangeCount_ = 0;
    MidiOutputDisplayData midiOutputDisplayData_;
    std::unique_ptr<DSPMessageSender> sender_;
    std::array<std::unique_ptr<ControllerFXRack>, kNumRacks> racks_;
    vst3::ParameterContainer uiParams_;
    vst3::NoteExpressionTypeContainer noteExpressionTypes_;
    vst3::RangeNoteExpressionType* exprY_ = nullptr;
    bool hostIsLive_ = false;
    bool hostIsBitwig_ = false;
    bool presetEdited_ = false;
    bool editorOpen_ = false;
    bool mpeEnabled_ = false;
    bool initialized_ = false;
    int8_t bankSelectValue_ = 0;
    double lastSampleRate_ = 0.0;
    double lastTempo_ = 0.0;
    std::array<bool, kNumRockers> rockerStates_{};
    UndoManager undoManager_;
    ParamEditAction* currentEdit_ = nullptr;
    vst3::IPtr<vst3::Timer> timer_;
    // The thread the host initialised us on: its UI thread, the only one that calls the host.
    std::atomic<std::thread::id> uiThread_{};
    std::atomic<bool> tickDue_{false};
    // A message or an edit since the last tick.
    std::atomic<bool> activity_{false};
    int32_t quietTicks_ = 0;
    bool ticking_ = false;  // a tick runs on the UI thread
    vst3::IPtr<vst3::Linux::IRunLoop> editorRunLoop_;
    // The file selector of the current request and what it needs when it ends.
    vgui::SharedPointer<vgui::CNewFileSelector> fileSelector_;
    vgui::SharedPointer<ForwardingDelegate> fileSelectorDelegate_;
    int32_t fileSelectorKind_ = kSelectorNone;
    vgui::SharedPointer<vgui::CFrame> fileSelectorFrame_;
    int32_t fileSelectorTarget_ = -1;
    std::function<void(vgui::CNewFileSelector*)> configureFileSelector_;
    vst3::IPtr<MenuData> fileSelectorMenu_;
    FileSelectorCallback fileSelectorCallback_;
    // The folder last chosen by a load or save selector, per class of content list.
    std::unordered_map<std::type_index, std::string> lastFolderByMenuType_;
    std::string lastMidiSavePath_;  // as the user typed it
    // The folders of the last wavetable and sample exports, with their trailing separator.
    std::string wavetableSaveFolder_;
    std::string sampleSaveFolder_;
    // Held by the export selectors' callbacks: gone with the controller.
    std::shared_ptr<NorvaController*> selfToken_ = std::make_shared<NorvaController*>(this);
    std::shared_ptr<MissingFilesContext> missingFilesContext_;
    vgui::SharedPointer<vgui::CNewFileSelector> exportSelector_;
    // The current preset file; empty when none.
    std::string selectedPresetPath_;
    // The presets list's first scan, made on a worker when the controller is built; the timer
    // takes its end.
    std::future<void> startupScan_;
    std::vector<vst3::Parameter*> watched_;
    std::vector<vst3::IDependent*> dependents_;
    std::vector<std::string> programEntries_;
    std::function<void()> revertAction_;
    bool loading_ = false;
    // The pending "Are You Sure?" question; its copies in the editors own it.
    struct PendingLoadQuestion
    {};
    std::weak_ptr<PendingLoadQuestion> pendingLoadQuestion_;
    struct LoadKeeps
    {
        bool mtsesp = false;
        bool synthSettings = false;
    } loadKeeps_;
    bool defaultPresetDocument_ = false;
    // The controller part of the last host state, applied again after a processor state until
    // the next edit, load or getState.
    std::unique_ptr<nlohmann::json> restoredControllerState_;
    std::array<std::vector<ParamID>, kNumLearnableControllers> midiFollowers_;
    std::vector<ParamID> modDestinationIDs_;
    std::vector<IDialogPresenter*> dialogPresenters_;
    std::vector<IControllerEditor*> editors_;
    // The last folder chosen to locate the presets folder that could not serve as one.
    std::string refusedPresetsFolder_;
    bool presetEditedAtLastInput_ = false;
    vst3::IPtr<ControllerMidiClipBank> midiClipBank_;
    vst3::IPtr<ControllerArpClipBank> arpClipBank_;
    vst3::IPtr<ControllerMidiClip> recordingClip_;
    int32_t spanKeyboardClip_ = -1;
    ClipboardMidiClip clipboardClip_;
    vst3::IPtr<ControllerLFOPointModAssignments> lfoPointMods_;
};
