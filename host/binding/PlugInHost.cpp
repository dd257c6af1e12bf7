/*
 * Keeps the table of plug-in interfaces together with the sample rate, block size, tempo and
 * position. Load makes a plug-in, wraps it in an interface, loads that and enters it in the table;
 * Remove unloads and deletes it again. An interface is known by its index, so slots are emptied
 * and reused but entries are not shifted. New settings are stored first and then passed to the
 * entries. SetPosition and SetTempo share a tempo anchor, a pair of quarter notes and seconds.
 */
#include "host/binding/PlugInHost.h"

#include "host/audio/dll/CheckDll.h"
#include "host/binding/PlugIF.h"
#include "host/binding/PlugIn.h"

#include <algorithm>

namespace {

// One per thread, so a load on one thread does not show through GetAt on another.
thread_local CPlugIF* loadingInterface = nullptr;

}  // namespace

CPlugInHost::~CPlugInHost()
{
    // The derived part is already gone here, so the base RemoveAll and Remove run even if a
    // derived class overrides them.
    RemoveAll();
}

CPlugIF* CPlugInHost::Load(const char* path, const char* classId)
{
    CPlugIn* plugIn = CreatePlugIn(path, classId);
    if (!plugIn)
        return nullptr;
    CPlugIF* plugIF = CreateInterface(plugIn);
    if (!plugIF) {
        delete plugIn;
        return nullptr;
    }
    loadingInterface = plugIF;
    const bool loaded = plugIF->Load(path, classId);
    loadingInterface = nullptr;
    // Only the interface is deleted from here on; the plug-in was handed to it in CreateInterface.
    if (!loaded || Add(plugIF) < 0) {
        delete plugIF;
        return nullptr;
    }
    return plugIF;
}

int CPlugInHost::Add(CPlugIF* plugIF)
{
    int index = -1;
    // The highest free slot is taken: {A, null, B, null, C} gives index 3. Without a free slot the
    // table grows.
    for (int i = static_cast<int>(table_.size()) - 1; i >= 0; --i) {
        if (!table_[static_cast<size_t>(i)]) {
            index = i;
            break;
        }
    }
    if (index < 0) {
        table_.push_back(plugIF);
        index = static_cast<int>(table_.size()) - 1;
    } else {
        table_[static_cast<size_t>(index)] = plugIF;
    }
    plugIF->SetIndex(index);
    return index;
}

CPlugIF* CPlugInHost::CreateInterface(CPlugIn* plugIn)
{
    auto* plugIF = new CPlugIF(this);
    plugIF->Attach(plugIn);
    return plugIF;
}

CPlugIn* CPlugInHost::CreatePlugIn(const char* path, const char* classId)
{
    if (!path || !*path)
        return nullptr;
    // The module file stays mapped read-only while the plug-in object is made.
    CCheckDll check(path);
    return NewPlugIn(check, classId);
}

CPlugIn* CPlugInHost::NewPlugIn(const CCheckDll&, const char*)
{
    return nullptr;
}

CPlugIF* CPlugInHost::GetAt(int index)
{
    if (index == kLoadingIndex)
        return loadingInterface;
    if (index < 0 || index >= static_cast<int>(table_.size()))
        return nullptr;
    return table_[static_cast<size_t>(index)];
}

void CPlugInHost::Remove(int index)
{
    if (index < 0 || index >= static_cast<int>(table_.size()))
        return;
    CPlugIF* plugIF = table_[static_cast<size_t>(index)];
    // Emptied and trimmed before Unload, so GetAt no longer finds the interface while it shuts
    // down. Removing index 2 of {A, null, C} leaves {A}.
    table_[static_cast<size_t>(index)] = nullptr;
    while (!table_.empty() && !table_.back())
        table_.pop_back();
    if (plugIF) {
        plugIF->Unload();
        delete plugIF;
    }
}

void CPlugInHost::RemoveAll()
{
    // Remove may trim several slots at once; the indexes left over are then out of range and it
    // ignores them.
    for (int i = static_cast<int>(table_.size()) - 1; i >= 0; --i)
        Remove(i);
    table_.clear();
}

void CPlugInHost::SetSampleRate(double rate)
{
    // The negated test also turns away NaN.
    if (!(rate > 0) || rate == sampleRate_)
        return;
    sampleRate_ = rate;
    timeInfo_.sampleRate = rate;
    reciprocalRate_ = 1.0 / rate;
    setUpEachAgain([rate](CPlugIF& plugIF) { plugIF.SetSampleRate(rate); });
}

void CPlugInHost::SetPosition(double samples)
{
    timeInfo_.samplePos = samples;
    // At 44100 Hz and 120 bpm, sample 88200 is 2 seconds and so 4 quarter notes.
    timeInfo_.ppqPos = samples / sampleRate_ * timeInfo_.tempo / 60.0;
    if (timeInfo_.tempo > 0) {
        anchorPosition_ = timeInfo_.ppqPos;
        anchorTime_ = samples / sampleRate_;
        secondsPerClock_ = 2.5 / timeInfo_.tempo;
    }
}

void CPlugInHost::SetBlockSize(int frames)
{
    if (frames <= 0 || frames == blockSize_)
        return;
    blockSize_ = frames;
    setUpEachAgain([frames](CPlugIF& plugIF) { plugIF.SetBlockSize(frames); });
}

template <typename Set>
void CPlugInHost::setUpEachAgain(Set set)
{
    for (CPlugIF* plugIF : table_) {
        if (!plugIF)
            continue;
        plugIF->Suspend();
        set(*plugIF);
        plugIF->Resume();
    }
}

void CPlugInHost::SetTempo(double bpm)
{
    if (!(bpm > 0))
        return;
    // The anchor is the musical position reached now at the old tempo, so the position does
    // not jump back to the start of the last block.
    const double seconds = timeInfo_.samplePos / sampleRate_;
    // With the anchor at 0 and 120 bpm, a change at 2 seconds moves it to 4 quarter notes. This
    // needs the old tempo and anchor time, so both are replaced only afterwards.
    if (anchorTime_ <= seconds)
        anchorPosition_ += (seconds - anchorTime_) * timeInfo_.tempo / 60.0;
    else
        anchorPosition_ = timeInfo_.ppqPos;
    anchorTime_ = seconds;
    timeInfo_.tempo = bpm;
    secondsPerClock_ = 2.5 / bpm;
}

void CPlugInHost::SetTimeSignature(int numerator, int denominator)
{
    if (numerator <= 0 || denominator <= 0)
        return;
    timeInfo_.timeSigNumerator = numerator;
    timeInfo_.timeSigDenominator = denominator;
}

void CPlugInHost::GetTimeSignature(int& numerator, int& denominator)
{
    numerator = timeInfo_.timeSigNumerator;
    denominator = timeInfo_.timeSigDenominator;
}

int CPlugInHost::SetKnobMode(int mode)
{
    if (mode == knobMode_)
        return 1;
    knobMode_ = mode;
    // The |= below calls each interface even after one has answered nonzero; an empty table
    // answers 0.
    int answer = 0;
    for (CPlugIF* plugIF : table_)
        if (plugIF)
            answer |= plugIF->SetEditKnobMode(mode);
    return answer;
}

void CPlugInHost::StopAll()
{
    for (auto it = table_.rbegin(); it != table_.rend(); ++it) {
        if (*it) {
            (*it)->StopProcess();
            (*it)->Suspend();
        }
    }
}

void CPlugInHost::StartAll()
{
    for (auto it = table_.rbegin(); it != table_.rend(); ++it) {
        if (*it) {
            (*it)->Resume();
            (*it)->StartProcess();
        }
    }
}

void CPlugInHost::Idle(int value)
{
    for (auto it = table_.rbegin(); it != table_.rend(); ++it)
        if (*it)
            (*it)->Idle(value);
}

int CPlugInHost::GetNext(int index)
{
    for (int i = index + 1; i < static_cast<int>(table_.size()); ++i)
        if (table_[static_cast<size_t>(i)])
            return i;
    return -1;
}

int CPlugInHost::GetPrevious(int index)
{
    if (index == -1)
        return GetNext(-1);
    // The clamp lets an index beyond the table, such as kLoadingIndex, start at the last slot.
    for (int i = std::min(index - 1, static_cast<int>(table_.size()) - 1); i >= 0; --i)
        if (table_[static_cast<size_t>(i)])
            return i;
    return -1;
}
