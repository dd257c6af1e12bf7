// The half-band filter of the effects: the decimator's response, DC in both directions and
// streams cut into calls of any length.
#include "source/DSP/Resampling/HalfbandFilter4.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

// The decimator's gain in dB for a sine at `fraction` of the high rate (steady state).
double decimatorGainDb(double fraction)
{
    HalfbandFilter4 filter;
    constexpr int kLow = 8192;
    std::vector<float> in(2 * kLow), out(kLow);
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = static_cast<float>(std::sin(2.0 * 3.141592653589793 * fraction * static_cast<double>(i)));
    halfbandDecimate(filter, out.data(), in.data(), kLow);
    // Amplitude over the settled second half from the RMS.
    double sum = 0.0;
    for (int i = kLow / 2; i < kLow; ++i)
        sum += static_cast<double>(out[static_cast<size_t>(i)]) * out[static_cast<size_t>(i)];
    return 10.0 * std::log10(std::max(2.0 * sum / (kLow / 2), 1e-30));
}

}  // namespace

TEST(HalfbandFilter4, DecimatorResponse)
{
    struct Band
    {
        double from, to, minDb, maxDb;
    };
    const Band bands[] = {
        {0.01, 0.2, -0.01, 0.01},
        {0.25, 0.25, -3.1, -2.9},
        {0.35, 0.49, -300.0, -60.0},
    };
    for (const Band& b : bands)
        for (double f = b.from; f <= b.to + 1e-9; f += 0.01) {
            SCOPED_TRACE("fraction " + std::to_string(f));
            const double db = decimatorGainDb(f);
            EXPECT_GE(db, b.minDb);
            EXPECT_LE(db, b.maxDb);
        }
}

TEST(HalfbandFilter4, DcAndCallLengths)
{
    std::vector<float> ones(512, 1.0f), out(1024);
    HalfbandFilter4 up, down;
    halfbandUpsample(up, out.data(), ones.data(), 512);
    EXPECT_NEAR(out[1022], 1.0f, 1e-5f);
    EXPECT_NEAR(out[1023], 1.0f, 1e-5f);
    std::vector<float> twice(1024, 1.0f), low(512);
    halfbandDecimate(down, low.data(), twice.data(), 512);
    EXPECT_NEAR(low[511], 1.0f, 1e-5f);

    // One call or calls of 1, 3, 4 ... samples: identical output; a count of 0 writes nothing.
    std::vector<float> input(300);
    for (size_t i = 0; i < input.size(); ++i)
        input[i] = static_cast<float>(std::sin(0.37 * static_cast<double>(i)) + 0.1 * (i % 7));
    HalfbandFilter4 whole, pieces;
    std::vector<float> a(600), b(600, -7.0f);
    halfbandUpsample(whole, a.data(), input.data(), 300);
    int pos = 0;
    for (int len = 0; pos < 300; len = (len + 1) % 5) {
        const int n = std::min(len, 300 - pos);
        halfbandUpsample(pieces, b.data() + 2 * pos, input.data() + pos, n);
        pos += n;
    }
    EXPECT_EQ(a, b);
    HalfbandFilter4 d1, d2;
    std::vector<float> c(150), e(150);
    halfbandDecimate(d1, c.data(), input.data(), 150);
    for (int i = 0; i < 150; ++i)
        halfbandDecimate(d2, e.data() + i, input.data() + 2 * i, 1);
    EXPECT_EQ(c, e);
}
