// Images as wavetables: each row of pixels is one frame, its luminance (0..1) mapped to the
// amplitude -1..1 and its width stretched to 2,048 samples; at most 256 rows, spread evenly.
#pragma once

#include <string>

struct WavetableImport;

// Fills frames and frameCount, or sets the error (unreadable image, wider or taller than 8,192
// pixels, narrower than 8).
void importWavetableImage(const std::string& path, WavetableImport& result);
