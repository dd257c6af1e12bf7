// Clips as standard MIDI files: a clip's note items and lanes written as the events of a track,
// exported at 3840 ticks per quarter note (one beat is one quarter note).
#pragma once

#include "source/Modules/Clips/MidiClip.h"
#include "source/Modules/Clips/MidiFile.h"

#include <array>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

inline constexpr double kExportTicksPerQuarter = 3840.0;

// The message of one lane value: a controller change on channel 1 (outputs 0..127), channel
// pressure (128) or pitch bend (129).
std::vector<uint8_t> laneEventMessage(int output, double value);

// Appends a note-on or note-off item as its message, at its swung time, to a track of `file`.
// Both carry the note's velocity.
void writeTimelineItemToMidi(const MidiClip::TimelineItem& item, MidiFile& file, int track,
                             double swingAmount, double swingPeriod);

struct ClipExportSettings
{
    double swingAmount = 0.5;  // 0.5 is straight
    double swingPeriod = 0.5;
    // The controller number that the user assigned to each parameter lane (macros 1-8, transpose,
    // key, scale); a lane is written only with a number of 127 or less.
    std::array<int, kNumParamAutomationDests> parameterControllers{-1, -1, -1, -1, -1, -1,
                                                                   -1, -1, -1, -1, -1};
    // One track (format 0) instead of an empty first track and the clip's track (format 1).
    bool singleTrack = false;
};

// Writes the whole clip: the items of every note that is not muted, every MIDI lane under its own
// number and the parameter lanes under their assigned controllers (where the clip has no lane of
// that controller). False when the file cannot be written.
bool exportClipToMidi(const MidiClip& clip, const std::string& path, const ClipExportSettings& settings,
                      std::ostream* diagnostics = nullptr);

// Writes one lane as a file of one track, under `output` (see laneEventMessage).
bool exportLaneToMidi(const MidiClip& clip, int lane, int output, const std::string& path,
                      const ClipExportSettings& settings, std::ostream* diagnostics = nullptr);
