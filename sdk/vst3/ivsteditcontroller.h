// The edit controller interface, parameter information and the host's component handler.
#pragma once

#include "sdk/vst3/ibstream.h"
#include "sdk/vst3/ipluginbase.h"
#include "sdk/vst3/vsttypes.h"

#include <cstddef>

namespace vst3 {

// Only pointers to the view are used here, so a declaration is enough and the view header stays
// out.
class IPlugView;

struct ParameterInfo
{
    enum ParameterFlags : int32
    {
        kNoFlags = 0,
        kCanAutomate = 1 << 0,
        kIsReadOnly = 1 << 1,
        kIsWrapAround = 1 << 2,
        kIsList = 1 << 3,
        kIsHidden = 1 << 4,
        kIsProgramChange = 1 << 15,
        // Bit 16 is 65536, which no longer fits 16 bits, so flags must be kept in an int32.
        kIsBypass = 1 << 16,
    };

    ParamID id;
    String128 title;
    String128 shortTitle;
    String128 units;
    // Counts steps and not values: 1 means two states, while 0 means a continuous parameter.
    int32 stepCount;
    ParamValue defaultNormalizedValue;
    UnitID unitId;
    int32 flags;
};
// The id and three 256-byte strings end at 772 and stepCount at 776, a multiple of 8, so the
// default value follows without padding. It and the last two int32 fields bring the size to 792.
static_assert(sizeof(ParameterInfo) == 792 && offsetof(ParameterInfo, defaultNormalizedValue) == 776);

// Single bits, so one restartComponent call can report several changes: kParamValuesChanged with
// kLatencyChanged is 4 + 8 = 12.
enum RestartFlags : int32
{
    kReloadComponent = 1 << 0,
    kIoChanged = 1 << 1,
    kParamValuesChanged = 1 << 2,
    kLatencyChanged = 1 << 3,
    kParamTitlesChanged = 1 << 4,
    kMidiCCAssignmentChanged = 1 << 5,
    kNoteExpressionChanged = 1 << 6,
    kIoTitlesChanged = 1 << 7,
    kPrefetchableSupportChanged = 1 << 8,
    kRoutingInfoChanged = 1 << 9,
    kKeyswitchChanged = 1 << 10,
    kParamIDMappingChanged = 1 << 11,
};

class IComponentHandler : public FUnknown
{
public:
    // Opens an edit gesture that endEdit closes for the same id, with the performEdit calls in
    // between.
    virtual tresult beginEdit(ParamID id) = 0;
    virtual tresult performEdit(ParamID id, ParamValue valueNormalized) = 0;
    virtual tresult endEdit(ParamID id) = 0;
    virtual tresult restartComponent(int32 flags) = 0;

    using Base = FUnknown;
    static constexpr Uid iid{0x93A0BEA3, 0x0BD045DB, 0x8E890B0C, 0xC1E46AC6};
};

// Parameters are listed by index, but value calls take the ParamID found in ParameterInfo. The two
// are different numbers and must not be mixed.
class IEditController : public IPluginBase
{
public:
    // Receives the processor's state, as written by IComponent::getState; setState and getState
    // below handle the controller's own data.
    virtual tresult setComponentState(IBStream* state) = 0;
    virtual tresult setState(IBStream* state) = 0;
    virtual tresult getState(IBStream* state) = 0;
    virtual int32 getParameterCount() = 0;
    virtual tresult getParameterInfo(int32 paramIndex, ParameterInfo& info) = 0;
    // The String128 parameter decays to a plain pointer, so the compiler does not check that the
    // caller's buffer holds 128 characters.
    virtual tresult getParamStringByValue(ParamID id, ParamValue valueNormalized, String128 string) = 0;
    virtual tresult getParamValueByString(ParamID id, TChar* string, ParamValue& valueNormalized) = 0;
    virtual ParamValue normalizedParamToPlain(ParamID id, ParamValue valueNormalized) = 0;
    virtual ParamValue plainParamToNormalized(ParamID id, ParamValue plainValue) = 0;
    virtual ParamValue getParamNormalized(ParamID id) = 0;
    virtual tresult setParamNormalized(ParamID id, ParamValue value) = 0;
    virtual tresult setComponentHandler(IComponentHandler* handler) = 0;
    virtual IPlugView* createView(FIDString name) = 0;

    using Base = IPluginBase;
    static constexpr Uid iid{0xDCD7BBE3, 0x7742448D, 0xA874AACC, 0x979C759E};
};

enum KnobModes : int32
{
    kCircularMode = 0,
    kRelativCircularMode = 1,
    kLinearMode = 2,
};

class IEditController2 : public FUnknown
{
public:
    virtual tresult setKnobMode(KnobMode mode) = 0;
    // With onlyCheck true the call just asks whether help exists and opens nothing.
    virtual tresult openHelp(TBool onlyCheck) = 0;
    virtual tresult openAboutBox(TBool onlyCheck) = 0;

    using Base = FUnknown;
    static constexpr Uid iid{0x7F4EFE59, 0xF3204967, 0xAC27A3AE, 0xAFB63038};
};

// Queried on the host's component handler.
class IComponentHandler2 : public FUnknown
{
public:
    virtual tresult setDirty(TBool state) = 0;
    virtual tresult requestOpenEditor(FIDString name) = 0;
    virtual tresult startGroupEdit() = 0;
    virtual tresult finishGroupEdit() = 0;

    using Base = FUnknown;
    static constexpr Uid iid{0xF040B4B3, 0xA36045EC, 0xABCDC045, 0xB4D5A2CC};
};

// Controller numbers beyond the 128 MIDI controllers.
enum ControllerNumbers : int16
{
    kCtrlModWheel = 1,
    kAfterTouch = 128,
    kPitchBend = 129,
    // One past the last number, so an array of this size can be indexed by each controller from 0
    // to 129.
    kCountCtrlNumber = 130,
};

class IMidiMapping : public FUnknown
{
public:
    // The result tells whether id was assigned, since the id itself has no reserved value here for
    // "none".
    virtual tresult getMidiControllerAssignment(int32 busIndex, int16 channel,
                                                CtrlNumber midiControllerNumber, ParamID& id) = 0;

    using Base = FUnknown;
    static constexpr Uid iid{0xDF0FF9F7, 0x49B74669, 0xB63AB732, 0x7ADBF5E5};
};

}  // namespace vst3
