/*
 * Turns queued note states into messages, each built and sent inside the drain callback.
 */
#include "source/DSP/NoteStateMessages.h"

#include "source/Core/Messages/MessageIds.h"
#include "source/Core/Messages/OutgoingMessage.h"

void sendNoteStates(vst3::ComponentBase* sender, NoteDisplayQueue& queue, const char* id)
{
    queue.drain([sender, id](const NoteStateEntry& entry) {
        OutgoingMessage message(sender, id);
        message.setInt(msg::kNoteNum, entry.note).setInt("State", entry.state).send();
    });
    // Runs once the drain has returned, outside its callback.
    queue.prepareGrowth();
}
