// Sends the entries of a note display ring to the controller.
#pragma once

#include "source/DSP/Realtime/SpinLockedQueue.h"

namespace vst3 {
class ComponentBase;
}

// One message `id` with "NoteNum" and "State" per entry, then room for the next block's entries.
// A ring whose flag the producer holds is left for the next poll.
void sendNoteStates(vst3::ComponentBase* sender, NoteDisplayQueue& queue, const char* id);
