#pragma once

// Keeps a device thread to its PCM's rate where the PCM never makes the thread wait. ALSA's "null"
// PCM takes and gives any number of frames at once and is always ready, so a thread that serves
// it whenever it is ready would spin and run the engine as fast as it can.
//
// A PCM that blocks can never move more frames since a moment than it held then (at most its
// buffer) and the clock has made due since. The pace counts the frames moved since the PCM last
// made the thread wait; once they pass that bound the PCM does not block, and from then on each
// transfer waits until the clock has made due the frames moved before it. Times are in
// microseconds.
class CPcmPace
{
public:
    // A PCM of `periodFrames` frames per period and `bufferFrames` in all, at `rate`.
    void SetLayout(int periodFrames, int bufferFrames, unsigned rate);
    // Counting starts again: the PCM made the thread wait, or it starts.
    void Restart(double now);
    void Moved(int frames, double now);
    // Whether the next transfer may start now: once paced, when the clock has reached the frames
    // moved so far.
    bool Allows(double now) const;
    // The time until the next period is due; 0 while the PCM blocks by itself.
    double Delay(double now) const;
    // Whether the PCM was found not to block.
    bool Paced() const { return paced_; }

private:
    // The frames the clock has made due since the start.
    double DueFrames(double now) const;

    int periodFrames_ = 0;
    int bufferFrames_ = 0;
    unsigned rate_ = 0;
    double start_ = 0;
    long long moved_ = 0;
    bool paced_ = false;
};
