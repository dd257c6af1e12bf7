// The metronome click: its length, its restart at every new whole beat, the downbeat pitch and
// its silence while disabled or stopped.
#include "source/DSP/Output/MetronomeClick.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(MetronomeClick, LastsAFixedTimeFromEveryNewBeatWithAHigherDownbeat)
{
    struct Case
    {
        float rate;
        int32_t length;  // the countdown's length; the last step is silent
    };
    for (const Case& c : {Case{44100.0f, 1500}, Case{48000.0f, 1632}, Case{96000.0f, 3265}}) {
        MetronomeClick click;
        click.setSampleRate(c.rate);
        click.enabled = click.running = true;
        const double beatsPerSample = 2.0 / c.rate;  // 120 beats per minute
        double beat = 0.0;
        int32_t last = -1;
        float peak = 0.0f;
        for (int32_t i = 0; i < c.rate / 2 - 1; ++i, beat += beatsPerSample) {
            const float y = click.next(beat);
            if (y != 0.0f)
                last = i;
            peak = std::max(peak, std::fabs(y));
        }
        // Sound on the first length - 1 samples (the last step reaches 0), then silence.
        EXPECT_LT(last, c.length - 1) << c.rate;
        EXPECT_GE(last, c.length - 40) << c.rate;
        EXPECT_EQ(click.countdown(), 0);
        // At most 9 × 0.5^5 at the start.
        EXPECT_LE(peak, 9.0f * 0.03125f);
        EXPECT_GT(peak, 0.2f);
        EXPECT_EQ(click.length(), c.length) << c.rate;
        EXPECT_EQ(click.step(), MetronomeClick::kDownbeatStep);
        // Beat 1 restarts with the lower pitch; beat -4 is a downbeat again.
        click.next(1.0);
        EXPECT_EQ(click.step(), MetronomeClick::kBeatStep);
        EXPECT_EQ(click.countdown(), c.length - 1);
        click.next(-4.0);
        EXPECT_EQ(click.step(), MetronomeClick::kDownbeatStep);
    }
    MetronomeClick idle;
    idle.enabled = true;
    EXPECT_EQ(idle.next(0.0), 0.0f);
    idle.running = true;
    idle.enabled = false;
    EXPECT_EQ(idle.next(0.0), 0.0f);
}
