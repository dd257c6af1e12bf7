// The controller's copy of the LFO point-modulation assignments: which of the 16 point-modulation
// buses moves which property of which point of an LFO's shape. Every change goes to the processor
// as one "LFOPointModAssignmentAction", in call order; dependents hear of it through `changed`.
// The scaling of each entry (span and offset) follows the modulation slots that feed its bus.
#pragma once

#include "sdk/vst3/fobject.h"
#include "sdk/vst3/parameter.h"
#include "source/DSP/QueuedMessage.h"
#include "source/Parameters/ParamIds.h"

#include <array>
#include <cstdint>
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <vector>

class DSPMessageSender;
class INorvaController;

class ControllerLFOPointModAssignments : public vst3::FObject
{
public:
    static constexpr int32_t kNumBuses = 16;
    static constexpr int32_t kNumLFOs = 10;
    static constexpr int32_t kNumModSlots = 64;
    // The slots' amount and bipolar switch, and a bus's value parameter: base + n × 1000.
    static constexpr ParamID kSlotAmountBase = 6000000;
    static constexpr ParamID kSlotBipolarBase = 106000004;
    static constexpr ParamID kBusValueBase = 108000000;

    // Either may be null (nothing is sent or measured then).
    ControllerLFOPointModAssignments(INorvaController* controller, const DSPMessageSender* sender);
    ~ControllerLFOPointModAssignments() override;

    // Adds an entry, or moves an entry of the same LFO, kind, point and target to this bus.
    // A curve LFO's first point with target 0 is never assigned.
    void assign(int32_t busID, int32_t lfoID, int32_t lfoType, int32_t pointID, int32_t target);
    void assignMany(int32_t busID, int32_t lfoID, int32_t lfoType, const std::vector<int32_t>& pointIDs,
                    int32_t target);
    void setAt(int32_t index, int32_t busID, int32_t lfoID, int32_t lfoType, int32_t pointID, int32_t target);
    // Indexes in ascending order; those outside the list are left out.
    void removeAt(const std::vector<int32_t>& indexes);
    // Removes every entry equal to one of these in bus, LFO, kind, point and target.
    void removeMatching(const std::vector<LFOPointModAssignment>& entries);
    void clearAll();
    // Span and offset of the bus's entries from the slots aimed at the bus's value parameter.
    void refreshBus(int32_t busID);
    // A slot's amount or bipolar switch changed: its bus (if it feeds one) is refreshed.
    void update(vst3::FUnknown* changedUnknown, vst3::int32 message) override;
    // Restores the list as it is now (undo of the LFO pages); sends nothing when unchanged.
    std::function<void()> makeRestoreLambda();
    // A state's list: the entries of locked LFOs stay, the others come from the state; every
    // bus is refreshed. The processor reads its own state, so nothing is sent.
    void loadFromJson(const nlohmann::json& state, const std::array<bool, kNumLFOs>& lockedLFOs);

    const LFOPointModList& entries() const { return list_; }

    // Makes the list a dependent of every slot's amount and bipolar switch (and lets go again).
    void watchModSlots();
    void stopWatching();

private:
    // Sends kind 4 with a copy of the whole list, its storage at least as large as ours.
    void sendWholeList();
    void sendAction(const LFOPointModAssignmentAction& action);

    INorvaController* controller_;
    const DSPMessageSender* sender_;
    LFOPointModList list_;
    std::vector<vst3::Parameter*> watched_;
};
