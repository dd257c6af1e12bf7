// The clip player's and the arpeggiator's pages drawn by the product's render program from the
// built description (panel, slot strip and piano roll, without page controllers), against their
// golden images.
#include "tests/GUI/RenderProgramGolden.h"
#include "tests/support/ScratchDir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace clip_page_render_test {

TEST(ClipPageRenderProgram, BothPagesDrawAsTheGoldenImagesShow)
{
    const std::filesystem::path folder = testsupport::scratchDir("norva_clip_page_render_");
    page_test::expectRenderedAsGolden("ClipPlayer", "norva-clip-player-page-render", folder);
    page_test::expectRenderedAsGolden("Arp", "norva-arp-page-render", folder);
}

}  // namespace clip_page_render_test
