#pragma once

// The host-side interface of one loaded plug-in: the engine's table holds these, and the windows,
// parameter views and the VST3 host objects reach the plug-in only through it. The effect half
// forwards each operation to the wrapped plug-in (a fixed default without one); the host half
// answers the plug-in's callbacks with the plug-in's defaults, which the host's own interface
// overrides.

#include "host/binding/PlugInTypes.h"
#include "host/binding/events/EventList.h"

#include <cstdint>
#include <string>

class CFxBank;
class CFxProgram;
class CPlugIn;
class CPlugInHost;
class CVstContextMenu;

class CPlugIF
{
public:
    explicit CPlugIF(CPlugInHost* host = nullptr) : host_(host) {}
    // Unloads, then deletes a plug-in still attached.
    virtual ~CPlugIF();
    CPlugIF(const CPlugIF&) = delete;
    CPlugIF& operator=(const CPlugIF&) = delete;

    // Takes ownership of the plug-in and tells it its interface.
    virtual void Attach(CPlugIn* plugIn);
    virtual bool Load(const char* path, const char* classId);
    // False without an engine or when the plug-in cannot be unloaded; else unloads and deletes it.
    virtual bool Unload();
    virtual bool IsModuleLoaded();
    virtual bool CanUnload();
    virtual bool IsEnabled();
    virtual void SetEnabled(bool enabled);
    virtual std::string GetErrorText();
    virtual int GetKind();
    virtual int IsSynth();
    virtual void SetIndex(int index);
    virtual int GetIndex();
    virtual std::string GetFileName();
    // An error box; the base shows nothing and answers 0.
    virtual int ErrorMessage(const std::string& text);
    // A mismatch the user may accept; the base shows ErrorMessage and answers false.
    virtual bool Warn(const std::string& text);
    // Bank and program files (".fxb", ".fxp", ".vstpreset"); each answers success.
    virtual bool LoadBank(const char* path);
    virtual bool ApplyBank(CFxBank& bank);
    // Reads and validates a bank, asking the user when it does not fit the plug-in.
    virtual bool ReadBankFile(const char* path, CFxBank& bank);
    virtual bool SaveBank(const char* path, int version);
    virtual bool SaveBankFile(const char* path, CFxBank& bank);
    virtual bool GetBankImage(CFxBank& bank, int version);
    virtual bool LoadProgram(const char* path);
    virtual bool ApplyProgram(CFxProgram& program);
    virtual bool ReadProgramFile(const char* path, CFxProgram& program);
    virtual bool SaveProgram(const char* path, int version);
    virtual bool GetProgramImage(CFxProgram& program, int version);
    virtual bool BeginBlock();

    // Effect calls.
    virtual int SetParameter(int index, double value);
    virtual double GetParameter(int index);
    virtual int SetProgram(int program);
    virtual int GetProgram();
    virtual int GetProgramName(char* text);
    virtual int GetProgramNameIndexed(int category, int index, char* text);
    virtual int GetParamLabel(int index, char* text);
    virtual int GetParamDisplay(int index, char* text);
    virtual int Open();
    virtual int Suspend();
    virtual int Resume();
    virtual bool IsResumed();
    virtual bool IsProcessing();
    virtual int StartProcess();
    virtual int StopProcess();
    virtual int SetSampleRate(double rate);
    virtual int SetBlockSize(int frames);
    virtual int EditGetRect(ERect** rect);
    virtual int EditOpen(void* window);
    virtual int EditClose();
    virtual bool IsEditorOpen();
    virtual bool HasEditor();
    virtual bool EditCanResize();
    virtual int EditKeyDown(VstKeyCode& key);
    virtual int EditKeyUp(VstKeyCode& key);
    virtual bool CanProcessFloat();
    virtual bool HasMidiInput();
    virtual void SetHasMidiInput(bool has);
    virtual int GetChunk(void** data, bool isPreset);
    virtual int SetChunk(const void* data, int size, bool isPreset);
    virtual int CanDo(const char* text);
    virtual int SetEditKnobMode(int mode);
    virtual int GetNumPrograms();
    virtual int GetNumInputs();
    virtual int GetNumOutputs();
    virtual int GetPlugCategory();
    virtual int GetEffectName(char* text);
    virtual int ParamIdToIndex(int id);
    virtual int ParamIndexToId(int index);

    // Used by the parameter structure.
    // The parameter-structure text and its length; 0 when there is none.
    virtual int GetParametersStructure(const char** text);
    virtual int GetNumParams();
    // The name into a buffer of at least 129 bytes.
    virtual bool GetParamName(int index, char* text);
    // The normalised default value; -1 when unknown.
    virtual double GetParamDefault(int index);
    // Fills the record; false when the plug-in has no such information.
    virtual bool GetParameterProperties(int index, ParameterPropertiesRecord* record);
    // The product name into a buffer of 256 bytes; true when it gave one.
    virtual bool GetProductString(char* text);
    virtual std::string GetDllPath() { return GetFileName(); }
    // The address of the 16-byte class id, or null.
    virtual const char* GetClassId();

    // Host callbacks.
    virtual bool ParameterChanged(int index, double value);
    virtual bool SendEvents(VstEvents* events);
    virtual bool IoChanged();
    virtual bool SizeWindow(int width, int height);
    virtual bool GetHostProductString(char* text);
    virtual bool UpdateDisplay();
    // Tempo and time signature from the plug-in; true when anything was taken.
    virtual bool SetTimeInfo(const TimeInfo*) { return false; }
    // Beats per minute times 10000.
    virtual int GetHostTempo() { return 0; }
    // 1 on the interface thread, 2 on an audio thread, 0 elsewhere.
    virtual int GetProcessLevel() { return 0; }
    virtual int GetAutomationState() { return 0; }
    virtual bool GetHostVendorString(char* text);
    virtual int GetHostVendorVersion() { return 1; }
    virtual int HostCanDo(const char* text);
    // The bank file name into a buffer of 260 bytes; false without one.
    virtual bool GetChunkFile(char*) { return false; }
    virtual int Idle(int value);
    virtual bool RefreshParameterView() { return false; }
    virtual bool BeginEdit(int index);
    virtual bool EndEdit(int index);
    // Lets the host handle its waiting messages: 0 when it did, -1 otherwise.
    virtual int HostIdle() { return -1; }
    // Whether an input (output) pin of the plug-in has a device channel behind it.
    virtual bool IsInputConnected(int) { return false; }
    virtual bool IsOutputConnected(int) { return false; }
    // Closes a window the host opened for the plug-in.
    virtual bool CloseWindow(WindowRecord*) { return false; }
    // The plug-in's own file or folder selector; the answer's texts stay until CloseFileSelector.
    virtual bool OpenFileSelector(FileSelectRecord*) { return false; }
    virtual bool CloseFileSelector(FileSelectRecord*) { return false; }
    virtual bool AddHostMenuItems(CVstContextMenu* menu, int index);
    virtual bool PopupMenu(CVstContextMenu* menu, int x, int y);
    virtual int GetNoteId(int pitch, int channel);
    virtual void ReleaseNoteId(int id);
    // The plug-in's output changes wait for ApplyControllerParamChanges on the interface thread.
    virtual bool ControllerParamsPending() { return false; }
    virtual void ApplyControllerParamChanges();
    // A guarded call of the plug-in failed; its text is the plug-in's error text.
    virtual void ReportException() {}

    CPlugIn* GetPlugIn() const { return plugIn_; }
    CPlugInHost* GetHost() const { return host_; }

private:
    CPlugInHost* host_;
    CPlugIn* plugIn_ = nullptr;
};
