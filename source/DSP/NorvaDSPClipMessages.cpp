// Messages about clips: edit actions, clip triggers, clips handed over to the clip player or the
// arpeggiator, recording requests and the arpeggiator's clip retrigger. All are copied for the
// audio thread except the recording clip ids, which go straight into the clip player's ring.
#include "source/DSP/NorvaDSP.h"

#include "source/Core/Messages/MessageIds.h"
#include "source/Core/Messages/VstMessage.h"
#include "source/DSP/MidiProcessors/Arp.h"
#include "source/DSP/MidiProcessors/ClipPlayer.h"
#include "source/Modules/Clips/ClipEditAction.h"
#include "source/Modules/Clips/MidiClip.h"

#include <span>
#include <string_view>

using Kind = QueuedMessage::Kind;

template <class Record>
void NorvaDSP::queueRecord(const VstMessage& message, QueuedMessage::Kind kind, const char* id,
                           MessageOutcome& outcome)
{
    Record record;
    if (!message.readRecord(id, record)) {
        outcome.ignored = true;
        return;
    }
    outcome.queued = queueMessage(kind, id, record);
}

void NorvaDSP::onClipEditAction(const VstMessage& message, MessageOutcome& outcome)
{
    // Decoded here, claiming the note or point list it carries: a record of an unknown kind or
    // with an address that cannot be claimed drops the message.
    const void* data = nullptr;
    uint32_t size = 0;
    std::shared_ptr<ClipEditAction> action;
    if (message.getBinary(msg::kClipEditAction, data, size) && data)
        action = ClipEditAction::decode(std::span(static_cast<const std::byte*>(data), size));
    if (!action) {
        outcome.ignored = true;
        return;
    }
    outcome.queued =
        queueMessage(Kind::ClipEditAction, msg::kClipEditAction, std::monostate{}, std::move(action));
}

void NorvaDSP::onClipEvent(const VstMessage& message, MessageOutcome& outcome)
{
    queueRecord<ClipEvent>(message, Kind::ClipEvent, msg::kClipEvent, outcome);
}

void NorvaDSP::onClipLoadData(const VstMessage& message, MessageOutcome& outcome)
{
    ClipLoadData data;
    if (!message.readRecord(msg::kClipLoadData, data)) {
        outcome.ignored = true;
        return;
    }
    // Only a slot that the named module has takes a clip; otherwise the clip stays unclaimed and
    // its sender keeps it.
    data.target[kRecordNameSize - 1] = 0;
    const std::string_view target(data.target);
    const bool known =
        (target == "ClipPlayer" && data.slot >= 0 && data.slot <= ClipPlayer::kExtraClipSlot) ||
        (target == "Arp" && data.slot >= 0 && data.slot < Arp::kNumClips);
    if (!known) {
        outcome.ignored = true;
        return;
    }
    // The clip was made for this message alone: claimed once, then ours; an address that was
    // never offered (or was claimed already) drops the message.
    std::shared_ptr<MidiClip> clip(
        AddressRegistry::global().claimAs<MidiClip>(static_cast<int64_t>(data.clip), AddressKind::MidiClip));
    if (!clip) {
        outcome.ignored = true;
        return;
    }
    data.clip = 0;
    outcome.queued = queueMessage(Kind::ClipLoadData, msg::kClipLoadData, data, std::move(clip));
    outcome.edited = data.slot != ClipPlayer::kExtraClipSlot;
}

void NorvaDSP::onClipPlayer(const VstMessage& message, MessageOutcome& outcome)
{
    ClipRecordEvent event;
    if (message.readRecord(msg::kClipRecordEvent, event) &&
        event.kind == ClipRecordEvent::kRecordedAutomation)
        outcome.queued = queueMessage(Kind::ClipRecordEvent, msg::kClipRecordEvent, event);
    int32_t clipId = 0;
    if (message.getInt32(msg::kRecordingClipID, clipId))
        clipPlayer_->recordingRequests.push(clipId);
    int32_t destination = 0;
    if (message.getInt32(msg::kRecordingParamDest, destination))
        outcome.queued = queueMessage(Kind::RecordingParamDest, msg::kRecordingParamDest, destination);
}

void NorvaDSP::onRetriggerActiveArpClip(const VstMessage&, MessageOutcome& outcome)
{
    outcome.queued =
        queueMessage(Kind::RetriggerActiveArpClip, msg::kRetriggerActiveArpClip, std::monostate{});
}
