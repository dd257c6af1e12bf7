// A template of the built description drawn by the product's render program (at 100 %), and
// compared with its golden image; the program's error text is part of a failure.
#pragma once

#include "sdk/gui/testing/ImageComparison.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

namespace page_test {

// The template `name` as the render program draws it into `folder` (as `file`.png), or nothing
// when the program failed (its message is in the failure).
inline std::optional<vgui::testing::RgbaImage>
renderTemplate(const std::filesystem::path& folder, const std::string& name, const std::string& file)
{
    const char* tool = std::getenv("NORVA_RENDER_TOOL");
    const char* build = std::getenv("NORVA_BUILD_DIR");
    EXPECT_TRUE(tool && build);
    if (!tool || !build)
        return std::nullopt;
    const std::filesystem::path png = folder / (file + ".png");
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

// Draws `name` into `folder` and compares it with the golden image `golden`.
inline void expectRenderedAsGolden(const std::string& name, const std::string& golden,
                                   const std::filesystem::path& folder)
{
    SCOPED_TRACE(name);
    const auto image = renderTemplate(folder, name, golden);
    ASSERT_TRUE(image);
    vgui::testing::ImageTolerance tolerance;
    tolerance.maxShareOverThreshold = 0.01;  // text edges may move with the font version
    EXPECT_EQ(vgui::testing::compareWithGolden(golden, *image, tolerance), "") << golden;
}

}  // namespace page_test
