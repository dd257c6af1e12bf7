#pragma once

#include <cstdint>

// The processor's musical clock: positions in beats, tempo, rate, loop, play state and swing.
struct TransportState
{
    double blockLength = 0.0;
    double lastHostPosition = -1.0;  // quarter notes; -1 while no position is known
    double swungPosition = 0.0;
    double tempo = 120.0;
    double sampleCounter = 0.0;
    double sampleRate = 44100.0;
    double hostProjectTime = 0.0;  // samples
    double samplesPerBeat = 22050.0;
    double beatsPerSample = 1.0 / 22050.0;
    double loopStart = 0.0;
    double loopEnd = 0.0;
    bool playing = false;
    bool looping = false;
    bool tempoChanged = false;
    double position = 0.0;     // beats
    double swing = 0.5;        // 0.5 is straight time
    double swingPeriod = 0.5;  // beats per swing pair of steps

    // Swing re-sampling: the last applied swing and division, the current division (all
    // normalised) and the swing steps per beat at which the render loop samples the swing again.
    double lastAppliedSwing = 0.5;
    double lastAppliedSwingDivision = 0.5;
    double swingDivision = 0.5;
    double swingStepsPerBeat = 2.0;
    // The tempo as the host sent it, before clamping, and the position at which the transport
    // last stopped (-1 when the host gave none).
    double hostTempo = 120.0;
    double stopPosition = -1.0;

    // Back to the values the processor starts with.
    void init() { *this = TransportState{}; }
};

// A run of samples whose transport moves only its positions: each sample's straight and swung
// position.
struct RunPositions
{
    int32_t count = 0;
    const double* positions = nullptr;
    const double* swungPositions = nullptr;
};

// applySwing's mapping for a swing other than straight.
double applyUnevenSwing(const TransportState& transport, double position);

// Maps a straight position onto swung time: the first `swing` fraction of every swing period is
// stretched onto its first half and the rest onto its second half. Inline: the render takes it for
// every sample, and a straight swing (0.5) leaves the position as it is.
inline double applySwing(const TransportState& transport, double position)
{
    return transport.swing == 0.5 ? position : applyUnevenSwing(transport, position);
}

// The inverse of applySwing: the song time at which a straight pattern time sounds with swing
// amount `swing` (0.5 is straight) over swing periods of `period` beats.
double swingTime(double swing, double period, double patternTime);
