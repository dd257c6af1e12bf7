// The vector knob and slider, the text switch, the pitch bender and the drag-export button, alone
// with a logging page; and the value controls editing a parameter on a product page.
#include "tests/GUI/PageFixture.h"
#include "tests/GUI/Views/LogListener.h"

#include "sdk/gui/dnd/CDropSource.h"
#include "sdk/gui/testing/RecordingDrawContext.h"
#include "source/GUI/Views/BitmapTextParamDisp.h"
#include "source/GUI/Views/VectorControls.h"
#include "source/GUI/Views/VellButtons.h"
#include "source/GUI/Views/VellKnob.h"
#include "source/GUI/Views/VellSwitches.h"

#include <cmath>

using namespace vgui;
using page_test::PageFixture;
using vgui::testing::DrawRecord;
using vgui::testing::FrameHarness;
using vgui::testing::RecordingDrawContext;
using view_test::LogListener;

namespace {

// A page that also counts what the drag side asks of it.
struct CountingPage : LogListener
{
    // The counters show how often the page was asked, and accept is the answer it gives. A test
    // sets it to false to play a page that refuses the source.
    int accepts = 0;
    int drags = 0;
    bool accept = true;
    bool acceptsModSourceDrag(CControl*, DragEventData) override
    {
        ++accepts;
        return accept;
    }
    void beginControlDrag(CView*, CPoint&, const CButtonState&) override { ++drags; }
};

// A face strip of 121 frames of 36 × 36.
SharedPointer<CBitmap> faceStrip()
{
    // The frames stand one below another in a single image, so its height is 36 times their
    // number. One plain colour will do, since the tests look at geometry and not at the face.
    return renderBitmapOffscreen({36., 36. * VectorKnob::kFaceFrames}, 1., [](CDrawContext& context) {
        context.setFillColor({90, 90, 90, 255});
        context.drawRect(CRect(0, 0, 36, 36. * VectorKnob::kFaceFrames), kDrawFilled);
    });
}

// A knob alone in a frame, 50 × 50 at (10, 10), with the colours by which its ring and end mark
// are recognised.
struct LoneKnob
{
    static constexpr CColor kBlue{0, 0, 200, 255};
    static constexpr CColor kRed{255, 0, 0, 255};

    LoneKnob()
    {
        page.colours["ArcBlu"] = kBlue;
        page.colours["kMyRedCColor"] = kRed;
        knob = harness.add(new VectorKnob(CRect(10, 10, 60, 60), &page, 3));
        knob->setListener(&page.log);
    }
    // Comes before the harness so that it is destroyed after it; the knob was given its address.
    CountingPage page;
    FrameHarness harness{{400., 300.}};
    VectorKnob* knob;
};

// Returns whole records and not text, because the angles have to be compared with a tolerance.
std::vector<DrawRecord> arcsIn(CView& view, const CColor& colour)
{
    RecordingDrawContext context(CRect(0, 0, 400, 300));
    view.draw(&context);
    std::vector<DrawRecord> arcs;
    for (const auto& record : context.recordsOf(DrawRecord::Op::Arc))
        if (record.color == colour)
            arcs.push_back(record);
    return arcs;
}

}  // namespace

// A detent holds its value over a short stretch of the raw range, about 0.03 to each side. What
// remains is stretched, so that 0 and 1 can still be reached exactly.
TEST(VectorKnob, DetentsHoldTheirValueAndStretchTheRestToTheEnds)
{
    LoneKnob lone;
    lone.knob->setDetents({0.5f});
    struct Case
    {
        float raw;
        float value;
    };
    for (const auto& c :
         {Case{0.f, 0.f}, Case{0.4705f, 0.5f}, Case{0.5f, 0.5f}, Case{0.5295f, 0.5f}, Case{1.f, 1.f}})
        EXPECT_NEAR(lone.knob->applyDetents(c.raw), c.value, 1e-6) << c.raw;
    // Just outside the stretch the value has to move again, or the knob would seem stuck.
    EXPECT_LT(lone.knob->applyDetents(0.469f), 0.5f);
    EXPECT_GT(lone.knob->applyDetents(0.531f), 0.5f);

    // Through a drag: from 0.2 the raw value is 0.2 + pixels / 228.
    lone.knob->setValue(0.2f);
    lone.harness.mouseDown({30, 30});
    // 62 pixels give 0.2 + 62 / 228 = 0.472 and 75 give 0.529, both held at 0.5. 61 give 0.468 and
    // 76 give 0.533, both outside. The moves jump back and forth, so the value has to follow the
    // distance from the press.
    for (const auto& [pixels, expectHalf] :
         {std::pair{62, true}, std::pair{75, true}, std::pair{61, false}, std::pair{76, false}}) {
        lone.harness.mouseMove({30. + pixels, 30});
        EXPECT_EQ(lone.knob->getValue() == 0.5f, expectHalf) << pixels;
    }
    lone.harness.mouseMove({30. + 300, 30});
    // 0.2 + 300 / 228 is above 1, and the value stops at exactly 1.
    EXPECT_EQ(lone.knob->getValue(), 1.f);
    lone.harness.mouseUp({30. + 300, 30});

    // Lists no page should give: kept sorted and once each, inside 0..1, every value finite.
    for (const auto& detents :
         {std::vector<float>{0.9f, 0.2f, 0.2f, 1.5f, -1.f, NAN}, std::vector<float>{0.01f},
          std::vector<float>{0.99f}, std::vector<float>{0.5f, 0.52f}}) {
        lone.knob->setDetents(detents);
        // A detent close to an end leaves almost no room beside it, and two close ones overlap.
        // The stretching must not divide by nothing there, so the loop runs through the whole
        // range and a little beyond it.
        for (float v = -0.1f; v <= 1.1f; v += 0.01f)
            EXPECT_TRUE(std::isfinite(lone.knob->applyDetents(v))) << v;
    }
    lone.knob->setDetents({0.9f, 0.2f, 0.2f, 1.5f, -1.f, NAN});
    // 1.5 and -1 lie outside 0..1 and NAN cannot be ordered, so these are dropped; the second 0.2
    // is merged with the first and the rest is sorted.
    EXPECT_EQ(lone.knob->getDetents(), (std::vector<float>{0.2f, 0.9f}));
}

// The range of the knob spans 228 pixels, so the 57 of each drag are a quarter. The plain drag
// takes 0.25 to 0.5, and the amount goes from 0.75 to 1.
TEST(VectorKnob, ShiftCtrlCentresAsOneEditAndModulationGesturesArriveAsKinds)
{
    struct Case
    {
        const char* what;
        float value;
        int32_t mode;
        CPoint from;
        Modifiers mods;
        const char* log;
    };
    // A press and one move 57 pixels right (a quarter of the range); own value 0.25 unless given,
    // amount 0.5; the handle lies at x 11..27, y 10..26.
    const Case cases[] = {
        {"Shift+Ctrl centres",
         0.25f,
         0,
         {40, 40},
         Modifiers{ModifierKey::Shift, ModifierKey::Control},
         "begin 0.5 end"},
        {"Shift+Ctrl on a centred knob does nothing",
         0.5f,
         0,
         {40, 40},
         Modifiers{ModifierKey::Shift, ModifierKey::Control},
         ""},
        {"plain drag", 0.25f, 1, {40, 40}, {}, "begin 0.5 end"},
        {"Alt drags the amount", 0.25f, 1, {40, 40}, ModifierKey::Alt, "begin k1:1 end"},
        {"the handle drags the amount", 0.25f, 1, {15, 15}, {}, "begin k1:1 end"},
        {"the handle is only the range's", 0.25f, 0, {15, 15}, {}, "begin 0.5 end"},
        {"Shift+Alt toggles bipolar",
         0.25f,
         1,
         {40, 40},
         Modifiers{ModifierKey::Shift, ModifierKey::Alt},
         "begin k2:1 end"},
        {"Ctrl+Alt toggles bypass",
         0.25f,
         2,
         {40, 40},
         Modifiers{ModifierKey::Control, ModifierKey::Alt},
         "begin k3:0.25 end"},
    };
    // Centring counts on the press: the move that follows adds no second value to the log. On a
    // knob already at 0.5 it starts no edit. The handle at (15, 15) works in mode 1, while in mode
    // 0 the same press is a plain drag.
    for (const auto& c : cases) {
        LoneKnob lone;
        lone.knob->setValue(c.value);
        lone.knob->setBackground(faceStrip());
        lone.knob->setModulationState(c.mode);
        lone.knob->setModulationDisplay(0.5f, 1.f, false, false);
        lone.harness.drag(c.from, {c.from.x + 57, c.from.y}, 1, MouseButton::Left, c.mods);
        EXPECT_EQ(lone.page.log.text, c.log) << c.what;
        EXPECT_EQ(lone.knob->getKind(), 0) << c.what;
        // The first test guards the second: one case expects an empty log, and index 6 would be
        // outside that string.
        if (c.log[0] && c.log[6] == 'k') {
            EXPECT_FLOAT_EQ(lone.knob->getValue(), 0.25f) << c.what;
        }
    }
}

// A value t stands at the angle -225 + 270 t, and the ring is drawn from the lower angle to the
// higher. Bipolar 0.6 around 0.9 begins at 0.6, which is -63 degrees, and its upper end 1.2 is
// clamped to 1, which is 45.
TEST(VectorKnob, RingRunsFromTheValueToTheClampedEndWithItsMark)
{
    struct Case
    {
        const char* what;
        float value, amount;
        bool bipolar;
        double from, to;
        std::vector<std::pair<double, double>> marks;
    };
    // Angles: 0 at 135 degrees (as -225), 0.5 at -90, 1 at 45.
    const Case cases[] = {
        {"amount 0.8 at 0.5", 0.5f, 0.8f, false, -90., 45., {{47., 50.}}},
        {"bipolar 0.6 around 0.9", 0.9f, 0.6f, true, -63., 45., {{47., 50.}}},
        {"downwards past 0", 0.25f, -0.5f, false, -225., -157.5, {{-230., -227.}}},
        {"inside the range", 0.5f, 0.2f, false, -90., -36., {}},
    };
    // The red mark sits beyond the end that was clamped, from 2 to 5 degrees past it: 47 to 50
    // above the top, -230 to -227 below the bottom. A range that fits has none.
    for (const auto& c : cases) {
        LoneKnob lone;
        lone.knob->setBackground(faceStrip());
        lone.knob->setValue(c.value);
        lone.knob->setModulationDisplay(c.amount, 1.f, c.bipolar, false);
        const auto ring = arcsIn(*lone.knob, LoneKnob::kBlue);
        ASSERT_EQ(ring.size(), 1u) << c.what;
        EXPECT_EQ(ring[0].lineWidth, 5.) << c.what;
        EXPECT_NEAR(ring[0].startAngle, c.from, 1e-3) << c.what;
        EXPECT_NEAR(ring[0].endAngle, c.to, 1e-3) << c.what;
        EXPECT_EQ(ring[0].rect, lone.knob->ringRect()) << c.what;
        const auto marks = arcsIn(*lone.knob, LoneKnob::kRed);
        // Stops the test on a different count, because the loop below indexes both lists together.
        ASSERT_EQ(marks.size(), c.marks.size()) << c.what;
        for (size_t i = 0; i < marks.size(); ++i) {
            EXPECT_NEAR(marks[i].startAngle, c.marks[i].first, 1e-3) << c.what;
            EXPECT_NEAR(marks[i].endAngle, c.marks[i].second, 1e-3) << c.what;
        }
    }
    // The geometry of a 36-pixel face: frames of 36, the ring 2 outside less the corona inset.
    LoneKnob lone;
    lone.knob->setBackground(faceStrip());
    // A face of 36 in a view of 50 leaves 7 on each side. Vertically that gives 17 to 53;
    // horizontally the face sits one pixel further left, at 16 to 52.
    EXPECT_EQ(lone.knob->faceRect(), CRect(16, 17, 52, 53));
    // One pixel inside the face on each side. The dot's rectangle, checked next, is 5 inside it.
    EXPECT_EQ(lone.knob->ringRect(), CRect(17, 18, 51, 52));
    EXPECT_EQ(lone.knob->dotRect(), CRect(21, 22, 47, 48));
    EXPECT_EQ(lone.knob->frameHeight(), 36.);
}

TEST(VectorKnob, TakesOnlyOneModulationSourceOfThisEditorAndAsksThePage)
{
    // An encoded source is 12 bytes long. The cases keep the length and change the content, change
    // the length, or send two at once, and none of these may reach the page.
    const auto source = ModSourceDragInfo::encode(4);
    auto bytes13 = source;
    bytes13.push_back(0);
    struct Case
    {
        const char* what;
        bool allowed;
        std::vector<std::vector<uint8_t>> items;
        bool pageAsked;
    };
    const Case cases[] = {
        {"a source", true, {source}, true},
        {"a knob that takes no sources", false, {source}, false},
        {"foreign bytes", true, {std::vector<uint8_t>(12, 7)}, false},
        {"13 bytes", true, {bytes13}, false},
        {"two items", true, {source, source}, false},
    };
    for (const auto& c : cases) {
        LoneKnob lone;
        lone.knob->setAllowModSourceDrag(c.allowed);
        auto package = makeOwned<CDropSource>();
        for (const auto& item : c.items)
            package->add(item.data(), static_cast<uint32_t>(item.size()), IDataPackage::kBinary);
        auto target = lone.knob->getDropTarget();
        ASSERT_TRUE(target);
        // The same package goes through enter, move and drop, as in a real drag.
        const DragEventData data{package, {30, 30}, {}};
        EXPECT_EQ(target->onDragEnter(data), c.pageAsked ? DragOperation::Copy : DragOperation::None)
            << c.what;
        EXPECT_EQ(target->onDragMove(data), c.pageAsked ? DragOperation::Copy : DragOperation::None)
            << c.what;
        EXPECT_EQ(target->onDrop(data), c.pageAsked) << c.what;
        // One question for the whole drag: the answer from the enter has to serve the move and the
        // drop too. When the knob or the data rules the drag out, the page is not asked.
        EXPECT_EQ(lone.page.accepts, c.pageAsked ? 1 : 0) << c.what;
        EXPECT_EQ(lone.page.log.text, c.pageAsked ? "drop" : "") << c.what;
    }
    // Through the frame's own drag session.
    LoneKnob lone;
    EXPECT_EQ(lone.harness.dragBinary(source, {200, 200}, FrameHarness::centerOf(*lone.knob)),
              DragOperation::Copy);
    // The knob fits and the data is good, so None can come from the page's refusal alone. The
    // answer of the drag before must not be reused.
    lone.page.accept = false;
    EXPECT_EQ(lone.harness.dragBinary(source, {200, 200}, FrameHarness::centerOf(*lone.knob)),
              DragOperation::None);
}

// Covers the wheel on positions with one excluded, then with Alt on the modulation amount.
TEST(VectorKnob, WheelStepsPositionsAndAltTurnsTheAmount)
{
    LoneKnob lone;
    lone.knob->setStepRange(4);
    lone.knob->excludedSteps = {false, false, true, false, false};
    const CPoint at{30, 30};
    lone.harness.wheel(at, 0, 1);
    EXPECT_FLOAT_EQ(lone.knob->getValue(), 0.25f);
    lone.harness.wheel(at, 0, 1);
    EXPECT_FLOAT_EQ(lone.knob->getValue(), 0.75f) << "position 2 is skipped";
    lone.harness.wheel(at, 0, NAN);
    // A huge delta pins the value to 0, although position 2 on the way is excluded.
    lone.harness.wheel(at, 0, -1e6);
    EXPECT_FLOAT_EQ(lone.knob->getValue(), 0.f);
    // Lets the wheel edit end here, so that the Alt turn below starts with a begin of its own.
    lone.harness.advance(600);
    lone.knob->setModulationState(1);
    lone.knob->setModulationDisplay(0.5f, 1.f, false, false);
    lone.page.log.text.clear();
    lone.knob->setWheelInc(0.1f);
    // The amount 0.5 is handled as (0.5 + 1) / 2 = 0.75, and the increment 0.1 makes it 0.85. The
    // step range of 4 does not round it, as it belongs to the value.
    lone.harness.wheel(at, 0, 1, ModifierKey::Alt);
    // The kind stays 1 while the wheel edit is open and goes back to 0 when it ends.
    EXPECT_EQ(lone.knob->getKind(), 1);
    lone.harness.advance(600);
    EXPECT_EQ(lone.knob->getKind(), 0);
    EXPECT_EQ(lone.page.log.text, "begin k1:0.85 end");
}

TEST(VectorSlider, HorizontalIgnoresTheWheelAndStickyCentreHolds)
{
    LogListener page;
    FrameHarness harness{{400., 300.}};
    auto* slider = harness.add(new VectorSlider(CRect(10, 10, 110, 20), &page, 2));
    slider->setListener(&page.log);
    slider->setValue(0.25f);
    // An unconsumed wheel event is left for whatever lies around the slider, for example something
    // that scrolls.
    EXPECT_FALSE(harness.wheel({50, 15}, 0, 1).consumed);
    EXPECT_EQ(slider->getValue(), 0.25f);
    slider->setVertical(true);
    EXPECT_TRUE(harness.wheel({50, 15}, 0, 1).consumed);
    EXPECT_NE(slider->getValue(), 0.25f);
    // Ends the wheel edit before the drag begins.
    harness.advance(600);

    // 200 pixels span the range; with the sticky centre 0.5 holds for 10 pixels (from the
    // virtual position 0.525 down).
    slider->setCenterDetentSticky(true);
    slider->setValue(0.5f);
    harness.mouseDown({50, 15});
    // 5 pixels left bring the virtual position to 0.525 - 5 / 200 = 0.5, inside the held stretch.
    // With 11 pixels it is 0.47 and the value goes below 0.5.
    harness.mouseMove({45, 15});
    EXPECT_EQ(slider->getValue(), 0.5f);
    harness.mouseMove({39, 15});
    EXPECT_LT(slider->getValue(), 0.5f);
    // One pixel to the right of the press is enough to rise above the centre, because the virtual
    // position starts at its upper edge.
    harness.mouseMove({51, 15});
    EXPECT_GT(slider->getValue(), 0.5f);
    harness.mouseUp({51, 15});
    // Ctrl+Alt: the page hears the bypass with the own value.
    page.log.text.clear();
    slider->setValue(0.25f);
    harness.click({50, 15}, MouseButton::Left, Modifiers{ModifierKey::Control, ModifierKey::Alt});
    EXPECT_EQ(page.log.text, "begin k3:0.25 end");
}

TEST(TextVerticalSwitch, PicksTheRowUnderThePointerAndKeepsTheLastOneBelow)
{
    LogListener page;
    page.colours["TransFillColor"] = {1, 2, 3, 255};
    FrameHarness harness{{400., 300.}};
    auto* rows = harness.add(new TextVerticalSwitch(CRect(10, 10, 60, 50), &page, 2));
    rows->setListener(&page.log);
    // A maximum of 3 makes four rows, each 10 high in this view of 40.
    rows->setMax(3.f);
    EXPECT_FALSE(rows->getAllowPopText());
    // 39 pixels below the top is the last row, number 3.
    harness.mouseDown({20, 10 + 39});
    EXPECT_EQ(rows->getValue(), 3.f);
    // Below the view the last row is kept, so this move adds no value. The next one, 12 from the
    // top, is row 1.
    harness.mouseMove({20, 10 + 55});
    harness.mouseMove({20, 10 + 12});
    harness.mouseMove({20, 10 + 55});
    harness.mouseUp({20, 10 + 55});
    EXPECT_EQ(page.log.text, "begin 3 1 3 end");

    RecordingDrawContext context(CRect(0, 0, 400, 300));
    rows->draw(&context);
    const auto rects = context.recordsOf(DrawRecord::Op::Rect);
    ASSERT_EQ(rects.size(), 1u);
    // One rectangle, behind the selected row alone: row 3 starts at 10 + 3 × 10 = 40.
    EXPECT_EQ(rects[0].rect, CRect(10, 40, 60, 50));
}

// The return to 0.5 comes before the end of the edit, so a host sees one gesture with both values.
// With Shift and Alt the bender stays where it was let go.
TEST(PitchBender, SpringsToTheCentreAsOneEditUnlessShiftAltHoldIt)
{
    for (const auto& [mods, log] :
         {std::pair{Modifiers{}, "begin 0.75 0.5 end"},
          std::pair{Modifiers{ModifierKey::Shift, ModifierKey::Alt}, "begin 0.75 end"}}) {
        LogListener page;
        FrameHarness harness{{400., 300.}};
        auto* bender = harness.add(new PitchBender(CRect(10, 10, 40, 100), &page, 2));
        bender->setListener(&page.log);
        bender->setValue(0.5f);
        harness.mouseDown({20, 50});
        // 50 pixels up raise the value by a quarter, from 0.5 to 0.75.
        harness.mouseMove({20, 50 - 50});
        // The keys are given with the release alone, so it is their state at that moment that
        // counts.
        harness.mouseUp({20, 50 - 50}, mods);
        EXPECT_EQ(page.log.text, log);
    }
}

// The window is 200 × 100. A point outside it is what turns a press into an export.
TEST(DragExportButton, AsksForTheExportOncePerPressWhenTheDragLeavesTheWindow)
{
    CountingPage page;
    FrameHarness harness{{200., 100.}};
    auto* button = harness.add(new DragExportButton(CRect(10, 10, 40, 30), &page, 2));
    button->setListener(&page.log);
    // Inside the window: only the pressed look.
    harness.mouseDown({20, 20});
    harness.mouseMove({150, 90});
    EXPECT_EQ(button->getValue(), 1.f);
    // Let go inside the window, the button returns to 0 and the page has been asked for nothing.
    harness.mouseUp({150, 90});
    EXPECT_EQ(page.drags, 0);
    EXPECT_EQ(button->getValue(), 0.f);
    // Out of it: once, however far it goes.
    for (int press = 1; press <= 2; ++press) {
        // The second round shows that a new press allows a new export, while two moves outside
        // during one press ask once.
        harness.mouseDown({20, 20});
        harness.mouseMove({250, 20});
        harness.mouseMove({300, -40});
        harness.mouseUp({300, -40});
        EXPECT_EQ(page.drags, press);
    }
    // Alt-click: a value change, no drag.
    harness.click({20, 20}, MouseButton::Left, ModifierKey::Alt);
    // The log holds this click alone, so none of the presses before it sent a value to the
    // listener.
    EXPECT_EQ(page.log.text, "begin 0 end");
    EXPECT_EQ(page.drags, 2);
}

namespace {

// Starting the processor once for the suite spares each test the start; it is stopped after the
// last one.
struct ValueControlsPageTest : PageFixture, ::testing::Test
{
    static void SetUpTestSuite() { startProcessor(); }
    static void TearDownTestSuite() { stopProcessor(); }
};

}  // namespace

TEST_F(ValueControlsPageTest, EveryControlEditsItsParameterThroughThePage)
{
    // Five different controls share one tag, so the edits of each can be checked on the same
    // parameter.
    buildGlobalPage(
        view("CViewContainer")
            .size(400, 300)
            .sub("Page")
            .add(view("BitmapTextParamDisp").at(10, 10).size(60, 20).attr("control-tag", "Volume"))
            .add(view("DraggableParamDisplay").at(10, 40).size(60, 20).attr("control-tag", "Volume"))
            .add(view("VectorKnob").at(10, 70).size(50, 50).attr("control-tag", "Volume"))
            .add(view("VectorSlider").at(10, 130).size(100, 10).attr("control-tag", "Volume"))
            .add(view("PitchBender").at(10, 150).size(30, 90).attr("control-tag", "Volume")));
    struct Case
    {
        int index;
        CPoint from;
        double pixels;
        double value;
    };
    // A drag to the right from 0.
    const Case cases[] = {
        {0, {20, 20}, 64, 0.25}, {1, {20, 50}, 110, 0.25}, {2, {30, 90}, 57, 0.25}, {3, {50, 135}, 50, 0.25}};
    // The drags differ in length because the controls differ in range: 64 / 256, 110 / 440, 57 /
    // 228 and 50 / 200 are each a quarter.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        setNormalized(kVolumeTag, 0.0);
        // After the reset to 0 and not before it, so that the reset itself cannot show up among
        // the recorded calls.
        clearCalls();
        // A single move gives one perform, as the expected text requires.
        harness.drag(c.from, {c.from.x + c.pixels, c.from.y}, 1);
        char expected[64];
        std::snprintf(expected, sizeof(expected), "begin perform:%g end", c.value);
        EXPECT_EQ(gesture(idOf(kVolumeTag)), expected);
    }
    // The bender springs back inside its edit.
    setNormalized(kVolumeTag, 0.5);
    clearCalls();
    // The bender starts at 0.5 and is pulled 50 pixels up, then let go without any key.
    harness.mouseDown({20, 200});
    harness.mouseMove({20, 150});
    harness.mouseUp({20, 150});
    const auto calls = callsFor(idOf(kVolumeTag));
    // At least a begin, one perform and an end. This has to stop the test, since front, back and
    // the index from the end need that many calls.
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(calls.front().what, "begin");
    EXPECT_EQ(calls.back().what, "end");
    // The call before the end is the last value the parameter received, and it must be the centre.
    EXPECT_NEAR(calls[calls.size() - 2].value, 0.5, 1e-6);
}
