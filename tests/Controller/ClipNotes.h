// Notes of a clip for the clip tests: making one, adding one, listing them as (key, start,
// length), and the clip JSON of a list of them.
#pragma once

#include "source/Modules/Clips/MidiClip.h"

#include <nlohmann/json.hpp>

#include <memory>
#include <tuple>
#include <vector>

using ClipNote = std::tuple<int32_t, double, double>;

inline MidiNote clipNote(int32_t key, double start, double length, int32_t channel = 0)
{
    MidiNote note;
    note.noteNum = key;
    note.timeStamp = start;
    note.length = length;
    note.channel = channel;
    return note;
}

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

// The clip JSON of a clip with these notes and region end.
inline nlohmann::json clipJsonOf(const std::vector<ClipNote>& notes, double regionEnd)
{
    MidiClip clip;
    for (const auto& [key, start, length] : notes)
        addNote(clip, key, start, length);
    clip.regionEndBeats = regionEnd;
    nlohmann::json out;
    clip.toJson(out);
    return out;
}
