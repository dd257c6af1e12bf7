// The mod slots as the editor sees them: their parameter ids, the names of the modulation
// sources, clearing a slot and the record that restores one.
#pragma once

#include "source/Core/Messages/MessageRecords.h"
#include "source/Parameters/ParamIds.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

class DSPMessageSender;
class INorvaController;
class UndoManager;
struct LFOCurveData;
struct NorvaDSPSharedData;

// The parameters of one mod slot, by index within the slot.
enum ModSlotParam : int32_t
{
    kModSlotAmount = 0,
    kModSlotOut = 1,
    kModSlotCurveIn = 2,
    kModSlotAuxCurve = 3,
    kModSlotBipolar = 4,
    kModSlotAuxInverted = 5,
    kModSlotBypass = 6,
    kModSlotMainCurveData = 7,
    kModSlotAuxCurveData = 8,
    kNumModSlotParams = 14
};

// A slot's parameter id; kNoParamID for a slot outside 0..63 or an index outside 0..13.
ParamID modSlotParamID(int32_t slot, int32_t index);

// The display names of the modulation sources by id (0 is a dash: no source); the tabs, the menus
// and the hover texts all name sources from it.
inline constexpr int32_t kNumModSources = 60;
extern const std::array<const char*, kNumModSources> modSourceNames;

// The display name of a modulation source 0..59 (0 is a dash), empty for any other number.
const char* modSourceName(int32_t source);

// The straight line without a loopback point: a slot's curves at rest and the curve editor's default.
LFOCurveData straightCurve();
// A curve as the processor's messages carry it.
RecordBytes<record_size::kLFOCurveData> curveBytes(const LFOCurveData& curve);

// A slot's routing as the processor publishes it: main and aux source (0 none) and the index of
// its destination in the destination list (-1 none). All empty without shared data.
struct ModSlotRouting
{
    int32_t main = 0;
    int32_t aux = 0;
    int32_t destination = -1;
};
ModSlotRouting modSlotRouting(const NorvaDSPSharedData* shared, int32_t slot);

// Every parameter of the slot back to its default (reported to the host) and the slot cleared
// in the processor.
void resetModSlotParams(const DSPMessageSender* dsp, INorvaController* controller, int32_t slot);

// Switches a slot's bypass parameter over (reported to the host); its own inverse.
void toggleModSlotBypassParam(INorvaController* controller, ParamID bypassId);

// Performs an edit once with the history marked busy (the parameter edits it makes record no
// steps of their own) and records it as one step; without a history it only performs it.
void performAsOneStep(UndoManager* undo, const std::function<void()>& perform, std::function<void()> undoFn);

// One slot as it was, for undo.
struct ModSlotSnapshot
{
    int32_t slot = 0;
    int32_t source = 0;
    int32_t auxSource = 0;
    int32_t destination = -1;
    std::array<double, kNumModSlotParams> values{};
    // Copies of the two curves as the processor published them (null before the connection).
    std::array<std::shared_ptr<const LFOCurveData>, 2> curves;
};

// A slot (0..63) as it is now: its routing as the processor publishes it, its parameters and
// copies of its custom curves.
ModSlotSnapshot captureModSlot(INorvaController* controller, int32_t slot);
// Writes a snapshot into a slot, aimed at a destination list position: the routing, each
// parameter as an edit the host hears, then the custom curves.
void applyModSlotSnapshot(const DSPMessageSender* dsp, INorvaController* controller,
                          const ModSlotSnapshot& snapshot, int32_t slot, int32_t destination);
