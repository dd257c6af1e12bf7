/*
 * Places events in pool nodes and lends note ids from a fixed table. Both meet in releaseEvent():
 * an id from allocateNoteId() stays taken until a note-off event carrying it is released, while
 * releasing other event types returns just the node.
 */
#include "source/DSP/Realtime/EventPool.h"

#include <new>

namespace {

// The table entry of a generated note id, or -1 for any other id. Compared before subtracting, so
// that no 32-bit id overflows.
int32_t generatedNoteIdIndex(int32_t noteId)
{
    if (noteId < EventPool::kFirstGeneratedNoteId ||
        noteId >= EventPool::kFirstGeneratedNoteId + EventPool::kGeneratedNoteIdCount)
        return -1;
    return noteId - EventPool::kFirstGeneratedNoteId;
}

}  // namespace

PoolEventRef EventPool::allocate(const vst3::Event& event)
{
    PoolEvent* storage = takeNode();
    if (storage == nullptr)
        return {};
    // The node stores its pool because releaseEvent() is handed nothing but the node.
    PoolEvent* node = new (storage) PoolEvent{event, this};
    return {&EventPool::releaseEvent, node};
}

void EventPool::releaseEvent(PoolEvent* node)
{
    EventPool* pool = node->pool;
    if (node->event.type == vst3::Event::kNoteOffEvent) {
        const int32_t index = generatedNoteIdIndex(node->event.noteOff.noteId);
        // The table check keeps a second note-off with the same id from lowering noteIdsInUse_
        // twice.
        if (index >= 0 && pool->noteIdTable_[static_cast<size_t>(index)] != 0) {
            pool->noteIdTable_[static_cast<size_t>(index)] = 0;
            --pool->noteIdsInUse_;
        }
    }
    pool->giveBack(node);
}

int32_t EventPool::allocateNoteId()
{
    if (noteIdsInUse_ >= kGeneratedNoteIdCount)
        return -1;
    for (int32_t n = 0; n < kGeneratedNoteIdCount; ++n) {
        const int32_t index = (noteIdCursor_ + n) % kGeneratedNoteIdCount;
        if (noteIdTable_[static_cast<size_t>(index)] == 0) {
            noteIdTable_[static_cast<size_t>(index)] = 1;
            ++noteIdsInUse_;
            // The next search starts behind this id, which delays the reuse of freed ids: taking
            // index 6 moves the cursor to 7, and the last index wraps it to 0.
            noteIdCursor_ = (index + 1) % kGeneratedNoteIdCount;
            return index + kFirstGeneratedNoteId;
        }
    }
    return -1;
}

bool EventPool::isNoteIdInUse(int32_t noteId) const
{
    const int32_t index = generatedNoteIdIndex(noteId);
    return index >= 0 && noteIdTable_[static_cast<size_t>(index)] != 0;
}
