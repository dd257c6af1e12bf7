// Skins: the listed skin folders, colour overrides, bitmaps at 1x and 2x with the "Default"
// fallback and the shared cache, hostile files, fonts, and the message naming missing bitmaps.
#include "sdk/gui/draw/IPlatformFactory.h"
#include "source/GUI/Editor/EditorSkins.h"
#include "source/GUI/Editor/NorvaUIDescription.h"
#include "sdk/gui/uidesc/UIDescriptionBuilder.h"
#include "tests/support/ScratchDir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>

using namespace vgui;
namespace fs = std::filesystem;

namespace {

// Parent folders are made first because an output stream creates none and would fail without a
// sound. The stream is a temporary, so the file is flushed and closed when the statement ends and
// the code under test can read it straight away. An empty vector leaves an empty file, which the
// hostile-file test uses.
void writeBytes(const fs::path& path, const std::vector<uint8_t>& bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void writeText(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

// A PNG of the size in pixels.
std::vector<uint8_t> pngOf(int width, int height)
{
    auto& factory = getPlatformFactory();
    auto bitmap = factory.createBitmap(CPoint(width, height));
    return factory.createMemoryPNGRepresentation(*bitmap);
}

// A PNG header claiming the size; no pixels follow.
std::vector<uint8_t> pngHeaderOnly(uint32_t width, uint32_t height)
{
    std::vector<uint8_t> bytes = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n',
                                  0,    0,   0,   13,  'I',  'H',  'D',  'R'};
    // Width, then height, each with its most significant byte first, as PNG stores numbers. 40000
    // is 0x9C40, so it goes out as 00 00 9C 40.
    for (uint32_t v : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes.push_back(static_cast<uint8_t>(v >> shift));
    bytes.insert(bytes.end(), {8, 6, 0, 0, 0, 0, 0, 0, 0});
    return bytes;
}

// Each test works in a folder named after itself, so the skins one test writes never show up in
// the listing of another.
struct EditorSkins : ::testing::Test
{
    EditorSkins()
    {
        root = testsupport::scratchDir("norva_skins_") /
               ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::create_directories(root);
        // The path ends in a slash because the skin functions append to it directly: "/p/" becomes
        // "/p/Skins" in the message test below. Further paths here are joined the same way.
        presets = root.string() + "/";
    }
    fs::path root;
    std::string presets;

    fs::path skinFile(const std::string& skin, const std::string& file) const
    {
        return root / "Skins" / skin / file;
    }
};

}  // namespace

TEST_F(EditorSkins, SkinNamesAreTheFoldersInNaturalOrderAndOnlyThoseAreAccepted)
{
    // Made out of order on purpose. Natural order ignores case and compares 2 with 10 as numbers,
    // so "skin2" precedes "Skin10"; plain byte order would swap them. The dotted folder and the
    // loose text file must not be listed.
    for (const char* name : {"Skin10", "Default", "skin2", ".hidden"})
        fs::create_directories(root / "Skins" / name);
    writeText(root / "Skins" / "Notes.txt", "not a skin");
    EXPECT_EQ(editorskins::skinNames(presets), (std::vector<std::string>{"Default", "skin2", "Skin10"}));
    // A name passes only if it equals a listed folder. "../Skins/Skin10" and "Skin10/" both lead
    // to a real folder and still fall back to "Default", so a stored name cannot be used as a
    // path.
    const std::pair<const char*, const char*> rows[] = {
        {"Skin10", "Skin10"},   {"skin2", "skin2"}, {"Missing", "Default"},         {"..", "Default"},
        {".", "Default"},       {"", "Default"},    {"../Skins/Skin10", "Default"}, {"Skin10/", "Default"},
        {".hidden", "Default"},
    };
    for (const auto& [asked, taken] : rows)
        EXPECT_EQ(editorskins::validSkinName(presets, asked), taken) << asked;
    EXPECT_TRUE(editorskins::skinNames(presets + "nowhere/").empty());
}

TEST_F(EditorSkins, SkinColoursOverrideTheDescriptionWhereTheyParse)
{
    // One entry per case: a full override, a value that is no string, eight digits with alpha last
    // (0x80 gives 128), a colour word and the three-digit form. The last two and the number do not
    // parse, so the description's own colours must survive.
    writeText(skinFile("Blue", "colors.json"),
              R"({"ArcBlu": "#ff0000", "ArcWht": 5, "Half": "#FF000080", "Word": "red", "Short": "#fff"})");
    UIDescriptionBuilder builder;
    builder.color("ArcBlu", CColor(0, 0, 255, 255))
        .color("ArcWht", CColor(250, 250, 250, 255))
        .color("Half", CColor(1, 2, 3, 255))
        .color("Word", CColor(4, 5, 6, 255))
        .color("Short", CColor(7, 8, 9, 255))
        .tpl("Empty", view("CViewContainer").size(10, 10));
    NorvaUIDescription description;
    ASSERT_TRUE(description.parse(builder.write()));
    const auto colors = editorskins::readSkinColors(presets, "Blue");
    description.setSkinColors(&colors);
    const std::pair<const char*, CColor> rows[] = {
        {"ArcBlu", CColor(255, 0, 0, 255)}, {"ArcWht", CColor(250, 250, 250, 255)},
        {"Half", CColor(255, 0, 0, 128)},   {"Word", CColor(4, 5, 6, 255)},
        {"Short", CColor(7, 8, 9, 255)},    {"#3366CC", CColor(0x33, 0x66, 0xcc, 255)},
    };
    for (const auto& [name, expected] : rows) {
        CColor color;
        EXPECT_TRUE(description.getColor(name, color)) << name;
        EXPECT_EQ(color, expected) << name;
    }
    // Files that give no table: missing, not JSON, too large.
    EXPECT_TRUE(editorskins::readSkinColors(presets, "None").is_null());
    writeText(skinFile("Bad", "colors.json"), "{\"ArcBlu\": ");
    EXPECT_TRUE(editorskins::readSkinColors(presets, "Bad").is_null());
    // Well-formed JSON, nine bytes longer than the limit because of the text around the x's, so
    // its size is the one reason to refuse it.
    writeText(skinFile("Huge", "colors.json"),
              "{\"a\": \"" + std::string(editorskins::kMaxColorsFileBytes, 'x') + "\"}");
    EXPECT_TRUE(editorskins::readSkinColors(presets, "Huge").is_null());
    // An array parses as JSON but has no names to look up. Setting it also replaces the "Blue"
    // table, so ArcBlu goes back from red to the description's blue.
    writeText(skinFile("Array", "colors.json"), "[\"#ff0000\"]");
    const auto array = editorskins::readSkinColors(presets, "Array");
    description.setSkinColors(&array);
    CColor color;
    EXPECT_TRUE(description.getColor("ArcBlu", color));
    EXPECT_EQ(color, CColor(0, 0, 255, 255));
}

TEST_F(EditorSkins, BitmapsTakeEachScaleFromTheSkinOrDefaultAndAreLoadedOncePerSkin)
{
    writeBytes(skinFile("Default", "1x/knob.png"), pngOf(4, 6));
    writeBytes(skinFile("Red", "2x/knob.png"), pngOf(8, 12));
    writeBytes(skinFile("Default", "1x/onlyDefault.png"), pngOf(3, 3));

    // Loads are compared as differences, so files read by earlier tests in the same process do not
    // count.
    const auto loadsBefore = editorskins::bitmapFileLoads();
    auto mixed = editorskins::skinBitmap(presets, "Red", "knob");
    ASSERT_TRUE(mixed);
    EXPECT_EQ(mixed->getNumResolutions(), 2u) << "1x from Default, 2x from the skin";
    // The width is in points: 4 pixels at 1x, or 8 pixels at 2x, both give 4.
    EXPECT_EQ(mixed->getWidth(), 4.);
    auto single = editorskins::skinBitmap(presets, "Default", "onlyDefault");
    ASSERT_TRUE(single);
    EXPECT_EQ(single->getNumResolutions(), 1u);
    const auto loads = editorskins::bitmapFileLoads() - loadsBefore;

    EXPECT_EQ(editorskins::skinBitmap(presets, "Red", "knob"), mixed) << "cached";
    editorskins::clearMissingBitmaps();
    EXPECT_FALSE(editorskins::skinBitmap(presets, "Red", "absent"));
    EXPECT_EQ(editorskins::missingBitmaps(), std::set<std::string>{"absent"});
    editorskins::clearMissingBitmaps();
    // The file now exists, yet the second lookup must still fail: that shows the answer comes from
    // the cache and not from the disk.
    writeBytes(skinFile("Red", "1x/absent.png"), pngOf(2, 2));
    EXPECT_FALSE(editorskins::skinBitmap(presets, "Red", "absent")) << "a miss is cached as well";
    EXPECT_TRUE(editorskins::missingBitmaps().empty()) << "and reported only when first found missing";
    // Neither the cache hit nor the two failed lookups may raise the count taken after the first
    // two bitmaps.
    EXPECT_EQ(editorskins::bitmapFileLoads() - loadsBefore, loads);
}

TEST_F(EditorSkins, HostileBitmapFilesGiveNoBitmap)
{
    writeBytes(skinFile("Bad", "1x/garbage.png"), {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 1, 2, 3});
    writeBytes(skinFile("Bad", "1x/giant.png"), pngHeaderOnly(40000, 40000));
    // Each side is half that of the giant, but the product is still 400 million pixels, or 1.6 GB
    // at four bytes a pixel. The claimed size must be refused before memory is taken for it.
    writeBytes(skinFile("Bad", "1x/tallAndWide.png"), pngHeaderOnly(20000, 20000));
    writeBytes(skinFile("Bad", "1x/zero.png"), pngHeaderOnly(0, 10));
    writeBytes(skinFile("Bad", "1x/truncated.png"), [] {
        auto bytes = pngOf(16, 16);
        bytes.resize(bytes.size() / 2);
        return bytes;
    }());
    writeBytes(skinFile("Bad", "1x/empty.png"), {});
    // A folder with a bitmap's name: the path exists but holds no bytes to read.
    fs::create_directories(skinFile("Bad", "1x/folder.png"));
    for (const char* name : {"garbage", "giant", "tallAndWide", "zero", "truncated", "empty", "folder"})
        EXPECT_FALSE(editorskins::skinBitmap(presets, "Bad", name)) << name;
    EXPECT_FALSE(editorskins::skinBitmap(presets, "Bad", ""));
}

TEST_F(EditorSkins, FontsAreAddedOncePerProcessAndFilesThatAreNoFontsAreSkipped)
{
    const fs::path fonts = root / "Skins" / "Default" / "Fonts";
    // This also creates the Fonts folder, which the copy below needs. The copy's upper-case
    // extension checks that case does not matter when fonts are collected.
    writeText(fonts / "Broken.ttf", "this is no font");
    const char* const system = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    if (fs::exists(system))
        fs::copy_file(system, fonts / "Copy.TTF");
    // The expected count depends on whether the machine has the font, so the test also passes
    // without it. The broken file counts for nothing either way.
    const int expected = fs::exists(system) ? 1 : 0;
    EXPECT_EQ(editorskins::registerSkinFonts(presets), expected);
    EXPECT_EQ(editorskins::registerSkinFonts(presets), 0) << "nothing twice";
    // The list spans the process, so it is narrowed to paths that start with this test's folder.
    EXPECT_EQ(std::count_if(editorskins::registeredSkinFonts().begin(),
                            editorskins::registeredSkinFonts().end(),
                            [&](const std::string& path) { return path.find(presets) == 0; }),
              expected);
}

// Two names share the first line and the third stands on the next. Five names leave 5 - 3 = 2 for
// "and 2 more"; with exactly three the tail is left out.
TEST(EditorSkinsMessage, NamesAtMostThreeMissingBitmapsAndCountsTheRest)
{
    const std::string head = "Some required files could not be found within\n/p/Skins\n"
                             "These files should have been installed by the Norva 2 Installer.";
    EXPECT_EQ(editorskins::missingBitmapsMessage("/p/", {"a", "b", "c", "d", "e"}),
              head + "\na.png, b.png\nc.png, and 2 more");
    EXPECT_EQ(editorskins::missingBitmapsMessage("/p/", {"a"}), head + "\na.png");
    EXPECT_EQ(editorskins::missingBitmapsMessage("/p/", {"a", "b", "c"}), head + "\na.png, b.png\nc.png");
}
