// The filter display: its curve against the filter's measured response, the test signals of the
// ring modulator and sample-and-hold types, the live spectrum's axis and level, the drawing of
// the curve, the gestures and the drop zones of the XY handle.
#include "tests/GUI/Views/LogListener.h"

#include "sdk/fft/Fft.h"
#include "sdk/gui/dnd/CDropSource.h"
#include "sdk/gui/draw/CBitmap.h"
#include "sdk/gui/testing/FrameHarness.h"
#include "sdk/gui/testing/RecordingDrawContext.h"
#include "source/DSP/Effects/VellFX.h"
#include "source/DSP/Filters/VellFilter.h"
#include "source/GUI/Views/FilterDisplay.h"
#include "source/GUI/Views/FilterResponse.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <numbers>

namespace filter_display_test {

using namespace vgui;
using vgui::testing::DrawRecord;
using vgui::testing::FrameHarness;
using vgui::testing::RecordingDrawContext;

// Both the filter behind the display and the one measured as reference run at this rate and over
// this length, so their bins can be compared one to one.
constexpr double kRate = 80000.;
constexpr int32_t kLength = filter_response::kImpulseLength;
// Height of the impulse. spectrumOf divides by it again, so a filter that passes its input
// unchanged reads 0 dB.
constexpr float kImpulse = 0.125f;

// A display of the default width, built alone.
struct Display
{
    // The view is one pixel wide per default point. It takes the address of page, which is
    // declared first and so is already built.
    Display() : view(new FilterDisplay(CRect(0, 0, FilterDisplay::kDefaultPoints, 200), &page, 7)) {}
    // Runs before the members are destroyed, so page is still there while the view lets go.
    ~Display() { view->forget(); }
    view_test::LogListener page;
    FilterDisplay* view;
};

// Every caller gets a filter of its own, so that ringing left from one run cannot leak into
// another measurement.
std::unique_ptr<VellFilter> makeFilter()
{
    auto filter = std::make_unique<VellFilter>(0, "FXFilter");
    filter->setSampleRate(static_cast<float>(kRate));
    return filter;
}

// The rack effect's impulse response with the same knobs (the live path, both channels fed).
std::vector<float> measuredImpulse(const FilterKnobs& knobs)
{
    auto filter = makeFilter();
    filter->prepareType(knobs.type);
    std::vector<double> params(64, 0.);
    params[VellFilter::kParamEnable] = 1.;
    params[VellFilter::kParamWet] = knobs.mix;
    // The effect takes the type as a fraction of 106: type 7 goes in as about 0.066.
    params[VellFilter::kParamType] = knobs.type / 106.;
    // The cutoff knob is scaled as well: 0.55 goes in as about 0.515.
    params[VellFilter::kParamFreq] = knobs.cutoff / 1.06875;
    params[VellFilter::kParamReso] = knobs.resonance;
    params[VellFilter::kParamVar] = knobs.var;
    params[VellFilter::kParamDrive] = knobs.drive;
    params[VellFilter::kParamStereo] = 0.5;
    params[VellFilter::kParamLevelOut] = 0.5;  // unity
    params[VellFilter::kParamX] = knobs.x;
    params[VellFilter::kParamY] = knobs.y;
    // The display's impulse height, so that the nonlinear models see the same level.
    std::vector<float> left(kLength, 0.f);
    std::vector<float> right(kLength, 0.f);
    left[0] = right[0] = kImpulse;
    FXProcessContext context{};
    filter->process(left.data(), right.data(), kLength, params.data(), context);
    // Both channels were fed the same impulse, so the left one is enough.
    return left;
}

// Per bin of the untapered response: gain in dB and phase / π.
struct Measured
{
    std::vector<double> db;
    std::vector<double> phase;
};

Measured spectrumOf(const std::vector<float>& impulse)
{
    const fft::Setup* setup = fft::Setup::get(kLength, fft::Kind::Real);
    fft::AlignedBuffer block(kLength);
    fft::AlignedBuffer scratch(setup->workFloatCount());
    std::copy(impulse.begin(), impulse.end(), block.data());
    // The transform runs in place: block is both input and output, with scratch as its work space.
    setup->transformOrdered(block.data(), block.data(), scratch.data(), fft::Direction::Forward);
    Measured m;
    // Bin i is the pair of floats at 2i and 2i + 1. The first pair is left out here, and an entry
    // for bin 0 is put in front after the loop.
    for (int32_t i = 1; i < kLength / 2; ++i) {
        const std::complex<double> bin(block[2 * i], block[2 * i + 1]);
        // The floor of 1e-12 keeps the logarithm finite for a silent bin, which then reads -240
        // dB.
        m.db.push_back(20. * std::log10(std::max(std::abs(bin) / kImpulse, 1e-12)));
        m.phase.push_back(std::arg(bin) / std::numbers::pi);
    }
    // With an entry for bin 0 in front, index and bin number agree, which atColumn relies on. The
    // gain repeats bin 1 and the phase is 0.
    m.db.insert(m.db.begin(), m.db.front());
    m.phase.insert(m.phase.begin(), 0.);
    return m;
}

// The measured value of a column: interpolated between the bins around its middle (no number
// for a phase that wraps near them).
double atColumn(const std::vector<double>& bins, int32_t column, int32_t columns, bool phase = false)
{
    // Positions are in bins on a logarithmic axis that starts at bin 4.41. Each column is wider
    // than the one before it by the same factor.
    const double start = 4.41 * std::pow(filter_response::kAxisRatio, static_cast<double>(column) / columns);
    const double end = start * std::pow(filter_response::kAxisRatio, 1. / columns);
    const double middle = (start + end) / 2.;
    // Column 0 has its middle just past 4.41, so below is 4 and t a little over 0.41. Since no
    // column lies lower, the wrap check can read from below - 1 without leaving the array.
    const auto below = static_cast<size_t>(middle);
    const double t = middle - static_cast<double>(below);
    // The display interpolates through four bins: none of them may wrap.
    for (size_t k = below - 1; phase && k < below + 2; ++k)
        if (std::abs(bins[k + 1] - bins[k]) > 1.)
            return std::numeric_limits<double>::quiet_NaN();
    return bins[below] + (bins[below + 1] - bins[below]) * t;
}

// Compares two separate paths to the same curve: computeResponse on one filter, and the effect's
// own process on another, measured through a transform.
TEST(FilterDisplay, CurveIsTheFiltersMeasuredGain)
{
    struct Case
    {
        const char* what;
        int32_t type;
        double var;
    };
    const Case cases[] = {
        {"Low Pass 24", 7, 0.},
        {"Ladder 24", 3, 0.},
        {"Low-Band-High 12", 31, 0.3},
        {"Phaser 12 +", 55, 0.5},
        {"Bell 12", 73, 0.8},
        {"Transistor Ladder", 99, 0.},
        {"Wasp", 96, 0.5},
        {"Pole-Zero (default sets)", 103, 0.},
    };
    for (const auto& c : cases)
        for (const double resonance : {0., 0.5, 0.9}) {
            SCOPED_TRACE(::testing::Message() << c.what << " at resonance " << resonance);
            FilterKnobs knobs;
            knobs.type = c.type;
            knobs.cutoff = 0.55;
            knobs.resonance = resonance;
            knobs.var = c.var;
            Display d;
            auto filter = makeFilter();
            d.view->computeResponse(*filter, knobs);
            const Measured measured = spectrumOf(measuredImpulse(knobs));
            // In decibels. Near full resonance the peak is narrow and steep, so the straight line
            // drawn between bins in atColumn strays further from the display's four-bin
            // interpolation.
            const double tolerance = resonance > 0.8 ? 1.5 : 0.5;
            const auto columns = static_cast<int32_t>(d.view->response.size());
            ASSERT_EQ(columns, FilterDisplay::kDefaultPoints);
            int32_t compared = 0;
            for (int32_t j = 0; j < columns; j += 7) {
                const double expected = atColumn(measured.db, j, columns);
                // Deep in the stop band the two are not compared. These columns do not count
                // towards the minimum below.
                if (expected < -40.)
                    continue;
                ++compared;
                // One unit of the response is 40 dB: a stored 0.25 means 10 dB.
                EXPECT_NEAR(d.view->response[static_cast<size_t>(j)] * 40., expected, tolerance)
                    << "column " << j;
            }
            // Without this, a curve that lies almost wholly below -40 dB would pass with hardly a
            // column checked.
            EXPECT_GT(compared, 20);
        }
}

// Modes 0 and 1 must plot the phase in units of π, while mode 2 must plot the gain at 40 dB per
// unit.
TEST(FilterDisplay, DiffuserShowsItsPhaseExceptInThePhaseMode)
{
    FilterKnobs knobs;
    knobs.type = 98;
    knobs.cutoff = 0.5;
    knobs.var = 0.5;
    // Measured once for all three modes, because the mode changes what the display plots and not
    // the filter's knobs.
    const Measured measured = spectrumOf(measuredImpulse(knobs));
    for (const int32_t mode : {0, 1, 2}) {
        SCOPED_TRACE(mode);
        Display d;
        d.view->displayMode = mode;
        auto filter = makeFilter();
        d.view->computeResponse(*filter, knobs);
        const auto columns = static_cast<int32_t>(d.view->response.size());
        // Columns narrower than a bin (below about 550 Hz), where the phase is interpolated.
        int32_t compared = 0;
        for (int32_t j = 0; j < 360; j += 5) {
            const double shown = d.view->response[static_cast<size_t>(j)];
            if (mode == 2) {
                EXPECT_NEAR(shown * 40., atColumn(measured.db, j, columns), 0.5) << j;
                // The gain does not wrap, so every column is checked and no count is needed.
                continue;
            }
            const double expected = atColumn(measured.phase, j, columns, true);
            // Negated so that the NaN atColumn returns near a wrap is skipped too. A plain ">
            // 0.95" is false for NaN and would let it through to the comparison.
            if (!(std::abs(expected) <= 0.95))
                continue;  // at the wrap, where interpolating between bins says nothing
            ++compared;
            EXPECT_NEAR(shown, expected, 0.02) << "column " << j;
        }
        if (mode != 2) {
            // The loop visits 72 columns, and more than 30 of them must lie clear of a wrap.
            EXPECT_GT(compared, 30);
        }
    }
}

// The reference repeats the display's run call by call on a second filter, which is why the points
// are compared for exact equality and not within a tolerance.
TEST(FilterDisplay, ModulatorTypesPlotTheirTestSignalAfterTheFilter)
{
    struct Case
    {
        const char* what;
        int32_t type;
        int32_t length;
        double amplitude;
        bool primed;  // the filter ran on zeros first
    };
    const Case cases[] = {
        {"Ring Mod", 76, 2048, 1., true},
        {"Ring Mod Triangle", 77, 2048, 1., true},
        {"Sample & Hold", 78, 1024, 0.5, false},
        {"Sample & Glide", 79, 1024, 0.5, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FilterKnobs knobs;
        knobs.type = c.type;
        knobs.cutoff = 0.6;
        knobs.var = 0.7;
        Display d;
        auto shown = makeFilter();
        d.view->computeResponse(*shown, knobs);

        auto reference = makeFilter();
        std::vector<float> signal(static_cast<size_t>(c.length), 0.f);
        // The zeros go through the same filter that then gets the sine, so the sine meets the
        // state they leave. The buffer is filled again afterwards, as processing works in place.
        if (c.primed)
            reference->processWithKnobs(knobs, signal.data(), c.length, false);
        // Exactly one period of the sine over the whole length, starting at 0.
        for (int32_t n = 0; n < c.length; ++n)
            signal[static_cast<size_t>(n)] =
                static_cast<float>(c.amplitude * std::sin(2. * std::numbers::pi * n / c.length));
        // The last argument is true only when the block of zeros went before; a filter that has
        // not run yet gets false.
        reference->processWithKnobs(knobs, signal.data(), c.length, c.primed);
        const auto columns = static_cast<int32_t>(d.view->response.size());
        // Samples per column. The position is cut down to a whole index and that one sample is
        // plotted, without averaging its neighbours.
        const double step = static_cast<double>(c.length) / columns;
        for (int32_t j = 0; j < columns; j += 11)
            EXPECT_EQ(d.view->response[static_cast<size_t>(j)], signal[static_cast<size_t>(j * step)]) << j;
    }
}

TEST(FilterDisplay, ResponseHasOnePointPerPixelAndRedrawsOnlyOnChange)
{
    const struct
    {
        double width;
    } widths[] = {{100.}, {772.}, {1500.}};
    for (const auto& w : widths) {
        view_test::LogListener page;
        // Wide enough to hold the widest view of 1500 pixels.
        FrameHarness harness{{1600., 300.}};
        auto* view = harness.add(new FilterDisplay(CRect(0, 0, w.width, 100), &page, 1));
        // A ramp, so that each value tells which index it was read from.
        std::vector<float> values(4000);
        for (size_t i = 0; i < values.size(); ++i)
            values[i] = static_cast<float>(i) / 4000.f;
        // Draws the new view and clears the counters, so that the count below comes from
        // setResponse alone.
        harness.render();
        harness.resetCounters();
        view->setResponse(values.data(), 4000);
        ASSERT_EQ(view->response.size(), static_cast<size_t>(w.width));
        // The last column reads the sample at its left edge: at 100 pixels that is 99 × 4000 / 100
        // = 3960, a value of 0.99.
        EXPECT_EQ(view->response.back(), values[static_cast<size_t>((w.width - 1) * 4000. / w.width)]);
        EXPECT_GT(harness.numInvalidations(), 0u);
        // The redraw caused by the first call is used up here. The second call passes the same
        // values and must ask for none.
        harness.render();
        harness.resetCounters();
        view->setResponse(values.data(), 4000);
        EXPECT_EQ(harness.numInvalidations(), 0u) << "unchanged points draw nothing";
    }
    Display d;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The single value is stretched over all columns. The -4 expected for it is 160 dB below the
    // centre at 40 dB per unit.
    d.view->setResponse(&nan, 1);
    EXPECT_EQ(d.view->response.front(), -4.f) << "a value that is no number plots far below";
}

// Cutoff and resonance are NaN and drive is infinite, all at once and passed straight to
// computeResponse. Not one of the points may take that over.
TEST(FilterDisplay, NoNumberKnobsPlotAFiniteCurve)
{
    FilterKnobs knobs;
    knobs.type = 7;
    knobs.cutoff = std::numeric_limits<double>::quiet_NaN();
    knobs.drive = std::numeric_limits<double>::infinity();
    knobs.resonance = std::numeric_limits<double>::quiet_NaN();
    Display d;
    auto filter = makeFilter();
    d.view->computeResponse(*filter, knobs);
    for (const float v : d.view->response)
        ASSERT_TRUE(std::isfinite(v));
}

TEST(FilterDisplay, AverageBinRangeReadsOnlyItsArray)
{
    // Bin k holds k + 1, a straight line. A range narrower than a bin therefore gives its middle
    // plus 1: 2.25 to 2.35 has its middle at 2.3 and gives 3.3.
    const std::vector<float> values = {1.f, 2.f, 3.f, 4.f, 5.f, 6.f};
    struct Case
    {
        // The range runs from a to b in bins, and wide ranges weigh each bin by its overlap. For
        // 4.5 to 9.5, half of bin 4 and 4.5 times the last bin make (2.5 + 27) / 5 = 5.9.
        double a;
        double b;
        float expected;
    };
    const Case cases[] = {
        {1., 3., 2.5f},       // whole bins 1 and 2
        {0.5, 2.5, 2.f},      // half of 0, bin 1, half of 2
        {2.25, 2.35, 3.3f},   // a line interpolates exactly
        {-0.4, -0.3, 0.65f},  // before the first bin: the polynomial of the first four
        {7.2, 7.3, 8.25f},    // past the end: the polynomial of the last four
        {4.5, 9.5, 5.9f},     // past the end: the last bin stands for the rest
    };
    for (const auto& c : cases)
        EXPECT_NEAR(filter_response::averageBinRange(c.a, c.b, 6, values.data()), c.expected, 1e-4)
            << c.a << " .. " << c.b;
}

// A ring of the capture, its write index and the tone's expected level in the live spectrum.
struct ToneRing
{
    ToneRing(double frequency, double rate, double amplitude, int32_t write)
    {
        // The ring size is added before the modulo so that a write index of -1 works too: slot 0
        // then gets an age of one less than the ring size, and not a negative one.
        for (int32_t i = 0; i < filter_response::kRingSize; ++i) {
            // Value i was written (write - i) samples ago, counting back from the next write.
            const int32_t age = (write - i + filter_response::kRingSize) % filter_response::kRingSize;
            // The phase is 0 at the write position and runs backwards from there, so the tone has
            // no break across the end of the array.
            values[static_cast<size_t>(i)] =
                static_cast<float>(amplitude * std::sin(2. * std::numbers::pi * frequency * -age / rate));
        }
    }
    std::array<float, filter_response::kRingSize> values{};
};

// 10·log10 of the windowed tone's power at its nearest bin, as numpy's rfft gives it.
double toneLevel(const ToneRing& ring, int32_t write, double frequency, double rate)
{
    const int32_t n = filter_response::kSpectrumSize;
    // The transform bin closest to the tone, which in general does not fall exactly on one.
    const auto bin = static_cast<int32_t>(std::lround(frequency * n / rate));
    std::complex<double> sum;
    for (int32_t i = 0; i < n; ++i) {
        const double theta = 2. * std::numbers::pi * i / (n - 1);
        // The window is symmetric, hence n - 1 in theta. Dividing by n keeps the level from
        // growing with the length of the transform.
        const double w = (0.35875 - 0.48829 * std::cos(theta) + 0.14128 * std::cos(2. * theta) -
                          0.01168 * std::cos(3. * theta)) /
                         n;
        // Reads the n samples before the write index, oldest first. The mask wraps negative
        // indices to the end of the ring, which works only for a ring size that is a power of two.
        const double x = ring.values[static_cast<size_t>((write - n + i) & (filter_response::kRingSize - 1))];
        // One bin summed directly from the definition of the transform, so the expected level does
        // not depend on the FFT code being tested.
        sum += w * x * std::polar(1., -2. * std::numbers::pi * bin * i / n);
    }
    // std::norm is already the squared magnitude, so the factor is 10 and not 20.
    return 10. * std::log10(std::norm(sum));
}

TEST(FilterDisplay, AToneInTheScopePeaksAtItsColumnAtItsLevel)
{
    const struct
    {
        double rate;
        // Where the next sample would go. The indices vary so that the window is read from
        // different places in the ring, and -1 lies before its start.
        int32_t write;
    } cases[] = {{48000., 100}, {96000., 8000}, {32000., 4096}, {44100., 9000}, {48000., -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.rate << " Hz, write index " << c.write);
        const ToneRing ring(1000., c.rate, 0.5, c.write);
        filter_response::SpectrumHistory history;
        std::vector<float> out;
        // Both channels get the same ring for three frames on one history. The vector is shared,
        // so the checks below see the last result, that of channel 1.
        for (int32_t frame = 0; frame < 3; ++frame)
            for (const int32_t channel : {0, 1})
                history.compute(ring.values.data(), c.write, channel, c.rate, out);
        ASSERT_EQ(out.size(), 2048u);
        // The axis starts at 88200 / 4096, about 21.5 Hz, and is logarithmic over 2048 columns.
        // The column of 1000 Hz is therefore the same at every sample rate.
        const double column =
            2048. * std::log(1000. / (88200. / 4096.)) / std::log(filter_response::kAxisRatio);
        const auto peak = std::max_element(out.begin(), out.end()) - out.begin();
        // A few columns of play, since the peak follows the transform's bins and the tone may lie
        // between two of them.
        EXPECT_NEAR(static_cast<double>(peak), column, 6.);
        EXPECT_NEAR(out[static_cast<size_t>(peak)], toneLevel(ring, c.write, 1000., c.rate), 0.5);
    }
    // A history of its own, so that no frame of the tone above can supply data.
    filter_response::SpectrumHistory history;
    std::vector<float> out;
    history.compute(nullptr, 0, 0, 48000., out);
    EXPECT_EQ(out.front(), kNoSpectrumData) << "no ring: no data";
}

// --- Drawing -----------------------------------------------------------------------------------

TEST(FilterDisplay, CurveSpansFortyDecibelsEachWayFromTheCentre)
{
    const struct
    {
        float value;
        // The centre is at 101 and each unit takes 99 pixels: 101 - 99 = 2 at the top and 101 + 99
        // = 200 at the bottom.
        double y;  // the curve's height in the 200-pixel view
    } cases[] = {{0.f, 101.}, {1.f, 2.}, {-1.f, 200.}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        Display d;
        // With a flat curve, one edge of the path's bounding box is the height of the curve.
        std::vector<float> flat(FilterDisplay::kDefaultPoints, c.value);
        d.view->setResponse(flat.data(), static_cast<int32_t>(flat.size()));
        RecordingDrawContext context(CRect(0, 0, 800, 300));
        d.view->draw(&context);
        const auto paths = context.recordsOf(DrawRecord::Op::Path);
        ASSERT_EQ(paths.size(), 1u);
        const CRect box = paths[0].rect;
        // The box is read on the side where the curve lies: its top for values from 0 up, its
        // bottom for values below 0.
        EXPECT_NEAR(c.value >= 0.f ? box.top : box.bottom, c.y, 1e-9);
        EXPECT_EQ(context.recordsOf(DrawRecord::Op::Gradient).size(), 2u);
    }
}

TEST(FilterDisplay, ModesDrawTheSpectraAndThePhaseLabel)
{
    for (const int32_t mode : {0, 1, 2}) {
        SCOPED_TRACE(mode);
        Display d;
        d.view->displayMode = mode;
        d.view->spectra[0].assign(2048, -20.f);
        d.view->spectra[1].assign(2048, -30.f);
        // The marker in the first entry leaves out the whole channel, although the other 2047
        // entries hold levels.
        d.view->spectra[1][0] = kNoSpectrumData;
        RecordingDrawContext context(CRect(0, 0, 800, 300));
        d.view->draw(&context);
        // The curve, and in the spectrum modes one spectrum: channel 1 has no data.
        EXPECT_EQ(context.recordsOf(DrawRecord::Op::Path).size(), mode == 0 ? 1u : 2u);
        const auto texts = context.recordsOf(DrawRecord::Op::Text);
        EXPECT_EQ(texts.size(), mode == 2 ? 1u : 0u);
        if (mode == 2) {
            EXPECT_EQ(texts[0].text, "Phase");
        }
    }
}

// --- Gestures ------------------------------------------------------------------------------------

struct Framed
{
    // The view starts at (10, 10) and not at the origin, so mixing up frame and view coordinates
    // shows in the tests. It is declared last because building it needs the page and the harness.
    Framed() : view(harness.add(new FilterDisplay(CRect(10, 10, 310, 210), &page, 3)))
    {
        view->setXYHandle(handle);
        page.colours["kMyBlackCColor"] = kBlackCColor;
    }
    view_test::LogListener page;
    FrameHarness harness{{400., 300.}};
    // 20 wide, two frames of 10.
    SharedPointer<CBitmap> handle = makeOwned<CBitmap>(20., 20.);
    FilterDisplay* view;
};

TEST(FilterDisplay, AltClickCyclesTheModesWithoutAnEdit)
{
    Framed f;
    // The mode starts at 0, so the third click has to wrap round from 2.
    for (const int32_t expected : {1, 2, 0}) {
        f.harness.click(CPoint(100, 100), MouseButton::Left, Modifiers{ModifierKey::Alt});
        EXPECT_EQ(f.view->displayMode, expected);
        // The drag mode is still readable after the button is released; the drag tests below rely
        // on this as well.
        EXPECT_EQ(f.view->dragMode, FilterDisplay::kDragDisplayMode);
    }
    EXPECT_EQ(f.page.log.text.find("begin"), std::string::npos) << f.page.log.text;
    EXPECT_EQ(f.page.log.text.find("end"), std::string::npos);
    // Cleared so that the check for an empty log covers just the presses that follow.
    f.page.log.text.clear();
    for (const Modifiers& mods :
         {Modifiers{ModifierKey::Shift}, Modifiers{ModifierKey::Alt, ModifierKey::Shift}})
        f.harness.click(CPoint(100, 100), MouseButton::Left, mods);
    f.harness.click(CPoint(100, 100), MouseButton::Right);
    EXPECT_EQ(f.page.log.text, "") << "other presses are left to others";
    EXPECT_EQ(f.view->displayMode, 0);
}

TEST(FilterDisplay, DragsMoveCutoffAndResonanceOrTheHandle)
{
    Framed f;
    f.view->cutoff = 0.5;
    f.view->resonance = 0.25;
    // The drag area is 290 × 190 pixels: 29 right and 19 up add 0.1 to each.
    f.harness.drag(CPoint(100, 150), CPoint(129, 131), 2);
    EXPECT_NEAR(f.view->cutoff, 0.6, 1e-9);
    EXPECT_NEAR(f.view->resonance, 0.35, 1e-9);
    EXPECT_EQ(f.view->dragMode, FilterDisplay::kDragCutoff);
    // The whole gesture must lie between one begin at the front of the log and an end at its back.
    EXPECT_EQ(f.page.log.text.substr(0, 5), "begin");
    EXPECT_EQ(f.page.log.text.substr(f.page.log.text.size() - 3), "end");
    // Goes 300 left and 200 up, more than the whole drag area and out of the view, so both values
    // must stop exactly at their limits.
    f.harness.drag(CPoint(300, 200), CPoint(0, 0), 2);
    EXPECT_EQ(f.view->cutoff, 0.);
    EXPECT_EQ(f.view->resonance, 1.);

    // The handle: only for the pole-zero type; moving down raises Y.
    f.view->isPZType = true;
    f.view->xyX = 0.5;
    f.view->xyY = 0.5;
    const CPoint centre = f.view->getXYHandleRect().getCenter();
    // The handle is 20 by 10, which leaves it 280 × 190 pixels to move in. At 0.5 its corner is at
    // 10 + 140 = 150 and 10 + 95 = 105.
    EXPECT_EQ(f.view->getXYHandleRect(), CRect(150, 105, 170, 115));
    // 28 of 280 pixels across and 19 of 190 down add 0.1 to each.
    f.harness.drag(centre, centre + CPoint(28, 19), 2);
    EXPECT_EQ(f.view->dragMode, FilterDisplay::kDragXY);
    EXPECT_NEAR(f.view->xyX, 0.6, 1e-9);
    EXPECT_NEAR(f.view->xyY, 0.6, 1e-9);
    EXPECT_EQ(f.view->cutoff, 0.) << "the handle leaves cutoff alone";
}

TEST(FilterDisplay, DropZonesAppearAroundTheHandle)
{
    struct Case
    {
        const char* what;
        double x;          // the handle's position
        bool xySource;     // the source has X and Y outputs
        bool xLabelRight;  // the X label sits right of the handle
    };
    const Case cases[] = {
        {"an LFO with X and Y", 0.5, true, false},
        {"a source without them", 0.5, false, false},
        {"the handle at the left edge", 0., true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Framed f;
        f.view->isPZType = true;
        f.view->xyX = c.x;
        f.view->xyY = 0.5;
        // Stands in for the lookup that tells whether a source has X and Y outputs. It holds c by
        // reference, which outlives f in each pass.
        f.view->isXYSource = [&c](int32_t) { return c.xySource; };
        const auto bytes = ModSourceDragInfo::encode(8);
        CDropSource package(bytes.data(), static_cast<uint32_t>(bytes.size()), IDataPackage::kBinary);
        const CRect handle = f.view->getXYHandleRect();
        DragEventData data{&package, handle.getCenter(), {}};
        // Over the handle itself the labels appear but nothing can be dropped yet; only a label
        // accepts.
        EXPECT_EQ(f.view->dragEnter(data), DragOperation::None);
        EXPECT_EQ(f.view->xyLabelRect.isEmpty(), !c.xySource);
        EXPECT_FALSE(f.view->xLabelRect.isEmpty());
        EXPECT_FALSE(f.view->yLabelRect.isEmpty());
        // With the handle at the left edge there is no room for the label on its left, so it moves
        // to the other side.
        EXPECT_EQ(f.view->xLabelRect.left > handle.left, c.xLabelRight);
        EXPECT_EQ(f.view->yLabelRect.top, handle.top - 18.);

        RecordingDrawContext context(CRect(0, 0, 400, 300));
        f.view->draw(&context);
        std::vector<std::string> labels;
        // Only the white texts are the labels of the zones; this leaves out any text the display
        // draws in another colour.
        for (const auto& r : context.recordsOf(DrawRecord::Op::Text))
            if (r.color == kWhiteCColor)
                labels.push_back(r.text);
        const std::vector<std::string> expected =
            c.xySource ? std::vector<std::string>{"XY", "Y", "X"} : std::vector<std::string>{"Y", "X"};
        EXPECT_EQ(labels, expected);

        // Still the same drag, moved from the handle onto the Y label.
        data.pos = f.view->yLabelRect.getCenter();
        EXPECT_EQ(f.view->dragMove(data), DragOperation::Copy);
        EXPECT_EQ(f.view->dropZone, FilterDisplay::kZoneY);
        EXPECT_TRUE(f.view->drop(data));
        EXPECT_NE(f.page.log.text.find("drop"), std::string::npos);
        // A drop ends the drag like a leave: the zone is reset and the label areas are emptied.
        EXPECT_EQ(f.view->dropZone, FilterDisplay::kZoneNone);
        EXPECT_TRUE(f.view->xLabelRect.isEmpty());
    }
    // Another type, or a drag that carries no source: nothing.
    Framed f;
    // Twelve equal bytes in a binary package, which do not form a modulation source.
    const std::vector<uint8_t> bytes(12, 7);
    CDropSource package(bytes.data(), 12, IDataPackage::kBinary);
    // With the type set to the one that has a handle, only the contents of the package can be the
    // reason for refusing.
    f.view->isPZType = true;
    EXPECT_EQ(f.view->dragEnter({&package, f.view->getXYHandleRect().getCenter(), {}}), DragOperation::None);
    EXPECT_FALSE(f.view->dragActive);
}

}  // namespace filter_display_test
