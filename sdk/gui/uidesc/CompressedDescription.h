#pragma once

#include <cstddef>
#include <string_view>

namespace vgui {

// The description text a module carries as one zstd frame, decompressed once per process into a
// buffer every editor shares. A frame that fails to decompress or holds more than kMaxSize bytes
// leaves the text empty, and the next call tries again.
class CompressedDescription
{
public:
	static constexpr size_t kMaxSize = 3 * 1024 * 1024;

	// The shared text, decompressing the frame if the text is still empty.
	static std::string_view text (const void* frame, size_t frameSize);
	// How many times a frame was decompressed successfully (for tests and diagnostics).
	static size_t decompressions ();
	// Empties the shared text (tests only).
	static void resetForTesting ();
};

} // namespace vgui
