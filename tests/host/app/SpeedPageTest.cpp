/*
 * Checks that the tempo page and its knob agree on a tempo held in tenths. A tempo set before
 * CreateModeless appears as the knob's text; key messages sent to the knob come back through
 * tempoChanged and, after UpdateData(TRUE), in page.tempo. The fixture registers resources and the
 * knob's window class first.
 */
#include "host/app/KnobWnd.h"
#include "host/app/SpeedPage.h"
#include "host/resources/HostResources.h"
#include "host/ui/App.h"
#include "host/ui/KeyCodes.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class SpeedPageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(initializeUi()) << "no display";
        registerHostResources();
        CKnobWnd::RegisterWndClass();
    }
};

TEST_F(SpeedPageTest, TheKnobShowsTenthsAndTurnsTheEnginesTempo)
{
    struct Shown
    {
        double tempo;
        const char* text;
    };
    // 99.95 is 999.5 tenths and shows as 99.9, so the half tenth is dropped, not rounded up to
    // 100.0.
    for (const Shown& shown : {Shown{120.0, "120.0"}, {99.95, "99.9"}, {1.0, "1.0"}}) {
        CSpeedPage page;
        page.tempo = shown.tempo;
        ASSERT_TRUE(page.CreateModeless(nullptr));
        auto* knob = page.control<CKnobWnd>(CSpeedPage::kBpmKnob);
        ASSERT_NE(knob, nullptr);
        EXPECT_EQ(knob->ValueText(), shown.text) << shown.tempo;
        page.DestroyWindow();
    }

    CSpeedPage page;
    page.tempo = 99.95;
    std::vector<double> heard;
    page.tempoChanged = [&](double tempo) { heard.push_back(tempo); };
    ASSERT_TRUE(page.CreateModeless(nullptr));
    auto* knob = page.control<CKnobWnd>(CSpeedPage::kBpmKnob);
    int minimum = 0, maximum = 0;
    knob->GetRange(minimum, maximum);
    EXPECT_EQ(minimum, 10);
    EXPECT_EQ(maximum, 2800);
    // The knob starts at 999 tenths, so 999 + 93 = 1092 gives 109.2.
    knob->WindowProc(WM_KEYDOWN, VK_NEXT, 0);  // Page Down: 93 tenths up
    ASSERT_FALSE(heard.empty());
    EXPECT_DOUBLE_EQ(heard.front(), 109.2);
    ASSERT_TRUE(page.UpdateData(TRUE));
    EXPECT_NEAR(page.tempo, 109.2, 1e-9);
    knob->WindowProc(WM_KEYDOWN, VK_END, 0);
    ASSERT_TRUE(page.UpdateData(TRUE));
    EXPECT_DOUBLE_EQ(page.tempo, 280.0);
    EXPECT_EQ(knob->ValueText(), "280.0");
    page.DestroyWindow();
}

}  // namespace
