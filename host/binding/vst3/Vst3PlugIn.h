#pragma once

// One VST3 plug-in as the host's plug-in wrapper: chooses the audio class of the module (or
// reports a shell of several), creates the component and its controller, joins them through two
// connection proxies, discovers buses and pins, switches processing, and keeps the whole state as
// a ".vstpreset" image. Parameters, programs and the editor are answered from the controller.

#include "host/binding/module/VstmaBasePlugIn.h"
#include "host/binding/vst3/ParameterIndexMap.h"

#include "sdk/vst3/funknownimpl.h"
#include "sdk/vst3/iplugview.h"
#include "sdk/vst3/ivstaudioprocessor.h"
#include "sdk/vst3/ivstcomponent.h"
#include "sdk/vst3/ivsteditcontroller.h"
#include "sdk/vst3/ivsthosthandlers.h"
#include "sdk/vst3/ivstmessage.h"
#include "sdk/vst3/ivstprocesscontext.h"
#include "sdk/vst3/ivstunitdata.h"
#include "sdk/vst3/ivstunits.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

class CMemBStream;
class CMessage;
class CVST3ConnPt;
class CVST3Host;
class CVST3Midi;
class CVST3Parms;

class CVST3PlugIn : public CVSTMABasePlugIn
{
public:
    static constexpr int32_t kUniqueId = 0x56535433;  // "VST3"
    // The platform type of the window EditOpen is given: an X11 window id.
    static constexpr const char* kPlatformType = "X11EmbedWindowID";
    static constexpr size_t kMaxStructureBytes = 16u << 20;

    explicit CVST3PlugIn(CPlugInHost* host, CVSTMADll::EntryRule rule = CVSTMADll::EntryRule::Strict);
    ~CVST3PlugIn() override;

    // Loading: true when the module is bound, also when no class was chosen (a shell module or
    // one without audio class; the category tells the cases apart).
    bool Load(const char* path, const char* classId) override;
    bool Unload() override;
    bool CanUnload() override;
    int GetKind() override { return 4; }
    int IsSynth() override { return category_ == kPlugCategSynth; }
    bool IsInstrument() override { return category_ == kPlugCategSynth; }
    int GetPlugCategory() override { return category_; }
    int32_t GetUniqueId() override { return kUniqueId; }
    bool IsOpen() override { return component_ || controller_; }
    bool IsUnicode() override;
    bool ProgramsAreChunks() override { return true; }
    bool SupportsVstPreset() override { return true; }
    bool UpdateDisplay() override { return true; }
    const void* ShellGetNextPlugin(char* name) override;

    // Buses and pins.
    int GetNumInputs() override;
    int GetNumOutputs() override;
    int GetInputProperties(int index, VstPinProperties* pin) override;
    int GetOutputProperties(int index, VstPinProperties* pin) override;
    int GetNumMidiInputChannels() override;
    int GetNumMidiOutputChannels() override;
    bool HasMidiInput() override { return hasMidiInput_; }
    void SetHasMidiInput(bool has) override { hasMidiInput_ = has; }

    // Processing set-up: the setters only store, for the next Resume.
    double GetSampleRate() override { return sampleRate_; }
    int SetSampleRate(double rate) override;
    int SetBlockSize(int frames) override;
    int SetBlockSizeAndSampleRate(int frames, float rate) override;
    int SetProcessPrecision(int precision) override;
    int MainsChanged(bool on) override { return on ? Resume() : Suspend(); }
    int Suspend() override;
    int Resume() override;
    int StartProcess() override;
    int StopProcess() override;
    int GetInitialDelay() override;
    int GetTailSize() override;
    bool CanProcessFloat() override;
    bool CanDoubleReplacing() override;

    // Block processing (audio thread). BeginBlock marks the shared process context stale, so the
    // next process call of the block fills it from the engine's time information. The process
    // calls hand the buffers, the queued parameter changes and the block's events to one VST3
    // process call, then pass the processor's changes and events on; 1, -1 when the processor
    // failed, 0 when nothing was processed (no processor, not resumed, another sample size than
    // set up, or more frames than the block size set up).
    bool BeginBlock() override;
    int ProcessReplacing(float** inputs, float** outputs, int frames) override;
    int ProcessDoubleReplacing(double** inputs, double** outputs, int frames) override;

    // The whole state as a ".vstpreset" image; the bytes stay valid until the next chunk call.
    int GetChunk(void** data, bool isPreset) override;
    int SetChunk(const void* data, int size, bool isPreset) override;
    int GetParametersStructure(const char** text) override;
    // Maps controller messages of the list onto parameters (through the controller's MIDI mapping)
    // and keeps the list for the next process call.
    int ProcessEvents(VstEvents* events) override;
    // Hands the processor's changes waiting in the controller queue to the controller.
    void ApplyControllerParamChanges() override;
    // A message from one side's connection point goes to the other side.
    virtual vst3::tresult RouteMessage(vst3::IConnectionPoint* sender, vst3::IMessage* message);

    // Parameters.
    int GetNumParams() override;
    int ParamIndexToId(int index) override;
    int ParamIdToIndex(int id) override;
    double GetParameter(int index) override;
    int SetParameter(int index, double value) override;
    int GetParamName(int index, char* text) override;
    int GetParamLabel(int index, char* text) override;
    int GetParamDisplay(int index, char* text) override;
    double GetParamDefault(int index) override;
    bool CanBeAutomated(int index) override;
    int String2Parameter(int index, const char* text) override;
    int GetParameterProperties(int index, ParameterPropertiesRecord* record) override;

    // Programs and special parameters.
    int GetNumPrograms() override;
    bool HasPrograms() override { return GetNumPrograms() > 1; }
    int GetProgramNameIndexed(int category, int index, char* text) override;
    int GetProgramName(char* text) override;
    int SetProgramName(const char* text) override;
    int SetProgram(int program) override;
    int GetProgram() override;
    int SetBypass(bool on) override;
    int CanDo(const char* text) override;

    // Editor.
    bool HasEditor() override;
    int EditGetRect(ERect** rect) override;
    int EditOpen(void* window) override;
    int EditClose() override;
    bool IsEditorOpen() override { return editorOpen_; }
    int EditWheel(float distance) override;
    int EditKeyDown(VstKeyCode& key) override;
    int EditKeyUp(VstKeyCode& key) override;
    bool EditCanResize() override;
    int EditCheckSizeConstraint(ERect* rect) override;
    int SetEditKnobMode(int mode) override;

    // Used by the host object and the connection proxies.
    void RebuildParameterMap();
    // Reads the controller's MIDI controller assignments into the table the audio thread maps
    // events with (interface thread: at load, after a state is set, when the plug-in says they
    // changed).
    void ReadMidiAssignments();
    // From the audio thread: a change for the processor at the engine's sample offset, and for the
    // controller at the interface thread's next ApplyControllerParamChanges.
    int QueueParameter(int index, double value) override;
    int GetProgramChangeIndex() const { return programChangeIndex_; }
    // Queues a change for the processor at the engine's sample offset; false without a processor
    // or with a full queue.
    bool QueueProcessorChange(vst3::ParamID id, double value);
    void RegisterMessage(CMessage* message);
    void UnregisterMessage(CMessage* message);

    CVST3Host* GetHostObject() const { return hostObject_; }
    vst3::IComponent* GetComponent() const { return component_; }
    vst3::IAudioProcessor* GetAudioProcessor() const { return processor_; }
    vst3::IEditController* GetController() const { return controller_; }
    vst3::IPlugView* GetView() const { return view_; }
    CVST3Parms* GetInputChanges() const { return inputChanges_; }
    CVST3Parms* GetOutputChanges() const { return outputChanges_; }
    CVST3Parms* GetControllerChanges() const { return controllerChanges_; }
    CVST3Midi* GetInputEvents() const { return inputEvents_; }
    CVST3Midi* GetOutputEvents() const { return outputEvents_; }
    bool HasSeparateController() const { return separateController_; }

private:
    enum SearchState : int8_t
    {
        kNotSearched = -2,
        kNotFound = -1,
        kNoController = 0,
        kFound = 1,
    };

    struct Direction
    {
        int channels = 0;
        int buses = 0;
        std::vector<VstPinProperties> pins;
        std::vector<vst3::AudioBusBuffers> buffers;
    };

    int DiscoverPins(vst3::BusDirection direction, Direction& side);
    int SumEventChannels(vst3::BusDirection direction);
    template <class Sample>
    int ProcessBuffers(Sample** inputs, Sample** outputs, int frames);
    int ProcessBlock(int frames);
    void FillProcessContext();
    // The processor's output changes to the interface and the controller queue.
    void PassOutputChanges();
    // The processor's output events due in this block to the interface's MIDI output.
    void PassOutputEvents(int frames);
    bool ReadParameterInfo(int index, vst3::ParameterInfo& info);
    // One text of the parameter's information into a buffer of 129 bytes; 1, or 0.
    int ParamInfoText(int index, char* text, vst3::String128 vst3::ParameterInfo::*field);
    int SearchFlag(int32_t flag, int8_t& state, int& index);
    bool CreateView();
    int RootProgramCount();

    CVST3Host* hostObject_;
    vst3::IComponent* component_ = nullptr;
    vst3::IAudioProcessor* processor_ = nullptr;
    vst3::IEditController* controller_ = nullptr;
    vst3::IEditController2* controller2_ = nullptr;
    vst3::IUnitInfo* unitInfo_ = nullptr;
    vst3::IConnectionPoint* componentConnection_ = nullptr;
    vst3::IConnectionPoint* controllerConnection_ = nullptr;
    vst3::IPlugView* view_ = nullptr;
    vst3::IUnitData* unitData_ = nullptr;
    vst3::IProgramListData* programListData_ = nullptr;
    vst3::IMidiMapping* midiMapping_ = nullptr;
    vst3::IMidiLearn* midiLearn_ = nullptr;
    // Controllers 0-127, aftertouch and pitch bend of 16 channels: the parameter id, or -1.
    static constexpr int kMappedControllers = 130;
    std::unique_ptr<std::atomic<int64_t>[]> midiAssignments_;
    // The last controller a MIDI-learning controller has not been told of: channel << 8 | number.
    std::atomic<int32_t> pendingLearn_{-1};

    Direction inputs_;
    Direction outputs_;

    std::mutex messagesLock_;
    std::vector<CMessage*> messages_;

    int32_t category_ = kPlugCategUnknown;
    int shellIndex_ = 0;
    double sampleRate_ = 44100.0;
    uint32_t blockSize_ = 1024;
    uint32_t doublePrecision_ = 0;
    ERect editorRect_{};
    bool editorOpen_ = false;
    int8_t hasEditor_ = -1;
    int8_t bypassState_ = kNotSearched;
    int8_t programChangeState_ = kNotSearched;
    bool hasMidiInput_ = false;
    bool separateController_ = false;
    int programChangeIndex_ = -1;
    int bypassIndex_ = -1;
    CParameterIndexMap parameterMap_;

    CMemBStream* chunkStream_ = nullptr;
    std::unique_ptr<char[]> structure_;
    int structureSize_ = 0;

    CVST3Parms* inputChanges_;
    CVST3Parms* outputChanges_;
    CVST3Parms* controllerChanges_;
    CVST3Midi* inputEvents_;
    CVST3Midi* outputEvents_;
    CVST3ConnPt* componentProxy_;
    CVST3ConnPt* controllerProxy_;
    vst3::ProcessSetup processSetup_{};
    vst3::ProcessData processData_{};

    // One process context for every adapter of the process, filled once per block on the audio
    // thread.
    static vst3::ProcessContext sharedContext_;
    static bool sharedContextFilled_;
};
