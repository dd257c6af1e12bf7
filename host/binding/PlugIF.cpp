/*
 * Ties a host object to the one plug-in it owns and passes calls through to it. Attach comes
 * first, since the null pointer before it makes each forwarder answer for itself; Load then works
 * on the attached object, and Unload destroys it, so another Load needs another Attach. Host
 * callbacks take the same route in this base: they go back to the plug-in's own default answers
 * until a derived class overrides them. The two pointers are the only state, and nothing here
 * locks them.
 */
#include "host/binding/PlugIF.h"

#include "host/binding/PlugIn.h"

// Inside a destructor the virtual call runs this class's Unload, not an override's. Unload leaves
// the plug-in in place when there is no host or CanUnload refuses, so the delete afterwards covers
// those cases; after a successful Unload the pointer is null and the delete does nothing.
CPlugIF::~CPlugIF()
{
    Unload();
    delete plugIn_;
}

// Null is accepted and leaves the object without a plug-in, with its host kept.
void CPlugIF::Attach(CPlugIn* plugIn)
{
    plugIn_ = plugIn;
    if (plugIn_) {
        // A host given to the constructor wins; the plug-in's own host is taken only when there
        // was none. Unload depends on this, as it refuses to work without a host.
        if (!host_)
            host_ = plugIn_->GetHost();
        plugIn_->SetPlugIF(this);
    }
}

bool CPlugIF::Load(const char* path, const char* classId)
{
    return plugIn_ && plugIn_->Load(path, classId);
}

// The host is tested before the plug-in, so without a host the answer is false even when nothing
// is attached. With a host, a second call finds no plug-in and answers true.
bool CPlugIF::Unload()
{
    if (!host_)
        return false;
    if (!plugIn_)
        return true;
    // A refusal changes nothing: the plug-in stays attached and keeps receiving calls.
    if (!plugIn_->CanUnload())
        return false;
    // Must run before the delete, while the virtual call still reaches the derived plug-in. Its
    // result is not used, because CanUnload has already decided.
    plugIn_->Unload();
    delete plugIn_;
    // Returns the forwarders to their defaults and keeps the destructor from deleting the object
    // twice.
    plugIn_ = nullptr;
    return true;
}

bool CPlugIF::IsModuleLoaded()
{
    return plugIn_ && plugIn_->IsModuleLoaded();
}
// Having no plug-in counts as unloadable here, although Unload still answers false if the host is
// missing too.
bool CPlugIF::CanUnload()
{
    return !plugIn_ || plugIn_->CanUnload();
}
bool CPlugIF::IsEnabled()
{
    return plugIn_ && plugIn_->IsEnabled();
}
void CPlugIF::SetEnabled(bool enabled)
{
    if (plugIn_)
        plugIn_->SetEnabled(enabled);
}
std::string CPlugIF::GetErrorText()
{
    return plugIn_ ? plugIn_->GetErrorText() : std::string();
}
int CPlugIF::GetKind()
{
    return plugIn_ ? plugIn_->GetKind() : -1;
}
int CPlugIF::IsSynth()
{
    return plugIn_ ? plugIn_->IsSynth() : -1;
}
// The index is stored in the plug-in, so a value set before Attach is lost and GetIndex keeps
// answering -1.
void CPlugIF::SetIndex(int index)
{
    if (plugIn_)
        plugIn_->SetIndex(index);
}
int CPlugIF::GetIndex()
{
    return plugIn_ ? plugIn_->GetIndex() : -1;
}
std::string CPlugIF::GetFileName()
{
    return plugIn_ ? plugIn_->GetFileName() : std::string();
}
// False without a plug-in, whereas a plug-in that does not override BeginBlock answers true.
bool CPlugIF::BeginBlock()
{
    return plugIn_ && plugIn_->BeginBlock();
}
int CPlugIF::SetParameter(int index, double value)
{
    return plugIn_ ? plugIn_->SetParameter(index, value) : 0;
}
double CPlugIF::GetParameter(int index)
{
    return plugIn_ ? plugIn_->GetParameter(index) : 0.0;
}
int CPlugIF::SetProgram(int program)
{
    return plugIn_ ? plugIn_->SetProgram(program) : 0;
}
int CPlugIF::GetProgram()
{
    return plugIn_ ? plugIn_->GetProgram() : 0;
}
int CPlugIF::GetProgramName(char* text)
{
    return plugIn_ ? plugIn_->GetProgramName(text) : 0;
}
int CPlugIF::GetProgramNameIndexed(int category, int index, char* text)
{
    return plugIn_ ? plugIn_->GetProgramNameIndexed(category, index, text) : 0;
}
int CPlugIF::GetParamLabel(int index, char* text)
{
    return plugIn_ ? plugIn_->GetParamLabel(index, text) : 0;
}
int CPlugIF::GetParamDisplay(int index, char* text)
{
    return plugIn_ ? plugIn_->GetParamDisplay(index, text) : 0;
}
int CPlugIF::Suspend()
{
    return plugIn_ ? plugIn_->Suspend() : 0;
}
int CPlugIF::Resume()
{
    return plugIn_ ? plugIn_->Resume() : 0;
}
int CPlugIF::StartProcess()
{
    return plugIn_ ? plugIn_->StartProcess() : 0;
}
int CPlugIF::StopProcess()
{
    return plugIn_ ? plugIn_->StopProcess() : 0;
}
int CPlugIF::SetSampleRate(double rate)
{
    return plugIn_ ? plugIn_->SetSampleRate(rate) : 0;
}
int CPlugIF::SetBlockSize(int frames)
{
    return plugIn_ ? plugIn_->SetBlockSize(frames) : 0;
}
int CPlugIF::EditGetRect(ERect** rect)
{
    return plugIn_ ? plugIn_->EditGetRect(rect) : 0;
}
int CPlugIF::EditOpen(void* window)
{
    return plugIn_ ? plugIn_->EditOpen(window) : 0;
}
int CPlugIF::EditClose()
{
    return plugIn_ ? plugIn_->EditClose() : 0;
}
bool CPlugIF::IsEditorOpen()
{
    return plugIn_ && plugIn_->IsEditorOpen();
}
bool CPlugIF::HasEditor()
{
    return plugIn_ && plugIn_->HasEditor();
}
int CPlugIF::GetChunk(void** data, bool isPreset)
{
    return plugIn_ ? plugIn_->GetChunk(data, isPreset) : 0;
}
int CPlugIF::SetChunk(const void* data, int size, bool isPreset)
{
    return plugIn_ ? plugIn_->SetChunk(data, size, isPreset) : 0;
}
int CPlugIF::CanDo(const char* text)
{
    return plugIn_ ? plugIn_->CanDo(text) : 0;
}
int CPlugIF::SetEditKnobMode(int mode)
{
    return plugIn_ ? plugIn_->SetEditKnobMode(mode) : 0;
}
int CPlugIF::GetNumPrograms()
{
    return plugIn_ ? plugIn_->GetNumPrograms() : 0;
}
int CPlugIF::GetNumInputs()
{
    return plugIn_ ? plugIn_->GetNumInputs() : 0;
}
int CPlugIF::GetNumOutputs()
{
    return plugIn_ ? plugIn_->GetNumOutputs() : 0;
}
int CPlugIF::GetPlugCategory()
{
    return plugIn_ ? plugIn_->GetPlugCategory() : 0;
}
int CPlugIF::GetEffectName(char* text)
{
    return plugIn_ ? plugIn_->GetEffectName(text) : 0;
}
// Without a plug-in ids and indices are the same number, as in CPlugIn's defaults: id 7 gives
// index 7, and ParamIndexToId gives 7 back.
int CPlugIF::ParamIdToIndex(int id)
{
    return plugIn_ ? plugIn_->ParamIdToIndex(id) : id;
}
int CPlugIF::ParamIndexToId(int index)
{
    return plugIn_ ? plugIn_->ParamIndexToId(index) : index;
}
int CPlugIF::GetNumParams()
{
    return plugIn_ ? plugIn_->GetNumParams() : 0;
}
// The plug-in answers with an int; any value other than 0, even a negative one, becomes true.
bool CPlugIF::GetParamName(int index, char* text)
{
    return plugIn_ && plugIn_->GetParamName(index, text) != 0;
}
// -1 lies outside the normalised range, so it cannot be mistaken for a real default of 0.0.
double CPlugIF::GetParamDefault(int index)
{
    return plugIn_ ? plugIn_->GetParamDefault(index) : -1.0;
}
bool CPlugIF::GetParameterProperties(int index, ParameterPropertiesRecord* record)
{
    return plugIn_ && plugIn_->GetParameterProperties(index, record) != 0;
}
bool CPlugIF::GetProductString(char* text)
{
    return plugIn_ && plugIn_->GetProductString(text) != 0;
}
const char* CPlugIF::GetClassId()
{
    return plugIn_ ? plugIn_->GetClassId() : nullptr;
}
bool CPlugIF::ParameterChanged(int index, double value)
{
    return plugIn_ && plugIn_->ParameterChanged(index, value);
}
bool CPlugIF::SendEvents(VstEvents* events)
{
    return plugIn_ && plugIn_->SendEvents(events);
}
bool CPlugIF::IoChanged()
{
    return plugIn_ && plugIn_->IoChanged();
}
bool CPlugIF::SizeWindow(int width, int height)
{
    return plugIn_ && plugIn_->SizeWindow(width, height);
}
bool CPlugIF::GetHostProductString(char* text)
{
    return plugIn_ && plugIn_->GetHostProductString(text);
}
bool CPlugIF::UpdateDisplay()
{
    return plugIn_ && plugIn_->UpdateDisplay();
}
bool CPlugIF::BeginEdit(int index)
{
    return plugIn_ && plugIn_->BeginEdit(index);
}
bool CPlugIF::EndEdit(int index)
{
    return plugIn_ && plugIn_->EndEdit(index);
}
bool CPlugIF::AddHostMenuItems(CVstContextMenu* menu, int index)
{
    return plugIn_ && plugIn_->AddHostMenuItems(menu, index);
}

bool CPlugIF::PopupMenu(CVstContextMenu* menu, int x, int y)
{
    return plugIn_ && plugIn_->PopupMenu(menu, x, y);
}

// A plug-in that keeps the default passes this on to its host object, so 0 comes back when either
// the plug-in or its host is missing.
int CPlugIF::GetNoteId(int pitch, int channel)
{
    return plugIn_ ? plugIn_->GetNoteId(pitch, channel) : 0;
}
void CPlugIF::ReleaseNoteId(int id)
{
    if (plugIn_)
        plugIn_->ReleaseNoteId(id);
}
void CPlugIF::ApplyControllerParamChanges()
{
    if (plugIn_)
        plugIn_->ApplyControllerParamChanges();
}

int CPlugIF::GetParametersStructure(const char** text)
{
    // Cleared before forwarding, so the caller sees null rather than an old pointer even when no
    // plug-in is attached. Passing null for the address is allowed.
    if (text)
        *text = nullptr;
    return plugIn_ ? plugIn_->GetParametersStructure(text) : 0;
}

int CPlugIF::ErrorMessage(const std::string&)
{
    return 0;
}
// ErrorMessage is virtual, so a derived class that overrides only that still gets its box shown
// here. The answer stays false, meaning not accepted, until Warn itself is overridden.
bool CPlugIF::Warn(const std::string& text)
{
    ErrorMessage(text);
    return false;
}
int CPlugIF::Open()
{
    return plugIn_ ? plugIn_->Open() : 0;
}
bool CPlugIF::IsResumed()
{
    return plugIn_ && plugIn_->IsResumed();
}
bool CPlugIF::IsProcessing()
{
    return plugIn_ && plugIn_->IsProcessing();
}
bool CPlugIF::EditCanResize()
{
    return plugIn_ && plugIn_->EditCanResize();
}
int CPlugIF::EditKeyDown(VstKeyCode& key)
{
    return plugIn_ ? plugIn_->EditKeyDown(key) : 0;
}
int CPlugIF::EditKeyUp(VstKeyCode& key)
{
    return plugIn_ ? plugIn_->EditKeyUp(key) : 0;
}
bool CPlugIF::CanProcessFloat()
{
    return plugIn_ && plugIn_->CanProcessFloat();
}
bool CPlugIF::HasMidiInput()
{
    return plugIn_ && plugIn_->HasMidiInput();
}
void CPlugIF::SetHasMidiInput(bool has)
{
    if (plugIn_)
        plugIn_->SetHasMidiInput(has);
}
bool CPlugIF::GetHostVendorString(char* text)
{
    return plugIn_ && plugIn_->GetHostVendorString(text);
}
// -2 marks a missing plug-in and differs from the 0 that CPlugIn answers by default.
int CPlugIF::HostCanDo(const char* text)
{
    return plugIn_ ? plugIn_->HostCanDo(text) : -2;
}
int CPlugIF::Idle(int value)
{
    return plugIn_ ? plugIn_->Idle(value) : 0;
}
