/*
 * Stands between one loaded plug-in and the host: calls to the plug-in pass through here to
 * CPlugIF, and the plug-in's callbacks come back here to be answered. The thread that constructs
 * the object counts as the interface thread, and many methods branch on it. Work from other
 * threads is left in atomics, a parameter queue or a ring, and Idle on the interface thread picks
 * up the flags and the ring. Incoming MIDI goes through FilterMidiEvent, while mapped parameter
 * changes leave through SendMapped and SendEvents. Load fills the can-do answers and the table of
 * last values that later calls read.
 */
#include "host/binding/engine/SpecPlugIF.h"

#include "host/audio/HostAppLink.h"
#include "host/audio/guard/SEHandler.h"
#include "host/audio/threads/AudioThreadRecords.h"
#include "host/binding/ParametersStructure.h"
#include "host/binding/PlugIn.h"
#include "host/binding/TextFields.h"
#include "host/binding/engine/FileSelectorRecord.h"
#include "host/binding/engine/PlugInWindows.h"
#include "host/binding/engine/SpecPlugInHost.h"
#include "host/midi/devices/SpecMidiOutDevice.h"
#include "host/midi/mapping/MidiParameterArray.h"
#include "host/midi/messages/MidiMessage.h"
#include "host/ui/CommonDialogs.h"
#include "host/ui/Resources.h"
#include "host/ui/Wnd.h"
#include "platform/SettingsStore.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <exception>
#include <optional>
#include <span>

namespace {

// The profile name the host's own settings live under.
constexpr const char* kHostProfileName = "LumoHost";
constexpr const char* kHostVendor = "Tarn";
constexpr const char* kHostProduct = "LumoHost";
// A note-on with velocity 0 sent by the plug-in stays a note-on.
constexpr int32_t kKeepNoteOnZeroFlag = 0x40000000;
// The question after a mismatch: whether to load anyway.
constexpr UINT kWarnQuestionString = 97;

// One can-do question with its default answer. ReadCanDoTable overwrites the value with what the
// host's profile says, so the next plug-in loaded starts from the changed default.
struct CanDoEntry
{
    const char* name;
    int value;
    // The profile's value is kept even when it is 0 (the host always answers).
    bool storeZero;
};

// The defaults of both tables; the host's profile changes them for the rest of the process.
// Written on the interface thread only.
std::array<CanDoEntry, 22> hostCanDoTable{{
    {"acceptIOChanges", 0, false},
    {"asyncProcessing", -1, false},
    {"closeFileSelector", 1, false},
    {"editFile", -1, false},
    {"offline", -1, false},
    {"openFileSelector", 1, false},
    {"receiveVstEvents", 1, false},
    {"receiveVstMidiEvent", 1, false},
    {"receiveVstTimeInfo", 1, false},
    {"reportConnectionChanges", -1, false},
    {"sendVstEvents", 1, false},
    {"sendVstMidiEvent", 1, false},
    {"sendVstMidiEventFlagIsRealtime", 1, false},
    {"sendVstTimeInfo", 1, false},
    {"shellCategory", 1, false},
    {"sizeWindow", 1, false},
    {"startStopProcess", 1, false},
    {"supplyIdle", 1, false},
    {"supportShell", -1, false},
    {"maxInputs", -1, false},
    {"maxOutputs", -1, false},
    {"marrowTimeInfo", 1, false},
}};

// A 0 here means no override: the entry is left out of the answers and CanDo asks the plug-in
// itself. The last five entries are stored even at 0, so once loaded they are answered from this
// table and not by the plug-in.
std::array<CanDoEntry, 35> plugInCanDoTable{{
    {"sendVstEvents", 0, false},
    {"sendVstMidiEvent", 0, false},
    {"sendVstTimeInfo", 0, false},
    {"receiveVstEvents", 0, false},
    {"receiveVstMidiEvent", 0, false},
    {"receiveVstTimeInfo", 0, false},
    {"offline", 0, false},
    {"plugAsChannelInsert", 0, false},
    {"plugAsSend", 0, false},
    {"mixDryWet", 0, false},
    {"noRealTime", 0, false},
    {"multipass", 0, false},
    {"metapass", 0, false},
    {"1in1out", 0, false},
    {"1in2out", 0, false},
    {"2in1out", 0, false},
    {"2in2out", 0, false},
    {"2in4out", 0, false},
    {"4in2out", 0, false},
    {"4in4out", 0, false},
    {"4in8out", 0, false},
    {"8in4out", 0, false},
    {"8in8out", 0, false},
    {"midiProgramNames", 0, false},
    {"conformsToWindowRules", 0, false},
    {"bypass", 0, false},
    {"sendNoteExpressionEvent", 0, false},
    {"receiveNoteExpressionEvent", 0, false},
    {"hasCockosExtensions", 0, false},
    {"MPE", 0, false},
    {"processOnLoad", 1, true},
    {"canBeAutomated", 0, true},
    {"canVstKey", 1, true},
    {"canDlgMessage", -1, true},
    {"speakerArrangement", 0, true},
}};

// Two passes over a table: the host's profile updates the defaults, then the plug-in's profile
// gives the answers (a 0 only for entries that keep it, or always with `storeAll`).
void ReadCanDoTable(platform::SettingsStore* profile, std::span<CanDoEntry> table, std::string_view section,
                    bool storeAll, std::map<std::string, int, std::less<>>& answers)
{
    // Without a profile the current table values are the answers, under the same rule for zeros.
    if (!profile) {
        for (const CanDoEntry& entry : table)
            if (storeAll || entry.value != 0 || entry.storeZero)
                answers[entry.name] = entry.value;
        return;
    }
    // The store reads from one profile at a time, so the plug-in's profile name is kept here and
    // put back before the second pass. Otherwise the plug-in's own overrides would be read from
    // the host's section, and so would later reads by the caller.
    const std::string plugInProfile = profile->profileName();
    profile->setProfileName(kHostProfileName);
    for (CanDoEntry& entry : table)
        entry.value = profile->getInt(section, entry.name, entry.value);
    profile->setProfileName(plugInProfile);
    // The table value serves as the default, so the order is plug-in profile, then host profile,
    // then built-in value. With a default of 1, a host profile of -1 and nothing in the plug-in's
    // profile, the answer is -1.
    for (const CanDoEntry& entry : table) {
        const int value = profile->getInt(section, entry.name, entry.value);
        if (storeAll || value != 0 || entry.storeZero)
            answers[entry.name] = value;
    }
}

// A power of two has a single bit set, so clearing the lowest one leaves nothing: 8 & 7 is 0 and
// passes, 6 & 5 is 4 and is refused.
bool ValidDenominator(int denominator)
{
    return denominator >= 1 && denominator <= 64 && (denominator & (denominator - 1)) == 0;
}

// Returns a pointer so that the caller can tell a stored 0 from a missing entry. The pointer stays
// good only until the map is cleared or the entry removed, as the next Load does.
const int* FindAnswer(const std::map<std::string, int, std::less<>>& answers, const char* text)
{
    if (!text)
        return nullptr;
    const auto found = answers.find(std::string_view(text));
    return found == answers.end() ? nullptr : &found->second;
}

// Runs a call of the plug-in so that a fault or an exception inside it becomes `failed`.
template <class Call>
bool Guarded(Call&& call)
{
    try {
        CSEHandler guard;
        return guard.Call(call);
    } catch (...) {
        return false;
    }
}

}  // namespace

// Must run on the interface thread, because its id is recorded here for good. The mapping lists
// are made at once, without a parameter structure, since Idle, ParameterChanged and
// FilterMidiEvent use them without a null check.
CSpecPlugIF::CSpecPlugIF(CSpecPlugInHost* host)
    : CPlugIF(host), engine_(host), interfaceThread_(std::this_thread::get_id())
{
    filter_.Reset();
    MakeMappingLists();
}

CSpecPlugIF::~CSpecPlugIF()
{
    // A block that holds the lock finishes with the buffers before they are freed.
    Lock();
    FreeInputs();
    outputs_.Free();
    Unlock();
    // The lists refer to the structure.
    midiToParameters_.reset();
    parametersToMidi_.reset();
}

// Builds both lists anew around the current structure and takes over the valid entries of the old
// ones before replacing them. References obtained earlier from MidiToParameters or
// ParametersToMidi refer to the old lists and must be fetched again afterwards.
void CSpecPlugIF::MakeMappingLists()
{
    const CVSTParametersStructure* structure = structure_.get();
    auto output = [this](const CMidiMessage& message) { SendMapped(message); };
    auto midiToParameters = std::make_unique<CPlugInMidiParmArray>(this, structure, output);
    auto parametersToMidi = std::make_unique<CPlugInMidiParmArray>(this, structure, output);
    if (midiToParameters_)
        midiToParameters->AssignValid(*midiToParameters_);
    if (parametersToMidi_)
        parametersToMidi->AssignValid(*parametersToMidi_);
    midiToParameters_ = std::move(midiToParameters);
    parametersToMidi_ = std::move(parametersToMidi);
}

bool CSpecPlugIF::Load(const char* path, const char* classId)
{
    platform::SettingsStore* profile = engine_ ? engine_->Profile() : nullptr;
    // Filled before the plug-in loads, because HostCanDo answers from this map and a plug-in can
    // already ask while it is being loaded. An empty map would answer 0 to every question in it.
    hostCanDo_.clear();
    ReadCanDoTable(profile, hostCanDoTable, "HostCanDo", true, hostCanDo_);
    if (!Guarded([&] { return CPlugIF::Load(path, classId); }))
        return false;
    plugCanDo_.clear();
    ReadCanDoTable(profile, plugInCanDoTable, "effCanDo", false, plugCanDo_);
    if (profile)
        displayName_ = profile->getString("effCanDo", "displayName", "");
    // Comes last because it needs a loaded plug-in: it asks for the parameter count and reads each
    // value.
    RefreshValues();
    return true;
}

void CSpecPlugIF::RefreshValues()
{
    const int count = std::max(GetNumParams(), 0);
    if (count != valueCount_) {
        // Made before the audio thread runs blocks with this plug-in, and again only when its
        // parameters were read anew.
        values_.reset(count > 0 ? new std::atomic<double>[static_cast<size_t>(count)] : nullptr);
        valueCount_ = count;
    }
    // The base class is called by name to read from the plug-in itself. Relaxed order is used
    // because a reader takes one value at a time and relies on no order between them.
    for (int i = 0; i < count; ++i)
        values_[static_cast<size_t>(i)].store(CPlugIF::GetParameter(i), std::memory_order_relaxed);
}

// An index outside the table is ignored, which covers calls before the first RefreshValues, when
// the count is still 0.
void CSpecPlugIF::RememberValue(int index, double value)
{
    if (index >= 0 && index < valueCount_)
        values_[static_cast<size_t>(index)].store(value, std::memory_order_relaxed);
}

int CSpecPlugIF::SetParameter(int index, double value)
{
    // Remembered before the value is passed on, so a read on the audio thread already gives the
    // new value while the change still waits in the plug-in's queue.
    RememberValue(index, value);
    if (OnInterfaceThread())
        return CPlugIF::SetParameter(index, value);
    return GetPlugIn() ? GetPlugIn()->QueueParameter(index, value) : 0;
}

double CSpecPlugIF::GetParameter(int index)
{
    if (OnInterfaceThread())
        return CPlugIF::GetParameter(index);
    // The plug-in is not called here. An index outside the table reads as 0.
    return index >= 0 && index < valueCount_
               ? values_[static_cast<size_t>(index)].load(std::memory_order_relaxed)
               : 0.0;
}

int CSpecPlugIF::SetChunk(const void* data, int size, bool isPreset)
{
    const int answer = CPlugIF::SetChunk(data, size, isPreset);
    // A chunk can change many parameters at once without a report for each, so the whole table is
    // read again, whatever the answer was.
    RefreshValues();
    return answer;
}

bool CSpecPlugIF::Unload()
{
    return Guarded([&] { return CPlugIF::Unload(); });
}

int CSpecPlugIF::ErrorMessage(const std::string& text)
{
    AfxMessageBox(text, MB_OK | MB_ICONERROR);
    return 1;
}

bool CSpecPlugIF::Warn(const std::string& text)
{
    return AfxMessageBox(text + "\n\n" + loadString(kWarnQuestionString), MB_YESNO | MB_ICONWARNING) == IDYES;
}

// The three pauses are nested, each taken only if the plug-in is in that state. With processOnLoad
// at -2 an enabled, processing plug-in is disabled and stopped but not suspended, since -2 is not
// below -2. With the default of 1 the bank loads while everything runs.
bool CSpecPlugIF::LoadBank(const char* path)
{
    CPlugIn* plugIn = GetPlugIn();
    if (!plugIn)
        return false;
    const int processOnLoad = CanDo("processOnLoad");
    const bool enabled = plugIn->IsEnabled();
    const bool disable = processOnLoad < 1 && enabled;
    const bool stop = processOnLoad < -1 && plugIn->IsProcessing();
    const bool suspend = processOnLoad < -2 && plugIn->IsResumed();
    if (disable) {
        plugIn->SetEnabled(false);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (stop)
        plugIn->StopProcess();
    if (suspend)
        plugIn->Suspend();
    const bool loaded = CPlugIF::LoadBank(path);
    // Read again even after a failed load, so the table shows what the plug-in holds now.
    RefreshValues();
    // Undone in the reverse order, and only what was paused above: a plug-in that was already
    // disabled or suspended stays so.
    if (suspend)
        plugIn->Resume();
    if (stop)
        plugIn->StartProcess();
    if (disable)
        plugIn->SetEnabled(enabled);
    if (loaded && path)
        bankFileName_ = path;
    return loaded;
}

bool CSpecPlugIF::SaveBank(const char* path, int version)
{
    const bool saved = CPlugIF::SaveBank(path, version);
    if (saved && path)
        bankFileName_ = path;
    return saved;
}

// Sizes only the array of pointers, so the frame count is not needed; new slots are null until
// someone fills them. One input gives 2 slots, none gives 0. Growing can move the array, so a
// pointer taken from Inputs before this call must be fetched again.
bool CSpecPlugIF::AllocInputs(int)
{
    const int n = GetNumInputs();
    const size_t wanted = n <= 0 ? 0 : static_cast<size_t>(std::max(n, 2));
    if (wanted > inputs_.size())
        inputs_.resize(wanted, nullptr);
    return true;
}

bool CSpecPlugIF::AllocOutputs(int frames)
{
    const int n = GetNumOutputs();
    // One output asks for 2 channels with 1 distinct, so both pointers lead to the same samples.
    // Without outputs the channel count is 0 and the buffers are freed.
    return outputs_.Allocate(n <= 0 ? 0 : n == 1 ? 2 : n, frames, n);
}

void CSpecPlugIF::FreeInputs()
{
    inputs_.clear();
    inputs_.shrink_to_fit();
}

int CSpecPlugIF::SetBlockSize(int frames)
{
    // The buffers are resized before the plug-in hears of the new block size.
    AllocInputs(frames);
    AllocOutputs(frames);
    return CPlugIF::SetBlockSize(frames);
}

int CSpecPlugIF::EditGetRect(ERect** rect)
{
    // A size the plug-in asked for through SizeWindow takes precedence over the rectangle it
    // reports. A right edge of 0 means that none was asked for since the editor last closed. The
    // caller gets a pointer to the member, so its contents change with the next SizeWindow or
    // EditClose.
    if (editorRect_.right != 0) {
        if (rect)
            *rect = &editorRect_;
        return 1;
    }
    return CPlugIF::EditGetRect(rect);
}

int CSpecPlugIF::EditOpen(void* window)
{
    const int answer = CPlugIF::EditOpen(window);
    // Asked once per successful opening and remembered, so EditCanResize needs no call to the
    // plug-in.
    if (answer >= 1)
        editorResize_ = CPlugIF::EditCanResize() ? 1 : 0;
    return answer;
}

int CSpecPlugIF::EditClose()
{
    // Both are cleared so that the next opening starts from the plug-in's own rectangle and a
    // fresh resize answer.
    editorResize_ = kResizeNotAsked;
    editorRect_ = {};
    // The plug-in tears its view down while no block runs.
    Lock();
    const int answer = CPlugIF::EditClose();
    Unlock();
    return answer;
}

bool CSpecPlugIF::EditCanResize()
{
    // The not-asked mark is 255, which is above 0, so it has to be excluded by name.
    return editorResize_ > 0 && editorResize_ != kResizeNotAsked;
}

template <class Call>
int CSpecPlugIF::KeyCall(Call&& call)
{
    // One flag covers key down and key up. If handling a key leads back here before the first call
    // returns, the inner call is refused, which ends the recursion.
    if (inKeyCall_)
        return -1;
    inKeyCall_ = true;
    const int answer = call();
    inKeyCall_ = false;
    return answer;
}

int CSpecPlugIF::EditKeyDown(VstKeyCode& key)
{
    return KeyCall([&] { return CPlugIF::EditKeyDown(key); });
}

int CSpecPlugIF::EditKeyUp(VstKeyCode& key)
{
    return KeyCall([&] { return CPlugIF::EditKeyUp(key); });
}

bool CSpecPlugIF::SizeWindow(int width, int height)
{
    // The rectangle's fields are 16 bits wide, so a width of 40000 is stored as 32767 instead of
    // wrapping to a negative number. The window is given the stored values, which keeps it in step
    // with EditGetRect.
    editorRect_.right = static_cast<int16_t>(std::clamp(width, 0, 32767));
    editorRect_.bottom = static_cast<int16_t>(std::clamp(height, 0, 32767));
    if (windows_ && OnInterfaceThread())
        windows_->ResizeToEditor(editorRect_.right, editorRect_.bottom);
    return true;
}

int CSpecPlugIF::HostIdle()
{
    IHostAppLink* link = HostAppLink();
    return link && OnInterfaceThread() && link->PumpMessages() ? 0 : -1;
}

bool CSpecPlugIF::PinConnected(int pin, int deviceChannels, const char* limitName)
{
    if (pin < 0 || pin >= deviceChannels)
        return false;
    // The limit counts pins while the pin number starts at 0: a limit of 2 lets pins 0 and 1
    // through, and a limit of 0 lets none through.
    const int limit = HostCanDo(limitName);
    return limit < 0 || limit > pin;
}

bool CSpecPlugIF::IsInputConnected(int pin)
{
    IHostAppLink* link = HostAppLink();
    return PinConnected(pin, link ? link->GetInputChannelCount() : 0, "maxInputs");
}

bool CSpecPlugIF::IsOutputConnected(int pin)
{
    IHostAppLink* link = HostAppLink();
    return PinConnected(pin, link ? link->GetOutputChannelCount() : 0, "maxOutputs");
}

bool CSpecPlugIF::CloseWindow(WindowRecord* record)
{
    if (!record || !OnInterfaceThread())
        return false;
    // Only a live window of the host is closed: the handle is looked up, never dereferenced.
    if (CWnd* window = CWnd::FromHandle(reinterpret_cast<HWND>(record->window))) {
        window->SendMessage(WM_CLOSE);
        record->window = nullptr;
    }
    return true;
}

bool CSpecPlugIF::OpenFileSelector(FileSelectRecord* record)
{
    if (!record)
        return false;
    // Cleared before the refusals below, so a record refused there carries no old value in this
    // field.
    record->reserved = 0;
    if (!OnInterfaceThread())
        return false;
    // The length is bounded by the array, because a title that fills it has no terminating zero.
    const std::string title(record->title, strnlen(record->title, sizeof record->title));
    const std::string initial = record->initialPath ? record->initialPath : "";
    std::vector<std::string> chosen;
    const int command = record->command;
    if (command == FileSelectRecord::kFolder) {
        std::optional<std::string> folder = chooseFolder(nullptr, title, initial);
        if (!folder)
            return false;
        chosen.push_back(std::move(*folder));
    } else if (command >= FileSelectRecord::kLoad && command <= FileSelectRecord::kLoadSeveral) {
        // Several files are accepted only while returnPaths is still null.
        if (command == FileSelectRecord::kLoadSeveral && record->returnPaths)
            return false;
        // OFN_NOCHANGEDIR keeps the dialog from changing the process's working directory, which
        // relative paths elsewhere depend on. Loading demands an existing file; saving asks before
        // overwriting one.
        DWORD flags = OFN_ENABLESIZING | OFN_HIDEREADONLY | OFN_NOCHANGEDIR;
        if (command == FileSelectRecord::kLoad)
            flags |= OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST;
        else if (command == FileSelectRecord::kLoadSeveral)
            flags |= OFN_ALLOWMULTISELECT;
        else
            flags |= OFN_OVERWRITEPROMPT;
        const std::string filter = FileSelectorFilter(*record);
        CFileDialog dialog(command != FileSelectRecord::kSave, nullptr, nullptr, flags, filter.c_str());
        dialog.m_title = title;
        dialog.m_initialDir = initial;
        if (dialog.DoModal() != IDOK)
            return false;
        chosen = dialog.GetPathNames();
    } else {
        return false;
    }
    return StoreFileSelectorAnswer(*record, chosen);
}

bool CSpecPlugIF::CloseFileSelector(FileSelectRecord* record)
{
    if (record)
        FreeFileSelectorAnswer(*record);
    return false;
}

bool CSpecPlugIF::PopupMenu(CVstContextMenu* menu, int x, int y)
{
    return menu && windows_ && OnInterfaceThread() && windows_->PopupMenu(menu, x, y);
}

bool CSpecPlugIF::UpdateDisplay()
{
    // Without a window, or on another thread, only a flag is set. Several requests before the next
    // Idle therefore become one, and a request made before SetWindows waits until there is a
    // window.
    if (windows_ && OnInterfaceThread())
        windows_->PostUpdateDisplay();
    else
        displayUpdatePending_.store(true, std::memory_order_release);
    return true;
}

// Overrides come first, then the plug-in. With "bypass" at -1 in the profile the answer is -1
// without a call; at 0 the entry is missing from the map and the plug-in is asked.
int CSpecPlugIF::CanDo(const char* text)
{
    if (const int* answer = FindAnswer(plugCanDo_, text))
        return *answer;
    return GetPlugIn() ? CPlugIF::CanDo(text) : 0;
}

int CSpecPlugIF::HostCanDo(const char* text)
{
    if (!text)
        return 0;
    const std::string_view asked(text);
    // OpenFileSelector refuses to work off the interface thread, so the answer there is no,
    // whatever the profile says.
    if ((asked == "openFileSelector" || asked == "closeFileSelector") &&
        std::this_thread::get_id() != interfaceThread_)
        return -1;
    if (const int* answer = FindAnswer(hostCanDo_, text))
        return *answer;
    return 0;
}

// Called when the plug-in reports a change. The value goes into the table first, then out as
// mapped MIDI, then to the windows. Negative indexes other than the refresh mark are dropped, and
// the result is false on every path.
bool CSpecPlugIF::ParameterChanged(int index, double value)
{
    if (index == kRefreshAllParameters) {
        RefreshParameterView();
        ShowParameterChange(index);
        return false;
    }
    if (index < 0)
        return false;
    RememberValue(index, value);
    parametersToMidi_->ParameterChanged(index, value);
    ShowParameterChange(index);
    return false;
}

void CSpecPlugIF::SendMapped(const CMidiMessage& message)
{
    VstMidiEvent event{};
    event.type = kHostMidiEventKind;
    // VST counts an event's size without its type and size fields, which take 4 bytes each.
    event.byteSize = sizeof(VstMidiEvent) - 8;
    // At most three bytes are copied, and the zeroed event supplies the rest when the message is
    // shorter.
    std::memcpy(event.midiData, message.Bytes(), static_cast<size_t>(std::clamp(message.GetLength(), 0, 3)));
    VstEvents list{1, 0, {reinterpret_cast<VstEvent*>(&event), nullptr}};
    SendEvents(&list);
}

bool CSpecPlugIF::SendEvents(VstEvents* events)
{
    CSpecMidiOutDevice* output = engine_ ? engine_->GetMidiOutput() : nullptr;
    if (!events || !output)
        return false;
    // The send stands before the && below, so one refused event turns the result false without
    // stopping those after it. Empty slots and other event types are passed over and do not count
    // as refusals; an empty list gives true.
    bool accepted = true;
    VstEvent** slots = EventSlots(events);
    for (int i = 0; i < events->numEvents; ++i) {
        const VstEvent* event = slots[i];
        if (!event)
            continue;
        if (event->type == kHostMidiEventKind) {
            CMidiMessage message(event, true);
            message.SetFlag(CMidiMessage::kKeepNoteOnZero, (event->flags & kKeepNoteOnZeroFlag) != 0);
            accepted = output->SendFromEngine(message) && accepted;
        } else if (event->type == kHostSysexEventKind) {
            // The ring copies the dump into a block of its own.
            accepted = output->Ring().Add(event) != nullptr && accepted;
        }
    }
    return accepted;
}

bool CSpecPlugIF::SetTimeInfo(const TimeInfo* info)
{
    if (!info || !engine_ || HostCanDo("sendVstTimeInfo") < 1)
        return false;
    bool taken = false;
    // Tempo and time signature are judged separately, and a value out of range is ignored rather
    // than clamped. A tempo of 300 with a signature of 3/4 leaves the tempo alone, sets the
    // signature and returns true.
    if ((info->flags & TimeInfo::kTempoValid) && info->tempo >= 1 && info->tempo <= 280) {
        engine_->SetTempo(info->tempo);
        taken = true;
    }
    if ((info->flags & TimeInfo::kTimeSigValid) && info->timeSigNumerator >= 1 &&
        info->timeSigNumerator <= 64 && ValidDenominator(info->timeSigDenominator)) {
        engine_->SetTimeSignature(info->timeSigNumerator, info->timeSigDenominator);
        taken = true;
    }
    return taken;
}

int CSpecPlugIF::GetHostTempo()
{
    // The tempo is given in ten-thousandths of a beat per minute: 120.5 becomes 1205000. Any finer
    // fraction is cut off.
    return engine_ ? static_cast<int>(engine_->GetTempo() * 10000.0) : 0;
}

int CSpecPlugIF::GetProcessLevel()
{
    // The calling thread alone decides the answer: 1 on the interface thread, 2 on a recorded
    // audio thread, 0 on any other.
    if (std::this_thread::get_id() == interfaceThread_)
        return 1;
    return IsRecordedAudioThread() ? 2 : 0;
}

bool CSpecPlugIF::GetHostVendorString(char* text)
{
    CopyText(text, 64, kHostVendor);
    return text != nullptr;
}

bool CSpecPlugIF::GetHostProductString(char* text)
{
    CopyText(text, 64, kHostProduct);
    return text != nullptr;
}

bool CSpecPlugIF::GetChunkFile(char* text)
{
    // There is no answer until a bank was loaded or saved, or a name was given through
    // SetBankFileName.
    if (bankFileName_.empty() || !text)
        return false;
    CopyText(text, 259, bankFileName_.c_str());
    return true;
}

void CSpecPlugIF::ShowParameterChange(int index)
{
    if (OnInterfaceThread()) {
        if (windows_)
            windows_->ParameterChanged(index);
        return;
    }
    int expected = kNoParameterChange;
    // One slot holds the waiting change. Parameter 3 reported twice stays 3; parameter 3 followed
    // by 7 finds the slot taken by another index and turns it into a refresh of everything, so
    // neither change is lost to the view.
    if (!changedParameter_.compare_exchange_strong(expected, index, std::memory_order_acq_rel) &&
        expected != index)
        changedParameter_.store(kRefreshAllParameters, std::memory_order_release);
}

int CSpecPlugIF::Idle(int value)
{
    if (windows_) {
        // Each exchange takes the request and clears it in one step, so a request that arrives
        // while this one is being handled is kept for the next Idle. With no windows set, both
        // requests stay where they are.
        if (displayUpdatePending_.exchange(false, std::memory_order_acq_rel))
            windows_->PostUpdateDisplay();
        const int changed = changedParameter_.exchange(kNoParameterChange, std::memory_order_acq_rel);
        if (changed != kNoParameterChange)
            windows_->ParameterChanged(changed);
    }
    if (controllerChangesPending_.exchange(false, std::memory_order_acq_rel))
        ApplyControllerParamChanges();
    const int answer = CPlugIF::Idle(value);
    midiToParameters_->OfferTimerTick(value);
    // Empties the ring, giving each event to both learners before taking the next. The slots are
    // checked for null on every event, so a learner may remove itself from within OnMidiEvent.
    for (CMidiParmEvent event; learnEvents_.Pop(event);)
        for (IMidiLearner* learner : learners_)
            if (learner)
                learner->OnMidiEvent(event);
    return answer;
}

bool CSpecPlugIF::AddMidiLearner(IMidiLearner* learner)
{
    if (!learner)
        return false;
    // Adding a learner again succeeds without using a second slot. Only a third different one is
    // refused.
    for (IMidiLearner*& slot : learners_)
        if (slot == learner)
            return true;
    for (IMidiLearner*& slot : learners_)
        if (!slot) {
            slot = learner;
            learning_.store(true, std::memory_order_release);
            return true;
        }
    return false;
}

void CSpecPlugIF::RemoveMidiLearner(IMidiLearner* learner)
{
    for (IMidiLearner*& slot : learners_)
        if (slot == learner)
            slot = nullptr;
    const bool any = learners_[0] || learners_[1];
    // Updated before the ring is emptied, so that calls of FilterMidiEvent that see false add
    // nothing more. The events are kept while another learner remains.
    learning_.store(any, std::memory_order_release);
    // Events still queued for the table that closed are of no use to the next one.
    CMidiParmEvent dropped;
    while (!any && learnEvents_.Pop(dropped)) {
    }
}

bool CSpecPlugIF::ControllerParamsPending()
{
    controllerChangesPending_.store(true, std::memory_order_release);
    return true;
}

const CVSTParametersStructure* CSpecPlugIF::GetParsedParametersStructure()
{
    if (!structureFetched_) {
        // Set before the fetch, so a call that comes back here during it does not start another,
        // and a fetch that yields nothing is not repeated. The lists are then rebuilt, as the
        // existing ones were made without this structure.
        structureFetched_ = true;
        structure_.reset(LoadParametersStructure(this));
        MakeMappingLists();
    }
    return structure_.get();
}

// The result has one entry per parameter, in index order, so names[i] belongs to parameter i. An
// empty name in the structure counts as missing.
std::vector<std::string> CSpecPlugIF::BuildParameterNames()
{
    const int count = std::max(0, GetNumParams());
    const CVSTParametersStructure* structure = GetParsedParametersStructure();
    std::vector<std::string> names;
    names.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        const CVSTPDefParameter* definition = structure ? structure->Find(i) : nullptr;
        if (definition && !definition->GetName().empty()) {
            names.push_back(definition->GetName());
            continue;
        }
        char text[256] = {};
        GetParamName(i, text);
        // Ends the text even if the plug-in filled the whole buffer without a terminating zero.
        text[sizeof text - 1] = 0;
        names.emplace_back(text);
    }
    return names;
}

bool CSpecPlugIF::FilterMidiEvent(const uint8_t* bytes, int length)
{
    if (!bytes || length <= 0)
        return true;
    const bool learning = learning_.load(std::memory_order_acquire);
    // Longer messages, such as system exclusive, skip the mapping and go straight to the filter.
    // An open learner has messages decoded even while the list is empty, since that is how the
    // first mapping can be learned.
    if (length <= 3 && (learning || midiToParameters_->GetSize() > 0)) {
        // Bytes a short message does not have are passed as 0: C0 05 becomes C0 05 00.
        CMidiMessage message(bytes[0], length > 1 ? bytes[1] : 0, length > 2 ? bytes[2] : 0);
        CMidiParmEvent event;
        if (CMidiParameterArray::DecodeMessage(*midiToParameters_, message, event)) {
            // The tables learn on the interface thread; a full ring drops the event for them.
            if (learning)
                learnEvents_.Push(event);
            if (midiToParameters_->ProcessMessage(event) && event.kill)
                return true;
        }
    }
    // A mapped event without the kill mark also arrives here, so it can both move a parameter and
    // reach the plug-in as MIDI if the filter lets it through.
    return filter_.FilterBytes(bytes, length);
}
