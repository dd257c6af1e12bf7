#pragma once

#include "host/midi/messages/MidiMessage.h"

#include <cstdint>
#include <limits>
#include <string>

// Mapping types of a row: the kind of MIDI event it matches or sends.
enum EMidiMapType : int
{
    kMapLearn = -2,
    kMapNone = -1,
    kMapBank = 0,
    kMapProgram = 1,
    kMapCC = 2,
    kMapRPN = 3,
    kMapNRPN = 4,
    kMapPitch = 5,
    kMapNoteOnVelocity = 6,
    kMapNoteOffVelocity = 7,
    kMapPolyAftertouch = 8,
    kMapChannelPressure = 9,
    kMapCCRelative2C = 10,
    kMapCCRelativeBin = 11,
    kMapCCRelativeSB = 12,
    kMapNoteOnKey = 13,
    kMapNoteOffKey = 14,
    kMapPolyAftertouchKey = 15,
    kMapClock = 16,
    kMapStart = 17,
    kMapStop = 18,
    kMapContinue = 19,
    kMapNoteOnOffVelocity = 20,
    kMapNoteOnOffKey = 21,
    kMapTimer = 22,
    kMapHuiFader = 23,
    kMapHuiEncoder = 24,
    kMapHuiSwitch = 25,
    kMapKeyCode = 26,
};

// How a matched value reaches the parameter.
enum EMidiMapMode : int
{
    kModeSet = 0,
    kModeToggle = 1,
    kModeRelative = 2,
    kModeFrom = 3,
    kModeTo = 4,
    kModeCatch = 5,
    kModeFilter = 6,
    kModeProportional = 7,
};

// The fixed data of a mapping type.
struct SMidiMapTypeInfo
{
    bool hasNumber;
    bool hasChannel;
    int min7, max7;    // -1, -1: 7-bit values not allowed
    int min14, max14;  // -1, -1: 14-bit values not allowed
    bool defaultFourteen;
};

// The type's data; null outside -2 to 26.
const SMidiMapTypeInfo* MidiMapTypeInfo(int type);
// Types whose values are steps: the three relative controller types and the HUI encoders.
bool IsRelativeMapType(int type);

// The decoded form of one incoming MIDI message, and what a matching row makes of it.
struct CMidiParmEvent
{
    CMidiMessage message;
    int kind = -1;
    int number = -1;
    int channel = 0;
    int value = 0;
    int controllerData = -1;  // the controller's own data byte; -1 for other messages
    int pairValue = -1;       // the 14-bit value of controllers 0 to 63's pair
    int parameter = -1;
    double parameterValue = 0.0;
    bool kill = true;

    // The controller number of a controller message (also one that carried an RPN or NRPN
    // value); -1 for other messages.
    int Controller() const;
};

// One mapping row between a MIDI event kind and a plug-in parameter.
class CMidiParameter
{
public:
    CMidiParameter() = default;
    // A row read from its text form; an empty row when the text does not read.
    explicit CMidiParameter(const char* text);
    virtual ~CMidiParameter() = default;
    CMidiParameter(const CMidiParameter&) = default;
    CMidiParameter& operator=(const CMidiParameter&) = default;

    virtual bool ToString(std::string& text) const;
    // Twelve comma-separated fields (at least nine); false leaves the row unchanged.
    virtual bool FromString(const char* text);
    virtual bool Match(CMidiParmEvent& event);
    virtual bool ParameterToMidi(int parameter, double value, int& midiValue);

    bool SetType(int type);
    bool SetNumber(int number);
    bool SetChannel(int channel);
    bool SetBits(bool fourteen);
    bool SetValueRange(int low, int high);
    void ResetValueRange();
    int GetSpan() const;
    bool SetRange(double from, double to);
    void SetParameter(int parameter) { parameter_ = parameter; }
    void SetMode(int mode) { mode_ = mode; }
    void SetKill(bool kill) { kill_ = kill; }
    void SetChain(bool chain);
    void CopyFrom(const CMidiParameter& other);
    // Converts a parameter value to the MIDI value of this row; whether a message is due.
    bool ComputeValue(int kind, int low, int high, double x, int& result);

    int Type() const { return type_; }
    int Number() const { return number_; }
    int Channel() const { return channel_; }
    int Low() const { return low_; }
    int High() const { return high_; }
    int Parameter() const { return parameter_; }
    int Mode() const { return mode_; }
    double From() const { return from_; }
    double To() const { return to_; }
    bool Fourteen() const { return fourteen_; }
    bool Latched() const { return latched_; }
    bool Kill() const { return kill_; }
    bool Chain() const { return chain_; }
    double LastIncoming() const { return lastIncoming_; }
    double LastOutgoing() const { return lastOutgoing_; }
    void SetLastIncoming(double value) { lastIncoming_ = value; }
    void SetLastOutgoing(double value) { lastOutgoing_ = value; }
    // The run-time state a replacing copy of the row carries over.
    void TakeRunState(const CMidiParameter& other);

    // The type's smallest and largest value at the row's width.
    int Minimum() const;
    int Maximum() const;

private:
    // A number or channel: -1 (and false) for a type without one, else -1 to `maximum`.
    static bool SetOptional(int& field, bool typeHasIt, int value, int maximum);

    int type_ = kMapNone;
    int number_ = -1;
    int channel_ = -1;
    int low_ = -1;
    int high_ = -1;
    int parameter_ = 0;
    int mode_ = kModeSet;
    double from_ = 0.0;
    double to_ = 1.0;
    double lastIncoming_ = std::numeric_limits<double>::quiet_NaN();
    double lastOutgoing_ = std::numeric_limits<double>::quiet_NaN();
    bool fourteen_ = true;
    bool latched_ = false;
    bool kill_ = true;
    bool chain_ = false;
};
