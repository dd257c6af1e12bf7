// The wavetable editor's undo history.
//
// The controller asks for a snapshot before each edit ("ProcessWTMakeUndo"): the table of a slot
// as it is, all of its frames (kind kKindAll) or only its current frame (kind kKindFrame), with
// the frame count, interpolation mode and marks, name, path and edited mark. Undo exchanges the
// record before the position with the slot's live table, so the record then holds the state the
// undo left and serves the redo, which exchanges it back. A new snapshot drops the records after
// the position. The history keeps at most kMaxRecords records and kMaxBytes of frames, dropping
// the oldest first. Message thread, under the processor's lock.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

class WTOscState;

struct WTTableSnapshot
{
    int32_t slot = -1;
    int32_t kind = 0;
    int32_t frameIndex = -1;  // the one frame held, -1 for all frames
    int32_t frameCount = 1;
    int32_t interpolationMode = 0;
    std::array<uint64_t, 4> marks{};
    std::string name;
    std::string path;
    bool modified = false;
    std::vector<float> frames;
};

class WTUndoHistory
{
public:
    // Record kinds: the slot rules below treat 100..150 as table records and refuse an undo
    // inside the history past a record of kind 100 or less, which no record here has, so that
    // every step of a chain of edits can be undone.
    static constexpr int32_t kFirstTableKind = 100;
    static constexpr int32_t kLastTableKind = 150;
    static constexpr int32_t kKindFrame = 101;
    static constexpr int32_t kKindAll = 102;
    static constexpr int kMaxRecords = 100;
    static constexpr size_t kMaxBytes = size_t(64) << 20;

    // Drops the records after the position and appends a snapshot of `state` (of main slot
    // `slot`) at the end.
    void addSnapshot(const WTOscState& state, int32_t slot, bool saveAll);

    // The slot an undo or a redo would change, -1 for none. An undo at the end of the history
    // changes the last record's slot; before the end only when the record at the position has a
    // kind above 100 and the one before it a kind of at least 100, and then that one's slot. A redo changes the slot of the record at the position when its kind lies in 100..150
    // and the record before it (if any) has a kind other than the count field less one.
    int32_t undoSlot() const;
    int32_t redoSlot() const;
    // Exchange the record before / at the position with `state` (the table of the record's slot)
    // and move the position. False, changing nothing, when there is no such record.
    bool undo(WTOscState& state);
    bool redo(WTOscState& state);

    int size() const { return int(records_.size()); }
    int position() const { return position_; }
    // The count field the redo rule compares kinds with: the number of records.
    int32_t countField() const { return int32_t(records_.size()); }
    size_t bytes() const { return bytes_; }
    void clear();

private:
    static size_t bytesOf(const WTTableSnapshot& record) { return record.frames.size() * sizeof(float); }
    void trim();

    std::deque<WTTableSnapshot> records_;
    int position_ = 0;
    size_t bytes_ = 0;
};
