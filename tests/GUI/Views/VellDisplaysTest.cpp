// The film strip of the bitmap knob and the LEDs of the level meter.
#include "sdk/gui/draw/CBitmap.h"
#include "sdk/gui/draw/CDrawContext.h"
#include "source/GUI/Views/VellKnob.h"
#include "source/GUI/Views/VellVuMeter.h"

#include <gtest/gtest.h>

using namespace vgui;

namespace {

// Draws nothing: the tests read offsets worked out from the bitmap's size, so its pixels do not
// matter.
SharedPointer<CBitmap> blankBitmap(CCoord width, CCoord height)
{
    return renderBitmapOffscreen({width, height}, 1., [](CDrawContext&) {});
}

}  // namespace

// The value picks one of frames - 1 steps, and the offset is that whole frame times the frame
// height. 0.51 of 43 frames is 0.51 * 42 = 21.42, so frame 21 and 21 * 24 = 504. A value of 1
// shows the last frame at 30 * 50 = 1500, not the strip's end at 1550. Inverse counts from the
// other end: 0.9 becomes 0.1 * 30 = 3, so 150.
TEST(VellDisplays, FilmStripOffsetIsAWholeFrame)
{
    struct Case
    {
        int32_t frames;
        CCoord frameHeight;
        float value;
        bool inverse;
        CCoord offset;
    };
    const Case cases[] = {
        {31, 50., 0.5f, false, 750.}, {31, 50., 0.f, false, 0.},   {31, 50., 1.f, false, 1500.},
        {31, 50., 0.5f, true, 750.},  {31, 50., 0.9f, true, 150.}, {43, 24., 0.51f, false, 504.},
    };
    for (const auto& c : cases) {
        VellAnimKnob knob(CRect(0, 0, 50, c.frameHeight), nullptr, -1, false);
        knob.setBackground(blankBitmap(50., c.frames * c.frameHeight));
        knob.setNumSubPixmaps(c.frames);
        knob.setHeightOfOneImage(c.frameHeight);
        knob.setInverseBitmap(c.inverse);
        knob.setValue(c.value);
        EXPECT_EQ(knob.stripOffset(), c.offset) << c.frames << " × " << c.frameHeight << " at " << c.value;
    }
}

// A partly reached LED stays dark. 0.44 of 10 LEDs lights 4, leaving 60 pixels unlit; 0.5 of 99 is
// 49.5, so 49 light and 50 stay dark. 2.5 lights no more than a full meter.
TEST(VellDisplays, MeterLightsWholeLeds)
{
    struct Case
    {
        bool vertical;
        int32_t leds;
        float value;
        double offset;
    };
    // A 100-pixel bitmap: vertical offsets count unlit pixels from the top, horizontal ones lit
    // pixels from the left.
    const Case cases[] = {
        {true, 10, 0.44f, 60.},  {true, 10, 0.f, 100.}, {true, 10, 1.f, 0.},
        {false, 10, 0.44f, 40.}, {false, 4, 0.3f, 25.}, {true, 99, 0.5f, 100. * 50. / 99.},
        {true, 10, 2.5f, 0.},
    };
    for (const auto& c : cases) {
        VellVuMeter meter(CRect(0, 0, 100, 100), -1);
        meter.setBackground(blankBitmap(100., 100.));
        meter.setVertical(c.vertical);
        meter.setNbLed(c.leds);
        meter.setValue(c.value);
        EXPECT_NEAR(meter.litOffset(), c.offset, 1e-9) << c.leds << " LEDs at " << c.value;
    }
}
