/*
 * Compares the frames moved with what the clock has made due, and holds transfers back once the
 * PCM proves not to block.
 */
#include "host/audio/wave/PcmPace.h"

#include <algorithm>

void CPcmPace::SetLayout(int periodFrames, int bufferFrames, unsigned rate)
{
    periodFrames_ = std::max(periodFrames, 0);
    bufferFrames_ = std::max(bufferFrames, periodFrames_);
    rate_ = rate;
}

void CPcmPace::Restart(double now)
{
    start_ = now;
    moved_ = 0;
    paced_ = false;
}

double CPcmPace::DueFrames(double now) const
{
    return std::max(now - start_, 0.0) * rate_ / 1e6;
}

void CPcmPace::Moved(int frames, double now)
{
    moved_ += frames;
    // Beyond what a blocking PCM could have held and made since: paced from here on.
    if (!paced_ && rate_ > 0 &&
        static_cast<double>(moved_) > bufferFrames_ + periodFrames_ + DueFrames(now)) {
        // With a 256-frame period, a 1024-frame buffer and 10 ms at 48000 Hz, the bound is 1024 +
        // 256 + 480 = 1760 frames. Counting restarts here, so the earlier surplus causes no long
        // wait.
        paced_ = true;
        start_ = now;
        moved_ = 0;
    }
}

bool CPcmPace::Allows(double now) const
{
    return !paced_ || static_cast<double>(moved_) <= DueFrames(now);
}

double CPcmPace::Delay(double now) const
{
    if (!paced_ || rate_ == 0)
        return 0;
    return std::max(static_cast<double>(moved_) * 1e6 / rate_ - (now - start_), 0.0);
}
