// The matrix page, one matrix row and the curve editor drawn by the product's render program from
// the built description, without page controllers (the matrix holds no rows, the row no routing,
// the curve editor shows its panel with an empty display), against their golden images.
#include "tests/GUI/RenderProgramGolden.h"
#include "tests/support/ScratchDir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace mod_pages_render_test {

TEST(ModPagesRenderProgram, TheMatrixPageARowAndTheCurveEditorDrawAsTheGoldenImagesShow)
{
    const std::filesystem::path folder = testsupport::scratchDir("norva_mod_pages_render_");
    std::filesystem::create_directories(folder);
    page_test::expectRenderedAsGolden("MatrixPage", "norva-matrix-page-render", folder);
    page_test::expectRenderedAsGolden("ModSlot", "norva-mod-slot-render", folder);
    page_test::expectRenderedAsGolden("CurveEditor", "norva-curve-editor-render", folder);
    std::filesystem::remove_all(folder);
}

}  // namespace mod_pages_render_test
