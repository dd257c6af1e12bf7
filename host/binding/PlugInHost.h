#pragma once

// The engine base: the table of loaded plug-in interfaces, the sample rate, block size and the
// time information plug-ins read, and the note ids and sample offset the wrappers ask for. The
// engine of the standalone host derives from it and adds block processing.

#include "host/binding/PlugInTypes.h"

#include <string>
#include <vector>

class CPlugIF;
class CPlugIn;

class CPlugInHost
{
public:
    // GetAt answers the interface being loaded on the calling thread for this index.
    static constexpr int kLoadingIndex = 1000000;

    CPlugInHost() = default;
    virtual ~CPlugInHost();
    CPlugInHost(const CPlugInHost&) = delete;
    CPlugInHost& operator=(const CPlugInHost&) = delete;

    // Creates, loads and enters one plug-in; null at the first failing step (nothing kept).
    virtual CPlugIF* Load(const char* path, const char* classId);
    // The table index, or -1.
    virtual int Add(CPlugIF* plugIF);
    virtual CPlugIF* CreateInterface(CPlugIn* plugIn);
    virtual CPlugIn* CreatePlugIn(const char* path, const char* classId);
    // Base: none; an engine that hosts a technology makes its wrapper here.
    virtual CPlugIn* NewPlugIn(const char* classId);
    virtual int GetNoteId(int pitch, int channel) { return pitch | ((channel | 16) << 8); }
    virtual void ReleaseNoteId(int) {}
    virtual int GetCount() { return static_cast<int>(table_.size()); }
    virtual CPlugIF* GetAt(int index);
    virtual void Remove(int index);
    virtual void RemoveAll();
    virtual double GetSampleRate() { return sampleRate_; }
    virtual void SetSampleRate(double rate);
    virtual int GetBlockSize() { return blockSize_; }
    virtual void SetBlockSize(int frames) { blockSize_ = frames; }
    virtual int GetCurrentSampleOffset() { return 0; }
    virtual TimeInfo* GetTimeInfo() { return &timeInfo_; }

    // The next used index after `index`, or -1.
    int GetNext(int index);
    // For -1 the first used index; else the nearest used index below `index`, or -1.
    int GetPrevious(int index);

private:
    std::vector<CPlugIF*> table_;
    TimeInfo timeInfo_;
    double sampleRate_ = 44100.0;
    int blockSize_ = 1024;
};
