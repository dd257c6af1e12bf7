/*
 * Makes the built-in preview clips as MIDI files in memory, and the records that start and stop
 * the preview clip. builtInClip() turns a table of notes into note-on and note-off events, sorts
 * them by tick, writes them as one track and puts the file header in front. The helpers above it
 * write the number formats that the file and the records need.
 */
#include "source/GUI/PresetBrowser/PresetPreviewClips.h"

#include <algorithm>
#include <cstring>

namespace presetpreview {

namespace {

struct Note
{
    // Start and length are in ticks: {48, 36, 48} holds key 36 from tick 48 to tick 96.
    int32_t start;
    uint8_t key;
    int32_t length;
};

const std::vector<Note>& notesOf(int32_t index)
{
    static const std::vector<Note> clips[kNumBuiltInClips] = {
        {{0, 36, 48},
         {48, 36, 48},
         {96, 48, 48},
         {144, 48, 48},
         {192, 60, 48},
         {240, 60, 48},
         {288, 72, 48},
         {336, 72, 48}},
        {{0, 36, 24}, {48, 36, 24}, {96, 37, 24}, {144, 37, 48}, {240, 48, 24}, {288, 49, 24}, {336, 49, 48}},
        {{0, 48, 72},
         {24, 52, 72},
         {48, 57, 72},
         {96, 52, 72},
         {120, 57, 72},
         {144, 60, 72},
         {192, 57, 24},
         {216, 60, 24},
         {240, 64, 24},
         {288, 60, 24},
         {312, 64, 24},
         {336, 69, 24},
         {360, 72, 24}},
    };
    // The index must be in range; builtInClip() checks it before calling.
    return clips[index];
}

void put32(std::vector<uint8_t>& out, uint32_t value)
{
    // Highest byte first, as MIDI files require: 6 becomes 00 00 00 06.
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(value >> shift));
}

void putVariable(std::vector<uint8_t>& out, uint32_t value)
{
    // Seven bits go in each byte, so five bytes hold any 32-bit value. The groups are collected
    // lowest first and written in reverse, with the top bit set on all but the last: 200 becomes
    // 81 48.
    uint8_t bytes[5];
    int count = 0;
    do {
        bytes[count++] = static_cast<uint8_t>(value & 0x7F);
        value >>= 7;
    } while (value != 0);
    while (count > 1)
        out.push_back(static_cast<uint8_t>(bytes[--count] | 0x80));
    out.push_back(bytes[0]);
}

void putLittle(std::vector<uint8_t>& record, size_t at, const void* value, size_t size)
{
    // The record must already reach to at + size, since the copy does not enlarge it.
    std::memcpy(record.data() + at, value, size);
}

}  // namespace

std::vector<uint8_t> builtInClip(int32_t index)
{
    if (index < 0 || index >= kNumBuiltInClips)
        return {};
    struct Event
    {
        int32_t tick;
        bool on;
        uint8_t key;
    };
    std::vector<Event> events;
    for (const Note& note : notesOf(index)) {
        events.push_back({note.start, true, note.key});
        events.push_back({note.start + note.length, false, note.key});
    }
    // At one tick the note-offs come first, so that a repeated key sounds again.
    std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) {
        // In the first clip, tick 48 ends one note on key 36 and starts the next; the other order
        // would cut the new note off at once.
        return a.tick != b.tick ? a.tick < b.tick : (!a.on && b.on);
    });
    std::vector<uint8_t> track;
    int32_t now = 0;
    for (const Event& event : events) {
        // Track times are distances from the previous event, so the events must be sorted by now
        // or the difference would turn negative.
        putVariable(track, static_cast<uint32_t>(event.tick - now));
        now = event.tick;
        track.insert(track.end(), {static_cast<uint8_t>(event.on ? 0x90 : 0x80), event.key,
                                   static_cast<uint8_t>(event.on ? 100 : 64)});
    }
    // The track ends at the bar line, not at the last note. The last note-off in the tables is at
    // tick 384, so kBarTicks must not be below that.
    putVariable(track, static_cast<uint32_t>(kBarTicks - now));
    track.insert(track.end(), {0xFF, 0x2F, 0x00});

    std::vector<uint8_t> file = {'M', 'T', 'h', 'd'};
    put32(file, 6);
    // Format 0 with one track. The ticks per quarter go into the low byte alone and so must be
    // below 256.
    file.insert(file.end(), {0, 0, 0, 1, 0, static_cast<uint8_t>(kTicksPerQuarter)});
    file.insert(file.end(), {'M', 'T', 'r', 'k'});
    // The length precedes the data, which is why the track is built in a buffer of its own.
    put32(file, static_cast<uint32_t>(track.size()));
    file.insert(file.end(), track.begin(), track.end());
    return file;
}

namespace {

// A clip event of the preview clip: the velocity at byte 4, the event code at byte 12 and the two
// flags at bytes 32 and 33.
std::vector<uint8_t> clipEvent(float velocity, int32_t code, uint8_t flags)
{
    std::vector<uint8_t> record(40, 0);
    const int32_t clip = kPreviewClipSlot;
    putLittle(record, 0, &clip, 4);
    putLittle(record, 4, &velocity, 4);
    putLittle(record, 12, &code, 4);
    record[32] = flags;
    record[33] = flags;
    return record;
}

}  // namespace

std::vector<uint8_t> startEvent()
{
    return clipEvent(0.5f, 0, 0);
}

std::vector<uint8_t> stopEvent()
{
    return clipEvent(0.f, 5, 1);
}

}  // namespace presetpreview
