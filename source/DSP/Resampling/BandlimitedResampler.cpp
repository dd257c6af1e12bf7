/*
 * Resamples a stream of floats by a ratio of output rate to input rate, interpolating with a table
 * of one half of a Kaiser-windowed sinc. process() appends input behind the history it keeps, has
 * outputAt() compute outputs into a queue as far as the buffered input reaches, then drops the
 * input it has passed. Each call hands out at most one output through takePending(), so the caller
 * repeats it until it answers false for want of input.
 */
#include "source/DSP/Resampling/BandlimitedResampler.h"

#include "source/DSP/Resampling/BesselI0.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace {

BandlimitedResampler::Table buildTable()
{
    BandlimitedResampler::Table t;
    constexpr int32_t n = BandlimitedResampler::kTableSize;
    const double norm = besselI0(15.0);
    // Set apart because sin(x) / x would divide zero by zero here.
    t.h[0] = 1.0f;
    for (int32_t i = 1; i < n; ++i) {
        const double r = static_cast<double>(i) / (n - 1);
        const double x = std::numbers::pi * i / BandlimitedResampler::kStepsPerCrossing;
        t.h[static_cast<size_t>(i)] = static_cast<float>(
            besselI0(15.0 * std::sqrt(std::max(0.0, 1.0 - r * r))) / norm * std::sin(x) / x);
    }
    for (int32_t i = 0; i < n - 1; ++i)
        t.d[static_cast<size_t>(i)] = t.h[static_cast<size_t>(i + 1)] - t.h[static_cast<size_t>(i)];
    // No entry follows the last, so its slope leads down to zero.
    t.d[static_cast<size_t>(n - 1)] = -t.h[static_cast<size_t>(n - 1)];
    return t;
}

}  // namespace

const BandlimitedResampler::Table& BandlimitedResampler::table()
{
    static const Table t = buildTable();
    return t;
}

BandlimitedResampler::BandlimitedResampler()
{
    // Builds the shared table now, so that no later outputAt() pays for it.
    table();
}

void BandlimitedResampler::reset()
{
    input_.fill(0.0f);
    // The zeros below kMargin stand in for past input: the first real sample lands at index
    // kMargin, where time_ points, and kMargin more must follow before an output.
    fill_ = kMargin;
    time_ = kMargin;
    pendingHead_ = pendingCount_ = 0;
}

// Needs a non-empty queue. With two queued, the first call answers true, the second false and
// rewinds both indices to 0.
bool BandlimitedResampler::takePending(float& out)
{
    out = pending_[static_cast<size_t>(pendingHead_++)];
    if (pendingHead_ == pendingCount_)
        pendingHead_ = pendingCount_ = 0;
    return pendingCount_ > 0;
}

float BandlimitedResampler::outputAt(double ratio) const
{
    const Table& t = table();
    const auto m = static_cast<int32_t>(time_);
    const double phi = time_ - m;
    const float* x = input_.data();
    // Taps reach at most the margin on either side of the output position.
    double sum = 0.0;
    // Here taps lie whole crossings apart, so one fraction serves a whole wing. With phi 0 the
    // left wing yields x[m] and the other taps fall on zero crossings.
    if (ratio >= 1.0) {
        const double p = phi * kStepsPerCrossing;
        const auto j = static_cast<int32_t>(p);
        const auto f = static_cast<float>(p - j);
        for (int32_t k = 0, i = j; i < kTableSize && k < kMargin; ++k, i += kStepsPerCrossing)
            sum += (t.h[static_cast<size_t>(i)] + t.d[static_cast<size_t>(i)] * f) * x[m - k];
        const double pr = (1.0 - phi) * kStepsPerCrossing;
        const auto jr = static_cast<int32_t>(pr);
        const auto fr = static_cast<float>(pr - jr);
        for (int32_t k = 0, i = jr; i < kTableSize - 1 && k < kMargin; ++k, i += kStepsPerCrossing)
            sum += (t.h[static_cast<size_t>(i)] + t.d[static_cast<size_t>(i)] * fr) * x[m + 1 + k];
        return static_cast<float>(sum);
    }
    // A smaller step stretches the kernel and lowers the cutoff: at ratio 0.5 it spans twice the
    // taps, up to kMargin a side, and the final factor restores the gain.
    const double step = kStepsPerCrossing * ratio;
    double h = phi * step;
    for (int32_t k = 0; h < kTableSize && k < kMargin; ++k, h += step) {
        const auto i = static_cast<int32_t>(h);
        sum += (t.h[static_cast<size_t>(i)] + t.d[static_cast<size_t>(i)] * static_cast<float>(h - i)) *
               x[m - k];
    }
    h = (1.0 - phi) * step;
    for (int32_t k = 0; h < kTableSize - 1 && k < kMargin; ++k, h += step) {
        const auto i = static_cast<int32_t>(h);
        sum += (t.h[static_cast<size_t>(i)] + t.d[static_cast<size_t>(i)] * static_cast<float>(h - i)) *
               x[m + 1 + k];
    }
    return static_cast<float>(ratio * sum);
}

bool BandlimitedResampler::process(double ratio, const float* in, int32_t count, int32_t& consumed,
                                   float& out)
{
    bool answered = false;
    if (pendingCount() > 0) {
        if (takePending(out))
            return true;
        // That was the last one queued; carry on to refill the queue for later calls.
        answered = true;
    }
    if (pendingHead_ > 0) {
        const int32_t left = pendingCount();
        std::memmove(pending_.data(), pending_.data() + pendingHead_,
                     sizeof(float) * static_cast<size_t>(left));
        pendingHead_ = 0;
        pendingCount_ = left;
    }
    // Input samples advanced per output: 0.5 at ratio 2.
    const double increment = 1.0 / ratio;
    for (;;) {
        const int32_t take = std::max(0, std::min(kInputCapacity - fill_, count - consumed));
        if (take > 0) {
            std::memcpy(input_.data() + fill_, in + consumed, sizeof(float) * static_cast<size_t>(take));
            consumed += take;
            fill_ += take;
        }
        const int32_t available = fill_ - 2 * kMargin;
        if (available < 1)
            break;
        const double end = time_ + available;
        int32_t produced = 0;
        while (time_ < end && pendingCount_ < kPendingCapacity) {
            pending_[static_cast<size_t>(pendingCount_++)] = outputAt(ratio);
            time_ += increment;
            ++produced;
        }
        // Leaves kMargin samples of history before the read position; time_ keeps its fraction, so
        // the phase runs on across calls.
        const int32_t drop = static_cast<int32_t>(time_) - kMargin;
        if (drop > 0) {
            std::memmove(input_.data(), input_.data() + drop,
                         sizeof(float) * static_cast<size_t>(fill_ - drop));
            fill_ -= drop;
            time_ -= drop;
        }
        if (produced > 0) {
            if (!answered) {
                takePending(out);
                answered = true;
            }
            break;
        }
        // Nothing fits: either the input ran out or the queue waits to be drained.
        if (pendingCount_ >= kPendingCapacity || take == 0)
            break;
    }
    return answered;
}
