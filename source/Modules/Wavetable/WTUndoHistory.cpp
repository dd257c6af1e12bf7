/*
 * Keeps a line of table snapshots with a position that parts the records to undo from those to
 * redo. An edit's snapshot cuts off the redo part, goes to the end and may push out the oldest
 * records. Undo and redo trade a record with the live table and then step the position by one;
 * undoSlot and redoSlot tell the caller beforehand whose state to pass in.
 */
#include "source/Modules/Wavetable/WTUndoHistory.h"

#include "source/Modules/Wavetable/WTOscState.h"

void WTUndoHistory::addSnapshot(const WTOscState& state, int32_t slot, bool saveAll)
{
    while (int(records_.size()) > position_) {
        bytes_ -= bytesOf(records_.back());
        records_.pop_back();
    }
    WTTableSnapshot record = state.snapshot(saveAll ? -1 : state.currentFrame());
    record.slot = slot;
    record.kind = saveAll ? kKindAll : kKindFrame;
    bytes_ += bytesOf(record);
    records_.push_back(std::move(record));
    position_ = int(records_.size());
    trim();
}

void WTUndoHistory::trim()
{
    // The newest record stays even when it alone exceeds the byte limit. A full table of 256
    // frames takes 2 MiB, so 32 such records fill the 64 MiB.
    while (records_.size() > 1 && (int(records_.size()) > kMaxRecords || bytes_ > kMaxBytes)) {
        bytes_ -= bytesOf(records_.front());
        records_.pop_front();
        // Removing the front shifts each index down by one, and the position has to follow to keep
        // pointing between the same records.
        --position_;
    }
}

int32_t WTUndoHistory::undoSlot() const
{
    if (records_.empty() || position_ == 0)
        return -1;
    if (position_ == int(records_.size()))
        return records_.back().slot;
    const WTTableSnapshot& current = records_[size_t(position_)];
    const WTTableSnapshot& previous = records_[size_t(position_ - 1)];
    if (current.kind > kFirstTableKind && previous.kind >= kFirstTableKind)
        return previous.slot;
    return -1;
}

int32_t WTUndoHistory::redoSlot() const
{
    if (records_.empty() || position_ >= int(records_.size()))
        return -1;
    if (position_ > 0 && records_[size_t(position_ - 1)].kind == countField() - 1)
        return -1;
    const WTTableSnapshot& next = records_[size_t(position_)];
    if (next.kind < kFirstTableKind || next.kind > kLastTableKind)
        return -1;
    return next.slot;
}

bool WTUndoHistory::undo(WTOscState& state)
{
    if (position_ == 0)
        return false;
    state.exchangeSnapshot(records_[size_t(position_ - 1)]);
    --position_;
    return true;
}

bool WTUndoHistory::redo(WTOscState& state)
{
    if (position_ >= int(records_.size()))
        return false;
    state.exchangeSnapshot(records_[size_t(position_)]);
    ++position_;
    return true;
}

void WTUndoHistory::clear()
{
    records_.clear();
    position_ = 0;
    bytes_ = 0;
}
