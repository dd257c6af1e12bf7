// The envelope display and the two LFO graphs drawn together against a stored golden image: four
// envelopes with the grid, modulation ranges and play markers; a Lorenz trail after its first
// 44,100 steps; sample and hold with hard steps and with glides.
#include "tests/GUI/Views/LogListener.h"

#include "sdk/gui/draw/CDrawContext.h"
#include "sdk/gui/testing/ImageComparison.h"
#include "source/GUI/Views/EnvelopeDisplay.h"
#include "source/GUI/Views/ModulationGraphs.h"

#include <gtest/gtest.h>

namespace modulation_gallery_test {

using namespace vgui;

// The views are built without a frame, given fixed colours and states, and drawn one after another
// into a single offscreen context. Its pixels are first checked by region, so that a view which
// drew nothing is reported by itself, and then compared as a whole with the stored image. Sizes,
// states and colours all feed that image, so changing one of them calls for a new golden file.
constexpr CColor kBackdrop{24, 26, 30, 255};

SharedPointer<CBitmap> filled(const CPoint& size, const CColor& colour)
{
    return renderBitmapOffscreen(size, 2., [&](CDrawContext& context) {
        context.setFillColor(colour);
        context.drawRect(CRect(CPoint(), size), kDrawFilled);
    });
}

SharedPointer<CBitmap> marker(const CColor& colour)
{
    auto bitmap = renderBitmapOffscreen({17., 17.}, 2., [&](CDrawContext& context) {
        context.setDrawMode(kAntiAliasing);
        context.setFillColor(colour);
        // A circle 9 across in the middle of the 17 by 17 bitmap: 4 + 9 + 4 = 17. The margin is
        // left undrawn.
        context.drawEllipse(CRect(4, 4, 13, 13), kDrawFilled);
    });
    return bitmap;
}

void styleEnvelope(EnvelopeDisplay& d)
{
    // Setting these colours here keeps the picture independent of the display's defaults for them.
    // The entries with an alpha below 255 blend with whatever was drawn beneath them.
    const std::pair<EnvelopeDisplay::Colour, CColor> colours[] = {
        {EnvelopeDisplay::kBasicFontColor, {200, 200, 200, 255}},
        {EnvelopeDisplay::kBgColorG1, {20, 60, 90, 255}},
        {EnvelopeDisplay::kBgColorG2, {60, 150, 210, 255}},
        {EnvelopeDisplay::kBgLinesBright, {70, 74, 80, 255}},
        {EnvelopeDisplay::kBgLinesDark, {44, 47, 52, 255}},
        {EnvelopeDisplay::kGreenColor, {80, 220, 90, 255}},
        {EnvelopeDisplay::kInactiveBorderColor, {110, 110, 120, 255}},
        {EnvelopeDisplay::kInactiveFillColorsA, {40, 40, 48, 160}},
        {EnvelopeDisplay::kInactiveFillColorsB, {80, 80, 96, 160}},
        {EnvelopeDisplay::kLfoBgLinesBright, {230, 230, 230, 255}},
        {EnvelopeDisplay::kLfoLineColor, {120, 200, 255, 255}},
        {EnvelopeDisplay::kLfoPointHoverBorderFill, {255, 255, 255, 70}},
        {EnvelopeDisplay::kLfoPointsFillColor, {255, 190, 60, 255}},
        {EnvelopeDisplay::kModulatorColor, {240, 80, 160, 255}},
    };
    for (const auto& [which, colour] : colours)
        d.setColour(which, colour);
}

}  // namespace modulation_gallery_test

using namespace modulation_gallery_test;

TEST(ModulationGallery, EnvelopesAndLFOGraphsDrawAsTheGoldenImageShows)
{
    // Declared first so that it outlives the views, which are all given a plain pointer to it.
    view_test::LogListener page;
    page.colours["LFOLineColor"] = CColor(255, 176, 46, 255);

    auto envelope = owned(new EnvelopeDisplay(CRect(10, 10, 310, 130), &page, 1));
    styleEnvelope(*envelope);
    auto background = filled({300., 120.}, kBackdrop);
    envelope->setBackground(background.get());
    auto font = makeOwned<CFontDesc>("DejaVu Sans", 8.);
    envelope->setFontB(font.get());
    auto selectedMarker = marker({255, 255, 255, 255});
    auto otherMarker = marker({150, 150, 150, 255});
    envelope->setCursorBitmap(0, selectedMarker.get());
    envelope->setCursorBitmap(1, otherMarker.get());
    // Row e belongs to envelope e. Row 1 is read again below for the selected envelope's node
    // values.
    const double layouts[4][11] = {
        {0., 0.3, 0.2, 1.0, 0.6, 1.5, 0., 0.5, 0.5, 0.5, 120.},
        {0.2, 0.8, 0.3, 1.2, 0.5, 2.0, 0.3, 0.25, 0.8, 0.7, 120.},
        {0., 0.05, 0., 0.4, 0., 0.3, 0., 0.5, 0.9, 0.9, 120.},
        {0., 2.5, 0.5, 0.5, 0.8, 1.5, 0., 0.7, 0.3, 0.3, 120.},
    };
    for (int e = 0; e < 4; ++e)
        envelope->updateNodePositions(e, layouts[e]);
    envelope->shownEnvelopes = {true, true, true, true};
    envelope->selectedEnvelope = 1;
    // Must be the row of selectedEnvelope, or the ranges would not fit the curve they belong to.
    const auto& v = layouts[1];
    // Three equal numbers make a range without width. The two wide ranges carry the layout's own
    // value last, inside their bounds: 0.8 is v[8] and lies between 0.5 and 0.95.
    envelope->setNodeValues({EnvelopeDisplay::ModRange{v[7], v[7], v[7]},
                             {0.5, 0.95, 0.8},
                             {v[9], v[9], v[9]},
                             {v[0], v[0], v[0]},
                             {0.1, 0.6, 0.3}});
    envelope->timeSpan = {4.5, 4.5, 4.5, 4.5};
    envelope->playPositions = {1.2, 2.0, 0., 3.0};

    auto chaos = owned(new ChaosGraph(CRect(10, 140, 160, 240), &page, 1));
    // A single update precedes the drawing, so the picture shows the dimmed trail of a graph's
    // first draw.
    chaos->update({1.f, 5.f, 20.f, 0.008f, 0}, ChaosGraph::kLorenz);

    auto hard = owned(new SNHGraph(CRect(170, 140, 310, 185), &page, 1));
    auto smooth = owned(new SNHGraph(CRect(170, 195, 310, 240), &page, 1));
    hard->smooth = 0.;
    smooth->smooth = 0.5;
    for (auto* graph : {hard.get(), smooth.get()}) {
        graph->window = 48000.;
        // Both graphs get the same generator state and therefore the same step values; just the
        // glide between them differs.
        const SNHGraph::State s{0., 4000., 0.4, 987654, 0};
        graph->update(s);
        // The first update leaves a graph waiting, and the second one starts its history, so the
        // same state is passed twice.
        graph->update(s);
        // This continues the same motion: 50000 samples are twelve steps of 4000 plus 2000, which
        // is the step position given. It also exceeds the window of 48000, so the curve fills the
        // whole width.
        graph->update({2000., 4000., 0.4, 987654, 50000});
    }

    // At scale 1 one unit is one pixel, so the regions below can use the views' own coordinates.
    auto context = COffscreenContext::create({320., 250.}, 1.);
    ASSERT_TRUE(context);
    context->beginDraw();
    context->setFillColor(kBackdrop);
    context->drawRect(CRect(0, 0, 320, 250), kDrawFilled);
    // The list type is spelled out because the views have different classes and need CView* as
    // their common type.
    for (CView* view : std::initializer_list<CView*>{envelope, chaos, hard, smooth})
        view->draw(context);
    context->endDraw();
    const auto image = vgui::testing::readImage(*context->getBitmap());
    ASSERT_EQ(image.width, 320);

    // The selected envelope's fill, the lit trail and the graphs' lines.
    EXPECT_NE(vgui::testing::regionMean(image, CRect(60, 90, 70, 100)), kBackdrop);
    // The mean is taken over the view's whole area, so the check does not depend on where the
    // trail runs.
    EXPECT_NE(vgui::testing::regionMean(image, CRect(10, 140, 160, 240)), kBackdrop);
    EXPECT_NE(vgui::testing::regionMean(image, CRect(170, 140, 310, 185)), kBackdrop);
    vgui::testing::ImageTolerance tolerance;
    // Of the 320 * 250 = 80000 pixels, 1 % or 800 may differ by more than the threshold.
    tolerance.maxShareOverThreshold = 0.01;  // label edges may move with the font version
    EXPECT_EQ(vgui::testing::compareWithGolden("modulation-graphs-gallery", image, tolerance), "");
}
