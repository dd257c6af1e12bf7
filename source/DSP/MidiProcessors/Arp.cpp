#include "source/DSP/MidiProcessors/Arp.h"

#include "source/Core/Messages/MessageIds.h"
#include "source/Core/Messages/MessageRecords.h"
#include "source/Core/Messages/OutgoingMessage.h"
#include "source/Core/State/EnumDefinitions.h"
#include "source/Modules/Clips/MidiClip.h"
#include "source/Parameters/Definitions/EngineModuleParams.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

ArpClipModule::ArpClipModule(int32_t slot)
    : VellModule(arpClipParamSpecs().data(), &ArpClipParamNames,
                 static_cast<int32_t>(arpClipParamSpecs().size()), "ArpClip", slot),
      clip(std::make_shared<MidiClip>())
{}

Arp::Arp(TransportState* transport, EventPool* pool, ModMatrix* automationTarget)
    : VellModule(arpParamSpecs().data(), &ArpParamNames, static_cast<int32_t>(arpParamSpecs().size()), "Arp",
                 0),
      MidiProcessor(transport, pool), automation(automationTarget)
{
    for (int32_t i = 0; i < kNumClips; ++i) {
        clips_[static_cast<size_t>(i)] = std::make_unique<ArpClipModule>(i);
        clips_[static_cast<size_t>(i)]->arp = this;
    }
}

void Arp::resetToDefaults(uint8_t writer)
{
    VellModule::resetToDefaults(writer);
    for (auto& c : clips_)
        c->resetToDefaults(writer);
    retriggerRequest = false;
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
    if (owner != 0)
        return true;
    if (!findJsonNode(parent).is_object()) {
        VellModule::resetToDefaults(0);
        for (auto& slot : clips_)
            clipslot::resetSlot(*slot, *slot->clip, slot->owner == 0);
        return false;
    }
    const bool read = VellModule::fromJson(parent);
    for (auto& slot : clips_)
        clipslot::readSlot(*slot, slot->clip, parent, staged_);
    return read;
}

bool Arp::loadClipData(const ClipLoadData& data, std::shared_ptr<MidiClip>& incoming)
{
    if (!incoming || data.slot < 0 || data.slot >= kNumClips)
        return false;
    ArpClipModule& slot = clip(data.slot);
    std::swap(slot.clip, incoming);
    if (data.applyParameters != 0)
        for (int32_t index = 0; index < std::min(slot.numParams(), ClipLoadData::kArpClipParameters); ++index)
            if (const double value = data.parameters[index]; std::isfinite(value))
                slot.setParamNormalized(index, std::clamp(value, 0.0, 1.0), 0);
    return true;
}

void Arp::publishHeldNotes(std::span<const int32_t> pitches)
{
    HeldNotes& notes = heldNotes_.writeSlot();
    const size_t count = std::min(pitches.size(), notes.size());
    std::copy_n(pitches.begin(), count, notes.begin());
    std::fill(notes.begin() + static_cast<std::ptrdiff_t>(count), notes.end(), -1);
    heldNotes_.publish();
}

void Arp::sendStateToController(vst3::ComponentBase* processor)
{
    for (auto& c : clips_) {
        const int32_t state = c->playState.load(std::memory_order_relaxed);
        if (state == c->sentPlayState)
            continue;
        OutgoingMessage(processor, "Arp")
            .setInt(msg::kClipID, c->instanceIndex)
            .setInt("PlayState", state)
            .send();
        c->sentPlayState = state;
    }
    if (beatRetrigged.exchange(0) != 0)
        OutgoingMessage(processor, "Arp").setInt("Retrig", kRetrigBeat).send();
    if (noteRetrigged.exchange(0) != 0)
        OutgoingMessage(processor, "Arp").setInt("Retrig", kRetrigNote).send();
    if (heldNotes_.takeNewest()) {
        const HeldNotes& notes = heldNotes_.readSlot();
        OutgoingMessage(processor, "Arp").setBinary("ArpNotes", notes.data(), sizeof notes).send();
    }
    if (const int32_t step = currentStep.load(std::memory_order_relaxed); step != sentCurrentStep_) {
        OutgoingMessage(processor, "Arp").setInt("CurrentStep", step).send();
        sentCurrentStep_ = step;
    }
}

bool Arp::smoothExpression(double* values, int32_t index, double target, double baseCoefficient)
{
    for (int32_t i = 0; i < expressionSmootherCount_; ++i) {
        ExpressionSmootherEntry& entry = expressionSmoothers_[static_cast<size_t>(i)];
        if (entry.values == values && entry.index == index) {
            entry.smoother.target = target;
            return true;
        }
    }
    if (expressionSmootherCount_ == kMaxExpressionSmoothers)
        return false;
    ExpressionSmootherEntry& entry = expressionSmoothers_[static_cast<size_t>(expressionSmootherCount_++)];
    entry.values = values;
    entry.index = index;
    entry.smoother.start(values[index + 1], baseCoefficient);
    entry.smoother.target = target;
    setOwnWork(kExpressionGlides, true);
    return true;
}

int32_t Arp::stepExpressionSmoothers()
{
    int32_t kept = 0;
    for (int32_t i = 0; i < expressionSmootherCount_; ++i) {
        ExpressionSmootherEntry& entry = expressionSmoothers_[static_cast<size_t>(i)];
        bool finished = false;
        entry.values[entry.index + 1] = entry.smoother.step(finished);
        if (finished)
            continue;
        if (kept != i)
            expressionSmoothers_[static_cast<size_t>(kept)] = entry;
        ++kept;
    }
    const int32_t removed = expressionSmootherCount_ - kept;
    expressionSmootherCount_ = kept;
    setOwnWork(kExpressionGlides, kept != 0);
    return removed;
}

void Arp::dropExpressionSmoothers(const double* values)
{
    int32_t kept = 0;
    for (int32_t i = 0; i < expressionSmootherCount_; ++i)
        if (expressionSmoothers_[static_cast<size_t>(i)].values != values)
            expressionSmoothers_[static_cast<size_t>(kept++)] = expressionSmoothers_[static_cast<size_t>(i)];
    expressionSmootherCount_ = kept;
    setOwnWork(kExpressionGlides, kept != 0);
}

void Arp::resetState()
{
    expressionSmootherCount_ = 0;
    setOwnWork(kExpressionGlides, false);
    MidiProcessor::resetState();
}

void Arp::runAtSample(IEventReceiver* output, int32_t position)
{
    if (expressionSmootherCount_ != 0)
        stepExpressionSmoothers();
    MidiProcessor::runAtSample(output, position);
}
