/*
 * Compares rendered images with expected ones and writes evidence when they differ. Bitmaps and
 * PNG files are first turned into plain pixel arrays; compareImages condenses two of them into
 * statistics, and withinTolerance judges those against the limits. compareWithGolden finds the
 * expected image through environment variables and hands over to compareAndReport. Both answer an
 * empty string for success and a message for the test log otherwise.
 */
#include "sdk/gui/testing/ImageComparison.h"

#include "sdk/gui/draw/IPlatformFactory.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>

namespace vgui::testing {
namespace {

int channelError (const CColor& a, const CColor& b, int channel)
{
	switch (channel)
	{
		case 0:
			// The 8-bit channels are widened to int before the subtraction, so 10 minus 200 gives
			// -190 and an error of 190 instead of wrapping around.
			return std::abs (a.red - b.red);
		case 1:
			return std::abs (a.green - b.green);
		case 2:
			return std::abs (a.blue - b.blue);
		default:
			return std::abs (a.alpha - b.alpha);
	}
}

int maxChannelError (const CColor& a, const CColor& b)
{
	return std::max ({channelError (a, b, 0), channelError (a, b, 1), channelError (a, b, 2), channelError (a, b, 3)});
}

} // namespace

RgbaImage readImage (CBitmap& bitmap)
{
	RgbaImage image;
	auto access = CBitmapPixelAccess::create (&bitmap);
	// A bitmap whose pixels can't be accessed gives the image as it was constructed, with no
	// pixels added.
	if (!access)
		return image;
	image.width = static_cast<int> (access->getBitmapWidth ());
	image.height = static_cast<int> (access->getBitmapHeight ());
	// Pixels are stored row by row from the top, so pixel x, y lands at index y * width + x. The
	// cast makes the product a size_t, which keeps large images from overflowing int.
	image.pixels.reserve (static_cast<size_t> (image.width) * image.height);
	for (int y = 0; y < image.height; ++y)
	{
		for (int x = 0; x < image.width; ++x)
		{
			access->setPosition (x, y);
			CColor c;
			access->getColor (c);
			image.pixels.push_back (c);
		}
	}
	return image;
}

std::optional<RgbaImage> readPNGFile (const std::string& path)
{
	auto bitmap = CBitmap::loadFromPath (path);
	if (!bitmap)
		return std::nullopt;
	return readImage (*bitmap);
}

bool writePNGFile (const RgbaImage& image, const std::string& path)
{
	CBitmap bitmap (image.width, image.height);
	auto access = CBitmapPixelAccess::create (&bitmap);
	if (!access)
		return false;
	for (int y = 0; y < image.height; ++y)
	{
		for (int x = 0; x < image.width; ++x)
		{
			access->setPosition (x, y);
			access->setColor (image.at (x, y));
		}
	}
	// The pixel access is released before the bitmap is encoded, so that it no longer holds the
	// pixels while they are read.
	access = nullptr;
	// The qualified name selects the writer for bitmaps in the outer namespace, not this function.
	return vgui::writePNGFile (bitmap, path);
}

std::string ImageStats::describe () const
{
	if (!sameSize)
		return "images differ in size";
	std::ostringstream out;
	out << "mean error r " << meanError[0] << " g " << meanError[1] << " b " << meanError[2] << " a " << meanError[3]
		<< ", " << pixelsOverThreshold << " pixels over threshold (" << shareOverThreshold * 100. << " %)";
	return out.str ();
}

ImageStats compareImages (const RgbaImage& actual, const RgbaImage& expected, const ImageTolerance& tolerance)
{
	ImageStats stats;
	// Images without any width count as not comparable, which also keeps the width from making the
	// pixel count below zero.
	stats.sameSize = actual.width == expected.width && actual.height == expected.height && actual.width > 0;
	if (!stats.sameSize)
		return stats;
	// A radius of 0, or a negative one, leaves only the pixel itself in the range, which turns the
	// check into a plain per-channel difference.
	const int r = std::max (0, tolerance.shiftRadius);
	double sums[4] = {0., 0., 0., 0.};
	for (int y = 0; y < actual.height; ++y)
	{
		for (int x = 0; x < actual.width; ++x)
		{
			// The range each channel spans around this pixel in the expected image: an edge that
			// moved by up to the radius, or blends two neighbours, stays inside it.
			int low[4] = {255, 255, 255, 255};
			int high[4] = {0, 0, 0, 0};
			// The window is cut off at the image borders, so corner pixels have fewer neighbours
			// to match. Only the expected image is widened this way, so swapping the two images
			// can change the result.
			for (int ny = std::max (0, y - r); ny <= std::min (actual.height - 1, y + r); ++ny)
			{
				for (int nx = std::max (0, x - r); nx <= std::min (actual.width - 1, x + r); ++nx)
				{
					const CColor& e = expected.at (nx, ny);
					const int values[4] = {e.red, e.green, e.blue, e.alpha};
					for (int c = 0; c < 4; ++c)
					{
						low[c] = std::min (low[c], values[c]);
						high[c] = std::max (high[c], values[c]);
					}
				}
			}
			const CColor& a = actual.at (x, y);
			const int values[4] = {a.red, a.green, a.blue, a.alpha};
			int worst = 0;
			for (int c = 0; c < 4; ++c)
			{
				// The error is the distance to the nearer end of the range, and 0 inside it. If
				// the expected neighbours span 100 to 120, an actual value of 110 costs nothing,
				// 130 costs 10 and 95 costs 5.
				const int error = values[c] < low[c]    ? low[c] - values[c]
								  : values[c] > high[c] ? values[c] - high[c]
														: 0;
				sums[c] += error;
				worst = std::max (worst, error);
			}
			// A pixel counts once, by its worst channel, and an error equal to the threshold does
			// not count.
			if (worst > tolerance.threshold)
				++stats.pixelsOverThreshold;
		}
	}
	const double count = static_cast<double> (actual.width) * actual.height;
	for (int c = 0; c < 4; ++c)
		stats.meanError[c] = sums[c] / count;
	stats.shareOverThreshold = stats.pixelsOverThreshold / count;
	return stats;
}

bool withinTolerance (const ImageStats& stats, const ImageTolerance& tolerance)
{
	if (!stats.sameSize)
		return false;
	// Two limits work together: the mean catches a slight shift over the whole image, while the
	// share of bad pixels catches a strong error in a small area. A value exactly at its limit
	// passes.
	for (double e : stats.meanError)
		if (e > tolerance.maxMeanError)
			return false;
	return stats.shareOverThreshold <= tolerance.maxShareOverThreshold;
}

CColor regionMean (const RgbaImage& image, const CRect& region)
{
	// Coordinates lose their fraction and are clipped to the image; right and bottom are excluded.
	// A region from x 1.9 to 4.2 therefore covers columns 1, 2 and 3.
	const int left = std::max (0, static_cast<int> (region.left));
	const int top = std::max (0, static_cast<int> (region.top));
	const int right = std::min (image.width, static_cast<int> (region.right));
	const int bottom = std::min (image.height, static_cast<int> (region.bottom));
	double sums[4] = {0., 0., 0., 0.};
	int count = 0;
	for (int y = top; y < bottom; ++y)
	{
		for (int x = left; x < right; ++x)
		{
			const CColor& c = image.at (x, y);
			sums[0] += c.red;
			sums[1] += c.green;
			sums[2] += c.blue;
			sums[3] += c.alpha;
			++count;
		}
	}
	// A region that is empty or lies outside the image has no mean, so it answers the transparent
	// colour and avoids dividing by zero.
	if (count == 0)
		return kTransparentCColor;
	// Adding 0.5 before the cast rounds to the nearest value: 10 and 11 average 10.5 and give 11.
	auto mean = [count] (double s) { return static_cast<uint8_t> (s / count + 0.5); };
	return {mean (sums[0]), mean (sums[1]), mean (sums[2]), mean (sums[3])};
}

std::string testOutputFolder ()
{
	// An unset or empty variable falls back to the current directory.
	const char* build = std::getenv ("NORVA_BUILD_DIR");
	std::filesystem::path folder = build && *build ? std::filesystem::path (build) : std::filesystem::current_path ();
	folder /= "gui-test-output";
	std::error_code ec;
	// The error code overload reports a failure without throwing, so the path is answered even if
	// the folder could not be made.
	std::filesystem::create_directories (folder, ec);
	return folder.string ();
}

std::string compareWithGolden (const std::string& name, const RgbaImage& actual, const ImageTolerance& tolerance)
{
	const char* data = std::getenv ("NORVA_TEST_DATA");
	if (!data || !*data)
		return "NORVA_TEST_DATA is not set";
	const std::filesystem::path golden = std::filesystem::path (data) / "gui" / (name + ".png");
	// Only the exact value 1 turns on updating. In that mode the actual image replaces the golden
	// one and nothing is compared.
	const char* update = std::getenv ("NORVA_UPDATE_GOLDEN");
	if (update && std::string (update) == "1")
	{
		std::error_code ec;
		std::filesystem::create_directories (golden.parent_path (), ec);
		return writePNGFile (actual, golden.string ()) ? std::string () : "could not write " + golden.string ();
	}
	const auto expected = readPNGFile (golden.string ());
	if (!expected)
		return "no golden image " + golden.string () + "; run the test with NORVA_UPDATE_GOLDEN=1 to make it";
	return compareAndReport (name, actual, *expected, tolerance);
}

std::string compareAndReport (const std::string& name, const RgbaImage& actual, const RgbaImage& expected,
							  const ImageTolerance& tolerance)
{
	const auto stats = compareImages (actual, expected, tolerance);
	if (withinTolerance (stats, tolerance))
		return {};
	const std::string base = testOutputFolder () + "/" + name;
	std::string report = stats.describe ();
	writePNGFile (actual, base + "-actual.png");
	writePNGFile (expected, base + "-expected.png");
	report += "; wrote " + base + "-actual.png and -expected.png";
	if (stats.sameSize)
	{
		// The difference image compares pixel with pixel and ignores the shift radius, so moved
		// edges show up here even where the comparison tolerated them.
		RgbaImage diff = actual;
		for (size_t i = 0; i < diff.pixels.size (); ++i)
		{
			// The worst channel error is multiplied by 4 to make small differences visible: an
			// error of 10 becomes grey 40, and anything from 64 up is white. The result is opaque,
			// so an error in alpha alone can be seen too.
			const uint8_t e =
				static_cast<uint8_t> (std::min (255, maxChannelError (actual.pixels[i], expected.pixels[i]) * 4));
			diff.pixels[i] = CColor (e, e, e, 255);
		}
		writePNGFile (diff, base + "-diff.png");
		report += " and -diff.png";
	}
	return report;
}

} // namespace vgui::testing
