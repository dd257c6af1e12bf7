// The LFO page drawn by the product's render program from the built description, without page
// controllers: the page (its switch shows the curve type's view), the view templates of the other
// types (the two attractors share one) and the large LFO editor, against their golden images.
#include "sdk/gui/testing/ImageComparison.h"
#include "tests/GUI/PanelImages.h"
#include "tests/GUI/RenderProgramGolden.h"
#include "tests/support/ScratchDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace lfo_render_test {

std::optional<vgui::testing::RgbaImage> renderTemplate(const std::filesystem::path& folder,
                                                       const std::string& name)
{
    return page_test::renderTemplate(folder, name, name);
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
