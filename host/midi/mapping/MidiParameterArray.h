#pragma once

#include "host/midi/mapping/MidiParameter.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CVSTPDefParameter;
class CVSTParametersStructure;
class CPlugIF;

// The RPN and NRPN state of one MIDI channel. A number with bit 0x4000 set selects none.
struct SMidiParmChannel
{
    static constexpr uint16_t kNone = 0x4000;
    uint16_t rpn = kNone;
    uint16_t nrpn = kNone;
    uint16_t dataEntry = 0;
    uint16_t controllers[32] = {};
};

// An ordered list of mapping rows with the channel states its decoding keeps: the
// MIDI-to-parameter list (incoming events set parameters) or the parameter-to-MIDI list
// (parameter changes send messages). The list has no lock: one thread walks it at a time.
class CMidiParameterArray
{
public:
    CMidiParameterArray();
    CMidiParameterArray(const CMidiParameterArray&) = delete;
    CMidiParameterArray& operator=(const CMidiParameterArray&) = delete;
    virtual ~CMidiParameterArray() = default;

    virtual bool ApplyValue(CMidiParameter& row, int parameter, double value);
    virtual bool OutputMessage(const CMidiParameter&, CMidiMessage&) { return false; }
    virtual void OfferTimerTick(int elapsedMs);
    virtual const CVSTPDefParameter* GetParameterInfo(int) { return nullptr; }
    virtual double GetParameterValue(const CMidiParameter&, int) { return 0.0; }
    virtual bool SetParameterValue(const CMidiParameter&, int, double) { return false; }
    virtual int GetDefaultParameter() const { return -1; }
    virtual void ResetChannelState();

    // Decodes a message into an event, updating the list's channel states; false for messages
    // no row can match (the event then holds no copy of the message).
    static bool DecodeMessage(CMidiParameterArray& list, const CMidiMessage& message, CMidiParmEvent& event);
    bool ProcessMessage(CMidiParmEvent& event);
    bool ParameterChanged(int parameter, double value);
    bool SendMappedValue(const CMidiParameter& row, int type, int channel, int number, bool fourteen,
                         int value);
    // Replaces the rows by copies of the complete rows of `source`.
    void AssignValid(const CMidiParameterArray& source);
    void DeleteAt(int index, int count);

    int GetSize() const { return static_cast<int>(rows_.size()); }
    CMidiParameter* GetAt(int index) const;
    void Add(std::unique_ptr<CMidiParameter> row) { rows_.push_back(std::move(row)); }
    void RemoveAll() { rows_.clear(); }

    const SMidiParmChannel& ChannelState(int channel) const { return channels_[channel & 15]; }
    // Takes the run-time state of `older` (a list this one replaces): the channel states, and the
    // latched flags and last values of the rows that map the same event to the same parameter.
    void TakeRunState(const CMidiParameterArray& older);
    void SetSkipUnchanged(bool skip) { skipUnchanged_ = skip; }
    // The tempo a clock event carries; set by the engine.
    void SetTempo(double bpm) { tempo_ = bpm; }

private:
    // The step of one detent of the parameter, or 0 without one.
    double ParameterStep(int parameter);

    std::vector<std::unique_ptr<CMidiParameter>> rows_;
    SMidiParmChannel channels_[16];
    bool skipUnchanged_ = true;
    double tempo_ = 120.0;
};

// The lists of a loaded plug-in: parameters are the plug-in's, steps come from its parameter
// structure, and messages go out through the plug-in's MIDI output.
class CPlugInMidiParmArray : public CMidiParameterArray
{
public:
    using Output = std::function<void(const CMidiMessage&)>;

    CPlugInMidiParmArray(CPlugIF* plugIn, const CVSTParametersStructure* structure, Output output);

    bool OutputMessage(const CMidiParameter& row, CMidiMessage& message) override;
    const CVSTPDefParameter* GetParameterInfo(int parameter) override;
    double GetParameterValue(const CMidiParameter& row, int parameter) override;
    bool SetParameterValue(const CMidiParameter& row, int parameter, double value) override;

private:
    CPlugIF* plugIn_;
    const CVSTParametersStructure* structure_;
    Output output_;
};

// Hands edited lists to the thread that walks them without a lock: the editing thread publishes a
// new list, and the walking thread adopts it at its next Current (carrying the run-time state
// over) and retires the one it used; the editing thread frees retired lists at its next Publish
// or Collect. Current neither allocates nor frees.
class CMidiParameterArrayExchange
{
public:
    explicit CMidiParameterArrayExchange(std::unique_ptr<CMidiParameterArray> initial);
    ~CMidiParameterArrayExchange();
    CMidiParameterArrayExchange(const CMidiParameterArrayExchange&) = delete;
    CMidiParameterArrayExchange& operator=(const CMidiParameterArrayExchange&) = delete;

    // Editing thread.
    void Publish(std::unique_ptr<CMidiParameterArray> next);
    void Collect();
    // Walking thread: the list to use now.
    CMidiParameterArray& Current();

private:
    CMidiParameterArray* current_;
    std::atomic<CMidiParameterArray*> pending_{nullptr};
    std::atomic<CMidiParameterArray*> retired_{nullptr};
};

// ".vstmap" files: section "Mapping", keys "Midi2Parm%d" or "Parm2Midi%d" from 0.
// Writes the complete rows and deletes the stale keys after them; other sections and keys stay.
// False when the file cannot be read or written, with the reason in `failure` when given.
bool SaveMidiParameterMap(const std::string& path, const CMidiParameterArray& list, bool midiToParameter,
                          std::string* failure = nullptr);
// Replaces the list by the rows of keys 0, 1, 2 ... up to the first missing or empty one; a
// missing file gives an empty list. False, with the list kept and the reason in `failure` when
// given, for a file that cannot be read or is larger than kLargestMidiParameterMap.
bool LoadMidiParameterMap(const std::string& path, CMidiParameterArray& list, bool midiToParameter,
                          std::string* failure = nullptr);
// The largest ".vstmap" file read: some 40,000 rows, far more than a row for every parameter of
// any plug-in, and read within a second.
inline constexpr uint64_t kLargestMidiParameterMap = uint64_t(2) << 20;
