// The granular page's views on their own: the grain envelopes and play lines of the display, and
// the window editors' drag, dead zone, wheel gesture, arrow keys, Escape, drop boxes and the
// Alt-only mini editor.
#include "sdk/gui/dnd/CDropSource.h"
#include "sdk/gui/testing/FrameHarness.h"
#include "sdk/gui/testing/RecordingDrawContext.h"
#include "source/GUI/Osc/GranularDisplay.h"
#include "source/GUI/Osc/GranularWindowControl.h"
#include "source/GUI/Views/VellControlBase.h"
#include "source/Modules/Wavetable/GranularOscState.h"
#include "tests/GUI/Views/LogListener.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <vector>

using vgui::CPoint;
using vgui::CRect;
using vgui::testing::DrawRecord;
using vgui::testing::FrameHarness;
using vgui::testing::RecordingDrawContext;

namespace {

// A 200 x 100 display at (0, 0) over a sample of 1000 frames: grain fractions are pixels / 200.
struct GrainDisplayFixture
{
    // The display is handed pointers into this fixture: the sample data through audio.channel0 and
    // the listener in its initializer. The vector is filled before its data() is taken, because a
    // later assign could move the buffer.
    GrainDisplayFixture()
    {
        samples.assign(1000, 0.25f);
        SampleDisplay::Audio audio;
        audio.channel0 = samples.data();
        audio.frames = 1000;
        display.setSampleInfo(audio, "grains");
        display.setFrameScale(1. / 1000.);
        // An otherwise unused colour for the play lines. linesOf picks them out of the record by
        // colour alone, so another line drawn in it would be counted as a play line.
        listener.colours["_OscGranularGrainLine"] = vgui::CColor(9, 8, 7, 255);
    }
    // Start and shown length are fractions of the display width, so 0.25 and 0.25 cover pixels 50
    // to 100. With a negative rate the span runs left from its start: 0.5 and 0.25 at rate -1
    // cover 100 back to 50. An amount of 1 with skew 0.5 and offset 0 gives the symmetric window
    // whose top the first test expects.
    static GrainDisplayRecord grain(double start, double shown, double rate, double position)
    {
        GrainDisplayRecord r;
        r.done = false;
        r.shownStart = start;
        r.shownLength = shown;
        r.length = shown;
        r.rate = rate;
        r.position = position;
        r.level = 0.5;
        r.windowAmount = 1.;
        r.windowSkew = 0.5;
        r.windowOffset = 0.;
        return r;
    }
    // Declared ahead of display, as the listener is, so that both exist before the display is
    // built and are destroyed after it.
    std::vector<float> samples;
    view_test::LogListener listener;
    GranularDisplay display{CRect(0., 0., 200., 100.), &listener, 1};
};

// Keeps the line records whose colour matches exactly, in the order in which they were recorded.
std::vector<DrawRecord> linesOf(const RecordingDrawContext& context, vgui::CColor colour)
{
    std::vector<DrawRecord> lines;
    for (const auto& r : context.recordsOf(DrawRecord::Op::Line))
        if (r.color == colour)
            lines.push_back(r);
    return lines;
}

}  // namespace

// Looks at the two parts separately: drawEnvelopes is recorded by itself to see the gradient
// fills, then a whole draw to see the play lines. Each case gets a new fixture, so no grain is
// carried over from the case before.
TEST(GranularDisplay, EnvelopesSpanTheGrainsAndLinesMarkTheirPositions)
{
    const auto line = vgui::CColor(9, 8, 7, 255);
    struct Case
    {
        const char* what;
        GrainDisplayRecord record;
        bool envelope;
        // Read only when envelope is true; the zeros in the other cases are fillers.
        double left, right;
        bool playLine;
    } cases[] = {
        {"forward grain", GrainDisplayFixture::grain(0.25, 0.25, 1., 0.3), true, 50., 100., true},
        {"backward grain runs leftwards from its start", GrainDisplayFixture::grain(0.5, 0.25, -1., 0.4),
         true, 50., 100., true},
        {"a position of 1 or more: a line, no envelope", GrainDisplayFixture::grain(0.25, 0.25, 1., 1.5),
         false, 0., 0., true},
        {"a position of 2: nothing", GrainDisplayFixture::grain(0.25, 0.25, 1., 2.), false, 0., 0., false},
        {"a field that is no number: no envelope", GrainDisplayFixture::grain(0.25, std::nan(""), 1., 0.3),
         false, 0., 0., true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        GrainDisplayFixture f;
        f.display.setGrains(1, &c.record);
        RecordingDrawContext envelopes(CRect(0., 0., 200., 100.));
        f.display.drawEnvelopes(envelopes);
        const auto fills = envelopes.recordsOf(DrawRecord::Op::Gradient);
        // Has to stop the test on a mismatch, since fills[0] is read right after it.
        ASSERT_EQ(fills.size(), c.envelope ? 1u : 0u);
        if (c.envelope) {
            // The forward grain gives 0.25 * 200 = 50 and (0.25 + 0.25) * 200 = 100. The backward
            // one gives (0.5 - 0.25) * 200 = 50 and 0.5 * 200 = 100, so the left edge is the
            // smaller end whatever the direction.
            EXPECT_NEAR(fills[0].rect.left, c.left, 1e-9);
            EXPECT_NEAR(fills[0].rect.right, c.right, 1e-9);
            // A Hann window: the top at the middle, the sides down on the centre line (the window's
            // polynomial cosine overshoots by a hair).
            EXPECT_NEAR(fills[0].rect.top, 0., 0.05);
            // 50 is the centre line of the 100 px high display: the envelopes are drawn into the
            // upper half only, and draw mirrors them into the lower one.
            EXPECT_NEAR(fills[0].rect.bottom, 50., 0.05);
        }
        RecordingDrawContext view(CRect(0., 0., 200., 100.));
        f.display.draw(&view);
        const auto lines = linesOf(view, line);
        ASSERT_EQ(lines.size(), c.playLine ? 1u : 0u);
        if (c.playLine) {
            // The line sits at the position, not at the grain's start: 0.3 gives x = 60. The
            // position of 1.5 gives x = 300, past the right edge of the display, and is still
            // recorded as a line.
            const double x = c.record.position * 200.;
            EXPECT_NEAR(lines[0].points[0].x, x, 1e-9);
            // With the level of 0.5 set by grain() the line reaches 25 px to either side of the
            // centre line at 50.
            EXPECT_NEAR(lines[0].points[0].y, 75., 1e-9);
            EXPECT_NEAR(lines[0].points[1].y, 25., 1e-9);
        }
    }
}

// Counts bitmaps against a draw without grains, so whatever else the display paints as a bitmap
// does not disturb the result.
TEST(GranularDisplay, LaysTheEnvelopesOverItselfTwiceAndNothingWithoutGrains)
{
    GrainDisplayFixture f;
    RecordingDrawContext none(CRect(0., 0., 200., 100.));
    f.display.draw(&none);
    const size_t plain = none.recordsOf(DrawRecord::Op::Bitmap).size();

    std::array<GrainDisplayRecord, 3> records{GrainDisplayFixture::grain(0.1, 0.1, 1., 0.15),
                                              GrainDisplayFixture::grain(0.5, 0.2, 1., 0.55),
                                              GrainDisplayFixture::grain(0.8, 0.1, 1., 0.85)};
    // A finished grain gets no play line, which is why three records lead to two lines at the end
    // of this test.
    records[1].done = true;
    // Counts outside 0..256 are brought into it; a negative one shows nothing.
    f.display.setGrains(-4, records.data());
    EXPECT_EQ(f.display.getGrainCount(), 0);
    f.display.setGrains(3, records.data());
    RecordingDrawContext context(CRect(0., 0., 200., 100.));
    f.display.draw(&context);
    const auto bitmaps = context.recordsOf(DrawRecord::Op::Bitmap);
    // The checks below read bitmaps 0 and 1, so they also rest on the envelopes being the first
    // bitmaps drawn.
    ASSERT_EQ(bitmaps.size(), plain + 2);
    for (size_t i = 0; i < 2; ++i)
        EXPECT_FLOAT_EQ(bitmaps[i].alpha, GranularDisplay::kEnvelopeAlpha);
    // The upper half takes the envelope picture as it is, the lower half takes it mirrored, which
    // gives a shape symmetric about y = 50.
    EXPECT_EQ(bitmaps[0].rect, CRect(0., 0., 200., 50.));
    EXPECT_EQ(bitmaps[1].rect, CRect(0., 50., 200., 100.));
    // The second one turned over about the centre line.
    EXPECT_EQ(bitmaps[1].transform.transformed(CPoint(0., 0.)), CPoint(0., 100.));
    EXPECT_EQ(linesOf(context, vgui::CColor(9, 8, 7, 255)).size(), 2u);
}

namespace {

// The main window editor, 80 x 80 at (10, 10), amount 0.5 and skew 0.5, in a frame.
struct WindowEditorFixture
{
    // Only the amount is set here. The skew of 0.5 that the tests start from is the editor's own
    // initial value.
    explicit WindowEditorFixture(int32_t shape = 0)
    {
        // The fixture keeps just the pointer that add returns and does not delete the editor
        // itself.
        editor = harness.add(new GranularWindowControl(CRect(10., 10., 90., 90.), &listener, 9));
        editor->setValue(0.5f);
        editor->setDirty(false);
        editor->setShape(shape);
    }
    static constexpr CPoint kCentre{50., 50.};
    // The listener's calls as words with spaces between them. An edit of the amount reads like
    // "begin 0.500781 end", while an edit of the skew carries its kind, as in "begin k4:0.507812
    // end".
    std::string log() const { return listener.log.text; }
    // A key pressed while the pointer rests on the editor: answers whether it was taken.
    bool key(vgui::VirtualKey virt, vgui::Modifiers mods = {})
    {
        // Handed straight to the editor and not through the harness, so no focus or pointer
        // position has to be arranged first.
        vgui::KeyboardEvent event(vgui::EventType::KeyDown);
        event.virt = virt;
        event.modifiers = mods;
        editor->onKeyboardEvent(event);
        return event.consumed;
    }

    // Declared before the harness, so that the listener is still alive while the harness and its
    // views are torn down.
    view_test::LogListener listener;
    FrameHarness harness{{200., 200.}};
    GranularWindowControl* editor = nullptr;
};

struct WindowSourceDrag
{
    // Wraps an encoded source number in a binary package, which is the form in which the editor
    // gets a modulation source dragged onto it.
    explicit WindowSourceDrag(int32_t source)
    {
        const auto bytes = ModSourceDragInfo::encode(source);
        package = vgui::makeOwned<vgui::CDropSource>(bytes.data(), uint32_t(bytes.size()),
                                                     vgui::IDataPackage::kBinary);
    }
    // The event carries a bare pointer to the package, so this object must outlive every event
    // made from it.
    vgui::DragEventData at(const CPoint& p) { return {package.get(), p, {}}; }
    vgui::SharedPointer<vgui::CDropSource> package;
};

}  // namespace

// Vertical travel changes the amount at 228 px for the whole range, or 912 px with Shift: 114 px
// add 0.5 or 0.125. Horizontal travel changes the skew at 228 px too, less a dead zone of 0.025 of
// the range, which is 5.7 px; that is why 5 px do nothing and 6 px do.
TEST(GranularWindowControl, DragsMoveTheAmountAndTheSkewWithADeadZone)
{
    struct Case
    {
        const char* what;
        // Offsets from the centre, with dy counting upwards.
        double dx, dy;
        vgui::Modifiers mods;
        float value;
        // Past the dead zone the rest is stretched by 1 / 0.95, so that 114 px still reach the
        // end: (0.5 - 0.025) / 0.95 = 0.5. For 6 px that is (0.02632 - 0.025) * 1.05263 = 0.00139,
        // a skew of about 0.50139, so the skew leaves the dead zone without a jump.
        double skew;
    } cases[] = {
        {"114 px up: half the range", 0., 114., {}, 1.f, 0.5},
        {"228 px down: the whole range", 0., -228., {}, 0.f, 0.5},
        {"with Shift 114 px is an eighth", 0., 114., vgui::Modifiers(vgui::ModifierKey::Shift), 0.625f, 0.5},
        {"5 px right stays in the dead zone", 5., 0., {}, 0.5f, 0.5},
        {"6 px right leaves it", 6., 0., {}, 0.5f, (6. / 228. - 0.025) * 1.0526315789 + 0.5},
        {"far left reaches 0", -300., 0., {}, 0.5f, 0.},
        {"far right reaches 1", 300., 0., {}, 0.5f, 1.},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WindowEditorFixture f;
        // Screen y grows downwards, hence the minus sign.
        const CPoint to = WindowEditorFixture::kCentre + CPoint(c.dx, -c.dy);
        f.harness.mouseDown(WindowEditorFixture::kCentre, vgui::MouseButton::Left, c.mods);
        EXPECT_TRUE(f.editor->skewDrag);
        // The 300 px cases end outside the 200 x 200 frame, so the editor has to keep following
        // the mouse after it has left the view.
        f.harness.mouseMove(to, c.mods);
        EXPECT_NEAR(f.editor->getValue(), c.value, 1e-5);
        EXPECT_NEAR(f.editor->skew, c.skew, 1e-6);
        f.harness.mouseUp(to, c.mods);
        EXPECT_FALSE(f.editor->skewDrag);
        // Only the two ends of the log are compared, because the edits between them differ from
        // case to case.
        EXPECT_EQ(f.log().substr(0, 5), "begin");
        EXPECT_EQ(f.log().substr(f.log().size() - 3), "end");
    }
    // Shift pressed mid-drag: no jump where it is pressed, the finer rate from there on.
    WindowEditorFixture f;
    f.harness.mouseDown(WindowEditorFixture::kCentre);
    f.harness.mouseMove(WindowEditorFixture::kCentre + CPoint(0., -57.));
    EXPECT_NEAR(f.editor->getValue(), 0.75f, 1e-5);
    // The move that first brings Shift is still counted at the coarse rate: 0.5 + 58 / 228 is
    // about 0.7544. Applying the fine rate to the whole 58 px would throw the value back to about
    // 0.5636.
    f.harness.mouseMove(WindowEditorFixture::kCentre + CPoint(0., -58.), vgui::ModifierKey::Shift);
    EXPECT_NEAR(f.editor->getValue(), 0.5 + 58. / 228., 1e-5);
    // Only the 2 px since Shift was pressed count at 912 px per range, adding about 0.0022.
    f.harness.mouseMove(WindowEditorFixture::kCentre + CPoint(0., -60.), vgui::ModifierKey::Shift);
    EXPECT_NEAR(f.editor->getValue(), 0.5 + 58. / 228. + 2. / 912., 1e-5);
    f.harness.mouseUp(WindowEditorFixture::kCentre + CPoint(0., -60.));
}

TEST(GranularWindowControl, ShapesWithoutSkewKeepItFromDragsAndArrows)
{
    for (int32_t shape : {7, 8, 9}) {
        SCOPED_TRACE(shape);
        WindowEditorFixture f(shape);
        f.harness.mouseDown(WindowEditorFixture::kCentre);
        EXPECT_FALSE(f.editor->skewDrag);
        f.harness.mouseUp(WindowEditorFixture::kCentre);
        // The key is reported as not taken, so it can still be used elsewhere.
        EXPECT_FALSE(f.key(vgui::VirtualKey::Right));
        EXPECT_FALSE(f.key(vgui::VirtualKey::Left));
    }
    // Shape 6 steps the skew as kind 4 in one edit and shows the amount again after it.
    WindowEditorFixture f(6);
    f.editor->setSkew(0.5);
    EXPECT_TRUE(f.key(vgui::VirtualKey::Right));
    // One arrow step is 1/128: 0.5 + 0.0078125 = 0.5078125, which the log shows with six digits.
    EXPECT_EQ(f.log(), "begin k4:0.507812 end");
    // The editor borrows its kind and value for the skew edit, so both must be back on the amount
    // afterwards. Otherwise the next edit would be reported for the wrong parameter.
    EXPECT_EQ(f.editor->getKind(), 0);
    EXPECT_FLOAT_EQ(f.editor->getValue(), 0.5f);
    f.listener.log.text.clear();
    EXPECT_TRUE(f.key(vgui::VirtualKey::Up, vgui::ModifierKey::Shift));
    // With Shift the step is a tenth, 1/1280, so 0.5 becomes 0.50078125. No k4 appears, as this is
    // the amount.
    EXPECT_EQ(f.log(), "begin 0.500781 end");
}

// Wheel steps have no release to end them, so the edit is closed by a timer that each step starts
// again.
TEST(GranularWindowControl, AltWheelEditsTheSkewUntilHalfASecondAfterTheLastStep)
{
    WindowEditorFixture f;
    f.editor->setSkew(0.25);
    f.harness.wheel(WindowEditorFixture::kCentre, 0., 1., vgui::ModifierKey::Alt);
    EXPECT_EQ(f.editor->getKind(), GranularWindowControl::kSkewKind);
    EXPECT_FLOAT_EQ(f.editor->getValue(), 0.25f + 1.f / 128.f);
    EXPECT_TRUE(f.editor->isEditing());
    f.harness.advance(400);
    // A step far too large, to show that the skew is held at 1.
    f.harness.wheel(WindowEditorFixture::kCentre, 0., 1e6, vgui::ModifierKey::Alt);
    EXPECT_FLOAT_EQ(f.editor->getValue(), 1.f);
    // 800 ms after the first step but 400 ms after the second, so the edit must still be open. The
    // 150 ms that follow make it 550 ms and close it.
    f.harness.advance(400);
    EXPECT_TRUE(f.editor->isEditing());
    f.harness.advance(150);
    EXPECT_FALSE(f.editor->isEditing());
    EXPECT_EQ(f.editor->getKind(), 0);
    EXPECT_FLOAT_EQ(f.editor->getValue(), 0.5f);
    // Both steps lie within one begin and end, which makes them a single gesture for the host.
    EXPECT_EQ(f.log(), "begin k4:0.257812 k4:1 end");
}

TEST(GranularWindowControl, EscapeRestoresBothValuesAndIsPassedOnOtherwise)
{
    WindowEditorFixture f;
    EXPECT_FALSE(f.key(vgui::VirtualKey::Escape));
    f.harness.mouseDown(WindowEditorFixture::kCentre);
    // Moves both values away from 0.5: the amount to about 0.675 and the skew to about 0.658.
    // Escape then has something to restore in each.
    f.harness.mouseMove(WindowEditorFixture::kCentre + CPoint(40., -40.));
    EXPECT_NE(f.editor->skew, 0.5);
    EXPECT_TRUE(f.key(vgui::VirtualKey::Escape));
    EXPECT_FLOAT_EQ(f.editor->getValue(), 0.5f);
    EXPECT_EQ(f.editor->skew, 0.5);
    EXPECT_FALSE(f.editor->isEditing());
    // Escape ended the edit with the button still down, so the release comes after it.
    f.harness.mouseUp(WindowEditorFixture::kCentre + CPoint(40., -40.));
}

TEST(GranularWindowControl, DropBoxesAppearForAnyDragAndBothOnlyForAcceptedSources)
{
    WindowEditorFixture f;
    // Accepts source 8 and refuses source 2, one for each of the cases below.
    f.editor->canAssignBothParams = [](int32_t source) { return source >= 6 && source <= 15; };
    struct Case
    {
        int32_t source;
        CRect bothBox;
        // The box for the window alone starts one pixel lower, at 51, when the box for both stands
        // above it.
        CRect winBox;
    } cases[] = {
        {8, CRect(51., 10., 89., 48.), CRect(51., 51., 89., 88.)},
        {2, CRect(), CRect(51., 50., 89., 88.)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        WindowSourceDrag drag(c.source);
        // Entering lays out the boxes but still answers None, although (45, 45) lies inside the
        // skew box. The operation is worked out by the moves that follow.
        EXPECT_EQ(f.editor->dragEnter(drag.at(CPoint(45., 45.))), vgui::DragOperation::None);
        EXPECT_EQ(f.editor->skewBox, CRect(11., 10., 49., 48.));
        EXPECT_EQ(f.editor->winBox, c.winBox);
        EXPECT_EQ(f.editor->bothBox, c.bothBox);
        EXPECT_EQ(f.editor->dragMove(drag.at(CPoint(20., 20.))), vgui::DragOperation::Copy);
        EXPECT_EQ(f.editor->hoveredBox, GranularWindowControl::kBoxSkew);
        EXPECT_EQ(f.editor->dragMove(drag.at(CPoint(60., 70.))), vgui::DragOperation::Copy);
        EXPECT_EQ(f.editor->hoveredBox, GranularWindowControl::kBoxWindow);
        // This point is in the upper right quarter, where a box exists only for the accepted
        // source.
        EXPECT_EQ(f.editor->dragMove(drag.at(CPoint(60., 20.))),
                  c.bothBox.isEmpty() ? vgui::DragOperation::None : vgui::DragOperation::Copy);
        // The drop is taken even where no box lies under the pointer, as with source 2. The boxes
        // go away in either case.
        EXPECT_TRUE(f.editor->drop(drag.at(CPoint(60., 20.))));
        EXPECT_TRUE(f.editor->skewBox.isEmpty());
        EXPECT_EQ(f.editor->hoveredBox, 0);
    }
    // The editor is shared by both cases, so there is one entry for each.
    EXPECT_EQ(f.log(), "drop drop");
}

TEST(GranularWindowControl, TheMiniEditorTakesTheMouseOnlyWithAlt)
{
    view_test::LogListener listener;
    FrameHarness harness{{100., 100.}};
    auto* mini = harness.add(new MiniGranularWindowControl(CRect(10., 10., 31., 31.), &listener, 9));
    // Without a drop target, a dragged source finds nothing to land on here.
    EXPECT_EQ(mini->getDropTarget(), nullptr);
    EXPECT_FALSE(harness.mouseDown(CPoint(20., 20.)).consumed);
    harness.mouseUp(CPoint(20., 20.));
    EXPECT_FALSE(mini->isEditing());
    EXPECT_TRUE(
        harness.mouseDown(CPoint(20., 20.), vgui::MouseButton::Left, vgui::ModifierKey::Alt).consumed);
    EXPECT_TRUE(mini->isEditing());
    harness.mouseUp(CPoint(20., 20.), vgui::ModifierKey::Alt);
    harness.wheel(CPoint(20., 20.), 0., 1., vgui::ModifierKey::Alt);
    EXPECT_FALSE(mini->isEditing());
    // The single begin and end come from the Alt click, so neither the plain click nor the Alt
    // wheel started an edit.
    EXPECT_EQ(listener.log.text, "begin end");
}
