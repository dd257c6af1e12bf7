// The rasteriser that draws straight into a bitmap's pixels: its fills and strokes against cairo
// drawing the same shapes, overlapping segments blended once, and input it cannot draw.
#include "DrawTestSupport.h"

#include "sdk/gui/draw/PixelRasterizer.h"

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

using namespace vgui;
using namespace vgui::testing;

namespace {

using Colours = std::vector<CColor>;

const CPoint kSize(64, 48);
const CColor kBackground(0x1b, 0x1f, 0x24, 255);

// The background, then `draw` given a rasteriser on the bitmap's pixels (`kept`, when given).
RgbaImage rasterize(const std::function<void(PixelRasterizer&)>& draw, PixelRasterizer* kept = nullptr)
{
    auto bitmap = renderBitmapOffscreen(kSize, 1., [](CDrawContext& c) {
        c.setFillColor(kBackground);
        c.drawRect(CRect(CPoint(), kSize), kDrawFilled);
    });
    {
        auto pixels = CBitmapPixelAccess::create(bitmap.get());
        PixelRasterizer fresh;
        PixelRasterizer& raster = kept ? *kept : fresh;
        raster.attach(pixels->getAddress(), int32_t(pixels->getBitmapWidth()),
                      int32_t(pixels->getBitmapHeight()), int32_t(pixels->getBytesPerRow()));
        draw(raster);
    }
    return readImage(*bitmap);
}

// The same background, then `draw` through cairo.
RgbaImage drawn(const std::function<void(CDrawContext&)>& draw)
{
    return renderImage(kSize, 1., [&](CDrawContext& c) {
        c.setFillColor(kBackground);
        c.drawRect(CRect(CPoint(), kSize), kDrawFilled);
        c.setDrawMode(CDrawMode(kAntiAliasing | kNonIntegralMode));
        draw(c);
    });
}

SharedPointer<CGraphicsPath> polylinePath(const std::vector<CPoint>& points, bool closed)
{
    auto path = makeOwned<CGraphicsPath>();
    path->beginSubpath(points.front());
    for (size_t i = 1; i < points.size(); ++i)
        path->addLine(points[i]);
    if (closed)
        path->closeSubpath();
    return path;
}

// A waveform's area: from the left end of a sloping baseline along a wave back to its right end,
// closed along the baseline (the wave crosses it, so parts wind both ways).
std::vector<CPoint> waveArea(double left, double right, double base, double amplitude, double cycles)
{
    std::vector<CPoint> points{{left, base}};
    for (double x = left + 0.9; x < right; x += 0.9)
        points.push_back(
            {x, base + 0.1 * (x - left) -
                    amplitude * std::sin(2. * std::numbers::pi * cycles * (x - left) / (right - left))});
    points.push_back({right, base + 0.1 * (right - left)});
    return points;
}

struct Shape
{
    const char* name;
    std::vector<CPoint> points;
    // The largest difference from cairo in a channel: a few levels where cairo samples the
    // coverage on a grid of rows and ours is the exact area, more where the wave crosses its
    // baseline: both lobes meet in one pixel, whose coverage is their difference.
    int threshold = 12;
};

const std::vector<Shape>& shapes()
{
    static const std::vector<Shape> all{
        {"rectangle on fractional edges", {{4.25, 3.5}, {40.75, 3.5}, {40.75, 20.3}, {4.25, 20.3}}},
        {"triangle, the other way round", {{50, 4}, {10, 44}, {60, 30}}},
        {"steep wave across its baseline", waveArea(2, 62, 20, 14, 3.3), 32},
        {"half outside on every side", {{-30, -10}, {90, 8}, {40, 90}}},
    };
    return all;
}

TEST(PixelRasterizerTest, FillsCoverPixelsAsCairoDoesWithItsGradient)
{
    const PixelRasterizer::VerticalGradient paint{40., CColor(0x2e, 0x6b, 0x3a, 0xc0), 6.,
                                                  CColor(0xff, 0xd6, 0x50, 0x40)};
    for (const Shape& shape : shapes()) {
        const RgbaImage ours = rasterize([&](PixelRasterizer& r) { r.fillPolygon(shape.points, paint); });
        const RgbaImage cairo = drawn([&](CDrawContext& c) {
            auto gradient = CGradient::create(0., 1., paint.from, paint.to);
            c.fillLinearGradient(*polylinePath(shape.points, true), *gradient, CPoint(0, paint.y0),
                                 CPoint(0, paint.y1));
        });
        const ImageTolerance tolerance{shape.threshold, 0, 0.5, 0.};
        EXPECT_EQ(compareAndReport(std::string("fill-") + shape.name, ours, cairo, tolerance), "")
            << shape.name;
    }
    // Inside a flat colour the pixels are exact, and nothing outside the shape changes.
    const RgbaImage flat = rasterize([](PixelRasterizer& r) {
        r.fillPolygon(shapes()[0].points, {0., CColor(200, 40, 10, 255), 1., CColor(200, 40, 10, 255)});
    });
    EXPECT_TRUE(probeIs(flat, 20, 10, CColor(200, 40, 10, 255)));
    EXPECT_TRUE(probeIs(flat, 20, 25, kBackground));
    EXPECT_TRUE(probeIs(flat, 45, 10, kBackground));
}

TEST(PixelRasterizerTest, StrokesFollowCairosRoundJoinedLinesAtAnyWidth)
{
    const std::vector<CPoint> zigzag = waveArea(3, 61, 18, 12, 2.2);
    const CColor colour(0x9b, 0xee, 0x5e, 0xd0);
    for (const double width : {1., 1.8, 3.}) {
        const RgbaImage ours = rasterize([&](PixelRasterizer& r) {
            r.strokePolyline(zigzag, std::vector<CColor>(zigzag.size() - 1, colour), width);
        });
        const RgbaImage cairo = drawn([&](CDrawContext& c) {
            c.setFrameColor(colour);
            c.setLineWidth(width);
            c.setLineStyle(CLineStyle(CLineStyle::kLineCapRound, CLineStyle::kLineJoinRound));
            c.drawGraphicsPath(*polylinePath(zigzag, false), CDrawContext::kPathStroked);
        });
        // Coverage by distance differs from the area along slanted edges: an edge may move by part
        // of a pixel, not the line's colour or weight.
        const ImageTolerance tolerance{48, 1, 1.5, 0.01};
        const ImageStats stats = compareImages(ours, cairo, tolerance);
        EXPECT_TRUE(withinTolerance(stats, tolerance)) << "width " << width << ": " << stats.describe();
        EXPECT_NEAR(regionMean(ours, CRect(0, 0, 64, 48)).green, regionMean(cairo, CRect(0, 0, 64, 48)).green,
                    2)
            << "width " << width;
    }
}

TEST(PixelRasterizerTest, SegmentsOverAnotherBlendOnceInTheColourThatCoversMost)
{
    const CColor green(0, 200, 0, 128);
    const CColor red(200, 0, 0, 128);
    // Out along row 10 and back along the same row: the way back covers the same pixels as much.
    const std::vector<CPoint> there{{5, 10.5}, {40, 10.5}, {20, 10.5}};
    const RgbaImage twice = rasterize([&](PixelRasterizer& r) {
        r.strokePolyline(there, Colours{green, red}, 1.);
    });
    const RgbaImage once = rasterize([&](PixelRasterizer& r) {
        r.strokePolyline(std::vector<CPoint>{{5, 10.5}, {40, 10.5}}, Colours{green}, 1.);
    });
    EXPECT_EQ(twice.at(30, 10), once.at(30, 10));
    EXPECT_EQ(twice.at(10, 10), once.at(10, 10));
    EXPECT_TRUE(probeIs(twice, 30, 9, kBackground));
    EXPECT_TRUE(probeIs(twice, 30, 11, kBackground));
    // A half-pixel line on a pixel edge covers half of each pixel beside it.
    const RgbaImage half = rasterize([&](PixelRasterizer& r) {
        r.strokePolyline(std::vector<CPoint>{{5, 20}, {40, 20}}, Colours{CColor(255, 255, 255, 255)}, 1.);
    });
    EXPECT_NEAR(half.at(20, 19).red, (255 + kBackground.red) / 2., 1.);
    EXPECT_NEAR(half.at(20, 20).red, (255 + kBackground.red) / 2., 1.);
}

// One rasterizer kept for pictures of other sizes draws each as a fresh one does: its working
// memory, sized for the largest, is left clean by every shape.
TEST(PixelRasterizerTest, AKeptRasterizerDrawsPicturesOfAnySizeAsAFreshOne)
{
    const PixelRasterizer::VerticalGradient paint{0., CColor(200, 40, 10, 200), 48.,
                                                  CColor(10, 40, 200, 120)};
    const std::vector<CPoint> wave = waveArea(2, 62, 20, 14, 3.3);
    const std::vector<CPoint> zigzag = waveArea(3, 61, 18, 12, 2.2);
    const Colours colours(zigzag.size() - 1, CColor(0x9b, 0xee, 0x5e, 0xd0));
    const auto draw = [&](PixelRasterizer& r) {
        r.fillPolygon(wave, paint);
        r.strokePolyline(zigzag, colours, 1.5);
    };
    const RgbaImage fresh = rasterize(draw);
    PixelRasterizer kept;
    std::vector<uint32_t> small(7 * 5, 0u);
    for (int32_t round = 0; round < 2; ++round) {
        kept.attach(reinterpret_cast<uint8_t*>(small.data()), 7, 5, 7 * 4);
        draw(kept);
        const RgbaImage again = rasterize(draw, &kept);
        EXPECT_TRUE(again.pixels == fresh.pixels) << "round " << round;
    }
}

TEST(PixelRasterizerTest, ShapesItCannotDrawLeaveThePixelsAsTheyWere)
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double huge = 1e300;
    const CColor white(255, 255, 255, 255);
    const RgbaImage image = rasterize([&](PixelRasterizer& r) {
        r.fillPolygon(std::vector<CPoint>{{1, 1}, {20, 1}}, {0., white, 1., white});
        r.fillPolygon(std::vector<CPoint>{{1, 1}, {nan, 5}, {9, 30}}, {0., white, 1., white});
        r.fillPolygon(std::vector<CPoint>{{-huge, -huge}, {-huge, huge}, {-1, 0}}, {0., white, 1., white});
        r.strokePolyline(std::vector<CPoint>{{3, 3}, {nan, 9}}, Colours{white}, 1.);
        r.strokePolyline(std::vector<CPoint>{{3, 3}, {30, 9}}, Colours{white}, 0.);
        r.strokePolyline(std::vector<CPoint>{{3, 3}, {30, 9}}, Colours{}, 1.);
        r.strokePolyline(std::vector<CPoint>{{huge, 3}, {huge * 2., 9}}, Colours{white}, 1.);
    });
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            ASSERT_TRUE(probeIs(image, x, y, kBackground));
    // A shape far beyond the pixels that covers them all fills them all.
    const RgbaImage all = rasterize([&](PixelRasterizer& r) {
        r.fillPolygon(std::vector<CPoint>{{-huge, -huge}, {huge, -huge}, {0, huge}}, {0., white, 1., white});
    });
    EXPECT_TRUE(probeIs(all, 0, 0, white));
    EXPECT_TRUE(probeIs(all, 63, 47, white));
}

}  // namespace
