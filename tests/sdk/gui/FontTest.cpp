#include "DrawTestSupport.h"

#include "sdk/gui/cairo/CairoFontEngine.h"
#include "sdk/gui/draw/IPlatformFactory.h"
#include "sdk/gui/testing/RecordingDrawContext.h"

#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>

using namespace vgui;
using namespace vgui::testing;
namespace fs = std::filesystem;

namespace {

SharedPointer<IPlatformFont> font(const char* name, CCoord size, int32_t style = kNormalFace)
{
    return CFontDesc(name, size, style).getPlatformFont();
}

}  // namespace

TEST(FontAliasTest, FamiliesWeDoNotShipMapToInstalledOnes)
{
    const std::pair<const char*, const char*> cases[] = {
        {"Arial", "Liberation Sans"},
        {"arial", "Liberation Sans"},
        {"Nunito", "Inter"},
        {"BarlowSemiCondensed", "Lato"},
        {"Barlow Condensed", "DejaVu Sans"},
        {"BitPDisp", "DejaVu Sans Mono"},
        {"DejaVu Sans", "DejaVu Sans"},
    };
    for (const auto& [name, family] : cases) {
        auto f = font(name, 12);
        ASSERT_TRUE(f) << name;
        EXPECT_EQ(f->getResolvedFamily(), family) << name;
    }
    // The captions' condensed face: DejaVu Sans's condensed cut, not its regular one.
    EXPECT_LT(font("Barlow Condensed", 11)->getStringWidth("RATIO BELOW"),
              0.95 * font("DejaVu Sans", 11)->getStringWidth("RATIO BELOW"));
    EXPECT_EQ(kNormalFontSmaller->getPlatformFont()->getResolvedFamily(), "Liberation Sans");
    EXPECT_EQ(kNormalFontSmaller->getSize(), 10.);
    EXPECT_FALSE(font("Arial", 0));  // no size, no font
}

TEST(FontMetricsTest, ArialSubstituteKeepsArialAdvanceWidths)
{
    // Arial's advances in 1/2048 em: N 1479, o 1139, r 682, v 1024, a 1139, space 569, 2 1139, H 1479,
    // e 1139, l 455.
    const struct
    {
        const char* text;
        CCoord size;
        double expected;
    } table[] = {
        {"Norva 2", 10, 35.01},
        {"Hello", 100, 227.881},
        {"Hello", 13, 29.624},
        {"", 12, 0.},
    };
    for (const auto& row : table)
        EXPECT_NEAR(font("Arial", row.size)->getStringWidth(row.text), row.expected, 0.01) << row.text;

    auto regular = font("Arial", 100);
    EXPECT_NEAR(regular->getAscent(), 90.5, 0.2);
    EXPECT_NEAR(regular->getDescent(), 21.2, 0.2);
    EXPECT_GT(regular->getCapHeight(), 65.);
    EXPECT_LT(regular->getCapHeight(), 75.);
    EXPECT_GT(font("Arial", 100, kBoldFace)->getStringWidth("Hello"), regular->getStringWidth("Hello") + 5.);
    // Unhinted widths scale exactly with the size.
    EXPECT_NEAR(font("DejaVu Sans", 20)->getStringWidth("Wavetable"),
                2. * font("DejaVu Sans", 10)->getStringWidth("Wavetable"), 0.01);
}

TEST(DrawStringTest, AlignsHorizontallyAndCentresOnAscentAndDescent)
{
    RecordingDrawContext recorder({0, 0, 200, 100});
    recorder.setFont(kNormalFontSmaller);
    const CRect rect(10, 0, 110, 20);
    const auto platformFont = kNormalFontSmaller->getPlatformFont();
    const double width = recorder.getStringWidth("Cutoff");
    ASSERT_GT(width, 20.);
    const double baseline = 10. + (platformFont->getAscent() - platformFont->getDescent()) / 2.;
    const std::pair<CHoriTxtAlign, double> cases[] = {
        {kLeftText, 10.},
        {kCenterText, 10. + (100. - width) / 2.},
        {kRightText, 110. - width},
    };
    for (const auto& [align, x] : cases) {
        recorder.clear();
        recorder.drawString("Cutoff", rect, align);
        ASSERT_EQ(recorder.getRecords().size(), 1u);
        const auto& r = recorder.getRecords()[0];
        EXPECT_NEAR(r.points[0].x, x, 1e-9) << align;
        EXPECT_NEAR(r.points[0].y, baseline, 1e-9);
        EXPECT_EQ(r.clip, rect);
        EXPECT_EQ(r.fontName, "Arial");
        EXPECT_EQ(r.text, "Cutoff");
    }
    CRect clip;
    EXPECT_EQ(recorder.getClipRect(clip), CRect(0, 0, 200, 100));  // restored after the text
}

TEST(DrawStringTest, InkStaysInsideItsRectangle)
{
    const auto image = renderImage({120, 40}, 1., [](CDrawContext& c) {
        c.setFont(kNormalFont, 16);
        c.setFontColor(kBlackCColor);
        c.drawString("A long label that does not fit", CRect(10, 10, 60, 30), kLeftText);
    });
    int inkInside = 0, inkOutside = 0;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            if (image.at(x, y).alpha > 0)
                ++(CRect(10, 10, 60, 30).pointInside({x + 0.5, y + 0.5}) ? inkInside : inkOutside);
    EXPECT_GT(inkInside, 50);
    EXPECT_EQ(inkOutside, 0);
}

// Each font keeps one shaped layout for drawing: a label drawn after the same font drew other
// texts, at other scales and under other transforms, looks exactly as it does from a fresh font.
TEST(DrawStringTest, ReusedLayoutFollowsTextScaleAndTransform)
{
    struct Draw
    {
        const char* text;
        double scale;
        double rotation;  // degrees, about the label's centre
        CHoriTxtAlign align;
    };
    const Draw draws[] = {
        {"Cutoff", 1., 0., kCenterText},      {"Resonance", 1., 0., kCenterText},
        {"Cutoff", 2., 0., kRightText},       {"Cutoff", 1., 30., kCenterText},
        {"Cutoff", 1., 0., kCenterText},      {"Drive 12", 1.5, 0., kLeftText},
        {"Resonance", 2., -45., kCenterText}, {"Cutoff", 1., 0., kCenterText},
        {"Mix", 1., 90., kCenterText},        {"Mix", 1., 0., kCenterText},
    };
    auto render = [](CFontDesc& font, const Draw& d) {
        return renderImage({80, 40}, d.scale, [&](CDrawContext& c) {
            c.setFont(&font);
            c.setFontColor(kBlackCColor);
            c.setDrawMode(kAntiAliasing | kNonIntegralMode);
            CDrawContext::Transform rotate(c, CGraphicsTransform().rotate(d.rotation, CPoint(40, 20)));
            c.drawString(d.text, CRect(4, 10, 76, 30), d.align);
        });
    };
    auto equal = [](const RgbaImage& a, const RgbaImage& b) {
        return a.width == b.width && a.height == b.height && a.pixels == b.pixels;
    };
    SharedPointer<CFontDesc> shared = makeOwned<CFontDesc>("Arial", 13.);
    for (const Draw& d : draws) {
        SharedPointer<CFontDesc> fresh = makeOwned<CFontDesc>("Arial", 13.);
        const RgbaImage expected = render(*fresh, d);
        const RgbaImage reused = render(*shared, d);
        int ink = 0;
        for (const CColor& p : expected.pixels)
            ink += p.alpha > 0 ? 1 : 0;
        EXPECT_GT(ink, 20) << d.text << " " << d.scale << " " << d.rotation;
        EXPECT_TRUE(equal(reused, expected)) << d.text << " " << d.scale << " " << d.rotation;
    }
}

// A font keeps the shaped layouts of the texts it drew last, a bounded number per antialias mode.
// Texts beyond the bound are drawn in a spare layout while the kept ones are in use, and take the
// layout of a kept text once that was not drawn for long. Whichever way a label is drawn, it looks
// exactly as it does from a fresh font.
TEST(DrawStringTest, KeptLayoutsStayBoundedAndHoldTheirTexts)
{
    const int flood = static_cast<int>(CairoFont::kKeptLayouts) + 100;
    auto label = [](int i) { return "Knob " + std::to_string(i); };
    auto render = [](CFontDesc& font, const std::string& text, bool antialias) {
        return renderImage({80, 24}, 1., [&](CDrawContext& c) {
            c.setFont(&font);
            c.setFontColor(kBlackCColor);
            c.drawString(text, CRect(2, 4, 78, 20), kCenterText, antialias);
        });
    };
    SharedPointer<CFontDesc> shared = makeOwned<CFontDesc>("Arial", 12.);
    renderImage({80, 24}, 1., [&](CDrawContext& c) {
        c.setFont(shared);
        for (const bool antialias : {true, false})
            for (int i = 0; i < flood; ++i)
                c.drawString(label(i), CRect(2, 4, 78, 20), kCenterText, antialias);
        // Only the first ten antialiased labels stay in use: the other kept ones grow old.
        for (int round = 0; round < 2 * flood; ++round)
            c.drawString(label(round % 10), CRect(2, 4, 78, 20), kCenterText, true);
    });
    auto* kept = dynamic_cast<CairoFont*>(shared->getPlatformFont().get());
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->countDrawLayouts(), 2 * CairoFont::kKeptLayouts);

    const std::pair<int, bool> draws[] = {
        {flood - 1, true},   // takes the oldest kept layout
        {0, true},           // kept and in use
        {10, true},          // its layout was taken: takes the next oldest
        {150, true},         // kept, old
        {flood - 2, false},  // the spare layout: the aliased kept ones are still recent
        {99, false},         // kept
        {flood - 1, false},  // the spare layout again, with another text
    };
    for (const auto& [index, antialias] : draws) {
        SharedPointer<CFontDesc> fresh = makeOwned<CFontDesc>("Arial", 12.);
        const RgbaImage expected = render(*fresh, label(index), antialias);
        const RgbaImage reused = render(*shared, label(index), antialias);
        EXPECT_TRUE(reused.pixels == expected.pixels) << label(index) << " antialias " << antialias;
    }
    EXPECT_EQ(kept->countDrawLayouts(), 2 * CairoFont::kKeptLayouts);
}

namespace {

// A copy of Liberation Serif whose family is renamed, so no installed font answers to its name.
const char* const kSkinFamily = "Norva Skin Serif";

std::string utf16be(const std::string& s)
{
    std::string out;
    for (char c : s) {
        out += '\0';
        out += c;
    }
    return out;
}

void replaceAll(std::string& data, const std::string& from, const std::string& to)
{
    for (size_t at = data.find(from); at != std::string::npos; at = data.find(from, at + to.size()))
        data.replace(at, from.size(), to);
}

fs::path makeSkinFontsFolder()
{
    const fs::path folder = fs::path(testOutputFolder()) / "skin" / "Fonts";
    fs::remove_all(folder);
    fs::create_directories(folder);
    std::ifstream in("/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf", std::ios::binary);
    std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    replaceAll(data, "Liberation Serif", kSkinFamily);
    replaceAll(data, utf16be("Liberation Serif"), utf16be(kSkinFamily));
    std::ofstream(folder / "NorvaSkinSerif.TTF", std::ios::binary) << data;
    std::ofstream(folder / ".hidden.ttf", std::ios::binary) << data;
    std::ofstream(folder / "broken.otf") << "not a font";
    std::ofstream(folder / "readme.txt") << "fonts for the skin";
    fs::create_directories(folder / "nested.ttf");
    return folder;
}

bool systemFontconfigKnows(const char* family)
{
    FcPattern* pattern = FcPatternBuild(nullptr, FC_FAMILY, FcTypeString, family, nullptr);
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
    FcFontSet* set = FcFontList(FcConfigGetCurrent(), pattern, objects);
    const bool found = set && set->nfont > 0;
    if (set)
        FcFontSetDestroy(set);
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    return found;
}

bool defaultPangoKnows(const std::string& family)
{
    PangoFontFamily** families = nullptr;
    int count = 0;
    pango_font_map_list_families(pango_cairo_font_map_get_default(), &families, &count);
    bool found = false;
    for (int i = 0; i < count; ++i)
        found = found || family == pango_font_family_get_name(families[i]);
    g_free(families);
    return found;
}

RgbaImage renderWord(const char* family, IFontEngine* engine)
{
    return renderImage({160, 40}, 1., [&](CDrawContext& c) {
        c.setFontEngine(engine);
        c.setFont(makeOwned<CFontDesc>(family, 24));
        c.setFontColor(kBlackCColor);
        c.drawString("Hamburg", CPoint(5, 30));
    });
}

}  // namespace

TEST(PrivateFontsTest, SkinFontDrawsForItsEngineOnlyAndTheProcessFontconfigStaysUnchanged)
{
    const fs::path folder = makeSkinFontsFolder();
    ASSERT_FALSE(systemFontconfigKnows(kSkinFamily));

    CairoFontEngine engine;
    const auto added = engine.addFontFolder(folder.string());
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(fs::path(added[0]).filename(), "NorvaSkinSerif.TTF");
    EXPECT_FALSE(engine.addFontFile((folder / "broken.otf").string()));
    const uint64_t generation = engine.getGeneration();
    EXPECT_TRUE(engine.addFontFolder(folder.string()).empty());  // a second pass adds nothing twice
    EXPECT_EQ(engine.getGeneration(), generation);

    const auto families = engine.getAllFontFamilies();
    EXPECT_NE(std::find(families.begin(), families.end(), kSkinFamily), families.end());
    CFontDesc desc(kSkinFamily, 20);
    EXPECT_EQ(desc.getPlatformFont(&engine)->getResolvedFamily(), kSkinFamily);

    // Nothing outside the engine sees the font.
    EXPECT_FALSE(systemFontconfigKnows(kSkinFamily));
    EXPECT_FALSE(defaultPangoKnows(kSkinFamily));
    EXPECT_NE(desc.getPlatformFont()->getResolvedFamily(), kSkinFamily);

    // It draws the renamed font's glyphs, not a fallback.
    const auto skin = renderWord(kSkinFamily, &engine);
    const auto original = renderWord("Liberation Serif", nullptr);
    const auto fallback = renderWord(kSkinFamily, nullptr);
    EXPECT_EQ(skin.pixels, original.pixels);
    EXPECT_NE(skin.pixels, fallback.pixels);
    EXPECT_GT(compareImages(skin, fallback).shareOverThreshold, 0.01);
}
