#include "host/binding/PlugInHost.h"

#include "host/binding/PlugIF.h"
#include "host/binding/PlugIn.h"

#include <algorithm>

namespace {

thread_local CPlugIF* loadingInterface = nullptr;

}  // namespace

CPlugInHost::~CPlugInHost()
{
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
    if (!loaded || Add(plugIF) < 0) {
        delete plugIF;
        return nullptr;
    }
    return plugIF;
}

int CPlugInHost::Add(CPlugIF* plugIF)
{
    int index = -1;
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
    return NewPlugIn(classId);
}

CPlugIn* CPlugInHost::NewPlugIn(const char*)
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
    for (int i = static_cast<int>(table_.size()) - 1; i >= 0; --i)
        Remove(i);
    table_.clear();
}

void CPlugInHost::SetSampleRate(double rate)
{
    if (rate <= 0)
        return;
    sampleRate_ = rate;
    timeInfo_.sampleRate = rate;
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
    for (int i = std::min(index - 1, static_cast<int>(table_.size()) - 1); i >= 0; --i)
        if (table_[static_cast<size_t>(i)])
            return i;
    return -1;
}
