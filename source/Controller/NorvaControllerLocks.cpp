// Locks that keep modules and parameters out of preset changes, links across instances and
// macro names.
#include "source/Controller/LinkedParamTable.h"
#include "source/Controller/NorvaController.h"
#include "source/Controller/OscTypeBlocks.h"
#include "source/Controller/RestartComponentScope.h"
#include "source/Core/Messages/MessageRecords.h"
#include "source/Parameters/Definitions/GlobalParams.h"
#include "source/Parameters/NorvaParameter.h"
#include "source/Parameters/ParamIds.h"
#include "sdk/vst3/stringconvert.h"

#include <cstring>
#include <initializer_list>

using namespace vst3;

namespace {

constexpr const char* kPitchQuantizer = "PitchQuantizer";
// The LFO's rate and the private switches that set how the rate reads.
constexpr ParamID kLFORateParamBase = 4000000;
// The ids from 4000000 up to 4999999 belong to the LFO modules.
constexpr ParamID kLFOModuleSpan = 1000000;
// These are the ids for LFO 0, and each further LFO adds 1000, so the first of them is 104002006
// for LFO 2.
constexpr std::initializer_list<ParamID> kLFORateGroup = {104000006, 104000008, 104000009, 104000017,
                                                          104000018};
// The ModSlot parameters that a lock of the slot alone covers (curve to smoothing link).
constexpr int32_t kModSlotLockFirst = 3;
// The range includes both ends, so it covers 11 parameters.
constexpr int32_t kModSlotLockLast = 13;
constexpr int32_t kNumModSlots = 64;
// The editor's "ModSources" parameter that shows macro n's name is this id + n.
constexpr ParamID kMacroNameViewParamBase = 445000033;

bool isType(const char* type, const char* name)
{
    return type && std::strcmp(type, name) == 0;
}

// Finds the lock flag of a module, or null when the type has none here, as for "ModSlot" and
// "FXRack", or when the index is out of range. It is a template so that the same search serves
// setModuleLock, which writes the flag, and the const isModuleLocked, which reads it.
template <typename Locks>
auto* lockFlag(Locks& locks, const char* type, int32_t index)
{
    using Flag = decltype(&locks.modMatrix);
    // The return type is spelled out because one branch gives an address and the other nullptr.
    // The size of the array sets the valid range, so a negative or too large index gives null.
    auto at = [index](auto& flags) -> Flag {
        return index >= 0 && static_cast<size_t>(index) < flags.size() ? &flags[static_cast<size_t>(index)]
                                                                       : nullptr;
    };
    if (isType(type, "Oscillator"))
        return at(locks.oscillators);
    if (isType(type, "VoiceFilter"))
        return at(locks.voiceFilters);
    if (isType(type, "LFO"))
        return at(locks.lfos);
    // This type and the two below have a single flag, so the index plays no part.
    if (isType(type, "ClipPlayer"))
        return Flag{&locks.clipPlayer};
    if (isType(type, "Arp"))
        return Flag{&locks.arp};
    if (isType(type, kPitchQuantizer))
        return Flag{&locks.pitchQuantizer};
    return Flag{nullptr};
}

}  // namespace

bool NorvaController::isParamLocked(ParamID id)
{
    // All parameters of this module share the module's flag, which is why it answers before the
    // parameter is asked.
    if (isType(getModuleTypeName(id), kPitchQuantizer))
        return locks_.pitchQuantizer;
    NorvaParameter* parameter = getNorvaParameter(id);
    return parameter && parameter->isLocked();
}

// Locks one parameter and, with rateGroup set, also the private switches that belong to an LFO's
// rate. Ids that are unknown or not lockable are ignored.
void NorvaController::setParamLock(ParamID id, bool locked, bool send, bool rateGroup)
{
    const char* type = getModuleTypeName(id);
    // One parameter of this module locks the whole module. setModuleLock sets the flag before it
    // calls back here for each parameter, so the states are then equal, this branch is passed over
    // and the two methods do not call each other endlessly.
    if (isType(type, kPitchQuantizer) && locked != locks_.pitchQuantizer) {
        setModuleLock(kPitchQuantizer, 0, locked, true, send);
        return;
    }
    NorvaParameter* parameter = getNorvaParameter(id);
    if (!parameter || !parameter->isLockable())
        return;
    parameter->setLocked(locked);
    if (send && sender_)
        sender_->sendLockMessage(LockMessageRecord::kOneParameter, type ? type : "", getModuleIndex(id),
                                 getModuleParamIndex(id), locked ? 1 : 0);
    // Only parameter 0 of an LFO, its rate, brings the group along.
    if (!rateGroup || !isType(type, "LFO") || getModuleParamIndex(id) != 0)
        return;
    // An id of 4002000 gives LFO 2. An id below the base wraps to a meaningless number here, but
    // the next test looks at the id itself and rejects it.
    const ParamID lfo = (id - kLFORateParamBase) / 1000;
    if (id < kLFORateParamBase || id >= kLFORateParamBase + kLFOModuleSpan || lfo >= 10)
        return;
    // The members are locked with rateGroup false, which ends the recursion after one level. They
    // pass send on, so each gets a message of its own.
    for (ParamID member : kLFORateGroup)
        setParamLock(member + lfo * 1000, locked, send, false);
}

// Locks a module's own flag and, with allParams, its parameters too. The processor gets one
// message for the whole module, which is why the parameters are then locked without sending.
void NorvaController::setModuleLock(const char* moduleType, int32_t index, bool locked, bool allParams,
                                    bool send)
{
    if (!moduleType || index < 0)
        return;
    // The flag is set before any parameter is locked, because setParamLock compares against it for
    // the pitch quantizer.
    if (bool* flag = lockFlag(locks_, moduleType, index))
        *flag = locked;
    else if (isType(moduleType, "FXRack") && index < kNumRacks)
        racks_[static_cast<size_t>(index)]->setOwnerLock(locked ? 1 : 0);
    if (send && sender_)
        sender_->sendLockMessage(allParams ? LockMessageRecord::kModuleAndClaimableParameters
                                           : LockMessageRecord::kOneModule,
                                 moduleType, index, -1, locked ? 1 : 0);
    // Both ends are included, and an index that has no id is passed over.
    auto lockRange = [&](int32_t first, int32_t last) {
        for (int32_t k = first; k <= last; ++k) {
            const ParamID id = getParamIDFor(moduleType, index, k);
            if (id != kNoParamID)
                setParamLock(id, locked, false, false);
        }
    };
    // Without allParams the parameters keep their own locks, except that a "ModSlot" still locks
    // the part from 3 to 13.
    if (!allParams) {
        if (isType(moduleType, "ModSlot"))
            lockRange(kModSlotLockFirst, kModSlotLockLast);
        return;
    }
    // A count of 0 gives the range 0 to -1, for which the loop does not run.
    lockRange(0, getModuleParamCount(moduleType, false) - 1);
    if (!isType(moduleType, "Oscillator"))
        return;
    // An oscillator's type parameters have ids of their own outside the module's numbering, so the
    // range above does not reach them.
    auto lockBlock = [&](const osctypes::TypeBlock& block, ParamID offset) {
        for (int32_t k = 0; k < block.count; ++k)
            setParamLock(block.firstId + offset + static_cast<ParamID>(k), locked, false, false);
    };
    // Oscillators 0 to 2 share the main blocks, 1000 ids apart, so parameter k of a block is
    // firstId + 2000 + k for index 2. Index 3 uses the noise block and index 4 the sub block, both
    // without an offset.
    if (index < 3)
        for (const osctypes::TypeBlock& block : osctypes::kMainBlocks)
            lockBlock(block, static_cast<ParamID>(index) * 1000);
    else if (index == 3)
        lockBlock(osctypes::kNoiseBlock, 0);
    else if (index == 4)
        lockBlock(osctypes::kSubBlock, 0);
}

// Reports the module's own flag only. Parameters locked one by one do not make the module count as
// locked.
bool NorvaController::isModuleLocked(const char* moduleType, int32_t index) const
{
    if (const bool* flag = lockFlag(locks_, moduleType, index))
        return *flag;
    return isType(moduleType, "FXRack") && isFXRackLocked(index);
}

bool NorvaController::isFXRackLocked(int32_t rack) const
{
    return rack >= 0 && rack < kNumRacks && racks_[static_cast<size_t>(rack)] &&
           racks_[static_cast<size_t>(rack)]->getOwnerLock() != 0;
}

void NorvaController::setModMatrixLock(bool locked, bool send)
{
    locks_.modMatrix = locked;
    // Every slot is locked together with its parameters but without sending. The single matrix
    // message below stands for all 64 slots.
    for (int32_t slot = 0; slot < kNumModSlots; ++slot)
        setModuleLock("ModSlot", slot, locked, true, false);
    if (send && sender_)
        sender_->sendLockMessage(LockMessageRecord::kModMatrix, "", -1, -1, locked ? 1 : 0);
}

// Names the parameters that clearAllLocks leaves alone: program, bypass and the ids from the MIDI
// controllers upward.
bool NorvaController::keepsLockOnClear(ParamID id)
{
    return id == kProgramParamID || id == kBypassParamID || id >= kMidiControllerParamBase;
}

// Clears module flags, rack locks and parameter locks directly instead of through setParamLock, so
// the processor gets one message at the end rather than one for each parameter.
void NorvaController::clearAllLocks(bool keepClipAndArp)
{
    locks_.oscillators = {};
    locks_.voiceFilters = {};
    locks_.lfos = {};
    for (auto& rack : racks_)
        if (rack)
            rack->setOwnerLock(0);
    // The message at the end has to make the same choice, or the processor would release the clip
    // player and the arpeggiator while they stay locked here.
    if (!keepClipAndArp) {
        locks_.clipPlayer = false;
        locks_.arp = false;
    }
    auto unlock = [](const std::vector<Parameter*>& list) {
        for (Parameter* parameter : list) {
            auto* norva = dynamic_cast<NorvaParameter*>(parameter);
            if (!norva || keepsLockOnClear(norva->getInfo().id))
                continue;
            norva->setLocked(false);
            // The views are told by hand, since no edit takes place that would make them redraw
            // the lock.
            norva->changed();
        }
    };
    unlock(parameters.parameters());
    unlock(privateParams_.parameters());
    for (const ParameterContainer& block : oscTypeParams_)
        unlock(block.parameters());
    // The parameters of loaded effects live in the rack slots and not in the containers above, so
    // they need a walk of their own. An empty slot has no list.
    for (auto& rack : racks_)
        if (rack)
            for (const ControllerFXRack::Slot& slot : rack->slots())
                if (slot.params)
                    unlock(slot.params->params());
    if (sender_)
        sender_->sendLockMessage(keepClipAndArp ? LockMessageRecord::kEveryModuleButClips
                                                : LockMessageRecord::kEveryModule,
                                 "", -1, -1, 0);
}

// Links a parameter across the plug-in instances in this process, or ends the link. An id without
// an entry in the shared table cannot be linked and is ignored.
void NorvaController::setParamLinked(ParamID id, bool linked)
{
    LinkedParamTable::Entry* entry = LinkedParamTable::instance().find(id);
    if (!entry)
        return;
    if (!linked) {
        entry->unlink();
        return;
    }
    // This instance sets the starting value: what it holds now goes into the link and overwrites
    // the others. If the parameter cannot be found, the value is 0.
    Parameter* own = getParameterObject(id);
    const double value = own ? own->getNormalized() : 0.0;
    entry->link(value);
    for (NorvaController* other : liveControllers()) {
        // A lock in another instance wins over the link, so that instance keeps its value.
        if (other == this || other->isParamLocked(id))
            continue;
        if (Parameter* parameter = other->getParameterObject(id))
            parameter->setNormalized(value);
        // Three parties hold the value: the other instance's parameter, its host and its
        // processor. Each is told in turn so that none keeps the old one.
        if (IComponentHandler* handler = other->getComponentHandler())
            handler->performEdit(id, value);
        other->sendPrivateParamChange(id, value);
    }
}

// A macro's name is kept as the title of its parameter, so the host's parameter list and the
// editor read the same text. A null name gives an empty title.
void NorvaController::setMacroName(int32_t macro, const char* name, bool notifyHost)
{
    const ParamID id = getParamIDFor("Macro", macro, 0);
    Parameter* parameter = id == kNoParamID ? nullptr : getParameterObject(id);
    if (!parameter)
        return;
    ParameterInfo& info = parameter->getInfo();
    const std::string_view text = name ? std::string_view(name) : std::string_view();
    // The limit is given in UTF-16 units and not in bytes, hence the division. The shorter field
    // gets its own copy with its own limit.
    copyToUtf16Field(text, info.title, sizeof info.title / sizeof info.title[0]);
    copyToUtf16Field(text, info.shortTitle, sizeof info.shortTitle / sizeof info.shortTitle[0]);
    // The parameter that displays the name does not see the title change and has to be told. For
    // macro 2 its id is 445000035.
    if (Parameter* view = getParameterObject(kMacroNameViewParamBase + static_cast<ParamID>(macro)))
        view->changed();
    if (notifyHost)
        raiseRestartFlags(kParamTitlesChanged);
}
