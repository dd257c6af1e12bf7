// Whole reads and writes of host streams. A stream may move fewer bytes per call than asked
// for; these keep calling until the count is complete and fail when the stream stops short.
#pragma once

#include "sdk/vst3/ibstream.h"

#include <cstdint>
#include <vector>

// The stream's whole content from its first byte, whatever its position was; empty when the
// stream is empty, longer than 2,147,483,647 bytes, or cannot be measured or read whole.
std::vector<uint8_t> readWholeStream(vst3::IBStream* stream);

// Reads exactly size bytes from the current position; false when fewer arrive.
bool readStreamFully(vst3::IBStream* stream, void* data, int64_t size);

// Writes all size bytes at the current position; false when the stream takes fewer.
bool writeStreamFully(vst3::IBStream* stream, const void* data, int64_t size);
