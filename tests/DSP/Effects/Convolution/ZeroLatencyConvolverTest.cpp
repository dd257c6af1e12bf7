// The zero-latency convolvers against direct double-precision convolution: the kind per length,
// exact delays of unit pulses across the head and both lines, silence before an impulse, a
// replacement mid-tail (old input on the old impulse, new input on the new), a prepared commit
// equal to an immediate install, successive replacements, the retirement of the oldest impulse
// when replacements come sooner than the tail, and a reset that forgets earlier input.
#include "source/DSP/Effects/Convolution/PFFFTConvolver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// Repeatable noise in -1..1: the seed steps by a linear congruence that wraps at 32 bits, and its
// top 24 bits are scaled by 2^23. The envelope shrinks by a fixed fraction per sample, so a decay
// of 4.0 / length leaves about e^-4, or 2 percent, at the end. At length 1 that factor is -3, but
// it is computed after the only sample and never used.
std::vector<float> noise(int32_t samples, uint32_t seed, double decayPerSample = 0.0)
{
    std::vector<float> s(static_cast<size_t>(samples));
    double envelope = 1.0;
    for (float& v : s) {
        seed = seed * 1664525u + 1013904223u;
        v = static_cast<float>((static_cast<double>(seed >> 8) / 8388608.0 - 1.0) * envelope);
        envelope *= 1.0 - decayPerSample;
    }
    return s;
}

// The impulse padded with zeros to at least `length` samples (the convolvers read whole spans).
std::vector<float> padded(std::vector<float> impulse, int32_t length)
{
    impulse.resize(std::max(impulse.size(), static_cast<size_t>(length) + 16384 + 256), 0.0f);
    return impulse;
}

// One output sample of the plain sum h[k] * x[t - k], the reference for every comparison here.
// hLength is the impulse's real length, so the zeros added by `padded` are left out.
double directAt(const std::vector<float>& h, const std::vector<float>& x, size_t t, size_t hLength)
{
    double sum = 0.0;
    // Stopping at k <= t treats input before x as silence and keeps the unsigned t - k from
    // wrapping.
    for (size_t k = 0; k < hLength && k <= t; ++k)
        sum += static_cast<double>(h[k]) * x[t - k];
    return sum;
}

// Feeds x one sample at a time. The convolver keeps its state between calls, so consecutive runs
// form one continuous input unless `reset` comes between them.
std::vector<float> run(PFFFTConvolver& c, const std::vector<float>& x)
{
    std::vector<float> y(x.size());
    for (size_t i = 0; i < x.size(); ++i)
        y[i] = c.process(x[i]);
    return y;
}

}  // namespace

// Checks the type the factory picks on both sides of each switch: 127 taps give the FIR and 128
// the single line, 1024 still gives the single line and 1025 the dual.
TEST(ZeroLatencyConvolver, KindByLength)
{
    struct Case
    {
        int32_t length;
        int32_t kind;  // 0 FIR, 1 single, 2 dual
        // For the FIR, head holds the expected tap count. firstSpan is compared for the dual kind
        // only and stays 0 in the other rows.
        int32_t head, firstSpan;
    };
    const Case cases[] = {{1, 0, 1, 0},          {127, 0, 127, 0},        {128, 1, 32, 0},
                          {1024, 1, 64, 0},      {1025, 2, 32, 256},      {4096, 2, 32, 512},
                          {65537, 2, 128, 4096}, {300000, 2, 256, 16384}, {(1 << 20) + 5, 2, 256, 16384}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        const std::unique_ptr<PFFFTConvolver> convolver = createZeroLatencyConvolver(c.length);
        // The cast yields null when the factory made another kind, so each branch asserts on the
        // pointer before reading the sizes through it.
        if (c.kind == 0) {
            auto* fir = dynamic_cast<ZLFIRConvolve*>(convolver.get());
            ASSERT_NE(fir, nullptr);
            EXPECT_EQ(fir->taps(), c.head);
        } else if (c.kind == 1) {
            auto* single = dynamic_cast<ZLSingleFDLConvolve*>(convolver.get());
            ASSERT_NE(single, nullptr);
            EXPECT_EQ(single->headLength(), c.head);
        } else {
            auto* dual = dynamic_cast<ZLDualFDLConvolve*>(convolver.get());
            ASSERT_NE(dual, nullptr);
            EXPECT_EQ(dual->headLength(), c.head);
            EXPECT_EQ(dual->firstSpan(), c.firstSpan);
        }
    }
}

// Covers all three kinds with decaying noise as the impulse. Nothing lets the head settle after
// the install, so the output has to be right from the first sample, where it is just h[0] * x[0].
TEST(ZeroLatencyConvolver, MatchesDirectConvolution)
{
    for (const int32_t length : {1, 127, 128, 1024, 1025, 4096, 65537, 300000}) {
        SCOPED_TRACE(length);
        const std::vector<float> h = padded(noise(length, 7, 4.0 / length), length);
        const std::unique_ptr<PFFFTConvolver> convolver = createZeroLatencyConvolver(length);
        EXPECT_EQ(run(*convolver, noise(300, 3)), std::vector<float>(300, 0.0f))
            << "silent before an impulse";
        // The 300 samples just fed are not part of x. Without this reset they could ring on the
        // new impulse and the reference would not contain them.
        convolver->reset();
        convolver->setImpulse(h.data(), length);
        // From t = length - 1 on, every tap meets input, so the extra 3000 samples test the
        // complete impulse in steady running.
        const int32_t samples = length + 3000;
        const std::vector<float> x = noise(samples, 11);
        const std::vector<float> y = run(*convolver, x);
        // Every output of short impulses, a spread of them for long ones.
        const size_t step = length > 5000 ? 997 : 1;
        // The references are computed in a pass of their own because the tolerance is relative to
        // their peak, which must be known before the first comparison. At length 300000 the step
        // of 997 leaves 304 points to compute.
        std::vector<double> reference;
        double peak = 0.0;
        for (size_t t = 0; t < y.size(); t += step) {
            reference.push_back(directAt(h, x, t, static_cast<size_t>(length)));
            peak = std::max(peak, std::fabs(reference.back()));
        }
        size_t r = 0;
        for (size_t t = 0; t < y.size(); t += step, ++r)
            ASSERT_NEAR(y[t], reference[r], 1e-5 * peak) << t;
    }
}

// With a single tap of 1 at position d the output must be the input delayed by d samples, so a
// partition placed one sample off or counted twice shows up directly.
TEST(ZeroLatencyConvolver, UnitPulsesDelayExactly)
{
    struct Case
    {
        int32_t length;
        // Positions chosen at the seams. At 4096 the head is 32 and the first span 512, so 31 and
        // 32 lie on either side of the head's end, and 1055 and 1056 on either side of 32 + 2 *
        // 512. The last entry is the impulse's final tap.
        std::vector<int32_t> delays;
    };
    // Head, line 1 (both halves) and line 2 of the dual kind; head and line of the single kind.
    const Case cases[] = {
        {4096, {0, 31, 32, 32 + 512, 32 + 1023, 32 + 1024, 4095}}, {1024, {0, 63, 64, 1023}}, {100, {0, 99}}};
    for (const Case& c : cases) {
        const std::unique_ptr<PFFFTConvolver> convolver = createZeroLatencyConvolver(c.length);
        for (const int32_t d : c.delays) {
            SCOPED_TRACE(std::to_string(c.length) + " delay " + std::to_string(d));
            std::vector<float> h(static_cast<size_t>(c.length) + 1024, 0.0f);
            h[static_cast<size_t>(d)] = 1.0f;
            // One convolver serves all delays of a length, so input left from the previous pulse
            // has to go before the next impulse is installed.
            convolver->reset();
            convolver->setImpulse(h.data(), c.length);
            const std::vector<float> x = noise(c.length + 2000, 5);
            // The head takes its new kernel one tap per sample: let it settle on silence first.
            run(*convolver, std::vector<float>(static_cast<size_t>(c.length), 0.0f));
            // Restarts the input at t = 0. The test relies on the settled impulse surviving a
            // reset.
            convolver->reset();
            const std::vector<float> y = run(*convolver, x);
            // For d = 32, y[31] must be 0 and y[32] must equal x[0]. Even the longest delay,
            // length - 1, leaves 2001 delayed samples to compare.
            for (size_t t = 0; t < y.size(); ++t)
                ASSERT_NEAR(y[t], t >= static_cast<size_t>(d) ? x[t - static_cast<size_t>(d)] : 0.0f, 2e-6f)
                    << t;
        }
    }
}

// Swaps the impulse while input still rings and compares with the sum of two direct convolutions.
// A second convolver makes the same swap through `prepareImpulse` and must give identical output.
TEST(ZeroLatencyConvolver, ReplacementKeepsOldInputOnTheOldImpulse)
{
    for (const int32_t length : {1024, 4096, 20000}) {
        SCOPED_TRACE(length);
        const std::vector<float> a = padded(noise(length, 21, 3.0 / length), length);
        // The new impulse is shorter: partitions past it fall silent for new input.
        const int32_t shortLength = length / 3;
        // b is padded to the convolver's full length, not its own: at 1024 only 341 samples carry
        // signal and the rest read as zeros.
        const std::vector<float> b = padded(noise(shortLength, 22, 3.0 / shortLength), length);
        const std::unique_ptr<PFFFTConvolver> immediate = createZeroLatencyConvolver(length);
        const std::unique_ptr<PFFFTConvolver> prepared = createZeroLatencyConvolver(length);
        for (PFFFTConvolver* c : {immediate.get(), prepared.get()}) {
            c->setImpulse(a.data(), length);
            run(*c, std::vector<float>(static_cast<size_t>(length), 0.0f));
        }
        const std::vector<float> x = noise(3 * length, 23);
        std::vector<float> yImmediate, yPrepared;
        size_t change = 0;
        for (size_t t = 0; t < x.size(); ++t) {
            // The swap waits for the first block boundary at or after half the length, when much
            // of a's tail is still due. Zero can mean "not yet" because t is well above zero by
            // then.
            if (change == 0 && t >= static_cast<size_t>(length) / 2 && immediate->atBlockBoundary()) {
                // Both convolvers have taken the same number of samples, so their boundaries must
                // coincide. Otherwise the swaps would not be comparable.
                ASSERT_TRUE(prepared->atBlockBoundary());
                change = t;
                immediate->setImpulse(b.data(), shortLength);
                // Preparing and committing both happen before the next sample, so the two
                // convolvers change at the same t.
                std::function<void()> commit = prepared->prepareImpulse(b.data(), shortLength);
                commit();
            }
            yImmediate.push_back(immediate->process(x[t]));
            yPrepared.push_back(prepared->process(x[t]));
        }
        ASSERT_GT(change, 0u);
        // Exact equality, with no tolerance: the prepared route has to end in the same arithmetic
        // as the immediate one.
        EXPECT_EQ(yImmediate, yPrepared);
        // Old input (before the change) on a, new input on b.
        std::vector<float> before(x.size(), 0.0f), after(x.size(), 0.0f);
        // Splits x at the change into two signals of full length with zeros elsewhere, so both
        // keep the same time index and their convolutions can simply be added.
        std::copy(x.begin(), x.begin() + static_cast<std::ptrdiff_t>(change), before.begin());
        std::copy(x.begin() + static_cast<std::ptrdiff_t>(change), x.end(),
                  after.begin() + static_cast<std::ptrdiff_t>(change));
        double peak = 0.0;
        std::vector<double> expected;
        std::vector<size_t> times;
        // Starts 700 samples early to take in output from before the swap. The guard matters at
        // length 1024, where the search begins at 512 and change - 700 could wrap.
        for (size_t t = change > 700 ? change - 700 : 0; t < x.size(); t += 37) {
            times.push_back(t);
            expected.push_back(directAt(a, before, t, static_cast<size_t>(length)) +
                               directAt(b, after, t, static_cast<size_t>(shortLength)));
            peak = std::max(peak, std::fabs(expected.back()));
        }
        for (size_t i = 0; i < times.size(); ++i)
            ASSERT_NEAR(yImmediate[times[i]], expected[i], 1e-5 * peak) << times[i];
    }
}

// Replacements further apart than the tail, of longer and shorter impulses, made at once or
// prepared: each stretch of input rings on the impulse that was current when it arrived.
TEST(ZeroLatencyConvolver, SuccessiveReplacementsEachKeepTheirInput)
{
    struct Step
    {
        int32_t length;
        bool prepared;
    };
    // The convolver is created for the longest impulse, and every step's impulse is padded to that
    // length.
    const int32_t length = 5000;
    const Step steps[] = {{5000, false}, {1200, true},  {5000, true},
                          {300, false},  {5000, false}, {2500, true}};
    std::vector<std::vector<float>> impulses;
    for (size_t k = 0; k < std::size(steps); ++k)
        impulses.push_back(
            padded(noise(steps[k].length, 40 + static_cast<uint32_t>(k), 3.0 / steps[k].length), length));
    const std::unique_ptr<PFFFTConvolver> convolver = createZeroLatencyConvolver(length);
    // Six steps of 15000 samples each, against a tail of at most 5000, so one impulse has died
    // away before the next but one arrives.
    const std::vector<float> x = noise(static_cast<int32_t>(std::size(steps)) * 3 * length, 41);
    std::vector<float> y(x.size());
    std::vector<size_t> changes;
    for (size_t t = 0; t < x.size(); ++t) {
        const size_t next = changes.size();
        // Step k falls due at k * 15000 and is made at the first boundary from there on. The
        // number of changes so far doubles as the index of the next step.
        if (next < std::size(steps) && t >= next * 3 * length && convolver->atBlockBoundary()) {
            changes.push_back(t);
            const float* h = impulses[next].data();
            if (steps[next].prepared)
                convolver->prepareImpulse(h, steps[next].length)();
            else
                convolver->setImpulse(h, steps[next].length);
        }
        y[t] = convolver->process(x[t]);
    }
    ASSERT_EQ(changes.size(), std::size(steps));
    // An end mark, so that the last stretch also runs from changes[k] to changes[k + 1].
    changes.push_back(x.size());
    std::vector<std::vector<float>> stretches(std::size(steps), std::vector<float>(x.size(), 0.0f));
    for (size_t k = 0; k < std::size(steps); ++k)
        std::copy(x.begin() + static_cast<std::ptrdiff_t>(changes[k]),
                  x.begin() + static_cast<std::ptrdiff_t>(changes[k + 1]),
                  stretches[k].begin() + static_cast<std::ptrdiff_t>(changes[k]));
    std::vector<double> expected;
    double peak = 0.0;
    // Input before the first change met no impulse and belongs to no stretch, so the comparison
    // starts there.
    for (size_t t = changes[0]; t < x.size(); t += 41) {
        double sum = 0.0;
        for (size_t k = 0; k < std::size(steps); ++k)
            sum += directAt(impulses[k], stretches[k], t, static_cast<size_t>(steps[k].length));
        expected.push_back(sum);
        peak = std::max(peak, std::fabs(sum));
    }
    size_t r = 0;
    for (size_t t = changes[0]; t < x.size(); t += 41, ++r)
        ASSERT_NEAR(y[t], expected[r], 1e-5 * peak) << t;
}

// A third impulse arriving while input of the first still rings retires the first: that input
// goes on with the second impulse (never the newest), and until then it meets the first.
TEST(ZeroLatencyConvolver, ReplacementsSoonerThanTheTailRetireTheOldestImpulse)
{
    const int32_t length = 20000;
    std::vector<std::vector<float>> h;
    for (uint32_t k = 0; k < 3; ++k)
        h.push_back(padded(noise(length, 50 + k, 2.0 / length), length));
    const std::unique_ptr<PFFFTConvolver> convolver = createZeroLatencyConvolver(length);
    // The concrete type is needed for its first span and head length, from which the times below
    // are worked out.
    auto* dual = dynamic_cast<ZLDualFDLConvolve*>(convolver.get());
    ASSERT_NE(dual, nullptr);
    const auto block = static_cast<size_t>(dual->firstSpan());
    convolver->setImpulse(h[0].data(), length);
    run(*convolver, std::vector<float>(static_cast<size_t>(length), 0.0f));
    convolver->reset();
    // Input only at first; then the second impulse, and the third two blocks later.
    std::vector<float> x = noise(3000, 51);
    // 3000 samples of noise, then silence up to 80000. All input is in before the second impulse
    // arrives, so everything after it is tail.
    x.resize(4 * static_cast<size_t>(length), 0.0f);
    std::vector<float> y(x.size());
    size_t second = 0, third = 0;
    for (size_t t = 0; t < x.size(); ++t) {
        if (convolver->atBlockBoundary()) {
            // Both indices use 0 for "not yet". The third impulse comes at least two first spans
            // after the second, and the else keeps both from landing on one boundary.
            if (second == 0 && t >= 3000) {
                second = t;
                convolver->prepareImpulse(h[1].data(), length)();
            } else if (second > 0 && third == 0 && t >= second + 2 * block) {
                third = t;
                convolver->prepareImpulse(h[2].data(), length)();
            }
        }
        y[t] = convolver->process(x[t]);
    }
    ASSERT_GT(third, 0u);
    // Output between the third impulse and this point is in transition and is not compared. The
    // assertion below keeps at least 1000 samples after it.
    const size_t settled = third + 3 * block + static_cast<size_t>(dual->headLength());
    ASSERT_LT(settled + 1000, x.size());
    struct Stretch
    {
        size_t from, to;
        const std::vector<float>* impulse;
    };
    // The first stretch runs up to `third`, not `second`, since the second impulse alone must not
    // alter how earlier input rings. From `settled` on, the same input must sound as if it had met
    // h[1] all along.
    const Stretch stretches[] = {{0, third, &h[0]}, {settled, x.size(), &h[1]}};
    for (const Stretch& s : stretches) {
        std::vector<double> expected;
        // A peak per stretch, so the quieter late tail is not judged by the tolerance of the loud
        // beginning.
        double peak = 0.0;
        for (size_t t = s.from; t < s.to; t += 53) {
            expected.push_back(directAt(*s.impulse, x, t, static_cast<size_t>(length)));
            peak = std::max(peak, std::fabs(expected.back()));
        }
        size_t r = 0;
        for (size_t t = s.from; t < s.to; t += 53, ++r)
            ASSERT_NEAR(y[t], expected[r], 1e-5 * peak) << t;
    }
}

// A used convolver must match, bit for bit, one that has only heard silence. The lengths 100, 1000
// and 5000 give the FIR, the single and the dual kind in turn.
TEST(ZeroLatencyConvolver, ResetForgetsEarlierInput)
{
    for (const int32_t length : {100, 1000, 5000}) {
        SCOPED_TRACE(length);
        const std::vector<float> h = padded(noise(length, 31, 2.0 / length), length);
        const std::unique_ptr<PFFFTConvolver> used = createZeroLatencyConvolver(length);
        const std::unique_ptr<PFFFTConvolver> fresh = createZeroLatencyConvolver(length);
        for (PFFFTConvolver* c : {used.get(), fresh.get()}) {
            c->setImpulse(h.data(), length);
            run(*c, std::vector<float>(static_cast<size_t>(length), 0.0f));
        }
        // Fills the whole history with noise and stops after an odd count such as 1333, so the
        // reset has to restore the position within a block as well as clear old input.
        run(*used, noise(length + 333, 32));
        used->reset();
        // The fresh one is reset too, which leaves the noise as the only difference between the
        // two histories.
        fresh->reset();
        const std::vector<float> x = noise(2 * length, 33);
        EXPECT_EQ(run(*used, x), run(*fresh, x));
    }
}
