// A template of the built description drawn by the product's render program (at 100 %) and
// compared with its golden image; the program's error text is part of a failure.
#pragma once

#include "sdk/gui/testing/ImageComparison.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace page_test {

// Draws `name` into `folder` and compares it with the golden image `golden`.
inline void expectRenderedAsGolden(const std::string& name, const std::string& golden,
                                   const std::filesystem::path& folder)
{
    SCOPED_TRACE(name);
    const char* tool = std::getenv("NORVA_RENDER_TOOL");
    const char* build = std::getenv("NORVA_BUILD_DIR");
    ASSERT_TRUE(tool && build);
    const std::filesystem::path png = folder / (golden + ".png");
    const std::filesystem::path errors = folder / "stderr.txt";
    const std::string command = "'" + std::string(tool) + "' '" + build + "/resources/norva2.uidesc' " +
                                name + " '" + png.string() + "' 1 2>'" + errors.string() + "'";
    const int status = std::system(command.c_str());
    std::ifstream said(errors);
    ASSERT_EQ(status, 0) << std::string(std::istreambuf_iterator<char>(said),
                                        std::istreambuf_iterator<char>());
    const auto image = vgui::testing::readPNGFile(png.string());
    ASSERT_TRUE(image);
    vgui::testing::ImageTolerance tolerance;
    tolerance.maxShareOverThreshold = 0.01;  // text edges may move with the font version
    EXPECT_EQ(vgui::testing::compareWithGolden(golden, *image, tolerance), "") << golden;
}

}  // namespace page_test
