// The X/Y sample display, the spectrogram and the spectral filter display alone in a frame: the
// cursor's geometry, drag and drop boxes as recorded drawing and events; the spectrogram's
// analysis against numpy, its one-computation-per-burst worker, its handles and colours; the
// filter picture's values.
#include "tests/GUI/Views/LogListener.h"

#include "sdk/gui/dnd/CDropSource.h"
#include "sdk/gui/draw/CDrawContext.h"
#include "sdk/gui/testing/FrameHarness.h"
#include "sdk/gui/testing/RecordingDrawContext.h"
#include "source/DSP/Oscillators/SpectralFFT.h"
#include "source/GUI/Osc/SpectralFilterDisplay.h"
#include "source/GUI/Osc/SpectrogramColours.h"
#include "source/GUI/Osc/SpectrogramDisplay.h"
#include "source/GUI/Views/OverlaySpectrum.h"
#include "source/GUI/Views/VellControlBase.h"
#include "support/CommandOutput.h"
#include "support/ScratchDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <sstream>
#include <thread>
#include <tuple>

namespace spectrogram_views_test {

using namespace vgui;
using vgui::testing::DrawRecord;
using vgui::testing::FrameHarness;
using vgui::testing::RecordingDrawContext;
namespace fs = std::filesystem;

// Drawn ellipses are told apart by these two colours. Framed registers kModulator with the page
// under "ModulatorCColor"; kCursor is not registered by these tests, so it has to match the colour
// the view draws its cursor in.
constexpr CColor kCursor{255, 0, 0, 255};
constexpr CColor kModulator{10, 20, 30, 255};

// What the view tells its page: "begin", "end" and "x,y" of the cursor (or the drag value) at
// each value.
struct CursorLog : IControlListener
{
    std::vector<std::string> events;
    void valueChanged(CControl* control) override
    {
        // SpectrogramDisplay is logged through the same cast, so it must remain derived from
        // XYSampleDisplay.
        auto* view = dynamic_cast<XYSampleDisplay*>(control);
        char text[64];
        // The form of the text shows which kind of drag is running. A cursor drag logs both
        // coordinates, as in "0.600,0.750"; a marker or handle drag logs its target number and
        // value, as in "5:0.600".
        if (view->isCursorDragging())
            std::snprintf(text, sizeof(text), "%.3f,%.3f", view->getCursorX(), view->getCursorY());
        else
            std::snprintf(text, sizeof(text), "%d:%.3f", view->getDragTarget(), view->getDragValue());
        events.push_back(text);
    }
    void controlBeginEdit(CControl*) override { events.push_back("begin"); }
    void controlEndEdit(CControl*) override { events.push_back("end"); }
};

// The page passed to a view as its listener. Handing out the CursorLog as sub-controller is how
// the view's edits arrive in the event list the tests read.
struct Page : view_test::LogListener
{
    CursorLog cursor;
    IControlListener* getSubController() override { return &cursor; }
};

// Makes a sine of amplitude 0.5. It is returned in a shared_ptr because setSampleInfo() takes a
// shared owner together with the raw pointer to the data.
std::shared_ptr<std::vector<float>> sine(int32_t frames, double hz, double rate = 44100.0)
{
    auto data = std::make_shared<std::vector<float>>(static_cast<size_t>(frames));
    for (int32_t i = 0; i < frames; ++i)
        (*data)[static_cast<size_t>(i)] =
            static_cast<float>(0.5 * std::sin(2.0 * std::numbers::pi * hz * i / rate));
    return data;
}

// A 400 × 100 view at (10, 20) holding a sine.
template <class View>
struct Framed
{
    // The frame coordinates matter to many expected values below: x runs from 10 to 410 and y from
    // 20 to 120, so a position of 0.5 is x = 210 and a height of 0.5 is y = 70.
    Framed() : view(harness.add(new View(CRect(10, 20, 410, 120), &page, 7)))
    {
        page.colours["ModulatorCColor"] = kModulator;
        load(sine(44100, 1000.0));
    }
    void load(std::shared_ptr<std::vector<float>> data)
    {
        // The fixture keeps its own reference to the data beside the one passed to the view, so
        // the samples also stay alive for the test itself.
        samples = data;
        view->setSampleInfo({data, data->data(), nullptr, static_cast<int32_t>(data->size())}, "");
    }
    std::vector<std::string>& events() { return page.cursor.events; }

    // The order of these members counts. The view is created from the harness and the page, so
    // both must be declared before it, and on destruction the harness with its frame goes before
    // the page that the view still points to.
    Page page;
    FrameHarness harness{{500., 200.}};
    View* view;
    std::shared_ptr<std::vector<float>> samples;
};

// Adds the result of each comparison as 0 or 1, which counts the ellipses drawn in exactly this
// colour, alpha included.
size_t ellipsesOf(const RecordingDrawContext& context, const CColor& colour)
{
    size_t n = 0;
    for (const auto& r : context.recordsOf(DrawRecord::Op::Ellipse))
        n += r.color == colour;
    return n;
}

// --- XYSampleDisplay -----------------------------------------------------------------------------

TEST(XYSampleDisplay, WithBothAxesOffItIsASampleDisplay)
{
    Framed<XYSampleDisplay> f;
    f.view->setMarkersVisible(true);
    // The start marker and the cursor both stand at 0.5, so a press there could mean either. With
    // both axes off it must go to the marker, and no cursor may be drawn.
    f.view->setMarkers(0.5, 0.9, 0.6, 0.7);
    f.view->setCursor(0.5, 0.5);
    RecordingDrawContext context(CRect(0, 0, 500, 200));
    f.view->draw(&context);
    EXPECT_EQ(ellipsesOf(context, kCursor), 0u);
    // A press on the cursor's spot is the start marker's drag.
    const CPoint on = f.view->cursorPoint();
    f.harness.drag(on, on + CPoint(10, 0), 1);
    ASSERT_FALSE(f.events().empty());
    EXPECT_EQ(f.events().front(), "begin");
    EXPECT_EQ(f.events()[1].substr(0, 2), "0:") << "the start marker";
    EXPECT_FALSE(f.view->isCursorDragging());
}

TEST(XYSampleDisplay, DragsMoveTheCursorWithinTheSampleAndHoldADisabledAxisAtTheMiddle)
{
    struct Case
    {
        bool x, y;
        CPoint move;
        const char* value;
    };
    // 400 points show the whole sample: 40 points are 0.1; 100 points are the height.
    const Case cases[] = {
        {true, true, {40, -25}, "0.600,0.750"},  {true, false, {40, -25}, "0.600,0.500"},
        {false, true, {40, -25}, "0.500,0.750"}, {true, true, {-400, 80}, "0.000,0.000"},
        {true, true, {300, -90}, "1.000,1.000"},
    };
    for (const Case& c : cases) {
        Framed<XYSampleDisplay> f;
        f.view->setAxesEnabled(c.x, c.y);
        f.view->setCursor(0.5, 0.5);
        const CPoint from = f.view->cursorPoint();
        // From the middle, 40 points right give 0.5 + 40 / 400 = 0.6 and 25 up give 0.5 + 25 / 100
        // = 0.75. The last two cases overshoot: 300 points right would be 1.25 and 90 up 1.4, and
        // both stop at 1. A disabled axis stays at 0.5 whatever the movement.
        f.harness.drag(from, from + c.move, 1);
        ASSERT_GE(f.events().size(), 3u);
        EXPECT_EQ(f.events().front(), "begin");
        // The second entry from the end is the last value sent before "end", so intermediate
        // values do not matter. The size check above makes sure that a value exists between
        // "begin" and "end".
        EXPECT_EQ(f.events()[f.events().size() - 2], c.value) << c.x << c.y << " " << c.move.x;
        EXPECT_EQ(f.events().back(), "end");
        EXPECT_FALSE(f.view->isCursorDragging());
    }
}

TEST(XYSampleDisplay, TheHitZoneIsHalfOpenAndTheCursorMayLieOutsideTheZoomWindow)
{
    Framed<XYSampleDisplay> f;
    f.view->setAxesEnabled(true, true);
    f.view->setCursor(0.25, 0.5);
    const CPoint p = f.view->cursorPoint();
    // 10 + 0.25 * 400 = 110 across and 20 + 0.5 * 100 = 70 down.
    EXPECT_DOUBLE_EQ(p.x, 110.0);
    EXPECT_DOUBLE_EQ(p.y, 70.0);
    // The zone reaches from 8 points before the cursor, included, to 8 points after it, excluded.
    // It is thus 16 points wide and high, and 7.9 is still inside while 8 is not.
    EXPECT_TRUE(f.view->inHitZone(p - CPoint(8, 8)));
    EXPECT_FALSE(f.view->inHitZone(p + CPoint(8, 0)));
    EXPECT_FALSE(f.view->inHitZone(p + CPoint(0, 8)));
    EXPECT_TRUE(f.view->inHitZone(p + CPoint(7.9, 7.9)));
    // The window now starts at 0.5, after the cursor's 0.25. The point must come out beyond the
    // left edge and not be pulled back to it.
    f.view->setZoom(0.5, 0.25);
    EXPECT_LT(f.view->cursorPoint().x, 10.0) << "before the window: left of the view";
}

TEST(XYSampleDisplay, ModulationRangesDrawOnlyWhereTheyMove)
{
    Framed<XYSampleDisplay> f;
    f.view->setAxesEnabled(true, true);
    f.view->setCursor(0.5, 0.5);
    // X gets a range from 0.25 to 0.75, while the values for Y are all 0.3 and so span nothing.
    f.view->setModulation(0.25, 0.75, 0.5, 0.3, 0.3, 0.3);
    RecordingDrawContext context(CRect(0, 0, 500, 200));
    f.view->drawCursor(&context);
    const auto lines = context.recordsOf(DrawRecord::Op::Line);
    ASSERT_EQ(lines.size(), 1u) << "Y's range is empty: no line, no dot";
    // The ends of the range map to 10 + 0.25 * 400 = 110 and 10 + 0.75 * 400 = 310. The single
    // ellipse in the modulator's colour belongs to X as well.
    EXPECT_DOUBLE_EQ(lines[0].points[0].x, 110.0);
    EXPECT_DOUBLE_EQ(lines[0].points[1].x, 310.0);
    EXPECT_DOUBLE_EQ(lines[0].lineWidth, 11.0);
    EXPECT_EQ(ellipsesOf(context, kModulator), 1u);
    EXPECT_EQ(ellipsesOf(context, kCursor), 1u);
}

// A modulation source dragged over a view: enter, moves, and the drop or leave.
struct SourceDrag
{
    // Packs the source number with the same encoding the drop side reads, as binary data. The
    // package carries a copy-independent reference, so one SourceDrag can serve a whole sequence
    // of events.
    explicit SourceDrag(int32_t source)
    {
        const auto bytes = ModSourceDragInfo::encode(source);
        package =
            makeOwned<CDropSource>(bytes.data(), static_cast<uint32_t>(bytes.size()), IDataPackage::kBinary);
    }
    // The event holds a plain pointer to the package, so the SourceDrag has to outlive the events
    // made from it.
    DragEventData at(const CPoint& p) { return {package.get(), p, {}}; }
    SharedPointer<CDropSource> package;
};

TEST(XYSampleDisplay, DropBoxesAreLaidOutBesideTheCursorAndKeptInTheView)
{
    // An empty xyBox means that no box for both axes is offered, which happens when
    // canAssignBothAxes refuses the source.
    struct Case
    {
        double x, y;
        bool bothAccepted;
        CRect xBox, yBox, xyBox;
    };
    // The view and its display rectangle span x 10..410 and y 20..120.
    const Case cases[] = {
        // Room around: X to the left, Y below, XY on the cursor at (210, 70).
        {0.5, 0.5, true, {184, 62, 200, 78}, {202, 80, 218, 96}, {202, 62, 218, 78}},
        // 5 px from the left edge: X to the right, Y kept inside. The source is refused for both.
        {5.0 / 400.0, 0.5, false, {25, 62, 41, 78}, {10, 80, 26, 96}, {}},
        // 5 px above the bottom: Y above, X kept inside, XY on the cursor as it is.
        {0.5, 0.05, true, {184, 104, 200, 120}, {202, 89, 218, 105}, {202, 107, 218, 123}},
    };
    for (const Case& c : cases) {
        Framed<XYSampleDisplay> f;
        f.view->setAxesEnabled(true, true);
        f.view->setBoxesOffered(true, true);
        f.view->canAssignBothAxes = [&c](int32_t) { return c.bothAccepted; };
        f.view->setCursor(c.x, c.y);
        // Boxes are 16 points square with a gap of 10 to the cursor. At (210, 70) the X box ends
        // at 200 and the Y box starts at 80. At (15, 70) an X box on the left would begin at -11,
        // so it goes to the right at 25, and the Y box is pushed from 7 to 10. At (210, 115) a Y
        // box below would start at 125, so it goes above at 89, and the X box moves up from 107 to
        // 104.
        const CPoint p = f.view->cursorPoint();
        SourceDrag drag(6);
        // Entering far from the cursor shows that the boxes come from the move onto it and not
        // from the entry.
        f.view->dragEnter(drag.at(CPoint(400, 25)));
        EXPECT_EQ(f.view->dragMove(drag.at(p)), DragOperation::None) << "on the cursor: the boxes appear";
        EXPECT_EQ(f.view->getXBox(), c.xBox) << c.x << "," << c.y;
        EXPECT_EQ(f.view->getYBox(), c.yBox) << c.x << "," << c.y;
        EXPECT_EQ(f.view->getXYBox(), c.xyBox) << c.x << "," << c.y;
        f.view->dragLeave(drag.at(CPoint(0, 0)));
        // Leaving clears the rectangles, so no stale box can be hit by a later drag.
        EXPECT_TRUE(f.view->getXBox().isEmpty() && f.view->getYBox().isEmpty());
    }
}

TEST(XYSampleDisplay, ADropOnABoxTellsThePageWhichAxisAndLeavingTheKeepAreaHidesThem)
{
    struct Probe : Page
    {
        XYSampleDisplay* view = nullptr;
        std::vector<int32_t> boxes;
        bool onDrop(CView*, DragEventData) override
        {
            // The hovered box has to be read inside the callback. After drop() returns it is back
            // to kBoxNone, as the test checks further down.
            boxes.push_back(view->getHoveredDropBox());
            return true;
        }
    };
    Probe probe;
    FrameHarness harness{{500., 200.}};
    auto data = sine(44100, 1000.0);
    auto* view = harness.add(new XYSampleDisplay(CRect(10, 20, 410, 120), &probe, 8));
    // The view needs the probe as its listener and the probe needs the view, so the pointer is
    // filled in after the view has been created.
    probe.view = view;
    view->setSampleInfo({data, data->data(), nullptr, static_cast<int32_t>(data->size())}, "");
    view->setAxesEnabled(true, true);
    view->setBoxesOffered(true, true);
    // Accepts source 39 alone for both axes, so source 6 in the same test shows the layout without
    // the XY box.
    view->canAssignBothAxes = [](int32_t source) { return source == 39; };
    view->setCursor(0.5, 0.5);
    const CPoint p = view->cursorPoint();
    // The offsets hit the centres of the boxes around the cursor at (210, 70): no offset is the XY
    // box, 18 to the left is x = 192 in the X box from 184 to 200, and 18 down is y = 88 in the Y
    // box from 80 to 96.
    for (auto [source, offset, box] : {std::tuple{39, CPoint(0, 0), XYSampleDisplay::kBoxXY},
                                       std::tuple{39, CPoint(-18, 0), XYSampleDisplay::kBoxX},
                                       std::tuple{6, CPoint(0, 18), XYSampleDisplay::kBoxY}}) {
        SourceDrag drag(source);
        view->dragEnter(drag.at(CPoint(400, 25)));
        // A move near the cursor must come first to bring up the boxes; the following move then
        // lands on one of them and is answered with Copy.
        view->dragMove(drag.at(p + CPoint(3, 3)));
        EXPECT_EQ(view->dragMove(drag.at(p + offset)), DragOperation::Copy);
        EXPECT_TRUE(view->drop(drag.at(p + offset)));
        EXPECT_EQ(probe.boxes.back(), box);
        EXPECT_EQ(view->getHoveredDropBox(), XYSampleDisplay::kBoxNone);
    }
    // Source 6 is refused for both axes: no XY box, the cursor's spot is no box.
    SourceDrag drag(6);
    view->dragEnter(drag.at(CPoint(400, 25)));
    view->dragMove(drag.at(p));
    EXPECT_TRUE(view->getXYBox().isEmpty());
    EXPECT_FALSE(view->getXBox().isEmpty());
    // 60 points from the cursor is further out than any of the boxes, so they are withdrawn even
    // though the drag is still over the view.
    view->dragMove(drag.at(p + CPoint(60, 0)));
    EXPECT_TRUE(view->getXBox().isEmpty()) << "outside the keep area the boxes go";
    view->dragLeave(drag.at(CPoint(0, 0)));
}

// --- Colours -------------------------------------------------------------------------------------

TEST(SpectrogramColours, HSVRoundTripsAndHuesOfEverySector)
{
    // Hue is in degrees from 0 up to but not including 360, saturation runs from 0 to 1, and value
    // stays on the byte scale from 0 to 255.
    struct Case
    {
        CColor colour;
        double hue, saturation, value;
    };
    const Case cases[] = {
        {{255, 0, 0, 255}, 0.0, 1.0, 255.0},
        {{255, 255, 0, 255}, 60.0, 1.0, 255.0},
        {{0, 255, 0, 255}, 120.0, 1.0, 255.0},
        {{0, 255, 255, 255}, 180.0, 1.0, 255.0},
        {{0, 0, 255, 255}, 240.0, 1.0, 255.0},
        {{255, 0, 255, 255}, 300.0, 1.0, 255.0},
        {{0, 0, 0, 0}, 0.0, 0.0, 0.0},
        {{128, 128, 128, 7}, 0.0, 0.0, 128.0},
        // Red largest, blue above green: the hue wraps into [300, 360).
        {{255, 0, 128, 255}, 60.0 * (6.0 - 128.0 / 255.0), 1.0, 255.0},
    };
    // Black and grey have no hue, and black has no saturation either; both come out as 0 instead
    // of a division by zero. In the wrapping case the raw hue is -60 * 128 / 255 = -30.1, which
    // becomes 329.9.
    for (const Case& c : cases) {
        const HSVColour hsv = toHSV(c.colour);
        EXPECT_NEAR(hsv.hue, c.hue, 1e-9)
            << int(c.colour.red) << "," << int(c.colour.green) << "," << int(c.colour.blue);
        EXPECT_GE(hsv.hue, 0.0);
        EXPECT_LT(hsv.hue, 360.0);
        EXPECT_NEAR(hsv.saturation, c.saturation, 1e-9);
        EXPECT_DOUBLE_EQ(hsv.value, c.value);
        const CColor back = fromHSV(hsv);
        // One step of difference is allowed for rounding in the colour channels. Alpha takes no
        // part in the conversion and must come back exactly.
        EXPECT_NEAR(back.red, c.colour.red, 1);
        EXPECT_NEAR(back.green, c.colour.green, 1);
        EXPECT_NEAR(back.blue, c.colour.blue, 1);
        EXPECT_EQ(back.alpha, c.colour.alpha);
    }
    // Hue straight across the numbers: red (0) to blue (240) passes green at the middle.
    const CColor middle = interpolateHSV({255, 0, 0, 0}, {0, 0, 255, 255}, 0.5);
    // Hue 120, halfway between 0 and 240, is pure green. Alpha is interpolated linearly, and 127.5
    // is cut to 127.
    EXPECT_EQ(middle.green, 255);
    EXPECT_EQ(middle.alpha, 127);
}

TEST(SpectrogramColours, LevelsPickTheirColoursAndBlendExactly)
{
    const CColor a{0, 0, 255, 255}, b{0, 255, 0, 255}, c{255, 0, 0, 255};
    // The level runs against the power: 2048 and above give 0, and no power at all gives 1. Each
    // factor of ten below 2048 adds 0.1388889, so a thousandth gives about 0.4167, and the level
    // reaches 1 after 7.2 decades.
    EXPECT_DOUBLE_EQ(spectrogramLevel(2048.0), 0.0);
    EXPECT_DOUBLE_EQ(spectrogramLevel(1.0e9), 0.0);
    EXPECT_DOUBLE_EQ(spectrogramLevel(0.0), 1.0);
    EXPECT_NEAR(spectrogramLevel(2048.0 * 1.0e-3), 3.0 * 0.1388889, 1e-9);
    // The colour arguments follow the level downwards: a is for silence, b for the middle and c
    // for the loudest.
    EXPECT_EQ(spectrogramColour(1.0, a, b, c), a);
    EXPECT_EQ(spectrogramColour(0.5, a, b, c), b);
    EXPECT_EQ(spectrogramColour(0.0, a, b, c), c);

    // Bytes blue, green, red, alpha.
    const int32_t bgra[4] = {0, 1, 2, 3};
    struct Case
    {
        std::array<uint8_t, 4> before;
        CColor colour;
        std::array<uint8_t, 4> after;
    };
    const Case cases[] = {
        {{0, 0, 0, 0}, {255, 255, 255, 255}, {254, 254, 254, 255}},
        {{200, 100, 50, 255},
         {10, 20, 30, 128},
         {(200 * 127 >> 8) + (30 * 128 >> 8), (100 * 127 >> 8) + (20 * 128 >> 8),
          (50 * 127 >> 8) + (10 * 128 >> 8), (255 * 127 >> 8) + 128}},
        {{255, 255, 255, 255}, {255, 255, 255, 255}, {254, 254, 254, 255}},
        {{9, 9, 9, 9}, {255, 0, 0, 0}, {8, 8, 8, 8}},
    };
    // Each channel is (old * (255 - alpha) >> 8) + (new * alpha >> 8), with both shifts rounding
    // down. For blue in the second case that is 99 + 15 = 114. White at full alpha therefore gives
    // 254, and a colour with alpha 0 still lowers a 9 to 8. The alpha byte adds the new alpha
    // unscaled.
    for (const Case& k : cases) {
        std::array<uint8_t, 4> pixel = k.before;
        blendSpectrogramPixel(pixel.data(), bgra, k.colour);
        EXPECT_EQ(pixel, k.after);
    }
}

// --- Analysis ------------------------------------------------------------------------------------

// The spectrum of one frame with warps off and no filter, and numpy's power spectrum of the same
// windowed frame at the half-bin frequencies.
TEST(OverlaySpectrum, APlainFrameIsItsPowerSpectrum)
{
    // 12000 samples are enough for a whole frame from 3000 to 7095, so no part of it lies outside
    // the sample.
    const auto data = sine(12000, 1000.0);
    OverlaySpectrumScratch scratch;
    OverlaySpectrumSettings settings;
    std::vector<float> out(SpectralFFT::kBins);
    const int64_t start = 3000;
    computeOverlaySpectrum(out.data(), start, data->data(), static_cast<int64_t>(data->size()), scratch,
                           settings);
    const auto peak = std::max_element(out.begin(), out.end()) - out.begin();
    // 1000 Hz is 1000 * 4096 / 44100 = 92.88 bins. Bin k stands for the frequency k + 0.5, so half
    // a bin is taken off and the peak is expected near 92.4.
    EXPECT_NEAR(static_cast<double>(peak), 1000.0 * 4096.0 / 44100.0 - 0.5, 1.0);

    const fs::path folder = testsupport::scratchDir("norva_overlay_spectrum_");
    fs::create_directories(folder);
    {
        // Nine significant digits carry a float through text without loss. The block around the
        // stream closes the file before Python reads it.
        std::ofstream frame(folder / "frame.txt");
        frame.precision(9);
        const float* window = SpectralTables::instance().kaiser;
        for (int32_t k = 0; k < SpectralFFT::kSize; ++k)
            frame << (*data)[static_cast<size_t>(start + k)] * window[k] << '\n';
    }
    // Multiplying by exp(-i * pi * k / 4096) before the transform shifts the result by half a bin,
    // which makes numpy's plain FFT comparable with the half-bin frequencies. The first 2048
    // values are the positive frequencies.
    const std::string script = "import numpy as n, sys\n"
                               "x = n.loadtxt(sys.argv[1], dtype=n.float64)\n"
                               "k = n.arange(4096)\n"
                               "s = n.fft.fft(x * n.exp(-1j * n.pi * k / 4096))[:2048]\n"
                               "p = (s.real ** 2 + s.imag ** 2)\n"
                               "print(' '.join(repr(float(v)) for v in p))\n";
    {
        std::ofstream(folder / "power.py") << script;
    }
    const std::string text =
        testsupport::commandOutput("/usr/bin/python3 '" + (folder / "power.py").string() + "' '" +
                                   (folder / "frame.txt").string() + "'");
    std::istringstream values(text);
    std::vector<double> reference;
    for (double v; values >> v;)
        reference.push_back(v);
    fs::remove_all(folder);
    // If Python or numpy fails, the number of values is wrong and the start of the output is shown
    // as the reason.
    ASSERT_EQ(reference.size(), 2048u) << text.substr(0, 200);
    const double top = *std::max_element(reference.begin(), reference.end());
    // Both sides are divided by the same reference peak, so a wrong overall scale fails as well as
    // a wrong shape. The tolerance is a thousandth of that peak.
    for (size_t k = 0; k < reference.size(); ++k)
        ASSERT_NEAR(out[k] / top, reference[k] / top, 1e-3) << "bin " << k;
}

TEST(OverlaySpectrum, FramesOutsideTheSampleAndEmptySamplesAreSilence)
{
    OverlaySpectrumScratch scratch;
    OverlaySpectrumSettings settings;
    // Two warps are switched on so that silence is also checked on the way through them. The
    // output starts filled with 1, which shows that the zeros are really written.
    settings.warpMode = {spectral::kSpectralShift, spectral::kMirror};
    settings.warpAmount = {0.7f, 0.3f};
    std::vector<float> out(SpectralFFT::kBins, 1.0f);
    computeOverlaySpectrum(out.data(), 0, nullptr, 0, scratch, settings);
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](float v) { return v == 0.0f; }));
    const std::vector<float> one{1.0f};
    // The frame starts 2048 before the sample, so the one existing sample falls at index 2048, the
    // middle of the frame, and everything around it counts as zero.
    computeOverlaySpectrum(out.data(), -2048, one.data(), 1, scratch, settings);
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](float v) { return std::isfinite(v) && v >= 0.0f; }));
    // Limits above each other silence everything.
    settings = {};
    // The settings were reset just above, so the silence here comes from the limits alone and not
    // from the warps.
    settings.loBin = 1500;
    settings.hiBin = 100;
    const auto data = sine(8192, 1000.0);
    computeOverlaySpectrum(out.data(), 0, data->data(), 8192, scratch, settings);
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](float v) { return v == 0.0f; }));
}

// --- SpectrogramDisplay --------------------------------------------------------------------------

// Ticks until the computation in flight has arrived.
void settle(SpectrogramDisplay* view)
{
    // Gives up after 20000 rounds of at least 1 ms, so a worker that does not finish leads to a
    // failed check in the test and not to a hang.
    for (int32_t i = 0; i < 20000 && (view->isComputing() || view->needsUpdate()); ++i) {
        // This call both takes in a finished result and starts the next computation if something
        // has changed, which is why the loop has to keep calling it and cannot just wait.
        view->updateEnergies();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    view->updateEnergies();
}

TEST(SpectrogramDisplay, ASinesColumnPeaksAtItsBinsRow)
{
    Framed<SpectrogramDisplay> f;
    // A grey ramp in which silence is black and the loudest level white, so the brightest pixel of
    // a column marks its strongest bin.
    f.page.colours["_SpectrogramA"] = CColor(0, 0, 0, 255);
    f.page.colours["_SpectrogramB"] = CColor(128, 128, 128, 255);
    f.page.colours["_SpectrogramC"] = CColor(255, 255, 255, 255);
    // Even a null table has to be set once. Until then updateEnergies() starts nothing, and
    // settle() would wait in vain.
    f.view->setFilterTable(nullptr);
    settle(f.view);
    const int32_t columns = f.view->imageColumns();
    // The plot is 92.5 % of the width, 370 points, and 2 are taken off, which leaves 368 columns.
    ASSERT_EQ(columns, static_cast<int32_t>(std::ceil(0.925f * 400.f - 2.f)));
    ASSERT_EQ(f.view->energyColumns(), columns);
    const std::vector<float> column = f.view->energyColumn(columns / 2);
    const auto bin = std::max_element(column.begin(), column.end()) - column.begin();
    EXPECT_NEAR(static_cast<double>(bin), 1000.0 * 4096.0 / 44100.0 - 0.5, 1.0);

    // Drawn: the brightest row of the middle column shows that bin.
    auto bitmap =
        renderBitmapOffscreen(CPoint(400, 100), 1.0, [&](CDrawContext& c) { f.view->drawWaveform(&c); });
    ASSERT_TRUE(bitmap);
    auto access = CBitmapPixelAccess::create(bitmap.get());
    ASSERT_TRUE(access);
    int32_t brightest = -1, level = -1;
    for (uint32_t y = 0; y < 100; ++y) {
        access->setPosition(static_cast<uint32_t>(columns / 2), y);
        CColor colour;
        access->getColor(colour);
        if (colour.red > level) {
            level = colour.red;
            brightest = static_cast<int32_t>(y);
        }
    }
    const double row = 100 - 1 - brightest;  // counted from the bottom
    // Rows are spaced logarithmically: row 0 is at bin 0.93, and row 100 would be at 0.9287982 *
    // e^7.698483, about 2048. Bin 92 falls near row 60. One row is a step of 0.077 in the
    // logarithm, so the tolerance of 0.08 allows an error of about one row.
    const double shown = 0.9287982 * std::exp(row * 7.698483 / 100.0);
    EXPECT_NEAR(std::log(shown), std::log(static_cast<double>(bin)), 0.08) << "row " << row;
}

TEST(SpectrogramDisplay, ChangesDuringAComputationLeadToExactlyOneMore)
{
    Framed<SpectrogramDisplay> f;
    EXPECT_FALSE(f.view->isComputing());
    f.view->updateEnergies();
    EXPECT_FALSE(f.view->isComputing()) << "no filter table yet: nothing starts";
    f.view->setFilterTable(nullptr);
    f.view->updateEnergies();
    // The worker may already be done by the time of this check, so either a running computation or
    // finished columns are accepted.
    ASSERT_TRUE(f.view->isComputing() || f.view->energyColumns() > 0);
    // Each change is followed by an update call while the first computation may still be running;
    // the calls must leave a note that something changed and not queue up three jobs.
    for (double start : {0.1, 0.2, 0.3}) {
        f.view->setZoom(start, 0.5);
        f.view->updateEnergies();
    }
    // However many changes came meanwhile, one computation follows the running one.
    settle(f.view);
    EXPECT_FALSE(f.view->needsUpdate());
    EXPECT_FALSE(f.view->isComputing());
    f.view->updateEnergies();
    EXPECT_FALSE(f.view->isComputing()) << "nothing changed since";

    // A width change leaves the old columns unused until they are computed anew.
    f.view->setViewSize(CRect(10, 20, 310, 120));
    EXPECT_NE(f.view->energyColumns(), f.view->imageColumns());
    RecordingDrawContext context(CRect(0, 0, 500, 200));
    f.view->drawWaveform(&context);
    // Columns of the old width would not line up with the new plot, so no bitmap may be drawn
    // until settle() has fetched matching ones.
    EXPECT_TRUE(context.recordsOf(DrawRecord::Op::Bitmap).empty());
    settle(f.view);
    EXPECT_EQ(f.view->energyColumns(), f.view->imageColumns());
}

TEST(SpectrogramDisplay, ClosingDuringAComputationWaitsForIt)
{
    // The long sample, about nine seconds, gives the worker enough to do that it is likely to be
    // still running when the view is removed.
    auto data = sine(400000, 440.0);
    FrameHarness harness{{500., 200.}};
    Page page;
    auto* view = harness.add(new SpectrogramDisplay(CRect(0, 0, 400, 100), &page, 1));
    view->setSampleInfo({data, data->data(), nullptr, static_cast<int32_t>(data->size())}, "");
    view->setFilterTable(nullptr);
    view->updateEnergies();
    harness.frame().removeView(view, true);  // must not return before the worker let go
    // Reaching this point is the result: the removal has returned without a deadlock and without a
    // crash in the worker.
    SUCCEED();
}

TEST(SpectrogramDisplay, HandlesDragWithinEachOtherAndAltMovesBothAsTwoGestures)
{
    Framed<SpectrogramDisplay> f;
    f.view->setAxesEnabled(true, false);
    OverlaySpectrumSettings settings;
    settings.loBin = 10;
    settings.hiBin = 1000;
    // The handles' places come from the bins set here, while the values a drag starts from and is
    // limited by come from setFreqValues() below. The two are independent in this test.
    f.view->setSettings(settings);
    f.view->setFreqValues(0.2, 0.6);
    const CRect low = f.view->getMarkerRect(SpectrogramDisplay::kLowMarker, false);
    const CRect high = f.view->getMarkerRect(SpectrogramDisplay::kHighMarker, false);
    // The handle column starts at 10 + 370 = 380, and the handles keep 4 points of distance on
    // both sides, so they span 384 to 406.
    EXPECT_DOUBLE_EQ(low.left, 10 + 0.925 * 400 + 4);
    EXPECT_DOUBLE_EQ(low.right, 410 - 4);
    EXPECT_DOUBLE_EQ(low.getHeight(), 12.0);
    EXPECT_LT(high.top, low.top) << "higher frequencies higher up";
    EXPECT_EQ(f.view->hitTest(low.getCenter(), false), SpectrogramDisplay::kLowMarker);
    EXPECT_EQ(f.view->hitTest(high.getCenter(), false), SpectrogramDisplay::kHighMarker);

    // Pulling the low handle far up stops at the high one's value.
    f.harness.drag(low.getCenter(), low.getCenter() - CPoint(0, 90), 3);
    ASSERT_GE(f.events().size(), 3u);
    EXPECT_EQ(f.events().front(), "begin");
    EXPECT_EQ(f.events()[f.events().size() - 2], "5:0.600");
    EXPECT_EQ(f.events().back(), "end");

    // With Alt the high handle follows as its own gesture.
    f.events().clear();
    // The log passes nothing back to the view, so the low value is again 0.2 and not the 0.6 of
    // the drag before.
    f.harness.mouseDown(low.getCenter());
    f.harness.mouseMove(low.getCenter() + CPoint(0, 10), ModifierKey::Alt);
    f.harness.mouseUp(low.getCenter() + CPoint(0, 10), ModifierKey::Alt);
    // The press itself reports 0.200. The move of 10 points down lowers both values by 0.1, and
    // the high handle's gesture opens only then, inside the low handle's, with the two ends coming
    // at the release.
    const std::vector<std::string> expected{"begin", "5:0.200", "5:0.100", "begin", "6:0.500", "end", "end"};
    EXPECT_EQ(f.events(), expected);

    // A press in the handle column between the handles does nothing at all.
    f.events().clear();
    const CPoint between((low.left + low.right) / 2, (high.bottom + low.top) / 2);
    // Confirms that the point really misses both handles, as otherwise the silence checked below
    // would prove nothing.
    ASSERT_EQ(f.view->handleAt(between), SampleDisplay::kNoTarget);
    f.harness.drag(between, between + CPoint(0, 20), 2);
    EXPECT_TRUE(f.events().empty());
}

TEST(SpectrogramDisplay, AModSourceOverAHandleHighlightsItAndIsCopied)
{
    Framed<SpectrogramDisplay> f;
    f.page.colours["_SpectrogramFreqMarkersOver"] = CColor(1, 2, 3, 255);
    f.view->setMarkersVisible(true);
    OverlaySpectrumSettings settings;
    settings.loBin = 10;
    settings.hiBin = 1000;
    f.view->setSettings(settings);
    const CRect high = f.view->getMarkerRect(SpectrogramDisplay::kHighMarker, false);
    SourceDrag drag(7);
    // Unlike the cursor's boxes, a handle is a target from the start: entering directly on it is
    // already answered with Copy.
    EXPECT_EQ(f.view->dragEnter(drag.at(high.getCenter())), DragOperation::Copy);
    EXPECT_EQ(f.view->getMarkerDropTarget(), SpectrogramDisplay::kHighMarker);
    RecordingDrawContext context(CRect(0, 0, 500, 200));
    f.view->draw(&context);
    bool hot = false;
    // The highlight colour is registered for this test alone, so a rectangle in it can only come
    // from the handle under the drag.
    for (const auto& r : context.recordsOf(DrawRecord::Op::Rect))
        hot = hot || r.color == CColor(1, 2, 3, 255);
    EXPECT_TRUE(hot);
    f.view->dragMove(drag.at(CPoint(100, 60)));
    // Moving off the handle must drop the target while the drag is still over the view, not just
    // when it leaves.
    EXPECT_EQ(f.view->getMarkerDropTarget(), SampleDisplay::kNoTarget);
    f.view->dragLeave(drag.at(CPoint(0, 0)));
}

TEST(SpectrogramDisplay, WithoutFramesNothingOfItIsDrawn)
{
    // Zero frames and one frame are the lengths where dividing by the frame count, or by the count
    // less one, would give infinite or undefined coordinates.
    for (int32_t frames : {0, 1}) {
        Framed<SpectrogramDisplay> f;
        f.load(std::make_shared<std::vector<float>>(static_cast<size_t>(frames), 0.25f));
        f.view->setShowWaveformStrip(true);
        f.view->setFilterTable(nullptr);
        settle(f.view);
        RecordingDrawContext context(CRect(0, 0, 500, 200));
        f.view->drawWaveform(&context);
        f.view->draw(&context);
        if (frames == 0) {
            EXPECT_TRUE(context.recordsOf(DrawRecord::Op::Path).empty());
            // The point lies in the handle column, so without a sample the handles must not be
            // there to grab either.
            EXPECT_EQ(f.view->hitTest(CPoint(390, 50), false), SampleDisplay::kNoTarget);
        }
        // One frame draws finite shapes only.
        for (const auto& r : context.getRecords())
            for (const CPoint& point : r.points)
                EXPECT_TRUE(std::isfinite(point.x) && std::isfinite(point.y));
    }
    // A view 1 point wide has no columns.
    Framed<SpectrogramDisplay> narrow;
    // 92.5 % of one point less 2 is negative; the column count has to come out as 0 and the
    // computation must cope with that.
    narrow.view->setViewSize(CRect(10, 20, 11, 120));
    narrow.view->setFilterTable(nullptr);
    settle(narrow.view);
    EXPECT_EQ(narrow.view->imageColumns(), 0);
}

// --- SpectralFilterDisplay -----------------------------------------------------------------------

TEST(SpectralFilterDisplay, WetShiftAndTableValues)
{
    LFOCurveData ramp;
    ramp.resetToLinear();
    Page page;
    // The width of 102 leaves 100 points inside a border of 1 on each side, the number the drawing
    // check at the end relies on.
    SpectralFilterDisplay view(CRect(0, 0, 102, 50), &page, &ramp);
    // 0.5 is the shift that moves nothing, so the values taken here serve as the reference for the
    // shifted ones.
    view.setShift(0.5);
    bool inactive = true;
    const std::vector<float> plain = view.values(100, inactive);
    ASSERT_EQ(plain.size(), 100u);
    EXPECT_FALSE(inactive);

    view.setWetDry(0.0);
    const std::vector<float> dry = view.values(100, inactive);
    EXPECT_TRUE(inactive);
    // With wet at 0 the filter has no effect, which shows as 0.5 everywhere, whatever the curve,
    // and as the inactive flag.
    EXPECT_TRUE(std::all_of(dry.begin(), dry.end(), [](float v) { return v == 0.5f; }));

    view.setWetDry(1.0);
    struct Case
    {
        double shift;
        int32_t moved;  // value i shows plain value i - moved
    };
    for (const Case& c : {Case{0.5, 0}, Case{1.0, 50}, Case{0.0, -50}}) {
        view.setShift(c.shift);
        const std::vector<float> v = view.values(100, inactive);
        for (int32_t i = 0; i < 100; ++i) {
            // The shift moves the picture by (shift - 0.5) * 100 values, and the ends are held. At
            // shift 1.0 value 70 shows plain value 20 and value 10 shows plain value 0; at shift
            // 0.0 value 60 would need 110 and gets 99.
            const int32_t from = std::clamp(i - c.moved, 0, 99);
            ASSERT_EQ(v[static_cast<size_t>(i)], plain[static_cast<size_t>(from)]) << c.shift << " at " << i;
        }
    }

    // A table frame is never inactive, even when flat; below two samples nothing is drawn.
    view.setDrawCurve(false);
    // All values are 0.5, the same picture as a dry curve, so the flag checked below can only
    // depend on the table being in use.
    std::vector<float> flat(2048, 0.5f);
    view.setTableFrame(flat.data());
    view.values(100, inactive);
    EXPECT_FALSE(inactive);
    EXPECT_TRUE(view.values(1, inactive).empty());
    EXPECT_TRUE(view.values(0, inactive).empty());

    // At a scale factor of 2 the line has twice the samples: its last one lies at (N - 1) / N of
    // the inner width (100 points).
    view.setDrawCurve(true);
    for (double scale : {1.0, 2.0}) {
        RecordingDrawContext context(CRect(0, 0, 200, 100), scale);
        view.draw(&context);
        const auto paths = context.recordsOf(DrawRecord::Op::Path);
        ASSERT_FALSE(paths.empty());
        const double n = 100.0 * scale;
        // At scale 1 the last of 100 samples lies at 1 + 99 = 100; at scale 2 the last of 200 lies
        // at 1 + 99.5 = 100.5.
        EXPECT_NEAR(paths.back().rect.right, 1.0 + (n - 1.0) / n * 100.0, 1e-6) << scale;
    }
}

}  // namespace spectrogram_views_test
