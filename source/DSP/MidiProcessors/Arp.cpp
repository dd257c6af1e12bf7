/*
 * Turns held notes into arpeggio steps or clip playback, one sample at a time. Twelve or fewer
 * settings never sit in one place: a slot holds its own values, the Arp parameters shift them, and
 * updateSettings condenses the result for the step engine whenever settingsDirty_ is set.
 * runAtSample drives the work; while enabled it goes through advanceSteps, which handles
 * retriggers, incoming events and a due launch before the step engine or the pattern player makes
 * notes. Choosing a slot merely schedules it: activeIndex_ moves in launchPendingClip.
 * patternFinished_ holds back new steps until a launch or transport restart clears it, and
 * loading_ suppresses live reactions while state is read.
 */
#include "source/DSP/MidiProcessors/Arp.h"

#include "source/Core/Math/ClipRate.h"
#include "source/Core/Math/TransportState.h"
#include "source/Core/Messages/MessageIds.h"
#include "source/Core/Messages/MessageRecords.h"
#include "source/Core/Messages/OutgoingMessage.h"
#include "source/Core/State/EnumDefinitions.h"
#include "source/DSP/MidiProcessors/ClipLaunch.h"
#include "source/DSP/MidiProcessors/ClipPlayer.h"
#include "source/DSP/MidiProcessors/MidiProcessorHandler.h"
#include "source/DSP/MidiProcessors/SteppedValue.h"
#include "source/DSP/Modulation/ModMatrix.h"
#include "source/DSP/Realtime/ControllerEvent.h"
#include "source/Modules/Clips/ClipEditAction.h"
#include "source/Modules/Clips/MidiClip.h"
#include "source/Modules/Clips/NotePlayback.h"
#include "source/Parameters/Definitions/EngineModuleParams.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace {

// The modifier (Arp parameter index) of each slot setting, -1 for none.
constexpr std::array<int32_t, 41> kModifierOfClipIndex = [] {
    // Indexed by the slot setting, with the Arp parameter index as value. Entry 0 of the Arp
    // parameters is not a modifier, so -1 rather than 0 marks a setting without one.
    std::array<int32_t, 41> table{};
    table.fill(-1);
    table[25] = 1;   // Rate
    table[10] = 2;   // Shift
    table[11] = 3;   // Range
    table[1] = 4;    // Offset
    table[2] = 5;    // Repeats
    table[3] = 6;    // Gate
    table[30] = 7;   // Chance
    table[8] = 8;    // Retrig Rate
    table[15] = 9;   // Velo Decay
    table[16] = 10;  // Velo Target
    table[24] = 11;  // Transpose
    table[21] = 12;  // Wrap Transpose
    table[22] = 13;  // Wrap Range
    table[23] = 14;  // Wrap Phantom Note
    return table;
}();

// Retrig Rate lengths in bars.
constexpr std::array<double, 15> kRetrigBars = {0.0625, 0.125, 0.1875, 0.25, 0.375, 0.5, 0.75, 0.875,
                                                1.0,    1.125, 1.25,   1.5,  2.0,   3.0, 4.0};

constexpr int32_t kFirstArpParamId = 12000000;
constexpr int32_t kFirstArpPrivateParamId = 112000000;
constexpr int32_t kFirstArpClipParamId = 113000000;
constexpr int32_t kLastArpClipParamId = 113011040;

}  // namespace

// The bounds check lets callers pass an unchecked remainder: anything outside 0..40 gives -1, like
// a setting without a modifier.
int32_t arpModifierOf(int32_t clipIndex)
{
    return clipIndex >= 0 && clipIndex < static_cast<int32_t>(kModifierOfClipIndex.size())
               ? kModifierOfClipIndex[static_cast<size_t>(clipIndex)]
               : -1;
}

int32_t arpClipParamToArpParam(int32_t id)
{
    if (id < kFirstArpClipParamId || id > kLastArpClipParamId)
        return -1;
    // Slots lie 1000 ids apart, so the remainder is the setting's index. For 113002025 it is 25,
    // whose modifier is 1, giving 12000001; 113002041 leaves 41, which is past the table and gives
    // -1.
    const int32_t modifier = arpModifierOf((id - kFirstArpClipParamId) % 1000);
    return modifier < 0 ? -1 : kFirstArpParamId + modifier;
}

int32_t arpParamToArpClipParam(int32_t id)
{
    // The private parameters (112000015..) shift no slot setting.
    if (id < kFirstArpParamId || id > kFirstArpParamId + 14)
        return -1;
    // The reverse lookup yields an index within a slot, not a full parameter id: 12000001 gives
    // 25. Modifier 0 finds nothing, so 12000000 ends at -1.
    const int32_t modifier = id - kFirstArpParamId;
    for (size_t i = 0; i < kModifierOfClipIndex.size(); ++i)
        if (modifier != 0 && kModifierOfClipIndex[i] == modifier)
            return static_cast<int32_t>(i);
    return -1;
}

ArpClipModule::ArpClipModule(int32_t slot)
    : VellModule(arpClipParamSpecs().data(), &ArpClipParamNames,
                 static_cast<int32_t>(arpClipParamSpecs().size()), "ArpClip", slot),
      clip(std::make_shared<MidiClip>())
{}

// The value is stored first, because applyClipParameter reads the slot's new state. The arp link
// is null until the Arp constructor sets it, and a write before that stays within the slot.
bool ArpClipModule::setParamNormalized(int32_t index, double value, uint8_t writer)
{
    const bool changed = VellModule::setParamNormalized(index, value, writer);
    if (arp != nullptr)
        arp->applyClipParameter(instanceIndex, index, changed);
    return changed;
}

// The stored value is clamped before use, so callers can compare it or index with it without a
// range check of their own.
int32_t ArpClipModule::shape() const
{
    return std::clamp(steppedValueOf(param(kParamShape).plain), 0, kArpShapeCount - 1);
}

int32_t ArpClipModule::transposeShape() const
{
    return std::clamp(steppedValueOf(param(kParamTransposeShape).plain), 0, kArpShapeCount - 1);
}

int32_t ArpClipModule::playbackMode() const
{
    return std::clamp(steppedValueOf(param(kParamPlaybackMode).plain), 0, kPlaybackStatic);
}

double ArpClipModule::effectiveNormalized(int32_t index) const
{
    const double own = std::clamp(param(index).normalized, 0.0, 1.0);
    const int32_t modifier = arpModifierOf(index);
    if (arp == nullptr || modifier < 0)
        return own;
    // The modifier is bipolar around 0.5, which leaves the slot's value as it is. A value of 0.3
    // with a modifier of 0.75 gives 0.3 + 1.5 - 1 = 0.8; sums beyond 0..1 stop at the ends.
    return std::clamp(own + 2.0 * arp->param(modifier).normalized - 1.0, 0.0, 1.0);
}

double ArpClipModule::effectivePlain(int32_t index) const
{
    return toPlainValue(index, effectiveNormalized(index));
}

double ArpClipModule::effectiveRetrigRate() const
{
    // The result is in bars; callers multiply by 4 to get beats. Index 8 is 1 bar, hence a period
    // of 4 beats.
    return kRetrigBars[static_cast<size_t>(std::clamp(effectiveInt(kParamRetrigRate), 0, 14))];
}

double ArpClipModule::effectiveRate() const
{
    const double x = effectiveNormalized(kParamRate);
    // Step shapes use divisions 15 to 41 and patterns 0 to 42, so the same stored rate means
    // different divisions. At x = 0.5 a step shape gets 13 + 15 = 28 and a pattern gets 21. Adding
    // 0.5 before the cast rounds to the nearest division.
    const int32_t division = shape() != kArpPattern ? static_cast<int32_t>(26.0 * x + 0.5) + 15
                                                    : static_cast<int32_t>(42.0 * x + 0.5);
    return clipRateToBeats(division, isOn(kParamDotted), isOn(kParamTriplets));
}

Arp::Arp(TransportState* transport, EventPool* pool, ModMatrix* automationTarget)
    : VellModule(arpParamSpecs().data(), &ArpParamNames, static_cast<int32_t>(arpParamSpecs().size()), "Arp",
                 0),
      MidiProcessor(transport, pool), automation(automationTarget), stepEngine_(*this, *transport),
      player_(*this, *transport)
{
    for (int32_t i = 0; i < kNumClips; ++i) {
        clips_[static_cast<size_t>(i)] = std::make_unique<ArpClipModule>(i);
        // From here on a write to the slot reaches applyClipParameter, which needs the Arp behind
        // it.
        clips_[static_cast<size_t>(i)]->arp = this;
    }
    for (ArpNote& note : arpNotes_)
        note.reset();
    for (int32_t key = 0; key < 128; ++key)
        keyMap_[static_cast<size_t>(key)] = key;
    // The step engine gets pointers to the held list and its count, so it sees later changes
    // without being told, and both must stay in place as long as the engine uses them.
    stepEngine_.setHeldNotes(held_.data(), &heldCount_);
    publishHeld();
    stepEngine_.updateRate(stepSettings());
    player_.updateRate();
}

void Arp::resetToDefaults(uint8_t writer)
{
    // While loading_ is set, parameter writes do not launch clips, shuffle orders or reset the
    // chain; resetPlayback then brings the running state in line in one go.
    loading_ = true;
    VellModule::resetToDefaults(writer);
    for (auto& c : clips_)
        c->resetToDefaults(writer);
    resetPlayback();
    // Comes last because a write of the active clip sets play states even during loading.
    for (auto& c : clips_)
        c->playState = 0;
    loading_ = false;
}

void Arp::toJson(nlohmann::json& parent, bool omitIndex) const
{
    VellModule::toJson(parent, omitIndex);
    for (const auto& slot : clips_)
        clipslot::writeSlot(*slot, *slot->clip, parent);
}

bool Arp::fromJson(const nlohmann::json& parent)
{
    // A locked arpeggiator keeps its settings and clips.
    if (owner != 0) {
        // Playback is still reset, so the kept settings start from the same running state as after
        // a real load.
        resetPlayback();
        return true;
    }
    loading_ = true;
    bool read = false;
    // Without a node for the arpeggiator the settings fall back to defaults and the result stays
    // false. A slot that has an owner is flagged to resetSlot, as the last argument is then false.
    if (!findJsonNode(parent).is_object()) {
        VellModule::resetToDefaults(0);
        for (auto& slot : clips_)
            clipslot::resetSlot(*slot, *slot->clip, slot->owner == 0);
    } else {
        read = VellModule::fromJson(parent);
        for (auto& slot : clips_)
            clipslot::readSlot(*slot, slot->clip, parent, staged_);
    }
    resetPlayback();
    loading_ = false;
    return read;
}

bool Arp::loadClipData(const ClipLoadData& data, std::shared_ptr<MidiClip>& incoming)
{
    if (!incoming || data.slot < 0 || data.slot >= kNumClips)
        return false;
    ArpClipModule& slot = clip(data.slot);
    // After the swap `incoming` holds the old clip. It is therefore still alive while the player
    // drops its references to it, and it goes back to the caller, who decides where it is freed.
    std::swap(slot.clip, incoming);
    player_.forgetSources(incoming.get());
    if (data.applyParameters != 0)
        for (int32_t index = 0; index < std::min(slot.numParams(), ClipLoadData::kArpClipParameters); ++index)
            if (const double value = data.parameters[index]; std::isfinite(value))
                slot.setParamNormalized(index, std::clamp(value, 0.0, 1.0), 0);
    if (data.slot == activeIndex_ && slot.shape() == kArpPattern) {
        player_.clipReplaced();
        // `incoming` is the replaced clip here, so this compares the new region with the old one
        // and reports a region change just when they differ.
        if (!slot.clip->hasSameRegionAs(*incoming))
            player_.onRegionChanged();
    }
    return true;
}

void Arp::publishHeldNotes(std::span<const int32_t> pitches)
{
    HeldNotes& notes = heldNotes_.writeSlot();
    // Pitches beyond the record's size are dropped, and unused places are filled with -1 so that
    // no pitch from an earlier use of this buffer shows up as held.
    const size_t count = std::min(pitches.size(), notes.size());
    std::copy_n(pitches.begin(), count, notes.begin());
    std::fill(notes.begin() + static_cast<std::ptrdiff_t>(count), notes.end(), -1);
    heldNotes_.publish();
}

void Arp::sendStateToController(vst3::ComponentBase* processor)
{
    for (auto& c : clips_) {
        const int32_t state = c->playState.load(std::memory_order_relaxed);
        // The last state sent is remembered per slot, so an unchanged slot costs no message.
        if (state == c->sentPlayState)
            continue;
        OutgoingMessage(processor, "Arp")
            .setInt(msg::kClipID, c->instanceIndex)
            .setInt("PlayState", state)
            .send();
        c->sentPlayState = state;
    }
    // exchange takes the requests and clears them in one atomic step. A bit that onClipEdit sets
    // while the messages go out stays for the next call instead of being lost.
    if (const uint32_t resend = resendClips.exchange(0); resend != 0)
        for (int32_t slot = 0; slot < kNumClips; ++slot)
            if ((resend & (1u << slot)) != 0)
                OutgoingMessage(processor, "Arp").setInt(msg::kClipID, slot).setInt("ResendClip", 1).send();
    if (beatRetrigged.exchange(0) != 0)
        OutgoingMessage(processor, "Arp").setInt("Retrig", kRetrigBeat).send();
    if (noteRetrigged.exchange(0) != 0)
        OutgoingMessage(processor, "Arp").setInt("Retrig", kRetrigNote).send();
    // The record is sent when a newer one has been published since the last take; several
    // publications in between collapse into the newest.
    if (heldNotes_.takeNewest()) {
        const HeldNotes& notes = heldNotes_.readSlot();
        OutgoingMessage(processor, "Arp").setBinary("ArpNotes", notes.data(), sizeof notes).send();
    }
    if (const int32_t step = currentStep.load(std::memory_order_relaxed); step != sentCurrentStep_) {
        OutgoingMessage(processor, "Arp").setInt("CurrentStep", step).send();
        sentCurrentStep_ = step;
    }
}

// Starts a glide for one expression of a note, or redirects the one already running. False means
// that the index is out of range or the list is full; the target is then unchanged and the caller
// has to deal with the value itself.
bool Arp::smoothExpression(ArpNote& note, int32_t index, double target, double baseCoefficient)
{
    if (index < 0 || index >= kNumExpressions)
        return false;
    NoteExpressionSlot& slot = note.slots[static_cast<size_t>(index)];
    // The slot's place in the list, checked: a list emptied at once leaves places behind.
    if (slot.glide >= 0 && slot.glide < expressionSmootherCount_) {
        const ExpressionSmootherEntry& entry = expressionSmoothers_[static_cast<size_t>(slot.glide)];
        // A place within the list may by now belong to another glide, so the entry must name this
        // very note and expression before it is trusted to be ours.
        if (entry.note == &note && entry.index == index) {
            slot.target = target;
            return true;
        }
    }
    if (expressionSmootherCount_ == kMaxExpressionSmoothers)
        return false;
    slot.glide = expressionSmootherCount_;
    expressionSmoothers_[static_cast<size_t>(expressionSmootherCount_++)] = {&note, index};
    // The glide starts at the value last put out, so a new target causes no jump.
    slot.start(slot.output, baseCoefficient);
    slot.target = target;
    setOwnWork(kExpressionGlides, true);
    return true;
}

// Advances the glides by one step and closes the gaps of finished ones in the same pass. With
// three entries and the second finished, the third moves from place 2 to place 1. The return value
// is the number removed.
int32_t Arp::stepExpressionSmoothers()
{
    int32_t kept = 0;
    for (int32_t i = 0; i < expressionSmootherCount_; ++i) {
        const ExpressionSmootherEntry entry = expressionSmoothers_[static_cast<size_t>(i)];
        NoteExpressionSlot& slot = entry.note->slots[static_cast<size_t>(entry.index)];
        bool finished = false;
        slot.output = slot.step(finished);
        if (finished) {
            slot.glide = -1;
            continue;
        }
        // The slot must learn its new place, or the next smoothExpression would miss the running
        // glide and add a second entry for it.
        slot.glide = kept;
        expressionSmoothers_[static_cast<size_t>(kept++)] = entry;
    }
    const int32_t removed = expressionSmootherCount_ - kept;
    expressionSmootherCount_ = kept;
    setOwnWork(kExpressionGlides, kept != 0);
    return removed;
}

// Removes a note's glides while keeping the order of the rest. The list holds raw pointers to
// notes, so this has to happen before a note's storage is reused, or stepExpressionSmoothers would
// go on writing into it.
void Arp::dropExpressionSmoothers(ArpNote& note)
{
    int32_t kept = 0;
    for (int32_t i = 0; i < expressionSmootherCount_; ++i) {
        const ExpressionSmootherEntry entry = expressionSmoothers_[static_cast<size_t>(i)];
        NoteExpressionSlot& slot = entry.note->slots[static_cast<size_t>(entry.index)];
        if (entry.note == &note) {
            slot.glide = -1;
            continue;
        }
        slot.glide = kept;
        expressionSmoothers_[static_cast<size_t>(kept++)] = entry;
    }
    expressionSmootherCount_ = kept;
    setOwnWork(kExpressionGlides, kept != 0);
}

// --- settings ----------------------------------------------------------------------------------------

bool Arp::setParamNormalized(int32_t index, double value, uint8_t writer)
{
    const bool changed = VellModule::setParamNormalized(index, value, writer);
    // Set for unchanged values too; the cost is one recalculation at the next stepSettings.
    settingsDirty_ = true;
    switch (index) {
    case kParamEnabled: {
        const bool on = param(kParamEnabled).plain >= 0.5;
        enabled_ = on;
        // A repeated write or a load updates enabled_ but leaves the chain and the player's
        // position alone.
        if (!changed || loading_)
            break;
        if (!on) {
            // The chain ends every note in flight at its next block and resets its processors.
            if (chainOwner != nullptr)
                chainOwner->resetState();
            sustain = false;
        } else {
            if (activeClip().isOn(ArpClipModule::kParamBeatSync))
                player_.relock();
            else
                player_.syncToPosition(-1.0);
            // The slot may have been chosen while the arpeggiator was off, when nothing launches.
            // Time 0 makes the launch due as soon as the swung position is at or past 0.
            if (steppedValueOf(param(kParamActiveClipID).plain) != activeIndex_)
                setLaunchTime(0.0);
        }
        break;
    }
    case kParamRange:
        if (loading_)
            break;
        updateTransposeCycle();
        // A range of n has n + 1 entries in the once order, so a changed range needs a fresh
        // shuffle before the current step is applied again.
        if (activeClip().transposeShape() == kArpRandOnce)
            shuffleOnceOrder(transpose_.onceOrder.data(), activeClip().effectiveRange() + 1, nextOnceSeed());
        setTransposeStep(transpose_.step);
        break;
    case kParamActiveClipID: {
        const int32_t j = std::clamp(steppedValueOf(param(kParamActiveClipID).plain), 0, kNumClips - 1);
        if (enabled_) {
            const bool waiting = patternFinished_ && activeClip().isStaticPattern();
            // While enabled, 2 marks the playing slot, 1 a waiting one and 0 the rest. With slot 2
            // active and slot 5 chosen, slot 2 shows 2 and slot 5 shows 1 until launchPendingClip
            // moves activeIndex_.
            for (int32_t i = 0; i < kNumClips; ++i)
                clip(i).playState = i == activeIndex_ ? (waiting ? 1 : 2) : i == j ? 1 : 0;
            // Choosing the same slot again launches it just when the active slot has launch
            // retrigger on.
            if ((changed || activeClip().isOn(ArpClipModule::kParamLaunchRetrig)) && !loading_)
                setLaunchTime(transport_->swungPosition);
        } else {
            // No launch runs while disabled, so the chosen slot is shown as playing at once,
            // although activeIndex_ has not moved yet.
            for (int32_t i = 0; i < kNumClips; ++i)
                clip(i).playState = i == j ? 2 : 0;
        }
        retriggerRequest = false;
        staticReleasePending_ = false;
        break;
    }
    case kParamLaunchQuantize:
        launchQuantize_ = cliplaunch::quantizeBeats(steppedValueOf(param(kParamLaunchQuantize).plain));
        break;
    default:
        break;
    }
    updateOwnWork();
    return changed;
}

// Applies a slot setting to the running arpeggio. Other slots are ignored here because
// launchPendingClip reads their values afresh when they become active.
void Arp::applyClipParameter(int32_t slot, int32_t index, bool changed)
{
    settingsDirty_ = true;
    if (loading_ || slot != activeIndex_)
        return;
    ArpClipModule& c = activeClip();
    player_.onParameterChange(index, changed);
    switch (index) {
    case ArpClipModule::kParamBeatRetrig:
        if (changed && c.isOn(index))
            initBeatRetrigTime();
        break;
    case ArpClipModule::kParamRetrigRate:
        if (changed && c.isOn(ArpClipModule::kParamBeatRetrig))
            followRetrigPeriod(c.effectiveRetrigRate() * 4.0);
        // Storing the modifier that was just taken into account keeps checkBeatRetrig from
        // following the same period again.
        retrigRateModCache_ = param(kParamRetrigRateModifier).normalized;
        break;
    case ArpClipModule::kParamLatch:
        if (!c.isOn(index)) {
            // Key state 2 marks a note that latch alone still holds; it is released now, while
            // other held notes stay. Going down from the last index keeps the lower indices valid
            // when an entry is taken out.
            for (int32_t i = heldCount_ - 1; i >= 0; --i) {
                const int32_t pitch = held_[static_cast<size_t>(i)]->pitch;
                if (keyState_[static_cast<size_t>(pitch)] == 2) {
                    keyState_[static_cast<size_t>(pitch)] = 0;
                    releaseHeldNote(i);
                }
            }
            if (heldCount_ == 0) {
                clearHeldNotes();
                stepEngine_.restartCycle(true, c.shape());
            }
            afterHeldNotesChanged();
        }
        break;
    case ArpClipModule::kParamTransposeRange:
        // Both caches are refreshed so that advanceSteps does not see this change as a new one and
        // shuffle the once order a second time.
        rangeModCache_ = param(kParamRange).normalized;
        effectiveRangeCache_ = c.effectiveRange();
        [[fallthrough]];
    case ArpClipModule::kParamTransposeShape:
        updateTransposeCycle();
        if (c.transposeShape() == kArpRandOnce)
            shuffleOnceOrder(transpose_.onceOrder.data(), c.effectiveRange() + 1, nextOnceSeed());
        setTransposeStep(transpose_.step);
        break;
    case ArpClipModule::kParamRate:
        rateModCache_ = param(kParamRateModifier).normalized;
        stepEngine_.updateRate(stepSettings());
        return;
    case ArpClipModule::kParamThru:
        if (changed && !c.isOn(index))
            endAllThruNotes();
        break;
    case ArpClipModule::kParamShape:
        if (!changed)
            break;
        if (c.shape() == kArpPattern) {
            // The pattern player takes over from the step engine, so notes still sounding from
            // steps are released here. The index of -1 shows that no step is current.
            stepEngine_.releaseSoundingNotes();
            stepEngine_.currentIndex = -1;
        }
        stepEngine_.updateRate(stepSettings());
        stepEngine_.updateCycleLength(c.shape());
        break;
    case ArpClipModule::kParamBeatSync:
    case ArpClipModule::kParamDotted:
    case ArpClipModule::kParamTriplets:
        stepEngine_.updateRate(stepSettings());
        break;
    default:
        break;
    }
    updateOwnWork();
}

void Arp::setSustain(bool down)
{
    sustain = down;
    // The pedal acts as latch on each slot, so a clip launched while it is down holds its notes
    // too. Lifting it releases latched notes through the active slot's applyClipParameter.
    for (int32_t i = 0; i < kNumClips; ++i)
        clip(i).setParamNormalized(ArpClipModule::kParamLatch, down ? 1.0 : 0.0, 0);
}

// Recalculates on demand, so a burst of parameter writes costs one update. The returned reference
// is to shared storage that the next update overwrites.
const ArpStepSettings& Arp::stepSettings()
{
    if (settingsDirty_)
        updateSettings();
    return settings_;
}

void Arp::updateSettings()
{
    settingsDirty_ = false;
    const ArpClipModule& c = activeClip();
    ArpStepSettings& s = settings_;
    s.shape = c.shape();
    s.transposeShape = c.transposeShape();
    s.repeats = c.effectiveInt(ArpClipModule::kParamRepeats);
    s.range = c.effectiveRange();
    s.offset = c.effectiveOffset();
    s.shift = c.effectiveTransposeShift();
    s.transpose = c.effectiveTranspose();
    s.gatePercent = std::max(1.0, c.effectivePlain(ArpClipModule::kParamGate));
    s.chance = c.effectiveNormalized(ArpClipModule::kParamChance);
    s.chancePre = c.isOn(ArpClipModule::kParamChancePre);
    // The value latched in beginBlock is used, not the parameter, so velocity decay does not
    // switch on or off in the middle of a block.
    s.velocityEnabled = veloEnabledLatched_;
    const double decay = c.effectiveNormalized(ArpClipModule::kParamVeloDecay);
    // The fourth power gives fine control over short times: 0.5 becomes 60 * 0.0625 = 3.75
    // seconds, and 1 becomes 60.
    s.velocityDecaySeconds = 60.0 * decay * decay * decay * decay;
    s.velocityTarget = c.effectivePlain(ArpClipModule::kParamVeloTarget);
    s.beatSync = c.isOn(ArpClipModule::kParamBeatSync);
    s.rateFactor = c.effectiveRate();
    s.freeMilliseconds = clipRateToPercent(c.effectiveNormalized(ArpClipModule::kParamRate));
}

void Arp::updateOwnWork()
{
    const bool engine = stepEngine_.soundingCount() > 0 || stepEngine_.releasePending;
    const bool busy = engine || thruCount_ > 0 || player_.hasWork();
    // Held notes and a pending launch count as work just while enabled. Sounding, thru and player
    // notes count in both cases, so that a disabled arpeggiator keeps running until they have
    // ended.
    const bool waiting = enabled_ ? heldCount_ > 0 || launchTime_ != kNoLaunch || busy : busy;
    setOwnWork(kPlaying, waiting);
}

void Arp::updateTransposeCycle()
{
    transpose_.updateCycle(activeClip().transposeShape(), activeClip().effectiveRange());
}

void Arp::setTransposeStep(int32_t step)
{
    transpose_.setStep(step, activeClip().transposeShape(), activeClip().effectiveRange(),
                       ThreadNoteDraws::current());
}

uint32_t Arp::nextOnceSeed()
{
    // With a fixed seed the orders are repeatable and each call takes the next number; otherwise
    // the clock makes them differ from run to run.
    if (onceSeeded_)
        return onceSeed_++;
    return static_cast<uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count());
}

// --- launches and retriggers -------------------------------------------------------------------------

void Arp::setLaunchTime(double position)
{
    launchTime_ = position;
    if (position == kNoLaunch || launchQuantize_ == 0.0)
        return;
    // Moves the launch to the next multiple of the quantize length, less two samples. Position 5
    // with a length of 4 gives r = 1 and 5 - 1 + 4 = 8 beats, minus the two samples. Up to 0.003
    // beats past a multiple counts as on it, and the launch keeps its own position.
    const double r = std::fmod(position, launchQuantize_);
    if (r > 0.003)
        launchTime_ =
            position - r - 2.0 * transport_->beatsPerSample + (position >= 0.0 ? launchQuantize_ : 0.0);
}

void Arp::restartPattern(bool resync)
{
    if (resync || !activeClip().isOn(ArpClipModule::kParamBeatSync))
        player_.syncToPosition(-1.0);
    else
        player_.relock();
}

// A pattern that is still running merely finds its position again. A finished one also gets its
// transpose step and step timing reset, because nothing else has kept them current.
void Arp::restartPlayback(bool resync)
{
    if (!patternFinished_) {
        restartPattern(resync);
        return;
    }
    patternFinished_ = false;
    restarted_ = true;
    setTransposeStep(0);
    restartPattern(resync);
    stepEngine_.resetTiming(activeClip().shape());
}

void Arp::resetPlayback()
{
    patternFinished_ = true;
    restarted_ = true;
    retriggerRequest = false;
    staticReleasePending_ = false;
    sustain = false;
    enabled_ = param(kParamEnabled).plain >= 0.5;
    launchQuantize_ = cliplaunch::quantizeBeats(steppedValueOf(param(kParamLaunchQuantize).plain));
    // Leaves a launch pending, and together with patternFinished_ this means that
    // launchPendingClip starts the clip on the next enabled sample at or past position 0.
    setLaunchTime(0.0);
    player_.reset();
    clearHeldNotes();
    transpose_.lastRandom = -1;
    player_.strumSpacing = 40.0;
    player_.clearNewNotes();
    stepEngine_.releaseSoundingNotes();
    stepEngine_.cycleLength = 1;
    stepEngine_.stepIndex = -1;
    stepEngine_.noteLastRandom = -1;
    stepEngine_.currentIndex = -1;
    stepEngine_.nextFreeStep = -1.0;
    stepEngine_.freeCount = 0.0;
    stepEngine_.stepNow = false;
    modWheel = 0.0;
    pitchBend = 0.5;
    // Clearing the caches makes the next sample compare the modifiers as changed and apply them
    // anew.
    rangeModCache_ = rateModCache_ = retrigRateModCache_ = kNoLaunch;
    settingsDirty_ = true;
    updateOwnWork();
}

void Arp::initBeatRetrigTime()
{
    const double p = transport_->position;
    const double period = retrigPeriod_;
    // Finds the next multiple of the period. Position 5 with period 4 gives 5 - 1 + 4 = 8. For -1,
    // fmod is -1 and the result is already the next multiple, 0, so no period is added.
    nextBeatRetrig_ = p - std::fmod(p, period) + (p >= 0.0 ? period : 0.0);
}

void Arp::followRetrigPeriod(double period)
{
    if (period != retrigPeriod_) {
        // Keeps the last retrigger as the anchor. With the next one at 8 and the period going from
        // 4 to 2, the next becomes 6; if the position is already 6.5, the loop moves it on to 8.
        // The period must be above 0 or the loop would not end; the shortest table length gives
        // 0.25 beats.
        nextBeatRetrig_ += period - retrigPeriod_;
        retrigPeriod_ = period;
        while (nextBeatRetrig_ < transport_->position)
            nextBeatRetrig_ += period;
    }
}

void Arp::checkBeatRetrig()
{
    ArpClipModule& c = activeClip();
    if (!c.isOn(ArpClipModule::kParamBeatRetrig))
        return;
    const TransportState& t = *transport_;
    if (const double m = param(kParamRetrigRateModifier).normalized; m != retrigRateModCache_) {
        retrigRateModCache_ = m;
        followRetrigPeriod(c.effectiveRetrigRate() * 4.0);
    }
    // Both sides are compared with swing applied, and a retrigger is taken on the sample whose end
    // reaches it, not on the one after.
    if (applySwing(t, nextBeatRetrig_) > applySwing(t, t.position + t.beatsPerSample))
        return;
    setTransposeStep(c.shape() == kArpPattern ? -1 : 0);
    stepEngine_.stepIndex = -1;
    stepEngine_.currentIndex = -1;
    stepEngine_.holdSyncedTick();
    beatRetrigged = 1;
    nextBeatRetrig_ += retrigPeriod_;
    if (c.isOn(ArpClipModule::kParamVeloEnabled) && c.isOn(ArpClipModule::kParamVeloRetrig))
        for (int32_t i = 0; i < heldCount_; ++i)
            held_[static_cast<size_t>(i)]->age = 0;
}

// Makes the chosen slot the active one once its time has come. The previous slot's switches are
// read first, since they decide what has to be ended or carried over.
void Arp::launchPendingClip()
{
    const TransportState& t = *transport_;
    if (launchTime_ == kNoLaunch || launchTime_ > t.swungPosition)
        return;
    launchTime_ = kNoLaunch;
    const int32_t previous = activeIndex_;
    ArpClipModule& before = clip(previous);
    const bool previousBeatRetrig = before.isOn(ArpClipModule::kParamBeatRetrig);
    const bool previousThru = before.isOn(ArpClipModule::kParamThru);
    activeIndex_ = std::clamp(steppedValueOf(param(kParamActiveClipID).plain), 0, kNumClips - 1);
    ArpClipModule& c = activeClip();
    if (previousThru && !c.isOn(ArpClipModule::kParamThru))
        endAllThruNotes();
    rangeModCache_ = rateModCache_ = retrigRateModCache_ = kNoLaunch;
    settingsDirty_ = true;
    const bool launchRetrig = c.isOn(ArpClipModule::kParamLaunchRetrig);
    if (launchRetrig)
        setTransposeStep(0);
    const double period = c.effectiveRetrigRate() * 4.0;
    if (c.isOn(ArpClipModule::kParamBeatRetrig)) {
        if (previousBeatRetrig) {
            // When both slots retrigger on beats, the running grid carries on with the new period;
            // otherwise a new grid starts from the current position.
            followRetrigPeriod(period);
        } else {
            retrigPeriod_ = period;
            initBeatRetrigTime();
            // The launch itself already restarts the steps, so a grid point less than a sample
            // away is skipped to avoid restarting twice.
            if (launchRetrig && nextBeatRetrig_ - t.position < t.beatsPerSample)
                nextBeatRetrig_ += retrigPeriod_;
        }
    }
    // Stored even with beat retrigger off, because initBeatRetrigTime uses this period when the
    // switch is turned on later.
    retrigPeriod_ = period;
    for (int32_t i = 0; i < kNumClips; ++i)
        clip(i).playState = i == activeIndex_ ? 2 : 0;
    if (launchRetrig && c.isOn(ArpClipModule::kParamVeloEnabled) && c.isOn(ArpClipModule::kParamVeloRetrig))
        for (int32_t i = 0; i < heldCount_; ++i)
            held_[static_cast<size_t>(i)]->age = 0;
    // The side that is not taking over must fall silent: step notes before a pattern, the player's
    // notes and its strum and velocity scaling before a step shape.
    if (c.shape() == kArpPattern) {
        stepEngine_.releaseSoundingNotes();
    } else {
        player_.allNotesOff();
        player_.releaseStaticNotes();
        player_.strumValue = 0;
        player_.velocityScale = 1.0f;
    }
    const bool staticPattern = c.isStaticPattern();
    if (staticPattern) {
        // Launching a static pattern again while it plays works as a stop, unless a retrigger was
        // requested. A pending static release ends here as well, and the slot then shows as
        // stopped.
        if (staticReleasePending_ || (previous == activeIndex_ && !patternFinished_ && !retriggerRequest)) {
            staticReleasePending_ = false;
            patternFinished_ = true;
            restarted_ = true;
            player_.reset();
            c.playState = 0;
        } else {
            patternFinished_ = false;
            setTransposeStep(0);
        }
    }
    resetAutomation();
    player_.restart();
    stepEngine_.updateRate(stepSettings());
    updateTransposeCycle();
    stepEngine_.updateCycleLength(c.shape());
    if (launchRetrig) {
        // An index of -1 puts the next advance on the first step, and stepNow asks for it without
        // waiting for the rate.
        stepEngine_.stepIndex = -1;
        stepEngine_.stepNow = true;
    }
    // Runs when playback was at rest, such as after resetPlayback. A launch from a running clip
    // skips this and keeps the existing step timing.
    if (!staticPattern && patternFinished_) {
        patternFinished_ = false;
        setTransposeStep(0);
        stepEngine_.resetTiming(c.shape());
        if (c.isOn(ArpClipModule::kParamBeatSync))
            stepEngine_.holdSyncedTick();
    }
}

// --- the chain ---------------------------------------------------------------------------------------

void Arp::beginBlock(IEventReceiver* output)
{
    MidiProcessor::beginBlock(output);
    const bool velocity = activeClip().isOn(ArpClipModule::kParamVeloEnabled);
    // Taken once per block, so the ageing in runAtSample and the settings of the step engine agree
    // for the whole block.
    if (velocity != veloEnabledLatched_) {
        veloEnabledLatched_ = velocity;
        settingsDirty_ = true;
    }
}

void Arp::resetState()
{
    // The chain's flush has ended every note that left it: the notes in flight are forgotten.
    clearHeldNotes();
    thruCount_ = 0;
    for (int32_t key = 0; key < 128; ++key)
        keyMap_[static_cast<size_t>(key)] = key;
    stepEngine_.forgetSoundingNotes();
    player_.forgetNotes();
    stepEngine_.restartCycle(false, activeClip().shape());
    MidiProcessor::resetState();
    // Comes last because it reads the counts that the calls above have cleared.
    updateOwnWork();
}

void Arp::transportStarted(bool relocated)
{
    initBeatRetrigTime();
    restarted_ = true;
    if (relocated && activeClip().isOn(ArpClipModule::kParamBeatSync))
        player_.followSong = true;
    restartPlayback(false);
}

void Arp::transportStopped()
{
    patternFinished_ = true;
    restarted_ = true;
    player_.reset();
}

void Arp::tempoChanged(double oldTempo, double newTempo)
{
    // Written as a negated comparison so that NaN is turned away along with zero and negative
    // tempos.
    if (!(oldTempo > 0.0) || !(newTempo > 0.0))
        return;
    // Remaining lengths are counted in samples, so they stretch as the tempo falls: from 120 to 60
    // the ratio is 2 and 1000 samples become 2000.
    const double ratio = oldTempo / newTempo;
    player_.scaleRemainingSamples(ratio);
    stepEngine_.scaleRemainingSamples(ratio);
    if (activeClip().isOn(ArpClipModule::kParamBeatSync)) {
        player_.resyncPending = player_.followSong ? 2 : 1;
        return;
    }
    // A free-running clip has no song position to return to, so its current playback position
    // becomes the new starting point and the old window is dropped.
    player_.lastPosition = player_.playbackPosition();
    player_.span = 0.0;
    player_.resyncPending = 0;
    player_.nextWindowStart = -1.0;
    restarted_ = true;
}

// Only beat-synced playback follows a jump; free-running clips keep their own clock.
void Arp::transportJumped(bool relocated)
{
    if (!enabled_ || patternFinished_ || !activeClip().isOn(ArpClipModule::kParamBeatSync))
        return;
    initBeatRetrigTime();
    player_.relock();
    // restarted_ tells that playback has just been restarted, in which case a relocation needs no
    // second resync and falls through to the step engine.
    if (relocated && !restarted_) {
        if (player_.followSong)
            player_.resyncPending = 3;
        restarted_ = true;
        return;
    }
    if (activeClip().shape() != kArpPattern)
        stepEngine_.holdSyncedTick();
    restarted_ = relocated;
}

void Arp::setMpeEnabled(bool enabled)
{
    // The channel records go back to neutral just on the change from off to on, so a repeated call
    // keeps current expression. The check must come before the base call changes the answer of
    // mpeEnabled.
    if (enabled && !mpeEnabled()) {
        const double y = NoteExpressionVoice{}.getExpression(NoteExpressionVoice::kBrightness);
        for (ChannelExpression& record : channels_)
            record = ChannelExpression{0.5, 0.5, y, 0.0, -1, -1};
    }
    MidiProcessor::setMpeEnabled(enabled);
}

// Runs one enabled sample. The order matters: retriggers and modifier changes come first, then old
// notes are released, events due at this sample are taken in, a due clip is launched, and notes
// are made last from the resulting state.
void Arp::advanceSteps(int32_t position)
{
    checkBeatRetrig();
    ArpClipModule& c = activeClip();
    // Modifiers are compared on each sample because a change to them does not pass through
    // applyClipParameter. The dearer cycle update follows just when the resulting range differs.
    if (const double m = param(kParamRange).normalized; m != rangeModCache_) {
        rangeModCache_ = m;
        settingsDirty_ = true;
        if (const int32_t range = c.effectiveRange(); range != effectiveRangeCache_) {
            effectiveRangeCache_ = range;
            updateTransposeCycle();
            if (c.transposeShape() == kArpRandOnce)
                shuffleOnceOrder(transpose_.onceOrder.data(), range + 1, nextOnceSeed());
            setTransposeStep(transpose_.step);
        }
    }
    if (const double m = param(kParamRateModifier).normalized; m != rateModCache_) {
        rateModCache_ = m;
        settingsDirty_ = true;
        stepEngine_.updateRate(stepSettings());
    }
    if (stepEngine_.releasePending) {
        stepEngine_.releasePending = false;
        stepEngine_.releaseSoundingNotes();
    }
    player_.advance(position);
    stepEngine_.sampleIndex = position;
    // Taken before the step, so a key that arrives on this sample can already be part of it.
    passDueEventsAt(output_, position);
    launchPendingClip();
    if (!patternFinished_ && activeClip().shape() != kArpPattern)
        stepEngine_.step();
    if (!patternFinished_ && activeClip().shape() == kArpPattern)
        playPattern();
    else if (player_.hasWork())
        player_.playDueNotes();
    player_.clearNewNotes();
    // The store is skipped for an unchanged step; sendStateToController reads the value and
    // reports it.
    if (const int32_t step = stepEngine_.currentIndex; step != currentStep.load(std::memory_order_relaxed))
        currentStep.store(step, std::memory_order_relaxed);
}

void Arp::playPattern()
{
    const ArpClipModule& c = activeClip();
    const int32_t mode = c.playbackMode();
    if (mode == ArpPatternPlayer::kStatic) {
        player_.playDueNotes();
        return;
    }
    const TransportState& t = *transport_;
    double start = 0.0;
    double span = 0.0;
    if (c.isOn(ArpClipModule::kParamBeatSync)) {
        start = player_.rateFactor * t.swungPosition;
        // The window covers the swung distance from this sample to the next. Taking the difference
        // of two swung positions lets its length follow the swing, so that neighbouring windows
        // join without gaps.
        span = (applySwing(t, t.position + t.beatsPerSample) - t.swungPosition) * player_.rateFactor;
    } else {
        // Free running uses the player's own clock in place of the song position, with swing
        // applied in the same way.
        start = applySwing(t, player_.freeClock);
        span = applySwing(t, player_.freeClock + player_.freeIncrement) - start;
    }
    if (mode == ArpPatternPlayer::kRandom || mode == ArpPatternPlayer::kRandNoDup ||
        mode == ArpPatternPlayer::kRandEnd)
        player_.computeRandomWindow(start, span);
    else
        player_.computeWindow(start, span);
    player_.playLanes();
    player_.playWindow();
}

void Arp::endBlock(IEventReceiver* output)
{
    player_.endBlock(blockLength());
    MidiProcessor::endBlock(output);
}

void Arp::onClipEdit(ClipEditAction& action)
{
    const int32_t slot = action.slotIndex;
    if (action.targetName() != "ArpClip" || slot < 0 || slot >= kNumClips)
        return;
    MidiClip& target = *clip(slot).clip;
    // The region is noted before the edit, so that a region action that ends up changing nothing
    // does not disturb playback.
    const double start = target.regionStartBeats;
    const double end = target.regionEndBeats;
    const double offset = target.effectiveRegionOffset();
    if (!target.applyEditAction(action, MidiClip::Growth::Refused)) {
        // The refused edit leaves the two sides with different clips, so the slot's bit asks
        // sendStateToController to request the clip again.
        resendClips.fetch_or(1u << slot);
        return;
    }
    // The removed note lives on in the action only until the message thread frees it.
    if (action.kind == ClipEditAction::kRemoveNote && action.holder && action.holder->note)
        player_.forgetSource(action.holder->note.get());
    if (action.kind == ClipEditAction::kRegion && target.regionStartBeats == start &&
        target.regionEndBeats == end && target.effectiveRegionOffset() == offset)
        return;
    if (slot == activeIndex_ && activeClip().shape() == kArpPattern)
        player_.onClipEdit(action);
}

// Does the work of one sample. Thru notes, note ages and glides move on whether or not the
// arpeggiator is enabled, before any new step reads them.
void Arp::runAtSample(IEventReceiver* output, int32_t position)
{
    currentSample_ = position;
    output_ = output;
    if (thruCount_ > 0)
        flushThruNotes();
    if (veloEnabledLatched_)
        for (int32_t i = 0; i < heldCount_; ++i)
            ++held_[static_cast<size_t>(i)]->age;
    if (expressionSmootherCount_ != 0)
        stepExpressionSmoothers();
    if (enabled_) {
        advanceSteps(position);
    } else {
        // While disabled no steps are made, but notes already playing reach their ends and
        // incoming events still pass on.
        player_.advance(position);
        if (player_.hasWork())
            player_.playDueNotes();
        stepEngine_.sampleIndex = position;
        if (stepEngine_.releasePending) {
            stepEngine_.releasePending = false;
            stepEngine_.releaseSoundingNotes();
        }
        passDueEventsAt(output, position);
    }
    // The receiver belongs to this call, so the pointer does not outlive it.
    output_ = nullptr;
    updateOwnWork();
}
