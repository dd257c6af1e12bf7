// The value boxes: the stepping shared by the stepped controls, the palette, the numeric box with
// rockers, drag, wheel and modulation line, and the two draggable boxes.
#include "tests/GUI/PageFixture.h"
#include "tests/GUI/Views/LogListener.h"

#include "sdk/gui/testing/ImageComparison.h"
#include "sdk/gui/testing/RecordingDrawContext.h"
#include "source/GUI/Views/BitmapTextParamDisp.h"
#include "source/GUI/Views/DraggableParamDisplays.h"

#include <cmath>

using namespace vgui;
using vgui::testing::DrawRecord;
using vgui::testing::FrameHarness;
using vgui::testing::RecordingDrawContext;
using view_test::LogListener;

namespace {

// Builds an exclusion list in which true means skipped. Positions must be below the length, since
// the vector is indexed without a check; excluding(5, {3}) leaves 0, 1, 2 and 4 free.
std::vector<bool> excluding(size_t length, std::initializer_list<size_t> positions)
{
    std::vector<bool> bits(length, false);
    for (auto p : positions)
        bits[p] = true;
    return bits;
}

// A box alone with a logging page that names the colours it draws with.
struct LoneBox
{
    // The three colours differ from one another, so a recorded line can be told by its colour. The
    // box gets them from the page by name.
    static constexpr CColor kBlue{0, 0, 200, 255};
    static constexpr CColor kWhite{250, 250, 250, 255};
    static constexpr CColor kRed{255, 0, 0, 255};

    LoneBox()
    {
        page.colours["ArcBlu"] = kBlue;
        page.colours["ArcWht"] = kWhite;
        page.colours["kMyRedCColor"] = kRed;
        box = harness.add(new BitmapTextParamDisp(CRect(10, 10, 70, 30), &page));
        // The page controller sets itself as the listener when it binds the box.
        box->setListener(&page.log);
    }
    // Declared before the harness on purpose: members are destroyed in reverse order, so the page
    // outlives the harness and the box that was given its address.
    LogListener page;
    FrameHarness harness{{400., 300.}};
    BitmapTextParamDisp* box;
};

// A handle image of 12 × 24: the amount handle is its right-bottom 12 × 12 of the box.
SharedPointer<CBitmap> handleImage()
{
    return renderBitmapOffscreen({12., 24.}, 1., [](CDrawContext& context) {
        context.setFillColor({0, 255, 0, 255});
        context.drawRect(CRect(0, 0, 12, 24), kDrawFilled);
    });
}

// Draws the view once and returns the lines of one colour and width as text, in drawing order. %g
// drops trailing zeros, so a line reads "70,12-46,12" and a failed comparison shows its
// coordinates directly.
std::vector<std::string> linesIn(CView& view, const CColor& colour, CCoord width)
{
    RecordingDrawContext context(CRect(0, 0, 400, 300));
    view.draw(&context);
    std::vector<std::string> lines;
    // The width is compared as well as the colour, which keeps the 3 wide line apart from the 1
    // wide one on the same points.
    for (const auto& record : context.recordsOf(DrawRecord::Op::Line))
        if (record.color == colour && record.lineWidth == width) {
            char text[64];
            std::snprintf(text, sizeof(text), "%g,%g-%g,%g", record.points[0].x, record.points[0].y,
                          record.points[1].x, record.points[1].y);
            lines.emplace_back(text);
        }
    return lines;
}

}  // namespace

// skipExcluded looks from a position in one direction for the first free one inside 0 to steps,
// and returns nothing when there is none.
TEST(SteppedValue, SkippingStaysInsideThePositionsAndEnds)
{
    struct Case
    {
        const char* what;
        int64_t from;
        int32_t direction, steps;
        std::vector<bool> excluded;
        std::optional<int64_t> to;
    };
    // The list is read modulo its length: with five entries and entry 2 excluded, position 7 reads
    // entry 2 and moves on to 8, which reads entry 3. An empty list excludes nothing. The rows
    // with a billion steps and a single entry also cover a range far longer than its list.
    const Case cases[] = {
        {"free position", 3, 1, 4, {}, 3},
        {"one excluded, upwards", 3, 1, 10, excluding(11, {3, 4}), 5},
        {"one excluded, downwards", 3, -1, 4, excluding(5, {3}), 2},
        {"the list repeats", 7, 1, 10, excluding(5, {2}), 8},
        {"negative positions read the list from its end", 0, -1, 10, excluding(3, {0}), std::nullopt},
        {"leaving the range finds nothing", 4, 1, 4, excluding(5, {4}), std::nullopt},
        {"every position excluded", 2, 1, 1000000000, excluding(1, {0}), std::nullopt},
        {"every position excluded, long list", 0, 1, 4, excluding(5, {0, 1, 2, 3, 4}), std::nullopt},
        {"a one-entry list that is free", 9, 1, 1000000000, excluding(1, {}), 9},
        {"outside the range", -1, 1, 4, {}, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(stepped_value::skipExcluded(c.from, c.direction, c.steps, c.excluded), c.to) << c.what;

    // Positions of values, also for steps and values no control should have.
    EXPECT_EQ(stepped_value::positionOf(1.f, 4), 4);
    // A position is the value times the steps, here 0.75 × 4 = 3. Negative steps and a value that
    // is no number both give 0.
    EXPECT_EQ(stepped_value::positionOf(0.75f, 4), 3);
    EXPECT_EQ(stepped_value::positionOf(0.5f, -3), 0);
    EXPECT_EQ(stepped_value::positionOf(NAN, 4), 0);
    // A value above 1 is pinned to the last position. 2147483647 has no exact float, the nearest
    // being one higher and outside a 32-bit int, so the exact result matters.
    EXPECT_EQ(stepped_value::positionOf(2.f, 2147483647), 2147483647);
    // The distance does not fit into 32 bits. It must pin the value to the end it points at, and
    // not wrap round to the other one.
    EXPECT_EQ(stepped_value::step(1.f, 1'000'000'000'000, 1, 12, {}), 1.f);
    EXPECT_EQ(stepped_value::step(1.f, -1'000'000'000'000, -1, 12, {}), 0.f);
}

// The sample rows pin exact colours across the index range 0 to 585; the loop then checks the
// order of the hues between them.
TEST(Palette, HoldsItsRowsAndTurnsThroughTheHuesOneWay)
{
    struct Row
    {
        int32_t index;
        uint8_t r, g, b;
    };
    for (const Row& row :
         {Row{0, 254, 2, 0}, Row{120, 253, 180, 0}, Row{168, 236, 246, 1}, Row{240, 0, 254, 8},
          Row{336, 1, 243, 227}, Row{480, 6, 27, 242}, Row{585, 178, 10, 71}})
        EXPECT_EQ(getPaletteColor(row.index), CColor(row.r, row.g, row.b, 255)) << row.index;
    // The hue angle never turns back (red at 0 runs up through 360 to the purple red).
    double previous = -1.;
    for (int32_t i = 0; i < 586; ++i) {
        const CColor c = getPaletteColor(i);
        double h, s, l;
        c.toHSL(h, s, l);
        // Hue is an angle, so a step past 360 comes back as a small number. When it seems to have
        // dropped by more than 180 it is lifted by a full turn: 2 after 359 counts as 362.
        if (h + 180. < previous)
            h += 360.;
        // Half a degree of slack, because colours rounded to 8 bits a channel do not give an exact
        // hue.
        EXPECT_GE(h, previous - 0.5) << i;
        previous = h;
        EXPECT_EQ(c.alpha, 255);
    }
}

// With a step range of 4 the positions are 0, 0.25, 0.5, 0.75 and 1. From 1 with position 3
// excluded, the lower rocker lands on position 2, which is 0.5. At the top the upper rocker still
// makes an edit with the unchanged value, whereas with nothing free there is no edit at all.
TEST(BitmapTextParamDisp, RockersStepOverExcludedPositionsAndTheirDragChangesNothing)
{
    struct Case
    {
        const char* what;
        float value;
        double y;
        std::vector<bool> excluded;
        const char* log;
    };
    // Rockers at x 61..69; the upper one down to y 20.5.
    const Case cases[] = {
        {"the upper rocker at the top keeps 1", 1.f, 12, {}, "begin 1 end"},
        {"the lower rocker goes one position down", 1.f, 28, {}, "begin 0.75 end"},
        {"an excluded position is skipped", 1.f, 28, excluding(5, {3}), "begin 0.5 end"},
        {"the upper rocker goes up", 0.5f, 20, {}, "begin 0.75 end"},
        {"nothing free: no edit", 0.5f, 20, excluding(1, {0}), ""},
    };
    // A new box and page for each case, so that no log or value carries over.
    for (const auto& c : cases) {
        LoneBox lone;
        lone.box->setStepRange(4);
        lone.box->excludedSteps = c.excluded;
        // Setting the value from code leaves no trace in the log; the expected texts hold the
        // gesture alone.
        lone.box->setValue(c.value);
        // A press and a long drag from the rocker: only the press counts.
        lone.harness.drag({65, c.y}, {65, c.y - 100}, 4);
        EXPECT_EQ(lone.page.log.text, c.log) << c.what;
    }
    LoneBox lone;
    EXPECT_TRUE(lone.box->rockerRect().isEmpty()) << "no steps, no rockers";
    lone.box->setStepRange(4);
    // The answer depends on the point: x 65 lies on a rocker, x 40 on the number beside it.
    EXPECT_FALSE(lone.box->allowsPopTextAt({65, 12}));
    EXPECT_TRUE(lone.box->allowsPopTextAt({40, 12}));
    lone.box->setHideRockers(true);
    EXPECT_TRUE(lone.box->rockerRect().isEmpty());
}

// At normal speed 256 pixels span the range, and moves to the right and upwards are added
// together.
TEST(BitmapTextParamDisp, DragSpansTheMouseRangeAndShiftSlowsItWithoutAJump)
{
    LoneBox lone;
    // Right counts as up.
    lone.harness.mouseDown({30, 20});
    // 32 pixels right and 32 up make 64, and 64 / 256 is 0.25. The pointer is above the window by
    // now, and the drag must go on.
    lone.harness.mouseMove({30 + 32, 20 - 32});
    EXPECT_FLOAT_EQ(lone.box->getValue(), 0.25f);
    // Shift, seen at the next pixel: no jump, then four times finer.
    lone.harness.mouseMove({30 + 33, 20 - 32}, ModifierKey::Shift);
    // The pixel on which Shift is first seen still counts at full speed, 65 pixels in all.
    // Applying the finer rate to the whole distance since the press would make the value jump
    // back.
    EXPECT_FLOAT_EQ(lone.box->getValue(), 65.f / 256.f);
    // 128 pixels at a quarter of the speed are 128 / 1024 = 0.125 on top of the value reached so
    // far.
    lone.harness.mouseMove({30 + 33 + 128, 20 - 32}, ModifierKey::Shift);
    EXPECT_FLOAT_EQ(lone.box->getValue(), 65.f / 256.f + 0.125f);
    lone.harness.mouseUp({30 + 33 + 128, 20 - 32}, ModifierKey::Shift);
    EXPECT_FALSE(lone.box->isEditing());
}

// The drag keeps a virtual position beside the value, and the value stays at 0.5 while that
// position is near the centre. Twelve pixels left give 0.525 - 12 / 256 = 0.478, still held.
TEST(BitmapTextParamDisp, StickyCentreRestsAtHalfWhileTheVirtualPositionIsNearIt)
{
    // From 0.5 the virtual position starts at 0.525: 0 to 12 pixels left stay at 0.5.
    for (int pixels : {0, 5, 12}) {
        LoneBox lone;
        lone.box->setCenterDetentSticky(true);
        lone.box->setValue(0.5f);
        lone.harness.drag({40, 20}, {40. - pixels, 20}, 2);
        EXPECT_EQ(lone.box->getValue(), 0.5f) << pixels;
    }
    LoneBox lone;
    lone.box->setCenterDetentSticky(true);
    lone.box->setValue(0.5f);
    lone.harness.mouseDown({40, 20});
    // 14 pixels left put the virtual position at 0.525 - 14 / 256 = 0.470, which is far enough to
    // leave the centre.
    lone.harness.mouseMove({26, 20});
    EXPECT_LT(lone.box->getValue(), 0.5f);
    lone.harness.mouseMove({41, 20});
    EXPECT_GT(lone.box->getValue(), 0.5f);
    // One pixel right of the press the virtual position is about 0.529. The value must stay under
    // 0.51, so it leaves the centre smoothly and does not jump to the virtual position.
    EXPECT_LT(lone.box->getValue(), 0.51f);
    lone.harness.mouseUp({41, 20});
}

TEST(BitmapTextParamDisp, WheelMovesWholePositionsOfAStepRange)
{
    LoneBox lone;
    lone.box->setStepRange(12);
    const CPoint at{30, 20};
    // The wheel moves by whole positions here, so one notch from 0 gives 1 / 12.
    lone.harness.wheel(at, 0, 1);
    EXPECT_FLOAT_EQ(lone.box->getValue(), 1.f / 12.f);
    // Ten notches with Shift make one position.
    for (int i = 0; i < 9; ++i)
        lone.harness.wheel(at, 0, 1, ModifierKey::Shift);
    // Nine notches with Shift are collected without showing; the tenth completes the position.
    EXPECT_FLOAT_EQ(lone.box->getValue(), 1.f / 12.f);
    lone.harness.wheel(at, 0, 1, ModifierKey::Shift);
    EXPECT_FLOAT_EQ(lone.box->getValue(), 2.f / 12.f);
    // stepInc moves that many positions a notch; wild deltas pin an end or do nothing.
    lone.box->setStepInc(3);
    // Position 2 less 3 would be -1, so the value is pinned at 0.
    lone.harness.wheel(at, 0, -1);
    EXPECT_FLOAT_EQ(lone.box->getValue(), 0.f);
    // A delta that is no number is left unconsumed and changes nothing.
    EXPECT_FALSE(lone.harness.wheel(at, 0, NAN).consumed);
    lone.harness.wheel(at, 0, 1e6);
    EXPECT_FLOAT_EQ(lone.box->getValue(), 1.f);
    lone.harness.wheel(at, 0, -1e6);
    EXPECT_FLOAT_EQ(lone.box->getValue(), 0.f);
    // Without steps: the wheel increment per unit.
    lone.box->setStepRange(0);
    lone.harness.wheel(at, 0, 2);
    // Two notches make 0.025, so the increment is 0.0125 a notch when there are no positions to
    // step through.
    EXPECT_FLOAT_EQ(lone.box->getValue(), 0.025f);
    // The wheel has no mouse-up to end an edit. Advancing the harness clock by 600 must have
    // closed it.
    lone.harness.advance(600);
    EXPECT_FALSE(lone.box->isEditing());
}

// A gesture on the modulation is sent through the same control, with a kind that tells the page
// what the value means: k1 is the amount, k2 bipolar, k3 bypass. Afterwards the kind is 0 again
// and the box has its own value back.
TEST(BitmapTextParamDisp, ModulationGesturesReachThePageAsKindsAndTheOwnValueComesBack)
{
    struct Case
    {
        const char* what;
        CPoint from;
        Modifiers mods;
        const char* log;
    };
    // A press and one move 64 pixels right (a quarter of the range); the handle lies at x 60..70,
    // y 18..30; own value 0.25, amount 0.5 (drawn as 0.75).
    const Case cases[] = {
        {"plain drag", {30, 20}, {}, "begin 0.5 end"},
        {"Alt drags the amount", {30, 20}, ModifierKey::Alt, "begin k1:1 end"},
        {"a drag on the handle drags the amount", {65, 25}, {}, "begin k1:1 end"},
        {"Shift+Alt toggles bipolar",
         {30, 20},
         Modifiers{ModifierKey::Shift, ModifierKey::Alt},
         "begin k2:1 end"},
        {"Ctrl+Alt toggles bypass",
         {30, 20},
         Modifiers{ModifierKey::Control, ModifierKey::Alt},
         "begin k3:0.25 end"},
    };
    // Traced for two rows: the plain drag goes from 0.25 by 64 / 256 to 0.5, while the amount goes
    // from its drawn 0.75 by the same quarter to 1.
    for (const auto& c : cases) {
        LoneBox lone;
        lone.box->setGlowBitmap(handleImage());
        lone.box->setValue(0.25f);
        lone.box->setModulationState(1);
        lone.box->setModulationDisplay(0.5f, 1.f, false, false);
        // One move gives one value between begin and end, which keeps the expected log short.
        lone.harness.drag(c.from, {c.from.x + 64, c.from.y}, 1, MouseButton::Left, c.mods);
        EXPECT_EQ(lone.page.log.text, c.log) << c.what;
        EXPECT_EQ(lone.box->getKind(), 0) << c.what;
        // Index 6 is the first character after "begin ". It is a k for the modulation kinds, and
        // in those cases the own value must still be 0.25. The expected logs here all reach that
        // far, so the index is valid.
        if (c.log[6] == 'k') {
            EXPECT_FLOAT_EQ(lone.box->getValue(), 0.25f) << c.what;
        }
    }
    // A page that switched the Alt edit off gets a plain drag.
    LoneBox lone;
    // With the Alt edit off, the same drag changes the value itself: from 0 by 64 / 256 to 0.25,
    // with no kind in the log.
    lone.box->allowAltAmountEdit = false;
    lone.box->setModulationState(1);
    lone.box->setModulationDisplay(0.5f, 1.f, false, false);
    lone.harness.drag({30, 20}, {94, 20}, 1, MouseButton::Left, ModifierKey::Alt);
    EXPECT_EQ(lone.page.log.text, "begin 0.25 end");
}

// The line runs from the higher end to the lower one, both clamped to 0..1, and an end that was
// clamped gets a red mark one pixel long pointing inwards. Bipolar spreads the amount to both
// sides: 0.9 ± 0.3 is 0.6 to 1.2, clamped to 1, so x goes from 70 to 46.
TEST(BitmapTextParamDisp, RangeLineIsClampedWithARedMarkAndTheLiveTick)
{
    struct Case
    {
        const char* what;
        float value, amount;
        bool bipolar;
        std::vector<std::string> line, marks;
    };
    // x(t) = 10 + 60 t, y = 12.
    const Case cases[] = {
        {"bipolar 0.6 around 0.9", 0.9f, 0.6f, true, {"70,12-46,12"}, {"70,12-69,12"}},
        {"unipolar 0.25 from 0.5", 0.5f, 0.25f, false, {"55,12-40,12"}, {}},
        {"negative amount below 0", 0.25f, -0.5f, false, {"25,12-10,12"}, {"10,12-11,12"}},
    };
    for (const auto& c : cases) {
        LoneBox lone;
        lone.box->setValue(c.value);
        lone.box->setModulationState(1);
        lone.box->setModulationDisplay(c.amount, 1.f, c.bipolar, false);
        // Blue 3 wide and white 1 wide are expected on the same points, which makes a white line
        // with a blue border.
        EXPECT_EQ(linesIn(*lone.box, LoneBox::kBlue, 3.), c.line) << c.what;
        EXPECT_EQ(linesIn(*lone.box, LoneBox::kWhite, 1.), c.line) << c.what;
        EXPECT_EQ(linesIn(*lone.box, LoneBox::kRed, 1.), c.marks) << c.what;
    }
    LoneBox withTick;
    withTick.box->setDisplayValue(0.5f);
    // The tick for 0.5 is centred on x = 10 + 60 × 0.5 = 40 and one pixel long. It appears without
    // any modulation set.
    EXPECT_EQ(linesIn(*withTick.box, kWhiteCColor, 1.), (std::vector<std::string>{"39.5,11-40.5,11"}));
}

// The text image is made while drawing and kept until something it depends on changes.
TEST(BitmapTextParamDisp, TextImageIsCachedAtTwiceTheScaleAndMadeAgainOnChange)
{
    LoneBox lone;
    lone.box->setDisplayText("12.5 %");
    RecordingDrawContext context(CRect(0, 0, 400, 300));
    lone.box->draw(&context);
    auto* first = lone.box->getTextBitmap();
    ASSERT_NE(first, nullptr);
    // As wide as the box, 60, and 14 high. Its pixels are stored at scale 2, while the size given
    // here is in view units.
    EXPECT_EQ(first->getSize(), CPoint(60, 14));
    ASSERT_NE(first->getPlatformBitmap(), nullptr);
    EXPECT_EQ(first->getPlatformBitmap()->getScaleFactor(), 2.);
    const auto bitmaps = context.recordsOf(DrawRecord::Op::Bitmap);
    ASSERT_EQ(bitmaps.size(), 1u);
    // The image is centred vertically: a height of 14 in a box of 20 leaves 3 above and below, but
    // it sits 2 lower, from 15 to 29.
    EXPECT_EQ(bitmaps[0].rect, CRect(10, 15, 70, 29));
    lone.box->draw(&context);
    EXPECT_EQ(lone.box->getTextBitmap(), first) << "kept while nothing changed";
    lone.box->setDisplayText("13 %");
    // Setting a new text drops the old image at once, and the next drawing makes the new one. The
    // pointer is therefore null in between.
    EXPECT_EQ(lone.box->getTextBitmap(), nullptr);
    lone.box->draw(&context);
    // Held, so that the new image cannot take the old one's address.
    const auto second = shared(lone.box->getTextBitmap());
    lone.box->setFontColor(kRedCColor);
    lone.box->draw(&context);
    EXPECT_NE(lone.box->getTextBitmap(), second.get()) << "a new font colour makes it again";

    // A value text follows the value until the page fixes the text.
    lone.box->setValueToStringFunction2([](float v, std::string& text, CParamDisplay*) {
        text = std::to_string(static_cast<int>(v * 100));
        return true;
    });
    lone.box->setValue(0.3f);
    EXPECT_EQ(lone.box->getDisplayText(), "30");
    // A fixed text wins over the function, so the following change of value leaves it as it is.
    lone.box->setFixedText("7 / 8");
    lone.box->setValue(0.6f);
    EXPECT_EQ(lone.box->getDisplayText(), "7 / 8");
}

// A value of 1 must look more red than green, and a value of 0.04 the reverse.
TEST(BitmapTextParamDisp, LevelTintRunsFromGreenToRed)
{
    for (const auto& [value, red] : {std::pair{1.f, true}, std::pair{0.04f, false}}) {
        LoneBox lone;
        // On a black background the colour measured below can come from the tint alone.
        lone.box->setBackColor(kBlackCColor);
        lone.box->levelTint = true;
        lone.box->setValue(value);
        const auto image = vgui::testing::readImage(*lone.harness.render());
        // Measures a thin strip near the top of the box and uses the mean, so that a single pixel
        // does not decide.
        const CColor mean = vgui::testing::regionMean(image, CRect(12, 12, 50, 14));
        EXPECT_EQ(mean.red > mean.green, red) << value;
        // Without this a plain black image would pass the second case, since there red is not
        // greater than green either.
        EXPECT_GT(std::max(mean.red, mean.green), 20) << value;
        EXPECT_LT(mean.blue, 8) << value;
    }
}

// Dragging, the wheel and the bypass gesture of this box, with positions 4 and 5 of 0 to 10
// excluded.
TEST(DraggableParamDisplay, StepsSkipExcludedPositionsAndCtrlAltKeepsTheValue)
{
    LogListener page;
    FrameHarness harness{{400., 300.}};
    auto* box = harness.add(new DraggableParamDisplay(CRect(10, 10, 70, 30), &page, 5));
    EXPECT_EQ(box->getTag(), 5);
    box->setStepRange(10);
    box->excludedSteps = excluding(11, {4, 5});
    box->setValue(0.3f);
    // The range spans 440 pixels, so 40 pixels add about 0.09 to 0.3. The nearest position to 0.39
    // is 4; 4 and 5 are excluded, so the value becomes 0.6. The ten moves leave a single value in
    // the log.
    harness.drag({20, 20}, {60, 20}, 10);
    EXPECT_EQ(page.log.text, "begin 0.6 end");
    EXPECT_FLOAT_EQ(box->getValue(), 0.6f);

    page.log.text.clear();
    // The bypass reaches the page as kind 3 with the unchanged value.
    harness.click({30, 20}, MouseButton::Left, Modifiers{ModifierKey::Control, ModifierKey::Alt});
    EXPECT_EQ(page.log.text, "begin k3:0.6 end");
    EXPECT_FLOAT_EQ(box->getValue(), 0.6f);

    // The wheel: one position a notch, skipping downwards too.
    page.log.text.clear();
    // From 6 downwards, 5 and 4 are skipped, and one notch ends at 3.
    harness.wheel({30, 20}, 0, -1);
    EXPECT_FLOAT_EQ(box->getValue(), 0.3f);
}

TEST(DraggableParamDisplay, ShiftSlowsTheDragWithoutAJump)
{
    LogListener page;
    FrameHarness harness{{400., 300.}};
    auto* box = harness.add(new DraggableParamDisplay(CRect(10, 10, 70, 30), &page, 5));
    harness.mouseDown({20, 20});
    harness.mouseMove({20 + 110, 20});
    // 110 of 440 pixels make a quarter.
    EXPECT_FLOAT_EQ(box->getValue(), 0.25f);
    harness.mouseMove({21 + 110, 20}, ModifierKey::Shift);
    // As in the other box, the pixel on which Shift appears counts at full speed, 1 / 440.
    EXPECT_FLOAT_EQ(box->getValue(), 0.25f + 1.f / 440.f);
    harness.mouseMove({21 + 110 + 138, 20}, ModifierKey::Shift);
    // With Shift the range spans 1381.6 pixels, 3.14 times as many, so 138 pixels add just under
    // 0.1. The two rates make rounding likely, hence the tolerance.
    EXPECT_NEAR(box->getValue(), 0.25f + 1.f / 440.f + 138.f / 1381.6f, 1e-6);
    harness.mouseUp({21 + 110 + 138, 20});
}

// Without the pointer over it the box draws nothing at all, not even a background.
TEST(SimpleDraggableParamDisplay, ShowsOnHoverWithItsHighlightFrameAndDragsUpOnly)
{
    LogListener page;
    FrameHarness harness{{400., 300.}};
    auto* box = harness.add(new SimpleDraggableParamDisplay(CRect(10, 10, 70, 30), &page));
    const CColor highlight{10, 200, 30, 255};
    box->setShowOnHover(true);
    box->setFrameHighlightColor(highlight);
    EXPECT_FALSE(box->getAllowPopText());
    RecordingDrawContext hidden(CRect(0, 0, 400, 300));
    box->draw(&hidden);
    EXPECT_TRUE(hidden.getRecords().empty());

    harness.mouseMove({30, 20});
    // Checked first, because the drawing below depends on the hover state.
    ASSERT_TRUE(box->isHovered());
    RecordingDrawContext shown(CRect(0, 0, 400, 300));
    box->draw(&shown);
    bool framed = false;
    // It is enough that one record has the highlight colour; how the frame is put together is left
    // open.
    for (const auto& record : shown.getRecords())
        framed = framed || record.color == highlight;
    EXPECT_TRUE(framed);
    harness.mouseMove({100, 100});
    EXPECT_FALSE(box->isHovered());

    // 440 pixels up span the range; sideways does nothing.
    box->setListener(&page.log);
    // The drag goes 110 up and 100 to the right. If sideways counted the result would be near
    // 0.48, not 0.25.
    harness.drag({30, 20}, {130, 20 - 110}, 4);
    EXPECT_FLOAT_EQ(box->getValue(), 0.25f);
}
