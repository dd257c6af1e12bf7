// The three clips a preset preview falls back to when "default1.mid" to "default3.mid" cannot be
// read from the presets folder, built in code as standard MIDI files: format 0, one track, 96
// ticks per quarter note, one bar, note-ons of velocity 100 and note-offs of velocity 64.
#pragma once

#include <cstdint>
#include <vector>

namespace presetpreview {

inline constexpr int32_t kNumBuiltInClips = 3;
inline constexpr int32_t kTicksPerQuarter = 96;
inline constexpr int32_t kBarTicks = 384;

// The file of fallback clip 0..2; empty for any other index.
std::vector<uint8_t> builtInClip(int32_t index);

// The 40-byte "ClipEvent" records that start and stop the preview clip 13 (little-endian).
std::vector<uint8_t> startEvent();
std::vector<uint8_t> stopEvent();

inline constexpr int32_t kPreviewClipSlot = 13;

}  // namespace presetpreview
