#pragma once

#include "host/curves/SplinePointArray.h"

#include <cstdint>

class CMidiMessage;

// Decides which MIDI events are dropped on their way into the plug-in: whole channels, kinds of
// channel message, single notes and controllers, and kinds of system message.
class CMidiFilter
{
public:
    // Filter flag bits above the 16 channel bits.
    static constexpr uint32_t kDropNoteOff = 1u << 16;
    static constexpr uint32_t kDropNoteOn = 1u << 17;
    static constexpr uint32_t kDropControlChange = 1u << 19;
    static constexpr uint32_t kControllerSetInUse = 1u << 24;
    static constexpr uint32_t kNoteSetInUse = 1u << 25;
    static constexpr uint32_t kAllNotesToggle = 1u << 26;
    static constexpr uint32_t kToggleSetNotEmpty = 1u << 27;
    static constexpr uint32_t kDefaultSystemMask = 0xC000;

    CMidiFilter() = default;
    virtual ~CMidiFilter() = default;

    virtual void SetFlags(uint32_t flags) { flags_ = flags; }
    virtual uint32_t GetFlags() const { return flags_; }
    virtual void SetSystemMask(uint32_t mask) { systemMask_ = mask; }
    virtual uint32_t GetSystemMask() const { return systemMask_; }
    virtual void SetNoteFilter(const uint8_t* set);
    virtual const uint8_t* GetNoteFilter() const { return noteSet_; }
    virtual void SetControllerFilter(const uint8_t* set);
    virtual const uint8_t* GetControllerFilter() const { return controllerSet_; }
    // True: drop the message.
    virtual bool Filter(const CMidiMessage& message);
    virtual bool FilterBytes(const uint8_t* bytes, int length);
    // True: the message was changed.
    virtual bool Transform(CMidiMessage& message);
    virtual bool TransformBytes(uint8_t* bytes, int length);
    virtual void Reset();
    virtual void ResetTransform() { CMidiFilter::Reset(); }
    virtual bool FilterChannelMessage(int kindStatus, int channel, int data1, int data2);
    virtual bool FilterSystemMessage(int highNibble, int lowNibble, int length);
    virtual bool TransformChannelMessage(uint8_t*, int, int) { return false; }
    virtual bool TransformSystemMessage(uint8_t*, int) { return false; }

    static bool TestBit(const uint8_t* set, int n) { return (set[(n >> 3) & 15] >> (n & 7)) & 1; }

protected:
    // Copies a 16-byte set and keeps its flags in step: in use while any bit is set, everything
    // of its kind dropped when all 128 are.
    void TakeSet(uint8_t* target, const uint8_t* set, uint32_t inUse, uint32_t dropAll);

    uint32_t flags_ = 0;
    uint32_t systemMask_ = kDefaultSystemMask;
    uint8_t noteSet_[16] = {};
    uint8_t controllerSet_[16] = {};
};

// The filter with the transformations: transposition, one output channel, a velocity map and
// notes that latch (the first press starts the note, the second ends it). A note-off and its
// aftertouch follow the channel and transposition their note-on went out with.
class CMidiFilterTrans : public CMidiFilter
{
public:
    static constexpr uint8_t kKeepChannel = 0xFF;

    CMidiFilterTrans();

    void Reset() override;
    void ResetTransform() override;
    bool FilterChannelMessage(int kindStatus, int channel, int data1, int data2) override;
    bool TransformChannelMessage(uint8_t* bytes, int kindStatus, int channel) override;

    void SetTranspose(int8_t semitones) { transpose_ = semitones; }
    int8_t Transpose() const { return transpose_; }
    void SetChannel(uint8_t channel) { channel_ = channel; }
    uint8_t Channel() const { return channel_; }
    void SetVelocityMap(const uint8_t* map);
    const uint8_t* VelocityMap() const { return velocityMap_; }
    void SetToggleSet(const uint8_t* set);
    const uint8_t* ToggleSet() const { return toggleSet_; }
    uint16_t NoteState(int channel, int note) const { return noteState_[channel & 15][note & 127]; }

protected:
    void IdentityVelocityMap();
    bool Toggles(int note) const { return (flags_ & kAllNotesToggle) != 0 || TestBit(toggleSet_, note); }
    bool OutOfRange(int note) const { return static_cast<uint8_t>(transpose_ + note) >= 128; }

    int8_t transpose_ = 0;
    uint8_t channel_ = kKeepChannel;
    uint8_t velocityMap_[128];
    uint8_t toggleSet_[16] = {};
    uint16_t noteState_[16][128] = {};
};

// The plug-in's filter: the transformations with the velocity curve the map is computed from.
class CSpecMidiFilter : public CMidiFilterTrans
{
public:
    // Copies the curve and computes the map; true.
    bool SetVelocityCurve(const CSplinePointArray& points);
    const CSplinePointArray& VelocityCurve() const { return curve_; }
    // The identity, or the curve sampled at 127 input steps with outputs 0 to 127; 0 stays 0.
    void CalcVelocityMap();

private:
    CSplinePointArray curve_;
};
