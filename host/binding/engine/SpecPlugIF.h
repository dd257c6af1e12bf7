#pragma once

// The standalone host's interface of one loaded plug-in: it answers the plug-in's callbacks for
// real, owns the plug-in's channel buffers and the lock around its process call, filters and
// maps the MIDI on its way in, sends the plug-in's MIDI to the host's output, and keeps the
// can-do answers the profile overrides.

#include "host/audio/threads/CriticalSectionSpin.h"
#include "host/audio/threads/SpscRing.h"
#include "host/binding/PlugIF.h"
#include "host/binding/engine/SampleBuffer.h"
#include "host/midi/filters/MidiFilter.h"
#include "host/midi/mapping/MidiLearner.h"

#include <array>
#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

class CPlugInMidiParmArray;
class IPlugInWindows;
class CSpecPlugInHost;
class CVSTParametersStructure;

class CSpecPlugIF : public CPlugIF
{
public:
    // The editor-resize answer before the editor was opened.
    static constexpr int kResizeNotAsked = 255;
    // ParameterChanged with this index reloads the whole parameter view.
    static constexpr int kRefreshAllParameters = -1000;

    explicit CSpecPlugIF(CSpecPlugInHost* host);
    // Frees the buffers under the lock.
    ~CSpecPlugIF() override;

    // Reads the host's can-do overrides, loads the plug-in (a fault or exception inside it is a
    // failed load), then reads the plug-in can-do overrides and the display name.
    bool Load(const char* path, const char* classId) override;
    bool Unload() override;
    int ErrorMessage(const std::string& text) override;
    bool Warn(const std::string& text) override;

    // "processOnLoad" (1 unless the profile says otherwise) decides what is paused while a bank
    // loads: below 1 the plug-in is disabled, below -1 its processing stopped, below -2 it is
    // suspended. A loaded or saved bank becomes the bank file.
    bool LoadBank(const char* path) override;
    bool SaveBank(const char* path, int version) override;

    // Off the interface thread (a MIDI mapping on the audio thread) a value set is queued for the
    // plug-in, and a value read comes from the table of the last values the host saw.
    int SetParameter(int index, double value) override;
    double GetParameter(int index) override;
    int SetChunk(const void* data, int size, bool isPreset) override;

    // The buffers follow the block size.
    int SetBlockSize(int frames) override;

    // Editor.
    int EditGetRect(ERect** rect) override;
    int EditOpen(void* window) override;
    int EditClose() override;
    bool EditCanResize() override;
    int EditKeyDown(VstKeyCode& key) override;
    int EditKeyUp(VstKeyCode& key) override;
    bool SizeWindow(int width, int height) override;
    bool UpdateDisplay() override;

    int CanDo(const char* text) override;
    int HostCanDo(const char* text) override;

    // Host callbacks.
    bool ParameterChanged(int index, double value) override;
    bool SendEvents(VstEvents* events) override;
    bool SetTimeInfo(const TimeInfo* info) override;
    int GetHostTempo() override;
    int GetProcessLevel() override;
    int GetAutomationState() override { return 4; }
    bool GetHostVendorString(char* text) override;
    bool GetHostProductString(char* text) override;
    int GetHostVendorVersion() override { return 1; }
    bool GetChunkFile(char* text) override;
    // The application handles up to 200 waiting messages.
    int HostIdle() override;
    // False past the device's channels; else as "maxInputs" ("maxOutputs") allows (negative: all).
    bool IsInputConnected(int pin) override;
    bool IsOutputConnected(int pin) override;
    // Sends a live window of the host the close message and forgets it; true.
    bool CloseWindow(WindowRecord* record) override;
    // Commands 0 (load), 1 (save), 2 (several files) and 3 (folder) on the interface thread.
    bool OpenFileSelector(FileSelectRecord* record) override;
    // Frees the texts the host allocated for the answer; false.
    bool CloseFileSelector(FileSelectRecord* record) override;
    bool AddHostMenuItems(CVstContextMenu*, int) override { return true; }
    // The windows show the menu, on the interface thread only.
    bool PopupMenu(CVstContextMenu* menu, int x, int y) override;
    int Idle(int value) override;
    bool RefreshParameterView() override { return true; }
    // From the audio thread: marks the controller's changes pending; the next Idle on the
    // interface thread applies them.
    bool ControllerParamsPending() override;

    // The lock around the plug-in's buffers and its process call. The audio thread only tries it.
    void Lock() { lock_.Lock(); }
    bool TryLock() { return lock_.Lock(0u); }
    void Unlock() { lock_.Unlock(); }

    // Input pointers: none without inputs, else at least two; the array only grows.
    bool AllocInputs(int frames);
    // Outputs: none, two sharing one buffer for a mono plug-in, else one each.
    bool AllocOutputs(int frames);
    void FreeInputs();
    int InputCount() const { return static_cast<int>(inputs_.size()); }
    float** Inputs() { return inputs_.empty() ? nullptr : inputs_.data(); }
    CSampleBuffer& Outputs() { return outputs_; }

    // The parsed parameter structure, fetched once.
    const CVSTParametersStructure* GetParsedParametersStructure();
    // Each parameter's name as the parameter structure gives it, else the plug-in's own.
    std::vector<std::string> BuildParameterNames();

    // Audio thread: whether a pending event is dropped (a mapping consumed it or the filter
    // refuses it).
    bool FilterMidiEvent(const uint8_t* bytes, int length);
    CSpecMidiFilter& MidiFilter() { return filter_; }
    CPlugInMidiParmArray& MidiToParameters() { return *midiToParameters_; }
    CPlugInMidiParmArray& ParametersToMidi() { return *parametersToMidi_; }

    // The open mapping tables (at most two, interface thread): each event the MIDI-to-parameter
    // list decodes on the audio thread reaches them at the next Idle, in arrival order.
    bool AddMidiLearner(IMidiLearner* learner);
    void RemoveMidiLearner(IMidiLearner* learner);

    // The windows that show the plug-in (interface thread). Requests of other threads wait in flags
    // for the next Idle.
    void SetWindows(IPlugInWindows* windows) { windows_ = windows; }
    IPlugInWindows* GetWindows() const { return windows_; }

    const std::string& GetDisplayName() const { return displayName_; }
    // The name the host shows for the plug-in (a shell's chosen class).
    void SetDisplayName(std::string name) { displayName_ = std::move(name); }
    const std::string& GetBankFileName() const { return bankFileName_; }
    void SetBankFileName(std::string path) { bankFileName_ = std::move(path); }

private:
    using AnswerMap = std::map<std::string, int, std::less<>>;

    // A key call of the editor, refused (-1) while another is in progress.
    template <class Call>
    int KeyCall(Call&& call);
    // The MIDI a mapped parameter change sends.
    void SendMapped(const CMidiMessage& message);
    // Tells the windows at once on the interface thread, else at the next Idle.
    void ShowParameterChange(int index);
    void MakeMappingLists();
    // The table of last values, read from the plug-in (interface thread).
    void RefreshValues();
    void RememberValue(int index, double value);
    // A pin below the device's channel count and the can-do limit of that name.
    bool PinConnected(int pin, int deviceChannels, const char* limitName);
    bool OnInterfaceThread() const { return std::this_thread::get_id() == interfaceThread_; }

    CSpecPlugInHost* engine_;
    std::vector<float*> inputs_;
    CCriticalSectionSpin lock_{4000};
    CSampleBuffer outputs_;
    ERect editorRect_{};
    std::string bankFileName_;
    CSpecMidiFilter filter_;
    std::unique_ptr<CVSTParametersStructure> structure_;
    bool structureFetched_ = false;
    std::unique_ptr<CPlugInMidiParmArray> midiToParameters_;
    std::unique_ptr<CPlugInMidiParmArray> parametersToMidi_;
    AnswerMap hostCanDo_;
    AnswerMap plugCanDo_;
    std::string displayName_;
    std::thread::id interfaceThread_;
    bool inKeyCall_ = false;
    int editorResize_ = kResizeNotAsked;
    std::atomic<bool> controllerChangesPending_{false};
    IPlugInWindows* windows_ = nullptr;
    std::atomic<bool> displayUpdatePending_{false};
    // The parameter changed off the interface thread; several different ones refresh all.
    std::atomic<int> changedParameter_{kNoParameterChange};
    static constexpr int kNoParameterChange = -1;
    std::unique_ptr<std::atomic<double>[]> values_;
    int valueCount_ = 0;
    std::array<IMidiLearner*, 2> learners_{};
    std::atomic<bool> learning_{false};
    CSpscRing<CMidiParmEvent, 256> learnEvents_;
};
