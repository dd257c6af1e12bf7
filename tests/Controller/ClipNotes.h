// Notes of a clip for the clip tests: adding one, and listing them as (key, start, length).
#pragma once

#include "source/Modules/Clips/MidiClip.h"

#include <memory>
#include <tuple>
#include <vector>

using ClipNote = std::tuple<int32_t, double, double>;

inline void addNote(MidiClip& clip, int32_t key, double start, double length)
{
    auto note = std::make_shared<MidiNote>();
    note->noteNum = key;
    note->timeStamp = start;
    note->length = length;
    clip.timeline.push_back({MidiClip::kNoteOnItem, note});
    clip.timeline.push_back({MidiClip::kNoteOffItem, std::move(note)});
    clip.sortTimeline();
}

// In timeline order.
inline std::vector<ClipNote> notesOf(const MidiClip& clip)
{
    std::vector<ClipNote> notes;
    for (const MidiClip::TimelineItem& item : clip.timeline)
        if (item.kind == MidiClip::kNoteOnItem)
            notes.emplace_back(item.note->noteNum, item.note->timeStamp, item.note->length);
    return notes;
}
