#include "source/DSP/MidiProcessors/ClipPlayer.h"

#include "source/Core/Messages/MessageIds.h"
#include "source/Core/Messages/MessageRecords.h"
#include "source/Core/Messages/OutgoingMessage.h"
#include "source/Core/State/EnumDefinitions.h"
#include "source/Modules/Clips/MidiClip.h"
#include "source/DSP/NoteStateMessages.h"
#include "source/DSP/SoundJsonKeys.h"
#include "source/Parameters/Definitions/EngineModuleParams.h"

#include <algorithm>
#include <cmath>

using nlohmann::json;

namespace {

using soundjson::memberOf;

constexpr const char* kClipKey = "clip";
constexpr const char* kActiveClipsKey = "activeClips";

std::string slotKey(int32_t slot)
{
    return "MidiClip" + std::to_string(slot);
}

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

void MidiClipModule::sendPlayState(vst3::ComponentBase* processor)
{
    sendSlotState(processor, instanceIndex, "PlayState", playState, sentPlayState_);
    sendSlotState(processor, instanceIndex, "SpanPlayState", spanPlayState, sentSpanPlayState_);
}

ClipPlayer::ClipPlayer(TransportState* transport, EventPool* pool)
    : VellModule(clipPlayerParamSpecs().data(), &ClipPlayerParamNames,
                 static_cast<int32_t>(clipPlayerParamSpecs().size()), "ClipPlayer", 0),
      MidiProcessor(transport, pool), extraClip_(std::make_unique<MidiClipModule>(kExtraClipSlot))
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

StagedClips ClipPlayer::readClips(const json& document)
{
    StagedClips staged;
    for (int32_t i = 0; i < kNumClips; ++i) {
        const json* slot = memberOf(document, slotKey(i).c_str());
        const json* clip = slot ? memberOf(*slot, kClipKey) : nullptr;
        if (!clip)
            continue;
        auto read = std::make_shared<MidiClip>();
        read->fromJson(*clip);
        staged.clips[static_cast<size_t>(i)] = std::move(read);
    }
    return staged;
}

void ClipPlayer::toJson(json& parent, bool omitIndex) const
{
    VellModule::toJson(parent, omitIndex);
    for (const auto& slot : clips_) {
        slot->toJson(parent, false);
        json& object = parent[slot->jsonKey(false)];
        if (!object.is_object())
            continue;
        json& clip = object[kClipKey];
        clip = nullptr;
        slot->clip->toJson(clip);
    }
    // Nothing plays clips yet, so the slots to start again are the ones waiting for the next
    // transport start.
    if (restoreActiveClips && !activeClips.empty())
        parent[jsonKey(omitIndex)][kActiveClipsKey] = activeClips;
}

void ClipPlayer::resetSlot(MidiClipModule& slot, bool clearClip)
{
    slot.resetToDefaults(0);
    if (clearClip)
        slot.clip->clear(true, true);
}

void ClipPlayer::takeClip(int32_t slot, const json& slotObject)
{
    MidiClipModule& module = clip(slot);
    if (staged_) {
        auto& incoming = staged_->clips[static_cast<size_t>(slot)];
        if (incoming)
            std::swap(module.clip, incoming);
        return;
    }
    if (const json* clipObject = memberOf(slotObject, kClipKey))
        module.clip->fromJson(*clipObject);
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
            resetSlot(*slot, slot->owner == 0);
        return false;
    }
    const bool read = VellModule::fromJson(parent);
    if (!locked) {
        for (int32_t i = 0; i < kNumClips; ++i) {
            MidiClipModule& slot = clip(i);
            const json& object = slot.findJsonNode(parent);
            if (!object.is_object() || !slot.fromJson(parent)) {
                resetSlot(slot, slot.owner == 0);
                continue;
            }
            if (slot.owner == 0)
                takeClip(i, object);
        }
    }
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
