// The automation lanes of a clip: the 128 MIDI controllers, channel pressure, pitch bend, the
// eight macros, transpose, key and scale. Their names are AutomationDestNames.
#pragma once

#include <cstdint>

enum AutomationDest : int32_t
{
    kAutoDest_CC0 = 0,
    kAutoDest_CC64 = 64,  // sustain pedal
    kAutoDest_CC127 = 127,
    kAutoDest_ChanPressure = 128,
    kAutoDest_PitchBend = 129,
    kAutoDest_Macro0 = 130,
    kAutoDest_Macro7 = 137,
    kAutoDest_Transpose = 138,
    kAutoDest_Key = 139,
    kAutoDest_Scale = 140,
    kNumAutomationDests = 141,
    kNumMidiAutomationDests = kAutoDest_Macro0,
    kNumParamAutomationDests = kNumAutomationDests - kAutoDest_Macro0,
};

inline bool isAutomationDest(int64_t lane)
{
    return lane >= 0 && lane < kNumAutomationDests;
}
