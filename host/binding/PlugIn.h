#pragma once

// The host's abstract plug-in: one object per loaded plug-in class, with the effect calls of the
// host's plug-in model as virtual operations and the default answers a plug-in gives to the host's
// callbacks. Every operation has a neutral answer, so a plug-in technology implements only what
// it supports.

#include "host/binding/PlugInTypes.h"
#include "host/binding/TextFields.h"
#include "host/binding/events/EventList.h"

#include <cstdint>
#include <string>

class CPlugIF;
struct PatchChunkInfo;
class CPlugInHost;
class CVstContextMenu;

class CPlugIn
{
public:
    explicit CPlugIn(CPlugInHost* host) : host_(host) {}
    virtual ~CPlugIn() = default;
    CPlugIn(const CPlugIn&) = delete;
    CPlugIn& operator=(const CPlugIn&) = delete;

    // Object and module.
    virtual void SetPlugIF(CPlugIF* plugIF) { plugIF_ = plugIF; }
    virtual CPlugIF* GetPlugIF() { return plugIF_; }
    virtual bool Load(const char* path, const char* classId);
    // Forgets the path and folder.
    virtual bool Unload();
    virtual bool IsModuleLoaded() { return false; }
    virtual bool CanUnload() { return true; }
    virtual void* GetModuleHandle() { return nullptr; }
    virtual int GetKind() { return -1; }
    // Stores the full path (relative paths against the current folder) and its folder.
    virtual bool SetFileName(const char* path);
    virtual std::string GetFileName() { return path_; }
    virtual bool IsEffectHandle(const void*) { return false; }
    virtual bool IsEnabled() { return enabled_; }
    virtual void SetEnabled(bool enabled) { enabled_ = enabled; }
    virtual std::string GetErrorText() { return {}; }
    virtual int IsSynth() { return -1; }
    virtual bool BeginBlock() { return true; }

    // Processing and parameters.
    virtual int ProcessAccumulating(float**, float**, int) { return 0; }
    virtual int ProcessDoubleReplacing(double**, double**, int) { return 0; }
    virtual int ProcessReplacing(float**, float**, int) { return 0; }
    virtual int SetParameter(int, double) { return 0; }
    virtual double GetParameter(int) { return 0.0; }
    // A parameter set from the audio thread (a MIDI mapping): technologies whose parameter calls
    // may not run there queue it.
    virtual int QueueParameter(int index, double value) { return SetParameter(index, value); }

    // Programs, parameters, rate, activation, editor.
    virtual int Open() { return 0; }
    virtual int Close() { return 0; }
    virtual int SetProgram(int) { return 0; }
    virtual int GetProgram() { return 0; }
    virtual int SetProgramName(const char*) { return 0; }
    // Texts: program names 24 bytes plus terminator, parameter texts 128.
    virtual int GetProgramName(char*) { return 0; }
    virtual int GetParamLabel(int, char*) { return 0; }
    virtual int GetParamDisplay(int, char*) { return 0; }
    virtual int GetParamName(int, char*) { return 0; }
    virtual double GetParamDefault(int) { return -1.0; }
    virtual double GetSampleRate() { return 0.0; }
    virtual int SetSampleRate(double) { return 0; }
    virtual int SetBlockSize(int) { return 0; }
    virtual int MainsChanged(bool) { return 0; }
    virtual int Suspend();
    virtual int Resume();
    virtual bool IsResumed() { return active_; }
    virtual int EditGetRect(ERect**) { return 0; }
    virtual int EditOpen(void*) { return 0; }
    virtual int EditClose() { return 0; }
    virtual int EditIdle() { return 0; }
    virtual bool IsEditorOpen() { return false; }

    // Editor input, chunks, events, pins, identity texts.
    virtual int EditWheel(float) { return 0; }
    virtual int GetChunk(void**, bool) { return 0; }
    virtual int SetChunk(const void*, int, bool) { return 0; }
    virtual int ProcessEvents(VstEvents*) { return 0; }
    virtual bool CanBeAutomated(int) { return false; }
    virtual int String2Parameter(int, const char*) { return 0; }
    virtual int GetProgramNameIndexed(int, int, char*) { return 0; }
    virtual int GetInputProperties(int, VstPinProperties*) { return 0; }
    virtual int GetOutputProperties(int, VstPinProperties*) { return 0; }
    virtual int GetPlugCategory() { return 0; }
    virtual int SetBlockSizeAndSampleRate(int, float) { return 0; }
    virtual int SetBypass(bool) { return 0; }
    // Effect name 32 bytes, vendor and product 64, URL 256, e-mail 128 (each plus terminator).
    virtual int GetEffectName(char*) { return 0; }
    virtual int GetVendorString(char*) { return 0; }
    virtual int GetVendorUrl(char*) { return 0; }
    virtual int GetVendorEmail(char*) { return 0; }
    virtual int GetProductString(char*) { return 0; }

    // Capabilities, keys, knob mode, shell, processing state.
    virtual int CanDo(const char*) { return 0; }
    virtual int GetTailSize() { return 0; }
    virtual int EffectIdle() { return 0; }
    virtual int GetParameterProperties(int, ParameterPropertiesRecord*) { return 0; }
    virtual int GetSdkVersionText(char*) { return 0; }
    virtual int GetVstVersion() { return 0; }
    virtual int EditKeyDown(VstKeyCode&) { return 0; }
    virtual int EditKeyUp(VstKeyCode&) { return 0; }
    virtual int SetEditKnobMode(int) { return 0; }
    // The next class of a shell module (its first 16 bytes are the class id) and its name.
    virtual const void* ShellGetNextPlugin(char*) { return nullptr; }
    virtual int StartProcess();
    virtual int StopProcess();
    virtual bool IsProcessing() { return processing_; }
    virtual bool HasPrograms() { return false; }
    virtual bool IsOpen() { return false; }

    // Bank and program hooks around the transfers of the host's bank and program files.
    virtual int BeginLoadBank(PatchChunkInfo*) { return 0; }
    virtual int EndLoadBank(PatchChunkInfo*) { return 0; }
    virtual int BeginLoadProgram(PatchChunkInfo*) { return 0; }
    virtual int EndLoadProgram(PatchChunkInfo*) { return 0; }
    virtual int BeginSaveBank(PatchChunkInfo*) { return 0; }
    virtual int EndSaveBank(PatchChunkInfo*) { return 0; }
    virtual int BeginSaveProgram(PatchChunkInfo*) { return 0; }
    virtual int EndSaveProgram(PatchChunkInfo*) { return 0; }

    // Counts, identity, capabilities, files, note ids.
    virtual int SetProcessPrecision(int) { return 0; }
    virtual int GetNumMidiInputChannels() { return 0; }
    virtual int GetNumMidiOutputChannels() { return 0; }
    virtual bool EditCanResize() { return false; }
    virtual int EditCheckSizeConstraint(ERect*) { return 0; }
    virtual int ParamIdToIndex(int id) { return id; }
    virtual int ParamIndexToId(int index) { return index; }
    virtual int GetNumPrograms() { return 0; }
    virtual int GetNumParams() { return 0; }
    virtual int GetNumInputs() { return 0; }
    virtual int GetNumOutputs() { return 0; }
    virtual int GetInitialDelay() { return 0; }
    virtual const char* GetClassId() { return nullptr; }
    virtual int32_t GetUniqueId() { return 0; }
    virtual int GetVersionText(char*) { return 0; }
    virtual int GetVersion() { return 0; }
    virtual bool HasEditor() { return false; }
    virtual bool CanProcessFloat() { return false; }
    virtual bool CanReplacing() { return CanProcessFloat(); }
    virtual bool ProgramsAreChunks() { return false; }
    virtual bool IsInstrument() { return false; }
    virtual bool CanDoubleReplacing() { return false; }
    virtual bool ClassesDiscardable() { return false; }
    virtual bool SupportsVstPreset() { return false; }
    virtual bool IsUnicode() { return false; }
    virtual void SetHasMidiInput(bool) {}
    virtual bool HasMidiInput() { return false; }
    // Reads a whole file into `buffer` (freed with delete[]); its length, or 0.
    virtual int LoadFile(const char* path, char** buffer);
    // Around the values of one program set or read by a bank transfer.
    virtual int BeginProgramData() { return 0; }
    virtual int EndProgramData() { return 0; }
    // The parameter-structure text and its size; 0 when there is none.
    virtual int GetParametersStructure(const char** text);
    virtual int GetNoteId(int pitch, int channel);
    virtual void ReleaseNoteId(int id);

    // The plug-in's default answers to the host callbacks.
    virtual bool ParameterChanged(int, double) { return false; }
    virtual const char* GetCurrentId() { return nullptr; }
    virtual bool SendEvents(VstEvents*) { return false; }
    virtual bool IoChanged() { return false; }
    virtual bool SizeWindow(int, int) { return false; }
    virtual int GetPreviousPlugIn(int index);
    virtual int GetNextPlugIn(int index);
    virtual bool GetHostVendorString(char* text);
    virtual bool GetHostProductString(char* text);
    virtual int GetHostVendorVersion() { return 1; }
    virtual int HostCanDo(const char*) { return 0; }
    virtual bool UpdateDisplay() { return false; }
    virtual bool BeginEdit(int) { return false; }
    // Host items for a plug-in's context menu of the parameter (-1: none); the menu shown at a
    // point of the editor.
    virtual bool AddHostMenuItems(CVstContextMenu*, int) { return false; }
    virtual bool PopupMenu(CVstContextMenu*, int, int) { return false; }
    virtual bool EndEdit(int) { return false; }
    virtual int Idle(int value);
    virtual void ApplyControllerParamChanges() {}

    CPlugInHost* GetHost() const { return host_; }
    const std::string& GetFolder() const { return folder_; }
    int GetIndex() const { return index_; }
    void SetIndex(int index) { index_ = index; }

protected:
    // The wrapper's activation and processing flags.
    bool active_ = false;
    bool processing_ = false;

private:
    CPlugInHost* host_;
    CPlugIF* plugIF_ = nullptr;
    std::string path_;
    std::string folder_;
    int index_ = -1;
    bool enabled_ = false;
};
