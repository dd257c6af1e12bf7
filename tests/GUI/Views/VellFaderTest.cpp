// The fader: its drag span, Shift without a jump, the wheel, and the modulation gestures that
// reach the page as kinds 1 (amount), 2 (bipolar) and 3 (bypass) with its own value kept.
#include "tests/GUI/PageFixture.h"
#include "tests/GUI/Views/LogListener.h"

#include "source/GUI/Views/VellFader.h"

using namespace vgui;
using page_test::PageFixture;
using vgui::testing::FrameHarness;
using view_test::LogListener;

namespace {

struct FaderTest : PageFixture, ::testing::Test
{
    static void SetUpTestSuite() { startProcessor(); }
    static void TearDownTestSuite() { stopProcessor(); }
};

// A fader alone with a logging page, at 0.25, its selected source shown as modulating it.
struct LoneFader
{
    LoneFader()
    {
        fader = harness.add(new VellFader(CRect(10, 10, 30, 250), &page, 1));
        fader->setValue(0.25f);
        fader->setModulationState(1);
        fader->setModulationDisplay(0.5f, 0.f, false, false);
    }
    FrameHarness harness{{100., 300.}};
    LogListener page;
    VellFader* fader;
};

}  // namespace

TEST_F(FaderTest, DragOf228PixelsSpansTheRangeAndShiftIsFourTimesFinerWithoutAJump)
{
    buildGlobalPage(view("CViewContainer")
                        .size(400, 300)
                        .sub("Page")
                        .add(view("VellFader").at(10, 10).size(20, 280).attr("control-tag", "Volume")));
    auto* fader = viewAt<VellFader>(0);
    ASSERT_NE(fader, nullptr);
    setNormalized(kVolumeTag, 0.0);
    clearCalls();
    harness.drag({20, 280}, {20, 280 - 114}, 4);
    EXPECT_NEAR(fader->getValue(), 0.5f, 1e-5);
    const auto calls = callsFor(idOf(kVolumeTag));
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(calls.front().what, "begin");
    EXPECT_EQ(calls.back().what, "end");
    EXPECT_NEAR(calls[calls.size() - 2].value, 0.5, 1e-5);

    setNormalized(kVolumeTag, 0.0);
    harness.drag({20, 280}, {20, 280 - 228}, 4, MouseButton::Left, ModifierKey::Shift);
    EXPECT_NEAR(fader->getValue(), 0.25f, 1e-5);
    // Shift pressed mid-drag, seen at the next pixel: no jump, then four times finer.
    setNormalized(kVolumeTag, 0.0);
    harness.mouseDown({20, 280});
    harness.mouseMove({20, 280 - 114});
    harness.mouseMove({20, 280 - 115}, ModifierKey::Shift);
    EXPECT_NEAR(fader->getValue(), 0.5f + 1.f / 228.f, 1e-5);
    harness.mouseMove({20, 280 - 115 - 228}, ModifierKey::Shift);
    EXPECT_NEAR(fader->getValue(), 0.75f + 1.f / 228.f, 1e-5);
    harness.mouseUp({20, 280 - 115 - 228}, ModifierKey::Shift);
    EXPECT_FALSE(fader->isEditing());
}

TEST(VellFader, ModulationGesturesReachThePageAsKindsAndTheOwnValueComesBack)
{
    struct Case
    {
        const char* what;
        Modifiers mods;
        int32_t mode;
        float amount;
        const char* log;
    };
    // A press and a 57-pixel drag up (a quarter of the range).
    const Case cases[] = {
        {"plain drag", {}, 1, 0.5f, "begin 0.5 end"},
        {"Alt drags the amount from (0.5 + 1) / 2", ModifierKey::Alt, 1, 0.5f, "begin k1:1 end"},
        {"Alt without the source's modulation drags the value", ModifierKey::Alt, 0, 0.5f, "begin 0.5 end"},
        {"Shift+Alt toggles bipolar", Modifiers{ModifierKey::Shift, ModifierKey::Alt}, 1, 0.5f,
         "begin k2:1 end"},
        {"Shift+Alt with amount 0 is an amount drag", Modifiers{ModifierKey::Shift, ModifierKey::Alt}, 1, 0.f,
         "begin k1:0.5625 end"},
        {"Ctrl+Alt toggles bypass in any mode", Modifiers{ModifierKey::Control, ModifierKey::Alt}, 2, 0.5f,
         "begin k3:0.25 end"},
    };
    for (const auto& c : cases) {
        LoneFader lone;
        lone.fader->setModulationState(c.mode);
        lone.fader->setModulationDisplay(c.amount, 0.f, false, false);
        lone.harness.drag({20, 200}, {20, 143}, 1, MouseButton::Left, c.mods);
        EXPECT_EQ(lone.page.log.text, c.log) << c.what;
        EXPECT_EQ(lone.fader->getKind(), 0) << c.what;
        const bool ownValueKept = c.log[6] == 'k';
        if (ownValueKept) {
            EXPECT_FLOAT_EQ(lone.fader->getValue(), 0.25f) << c.what;
        }
    }
}

TEST(VellFader, AltChangingMidDragSwitchesBetweenTheAmountAndTheValue)
{
    LoneFader lone;
    lone.harness.mouseDown({20, 200});
    lone.harness.mouseMove({20, 143});
    EXPECT_FLOAT_EQ(lone.fader->getValue(), 0.5f);
    // Alt, seen at the next pixel: the parameter edit ends, the amount edit starts at 0.75 there.
    lone.harness.mouseMove({20, 142}, ModifierKey::Alt);
    EXPECT_FLOAT_EQ(lone.fader->getValue(), 0.75f);
    lone.harness.mouseMove({20, 142 - 57}, ModifierKey::Alt);
    EXPECT_FLOAT_EQ(lone.fader->getValue(), 1.f);
    // Alt released: the own value comes back and the drag edits it again.
    lone.harness.mouseMove({20, 142 - 58});
    EXPECT_FLOAT_EQ(lone.fader->getValue(), 0.5f);
    lone.harness.mouseMove({20, 142 - 58 + 57});
    lone.harness.mouseUp({20, 142 - 58 + 57});
    EXPECT_FLOAT_EQ(lone.fader->getValue(), 0.25f);
    EXPECT_EQ(lone.page.log.text, "begin 0.5 end begin k1:1 end begin 0.25 end");
}

TEST(VellFader, AltWheelEditsTheAmountUntilTheWheelRests)
{
    LoneFader lone;
    lone.fader->setWheelInc(0.1f);
    const CPoint at = FrameHarness::centerOf(*lone.fader);
    EXPECT_TRUE(lone.harness.wheel(at, 0, 1, ModifierKey::Alt).consumed);
    EXPECT_FLOAT_EQ(lone.fader->getValue(), 0.85f);
    EXPECT_EQ(lone.fader->getKind(), 1);
    lone.harness.advance(600);
    EXPECT_EQ(lone.fader->getKind(), 0);
    EXPECT_FLOAT_EQ(lone.fader->getValue(), 0.25f);
    // The plain wheel, Shift a tenth of a step; wheel deltas that are no number change nothing.
    lone.harness.wheel(at, 0, 1);
    lone.harness.wheel(at, 0, 1, ModifierKey::Shift);
    lone.harness.wheel(at, 0, NAN);
    lone.harness.wheel(at, 0, 1e6);
    EXPECT_FLOAT_EQ(lone.fader->getValue(), 1.f);
    lone.harness.advance(600);
    EXPECT_EQ(lone.page.log.text, "begin k1:0.85 end begin 0.35 0.36 1 end");
}
