// The controller's construction, lifecycle and parameter registration.
#include "source/Controller/NorvaController.h"

#include "sdk/vst3/ivsthostapplication.h"
#include "sdk/vst3/stringconvert.h"
#include "sdk/vst3/updatehandler.h"
#include "source/Controller/LinkedParamTable.h"
#include "source/Controller/RestartComponentScope.h"
#include "source/Core/Files/Files.h"
#include "source/Parameters/FXParameterDefinitions.h"
#include "source/DSP/Modulation/EnvState.h"
#include "source/DSP/MidiProcessors/PitchQuantizer.h"
#include "source/DSP/MidiProcessors/ScaleTable.h"
#include "source/DSP/Modulation/LFOState.h"
#include "source/DSP/Modulation/ModMatrix.h"
#include "source/DSP/Modulation/ModSlot.h"
#include "source/DSP/Oscillators/OscState.h"
#include "source/DSP/NorvaDSP.h"
#include "source/Parameters/Definitions/GlobalParams.h"
#include "source/Parameters/Definitions/MidiProcessorParams.h"
#include "source/Parameters/ParamIds.h"
#include "source/Parameters/Definitions/RoutingParams.h"
#include "source/Parameters/Definitions/UITemplateParams.h"
#include "source/Parameters/Definitions/VoicePanelParams.h"
#include "source/Parameters/MidiParameters.h"
#include "source/Parameters/NorvaParameter.h"
#include "source/Parameters/OscillatorParameters.h"
#include "source/Parameters/ProxyParameter.h"
#include "source/Parameters/ScaledParameter.h"
#include "source/Modules/Wavetable/MultiSampleOscState.h"
#include "source/Modules/Wavetable/NoiseOscState.h"
#include "source/Modules/Wavetable/SubOscState.h"
#include "source/Modules/Wavetable/GranularOscState.h"
#include "source/Modules/Wavetable/SampleOscState.h"
#include "source/Modules/Wavetable/SpectralOscState.h"
#include "source/Modules/Wavetable/WTOscState.h"

#include <algorithm>
#include <cstring>
#include <string_view>

using namespace vst3;

namespace {

constexpr const char* kOscNames[NorvaController::kNumOscillators] = {"A", "B", "C", "Noise", "Sub"};
// Proxies per oscillator slot: the oscillators A to C, the noise and the sub oscillator.
constexpr int32_t kOscProxyCounts[NorvaController::kNumOscillators] = {22, 22, 22, 4, 3};
// A proxy's id is this base plus 1000 per oscillator slot plus its position, so the first proxy of
// B (slot 1) is 1001033.
constexpr ParamID kOscProxyBase = 1000033;
constexpr ParamID kNoiseColorParamID = 205003000;
constexpr ParamID kNoiseColorSourceParamID = 1003009;
constexpr ParamID kOscPitchModeParamBase = 101000034;
// The index of "MIDI Params" in kUnitNames; the two have to move together.
constexpr ParamID kMidiUnitId = 29;

// The index of a name is its unit id, so the order is fixed: registerOscillator puts the proxies
// of slot 0 into unit 1, "OSC A".
constexpr const char* kUnitNames[NorvaController::kNumUnits] = {
    "Root",        "OSC A",       "OSC B",          "OSC C",      "Noise OSC",  "SUB OSC",    "Filter 1",
    "Filter 2",    "Env 1",       "Env 2",          "Env 3",      "Env 4",      "LFO 1",      "LFO 2",
    "LFO 3",       "LFO 4",       "LFO 5",          "LFO 6",      "LFO 7",      "LFO 8",      "LFO 9",
    "LFO 10",      "Mod Matrix",  "Macros",         "FX",         "FX (Bus 1)", "FX (Bus 2)", "Clip Player",
    "Arpeggiator", "MIDI Params", "Routing Matrix", "Voice Panel"};

// In the order of Prefs::Bool. The index serves both as the enum value read from the preferences
// and as the offset of the parameter id, so an inserted row shifts the ids after it.
constexpr const char* kBoolPrefNames[Prefs::kNumBools] = {"kPref_b_DefaultOverViewType",
                                                          "kPref_b_ShowHelpTips",
                                                          "kPref_b_ShowValueTips",
                                                          "kPref_b_MC_AutoRange",
                                                          "kPref_b_ClearFX_OnStop",
                                                          "kPref_b_DblClickPopText",
                                                          "kPref_b_MW_To_WTEditor",
                                                          "kPref_b_EnableMouseWheelToControls",
                                                          "kPref_b_SafePresetChanges",
                                                          "kPref_b_Do_NotNormalizeSingleCycles",
                                                          "kPref_b_MPE_EnabledByDefault",
                                                          "kPref_b_MPE_PitchBend_To_MPE_X",
                                                          "kPref_b_Expr_Y_Bidirectional",
                                                          "kPref_b_AskBeforePresetLoad",
                                                          "kPref_b_LoadMIDIMapFromPresets",
                                                          "kPref_b_DisplayHigherValuePrecision",
                                                          "kPref_b_PreviewPresetOnLoad",
                                                          "kPref_b_EnableKeyboardShortcuts",
                                                          "kPref_b_AutomaticallyCheckForUpdates",
                                                          "kPref_b_EnableHostPitchNames",
                                                          "kPref_b_DisableCALayerFLStudio",
                                                          "kPref_b_DisableDirectComposition",
                                                          "kPref_b_HideFxPluginFromFLStudio",
                                                          "kPref_b_EnableCPUGraph",
                                                          "kPref_b_UseUltraOnRender"};

// The plain default and range of one whole-number preference; steppedSpec turns them into a
// parameter description.
struct IntPrefRow
{
    const char* name;
    double defaultValue;
    double minimum;
    double maximum;
};

// Rows follow the order of Prefs::Int and also number the parameter ids, as with kBoolPrefNames.
constexpr IntPrefRow kIntPrefRows[Prefs::kNumInts] = {
    {"kPref_i_NumOutputPairs", 1, 0, 1},           {"kPref_i_SmoothRatePercent", 100, 0, 100},
    {"kPref_i_DefaultOversamplingLevel", 2, 1, 3}, {"kPref_i_DefaultZoomSize", 100, 50, 400},
    {"kPref_i_UseMIDIForRockers", 0, 0, 2},        {"kPref_i_CCForRocker1", -1, -1, 128},
    {"kPref_i_CCForRocker2", -1, -1, 128},         {"kPref_i_CCForRocker3", -1, -1, 128},
    {"kPref_i_CCForRocker4", -1, -1, 128},         {"kPref_i_CCForRocker5", -1, -1, 128},
    {"kPref_i_CCForRocker6", -1, -1, 128},         {"kPref_i_CCForRocker7", -1, -1, 128},
    {"kPref_i_CCForRocker8", -1, -1, 128},         {"kPref_i_CCForRocker9", -1, -1, 128},
    {"kPref_i_CCForRocker10", -1, -1, 128},        {"kPref_i_DontLoadSpecialTuning", 0, 0, 1},
    {"kPref_i_PresetPreviewDefaultClip", 0, 0, 2},
};

// Template numbers of the oscillator-type templates, by type block (wavetable, multisample,
// sample, granular, spectral).
constexpr int32_t kOscTypeTemplates[5] = {67, 48, 58, 31, 60};
// Unlike the type templates above, this one is created for all five oscillator slots, noise and
// sub included.
constexpr int32_t kOscTemplate = 50;
// Position of the 2D/3D overview switch within the wavetable template, from which paramIDOfIndex
// works out the id per oscillator.
constexpr int32_t kWTOscOverviewIndex = 3;

// Describes a parameter with one step per whole number. Default 2 in the range 1 to 3 gives 2
// steps and a normalized default of 0.5. An empty range gives 0 instead of dividing by zero.
ModuleParamSpec steppedSpec(double defaultValue, double minimum, double maximum)
{
    ModuleParamSpec spec;
    spec.minValue = minimum;
    spec.maxValue = maximum;
    spec.steps = static_cast<int32_t>(maximum - minimum);
    spec.mapping = kMappingPower;
    spec.defaultPlain = defaultValue;
    spec.defaultNormalized = maximum > minimum ? (defaultValue - minimum) / (maximum - minimum) : 0.0;
    return spec;
}

bool startsWith(const std::string& text, std::string_view prefix)
{
    // compare clips the count to the text's length, so a text shorter than the prefix is simply
    // unequal.
    return text.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

// The controllers alive in this process, entered at the end of the constructor and taken out in
// the destructor. The list does not own them, and it has no lock of its own.
std::vector<NorvaController*>& NorvaController::liveControllers()
{
    static std::vector<NorvaController*> controllers;
    return controllers;
}

// Builds what exists without a host: clip banks, placeholder racks, preset texts and the undo
// hook. Parameters are not registered until initialize, so nothing here may look one up.
NorvaController::NorvaController(bool isFX)
    : context_(isFX), messagePeer_(static_cast<IConnectionPoint*>(this)),
      sender_(std::make_unique<DSPMessageSender>(this))
{
    midiClipBank_ = IPtr<ControllerMidiClipBank>::adopt(new ControllerMidiClipBank);
    arpClipBank_ = IPtr<ControllerArpClipBank>::adopt(new ControllerArpClipBank);
    // Recorded edits reach the processor's recording clip, so that earlier passes sound again;
    // a recording into an empty lane starts from the recorded slot's lane.
    recordingClip_ =
        IPtr<ControllerMidiClip>::adopt(new ControllerMidiClip(ControllerMidiClip::kRecordingSlot));
    recordingClip_->setLinks(this, sender_.get());
    recordingClip_->owner = midiClipBank_.get();
    for (int32_t slot = 0; slot < ControllerMidiClipBank::kNumSlots; ++slot) {
        midiClipBank_->clip(slot)->setLinks(this, sender_.get());
        arpClipBank_->clip(slot)->setLinks(this, sender_.get());
    }
    // Placeholders with index -1 and no links keep racks_ free of null pointers, so code may loop
    // over it before initialize and after terminate. initialize puts the working racks in their
    // place.
    for (int32_t rack = 0; rack < kNumRacks; ++rack)
        racks_[static_cast<size_t>(rack)] = std::make_unique<ControllerFXRack>(-1, nullptr, nullptr);
    Prefs& prefs = Prefs::instance();
    ScaleTable::instance().load(prefs.getString(Prefs::Text::NorvaPresetsPath).c_str());
    prefs.addListener(this);
    // Called once by hand so that the current preferences are applied now and not just at their
    // next change.
    prefsChanged(prefs);
    if (prefs.isPresetsFolderValid())
        context_.presetManager->setDatabasePath(
            PresetManager::databasePathForContent(prefs.getString(Prefs::Text::NorvaPresetsPath)));
    context_.presetName->setTextAndNotify(" - Init - ");
    context_.presetAuthor->setTextAndNotify(prefs.getString(Prefs::Text::DefaultAuthor));
    context_.presetAuthorLocked = false;
    context_.presetDescription->setTextAndNotify("");
    // The hook notes the edited flag at the moment it is called. The function it returns puts that
    // value back and tells the dependents only if the flag really differs.
    undoManager_.setUndoHook([this]() -> std::function<void()> {
        const bool snapshot = presetEdited_;
        return [this, snapshot] {
            if (presetEdited_ != snapshot) {
                presetEdited_ = snapshot;
                tellDependents(kPresetEditedChanged);
            }
        };
    });
    liveControllers().push_back(this);
    // The preset scan can be long, so it runs on a worker, without a menu to fill and with
    // deferred notification. The future is kept because one returned by std::async and then
    // discarded would block here until the scan is done.
    if (prefs.isPresetsFolderValid() && isDirectory(context_.fileMenus.presets->getRootPath())) {
        startupScan_ = std::async(std::launch::async,
                                  [menu = context_.fileMenus.presets] { menu->refresh(nullptr, true); });
    }
}

// Cuts the ways back into this object first (dialogs, timer, preferences, the live list) and then
// tears down the parameters. The order matters because a callback arriving later would meet
// members already released.
NorvaController::~NorvaController()
{
    selfToken_.reset();
    if (exportSelector_)
        exportSelector_->cancel();
    if (timer_)
        timer_->stop();
    // A dialog still open ends with nobody to tell.
    if (fileSelectorDelegate_)
        fileSelectorDelegate_->clearTarget();
    if (fileSelector_)
        fileSelector_->cancel();
    Prefs::instance().removeListener(this);
    auto& live = liveControllers();
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
    // The linked values are shared by the controllers of the process, so they are dropped with the
    // last one.
    if (live.empty())
        LinkedParamTable::instance().reset();
    // Covers a host that releases the controller without calling terminate, and an initialize that
    // failed halfway.
    if (initialized_)
        terminate();
    dropOpenEdit();
    // The worker may still be scanning; its end is awaited before the members go.
    if (startupScan_.valid())
        startupScan_.wait();
}

// Compares names by content. With askBaseClass the base classes count too, from a hand-kept list
// that has to follow the inheritance; null matches nothing.
bool NorvaController::isTypeOf(const char* className, bool askBaseClass)
{
    if (!className)
        return false;
    if (std::strcmp(className, "NorvaController") == 0)
        return true;
    if (!askBaseClass)
        return false;
    for (const char* base : {"EditControllerEx1", "EditController", "ComponentBase", "FObject"})
        if (std::strcmp(className, base) == 0)
            return true;
    return false;
}

// Answers the interfaces this class adds and leaves the others to the base. Each cast is needed
// because an interface base has its own address inside the object, so returning plain `this` as
// void* would hand out the wrong pointer.
void* NorvaController::findInterface(const char* iid)
{
    if (IMidiMapping::iid.equals(iid))
        return static_cast<IMidiMapping*>(this);
    if (INoteExpressionController::iid.equals(iid))
        return static_cast<INoteExpressionController*>(this);
    if (INoteExpressionPhysicalUIMapping::iid.equals(iid))
        return static_cast<INoteExpressionPhysicalUIMapping*>(this);
    if (INorvaMegatest::iid.equals(iid))
        return static_cast<INorvaMegatest*>(this);
    return EditControllerEx1::findInterface(iid);
}

// Null and repeated entries are ignored, so a dependent hears each message once however often it
// was added. One removeDependent therefore undoes several adds.
void NorvaController::addDependent(IDependent* dependent)
{
    if (dependent && std::find(dependents_.begin(), dependents_.end(), dependent) == dependents_.end())
        dependents_.push_back(dependent);
}

void NorvaController::removeDependent(IDependent* dependent)
{
    dependents_.erase(std::remove(dependents_.begin(), dependents_.end(), dependent), dependents_.end());
}

void NorvaController::tellDependents(int32_t message)
{
    // Works on a copy, so a dependent may add or remove entries from within update. One removed
    // during the pass is still called in that pass and has to stay alive until it ends.
    const auto copy = dependents_;
    for (IDependent* dependent : copy)
        dependent->update(static_cast<IEditController*>(this), message);
}

// --- initialize ----------------------------------------------------------------------------------

tresult NorvaController::initialize(FUnknown* context)
{
    // Exceptions must not cross the plug-in boundary into the host, so a throw becomes a failure
    // result.
    try {
        // A second call without a terminate in between is refused before it can register the
        // parameters twice.
        if (initialized_ || EditControllerEx1::initialize(context) != kResultOk)
            return kResultFalse;
        // Set before the registration starts, so that after a throw further down the destructor
        // still calls terminate to clean up.
        initialized_ = true;
        // Deferred change messages are delivered on the thread the host initialises us on.
        UpdateHandler::instance().bindMainThread();
        uiThread_.store(std::this_thread::get_id());
        // Has to come before applySwingRangeForHost, which reads the host name found here.
        detectHost(context);
        NorvaDSP::createParams(0, &parameters, &privateParams_);
        applySwingRangeForHost();
        for (int32_t osc = 0; osc < kNumOscillators; ++osc)
            registerOscillator(osc);
        // The working racks have to be in place before registerModules, which lets each rack name
        // its proxies among the parameters.
        for (int32_t rack = 0; rack < kNumRacks; ++rack)
            racks_[static_cast<size_t>(rack)] = std::make_unique<ControllerFXRack>(rack, this, sender_.get());
        registerModules();
        registerUnits();
        registerProgramList();
        loadProgramEntries();
        registerTemplateParameters();
        registerPreferenceParameters();
        // The effect variant shares this code with the instrument; these two interface parameters
        // switch the templates to it.
        if (isEffect()) {
            if (Parameter* variant = uiParams_.getParameter(kEffectVariantParamID))
                variant->setNormalized(1.0);
            if (Parameter* synthUI = uiParams_.getParameter(kSynthUIVariantParamID))
                synthUI->setNormalized(synthUI->toNormalized(2.0));
        }
        registerMidiParameters();
        registerNoteExpressionTypes();
        // Only parameters that ask for it are watched. The MIDI and program parameters are already
        // watched by now, and dependOn skips those.
        for (Parameter* parameter : parameters.parameters()) {
            auto* norva = dynamic_cast<NorvaParameter*>(parameter);
            if (norva && norva->getNotifiesController())
                dependOn(norva);
        }
        for (ParameterContainer& block : oscTypeParams_)
            for (Parameter* parameter : block.parameters()) {
                auto* norva = dynamic_cast<NorvaParameter*>(parameter);
                if (norva && norva->getNotifiesController())
                    dependOn(norva);
            }
        // The preference holds percent and the parameter a factor, so 100 becomes 1.0.
        if (Parameter* zoom = uiParams_.getParameter(kZoomParamID))
            zoom->setNormalized(
                zoom->toNormalized(Prefs::instance().getInt(Prefs::Int::DefaultZoom) / 100.0));
        // Comes after the values set above, so a linked value wins over a default or a preference.
        applyLinkedValues();
        lfoPointMods_ = IPtr<ControllerLFOPointModAssignments>::adopt(
            new ControllerLFOPointModAssignments(this, sender_.get()));
        lfoPointMods_->watchModSlots();
        followCurrentClips();
        // Stays last because earlier steps still edit single infos, such as the swing range and
        // the default of the wavetable overview.
        shareParameterInfos();
        return kResultOk;
    } catch (...) {
        return kResultFalse;
    }
}

// Fills the host name and wrapper kind in the context and the flags for particular hosts. A
// context that is no host application leaves them all as they were.
void NorvaController::detectHost(FUnknown* context)
{
    // adopt takes over the reference that the query returned, without counting it a second time.
    auto host = IPtr<IHostApplication>::adopt(queryAs<IHostApplication>(context));
    if (!host)
        return;
    String128 name{};
    if (host->getName(name) == kResultOk) {
        const std::string utf8 = utf16ToUtf8(name, 128);
        context_.hostName = utf8.substr(0, utf8CutLength(utf8, 256));
    }
    context_.wrapperKind = detectPluginWrapperType(context);
    const std::string& hostName = context_.hostName;
    // Prefix tests, so a host name that goes on with an edition or number still matches.
    hostIsLive_ = startsWith(hostName, "Live") || startsWith(hostName, "Ableton");
    hostIsBitwig_ = startsWith(hostName, "Bitwig");
}

// Gives the swing parameter a symmetric range that depends on the host: Cubase gets -225 to 225,
// Renoise -112.5 to 112.5. A host outside the table keeps the range the parameter was created
// with. The match is case-sensitive, and the first matching row wins.
void NorvaController::applySwingRangeForHost()
{
    auto* swing = dynamic_cast<ScaledParameter*>(parameters.getParameter(kSwingParamID));
    if (!swing)
        return;
    // One host-name prefix and the largest swing in either direction.
    struct HostRange
    {
        std::string_view prefix;
        double range;
    };
    static constexpr HostRange kRanges[] = {
        {"Bitwig", 150.0}, {"Fruity", 150.0},   {"com.image-line.flstudio", 150.0},
        {"Reaper", 150.0}, {"Waveform", 150.0}, {"Cubase", 225.0},
        {"Nuendo", 225.0}, {"Renoise", 112.5},  {"com.renoise.pluginserver", 112.5},
    };
    for (const HostRange& row : kRanges) {
        if (startsWith(context_.hostName, row.prefix)) {
            swing->setMin(-row.range);
            swing->setMax(row.range);
            return;
        }
    }
}

// Registers one oscillator slot: 0 to 2 are A to C, 3 is noise and 4 is sub. A to C get a
// parameter set in each of the five type blocks, whichever type is selected, so a change of type
// needs no new registration.
void NorvaController::registerOscillator(int32_t osc)
{
    OscState::createParams(osc, isEffect(), &parameters, &privateParams_);
    if (osc < 3) {
        // Ids of neighbouring slots lie 1000 apart. dependOn ignores null, so a parameter that is
        // not found does no harm.
        dependOn(privateParams_.getParameter(kOscTypeParamBase + static_cast<ParamID>(osc) * 1000));
        dependOn(privateParams_.getParameter(kOscPitchModeParamBase + static_cast<ParamID>(osc) * 1000));
    }
    for (int32_t j = 0; j < kOscProxyCounts[osc]; ++j) {
        // The number in the title starts at 34 while the id offset starts at 33: slot 0, position
        // 0 is "A Param34" with id 1000033.
        const std::string title = std::string(kOscNames[osc]) + " Param" + std::to_string(j + 34);
        const ParamID id = kOscProxyBase + static_cast<ParamID>(osc) * 1000 + static_cast<ParamID>(j);
        parameters.addParameter(new ProxyParameter(title, id, osc + 1, ParameterInfo::kCanAutomate));
    }
    // The type blocks.
    if (osc < 3) {
        // Blocks 0 to 4 are shared by A to C, one block per type; block 5 belongs to the noise and
        // block 6 to the sub oscillator.
        WTOscState::createParams(osc, &oscTypeParams_[0]);
        MultiSampleOscState::createParams(osc, &oscTypeParams_[1]);
        SampleOscState::createParams(osc, &oscTypeParams_[2]);
        GranularOscState::createParams(osc, &oscTypeParams_[3]);
        SpectralOscState::createParams(osc, &oscTypeParams_[4]);
    } else if (osc == 3)
        registerNoiseOscillator();
    else
        SubOscState::createParams(osc, &oscTypeParams_[6]);
    if (osc < 3) {
        for (int32_t block = 0; block < 5; ++block) {
            // The order of kOscTypeTemplates has to match the block order above, or a type would
            // get another type's interface parameters.
            const UITemplateParams* templ = getUITemplateParams(kOscTypeTemplates[block]);
            createTemplateParameters(&oscTypeParams_[static_cast<size_t>(block)], templ, osc);
        }
        const UITemplateParams* wtTemplate = getUITemplateParams(kOscTypeTemplates[0]);
        if (wtTemplate) {
            const bool overview3D = Prefs::instance().getBool(Prefs::Bool::DefaultOverviewTypeIs3D);
            if (Parameter* overview =
                    oscTypeParams_[0].getParameter(wtTemplate->paramIDOfIndex(kWTOscOverviewIndex, osc))) {
                // The default is changed along with the value, so resetting the control returns to
                // the view chosen in the preferences.
                overview->getInfo().defaultNormalizedValue = overview3D ? 1.0 : 0.0;
                overview->setNormalized(overview3D ? 1.0 : 0.0);
            }
        }
    }
    createTemplateParameters(&uiParams_, getUITemplateParams(kOscTemplate), osc);
}

// Called from registerOscillator after OscState::createParams for the slot, because the colour
// source is looked up in `parameters`.
void NorvaController::registerNoiseOscillator()
{
    NoiseOscState::createParams(3, &oscTypeParams_[5]);
    // The colour reads in semitones while the noise slot's colour source is fully on.
    if (auto* color = dynamic_cast<NoiseColorParameter*>(oscTypeParams_[5].getParameter(kNoiseColorParamID)))
        color->bindColorSource(parameters.getParameter(kNoiseColorSourceParamID));
}

// Registers everything outside the oscillators, module by module. Most calls take both containers:
// `parameters`, which the host sees, and privateParams_, which the controller handles itself.
void NorvaController::registerModules()
{
    defineVoiceFilterParameters(&parameters, &privateParams_, tuningReference());
    for (int32_t i = 0; i < NorvaDSP::kNumEnvelopes; ++i)
        EnvState::createParams(i, &parameters, &privateParams_);
    for (int32_t i = 0; i < NorvaDSP::kNumLFOs; ++i)
        LFOState::createParams(i, &parameters, &privateParams_);
    for (int32_t i = 0; i < ModMatrix::kNumSlots; ++i)
        ModSlot::createParams(i, &parameters, &privateParams_);
    for (int32_t i = 0; i < kNumMacros; ++i)
        createMacroParams(i, &parameters);
    for (int32_t i = 0; i < kNumLFOPointModBuses; ++i)
        createLFOBusParams(i, &privateParams_);
    for (int32_t i = 0; i < kNumRoutingSlots; ++i)
        createRoutingParams(i, &parameters, &privateParams_, isEffect());
    createVoiceParams(&parameters, &privateParams_);
    createRetriggerParams(&privateParams_);
    // Needs the racks linked to this controller; initialize creates them just before this method
    // runs.
    for (auto& rack : racks_)
        rack->nameProxyParameters(parameters);
    defineClipPlayerParameters(&parameters, &privateParams_);
    for (int32_t slot = 0; slot < kNumClipSlots; ++slot)
        defineClipSlotParameters(slot, &parameters, &privateParams_);
    defineArpParameters(&parameters, &privateParams_);
    for (int32_t slot = 0; slot < kNumClipSlots; ++slot)
        defineArpClipParameters(slot, &parameters, &privateParams_);
    PitchQuantizer::createParams(0, &parameters, &privateParams_);
}

// Unit 0 is the root and the only one with a program list; the others hang directly below it.
// Their ids are the indices of kUnitNames.
void NorvaController::registerUnits()
{
    addUnit(new Unit(kUnitNames[0], kRootUnitId, kNoParentUnitId, kProgramListId));
    for (int32_t id = 1; id < kNumUnits; ++id)
        addUnit(new Unit(kUnitNames[id], id, kRootUnitId, kNoProgramListId));
}

// Makes the bank with program names counted from 1, so the first is "Prog 1". The list's own
// parameter is registered and watched, which is how a program change reaches the controller.
void NorvaController::registerProgramList()
{
    auto* list = new ProgramListWithPitchNames("Bank", kProgramListId, kRootUnitId);
    for (int32_t i = 1; i <= kNumPrograms; ++i)
        list->addProgram("Prog " + std::to_string(i));
    addProgramList(list);
    Parameter* program = parameters.addParameter(list->getParameter());
    dependOn(program);
}

void NorvaController::registerTemplateParameters()
{
    for (int32_t n = 0; n < kNumUITemplates; ++n) {
        const UITemplateParams* templ = getUITemplateParams(n);
        // Template numbers may have gaps; a number without a template is skipped.
        if (!templ)
            continue;
        if (!templ->isModuleTemplate()) {
            createTemplateParameters(&uiParams_, templ, 0);
            continue;
        }
        // Templates 2 and 42 exist 12 times and 44 exists 64 times. Another module template gets
        // no instance here; registerOscillator creates the oscillator ones itself.
        const int32_t instances = n == 2 || n == 42 ? 12 : n == 44 ? 64 : 0;
        for (int32_t instance = 0; instance < instances; ++instance)
            createTemplateParameters(&uiParams_, templ, instance);
    }
}

// Mirrors the preferences as hidden, read-only parameters, so the interface can bind controls to
// them like to any other parameter.
void NorvaController::registerPreferenceParameters()
{
    constexpr int32_t kPrefFlags = ParameterInfo::kIsReadOnly | ParameterInfo::kIsHidden;
    Prefs& prefs = Prefs::instance();
    for (size_t n = 0; n < Prefs::kNumBools; ++n) {
        auto* parameter = new ScaledParameter(kBoolPrefNames[n], kBoolPrefParamBase + static_cast<ParamID>(n),
                                              steppedSpec(0, 0, 1), {}, 0, kPrefFlags);
        // The value is set before dependOn, so this first value does not come back to the
        // controller as a change.
        parameter->setNormalized(prefs.getBool(static_cast<Prefs::Bool>(n)) ? 1.0 : 0.0);
        dependOn(uiParams_.addParameter(parameter));
    }
    for (size_t n = 0; n < Prefs::kNumInts; ++n) {
        const IntPrefRow& row = kIntPrefRows[n];
        auto* parameter =
            new ScaledParameter(row.name, kIntPrefParamBase + static_cast<ParamID>(n),
                                steppedSpec(row.defaultValue, row.minimum, row.maximum), {}, 0, kPrefFlags);
        // Whole-number preferences are stored as plain values and have to be converted to the 0 to
        // 1 scale of the row's range.
        parameter->setNormalized(parameter->toNormalized(prefs.getInt(static_cast<Prefs::Int>(n))));
        dependOn(uiParams_.addParameter(parameter));
    }
}

// Lets the parameters of all four groups share their infos. Whatever edits a single parameter's
// info has to run before this.
void NorvaController::shareParameterInfos()
{
    const auto share = [](const ParameterContainer& container) {
        for (Parameter* parameter : container.parameters())
            parameter->shareInfo();
    };
    share(parameters);
    share(privateParams_);
    share(uiParams_);
    for (const ParameterContainer& block : oscTypeParams_)
        share(block);
}

// Registers pitch bend, aftertouch and 128 controllers for each of 16 channels, 16 x 130 = 2,080
// parameters, and then the two wheel proxies. The ids come from makeMidiControllerParamID, with
// 128 for aftertouch and 129 for pitch bend following the controllers 0 to 127.
void NorvaController::registerMidiParameters()
{
    // The 14-bit range of MIDI pitch bend, with the centre at 8192.
    ModuleParamSpec bendSpec;
    bendSpec.minValue = 0;
    bendSpec.maxValue = 16383;
    bendSpec.defaultNormalized = 0.5;
    bendSpec.defaultPlain = 8192;
    for (int32_t c = 0; c < kNumMidiChannels; ++c) {
        const std::string channel = " Chan " + std::to_string(c + 1);
        auto* bend = new MIDIPBParameter("Pitch Bend" + channel, makeMidiControllerParamID(c, 129), bendSpec);
        // Has to happen before shareInfo, while the info still belongs to this parameter alone.
        bend->getInfo().flags = 0;
        bend->setUnitID(kMidiUnitId);
        // Every instance makes these 2,080 parameters alike: their infos are shared.
        bend->shareInfo();
        dependOn(parameters.addParameter(bend));
        auto* pressure = new MIDICCParameter("Aftertouch" + channel, makeMidiControllerParamID(c, 128));
        pressure->shareInfo();
        dependOn(parameters.addParameter(pressure));
        for (int32_t k = 0; k < 128; ++k) {
            auto* cc =
                new MIDICCParameter("CC" + std::to_string(k) + channel, makeMidiControllerParamID(c, k));
            cc->shareInfo();
            dependOn(parameters.addParameter(cc));
        }
    }
    const std::pair<ParamID, ParamID> proxies[] = {{kModWheelProxyParamID, kModWheelParamID},
                                                   {kPitchBendProxyParamID, kPitchBendAutoParamID}};
    const char* names[] = {"Mod Wheel Proxy", "Pitch Bend Proxy"};
    for (size_t i = 0; i < 2; ++i) {
        auto* proxy = new ProxyParameter(names[i], proxies[i].first, kMidiUnitId, 0);
        parameters.addParameter(proxy);
        // The target is looked up among the parameters registered so far; if it is not there, the
        // proxy stays without one.
        if (auto* target = dynamic_cast<NorvaParameter*>(parameters.getParameter(proxies[i].second))) {
            proxy->setTarget(target);
            proxy->updateInfo();
        }
        // Cleared after updateInfo, so the proxy ends up not automatable whatever flags that call
        // leaves behind.
        proxy->getInfo().flags &= ~ParameterInfo::kCanAutomate;
    }
}

// Declares the per-note expressions offered to the host. Tuning is tied to sideways movement and
// Expr. Y to vertical movement, which lets a host route the gestures of an MPE controller to them.
void NorvaController::registerNoteExpressionTypes()
{
    auto* volume = new NoteExpressionType(kVolumeTypeID, "Volume", "Vol", {}, -1, 1.0, 0.0, 1.0, 0, 0);
    volume->setPrecision(4);
    noteExpressionTypes_.addNoteExpressionType(volume);
    auto* exprX =
        new RangeNoteExpressionType(1, "Expr. X", "ExprX", {}, -1, 0.0, -100.0, 100.0,
                                    NoteExpressionTypeInfo::kIsBipolar | NoteExpressionTypeInfo::kIsAbsolute);
    exprX->setPrecision(0);
    noteExpressionTypes_.addNoteExpressionType(exprX);
    auto* tuning = new RangeNoteExpressionType(kTuningTypeID, "Tuning", "Tun", "semitone", -1, 0.0, -120.0,
                                               120.0, NoteExpressionTypeInfo::kIsBipolar);
    tuning->setPrecision(4);
    tuning->setPhysicalUITypeID(kPUIXMovement);
    noteExpressionTypes_.addNoteExpressionType(tuning);
    // The container keeps the type; the member is an extra pointer to it, which terminate clears
    // after emptying the container.
    exprY_ =
        new RangeNoteExpressionType(kBrightnessTypeID, "Expr. Y", "ExprY", {}, -1, 0.0, -100.0, 100.0,
                                    NoteExpressionTypeInfo::kIsBipolar | NoteExpressionTypeInfo::kIsAbsolute);
    exprY_->setPrecision(0);
    exprY_->setPhysicalUITypeID(kPUIYMovement);
    // Without the two-way preference the expression runs from 0 to 100. The flags are replaced as
    // a whole, which also takes off the bipolar one, so that range and flags agree.
    if (!Prefs::instance().getBool(Prefs::Bool::ExprYActsBiDirectional)) {
        exprY_->setRange(0.0, 100.0, 0.0);
        exprY_->getInfo().flags = NoteExpressionTypeInfo::kIsAbsolute;
    }
    noteExpressionTypes_.addNoteExpressionType(exprY_);
}

// Ties the selection objects of the context to the parameters that name the current clip;
// terminate undoes this before the parameters go.
void NorvaController::followCurrentClips()
{
    Parameter* selectedClip = getParameterObject(kSelectedClipParamID);
    Parameter* activeArpClip = getParameterObject(kActiveArpClipParamID);
    context_.clipSelection->follow(selectedClip);
    context_.arpClipSelection->follow(activeArpClip);
    context_.lassoSelection->follow(selectedClip, activeArpClip);
}

// Takes over the values linked across the instances of this process, so a new instance starts with
// what the others show. Entries that are not linked, or whose parameter this controller does not
// have, are passed over.
void NorvaController::applyLinkedValues()
{
    for (LinkedParamTable::Entry& entry : LinkedParamTable::instance().entries())
        if (entry.isLinked())
            if (Parameter* parameter = getParameterObject(entry.id))
                parameter->setNormalized(entry.load());
}

// Watches a parameter and remembers it in watched_, so that stopDependingOnAll can undo it. Null
// and already watched parameters are ignored. Use this instead of calling addDependent directly,
// or terminate would leave the link standing.
void NorvaController::dependOn(Parameter* parameter)
{
    if (!parameter || parameter->hasDependent(this))
        return;
    parameter->addDependent(this);
    watched_.push_back(parameter);
}

// Goes through plain pointers, so it has to run while the parameters still exist.
void NorvaController::stopDependingOnAll()
{
    for (Parameter* parameter : watched_)
        parameter->removeDependent(this);
    watched_.clear();
}

// --- terminate ---------------------------------------------------------------------------------

tresult NorvaController::terminate()
{
    try {
        // The timer goes first, so no tick runs on half-dismantled state.
        if (timer_) {
            timer_->stop();
            timer_.reset();
        }
        editorRunLoop_.reset();
        for (auto& followers : midiFollowers_)
            followers.clear();
        modDestinationIDs_.clear();
        // Null when initialize failed before reaching the step that creates it.
        if (lfoPointMods_)
            lfoPointMods_->stopWatching();
        lfoPointMods_.reset();
        context_.clipSelection->stopFollowing();
        context_.arpClipSelection->stopFollowing();
        context_.lassoSelection->stopFollowing();
        // Comes before the announcements below, so the controller is not itself told about
        // parameters it is taking down.
        stopDependingOnAll();
        NorvaParameter::notifyParametersDestroying(privateParams_);
        for (ParameterContainer& block : oscTypeParams_)
            NorvaParameter::notifyParametersDestroying(block);
        for (auto& rack : racks_)
            rack->clear();
        NorvaParameter::notifyParametersDestroying(uiParams_);
        noteExpressionTypes_.removeAll();
        // The type it pointed to has just been removed from the container.
        exprY_ = nullptr;
        NorvaParameter::notifyParametersDestroying(parameters);
        // Back to unlinked placeholders, so a loop over racks_ still finds valid objects.
        for (auto& rack : racks_)
            rack = std::make_unique<ControllerFXRack>(-1, nullptr, nullptr);
        beingEdited_.clear();
        dropOpenEdit();
        // Keeps the destructor from running this a second time. The base class follows last
        // because the steps above still use `parameters`.
        initialized_ = false;
        return EditControllerEx1::terminate();
    } catch (...) {
        return kResultFalse;
    }
}

// Only channel 0 of the first event input belongs to a unit, the root one, whose program list then
// applies to it. For other buses and channels unitId is left untouched.
tresult NorvaController::getUnitByBus(MediaType type, BusDirection dir, int32 busIndex, int32 channel,
                                      UnitID& unitId)
{
    if (type == kEvent && dir == kInput && busIndex == 0 && channel == 0) {
        unitId = kRootUnitId;
        return kResultOk;
    }
    return kResultFalse;
}

// --- RestartComponentScope ---------------------------------------------------------------------

RestartComponentScope::RestartComponentScope(NorvaController& owner) : controller(owner)
{
    // Only the outermost scope registers itself; a nested one leaves it in place and gathers its
    // own flags.
    if (!controller.restartScope_)
        controller.restartScope_ = this;
}

RestartComponentScope::~RestartComponentScope()
{
    // Unregistered before the host is called, so flags raised during restartComponent go straight
    // to the host and not into a scope that is ending.
    if (controller.restartScope_ == this)
        controller.restartScope_ = nullptr;
    if (flags == 0)
        return;
    // A nested scope hands its flags to the outer one, so the host gets a single restart call when
    // the outermost scope ends. Without a component handler the flags are dropped.
    if (controller.restartScope_)
        controller.restartScope_->addFlags(flags);
    else if (IComponentHandler* handler = controller.getComponentHandler())
        handler->restartComponent(flags);
}

// Use this instead of calling the handler directly: inside a scope the flags wait for the scope's
// end and are sent together, outside one they go to the host at once.
void NorvaController::raiseRestartFlags(int32_t flags)
{
    if (restartScope_) {
        restartScope_->addFlags(flags);
        return;
    }
    if (IComponentHandler* handler = getComponentHandler())
        handler->restartComponent(flags);
}
