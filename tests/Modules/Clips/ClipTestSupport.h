// Builders of notes and clips for the clip tests.
#pragma once

#include "source/Modules/Clips/MidiClip.h"

#include <nlohmann/json.hpp>

#include <memory>

namespace cliptest {

inline std::shared_ptr<MidiNote> makeNote(double start, double length, int key = 60, int channel = 0,
                                          double velocity = 100.0 / 127.0)
{
    auto note = std::make_shared<MidiNote>();
    note->timeStamp = start;
    note->length = length;
    note->noteNum = key;
    note->channel = channel;
    note->attributes[kAttrVelocity] = velocity;
    return note;
}

// Adds a note's two items and keeps the timeline in order.
inline void addNote(MidiClip& clip, std::shared_ptr<MidiNote> note)
{
    clip.timeline.push_back({MidiClip::kNoteOnItem, note});
    clip.timeline.push_back({MidiClip::kNoteOffItem, note});
    clip.sortTimeline();
}

inline nlohmann::json jsonOf(const MidiClip& clip)
{
    nlohmann::json out;
    clip.toJson(out);
    return out;
}

// The keys and kinds of the timeline, as "on60 off60 ...", for readable comparisons.
inline std::string describeTimeline(const MidiClip& clip)
{
    std::string text;
    for (const MidiClip::TimelineItem& item : clip.timeline) {
        if (!text.empty())
            text += ' ';
        text += (item.kind == MidiClip::kNoteOnItem ? "on" : "off") + std::to_string(item.note->noteNum);
    }
    return text;
}

}  // namespace cliptest
