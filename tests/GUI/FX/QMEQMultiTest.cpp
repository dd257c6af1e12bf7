// The spectrum bar editor alone: nudges and expansion, strokes with their options, lines, offsets
// and clearing, fine Shift drawing, the hover readout and the drawing, against a listener that
// reads the values back after every change.
#include "sdk/gui/testing/RecordingDrawContext.h"
#include "source/GUI/FX/QMEQMulti.h"
#include "tests/GUI/Views/LogListener.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>

namespace qmeq_multi_test {

using namespace vgui;
using vgui::testing::DrawRecord;
using vgui::testing::RecordingDrawContext;

using Values = std::array<float, QMEQMulti::kValueCount>;

// The page stand-in: every value change reads the view's 1024 values back.
struct ReadBack : IControlListener
{
    Values values{};
    int32_t reads = 0;
    void valueChanged(CControl* control) override
    {
        // The cast to a reference throws when another kind of control reports here, so a wrong
        // sender fails the test instead of leaving old values to compare with.
        values = dynamic_cast<QMEQMulti&>(*control).getValues();
        ++reads;
    }
};

// The view gets this page as its listener, and its changes arrive at readBack, which
// getSubController hands out.
struct Page : view_test::LogListener
{
    ReadBack readBack;
    IControlListener* getSubController() override { return &readBack; }
};

// A view two pixels per bin wide and 100 pixels high, so that bin k lies at x = 2k + 1 and a
// pointer at y draws the level 1 − y / 100.
struct QMEQMultiTest : ::testing::Test
{
    QMEQMultiTest() { make(false); }
    // Replaces the view, so options and strokes of the one before are gone, while page and its
    // read count stay. In the phase display offsets wrap; without it the values are magnitudes and
    // clamp.
    void make(bool phase)
    {
        view = makeOwned<QMEQMulti>(CRect(0, 0, 1024, 100), &page, 7);
        view->setIsPhaseDisplay(phase);
    }
    static double xOf(int32_t bin) { return 2. * bin + 1.; }
    CMouseEventResult press(int32_t bin, double y, int32_t modifiers = 0)
    {
        CPoint where(xOf(bin), y);
        return view->onMouseDown(where, CButtonState(kLButton | modifiers));
    }
    CMouseEventResult pressAt(double x, int32_t modifiers)
    {
        CPoint where(x, 50.);
        return view->onMouseDown(where, CButtonState(kLButton | modifiers));
    }
    void drag(int32_t bin, double y, int32_t modifiers = 0)
    {
        CPoint where(xOf(bin), y);
        view->onMouseMoved(where, CButtonState(kLButton | modifiers));
    }
    // The point (0, 0) is not where the stroke was; the tests rely on a release ending a stroke
    // without drawing or offsetting at its own point.
    void release()
    {
        CPoint where;
        view->onMouseUp(where, CButtonState());
    }
    void hover(int32_t bin, int32_t modifiers = 0)
    {
        CPoint where(xOf(bin), 50.);
        view->onMouseMoved(where, CButtonState(modifiers));
    }
    // Loads value k with (k + 1) / 2048, from 1/2048 up to 1/2. The values are all different and
    // none is zero, so each shows where it came from and a zero means cleared; being exact in
    // float, they can be compared with EXPECT_EQ.
    Values ramp()
    {
        Values values;
        for (size_t k = 0; k < values.size(); ++k)
            values[k] = float(k + 1) / 2048.f;
        view->setValues(values);
        return values;
    }
    float value(size_t k) const { return view->getValues()[k]; }

    Page page;
    SharedPointer<QMEQMulti> view;
};

TEST_F(QMEQMultiTest, NudgesRotateTheShownBinsAndUndoEachOther)
{
    const Values before = ramp();
    // A nudge is complete at the press: the result asks for no moves or release, and the listener
    // has already read the rotated values. The ring is the 512 shown bins, so bin 511 comes round
    // to bin 0.
    EXPECT_EQ(pressAt(11., kShift | kControl), kMouseDownEventHandledButDontNeedMovedOrUpEvents);
    EXPECT_EQ(view->getReadout(), "Nudge Right");
    EXPECT_EQ(value(0), before[511]);
    EXPECT_EQ(value(1), before[0]);
    EXPECT_EQ(value(511), before[510]);
    EXPECT_EQ(page.readBack.values, view->getValues());

    EXPECT_EQ(pressAt(11., kShift | kAlt), kMouseDownEventHandledButDontNeedMovedOrUpEvents);
    EXPECT_EQ(view->getReadout(), "Nudge Left");
    EXPECT_EQ(view->getValues(), before);
    EXPECT_EQ(page.readBack.reads, 2);

    // Any other button, or another button with the left one, is not taken.
    CPoint where(11., 50.);
    EXPECT_EQ(view->onMouseDown(where, CButtonState(kRButton)), kMouseEventNotHandled);
    EXPECT_EQ(view->onMouseDown(where, CButtonState(kLButton | kRButton | kShift | kControl)),
              kMouseEventNotHandled);
    EXPECT_EQ(view->getValues(), before);
}

TEST_F(QMEQMultiTest, ExpandSpreadsHarmonicsToMultiplesOfTheBinUnderThePointer)
{
    struct Case
    {
        double x;
        int32_t multiple;
    };
    // Bin 2, bin 0, left of the view (taken as bin 0) and right of it (taken as the last bin).
    for (const Case c : {Case{5., 3}, Case{1., 1}, Case{-40., 1}, Case{5000., 512}}) {
        SCOPED_TRACE(c.x);
        const Values before = ramp();
        EXPECT_EQ(pressAt(c.x, kShift | kControl | kAlt), kMouseDownEventHandledButDontNeedMovedOrUpEvents);
        EXPECT_EQ(view->getReadout(), "Expand");
        size_t next = 0;
        for (size_t k = 0; k < before.size(); ++k) {
            // The old values are laid in order on the indices k with k + 1 divisible by the
            // multiple, index 0 left out. With 3, values 0 and 1 land at 2 and 5; with 1, index 0
            // is cleared and everything moves up one; with 512, just indices 511 and 1023 are
            // filled.
            const bool multiple = k > 0 && (k + 1) % size_t(c.multiple) == 0;
            ASSERT_EQ(value(k), multiple ? before[next++] : 0.f) << "index " << k;
        }
        EXPECT_EQ(page.readBack.values, view->getValues());
    }
    // Harmonics 1, 2, 3 at 3, 6, 9.
    ramp();
    pressAt(5., kShift | kControl | kAlt);
    EXPECT_EQ(value(2), 1.f / 2048.f);
    EXPECT_EQ(value(5), 2.f / 2048.f);
    EXPECT_EQ(value(8), 3.f / 2048.f);
}

TEST_F(QMEQMultiTest, StrokesDrawWithTheirOptions)
{
    struct Case
    {
        const char* name;
        void (QMEQMulti::*option)(bool);
        int32_t bin;
        double y;
        float stored;
    };
    // Scaling multiplies the level by sqrt(1 / (bin + 1)), so full height on bin 3 stores 0.5.
    // Snapping goes to the nearest quarter: 0.6 falls to 0.5 and 0.63 rises to 0.75. Above and
    // below the view the levels 1.3 and -0.6 are clamped to 1 and 0.
    const Case cases[] = {
        {"plain", nullptr, 4, 40., 0.6f},
        {"scaled by bin", &QMEQMulti::setScaleByBinIndex, 3, 0., 0.5f},
        {"snap down", &QMEQMulti::setSnapToQuarters, 4, 40., 0.5f},
        {"snap up", &QMEQMulti::setSnapToQuarters, 4, 37., 0.75f},
        {"above the view", nullptr, 4, -30., 1.f},
        {"below the view", nullptr, 4, 160., 0.f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        make(false);
        if (c.option)
            ((*view).*c.option)(true);
        press(c.bin, c.y);
        EXPECT_NEAR(value(size_t(c.bin)), c.stored, 1e-6);
        EXPECT_TRUE(view->isEdited());
        release();
        EXPECT_EQ(page.readBack.values, view->getValues());
    }
    // The scaled value still shows as a full bar.
    make(false);
    view->setScaleByBinIndex(true);
    press(3, 0.);
    RecordingDrawContext context(CRect(0, 0, 1100, 200));
    view->draw(&context);
    EXPECT_FALSE(view->isEdited());
    const auto gradients = context.recordsOf(DrawRecord::Op::Gradient);
    ASSERT_EQ(gradients.size(), 1u);
    // The bars span 1 to 99 px. The stored 0.5 is divided by the factor of bin 3 again and reaches
    // 1; drawn as stored it would end at 1 + 0.5 × 98 = 50.
    EXPECT_NEAR(gradients[0].rect.top, 1., 1e-9);
}

TEST_F(QMEQMultiTest, OddHarmonicsOnlyWritesEvenBins)
{
    // Harmonic n sits at index n - 1, so the odd harmonics are the even indices. The stroke passes
    // over 0 to 5, and 1, 3 and 5 stay empty even with the pointer on them.
    view->setDrawOddHarmonicsOnly(true);
    press(0, 50.);
    for (int32_t bin = 1; bin <= 5; ++bin)
        drag(bin, 50.);
    release();
    for (size_t k = 0; k < 8; ++k)
        EXPECT_EQ(value(k), k % 2 == 0 && k <= 4 ? 0.5f : 0.f) << k;
    EXPECT_EQ(page.readBack.values, view->getValues());

    make(false);
    view->setDrawEvenHarmonicsOnly(true);
    press(1, 50.);
    for (int32_t bin = 2; bin <= 5; ++bin)
        drag(bin, 50.);
    for (size_t k = 0; k < 8; ++k)
        EXPECT_EQ(value(k), k % 2 == 1 && k <= 5 ? 0.5f : 0.f) << k;
}

TEST_F(QMEQMultiTest, FastStrokesFillTheSkippedBins)
{
    press(2, 50.);
    // The move jumps from bin 2 to bin 9, and the whole way takes the new level 0.8, the pressed
    // bin's 0.5 included; there is no slope between the two. The readout counts bins from 1.
    drag(9, 20.);
    for (size_t k = 2; k <= 9; ++k)
        EXPECT_NEAR(value(k), 0.8f, 1e-6) << k;
    EXPECT_EQ(value(1), 0.f);
    EXPECT_EQ(value(10), 0.f);
    EXPECT_EQ(view->getReadout(), "Bin 10: 80%");
}

TEST_F(QMEQMultiTest, ShiftDrawsFinerWithoutAJumpOnAFixedBin)
{
    press(6, 50.);
    EXPECT_NEAR(value(6), 0.5f, 1e-6);
    // The first move with Shift only sets the reference point, and the stroke keeps bin 6 however
    // far the pointer goes sideways. The next 20 px upwards count a quarter, 5 px or 0.05, giving
    // 0.55.
    drag(20, 50., kShift);
    EXPECT_NEAR(value(6), 0.5f, 1e-6);
    drag(30, 30., kShift);
    EXPECT_NEAR(value(6), 0.55f, 1e-6) << "a quarter of 20 px";
    EXPECT_EQ(value(20), 0.f);
    EXPECT_EQ(value(30), 0.f);
    // At y = 30 the pointer's own level would be 0.7. The stroke keeps its distance to the pointer
    // instead, and the next 10 px count in full: 0.55 + 0.1 = 0.65.
    drag(6, 30.);
    EXPECT_NEAR(value(6), 0.55f, 1e-6) << "leaving Shift keeps the value";
    drag(6, 20.);
    EXPECT_NEAR(value(6), 0.65f, 1e-6);

    // Pressed with Shift, the stroke starts where the pointer is.
    make(false);
    press(8, 25., kShift);
    EXPECT_NEAR(value(8), 0.75f, 1e-6);
}

TEST_F(QMEQMultiTest, AltDrawsALineFromThePress)
{
    view->setScaleByBinIndex(true);
    // The press with Alt sets the start of the line, level 0 on bin 0, and tells nobody. The move
    // then lays the levels k / 10 and scales them: bin 3 gets 0.3 × sqrt(1 / 4) = 0.15.
    press(0, 100., kAlt);
    EXPECT_EQ(page.readBack.reads, 0);
    drag(10, 0., kAlt);
    for (size_t k = 0; k <= 10; ++k)
        EXPECT_NEAR(value(k), k / 10. * std::sqrt(1. / (k + 1.)), 1e-6) << k;
    // The press stays the anchor.
    drag(4, 0., kAlt);
    // The line now runs from bin 0 to bin 4, so bin 2 has level 0.5. Had it started from the last
    // pointer position, bin 10, bin 2 would not lie on it.
    EXPECT_NEAR(value(4), 1. * std::sqrt(1. / 5.), 1e-6);
    EXPECT_NEAR(value(2), 0.5 * std::sqrt(1. / 3.), 1e-6);
    release();
    EXPECT_EQ(page.readBack.reads, 1);
    EXPECT_EQ(page.readBack.values, view->getValues());
}

TEST_F(QMEQMultiTest, ControlOffsetsWrapPhasesAndClampMagnitudes)
{
    for (const bool phase : {true, false}) {
        SCOPED_TRACE(phase ? "phases" : "magnitudes");
        make(phase);
        Values values{};
        values.fill(0.9f);
        view->setValues(values);
        // The drag of 20 px adds 0.2 to the values from bin 3 on, also those past the 512 shown
        // ones; 1.1 wraps to 0.1 as a phase and stops at 1 as a magnitude.
        press(3, 50., kControl);
        drag(3, 30., kControl);
        release();
        EXPECT_EQ(value(2), 0.9f);
        for (const size_t k : {size_t(3), size_t(511), size_t(1023)})
            EXPECT_NEAR(value(k), phase ? 0.1f : 1.f, 1e-6) << k;
        EXPECT_EQ(page.readBack.values, view->getValues()) << "an offset stroke is told";
        // Lowered back below the floor of magnitudes.
        press(3, 0., kControl);
        // The pointer ends 50 px below the view and the full 150 px count: the phase goes from 0.1
        // to -1.4 and wraps to 0.6, the magnitude from 1 to -0.5 and stops at 0.
        drag(3, 150., kControl);
        EXPECT_NEAR(value(3), phase ? 0.6f : 0.f, 1e-5);
    }
}

TEST_F(QMEQMultiTest, ControlAltClearsAboveTheBinButNeverTheFundamental)
{
    for (const int32_t bin : {0, 5}) {
        SCOPED_TRACE(bin);
        const Values before = ramp();
        press(bin, 50., kControl | kAlt);
        release();
        // A press on bin 0 clears from index 1, so index 0 keeps its value; on bin 5 the indices 5
        // to 1023 go.
        const size_t first = size_t(std::max(bin, 1));
        for (size_t k = 0; k < before.size(); ++k)
            ASSERT_EQ(value(k), k < first ? before[k] : 0.f) << k;
        EXPECT_EQ(page.readBack.values, view->getValues());
    }
}

TEST_F(QMEQMultiTest, HoverReadsTheBinAndMarksTheRangeWithControl)
{
    struct Case
    {
        float value;
        const char* readout;
    };
    for (const Case c : {Case{0.5f, "Bin 1: 50%"}, Case{0.004f, "Bin 1: 0%"}, Case{1.f, "Bin 1: 100%"}}) {
        Values values{};
        values[0] = c.value;
        view->setValues(values);
        hover(0);
        EXPECT_EQ(view->getReadout(), c.readout);
    }
    EXPECT_EQ(view->getHoverBin(), 0);

    // Draws the view and gives the bounds of the first path in the hover colour, or an empty
    // rectangle when there is none.
    const auto hoverMarks = [&] {
        RecordingDrawContext context(CRect(0, 0, 1100, 200));
        view->draw(&context);
        for (const auto& record : context.getRecords())
            if (record.op == DrawRecord::Op::Path && record.color == page.colours["LFOPointHoverBorderFill"])
                return record.rect;
        return CRect();
    };
    page.colours["LFOPointHoverBorderFill"] = CColor(1, 2, 3, 255);
    make(false);
    hover(100);
    CRect one = hoverMarks();
    EXPECT_NEAR(one.left, 200., 1e-9);
    EXPECT_NEAR(one.right, 200. + 1024. * 0.001796875, 1e-9);
    hover(100, kControl);
    EXPECT_TRUE(view->getRangeHighlight());
    // With Control the marks run on to the last shown bin, 511, whose left edge is 1022; each mark
    // is 1.84 px wide.
    EXPECT_NEAR(hoverMarks().right, 1022. + 1024. * 0.001796875, 1e-9);
    // A press and release while the range shows is told even without a change.
    release();
    EXPECT_EQ(page.readBack.reads, 1);

    CPoint outside(2000., 50.);
    view->onMouseExited(outside, CButtonState());
    EXPECT_EQ(view->getReadout(), "");
    EXPECT_EQ(view->getHoverBin(), -1);
    EXPECT_EQ(hoverMarks(), CRect());
}

TEST_F(QMEQMultiTest, DrawsOctavesBarsAndReadout)
{
    page.colours["FFTOctave"] = CColor(9, 9, 9, 255);
    page.colours["kBasicFontCColor"] = CColor(8, 8, 8, 255);
    make(true);
    Values values{};
    values[1] = 0.5f;
    // Neither this nor the infinity may reach the drawing: an infinity clamped to 1 would give a
    // bar up to y = 1 and spoil the check of the gradient's top.
    values[2] = std::nanf("");
    values[3] = INFINITY;
    view->setValues(values);
    hover(1);

    RecordingDrawContext context(CRect(0, 0, 1100, 200));
    view->draw(&context);
    const auto paths = context.recordsOf(DrawRecord::Op::Path);
    ASSERT_FALSE(paths.empty());
    EXPECT_EQ(paths[0].color, CColor(9, 9, 9, 255));
    EXPECT_NEAR(paths[0].rect.left, 0., 1e-9);
    // The octave path is drawn before the other paths and reaches as far as bin 255, the 256th
    // harmonic: 255 / 512 × 1024 = 510, plus the mark's width of 1.84.
    EXPECT_NEAR(paths[0].rect.right, 255. / 512. * 1024. + 1024. * 0.001796875, 1e-9);
    EXPECT_NEAR(paths[0].rect.top, 1., 1e-9);
    EXPECT_NEAR(paths[0].rect.bottom, 99., 1e-9);
    // Bars that are no number are drawn empty: the tallest is the one at half height.
    const auto gradients = context.recordsOf(DrawRecord::Op::Gradient);
    ASSERT_EQ(gradients.size(), 1u);
    EXPECT_NEAR(gradients[0].rect.top, 1. + 0.5 * 98., 1e-9);
    const auto texts = context.recordsOf(DrawRecord::Op::Text);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].text, "Bin 2: 50%");
    EXPECT_EQ(texts[0].color, CColor(8, 8, 8, 255));
    EXPECT_EQ(texts[0].fontName, "Nunito");
    EXPECT_FALSE(view->isDirty());
}

}  // namespace qmeq_multi_test
