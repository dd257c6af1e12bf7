// The default skin's bitmaps: drawn in code at 1x and 2x, written as PNG files per scale folder.
#include "resources/skin/SkinArt.h"

#include "sdk/gui/testing/ImageComparison.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

using namespace vgui;
using namespace vgui::testing;

namespace {

// Gives a path under the build folder, or under the working directory if the variable is unset.
// Leftovers of an earlier run are deleted, but neither the folder nor its parent is created.
std::filesystem::path scratchFolder(const char* name)
{
    const char* build = std::getenv("NORVA_BUILD_DIR");
    auto folder = std::filesystem::path(build ? build : ".") / "resources-test" / name;
    std::filesystem::remove_all(folder);
    return folder;
}

int opaquePixels(const RgbaImage& image)
{
    // Counts pixels more than about half opaque, so faint edges do not count.
    return static_cast<int>(std::count_if(image.pixels.begin(), image.pixels.end(),
                                          [](const CColor& c) { return c.alpha > 128; }));
}

}  // namespace

// The opaque count may stray by 8 % plus 8 pixels: for 1000 pixels at 1x, the 2x file may have
// 4000 give or take 328.
TEST(SkinArtTest, EveryPieceIsWrittenAtEachScaleWithTheSameDrawing)
{
    const auto folder = scratchFolder("skin");
    // An empty string means success; otherwise it holds the error.
    ASSERT_EQ(writeSkinArt(folder), "");
    for (const auto& piece : skinArtPieces()) {
        SCOPED_TRACE(piece.name);
        auto single = readPNGFile((folder / "1x" / (std::string(piece.name) + ".png")).string());
        auto twice = readPNGFile((folder / "2x" / (std::string(piece.name) + ".png")).string());
        ASSERT_TRUE(single && twice);
        EXPECT_EQ(single->width, static_cast<int>(piece.size.x));
        EXPECT_EQ(single->height, static_cast<int>(piece.size.y));
        EXPECT_EQ(twice->width, 2 * single->width);
        EXPECT_EQ(twice->height, 2 * single->height);
        EXPECT_GT(opaquePixels(*single), 0) << "something is drawn";
        // The 2x file is the same drawing: four times the covered pixels, the same mean colour.
        EXPECT_NEAR(opaquePixels(*twice), 4. * opaquePixels(*single), 0.08 * 4. * opaquePixels(*single) + 8.);
        // Means over the whole image do not depend on its size, so both scales compare directly.
        const auto mean1 = regionMean(*single, CRect(0, 0, single->width, single->height));
        const auto mean2 = regionMean(*twice, CRect(0, 0, twice->width, twice->height));
        EXPECT_NEAR(mean1.red, mean2.red, 6);
        EXPECT_NEAR(mean1.alpha, mean2.alpha, 6);
    }
}

TEST(SkinArtTest, AFolderThatCannotBeMadeIsReported)
{
    const auto folder = scratchFolder("blocked");
    std::filesystem::create_directories(folder.parent_path());
    // The temporary stream closes at the end of this statement, so the file already blocks the
    // path when writeSkinArt runs.
    std::ofstream(folder.string()) << "a file where the skin folder should be";
    const auto error = writeSkinArt(folder);
    // The message has to name the folder.
    EXPECT_NE(error.find(folder.string()), std::string::npos) << error;
    std::filesystem::remove(folder);
}
