// Notes the editor plays (on-screen keyboards, note grids): queued on the message thread, handed
// out at the start of the next block, where a key pressed and released within one block never
// sounds.
#include "source/DSP/NorvaDSP.h"

#include "platform/MtsEsp.h"
#include "source/Core/Messages/MessageIds.h"
#include "source/Core/Messages/VstMessage.h"
#include "source/DSP/MidiProcessors/MidiProcessorHandler.h"
#include "source/DSP/Realtime/ControllerEvent.h"

#include <algorithm>
#include <cstring>

using namespace vst3;

namespace {

// Turns one editor message into at most two events, a release of the old note and a start of the
// new one, and passes them through editorEvents_ to dispatchEvents. That method first collects the
// queue into editorPending_, where matching pairs cancel out, and only then routes what is left to
// the engine or the MIDI chain. Events that find no room are counted in droppedEvents_.
constexpr int32_t kDestinationEngine = 3;
constexpr int32_t kNumChainProcessors = 3;

Event editorNote(bool on, int32_t pitch, float velocity)
{
    Event e;
    // Clears the fields not set below, including the sample offset, so the event falls on the
    // first sample of the block.
    std::memset(&e, 0, sizeof e);
    e.flags = kEventFlagMadeInside | kEventFlagToMidiOutput;
    if (on) {
        e.type = Event::kNoteOnEvent;
        e.noteOn = {0, static_cast<int16>(pitch), 0.0f, velocity, 0, -1};
    } else {
        e.type = Event::kNoteOffEvent;
        e.noteOff = {0, static_cast<int16>(pitch), velocity, -1, 0.0f};
    }
    return e;
}

}  // namespace

void NorvaDSP::onNoteFromGUI(const VstMessage& message, MessageOutcome& outcome)
{
    int32_t note = -1;
    int32_t oldNote = -1;
    int32_t destination = 0;
    double velocity = 0.0;
    if (!message.getInt32("NoteNum", note) || !message.getInt32("OldNoteNum", oldNote) ||
        !message.getInt32("Destination", destination) || !message.getFloat("VelocityNormalized", velocity)) {
        outcome.ignored = true;
        return;
    }
    // The release is queued first: moving from key 60 to 62 gives a note-off for 60, then a
    // note-on for 62. A value outside 0 to 127, such as -1, skips its half.
    if (oldNote >= 0 && oldNote <= 127)
        queueEditorEvent({editorNote(false, oldNote, 64.0f / 127.0f), destination});
    if (note >= 0 && note <= 127) {
        const auto v = static_cast<float>(std::clamp(velocity, 0.0, 1.0));
        // A velocity of 0 becomes a note-off below, so it bypasses the tuning filter and still
        // ends its note.
        const bool filtered = v > 0.0f && tuningData_.empty() && param(kParamEnableMTSESP).plain >= 0.5 &&
                              mtsClient_->shouldFilterNote(note, -1);
        if (!filtered)
            queueEditorEvent({editorNote(v > 0.0f, note, v), destination});
    }
}

void NorvaDSP::queueEditorEvent(const EditorEvent& event)
{
    editorEvents_.push(event);
}

void NorvaDSP::dispatchEvents(int32_t midiOut)
{
    editorPending_.clear();
    // Bypass empties the queue instead of leaving it, or the old notes would sound once bypass
    // ends.
    if (param(kParamBypass).plain != 0.0) {
        EditorEvent dropped;
        while (editorEvents_.pop(dropped)) {
        }
        return;
    }
    editorEvents_.drain([this](EditorEvent& event) {
        if (event.event.type == Event::kNoteOffEvent) {
            const NoteOffEvent& off = event.event.noteOff;
            const auto partner = [&](const EditorEvent& p) {
                return p.event.type == Event::kNoteOnEvent && p.event.noteOn.channel == off.channel &&
                       p.event.noteOn.pitch == off.pitch;
            };
            // A note-off whose note-on waits in this block removes it and is dropped too. Without
            // such a partner, as when the key went down in an earlier block, the note-off is kept.
            if (std::any_of(editorPending_.begin(), editorPending_.end(), partner)) {
                std::erase_if(editorPending_, partner);
                return;
            }
        }
        // Checking the capacity keeps push_back from reallocating during the block.
        if (editorPending_.size() < editorPending_.capacity())
            editorPending_.push_back(event);
        else
            ++droppedEvents_;
    });
    for (EditorEvent& pending : editorPending_) {
        Event& e = pending.event;
        if (pending.destination == kDestinationEngine) {
            handleNoteEvent(e);
            if ((e.flags & kEventFlagToMidiOutput) == 0)
                continue;
            const bool on = e.type == Event::kNoteOnEvent;
            queueMidiOutputDisplay(on ? e.noteOn.pitch : e.noteOff.pitch, on ? 1 : 0);
            if (midiOut == kMidiOutSynth && hostOutputEvents_.list != nullptr) {
                e.flags |= 1;  // live
                sendToHostOutput(e, hostOutputEvents_.list);
            }
            continue;
        }
        // The chain takes pooled events, so an exhausted pool costs this event but not the ones
        // after it.
        PoolEventRef ref = eventPool_->allocate(e);
        if (!ref) {
            ++droppedEvents_;
            continue;
        }
        if (pending.destination >= 0 && pending.destination < kNumChainProcessors)
            midiChain_->processor(pending.destination)->receive(std::move(ref));
        else
            midiChain_->receive(std::move(ref));
    }
    editorPending_.clear();
}
