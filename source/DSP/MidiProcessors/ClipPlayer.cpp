#include "source/DSP/MidiProcessors/ClipPlayer.h"

#include "source/Core/Messages/MessageIds.h"
#include "source/Core/Messages/MessageRecords.h"
#include "source/Core/Messages/OutgoingMessage.h"
#include "source/Core/State/EnumDefinitions.h"
#include "source/Modules/Clips/ClipEditAction.h"
#include "source/Modules/Clips/MidiClip.h"
#include "source/DSP/NoteStateMessages.h"
#include "source/DSP/SoundJsonKeys.h"
#include "source/Parameters/Definitions/EngineModuleParams.h"

#include <algorithm>
#include <cmath>

using nlohmann::json;

namespace {

using soundjson::memberOf;

constexpr const char* kActiveClipsKey = "activeClips";

}  // namespace

MidiClipModule::MidiClipModule(int32_t slot)
    : VellModule(midiClipParamSpecs().data(), &MidiClipParamNames,
                 static_cast<int32_t>(midiClipParamSpecs().size()), "MidiClip", slot),
      clip(std::make_shared<MidiClip>())
{}

bool MidiClipModule::hasContent() const
{
    if (clip->noteCount() > 0)
        return true;
    for (int lane = 0; lane < kNumAutomationDests; ++lane)
        if (clip->laneHasPoints(lane))
            return true;
    return false;
}

int32_t MidiClipModule::spanKeyboardMode() const
{
    const double rounded = std::trunc(param(kParamSpanKeyboardMode).plain + 0.5);
    return static_cast<int32_t>(std::clamp(rounded, 0.0, 3.0));
}

namespace {

// "ClipPlayer" with "ClipID" = `slot` and `key` = the state, when it differs from the one last sent.
void sendSlotState(vst3::ComponentBase* processor, int32_t slot, const char* key,
                   const std::atomic<int32_t>& state, int32_t& sent)
{
    const int32_t value = state.load(std::memory_order_relaxed);
    if (value == sent)
        return;
    OutgoingMessage(processor, msg::kClipPlayer).setInt(msg::kClipID, slot).setInt(key, value).send();
    sent = value;
}

}  // namespace

void MidiClipModule::updateStartOffset(double grid, bool useModifier, bool force)
{
    double offset = std::clamp(param(kParamRegionOffset).normalized, 0.0, 1.0);
    if (useModifier && player)
        offset = std::clamp(offset + 2.0 * player->param(ClipPlayer::kParamRegionOffset).normalized - 1.0,
                            0.0, 1.0);
    if (offset == offsetValue && !force)
        return;
    offsetValue = offset;
    const double length = clip->regionLength();
    double start = grid > 0.0 ? std::floor(offset * length / grid) * grid : offset * length;
    start += clip->effectiveRegionOffset();
    if (start >= length)
        start -= length;
    startOffset = start;
}

void MidiClipModule::sendPlayState(vst3::ComponentBase* processor)
{
    sendSlotState(processor, instanceIndex, "PlayState", playState, sentPlayState_);
    sendSlotState(processor, instanceIndex, "SpanPlayState", spanPlayState, sentSpanPlayState_);
}

ClipPlayer::ClipPlayer(TransportState* transport, EventPool* pool)
    : VellModule(clipPlayerParamSpecs().data(), &ClipPlayerParamNames,
                 static_cast<int32_t>(clipPlayerParamSpecs().size()), "ClipPlayer", 0),
      MidiProcessor(transport, pool), extraClip_(std::make_unique<MidiClipModule>(kExtraClipSlot)),
      recordingClip_(std::make_shared<MidiClip>())
{
    for (int32_t i = 0; i < kNumClips; ++i) {
        clips_[static_cast<size_t>(i)] = std::make_unique<MidiClipModule>(i);
        clips_[static_cast<size_t>(i)]->player = this;
    }
    extraClip_->player = this;
    activeClips.reserve(kNumClips);
    clearLearnedControllers();
}

ClipPlayer::~ClipPlayer() = default;

void ClipPlayer::resetToDefaults(uint8_t writer)
{
    VellModule::resetToDefaults(writer);
    for (auto& c : clips_)
        c->resetToDefaults(writer);
    extraClip_->resetToDefaults(writer);
}

// --- the sound's JSON ----------------------------------------------------------------------------

void ClipPlayer::toJson(json& parent, bool omitIndex) const
{
    VellModule::toJson(parent, omitIndex);
    for (const auto& slot : clips_)
        clipslot::writeSlot(*slot, *slot->clip, parent);
    // Nothing plays clips yet, so the slots to start again are the ones waiting for the next
    // transport start.
    if (restoreActiveClips && !activeClips.empty())
        parent[jsonKey(omitIndex)][kActiveClipsKey] = activeClips;
}

bool ClipPlayer::fromJson(const json& parent)
{
    activeClips.clear();
    restoreActiveClips = false;
    const bool locked = owner != 0;
    const json& own = findJsonNode(parent);
    if (!locked && !own.is_object()) {
        VellModule::resetToDefaults(0);
        for (auto& slot : clips_)
            clipslot::resetSlot(*slot, *slot->clip, slot->owner == 0);
        return false;
    }
    const bool read = VellModule::fromJson(parent);
    if (!locked)
        for (auto& slot : clips_)
            clipslot::readSlot(*slot, slot->clip, parent, staged_);
    if (const json* active = memberOf(own, kActiveClipsKey)) {
        for (const json& entry : active->get_ref<const json::array_t&>()) {
            const auto slot = entry.get<int32_t>();
            if (slot >= 0 && slot < kNumClips)
                activeClips.push_back(slot);
        }
        restoreActiveClips = true;
    }
    return read;
}

bool ClipPlayer::playsClips(const json& written) const
{
    if (param(0).plain == 0.0)
        return false;
    const json* own = memberOf(written, jsonKey(false).c_str());
    const json* active = own ? memberOf(*own, kActiveClipsKey) : nullptr;
    const auto listed = [active](int32_t slot) {
        if (!active)
            return false;
        const auto& list = active->get_ref<const json::array_t&>();
        return std::any_of(list.begin(), list.end(),
                           [slot](const json& entry) { return entry.get<int32_t>() == slot; });
    };
    for (int32_t i = 0; i < kNumClips; ++i) {
        const MidiClipModule& slot = *clips_[static_cast<size_t>(i)];
        if (slot.hasContent() && (slot.spanKeyboardMode() != 0 || listed(i)))
            return true;
    }
    return false;
}

// --- whole clips from the editor ------------------------------------------------------------------

double ClipPlayer::offsetQuantizeBeats() const
{
    static constexpr std::array<double, 10> kGrid = {4.0, 2.0,       4.0 / 3.0, 1.0,       2.0 / 3.0,
                                                     0.5, 1.0 / 3.0, 0.25,      1.0 / 6.0, 0.125};
    const double index = std::clamp(std::trunc(param(kParamRegionOffsetQuantize).plain + 0.5), 0.0, 9.0);
    return kGrid[static_cast<size_t>(index)];
}

bool ClipPlayer::loadClipData(const ClipLoadData& data, std::shared_ptr<MidiClip>& clip)
{
    if (!clip)
        return false;
    if (data.slot == kRecordingClipSlot) {
        std::swap(recordingClip_, clip);
        return true;
    }
    const bool extra = data.slot == kExtraClipSlot;
    if (!extra && (data.slot < 0 || data.slot >= kNumClips))
        return false;
    MidiClipModule& slot = extra ? *extraClip_ : this->clip(data.slot);
    std::swap(slot.clip, clip);
    const MidiClip& replaced = *clip;

    if (data.applyParameters != 0) {
        // The extra slot plays a preview: only its playback settings travel with the clip.
        static constexpr std::array<int32_t, 6> kExtraSlotParams = {
            MidiClipModule::kParamLaunchRetrig, MidiClipModule::kParamTranspose,
            MidiClipModule::kParamRate,         MidiClipModule::kParamBeatSync,
            MidiClipModule::kParamDotted,       MidiClipModule::kParamTriplets};
        const auto apply = [&](int32_t index) {
            const double value = data.parameters[index];
            if (std::isfinite(value))
                slot.setParamNormalized(index, std::clamp(value, 0.0, 1.0), 0);
        };
        if (extra)
            for (const int32_t index : kExtraSlotParams)
                apply(index);
        else
            for (int32_t index = 0; index < std::min(slot.numParams(), ClipLoadData::kMidiClipParameters);
                 ++index)
                apply(index);
    }

    if (data.ownRegion == 0) {
        // The slot keeps the region it had.
        ClipEditAction keep = ClipEditAction::region(replaced.regionStartBeats, replaced.regionEndBeats,
                                                     replaced.effectiveRegionOffset());
        slot.clip->applyEditAction(keep, MidiClip::Growth::Refused);
    } else if (!slot.clip->hasSameRegionAs(replaced)) {
        slot.updateStartOffset(offsetQuantizeBeats(), !extra, true);
    }
    return true;
}

// --- playback ------------------------------------------------------------------------------------

void ClipPlayer::sendMessagesToController(vst3::ComponentBase* processor)
{
    for (auto& c : clips_)
        c->sendPlayState(processor);
    sendNoteStates(processor, inputNotes, "ClipPlayerInputNoteToGUI");

    if (const int32_t destination = recordingParamDest_.load(); destination != sentRecordingParamDest_) {
        OutgoingMessage(processor, msg::kClipPlayer)
            .setInt(msg::kClipID, kRecordingClipSlot)
            .setInt(msg::kRecordingParamDest, destination)
            .send();
        sentRecordingParamDest_ = destination;
    }

    if (spanClipChanged.exchange(0) != 0) {
        const PrivateParamChange record = PrivateParamChange::of(*this, kParamSpanKeyboardClip);
        OutgoingMessage(processor, msg::kPrivateParamChange)
            .setBinary(msg::kPrivateParamChange, &record, sizeof record)
            .send();
        OutgoingMessage(processor, msg::kClipPlayer)
            .setInt("StickySpanKeyboardClipID", static_cast<int64_t>(param(kParamSpanKeyboardClip).plain))
            .send();
    }

    if (const uint8_t playing = extraPlaying.load(); playing != sentExtraPlaying_) {
        OutgoingMessage(processor, msg::kClipPlayer)
            .setInt(msg::kClipID, kExtraClipSlot)
            .setInt("PlayState", playing != 0 ? 2 : 0)
            .send();
        sentExtraPlaying_ = playing;
    }
}

void ClipPlayer::runAtSample(IEventReceiver* output, int32_t position)
{
    currentSample_ = position;
    output_ = output;
    if (!commands.empty())
        commands.drain([this](uint32_t command) { applyCommand(command); });
    passDueEventsAt(output, position);
    if (sustainReleasePending) {
        sustainReleasePending = false;
        if (nextInChain)
            nextInChain->emitControllerEvent(64, 0.0, position, musicalPosition(), 0);
    }
    output_ = nullptr;
}

void ClipPlayer::applyCommand(uint32_t)
{
    // No command acts before clips play.
}
