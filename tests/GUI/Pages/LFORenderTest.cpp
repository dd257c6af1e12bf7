// The LFO page drawn by the product's render program from the built description, without page
// controllers: the page (its switch shows the curve type's view), the view templates of the other
// types (the two attractors share one) and the large LFO editor, against their golden images.
#include "sdk/gui/testing/ImageComparison.h"
#include "tests/GUI/PanelImages.h"
#include "tests/support/ScratchDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace lfo_render_test {

// The template as the render program draws it, or nothing when it failed (with its message).
std::optional<vgui::testing::RgbaImage> renderTemplate(const std::filesystem::path& folder,
                                                       const std::string& name)
{
    const char* tool = std::getenv("NORVA_RENDER_TOOL");
    const char* build = std::getenv("NORVA_BUILD_DIR");
    EXPECT_TRUE(tool && build);
    if (!tool || !build)
        return std::nullopt;
    const std::filesystem::path png = folder / (name + ".png");
    const std::filesystem::path errors = folder / "stderr.txt";
    const std::string command = "'" + std::string(tool) + "' '" + build + "/resources/norva2.uidesc' " +
                                name + " '" + png.string() + "' 1 2>'" + errors.string() + "'";
    const int status = std::system(command.c_str());
    std::ifstream said(errors);
    EXPECT_EQ(status, 0) << name << ": "
                         << std::string(std::istreambuf_iterator<char>(said),
                                        std::istreambuf_iterator<char>());
    auto image = vgui::testing::readPNGFile(png.string());
    EXPECT_TRUE(image) << name;
    if (status != 0 || !image)
        return std::nullopt;
    return std::move(*image);
}

TEST(LFOPageRenderProgram, ThePageTheViewOfEachTypeAndTheLargeEditorDrawAsTheGoldenImagesShow)
{
    const std::filesystem::path folder = testsupport::scratchDir("norva_lfo_page_render_");
    const auto tolerance = panel_images::textTolerance();

    const auto page = renderTemplate(folder, "LFO");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->width, 460);
    EXPECT_EQ(page->height, 300);
    EXPECT_EQ(vgui::testing::compareWithGolden("norva-lfo-page-render", *page, tolerance), "");

    // Curve, path, the attractors (Lorenz and Rössler) and sample and hold, one below the other.
    std::vector<vgui::testing::RgbaImage> types;
    for (const char* name : {"LFO_Normal", "LFO_Path", "LFO_Chaos", "LFO_SNH"}) {
        const auto image = renderTemplate(folder, name);
        ASSERT_TRUE(image) << name;
        EXPECT_EQ(image->width, 440) << name;
        types.push_back(*image);
    }
    EXPECT_EQ(
        vgui::testing::compareWithGolden("norva-lfo-types-render", panel_images::stacked(types), tolerance),
        "");

    const auto editor = renderTemplate(folder, "LFOEditor");
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->width, 980);
    EXPECT_EQ(editor->height, 500);
    EXPECT_EQ(vgui::testing::compareWithGolden("norva-lfo-editor-render", *editor, tolerance), "");
    std::filesystem::remove_all(folder);
}

}  // namespace lfo_render_test
