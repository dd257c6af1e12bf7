#pragma once

#include "sdk/gui/base/CColor.h"
#include "sdk/gui/base/CRect.h"
#include "sdk/gui/draw/CBitmap.h"

#include <optional>
#include <string>
#include <vector>

namespace vgui::testing {

// Plain RGBA pixels (premultiplied, as drawn), row by row.
struct RgbaImage
{
	int width {0};
	int height {0};
	std::vector<CColor> pixels;

	const CColor& at (int x, int y) const { return pixels[static_cast<size_t> (y) * width + x]; }
};

RgbaImage readImage (CBitmap& bitmap);
std::optional<RgbaImage> readPNGFile (const std::string& path);
bool writePNGFile (const RgbaImage& image, const std::string& path);

// Statistics of one image against another of the same size. Each channel of a pixel is measured
// against the range that channel spans within `shiftRadius` of the same place in the expected
// image, so anti-aliased edges shifted by up to a pixel do not count as differences while a
// changed colour in a flat area does.
struct ImageStats
{
	bool sameSize {false};
	double meanError[4] {0., 0., 0., 0.}; // red, green, blue, alpha: mean distance outside the range
	double shareOverThreshold {0.};       // share of pixels with a channel beyond threshold, 0..1
	int pixelsOverThreshold {0};
	std::string describe () const;
};

struct ImageTolerance
{
	int threshold {24};
	int shiftRadius {1};
	double maxMeanError {2.};
	double maxShareOverThreshold {0.002};
};

ImageStats compareImages (const RgbaImage& actual, const RgbaImage& expected, const ImageTolerance& tolerance = {});
bool withinTolerance (const ImageStats& stats, const ImageTolerance& tolerance = {});

// The mean colour of a region (clipped to the image).
CColor regionMean (const RgbaImage& image, const CRect& region);

// Compares and, on failure, writes actual, expected and a difference image as PNGs named after
// the test into the build tree's "gui-test-output" folder. Answers the stats' description
// followed by the written paths, or an empty string when the images are within tolerance.
std::string compareAndReport (const std::string& name, const RgbaImage& actual, const RgbaImage& expected,
							  const ImageTolerance& tolerance = {});

// Compares with the golden image $NORVA_TEST_DATA/gui/<name>.png like compareAndReport. With
// NORVA_UPDATE_GOLDEN=1 in the environment the golden is rewritten from the actual image instead.
// A missing golden is a failure that says how to make one.
std::string compareWithGolden (const std::string& name, const RgbaImage& actual, const ImageTolerance& tolerance = {});

// Where test output goes: $NORVA_BUILD_DIR/gui-test-output, else the working directory's.
std::string testOutputFolder ();

} // namespace vgui::testing
