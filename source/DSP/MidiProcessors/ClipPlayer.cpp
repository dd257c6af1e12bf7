#include "source/DSP/MidiProcessors/ClipPlayer.h"

#include "source/Core/Messages/MessageIds.h"
#include "source/Core/Messages/MessageRecords.h"
#include "source/Core/Messages/OutgoingMessage.h"
#include "source/Core/Math/Midi7Bit.h"
#include "source/Core/Math/TransportState.h"
#include "source/Core/State/ModuleParam.h"
#include "source/Core/State/EnumDefinitions.h"
#include "source/DSP/Realtime/ControllerEvent.h"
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

bool MidiClipModule::setParamNormalized(int32_t index, double value, uint8_t writer)
{
    const bool changed = VellModule::setParamNormalized(index, value, writer);
    if (player != nullptr)
        player->onSlotParameterChange(instanceIndex, index, changed);
    return changed;
}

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
    extraClip_->setParamNormalized(MidiClipModule::kParamLaunchRetrig, 1.0, 0);
    playPool_.reserve(kPlayCapacity);
    noteOffs_.reserve(kScheduledNoteOffCapacity);
    activeClips.reserve(kNumClips);
    clearLearnedControllers();
    for (auto& channel : channelHighLow_)
        channel.fill(-1);
    for (int32_t slot = 0; slot < kNumClips; ++slot) {
        slotPositions_[static_cast<size_t>(slot)].store(-1.0, std::memory_order_relaxed);
        slotStartPositions_[static_cast<size_t>(slot)].store(-1.0, std::memory_order_relaxed);
    }
}

ClipPlayer::~ClipPlayer() = default;

void ClipPlayer::resetToDefaults(uint8_t writer)
{
    loading_ = true;
    resetRecording();
    stopEverything();
    VellModule::resetToDefaults(writer);
    enabled_ = param(kParamEnabled).plain != 0.0;
    loading_ = false;
    stopped_ = !transport_->playing;
    justStarted_ = true;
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
    // The slots of the running normal plays; while none runs, the ones still waiting for the next
    // transport start.
    const uint64_t order = activeOrder_.load(std::memory_order_acquire);
    const auto count = static_cast<int32_t>(order >> 60);
    if (count > 0) {
        json slots = json::array();
        for (int32_t i = 0; i < count; ++i)
            slots.push_back(static_cast<int32_t>((order >> (4 * i)) & 0xF));
        parent[jsonKey(omitIndex)][kActiveClipsKey] = std::move(slots);
    } else if (restoreActiveClips && !activeClips.empty()) {
        parent[jsonKey(omitIndex)][kActiveClipsKey] = activeClips;
    }
}

void ClipPlayer::stopEverything()
{
    activeClips.clear();
    restoreActiveClips = false;
    clearPendingLaunches();
    for (size_t i = playCount(); i-- > 0;)
        endPlay(*playing_[i], true);
    // The clips may be replaced next: the notes that run on stop reading them.
    tailCount_ = 0;
    extraPlaying.store(0);
    extraVelocity_ = false;
}

bool ClipPlayer::fromJson(const json& parent)
{
    struct Loading
    {
        ClipPlayer& player;
        ~Loading()
        {
            player.enabled_ = player.param(kParamEnabled).plain != 0.0;
            player.loading_ = false;
            player.stopped_ = !player.transport_->playing;
            player.justStarted_ = true;
        }
    } loading{*this};
    loading_ = true;
    resetRecording();
    stopEverything();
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
        // The recording play goes on in the new copy from where it stands, with its lanes.
        endAllNotes(recordingPlay_, false);
        resetCursors(recordingPlay_);
        recordingLanesDirty_ = true;
        return true;
    }
    const bool extra = data.slot == kExtraClipSlot;
    if (!extra && (data.slot < 0 || data.slot >= kNumClips))
        return false;
    MidiClipModule& slot = extra ? *extraClip_ : this->clip(data.slot);
    std::swap(slot.clip, clip);
    if (tailCount_ != 0)
        dropExpressionTails(clip.get(), true);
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

    followClipChange(data.slot, data.updatePlaying != 0);
    if (data.ownRegion == 0) {
        // The slot keeps the region it had.
        ClipEditAction keep = ClipEditAction::region(replaced.regionStartBeats, replaced.regionEndBeats,
                                                     replaced.effectiveRegionOffset());
        slot.clip->applyEditAction(keep, MidiClip::Growth::Refused);
    } else if (!slot.clip->hasSameRegionAs(replaced)) {
        slot.updateStartOffset(offsetQuantizeBeats(), !extra, true);
        if (!extra)
            slotStartPositions_[static_cast<size_t>(data.slot)].store(-1.0, std::memory_order_relaxed);
        followRegionChange(data.slot);
    }
    return true;
}

// --- recording -------------------------------------------------------------------------------------

void ClipPlayer::clearRecordingClip(bool resetRegion)
{
    // The copy's notes are held by the loaded-notes list too, so none is freed here.
    recordingClip_->clear(resetRegion, false);
    for (auto& channel : channelHighLow_)
        channel.fill(-1);
}

void ClipPlayer::restartRecordingPlay()
{
    endAllNotes(recordingPlay_, false);
    recordingPlay_.reset();
    recordNext_ = -1.0;
}

void ClipPlayer::setMetronomeActive(bool active)
{
    if (active && !metronome.running)
        metronome.restart(recordPosition_);
    metronome.running = active;
    metronome.enabled = param(kParamMetronomeEnabled).plain != 0.0;
}

void ClipPlayer::resetRecording()
{
    recordingClipIndex_.store(-1, std::memory_order_relaxed);
    restartRecordingPlay();
    setMetronomeActive(false);
    clearRecordingClip(true);
    recordEventsInCount_ = 0;
    setOwnWork(kRecordEventsWaiting, false);
    recordEnd_.store(-1.0);
}

void ClipPlayer::setRecordState(int32_t value)
{
    const int32_t previous = recordingClipIndex();
    if (value == kRecordRestart) {
        restartRecordingPlay();
        clearRecordingClip(false);
        recordEventsOut.tryPush(RecordEvent(RecordEvent::kRestarted, previous));
        return;
    }
    const int32_t index = value == kRecordStop ? -1 : value;
    recordingClipIndex_.store(index, std::memory_order_relaxed);
    if (value != kRecordStop && index == previous)
        return;
    recordingLanesDirty_ = true;
    // What the recording play sounds belongs to the recording that ends here.
    restartRecordingPlay();
    if (index >= 0) {
        // Nothing to report: the recording starts at the clip's own end.
        const double end = recordingClip_->regionEndBeats;
        sentRecordEnd_.store(end);
        recordEnd_.store(end);
        return;
    }
    clearRecordingClip(true);
    recordEventsOut.tryPush(
        RecordEvent(value == kRecordStop ? RecordEvent::kStopped : RecordEvent::kEnded, previous));
    setMetronomeActive(false);
    recordEnd_.store(-1.0);
}

void ClipPlayer::setRecordingParamDest(int32_t destination)
{
    if (recordingClipIndex() < 0)
        return;
    const bool lane = destination >= kFirstRecordedParamLane && destination <= kLastRecordedParamLane;
    // The lane recorded from the parameter leaves the recording play; the one it ends comes back.
    if (recordingParamDest_.exchange(lane ? destination : kNoRecordingParamDest) != destination)
        recordingLanesDirty_ = true;
}

void ClipPlayer::pushRecordEvent(const ClipRecordEvent& event)
{
    const int32_t index = recordingClipIndex();
    if (index < 0 || event.clip != index)
        return;
    queueRecordEvent(RecordEvent::automation(index, event.lane, event.position, event.value));
}

void ClipPlayer::queueRecordEvent(const RecordEvent& event)
{
    if (recordEventsInCount_ < kRecordEventCapacity)
        recordEventsIn_[recordEventsInCount_++] = event;
    setOwnWork(kRecordEventsWaiting, recordEventsInCount_ != 0);
}

void ClipPlayer::stampRecordEvents()
{
    // The clip position of the recorded slot's normal play, its start while none runs.
    const int32_t recorded = recordingClipIndex();
    double position = 0.0;
    for (size_t i = 0; i < playingCount_; ++i)
        if (playing_[i]->slot == recorded && playing_[i]->kind == 0)
            position = playing_[i]->position;
    for (uint32_t i = 0; i < recordEventsInCount_; ++i) {
        RecordEvent& event = recordEventsIn_[i];
        if (event.carriesTime() && (event.kind() != RecordEvent::kAutomation || event.time() < 0.0))
            event.setTime(position);
        recordEventsOut.tryPush(event);
    }
    recordEventsInCount_ = 0;
    setOwnWork(kRecordEventsWaiting, false);
}

bool ClipPlayer::processEvents(vst3::Event& e)
{
    using vst3::Event;
    // Every played key shows on the editor's keyboard.
    if (e.type == Event::kNoteOnEvent)
        inputNotes.tryPush({e.noteOn.pitch, 1});
    else if (e.type == Event::kNoteOffEvent)
        inputNotes.tryPush({e.noteOff.pitch, 0});
    const int32_t clip = recordingClipIndex();
    if (clip < 0)
        return (enabled_ || extraPlaying.load() != 0) && triggerFromKey(e);
    const bool overdub = std::trunc(std::clamp(param(kParamRecordMode).plain, 0.0, 1.0) + 0.5) == 0.0;
    switch (e.type) {
    case Event::kNoteOnEvent:
        queueRecordEvent(RecordEvent::note(clip, overdub, false, e.noteOn.channel, e.noteOn.pitch,
                                           e.noteOn.velocity, e.noteOn.noteId));
        break;
    case Event::kNoteOffEvent:
        queueRecordEvent(RecordEvent::note(clip, overdub, true, e.noteOff.channel, e.noteOff.pitch,
                                           e.noteOff.velocity, e.noteOff.noteId));
        break;
    case Event::kNoteExpressionValueEvent:
        if (!mpeEnabled())
            recordNoteExpression(clip, e.noteExpressionValue.typeId, e.noteExpressionValue.noteId,
                                 e.noteExpressionValue.value);
        break;
    case Event::kPolyPressureEvent:
        if (!mpeEnabled())
            recordPolyPressure(clip, e.polyPressure);
        break;
    case kControllerChangeEvent:
        recordController(clip, e.midiCCOut);
        break;
    default:
        break;
    }
    return false;
}

void ClipPlayer::recordNoteExpression(int32_t clip, uint32_t type, int32_t noteId, double value)
{
    // Volume, pan, tuning and brightness; pressure comes as poly pressure.
    static constexpr std::array<int32_t, 6> kExpression = {0, 1, 2, -1, -1, 3};
    if (type >= kExpression.size() || kExpression[type] < 0)
        return;
    queueRecordEvent(
        RecordEvent::expression(RecordEvent::kNoteExpression, clip, noteId, kExpression[type], value));
}

void ClipPlayer::recordPolyPressure(int32_t clip, const vst3::PolyPressureEvent& pressure)
{
    if (pressure.noteId != -1)
        queueRecordEvent(RecordEvent::expression(RecordEvent::kNoteExpression, clip, pressure.noteId,
                                                 kExpressionPressure, pressure.pressure));
    else
        queueRecordEvent(RecordEvent::expression(RecordEvent::kPolyPressure, clip, pressure.channel,
                                                 pressure.pitch, pressure.pressure));
}

void ClipPlayer::recordController(int32_t clip, const vst3::LegacyMIDICCOutEvent& cc)
{
    const int32_t number = cc.controlNumber;
    const int32_t channel = cc.channel;
    if (number > kControllerPitchBend || channel < 0 || channel >= 16)
        return;
    const auto value = static_cast<uint8_t>(std::clamp<int32_t>(cc.value, 0, 127));
    const int32_t bend = std::clamp<int32_t>(cc.value2, 0, 127) * 128 + value;
    if (mpeEnabled() && channel > 0) {
        // A member channel's controllers are the expressions of its note.
        const auto expression = [&](int32_t which, double v) {
            queueRecordEvent(
                RecordEvent::expression(RecordEvent::kChannelExpression, clip, channel, which, v));
        };
        auto& highLow = channelHighLow_[static_cast<size_t>(channel)];
        switch (number) {
        case 10:
            expression(kExpressionPan, midi7BitToUnit(value));
            break;
        case 74:
            expression(kExpressionBrightness, midi7BitToUnit(value));
            break;
        case kControllerPressure:
            expression(kExpressionPressure, midi7BitToUnit(value));
            break;
        case kControllerPitchBend: {
            const int32_t b = bend - 8192;
            const double step = b < 0 ? 1.0 / 8192.0 : 1.0 / 8191.0;
            expression(kExpressionTuning, 0.5 + mpePitchBendRange() * b * step / 240.0);
            break;
        }
        case 102:
            highLow[1] = value;
            break;
        case 70:
            highLow[0] = value;
            if (highLow[1] < 0)
                highLow[1] = 0;
            expression(kExpressionPressure, (highLow[0] * 128 + highLow[1]) / 16383.0);
            break;
        default:
            break;
        }
        return;
    }
    if (number == 120 || number == 121 || number == 123)
        return;
    if (std::find(learnedControllers.begin(), learnedControllers.end(), number) != learnedControllers.end())
        return;
    // A bend steps by 1/16384 below the centre and 1/16382 above it, so that 0, 8192 and 16383
    // give exactly 0, 0.5 and 1.
    const int32_t b = bend - 8192;
    double v = midi7BitToUnit(value);
    if (number == kControllerPitchBend)
        v = b < 0 ? 0.5 + b / 16384.0 : 0.5 + b / 16382.0;
    queueRecordEvent(RecordEvent::controller(clip, channel, static_cast<uint16_t>(number), v));
}

void ClipPlayer::sendRecordEvent(vst3::ComponentBase* processor, const RecordEvent& event, int32_t clipId)
{
    OutgoingMessage(processor, msg::kClipPlayer)
        .setInt(msg::kClipID, clipId)
        .setBinary(msg::kClipRecordEvent, event.bytes().data(), RecordEvent::kSize)
        .send();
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

    // The recorded events, then a region that grew while recording (sent to the slot too); the
    // audio thread is the ring's only writer.
    const int32_t recording = recordingClipIndex();
    recordEventsOut.prepareGrowth();
    recordEventsOut.drain(
        [&](const RecordEvent& event) { sendRecordEvent(processor, event, kRecordingClipSlot); });
    if (const double end = recordEnd_.load(); end >= 0.0 && end != sentRecordEnd_.load()) {
        const RecordEvent extended = RecordEvent::regionExtended(recording, end);
        sendRecordEvent(processor, extended, kRecordingClipSlot);
        sendRecordEvent(processor, extended, recording);
        sentRecordEnd_.store(end);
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

    if (const uint32_t resend = resendClips_.exchange(0); resend != 0)
        for (int32_t slot = 0; slot <= kExtraClipSlot; ++slot)
            if ((resend & (1u << slot)) != 0)
                OutgoingMessage(processor, msg::kClipPlayer)
                    .setInt(msg::kClipID, slot)
                    .setInt("ResendClip", 1)
                    .send();

    if (const uint8_t playing = extraPlaying.load(); playing != sentExtraPlaying_) {
        OutgoingMessage(processor, msg::kClipPlayer)
            .setInt(msg::kClipID, kExtraClipSlot)
            .setInt("PlayState", playing != 0 ? 2 : 0)
            .send();
        sentExtraPlaying_ = playing;
    }
}

bool ClipPlayer::triggerFromKey(const vst3::Event& e)
{
    const bool on = e.type == vst3::Event::kNoteOnEvent;
    if ((!on && e.type != vst3::Event::kNoteOffEvent) || (e.flags & kEventFlagMadeInside) != 0)
        return false;
    const int32_t slot = triggerSlot(on ? e.noteOn.pitch : e.noteOff.pitch);
    if (slot < 0)
        return playSpanKey(e);
    if (clip(slot).spanKeyboardMode() == 0) {
        ClipLaunch launch;
        launch.slot = slot;
        launch.velocity = on ? std::clamp(e.noteOn.velocity, 0.0f, 1.0f) : 0.0f;
        triggerClip(launch, false);
    } else if (on) {
        setParamNormalized(kParamSpanKeyboardClip,
                           plainToNormalized(slot, param(kParamSpanKeyboardClip).spec), 0);
        spanClipChanged.store(1);
    }
    return true;
}

void ClipPlayer::endBlock(IEventReceiver* output)
{
    MidiProcessor::endBlock(output);
    blockBase_ += blockLength();
}

void ClipPlayer::beginBlock(IEventReceiver* output)
{
    MidiProcessor::beginBlock(output);
    if (recordingRequests.size() != 0 || !commands.empty())
        setOwnWork(kQueuedRequests, true);
}

void ClipPlayer::requestSustainRelease()
{
    sustainReleasePending_ = true;
    setOwnWork(kSustainRelease, true);
}

void ClipPlayer::runAtSample(IEventReceiver* output, int32_t position)
{
    currentSample_ = position;
    output_ = output;
    clocksAdvanced_ = false;
    setOwnWork(kQueuedRequests, false);
    for (int32_t request = 0; recordingRequests.pop(request);)
        setRecordState(request);
    if (!commands.empty())
        commands.drain([this](uint32_t command) { applyCommand(command); });
    passDueEventsAt(output, position);
    if (sustainReleasePending_) {
        sustainReleasePending_ = false;
        setOwnWork(kSustainRelease, false);
        if (nextInChain)
            nextInChain->emitControllerEvent(64, 0.0, position, musicalPosition(), 0);
    }
    if (pendingCount_ != 0)
        applyDueLaunches();
    if (editsWaiting_) {
        // What the edits since the last sample ended goes now; what they started goes with the
        // plays' windows, or is forgotten when no play runs.
        editsWaiting_ = false;
        handlePendingEnds();
        if (!((enabled_ || extraPlaying.load(std::memory_order_relaxed) != 0) && playingCount_ != 0 &&
              !stopped_))
            editedNoteCount_ = 0;
        updatePlaybackWork();
    }
    if ((enabled_ || extraPlaying.load(std::memory_order_relaxed) != 0) && playingCount_ != 0 && !stopped_)
        renderSample();
    else if (!stopped_)
        setMetronomeActive(false);
    if (tailCount_ != 0)
        playExpressionTails();
    if (noteOffCount_ != 0)
        sendDueNoteOffs();
    if (recordEventsInCount_ != 0)
        stampRecordEvents();
    output_ = nullptr;
}

void ClipPlayer::applyCommand(uint32_t)
{
    // No command acts before clips play.
}
