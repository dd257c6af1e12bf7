// What the curve editor draws is what modulates: after an edit in the editor a mod slot's source
// at 0.5 drives the slot's output, as the playing processor computes it, to the drawn curve's
// value at 0.5.
#include "tests/GUI/Pages/CurveEditorPages.h"
#include "tests/GUI/PlayingPageFixture.h"

#include "source/DSP/Modulation/ModMatrix.h"
#include "source/GUI/ModulationAssignment.h"
#include "source/GUI/Views/LFODisplay.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace curve_editor_sound_test {

using namespace vgui;
using page_test::PlayingPageFixture;

constexpr int32_t kMacro1 = 25;

struct CurveEditorSoundTest : PlayingPageFixture, ::testing::Test
{
    static void SetUpTestSuite() { startPlayingProcessor(); }
    static void TearDownTestSuite() { stopPlayingProcessor(); }

    CurveEditorSoundTest() { editor = page_test::buildCurveEditorPage(*this); }
    ~CurveEditorSoundTest() override
    {
        key(60, false);
        processUntilSilent();
        editor->closeAll();
        resetModSlotParams(&processor.controller().messageSender(), &processor.controller(), 0);
        poll();
    }

    CurveEditorController* editor = nullptr;
};

TEST_F(CurveEditorSoundTest, ASourceAtHalfDrivesTheSlotToTheDrawnCurvesValueAtHalf)
{
    const int32_t destination = processor.destinationOf("Oscillator", 0);
    ASSERT_GE(destination, 0);
    processor.controller().messageSender().sendModMatrixAssign(0, kMacro1, 0, destination);
    hostEdit(modSlotParamID(0, kModSlotAmount), 1.);
    hostEdit(modSlotParamID(0, kModSlotMainCurveData), 1.);
    hostEdit(processor.controller().getParamIDFor("Macro", 0, 0), 0.5);
    poll();

    // A bend drawn in the editor: a point at (0.3, 0.2) raises the middle of the line.
    processor.controller().setParamNormalized(CurveEditorController::slotOpenID(0, 0), 1.);
    LFODisplay* display = editor->getDisplay();
    ASSERT_NE(display, nullptr);
    const CRect size = display->getViewSize();
    editor->controlBeginEdit(display);
    display->insertPoint(1, CPoint(size.getWidth() * 0.3, size.getHeight() * 0.2));
    editor->valueChanged(display);
    editor->controlEndEdit(display);
    poll();
    display->updateCurveTable(false);
    const double drawn = display->getCurveTable()[(LFODisplay::kTableSize - 1) / 2];
    ASSERT_GT(drawn, 0.55) << "the drawn curve is no straight line at 0.5";

    key(60, true);
    process(50);
    const NorvaDSPSharedData* shared = processor.controller().getDSPSharedData();
    EXPECT_NEAR(shared->modSourceValues[0], 0.5, 1e-6);
    const double output = shared->modOutputValues[0];
    EXPECT_NEAR(output, drawn, 1. / 256.) << "the slot's output at a source of 0.5";
}

}  // namespace curve_editor_sound_test
