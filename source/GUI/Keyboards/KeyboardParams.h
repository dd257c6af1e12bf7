#pragma once

#include "source/Controller/INorvaController.h"

#include <cstdint>

class DSPMessageSender;

// The parameters the keyboard panel's pages share, and the recording of their edits into the
// clip player's selected slot.
namespace keyboard_params {

inline constexpr vst3::ParamID kKeyID = 14000000;
inline constexpr vst3::ParamID kScaleID = 14000001;
inline constexpr vst3::ParamID kMonoClipTriggerID = 110000004;
inline constexpr vst3::ParamID kClipOctaveID = 110000005;
inline constexpr vst3::ParamID kSpanClipID = 110000006;
inline constexpr vst3::ParamID kActiveArpClipID = 112000015;
inline constexpr vst3::ParamID kArpOctaveID = 112000017;
inline constexpr vst3::ParamID kSelectedClipID = 408000000;
inline constexpr vst3::ParamID kRecordID = 408000015;
inline constexpr vst3::ParamID kScaleWheelID = 432000000;
inline constexpr vst3::ParamID kZoneOpenID = 470000000;
inline constexpr int32_t kTransposeLane = 138;
inline constexpr int32_t kKeyLane = 139;
inline constexpr int32_t kScaleLane = 140;
inline constexpr int32_t kNoLane = 141;
inline constexpr int32_t kNumSlots = 12;

// A parameter's normalized and plain values (0 when it does not exist).
double normalizedOf(INorvaController& controller, vst3::ParamID id);
double plainOf(INorvaController& controller, vst3::ParamID id);
// The normalized value of a plain one (0 when the parameter does not exist).
double toNormalized(INorvaController& controller, vst3::ParamID id, double plain);
// The slot the clip player records into: the selected clip, 0..11.
int32_t recordedSlot(INorvaController& controller);
// A recorded value of a lane for the recorded slot at the slot's play position.
void sendRecordEvent(INorvaController& controller, const DSPMessageSender* sender, int32_t lane,
                     double value);

}  // namespace keyboard_params

namespace keyboard_params {

// Sets a parameter's plain value as one host gesture (begin, perform, end).
void setPlainAsGesture(INorvaController& controller, vst3::ParamID id, double plain);

}  // namespace keyboard_params
