// The matrix page, one matrix row and the curve editor drawn by the product's render program from
// the built description, without page controllers (the matrix holds no rows, the row no routing,
// the curve editor shows its panel with an empty display), against their golden images.
#include "sdk/gui/testing/ImageComparison.h"
#include "tests/support/ScratchDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <tuple>

namespace mod_pages_render_test {

TEST(ModPagesRenderProgram, TheMatrixPageAndTheCurveEditorDrawAsTheGoldenImagesShow)
{
    const char* tool = std::getenv("NORVA_RENDER_TOOL");
    const char* build = std::getenv("NORVA_BUILD_DIR");
    ASSERT_TRUE(tool && build);
    const std::filesystem::path folder = testsupport::scratchDir("norva_mod_pages_render_");
    std::filesystem::create_directories(folder);
    const std::filesystem::path errors = folder / "stderr.txt";
    vgui::testing::ImageTolerance tolerance;
    tolerance.maxShareOverThreshold = 0.01;  // text edges may move with the font version
    for (const auto& [name, golden] :
         {std::pair{"MatrixPage", "norva-matrix-page-render"}, std::pair{"ModSlot", "norva-mod-slot-render"},
          std::pair{"CurveEditor", "norva-curve-editor-render"}}) {
        SCOPED_TRACE(name);
        const std::filesystem::path png = folder / (std::string(golden) + ".png");
        const std::string command = "'" + std::string(tool) + "' '" + build + "/resources/norva2.uidesc' " +
                                    name + " '" + png.string() + "' 1 2>'" + errors.string() + "'";
        const int status = std::system(command.c_str());
        std::ifstream said(errors);
        ASSERT_EQ(status, 0) << std::string(std::istreambuf_iterator<char>(said),
                                            std::istreambuf_iterator<char>());
        const auto image = vgui::testing::readPNGFile(png.string());
        ASSERT_TRUE(image);
        EXPECT_EQ(vgui::testing::compareWithGolden(golden, *image, tolerance), "") << golden;
    }
    std::filesystem::remove_all(folder);
}

}  // namespace mod_pages_render_test
