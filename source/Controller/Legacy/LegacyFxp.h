// First-generation presets: VST2 program files ("fxp") whose program chunk holds a zlib stream of
// the patch record, followed by the stream's length in the chunk's last four bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The program chunk starts after this header.
inline constexpr size_t kLegacyFxpHeaderSize = 60;
// The largest chunk a first-generation file may declare.
inline constexpr uint32_t kLegacyFxpMaxChunk = 0x4000000;

// Classifies an fxp image: the chunk size (positive) for a first-generation preset; 0 for no
// first-generation preset (empty input, no "CcnK", a chunk size of 0 or above the limit); -1 for
// another plug-in's program; -2 for an image of 60 bytes or less; -3 for a "Syl1" program.
int32_t detectLegacyFxpChunk(const uint8_t* bytes, size_t length);

// What the preset database keeps of a first-generation preset. Fails without touching the outputs
// for no first-generation image or a stream that lies past the image's end. A stored stream
// length of 0 or above 0xFFFFF, or a stream that does not inflate, sets author and description to
// "error" and the hash empty and fails; a chunk version outside 0.002..0.999 fails after setting
// author, description and hash. On success the tags are "N1" followed by what the record holds
// ("Wavetable", "Embedded-Data", "Poly" or "Mono", and "NorvaFX" for the effect's presets).
// The hash is the MD5 of the image's first n bytes, n the stored stream length.
bool readLegacyFxpMetadata(const uint8_t* bytes, size_t length, std::string& author, std::string& description,
                           std::string& hash, std::vector<std::string>& tags);

// The first-generation product version a record was saved with, from its chunk version and the
// product version it stores (which only records above chunk version 0.15 hold).
float legacyProductVersion(float chunkVersion, float storedVersion);
