/*
 * Sizes the pre-delay's ring and turns the time knob into a read distance. The time is kept in
 * seconds so that a rate change can derive the distance again.
 */
#include "source/DSP/Effects/PreDelayLine.h"

#include "source/DSP/Effects/SyncedTime.h"

#include <algorithm>

void LinearDelayRing::resize(int32_t length)
{
    length_ = std::max(1, length);
    ring_ = makeResidentZeroedArray<float>(static_cast<size_t>(length_));
    write_ = 0;
    written_ = false;
}

void LinearDelayRing::clear()
{
    if (written_)
        std::fill(ring_.get(), ring_.get() + length_, 0.0f);
    // The write index can stay where it is, since every slot now holds zero.
    written_ = false;
}

void PreDelayLine::setSampleRate(double rate)
{
    rate_ = rate;
    ring_.resize(static_cast<int32_t>(std::floor(rate * kMaxSeconds + 1.0)));
    delay_ = std::clamp(seconds_ * rate_, 0.0, static_cast<double>(ring_.length() - 1));
}

void PreDelayLine::setDelay(double t, double sync, double tempo)
{
    if (sync < 0.5) {
        const double t2 = t * t;
        // The fifth power gives fine control of short times: t = 0.5 is 78 ms.
        seconds_ = kMaxSeconds * t2 * t2 * t;
    } else {
        seconds_ = syncedNoteSeconds(t, tempo >= 1.0 ? tempo : 1.0);
    }
    // The oldest sample sits one below the ring's length: a full ring's distance would read the
    // newest one.
    delay_ = std::clamp(seconds_ * rate_, 0.0, static_cast<double>(ring_.length() - 1));
}
