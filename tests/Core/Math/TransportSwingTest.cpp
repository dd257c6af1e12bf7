/*
 * Checks the transport defaults and the swing mapping in both directions. applySwing turns
 * straight time into swung time using the state's amount and period, and swingTime undoes it from
 * plain arguments.
 */
#include "source/Core/Math/TransportState.h"

#include <gtest/gtest.h>

TEST(TransportState, StartsWithTheProcessorDefaults)
{
    TransportState transport;
    transport.tempo = 90.0;
    transport.playing = true;
    transport.init();
    EXPECT_EQ(transport.lastHostPosition, -1.0);
    EXPECT_EQ(transport.tempo, 120.0);
    EXPECT_EQ(transport.sampleRate, 44100.0);
    // At 120 beats per minute a beat lasts half a second, so 44100 * 60 / 120 = 22050 samples.
    EXPECT_EQ(transport.samplesPerBeat, 22050.0);
    EXPECT_EQ(transport.beatsPerSample, 1.0 / 22050.0);
    EXPECT_EQ(transport.swing, 0.5);
    EXPECT_EQ(transport.swingPeriod, 0.5);
    EXPECT_FALSE(transport.playing);
    EXPECT_EQ(transport.position, 0.0);
}

TEST(TransportState, SwingMapsEachPeriod)
{
    TransportState transport;
    transport.swing = 0.75;
    transport.swingPeriod = 0.5;
    struct Case
    {
        double straight, swung;
    };
    // With swing 0.75, the first 0.375 of a 0.5 period is squeezed into 0.25 and the rest
    // stretched over the other half: 0.4375 gives 0.25 + 0.0625 * 2 = 0.375. Periods count
    // downwards below zero, so -0.125 lies 0.375 into the one starting at -0.5 and gives -0.25.
    for (const Case& c : {Case{0.375, 0.25}, Case{0.125, 0.25 / 3.0}, Case{0.5, 0.5}, Case{0.0, 0.0},
                          Case{0.4375, 0.375}, Case{1.375, 1.25}, Case{-0.125, -0.25}})
        EXPECT_NEAR(applySwing(transport, c.straight), c.swung, 1e-12) << c.straight;

    transport.swing = 0.5;  // straight time passes through untouched
    EXPECT_EQ(applySwing(transport, 0.3), 0.3);
}

TEST(TransportState, SwingTimeUndoesApplySwing)
{
    EXPECT_EQ(swingTime(0.5, 0.5, 1.3), 1.3);
    EXPECT_DOUBLE_EQ(swingTime(0.75, 0.5, 0.125), 0.1875);
    EXPECT_DOUBLE_EQ(swingTime(0.75, 0.5, 0.25), 0.375);
    TransportState transport;
    transport.swingPeriod = 0.5;
    for (double amount : {0.25, 0.6, 0.75}) {
        transport.swing = amount;
        for (double t : {-0.7, 0.0, 0.1, 0.25, 0.3, 1.45, 7.9})
            EXPECT_NEAR(swingTime(amount, 0.5, applySwing(transport, t)), t, 1e-12) << amount << " " << t;
    }
}
