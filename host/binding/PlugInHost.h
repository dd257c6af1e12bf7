#pragma once

// The engine base: the table of loaded plug-in interfaces, the sample rate, block size and the
// time information plug-ins read, and the note ids and sample offset the wrappers ask for. The
// engine of the standalone host derives from it and adds block processing.

#include "host/binding/PlugInTypes.h"

#include <string>
#include <vector>

class CCheckDll;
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
    // Base: none; an engine that hosts a technology makes its wrapper here, with the module file
    // mapped and its bitness known (0 when the file is no module of this machine).
    virtual CPlugIn* NewPlugIn(const CCheckDll& check, const char* classId);
    virtual int GetNoteId(int pitch, int channel) { return pitch | ((channel | 16) << 8); }
    virtual void ReleaseNoteId(int) {}
    virtual int GetCount() { return static_cast<int>(table_.size()); }
    virtual CPlugIF* GetAt(int index);
    virtual void Remove(int index);
    virtual void RemoveAll();
    virtual double GetSampleRate() { return sampleRate_; }
    // A new rate goes to every loaded interface (no suspend around it).
    virtual void SetSampleRate(double rate);
    // A position in samples: the musical position follows at the current tempo.
    virtual void SetPosition(double samples);
    virtual int GetBlockSize() { return blockSize_; }
    // A new size goes to every loaded interface between Suspend and Resume.
    virtual void SetBlockSize(int frames);
    // Taken above 0 bpm; the tempo anchor moves to the current position.
    virtual void SetTempo(double bpm);
    // Taken only when both are above 0.
    virtual void SetTimeSignature(int numerator, int denominator);
    virtual int GetKnobMode() { return knobMode_; }
    // An unchanged mode answers 1; else every interface is told and the OR of their answers
    // returned.
    virtual int SetKnobMode(int mode);
    // Last loaded first: StopProcess and Suspend; Resume and StartProcess.
    virtual void StopAll();
    virtual void StartAll();
    virtual int GetCurrentSampleOffset() { return 0; }
    virtual TimeInfo* GetTimeInfo() { return &timeInfo_; }
    virtual double GetTempo() { return timeInfo_.tempo; }
    virtual void GetTimeSignature(int& numerator, int& denominator);
    // Idle for every loaded interface, last first.
    virtual void Idle(int value);

    // The next used index after `index`, or -1.
    int GetNext(int index);
    // For -1 the first used index; else the nearest used index below `index`, or -1.
    int GetPrevious(int index);

protected:
    TimeInfo timeInfo_;
    // Seconds per MIDI clock: 24 clocks per quarter note.
    double secondsPerClock_ = 2.5 / 120.0;
    // Where the current tempo took effect: quarter notes and seconds.
    double anchorPosition_ = 0;
    double anchorTime_ = 0;
    double reciprocalRate_ = 1.0 / 44100.0;

private:
    // Sets every loaded plug-in up again with one setting changed: suspended, set, resumed (a
    // plug-in takes its rate and block size when it resumes).
    template <typename Set>
    void setUpEachAgain(Set set);
    std::vector<CPlugIF*> table_;
    double sampleRate_ = 44100.0;
    int blockSize_ = 1024;
    int knobMode_ = 0;
};
