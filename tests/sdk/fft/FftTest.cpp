/*
 * Checks the transforms of fft::Setup, and the plans MeasuredPlans measures for it, against
 * answers worked out independently. A slow direct DFT in double precision supplies the expected
 * bins or samples, and the random float buffers come from fixed seeds. The parameterised tests
 * compare both directions, both spectrum layouts and in-place use at a range of sizes. The later
 * tests cover rejected sizes, scaling, convolution and sharing between threads. The last two
 * follow measured plans through a wisdom file in the temporary directory.
 */
#include "sdk/fft/Fft.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <string>
#include <random>
#include <thread>
#include <vector>

namespace {

using cd = std::complex<double>;

// Reference DFT in double precision for the bins (or time points) listed, with an exact
// twiddle table: X[k] = sum_t x[t] e^(sign 2 pi i k t / n).
struct DirectDft
{
    // The table covers one full turn of the forward twiddle, e^(-2 pi i j / n) for j from 0 to n -
    // 1, so every product k * t can be looked up after reduction modulo n.
    explicit DirectDft(int n) : n(n), twiddle(n)
    {
        for (int i = 0; i < n; ++i)
            twiddle[i] = std::polar(1.0, -2.0 * M_PI * i / n);
    }
    // Sums n terms for one output, without a 1/n factor in either direction, so the transforms
    // under test are expected to be unscaled too. x must hold at least n values.
    cd at(const std::vector<cd>& x, int k, bool forward) const
    {
        cd sum = 0;
        for (int t = 0; t < n; ++t) {
            // The product needs 64 bits: at n = 65536, k = t = 65535 gives 4294836225, which is
            // beyond a 32-bit int. The modulo is exact because the twiddle repeats every n steps.
            cd w = twiddle[(int64_t(k) * t) % n];
            // The backward twiddle is the conjugate of the forward one, so one table serves both
            // signs.
            sum += x[t] * (forward ? w : std::conj(w));
        }
        return sum;
    }
    int n;
    std::vector<cd> twiddle;
};

// Indices to check: all of them for small sizes, otherwise the edges and a spread sample.
std::vector<int> probeIndices(int count)
{
    std::vector<int> idx;
    if (count <= 1024) {
        for (int i = 0; i < count; ++i)
            idx.push_back(i);
        return idx;
    }
    // Seeding with count makes a given size probe the same indices on every run, so a failure can
    // be repeated.
    std::mt19937 rng(count);
    for (int i : {0, 1, 2, 3, count / 2 - 1, count / 2, count / 2 + 1, count - 2, count - 1})
        idx.push_back(i);
    // Draws may repeat an index or hit an edge again. That is harmless, since the expected and
    // actual values are gathered by walking the same list.
    for (int i = 0; i < 120; ++i)
        idx.push_back(int(rng() % unsigned(count)));
    return idx;
}

struct Buffers
{
    // The extra float keeps work non-empty even when the set-up asks for no work space.
    explicit Buffers(const fft::Setup& s)
        : in(s.floatCount()), out(s.floatCount()), work(s.workFloatCount() + 1)
    {}
    fft::AlignedBuffer in, out, work;
};

// Fills the whole buffer with values from -1 to 1. Callers pass different seeds to get unrelated
// inputs.
void fillRandom(fft::AlignedBuffer& b, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    for (std::size_t i = 0; i < b.size(); ++i)
        b[i] = dist(rng);
}

// Complex value of bin k of a real spectrum in the ordered layout.
cd orderedBin(const float* s, int n, int k)
{
    // Bins 0 and n/2 of a real signal have no imaginary part, so the layout packs both as the
    // first two floats.
    if (k == 0)
        return {s[0], 0.0};
    if (k == n / 2)
        return {s[1], 0.0};
    if (k < n / 2)
        return {s[2 * k], s[2 * k + 1]};
    // The upper half is not stored and follows from X[k] = conj(X[n - k]). With n = 32, bin 20 is
    // the conjugate of bin 12, read from s[24] and s[25]. The recursion goes one level deep,
    // because n - k is below n/2 here.
    return std::conj(orderedBin(s, n, n - k));
}

// Divides the largest error by the largest expected magnitude, so a bin that happens to be near
// zero is not judged against its own tiny size. Both vectors must be in the same order, and want
// needs a nonzero value because its peak is the divisor.
double relativeError(const std::vector<cd>& got, const std::vector<cd>& want)
{
    double err = 0, peak = 0;
    for (std::size_t i = 0; i < got.size(); ++i) {
        err = std::max(err, std::abs(got[i] - want[i]));
        peak = std::max(peak, std::abs(want[i]));
    }
    return err / peak;
}

// The parameter is the transform length n, counted in real samples or in complex points depending
// on the test.
class FftSizes : public ::testing::TestWithParam<int>
{};

TEST_P(FftSizes, RealTransformsMatchDirectDftInBothLayouts)
{
    const int n = GetParam();
    const fft::Setup* setup = fft::Setup::get(n, fft::Kind::Real);
    ASSERT_NE(setup, nullptr);
    DirectDft dft(n);
    Buffers b(*setup);
    fillRandom(b.in, 1);
    std::vector<cd> x(n);
    for (int t = 0; t < n; ++t)
        x[t] = b.in[t];
    // Only n/2 + 1 bins of a real signal are independent. Sampling therefore starts at n = 2048,
    // where that count is 1025.
    std::vector<int> bins = probeIndices(n / 2 + 1);
    std::vector<cd> want;
    for (int k : bins)
        want.push_back(dft.at(x, k, true));

    // Both routes must give the same spectrum: the ordered transform directly, or the internal
    // layout followed by a reorder, done here in place.
    for (bool ordered : {true, false}) {
        SCOPED_TRACE(ordered ? "ordered" : "internal");
        if (ordered)
            setup->transformOrdered(b.in.data(), b.out.data(), b.work.data(), fft::Direction::Forward);
        else {
            setup->transform(b.in.data(), b.out.data(), b.work.data(), fft::Direction::Forward);
            setup->reorder(b.out.data(), b.out.data(), fft::Direction::Forward);
        }
        std::vector<cd> got;
        for (int k : bins)
            got.push_back(orderedBin(b.out.data(), n, k));
        EXPECT_LT(relativeError(got, want), 1e-5);
    }

    // Backward from a random Hermitian spectrum: x[t] = sum_k X[k] e^(+2 pi i k t / n).
    fillRandom(b.in, 2);
    // Reading random floats through orderedBin always gives a Hermitian spectrum with real bins 0
    // and n/2, so its backward transform is real and can be compared with the float output.
    std::vector<cd> spectrum(n);
    for (int k = 0; k < n; ++k)
        spectrum[k] = orderedBin(b.in.data(), n, k);
    std::vector<int> times = probeIndices(n);
    want.clear();
    for (int t : times)
        want.push_back(dft.at(spectrum, t, false));
    // Both passes read b.in, so the first must leave it unchanged for the second to match.
    for (bool ordered : {true, false}) {
        SCOPED_TRACE(ordered ? "ordered" : "internal");
        if (ordered) {
            setup->transformOrdered(b.in.data(), b.out.data(), b.work.data(), fft::Direction::Backward);
        } else {
            // Backward reverses the steps: the ordered spectrum is first put into the internal
            // layout, and then transformed in place.
            setup->reorder(b.in.data(), b.out.data(), fft::Direction::Backward);
            setup->transform(b.out.data(), b.out.data(), b.work.data(), fft::Direction::Backward);
        }
        std::vector<cd> got;
        for (int t : times)
            got.push_back(b.out[t]);
        EXPECT_LT(relativeError(got, want), 1e-5);
    }
}

TEST_P(FftSizes, ComplexTransformsMatchDirectDftInPlaceAndOutOfPlace)
{
    const int n = GetParam();
    const fft::Setup* setup = fft::Setup::get(n, fft::Kind::Complex);
    ASSERT_NE(setup, nullptr);
    DirectDft dft(n);
    Buffers b(*setup);
    for (auto direction : {fft::Direction::Forward, fft::Direction::Backward}) {
        // The refill is needed on each pass because the in-place half below overwrites b.in.
        fillRandom(b.in, direction == fft::Direction::Forward ? 3 : 4);
        std::vector<cd> x(n);
        for (int t = 0; t < n; ++t)
            x[t] = {b.in[2 * t], b.in[2 * t + 1]};
        std::vector<int> bins = probeIndices(n);
        std::vector<cd> want;
        for (int k : bins)
            want.push_back(dft.at(x, k, direction == fft::Direction::Forward));

        // The complex calls pass null for the work buffer. This out-of-place call must also
        // preserve b.in, which the in-place call reads next.
        setup->transformOrdered(b.in.data(), b.out.data(), nullptr, direction);
        std::vector<cd> got;
        for (int k : bins)
            got.push_back({b.out[2 * k], b.out[2 * k + 1]});
        EXPECT_LT(relativeError(got, want), 1e-5);

        setup->transform(b.in.data(), b.in.data(), nullptr, direction);
        // Forward here means internal to ordered layout, whichever way the transform ran. It stays
        // Forward in the Backward pass too, because that result also comes out in the internal
        // layout.
        setup->reorder(b.in.data(), b.in.data(), fft::Direction::Forward);
        got.clear();
        for (int k : bins)
            got.push_back({b.in[2 * k], b.in[2 * k + 1]});
        EXPECT_LT(relativeError(got, want), 1e-5);
    }
}

INSTANTIATE_TEST_SUITE_P(PowersOfTwo, FftSizes,
                         ::testing::Values(32, 64, 128, 256, 512, 1024, 2048, 4096, 8192, 16384, 32768,
                                           65536));

// Zero, negative, odd real and oversized lengths give null, while the odd length 33 is accepted
// for complex data. Asking twice for the same size and kind must return the same object.
TEST(FftSetup, RejectsSizesItCannotTransform)
{
    EXPECT_EQ(fft::Setup::get(0, fft::Kind::Real), nullptr);
    EXPECT_EQ(fft::Setup::get(-32, fft::Kind::Complex), nullptr);
    EXPECT_EQ(fft::Setup::get(33, fft::Kind::Real), nullptr);
    EXPECT_EQ(fft::Setup::get(fft::Setup::kMaxSize * 2, fft::Kind::Real), nullptr);
    EXPECT_NE(fft::Setup::get(33, fft::Kind::Complex), nullptr);
    EXPECT_EQ(fft::Setup::get(256, fft::Kind::Real), fft::Setup::get(256, fft::Kind::Real));
}

// A forward and backward round trip multiplies by n, hence the division by 512. Both out-of-place
// calls must leave their source exactly as it was, which the copies taken beforehand verify.
TEST(FftSetup, BackwardOfForwardScalesByTheSizeAndKeepsTheInput)
{
    const fft::Setup* setup = fft::Setup::get(512, fft::Kind::Real);
    Buffers b(*setup);
    fillRandom(b.in, 5);
    std::vector<float> original(b.in.data(), b.in.data() + 512);
    fft::AlignedBuffer spectrum(512);
    setup->transform(b.in.data(), spectrum.data(), b.work.data(), fft::Direction::Forward);
    EXPECT_TRUE(std::equal(original.begin(), original.end(), b.in.data()));
    std::vector<float> spectrumCopy(spectrum.data(), spectrum.data() + 512);
    setup->transform(spectrum.data(), b.out.data(), b.work.data(), fft::Direction::Backward);
    EXPECT_TRUE(std::equal(spectrumCopy.begin(), spectrumCopy.end(), spectrum.data()));
    for (int t = 0; t < 512; ++t)
        EXPECT_NEAR(b.out[t] / 512.0f, original[t], 1e-5f);
}

// Spectral products with convolveAccumulate give the circular convolution, scaled.
TEST(FftSetup, ConvolveAccumulateIsCircularConvolution)
{
    for (fft::Kind kind : {fft::Kind::Real, fft::Kind::Complex}) {
        const int n = 64;
        const fft::Setup* setup = fft::Setup::get(n, kind);
        std::size_t count = setup->floatCount();
        fft::AlignedBuffer x(count), h(count), xs(count), hs(count), acc(count),
            work(setup->workFloatCount() + 1);
        fillRandom(x, 6);
        fillRandom(h, 7);
        // The spectra stay in the internal layout with no reorder, as the product and the backward
        // transform both work on it directly.
        setup->transform(x.data(), xs.data(), work.data(), fft::Direction::Forward);
        setup->transform(h.data(), hs.data(), work.data(), fft::Direction::Forward);
        // convolveAccumulate adds to what acc already holds, so it has to start at zero.
        for (std::size_t i = 0; i < count; ++i)
            acc[i] = 0.0f;
        // Two accumulations of half scale each add up to one full product.
        setup->convolveAccumulate(xs.data(), hs.data(), acc.data(), 0.5f / n);
        // Together the calls scale by 1/64, which cancels the factor n = 64 of the unscaled
        // backward transform.
        setup->convolveAccumulate(xs.data(), hs.data(), acc.data(), 0.5f / n);
        setup->transform(acc.data(), acc.data(), work.data(), fft::Direction::Backward);
        for (int t = 0; t < n; ++t) {
            cd want = 0;
            for (int k = 0; k < n; ++k) {
                // Adding n keeps the index from going negative: t = 2 and k = 5 give 61, the
                // wrapped position of -3.
                int j = (t - k + n) % n;
                cd xv = kind == fft::Kind::Real ? cd(x[k]) : cd(x[2 * k], x[2 * k + 1]);
                cd hv = kind == fft::Kind::Real ? cd(h[j]) : cd(h[2 * j], h[2 * j + 1]);
                want += xv * hv;
            }
            cd got = kind == fft::Kind::Real ? cd(acc[t]) : cd(acc[2 * t], acc[2 * t + 1]);
            EXPECT_NEAR(std::abs(got - want), 0.0, 1e-4) << "t=" << t;
        }
    }
}

// One shared set-up used by several threads at once, each with its own buffers.
TEST(FftSetup, ThreadsShareOneSetup)
{
    const int n = 1024;
    std::vector<std::thread> threads;
    // Each slot starts at 1.0, so a thread that never stores its result fails the final check. The
    // vector is never resized and each thread writes only its own element, so no lock is needed.
    std::vector<double> errors(4, 1.0);
    for (int i = 0; i < 4; ++i) {
        threads.emplace_back([i, &errors] {
            // The lookup happens inside the thread, so concurrent calls to get are exercised as
            // well as concurrent transforms.
            const fft::Setup* setup = fft::Setup::get(n, fft::Kind::Real);
            Buffers b(*setup);
            fillRandom(b.in, 10 + i);
            fft::AlignedBuffer spectrum(n);
            double worst = 0;
            for (int round = 0; round < 200; ++round) {
                setup->transform(b.in.data(), spectrum.data(), b.work.data(), fft::Direction::Forward);
                setup->transform(spectrum.data(), b.out.data(), b.work.data(), fft::Direction::Backward);
                for (int t = 0; t < n; ++t)
                    worst = std::max(worst, double(std::abs(b.out[t] / n - b.in[t])));
            }
            errors[i] = worst;
        });
    }
    // All threads must be joined before errors is read.
    for (auto& t : threads)
        t.join();
    for (double e : errors)
        EXPECT_LT(e, 1e-5);
}

}  // namespace

namespace {

// Measured plans replace the estimated ones in the background, give the same transforms, and
// keep what they learned in the wisdom file, which a later start loads instead of measuring.
TEST(MeasuredPlans, SwapInMeasuredPlansAndKeepTheWisdom)
{
    const std::string path = ::testing::TempDir() + "fft-wisdom-test";
    // A file left by an earlier run would be loaded, and the expectations below need a first start
    // without wisdom.
    std::remove(path.c_str());
    // These pointers are taken before any measuring and checked again afterwards, so the better
    // plans must arrive inside the existing set-ups.
    const fft::Setup* real = fft::Setup::get(96, fft::Kind::Real);
    const fft::Setup* complex = fft::Setup::get(40, fft::Kind::Complex);
    ASSERT_TRUE(real != nullptr && complex != nullptr);
    EXPECT_FALSE(real->measured());

    fft::AlignedBuffer in(96), before(96), after(96), work(real->workFloatCount());
    for (int t = 0; t < 96; ++t)
        in[t] = float(std::sin(t * 0.3) + 0.25 * std::cos(t * 1.7));
    real->transform(in.data(), before.data(), work.data(), fft::Direction::Forward);

    {
        // The real size 3 is odd, like the 33 rejected above. Its presence must not stop the other
        // sizes from being measured and saved.
        fft::MeasuredPlans plans(path,
                                 {{96, fft::Kind::Real}, {40, fft::Kind::Complex}, {3, fft::Kind::Real}});
        plans.wait();
        EXPECT_FALSE(plans.loadedWisdom());
        EXPECT_TRUE(plans.savedWisdom());
    }
    // The plans object is gone by now, yet the set-ups must stay measured.
    EXPECT_TRUE(real->measured());
    EXPECT_TRUE(complex->measured());
    real->transform(in.data(), after.data(), work.data(), fft::Direction::Forward);
    // A different plan may round differently, so the results are compared with a tolerance.
    for (int k = 0; k < 96; ++k)
        EXPECT_NEAR(after[k], before[k], 1e-4) << k;

    std::FILE* file = std::fopen(path.c_str(), "r");
    ASSERT_NE(file, nullptr);
    // Zero filling and reading at most 31 bytes keep the text terminated for std::string.
    char head[32] = {};
    EXPECT_GT(std::fread(head, 1, sizeof head - 1, file), 0u);
    std::fclose(file);
    EXPECT_NE(std::string(head).find("fftw"), std::string::npos) << head;

    // The saved wisdom already covers size 96, so this start loads it and writes nothing.
    fft::MeasuredPlans again(path, {{96, fft::Kind::Real}});
    again.wait();
    EXPECT_TRUE(again.loadedWisdom());
    EXPECT_FALSE(again.savedWisdom());  // nothing new to keep
    std::remove(path.c_str());
}

// A file that is not wisdom is ignored: the sizes are measured and the file replaced.
TEST(MeasuredPlans, UnreadableWisdomIsMeasuredAnew)
{
    // Size 48 is used by no other test here, so its measured state must come from this run.
    const std::string path = ::testing::TempDir() + "fft-wisdom-garbage";
    std::FILE* file = std::fopen(path.c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fputs("(not wisdom at all", file);
    std::fclose(file);
    fft::MeasuredPlans plans(path, {{48, fft::Kind::Real}});
    plans.wait();
    EXPECT_FALSE(plans.loadedWisdom());
    EXPECT_TRUE(plans.savedWisdom());
    EXPECT_TRUE(fft::Setup::get(48, fft::Kind::Real)->measured());
    std::remove(path.c_str());
}

}  // namespace
