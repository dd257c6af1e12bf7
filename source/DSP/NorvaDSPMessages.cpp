// Messages from the controller: notify's answers and queuing, and the application of queued
// messages and parameter values on the audio thread (or under the message lock).
#include "source/DSP/NorvaDSP.h"
#include "source/DSP/OscillatorStorageForLoads.h"

#include "source/Core/Messages/MessageIds.h"
#include "source/Core/Messages/OutgoingMessage.h"
#include "source/Core/Messages/VstMessage.h"
#include "source/DSP/Effects/FXRack.h"
#include "source/DSP/Effects/VellConv.h"
#include "source/DSP/MidiProcessors/Arp.h"
#include "source/DSP/MidiProcessors/ClipPlayer.h"
#include "source/DSP/MidiProcessors/MidiProcessorHandler.h"
#include "source/Modules/Clips/ClipEditAction.h"
#include "source/DSP/MidiProcessors/PitchQuantizer.h"
#include "source/DSP/Modulation/ModMatrix.h"
#include "source/DSP/Modulation/ModSlot.h"
#include "source/DSP/Voices/Voice.h"
#include "source/Modules/Clips/MidiClip.h"
#include "source/Modules/Wavetable/NoiseOscState.h"

#include <algorithm>
#include <cstring>
#include <string_view>

using namespace vst3;

namespace {

// Both ends belong to the range. Each oscillator slot owns a block of 1000 ids, so 1002000 lies in
// slot 2 and the last id in slot 4; applyHostParamValue gets the slot by that division.
constexpr ParamID kFirstOscillatorId = 1000000;
constexpr ParamID kLastOscillatorId = 1004054;
// Host ids in this range, ends included, go straight to applyFXParamChange, whatever module they
// are bound to.
constexpr ParamID kFirstFXProxyId = 17000000;
constexpr ParamID kLastFXProxyId = 17002999;

// These are positions in each module's own parameter list and must follow its order. An index
// means nothing without the module type: 33 is used below for both an oscillator and a compressor,
// so each comparison checks the type too.
constexpr int32_t kOscParamEnable = 0;
constexpr int32_t kOscParamType = 33;
constexpr int32_t kOscParamPitchRatio = 7;
constexpr int32_t kOscParamPitchRatioModMode = 36;
constexpr int32_t kWTParamWarpMenu = 2;
constexpr int32_t kWTParamWarpMenu2 = 5;
constexpr int32_t kNoiseParamOneShot = 4;
constexpr int32_t kRoutingParamDest = 3;
// The two curve indexes must stay next to each other, because the difference from the first one is
// used as the curve number: 7 gives 0 and 8 gives 1.
constexpr int32_t kModSlotMainCurveData = 7;
constexpr int32_t kModSlotAuxCurveData = 8;
constexpr int32_t kCompLimiterLatencyComp = 33;
constexpr int32_t kNumWarpModes = 70;

bool isType(const VellModule* module, std::string_view name)
{
    // The name is compared by its text, not by its address, and a null name is ruled out first
    // because a string view cannot be made from one.
    return module && module->typeName && name == module->typeName;
}

bool isEffectType(const char* name)
{
    // The rack itself also begins with FX but is not an effect, so its parameters take the
    // ordinary path: FXComp passes here, FXRack does not.
    return name && std::string_view(name).starts_with("FX") && std::string_view(name) != "FXRack";
}

int32_t warpMode(double plain)
{
    // Adding one half before the cut rounds to the nearest mode, so 3.6 gives 4. The clamp keeps
    // the result between 0 and 69.
    return std::clamp(static_cast<int32_t>(plain + 0.5), 0, kNumWarpModes - 1);
}

template <class Record>
bool readExact(const VstMessage& message, const char* key, Record& record)
{
    return message.readRecord(key, record);
}

using Kind = QueuedMessage::Kind;

}  // namespace

// --- queued messages ------------------------------------------------------------------------------

bool NorvaDSP::queueMessage(QueuedMessage::Kind kind, const char* id, QueuedMessage::Payload payload,
                            std::shared_ptr<void> owned)
{
    // keptMessages_ owns the message and the queue carries only its address, so the element must
    // not move while later messages are added. It stays in the list until the audio thread has
    // marked it applied and collectAppliedMessages removes it.
    QueuedMessage& kept = keptMessages_.emplace_back(kind, id, std::move(payload), std::move(owned));
    inbound_.push(&kept);
    return true;
}

void NorvaDSP::onAutomatableParamAssign(const VstMessage& message, MessageOutcome& outcome)
{
    int64_t hostId = 0;
    if (!message.getInt(msg::kAutomatableParamID, hostId)) {
        outcome.ignored = true;
        return;
    }
    AutomatableParamAssignMessage assign;
    assign.hostParamId = static_cast<uint32_t>(hostId);
    int32_t instance = 0;
    int32_t index = 0;
    double value = 0.0;
    // The reads stop at the first missing field, so moduleType may already be filled when the
    // record turns out to be incomplete.
    const bool complete =
        message.getStringToBuffer(msg::kModuleTypeString, assign.moduleType, sizeof assign.moduleType) &&
        message.getInt32(msg::kModuleID, instance) && message.getInt32(msg::kModuleParamID, index) &&
        message.getFloat(msg::kParamValue, value);
    if (complete) {
        assign.instance = instance;
        assign.paramIndex = index;
        assign.value = value;
    } else {
        // A fresh record drops the fields read so far and keeps just the host id. When it is
        // applied, an empty module type finds no module, so the host parameter loses its binding.
        assign = AutomatableParamAssignMessage{};
        assign.hostParamId = static_cast<uint32_t>(hostId);
    }
    outcome.queued = queueMessage(Kind::AutomatableParamAssign, msg::kAutomatableParamAssign, assign);
    // Assignments to the modulation wheel and pitch bend proxies are queued like the others but do
    // not count as edits.
    outcome.edited =
        assign.hostParamId != kModWheelProxyParamID && assign.hostParamId != kPitchBendProxyParamID;
}

void NorvaDSP::onClearMIDIMap(const VstMessage&, MessageOutcome&)
{
    // A clear is a flag, not a queued message. processPendingMessages looks at it before draining
    // the queue, so assignments still waiting there are applied to the emptied maps.
    clearMidiMap_.exchange(1);
}

void NorvaDSP::onMIDILearn(const VstMessage& message, MessageOutcome& outcome)
{
    int64_t paramId = 0;
    int64_t controller = 0;
    // The message has two forms. With a parameter and a controller it assigns at once, or forgets
    // when the controller is -1; otherwise it may carry a tag that arms learning.
    if (message.getInt(msg::kParamID, paramId) && message.getInt(msg::kCCNum, controller)) {
        MIDICCMapping mapping;
        mapping.paramId = static_cast<uint32_t>(paramId);
        mapping.controller = static_cast<int16_t>(controller);
        // Room is made here because assignMidiLearn does not let the map grow on the audio thread.
        // Forgetting, with controller -1, needs no room, and the range test also guards the index
        // into the maps.
        if (controller >= 0 && controller < kNumControllers)
            reserveLearnRoom(static_cast<int32_t>(controller));
        outcome.queued = queueMessage(Kind::MIDILearn, msg::kMIDILearn, mapping);
        return;
    }
    int32_t tag = 0;
    if (message.getInt32(msg::kSetLearnTag, tag)) {
        // The next controller that moves binds to the tagged parameter; -1 stops learning.
        learnTag_ = tag;
        learnRequest_ = tag >= 0 ? tag : -1;
    } else
        outcome.ignored = true;
}

void NorvaDSP::onPrivateParamChange(const VstMessage& message, MessageOutcome& outcome)
{
    PrivateParamChange change;
    if (!message.getPrivateParamChange(change)) {
        outcome.ignored = true;
        return;
    }
    // The name is cut at its last byte before it is used as a C string, in case the sender filled
    // the whole field. The module is then looked up on this side, so the record carries a pointer
    // found here into the queue.
    change.moduleType[kRecordNameSize - 1] = 0;
    change.module = findModule(change.moduleType, change.moduleIndex);
    if (!change.module || change.paramIndex < 0 || change.paramIndex >= change.module->numParams()) {
        outcome.ignored = true;
        return;
    }
    const std::string_view type(change.moduleType);
    // This change and the bus destinations below are applied at once under the message lock
    // instead of being queued. For the buses, the latency is worked out again before the lock is
    // released, so no block runs with the new routing and the old latency.
    if (type == "FXComp" && change.paramIndex == kCompLimiterLatencyComp) {
        processMessagesLocked();
        applyFXParamChange(change.module, change.paramIndex, change.value);
        releaseMessageLock();
        outcome.edited = true;
        return;
    }
    if (type == "Global" &&
        (change.paramIndex == kParamFXBus1Dest || change.paramIndex == kParamFXBus2Dest)) {
        processMessagesLocked();
        applyPrivateParamChange(change);
        updateLatencyCompensation();
        releaseMessageLock();
        outcome.edited = true;
        return;
    }
    if (type == "NoiseOsc" && change.paramIndex == kNoiseParamOneShot) {
        // The table is rebuilt only when the value really changed. The lock covers the rebuild,
        // because the audio thread may be reading the table.
        if (change.module->setParamNormalized(change.paramIndex, change.value, change.owner)) {
            // The one-shot switch changes how the noise table is laid out.
            processMessagesLocked();
            static_cast<NoiseOscState*>(change.module)->rebuildTable();
            releaseMessageLock();
        }
        return;
    }
    if (type == "Oscillator" && change.paramIndex == kOscParamType) {
        // A new type starts from the sample's beginning: the sample-based states follow the
        // slot's sample afresh.
        auto* slot = static_cast<OscState*>(change.module);
        // The slot still holds its old type at this point, since the change is only queued further
        // down. The new type is therefore worked out below from the incoming value, rounded to the
        // nearest whole number.
        slot->resetSampleStates();
        // The audio thread applies the change: a slot turning spectral or granular is silent
        // until the worker has made its buffers.
        requestOscillatorBuffers(change.moduleIndex,
                                 int32_t(std::lround(slot->toPlainValue(kOscParamType, change.value))));
    }
    // The curve is marked before the change is queued, so the mark is already there when the audio
    // thread applies it. A value of zero marks nothing.
    if (type == "ModSlot" && change.value != 0.0 &&
        (change.paramIndex == kModSlotMainCurveData || change.paramIndex == kModSlotAuxCurveData))
        static_cast<ModSlot*>(change.module)->markCurveChanged(change.paramIndex - kModSlotMainCurveData);
    outcome.queued = queueMessage(Kind::PrivateParamChange, msg::kPrivateParamChange, change);
    outcome.edited = true;
}

void NorvaDSP::onLFOPointModAssignmentAction(const VstMessage& message, MessageOutcome& outcome)
{
    ::LFOPointModAssignmentAction action;
    if (!readExact(message, msg::kLFOPointModAssignmentAction, action)) {
        outcome.ignored = true;
        return;
    }
    std::shared_ptr<LFOPointModList> list;
    // Both kinds bring in a single new entry, and the shapes that its LFOs need are prepared on
    // this thread, ahead of the queue, so that the audio thread does not have to build them.
    if (action.kind == ::LFOPointModAssignmentAction::kAppend ||
        action.kind == ::LFOPointModAssignmentAction::kReplace) {
        const LFOPointModAssignment entry{action.values(), {}};
        preparePointShapes(pointModulatedLFOs(&entry, 1));
    }
    if (action.kind == ::LFOPointModAssignmentAction::kAppend) {
        reserveLFOPointModRoom();
    } else if (action.kind == ::LFOPointModAssignmentAction::kExchangeList) {
        // The sender's list becomes ours; the one it replaces comes back here with the record.
        list.reset(AddressRegistry::global().claimAs<LFOPointModList>(
            static_cast<int64_t>(action.listAddress()), AddressKind::LFOPointModList));
        if (!list) {
            outcome.ignored = true;
            return;
        }
        // The 16 spare places let later appends go through without the lock. The mirrored size and
        // capacity switch to the new list now, before the audio thread has swapped it in: messages
        // are applied in order, so an append queued after this one meets the new list.
        list->reserve(list->size() + 16);
        preparePointShapes(pointModulatedLFOs(list->data(), list->size()));
        lfoPointModRoom_ = static_cast<int32_t>(list->size());
        lfoPointModCapacity_ = static_cast<int32_t>(list->capacity());
    }
    outcome.queued = queueMessage(Kind::LFOPointModAssignmentAction, msg::kLFOPointModAssignmentAction,
                                  action, std::move(list));
}

void NorvaDSP::reserveLearnRoom(int32_t controller)
{
    auto& map = learnMaps_[static_cast<size_t>(controller)];
    int32_t& room = learnRoom_[static_cast<size_t>(controller)];
    // room counts the entries promised to queued messages as well as those already in the map, so
    // the lock is needed only when the promises exceed the capacity. The audio thread uses the
    // map, so it may be reallocated only under that lock.
    if (room + 1 > static_cast<int32_t>(map.capacity())) {
        // The caller may already hold the lock; it is then neither taken again nor released here,
        // so the caller keeps it.
        const bool took = !holdsMessageLock();
        if (took)
            processMessagesLocked();
        // Under the lock the count starts again from the map's true size, since forgotten or
        // refused assignments do not lower it in between. The added 1 matters for an empty map,
        // where doubling zero gives no room: capacities run 0, 1, 3, 7.
        room = static_cast<int32_t>(map.size());
        if (room + 1 > static_cast<int32_t>(map.capacity()))
            map.reserve(map.capacity() * 2 + 1);
        if (took)
            releaseMessageLock();
    }
    // This claims the place for the one message that the caller queues next.
    ++room;
}

void NorvaDSP::reserveLFOPointModRoom()
{
    // The capacity is mirrored on this thread: the audio thread may be exchanging the list.
    if (lfoPointModRoom_ + 1 > lfoPointModCapacity_) {
        const bool took = !holdsMessageLock();
        if (took)
            processMessagesLocked();
        // The mirror is corrected from the real list while the lock is held, because removals and
        // clears on the audio thread do not update it. A full list of 20 then grows to at least 56
        // places, and the new capacity is copied back for the next call.
        lfoPointModRoom_ = static_cast<int32_t>(lfoPointMods_.size());
        if (lfoPointModRoom_ + 1 > static_cast<int32_t>(lfoPointMods_.capacity()))
            lfoPointMods_.reserve(lfoPointMods_.capacity() * 2 + 16);
        lfoPointModCapacity_ = static_cast<int32_t>(lfoPointMods_.capacity());
        if (took)
            releaseMessageLock();
    }
    ++lfoPointModRoom_;
}

void NorvaDSP::collectAppliedMessages()
{
    // Removing a message also frees what it owns, such as a clip or a replaced list, so this
    // belongs on the message thread. Messages not yet applied stay, because the queue still points
    // to them.
    keptMessages_.remove_if([](const QueuedMessage& m) { return m.applied.load() != 0; });
}

// --- application ----------------------------------------------------------------------------------

void NorvaDSP::processPendingMessages()
{
    // Exchanging the flag with zero makes each request count once. Clearing the vectors keeps
    // their capacity, so nothing is freed here and the room reserved for queued assignments
    // remains.
    if (clearMidiMap_.exchange(0) != 0) {
        for (auto& map : learnMaps_)
            map.clear();
        clipPlayer_->clearLearnedControllers();
        for (HostParamEntry& entry : hostParams_.entries())
            entry.active = 1;
    }
    inbound_.drain([this](QueuedMessage* message) {
        if (!message)
            return;
        applyQueuedMessage(*message);
        // This must be the last access to the message: once the flag is set, the message thread
        // may delete it. The release order makes what was written to the message visible to the
        // thread that reads the flag.
        message->applied.store(1, std::memory_order_release);
    });
}

void NorvaDSP::applyQueuedMessage(QueuedMessage& message)
{
    using Kind = QueuedMessage::Kind;
    // Kind and payload have to agree: std::get throws when the payload holds another type than the
    // case expects, so a new kind needs its payload set to match in queueMessage's caller.
    switch (message.kind) {
    case Kind::AutomatableParamAssign:
        applyAutomatableParamAssign(std::get<AutomatableParamAssignMessage>(message.payload));
        break;
    case Kind::LFOPointModAssignmentAction:
        applyLFOPointModAction(std::get<::LFOPointModAssignmentAction>(message.payload),
                               static_cast<LFOPointModList*>(message.owned.get()));
        break;
    case Kind::MIDILearn: {
        const MIDICCMapping& mapping = std::get<MIDICCMapping>(message.payload);
        if (mapping.controller == -1)
            forgetMidiLearn(mapping.paramId);
        else
            assignMidiLearn(mapping.paramId, mapping.controller);
        break;
    }
    case Kind::PrivateParamChange:
        applyPrivateParamChange(std::get<::PrivateParamChange>(message.payload));
        break;
    case Kind::RetriggerActiveArpClip:
        // The active clip is set to the value it already has, so the selection stays the same; the
        // request flag is what asks for the new start.
        arp_->setParamNormalized(Arp::kParamActiveClipID, arp_->param(Arp::kParamActiveClipID).normalized, 0);
        arp_->retriggerRequest = true;
        break;
    case Kind::ClipLoadData:
        applyClipLoadData(message);
        break;
    case Kind::RecordingParamDest:
        clipPlayer_->setRecordingParamDest(std::get<int32_t>(message.payload));
        break;
    case Kind::ClipRecordEvent:
        clipPlayer_->pushRecordEvent(std::get<::ClipRecordEvent>(message.payload));
        break;
    case Kind::ClipEvent: {
        const ::ClipEvent& event = std::get<::ClipEvent>(message.payload);
        // The extra clip started while the host stands plays from the start of the processor's
        // own clock.
        if (event.slot == ClipPlayer::kExtraClipSlot && event.velocity > 0.0f && !transport_.playing) {
            // The swung position is derived from the plain one, so it is set second. The chain
            // hears of the jump before the clip event below is handled, so the clip starts on the
            // new clock.
            transport_.position = 0.0;
            transport_.swungPosition = applySwing(transport_, 0.0);
            midiChain_->transportJumped(true);
        }
        clipPlayer_->onClipEvent(event);
        break;
    }
    case Kind::ClipEditAction:
        // Both players see the same action, one after the other. It stays owned by the message, so
        // neither may delete it, and it is freed when the message is collected.
        if (auto* action = static_cast<ClipEditAction*>(message.owned.get())) {
            clipPlayer_->onClipEdit(*action);
            arp_->onClipEdit(*action);
        }
        break;
    }
}

void NorvaDSP::applyClipLoadData(QueuedMessage& message)
{
    // The message leaves with the clip that the slot gave up (or with its own, when refused),
    // and the message thread frees it when it collects the applied message.
    const ClipLoadData& data = std::get<::ClipLoadData>(message.payload);
    std::shared_ptr<MidiClip> clip = std::static_pointer_cast<MidiClip>(std::move(message.owned));
    // The length is bounded by the field's size, so a target name without a terminator is not read
    // past its end.
    const std::string_view target(data.target, strnlen(data.target, sizeof data.target));
    VellModule* reported = nullptr;
    if (target == "ClipPlayer" && clipPlayer_->loadClipData(data, clip)) {
        // A slot outside the numbered clips can still take a clip, but it has no clip module whose
        // parameters could be reported.
        if (data.slot >= 0 && data.slot < ClipPlayer::kNumClips)
            reported = &clipPlayer_->clip(data.slot);
    } else if (target == "Arp" && arp_->loadClipData(data, clip)) {
        reported = &arp_->clip(data.slot);
    }
    message.owned = std::move(clip);
    if (reported && data.applyParameters != 0)
        queueModuleParams(reported);
}

void NorvaDSP::applyAutomatableParamAssign(const AutomatableParamAssignMessage& assign)
{
    // An unknown host id is ignored. Otherwise a local, terminated copy of the type name is used
    // for the lookup, which leaves the queued record unchanged.
    HostParamEntry* entry = hostParams_.find(assign.hostParamId);
    if (!entry)
        return;
    char type[kRecordNameSize];
    std::memcpy(type, assign.moduleType, sizeof type);
    type[kRecordNameSize - 1] = 0;
    VellModule* module = type[0] != 0 ? findModule(type, assign.instance) : nullptr;
    const bool valid = module && assign.paramIndex >= 0 && assign.paramIndex < module->numParams();
    // A binding that does not change keeps the target's own value: the processor's value is the
    // newer one (a controller moved since), and setting it would restart its modulation.
    if (valid && entry->module == module && entry->paramIndex == assign.paramIndex)
        return;
    // A failed lookup or an index out of range unbinds the entry. applyHostParamValue then returns
    // at once, and the ramp state below is left alone.
    entry->module = valid ? module : nullptr;
    entry->paramIndex = valid ? assign.paramIndex : -1;
    applyHostParamValue(*entry, assign.value);
    if (entry->isBound()) {
        // The value is read back from the module instead of taken from the message, because
        // setting it can alter it, as when a warp mode snaps to a whole mode. With the target
        // equal to the value and no points left, a ramp begun for the former binding cannot run
        // on.
        entry->value = entry->target = entry->module->param(entry->paramIndex).normalized;
        entry->slope = 0.0;
        entry->pointsLeft = 0;
        entry->samplesToTarget = -1;
    }
}

void NorvaDSP::applyLFOPointModAction(const ::LFOPointModAssignmentAction& action, LFOPointModList* list)
{
    const auto index = static_cast<size_t>(action.index());
    // The sign is tested on the original index, since a negative one turns into a huge number when
    // made unsigned. Replace and remove do nothing for an entry that is no longer there.
    const bool inList = action.index() >= 0 && index < lfoPointMods_.size();
    switch (action.kind) {
    case ::LFOPointModAssignmentAction::kAppend:
        // Room was reserved by notify; a list without room ignores the request.
        if (lfoPointMods_.size() < lfoPointMods_.capacity())
            lfoPointMods_.push_back({action.values(), {0.0f, 0.0f}});
        break;
    case ::LFOPointModAssignmentAction::kReplace:
        if (inList)
            lfoPointMods_[index] = {action.values(), {0.0f, 0.0f}};
        break;
    case ::LFOPointModAssignmentAction::kRemove:
        if (inList)
            lfoPointMods_.erase(lfoPointMods_.begin() + action.index());
        break;
    case ::LFOPointModAssignmentAction::kClear:
        lfoPointMods_.clear();
        break;
    case ::LFOPointModAssignmentAction::kExchangeList:
        // The replaced list goes back with the record and is released on the message thread.
        if (list)
            lfoPointMods_.swap(*list);
        break;
    default:
        break;
    }
}

void NorvaDSP::applyHostParamValue(HostParamEntry& entry, double value, bool stepped)
{
    if (!entry.isBound())
        return;
    VellModule& module = *entry.module;
    const int32_t index = entry.paramIndex;
    ModuleParam& p = module.param(index);
    // The value last passed on is saved before anything is set. notifyParamChange may overwrite it
    // below, and glideParamChange still needs the old one as its starting point.
    const double before = p.notified;
    const bool oscillatorId = entry.id >= kFirstOscillatorId && entry.id <= kLastOscillatorId;
    if (entry.id >= kFirstFXProxyId && entry.id <= kLastFXProxyId) {
        applyFXParamChange(&module, index, value);
    } else if (oscillatorId && isType(&module, "WTOsc") &&
               (index == kWTParamWarpMenu || index == kWTParamWarpMenu2)) {
        // Warp modes snap to whole modes; leaving or entering "off" changes the oversampling.
        const int32_t oldMode = warpMode(p.plain);
        // The value goes from normalized to plain, is rounded to a mode and goes back to
        // normalized, so a position that maps to 3.4 is stored as exactly mode 3. Going from mode
        // 0 to 5 updates the oversampling; going from 5 to 9 does not.
        const int32_t newMode = warpMode(mapNormalizedToPlain(value, p.spec));
        module.setParamNormalized(index, plainToNormalized(newMode, p.spec), 1);
        if (oldMode != newMode && (oldMode == 0) != (newMode == 0))
            updateOversampling();
    } else {
        const bool changed = module.setParamNormalized(index, value, 1);
        if (oscillatorId && isType(&module, "Oscillator") && index == kOscParamEnable && p.normalized < 0.5) {
            // Switching an oscillator off sets its modulation source to zero in every voice, so
            // nothing keeps following its last output. Id 1002000 gives slot 2 and therefore
            // source 51.
            const int32_t slot = static_cast<int32_t>((entry.id - kFirstOscillatorId) / 1000);
            for (int32_t v = 0; v < kNumVoices; ++v)
                voices_[static_cast<size_t>(v)].setSourceValue(49 + slot, 0.0);
        }
        if (changed && isType(&module, "Arp") && index == Arp::kParamEnabled) {
            // Turning the arpeggiator on releases the sustain pedal (note handling keeps it).
        }
    }
    notifyParamChange(p);
    glideParamChange(module, p, before, stepped);
}

void NorvaDSP::applyPrivateParamChange(const PrivateParamChange& change)
{
    VellModule* module = change.module;
    // The checks made in onPrivateParamChange are repeated because this method takes any record
    // and does not depend on who filled it.
    if (!module || change.paramIndex < 0 || change.paramIndex >= module->numParams())
        return;
    const int32_t index = change.paramIndex;
    ModuleParam& p = module->param(index);
    const double before = p.notified;
    if (isEffectType(module->typeName)) {
        applyFXParamChange(module, index, change.value);
    } else {
        // The plain value is kept from before the set, because the warp test below compares the
        // modes on both sides of the change.
        const double plainBefore = p.plain;
        module->setParamNormalized(index, change.value, change.owner);
        // The editor's warp menu: leaving or entering "off" changes the slot's factor.
        if (isType(module, "WTOsc") && index == kWTParamWarpMenu &&
            (warpMode(plainBefore) == 0) != (warpMode(p.plain) == 0))
            updateOversampling();
        if (isType(module, "Oscillator")) {
            if (index == kOscParamType) {
                updateOversampling();
                // Sounding voices play the slot's object of the new kind from a clear state.
                for (int32_t v = 0; v < kNumVoices; ++v)
                    voices_[static_cast<size_t>(v)].switchOscillatorType(module->instanceIndex);
            } else if (index == kOscParamPitchRatioModMode) {
                // The mode belongs to the oscillator, so the matrix slots do not change by
                // themselves. Those aimed at this oscillator's pitch ratio are updated from their
                // parameters again, or they would go on with what they worked out under the old
                // mode.
                for (int32_t s = 0; s < ModMatrix::kNumSlots; ++s) {
                    ModSlot& slot = matrix_->slot(s);
                    if (slot.destinationModule() == module &&
                        slot.destinationParam() == kOscParamPitchRatio) {
                        slot.updateFromParams();
                    }
                }
            }
        }
    }
    // The routing table keeps a whole-number copy of the destination, which has to follow the
    // parameter on each change.
    if (isType(module, "RoutingSlot") && index == kRoutingParamDest)
        routingDest_[static_cast<size_t>(module->instanceIndex)] = static_cast<int32_t>(p.plain);
    // A change with owner 0 on a claimed parameter is stored but not passed on to listeners from
    // here.
    if (change.owner != 0 || !isClaimed(p))
        notifyParamChange(p);
    glideParamChange(*module, p, before, true);
}

void NorvaDSP::applyFXParamChange(VellModule* module, int32_t index, double value)
{
    if (!module || index < 0 || index >= module->numParams())
        return;
    module->setParamNormalized(index, value, 1);
}

void NorvaDSP::notifyParamChange(ModuleParam& p)
{
    // With smoothing disabled the listener is told at once and neither list is used. Otherwise the
    // parameter waits in the list that its deferNotify value names, and with any value but 1 or 2
    // nothing is passed on here.
    if (param(kParamSmoothingDisable).normalized >= 0.5) {
        p.notified = p.normalized;
        if (p.listener)
            p.listener->paramChanged(&p, p.normalized);
        return;
    }
    // A parameter is listed once however often it changes. The capacity test keeps push_back from
    // allocating on the audio thread; a full list takes no further entries.
    const auto addOnce = [&p](std::vector<ModuleParam*>& list) {
        if (std::find(list.begin(), list.end(), &p) == list.end() && list.size() < list.capacity())
            list.push_back(&p);
    };
    if (p.spec.deferNotify == 1) {
        addOnce(deferredList1_);
    } else if (p.spec.deferNotify == 2) {
        addOnce(deferredList2_);
        // The second list waits only while a voice is active. With none active there is nothing to
        // wait for, so it is flushed right away.
        const bool sounding =
            std::any_of(voices_.get(), voices_.get() + kNumVoices, [](const Voice& v) { return v.active; });
        if (!sounding)
            flushDeferredList2();
    }
}

void NorvaDSP::flushDeferredList2()
{
    // The value is read at the time of the flush, so a parameter that moved several times causes
    // one call with its latest value. Clearing keeps the capacity that the test in
    // notifyParamChange depends on.
    for (ModuleParam* p : deferredList2_) {
        p->notified = p->normalized;
        if (p->listener)
            p->listener->paramChanged(p, p->normalized);
    }
    deferredList2_.clear();
}

void NorvaDSP::assignMidiLearn(uint32_t paramId, int32_t controller, bool notify)
{
    // Besides numbers out of range, three controllers cannot be learned: 0, 1 and 64, which MIDI
    // defines as bank select, modulation wheel and sustain pedal.
    if (controller < 0 || controller >= kNumControllers || controller == 0 || controller == 1 ||
        controller == 64)
        return;
    auto& map = learnMaps_[static_cast<size_t>(controller)];
    // A parameter appears at most once per controller, though several controllers may drive it. A
    // full map refuses the entry instead of growing, because reserveLearnRoom is meant to have
    // made the place beforehand.
    if (std::any_of(map.begin(), map.end(), [paramId](const LearnEntry& e) { return e.paramId == paramId; }))
        return;
    const int32_t record = hostParams_.indexOf(paramId);
    if (record < 0 || map.size() == map.capacity())
        return;
    map.push_back({paramId, record});
    // The clip player keeps one controller per target: macros use their position in macroEntries_,
    // the transpose parameter uses 8, and the first of lastEntries_ uses 9. A later assignment
    // replaces the number there, while the learn maps keep both controllers.
    const auto macro = std::find(macroEntries_.begin(), macroEntries_.end(), record);
    if (macro != macroEntries_.end())
        clipPlayer_->learnedControllers[static_cast<size_t>(macro - macroEntries_.begin())] = controller;
    else if (paramId == makeParamID("Global", 0, kParamTranspose))
        clipPlayer_->learnedControllers[8] = controller;
    else if (record == lastEntries_[0])
        clipPlayer_->learnedControllers[9] = controller;
    if (notify)
        queueMidiLearn(paramId, controller);
}

void NorvaDSP::forgetMidiLearn(uint32_t paramId)
{
    // Every map is searched, because the parameter may be bound to more than one controller. The
    // loop over the entries undoes their side effects, using the same places in the clip player as
    // assignMidiLearn.
    for (auto& map : learnMaps_) {
        for (const LearnEntry& entry : map) {
            if (entry.paramId != paramId)
                continue;
            if (hostParams_.contains(entry.record))
                hostParams_.at(entry.record).active = 1;
            const auto macro = std::find(macroEntries_.begin(), macroEntries_.end(), entry.record);
            if (macro != macroEntries_.end())
                clipPlayer_->learnedControllers[static_cast<size_t>(macro - macroEntries_.begin())] =
                    ClipPlayer::kNoController;
            else if (paramId == makeParamID("Global", 0, kParamTranspose))
                clipPlayer_->learnedControllers[8] = ClipPlayer::kNoController;
            else if (entry.record == lastEntries_[0])
                clipPlayer_->learnedControllers[9] = ClipPlayer::kNoController;
        }
        // Entries are removed only after the loop, since erasing inside it would invalidate its
        // iterators. The vector keeps its capacity, so a later assignment can reuse the place.
        map.erase(std::remove_if(map.begin(), map.end(),
                                 [paramId](const LearnEntry& e) { return e.paramId == paramId; }),
                  map.end());
    }
}

std::vector<int32_t> NorvaDSP::learnedControllers(uint32_t paramId) const
{
    // Controllers come out in ascending order and without repeats, since assignMidiLearn refuses a
    // second entry for the same pair. The result is empty for a parameter that nothing drives.
    std::vector<int32_t> out;
    for (int32_t cc = 0; cc < kNumControllers; ++cc)
        for (const LearnEntry& entry : learnMaps_[static_cast<size_t>(cc)])
            if (entry.paramId == paramId)
                out.push_back(cc);
    return out;
}
