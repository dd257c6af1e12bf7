// The plain views' gallery drawn by the product's render program with the skin drawn in code,
// against its stored golden image; and the program refusing a description with an unknown name.
#include "sdk/gui/testing/ImageComparison.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

using namespace vgui;
using vgui::testing::RgbaImage;

namespace {

struct Gallery : ::testing::Test
{
    Gallery()
    {
        char pattern[] = "/tmp/norva-gallery-XXXXXX";
        folder = ::mkdtemp(pattern);
    }
    ~Gallery() override
    {
        std::error_code error;
        std::filesystem::remove_all(folder, error);
    }

    // The render program's exit status for a description, a template and an output file.
    int render(const std::string& description, const std::string& templateName, const std::string& png,
               const std::string& zoom = "1")
    {
        const char* tool = std::getenv("NORVA_RENDER_TOOL");
        if (!tool)
            return -1;
        const std::string command = "'" + std::string(tool) + "' '" + description + "' '" + templateName +
                                    "' '" + png + "' " + zoom + " 2>'" + (folder / "stderr.txt").string() +
                                    "'";
        return std::system(command.c_str());
    }
    std::string errors() const
    {
        std::ifstream in(folder / "stderr.txt");
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    std::filesystem::path folder;
};

}  // namespace

TEST_F(Gallery, ThePlainViewsRenderWithTheSkinAsTheGoldenImageShows)
{
    ASSERT_NE(std::getenv("NORVA_TEST_DATA"), nullptr);
    const std::string description =
        std::string(std::getenv("NORVA_TEST_DATA")) + "/gui/norva-views-gallery.json";
    const auto png = (folder / "gallery.png").string();
    ASSERT_EQ(render(description, "Gallery", png), 0) << errors();
    const auto image = vgui::testing::readPNGFile(png);
    ASSERT_TRUE(image);
    ASSERT_EQ(image->width, 420);
    ASSERT_EQ(image->height, 180);
    // Probes inside flat fills: the amber and blue swatches, the unfilled swatch showing the
    // background, and the hover view and link drawing nothing while not hovered.
    EXPECT_EQ(image->at(50, 60), CColor(255, 191, 0, 255));
    EXPECT_EQ(image->at(120, 60), CColor(63, 167, 214, 255));
    EXPECT_EQ(image->at(190, 60), CColor(32, 36, 40, 255));
    EXPECT_EQ(image->at(270, 140), CColor(32, 36, 40, 255));
    EXPECT_EQ(image->at(360, 135), CColor(32, 36, 40, 255));
    EXPECT_EQ(vgui::testing::compareWithGolden("norva-views-gallery", *image), "");
}

TEST_F(Gallery, TheCurveEditorTabsAndThumbnailStripRenderAsTheGoldenImageShows)
{
    ASSERT_NE(std::getenv("NORVA_TEST_DATA"), nullptr);
    const std::string description =
        std::string(std::getenv("NORVA_TEST_DATA")) + "/gui/norva-curve-tabs-gallery.json";
    const auto png = (folder / "curve-tabs.png").string();
    ASSERT_EQ(render(description, "CurveTabs", png), 0) << errors();
    const auto image = vgui::testing::readPNGFile(png);
    ASSERT_TRUE(image);
    ASSERT_EQ(image->width, 420);
    ASSERT_EQ(image->height, 240);
    // Probes: the background right of the tabs and above the curve display.
    EXPECT_EQ(image->at(415, 100), CColor(32, 36, 40, 255));
    EXPECT_EQ(image->at(5, 5), CColor(32, 36, 40, 255));
    vgui::testing::ImageTolerance tolerance;
    tolerance.maxShareOverThreshold = 0.01;
    EXPECT_EQ(vgui::testing::compareWithGolden("norva-curve-tabs-gallery", *image, tolerance), "");
}

TEST_F(Gallery, TheControlsRenderAtBothZoomsAsTheGoldenImagesShow)
{
    ASSERT_NE(std::getenv("NORVA_TEST_DATA"), nullptr);
    const std::string description =
        std::string(std::getenv("NORVA_TEST_DATA")) + "/gui/norva-controls-gallery.json";
    for (const int zoom : {1, 2}) {
        SCOPED_TRACE(zoom);
        const auto png = (folder / "controls.png").string();
        ASSERT_EQ(render(description, "Controls", png, std::to_string(zoom)), 0) << errors();
        const auto image = vgui::testing::readPNGFile(png);
        ASSERT_TRUE(image);
        ASSERT_EQ(image->width, 320 * zoom);
        ASSERT_EQ(image->height, 130 * zoom);
        // Probes: the selected radio button's lit dot, the background beside it and the meter's
        // top LED, unlit at 0.
        EXPECT_EQ(image->at(110 * zoom, 26 * zoom), CColor(255, 176, 46, 255));
        EXPECT_EQ(image->at(88 * zoom, 55 * zoom), CColor(32, 36, 40, 255));
        EXPECT_EQ(image->at(300 * zoom, 15 * zoom), CColor(44, 48, 40, 255));
        vgui::testing::ImageTolerance tolerance;
        tolerance.maxShareOverThreshold = 0.01;  // text edges may move with the font version
        EXPECT_EQ(vgui::testing::compareWithGolden(
                      zoom == 1 ? "norva-controls-gallery" : "norva-controls-gallery-200", *image, tolerance),
                  "");
    }
}

TEST_F(Gallery, TheProductDescriptionsPagesRenderAsTheGoldenImagesShow)
{
    ASSERT_NE(std::getenv("NORVA_BUILD_DIR"), nullptr);
    const std::string description = std::string(std::getenv("NORVA_BUILD_DIR")) + "/resources/norva2.uidesc";
    struct Probe
    {
        int x;
        int y;
        CColor color;
    };
    const struct
    {
        const char* name;
        const char* golden;
        int width;
        int height;
        // Points inside flat fills of the page.
        std::vector<Probe> probes;
    } templates[] = {
        // The editor's frame: without a parameter its page switch shows its first page, with the
        // resize corner in the bottom right.
        {"NorvaGUI", "norva-gui", 1190, 740, {{600, 359, CColor(18, 19, 23, 255)}}},
        // The header's background beside the logo.
        {"Header", "norva-header", 1190, 40, {{600, 20, CColor(30, 32, 38, 255)}}},
        // The first segment of the row selector, lit; and the voice panel's background.
        {"VoicePanel",
         "norva-voice-panel",
         540,
         220,
         {{20, 46, CColor(255, 176, 46, 255)}, {265, 5, CColor(26, 28, 33, 255)}}},
        // The envelope panel's background; the routing editor's; the missing-files panel's.
        {"EnvelopePanel", "norva-envelope-panel", 540, 220, {{520, 205, CColor(24, 26, 31, 255)}}},
        {"RoutingPopover_Osc", "norva-routing-popover-osc", 260, 110, {{250, 100, CColor(36, 38, 45, 255)}}},
        {"MissingFilesOverlay", "norva-missing-files", 1190, 740, {{600, 300, CColor(30, 32, 38, 255)}}},
        // A clip slot's background beside its transpose display, in both strips.
        {"ClipSlotStrip", "norva-clip-slot-strip", 672, 64, {{33, 56, CColor(32, 35, 41, 255)}}},
        {"ArpSlotStrip", "norva-arp-slot-strip", 672, 64, {{33, 56, CColor(32, 35, 41, 255)}}},
        // The wavetable editor's panel below the strip, and the band behind the strip.
        {"WTEditor",
         "norva-wt-editor",
         1190,
         652,
         {{600, 640, CColor(22, 24, 28, 235)}, {600, 550, CColor(14, 15, 18, 255)}}},
        // The keyboard panel and the zone editor's overlay as the description lays them out.
        {"Keyboard", "norva-keyboard-panel", 1190, 84, {}},
        {"ZoneEditorOverlay", "norva-zone-editor-overlay", 1190, 740, {}},
        // The preset browser's page background between the columns, and a filter area's panel.
        {"PresetBrowser",
         "norva-preset-browser",
         1190,
         652,
         {{255, 300, CColor(22, 24, 28, 255)}, {100, 200, CColor(30, 32, 38, 255)}}},
        // The pack authoring panel's background below its buttons.
        {"PresetPackAuthoringDialog",
         "norva-pack-authoring",
         1190,
         740,
         {{960, 595, CColor(30, 32, 38, 255)}}},
        // The granular panel with its window settings over the display: their background beside
        // the window editor.
        {"GranularOsc", "norva-granular-osc", 270, 292, {{5, 140, CColor(18, 19, 23, 255)}}},
        // The multisample panel with its envelope settings over the zone map: their background
        // left of the knobs.
        {"MultiSampleOsc", "norva-multisample-osc", 270, 292, {{20, 150, CColor(18, 19, 23, 255)}}},
    };
    for (const auto& t : templates) {
        SCOPED_TRACE(t.name);
        const auto png = (folder / (std::string(t.name) + ".png")).string();
        ASSERT_EQ(render(description, t.name, png), 0) << errors();
        const auto image = vgui::testing::readPNGFile(png);
        ASSERT_TRUE(image);
        ASSERT_EQ(image->width, t.width);
        ASSERT_EQ(image->height, t.height);
        for (const auto& probe : t.probes)
            EXPECT_EQ(image->at(probe.x, probe.y), probe.color) << probe.x << "," << probe.y;
        vgui::testing::ImageTolerance tolerance;
        tolerance.maxShareOverThreshold = 0.01;  // text edges may move with the font version
        EXPECT_EQ(vgui::testing::compareWithGolden(t.golden, *image, tolerance), "");
    }
}

TEST_F(Gallery, AnUnknownNameFailsTheRender)
{
    const struct
    {
        const char* node;
        const char* message;
    } cases[] = {
        {R"("ColorView": {"attributes": {"class": "ColorView", "size": "10, 10", "fillColor": "Nope"}})",
         "unknown colour \"Nope\""},
        {R"("ImageView": {"attributes": {"class": "ImageView", "size": "10, 10", "bitmap": "missing"}})",
         "unknown bitmap \"missing\""},
        {R"("ImageView": {"attributes": {"class": "ImageView", "size": "10, 10", "bitmap": "art"}})",
         "bitmap \"art\" is not in the skin"},
        {R"("LinkView": {"attributes": {"class": "LinkView", "size": "10, 10"}})",
         "unknown class \"LinkView\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.node);
        const auto description = (folder / "planted.json").string();
        std::ofstream(description)
            << R"({"vstgui-ui-description": {"version": "1", "bitmaps": {"art": {"path": "art.png"}}, "templates": {"T": {"attributes": {"class": "CViewContainer", "size": "20, 20"}, "children": {)"
            << c.node << "}}}}}";
        EXPECT_NE(render(description, "T", (folder / "planted.png").string()), 0);
        EXPECT_NE(errors().find(c.message), std::string::npos) << errors();
        EXPECT_FALSE(std::filesystem::exists(folder / "planted.png"));
    }
}

TEST_F(Gallery, TheSplitterPagesRenderAsTheGoldenImagesShow)
{
    ASSERT_NE(std::getenv("NORVA_BUILD_DIR"), nullptr);
    const std::string description = std::string(std::getenv("NORVA_BUILD_DIR")) + "/resources/norva2.uidesc";
    for (const char* name : {"FXSplit", "FXSplit3", "FXSplitMS"}) {
        SCOPED_TRACE(name);
        const auto png = (folder / (std::string(name) + ".png")).string();
        ASSERT_EQ(render(description, name, png), 0) << errors();
        const auto image = vgui::testing::readPNGFile(png);
        ASSERT_TRUE(image);
        ASSERT_EQ(image->width, 889);
        ASSERT_EQ(image->height, 100);
        // The panel below the band switch.
        EXPECT_EQ(image->at(300, 95), CColor(30, 32, 38, 255));
        vgui::testing::ImageTolerance tolerance;
        tolerance.maxShareOverThreshold = 0.01;  // text edges may move with the font version
        EXPECT_EQ(vgui::testing::compareWithGolden("norva-fx-" + std::string(name), *image, tolerance), "");
    }
}
