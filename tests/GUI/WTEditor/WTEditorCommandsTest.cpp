// The wavetable editor's commands on their own: the spectrum analysis against numpy's real FFT,
// the spectrum menu's commands on the bar values, the split-length entry and the process menus.
#include "sdk/gui/controls/COptionMenu.h"
#include "source/GUI/WTEditor/ProcessMenus.h"
#include "source/GUI/WTEditor/SpectrumCommands.h"
#include "source/GUI/WTEditor/SplitLengthEntry.h"
#include "source/GUI/Views/WavetableDropTargets.h"
#include "source/Modules/Wavetable/WavetableSpectrum.h"
#include "tests/support/CommandOutput.h"
#include "tests/support/ScratchDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <numbers>
#include <set>
#include <sstream>
#include <vector>

namespace wt_editor_commands_test {

// Bar k holds harmonic k + 1, so bar 0 is the fundamental. The tests below rely on there being
// 1024 bars, half of a 2048-sample frame.
constexpr int32_t kBars = SpectrumBars::kCount;

// A bar holds the square root of a harmonic's amplitude, so amplitudes 1/n become sqrt(1/n):
// harmonic 4 is stored as 0.5. No bar is 0 and no two neighbours are equal, so a cleared or moved
// bar shows up.
SpectrumBars saw()
{
    SpectrumBars bars;
    for (int32_t k = 0; k < kBars; ++k)
        bars.values[size_t(k)] = std::sqrt(1.f / float(k + 1));
    return bars;
}

// Sets only the values; the drawing switches keep their defaults, and a test that needs one turns
// it on itself.
SpectrumBars constant(float value)
{
    SpectrumBars bars;
    bars.values.fill(value);
    return bars;
}

// The harmonics (1-based) whose value is not 0.
std::vector<int32_t> nonZeroHarmonics(const SpectrumBars& bars, int32_t upTo)
{
    // The comparison with 0 is exact, so a bar that a command merely made very small still counts
    // as present.
    std::vector<int32_t> found;
    for (int32_t k = 0; k < upTo; ++k)
        if (bars.values[size_t(k)] != 0.f)
            found.push_back(k + 1);
    return found;
}

// Writes one frame to disk, lets a Python script analyse it, and compares the script's 1023 pairs
// of root magnitude and phase with frameToHarmonics. It needs /usr/bin/python3 with numpy.
TEST(WTEditorSpectrum, AnalysisMatchesNumpysRealTransform)
{
    // Harmonics of known amplitude and phase, and a DC offset.
    std::vector<float> frame(2048);
    // t runs through exactly one cycle in 2048 samples, so harmonics 1, 3, 17, 100 and 1000 each
    // fall on a single bin and nothing leaks into the others.
    for (int32_t i = 0; i < 2048; ++i) {
        const double t = 2. * std::numbers::pi * i / 2048.;
        frame[size_t(i)] =
            float(0.1 + 0.5 * std::sin(t) + 0.25 * std::cos(3. * t + 0.4) + 0.125 * std::sin(17. * t - 1.) +
                  0.02 * std::cos(100. * t + 2.) + 0.01 * std::sin(1000. * t + 0.3));
    }
    const auto folder = testsupport::scratchDir("norva_wteditor_");
    const auto input = folder / "frame.f32";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before Python opens it. The samples go out in the machine's byte order, and the script
    // reads them as little-endian floats.
    std::ofstream(input, std::ios::binary)
        .write(reinterpret_cast<const char*>(frame.data()), std::streamsize(frame.size() * sizeof(float)));
    // The phase is counted in turns from a quarter turn and wrapped into 0 to 1. For 0.5 sin(t)
    // the bin is 0.25 at -0.25 turns: the bar is sqrt(0.25) = 0.5 and the phase -0.25 - 0.25 =
    // -0.5, which wraps to 0.5. Phases of at least 0.9999, and those of nearly empty bins, are
    // printed as 0.
    const std::string script =
        "import numpy as np,sys\n"
        "x=np.fromfile(sys.argv[1],dtype='<f4').astype(np.float64)\n"
        "X=np.fft.rfft(x)/2048\n"
        "for h in range(1,1024):\n"
        " m=abs(X[h]); c=np.arctan2(X[h].imag,X[h].real)/(2*np.pi)-0.25; c-=np.floor(c)\n"
        " c=0.0 if (c>=0.9999 or m<=1e-6) else c\n"
        " print('%.9f %.9f'%(np.sqrt(m),c))\n";
    const auto scriptPath = folder / "analyse.py";
    std::ofstream(scriptPath) << script;
    const std::string output =
        testsupport::commandOutput("/usr/bin/python3 '" + scriptPath.string() + "' '" + input.string() + "'");
    std::istringstream lines(output);
    std::vector<float> magnitudes(kNumHarmonicBars), phases(kNumHarmonicBars);
    frameToHarmonics(frame.data(), magnitudes.data(), phases.data());
    // Bins without a harmonic hold only the single-precision transform's rounding (|X| / 2048 near
    // 1e-9, whose root is near 3e-5): they are compared before the root, the others after it.
    int32_t read = 0;
    // The loop ends at the first text that is not a number, so a failed script leaves read too
    // small and the count after the loop reports it.
    for (double bar, phase; lines >> bar >> phase; ++read) {
        const double ours = magnitudes[size_t(read)];
        EXPECT_NEAR(ours * ours, bar * bar, 1e-7) << "harmonic " << read + 1;
        // An empty bin has no meaningful phase, so the finer checks are skipped there. The weakest
        // harmonic in the frame, 0.01 / 2 = 0.005, is still above this limit.
        if (bar * bar < 1e-3)
            continue;
        EXPECT_NEAR(ours, bar, 1e-5) << "harmonic " << read + 1;
        // A phase near the wrap point may land on either side of it.
        const double difference = std::abs(phases[size_t(read)] - phase);
        // Phases are circular: 0.999998 against 0.000003 differs by 0.999995, but the distance
        // around the circle is only 0.000005.
        EXPECT_LT(std::min(difference, 1. - difference), 1e-5) << "harmonic " << read + 1;
    }
    // The script prints harmonics 1 to 1023, one line each. The start of its output is shown on
    // failure, as an aid to finding out what went wrong.
    EXPECT_EQ(read, 1023) << "numpy's output: " << output.substr(0, 200);
    // The last bar is harmonic 1024, the Nyquist bin of a 2048-sample frame. The script does not
    // print it, and the analysis must leave it at exactly 0.
    EXPECT_EQ(magnitudes[1023], 0.f);
    // A sine reads sqrt(0.5 / 2) and phase 0.5, a cosine phase 0.25 (before its offset).
    EXPECT_NEAR(magnitudes[0], std::sqrt(0.25), 1e-5);
    EXPECT_NEAR(phases[0], 0.5, 1e-5);
}

// Goes from bars to a frame with harmonicsToFrame and back with frameToHarmonics, so the two must
// agree on the square root, the scale and the phase origin.
TEST(WTEditorSpectrum, AnEditedSpectrumTurnsIntoAFrameThatAnalysesBackToIt)
{
    SpectrumBars magnitudes = constant(0.f);
    SpectrumBars phases = constant(0.f);
    // Bars 0.3, 0.1, 0.03 and about 0.003. Since they are roots, the last stands for an amplitude
    // of only about 0.000009.
    for (int32_t k : {0, 2, 9, 100})
        magnitudes.values[size_t(k)] = 0.3f / float(k + 1);
    phases.values[2] = 0.125f;
    phases.values[9] = 0.75f;
    std::vector<float> frame(2048);
    harmonicsToFrame(magnitudes.values.data(), phases.values.data(), frame.data());
    std::vector<float> m(kBars), p(kBars);
    frameToHarmonics(frame.data(), m.data(), p.data());
    for (int32_t k = 0; k < kBars; ++k) {
        // The tolerance is wider than in the numpy test because bars that should be 0 come back as
        // the root of a rounding error, near 3e-5.
        EXPECT_NEAR(m[size_t(k)], magnitudes.values[size_t(k)], 1e-4) << k;
        if (magnitudes.values[size_t(k)] > 0.f) {
            // There is no allowance for wrapping here: a phase of 0 that came back as 0.9999 or
            // just below 1 would fail, so the analysis has to fold such values to 0.
            EXPECT_NEAR(p[size_t(k)], k == 0 || k == 100 ? 0.f : phases.values[size_t(k)], 1e-4) << k;
        }
    }
}

TEST(WTEditorSpectrum, CommandsOnTheBars)
{
    struct Case
    {
        const char* name;
        int32_t command;
        bool onPhases;
        // Zero-based bar under the mouse; -1 means there is none. Values past the last bar, such
        // as 5000, are legal input.
        int32_t cursor;
        // ValuesEdited says that the command ran, not that a value changed: clearing HF from bar
        // 5000 reports it with both sets untouched. A command that needs a cursor and has none
        // reports Nothing.
        SpectrumOutcome outcome;
        // Checks the bars afterwards: magnitudes, then phases (both start as a saw).
        std::function<void(const SpectrumBars&, const SpectrumBars&)> check;
    };
    const auto untouched = [](const SpectrumBars& bars) { return bars.values == saw().values; };
    // The checks that capture by reference use the lambda above, so it has to outlive this table.
    const Case cases[] = {
        {"clear all on magnitudes clears both", kSpectrumClearAll, false, -1, SpectrumOutcome::ValuesEdited,
         [](auto& m, auto& p) {
             EXPECT_EQ(m.values, constant(0.f).values);
             EXPECT_EQ(p.values, constant(0.f).values);
         }},
        {"clear all on phases keeps magnitudes", kSpectrumClearAll, true, -1, SpectrumOutcome::ValuesEdited,
         [&](auto& m, auto& p) {
             // Clear all is lopsided: run on the magnitudes it also wipes the phases, but run on
             // the phases it leaves the magnitudes alone.
             EXPECT_TRUE(untouched(m));
             EXPECT_EQ(p.values, constant(0.f).values);
         }},
        {"clear HF at bin 0 clears everything", kSpectrumClearHF, false, 0, SpectrumOutcome::ValuesEdited,
         [](auto& m, auto& p) {
             EXPECT_EQ(m.values, constant(0.f).values);
             EXPECT_EQ(p.values, constant(0.f).values);
         }},
        {"clear HF without a cursor does nothing", kSpectrumClearHF, false, -1, SpectrumOutcome::Nothing,
         [&](auto& m, auto& p) { EXPECT_TRUE(untouched(m) && untouched(p)); }},
        {"clear HF beyond the bars changes nothing", kSpectrumClearHF, false, 5000,
         SpectrumOutcome::ValuesEdited, [&](auto& m, auto& p) { EXPECT_TRUE(untouched(m) && untouched(p)); }},
        {"clear HF on phases from bin 10", kSpectrumClearHF, true, 10, SpectrumOutcome::ValuesEdited,
         [&](auto& m, auto& p) {
             EXPECT_TRUE(untouched(m));
             // The cursor's own bar is cleared too: with the cursor at 10, bars 0 to 9 remain,
             // which are harmonics 1 to 10.
             EXPECT_EQ(nonZeroHarmonics(p, kBars).size(), 10u);
         }},
        {"clear LF to bin 3", kSpectrumClearLF, false, 3, SpectrumOutcome::ValuesEdited,
         [](auto& m, auto& p) {
             // Clearing LF includes the cursor's bar as well: bars 0 to 3 go, so harmonic 5 is the
             // first survivor.
             EXPECT_EQ(nonZeroHarmonics(m, 6), (std::vector<int32_t>{5, 6}));
             EXPECT_EQ(nonZeroHarmonics(p, 6), (std::vector<int32_t>{5, 6}));
         }},
        {"clear LF with the cursor at 5000 clears all", kSpectrumClearLF, false, 5000,
         SpectrumOutcome::ValuesEdited, [](auto& m, auto&) { EXPECT_EQ(m.values, constant(0.f).values); }},
        {"repeat bin group without a cursor", kSpectrumRepeatBinGroup, false, -1, SpectrumOutcome::Nothing,
         [&](auto& m, auto&) { EXPECT_TRUE(untouched(m)); }},
        {"repeat bin group with the cursor far right", kSpectrumRepeatBinGroup, false, 5000,
         SpectrumOutcome::ValuesEdited, [&](auto& m, auto&) { EXPECT_TRUE(untouched(m)); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from fresh bars, so the order of the table does not matter.
        SpectrumBars magnitudes = saw();
        SpectrumBars phases = saw();
        EXPECT_EQ(runSpectrumCommandOn(c.command, c.onPhases, c.cursor, magnitudes, phases), c.outcome);
        c.check(magnitudes, phases);
    }
}

TEST(WTEditorSpectrum, OctaveShiftsMoveHarmonics)
{
    SpectrumBars magnitudes = saw();
    SpectrumBars phases;
    // An octave up moves harmonic n to 2n and drops what passes the last bar. Two of them leave
    // 1024 / 4 = 256 harmonics, at 4, 8 and so on up to 1024.
    runSpectrumCommandOn(kSpectrumOctaveUp, false, -1, magnitudes, phases);
    runSpectrumCommandOn(kSpectrumOctaveUp, false, -1, magnitudes, phases);
    const auto harmonics = nonZeroHarmonics(magnitudes, kBars);
    ASSERT_EQ(harmonics.size(), 256u);
    for (size_t i = 0; i < harmonics.size(); ++i) {
        EXPECT_EQ(harmonics[i], int32_t(4 * (i + 1)));
        // Values travel unchanged with their harmonic: harmonic 8 now holds what harmonic 2 had,
        // sqrt(1/2).
        EXPECT_FLOAT_EQ(magnitudes.values[size_t(harmonics[i] - 1)], std::sqrt(1.f / float(i + 1)));
    }
    runSpectrumCommandOn(kSpectrumOctaveDown, false, -1, magnitudes, phases);
    EXPECT_EQ(nonZeroHarmonics(magnitudes, 8), (std::vector<int32_t>{2, 4, 6, 8}));
    // An octave down halves the numbers, so the top harmonic goes from 1024 to 512.
    EXPECT_EQ(nonZeroHarmonics(magnitudes, kBars).back(), 512);
    // With scale by bin index on, the shifted magnitudes are normalised.
    SpectrumBars scaled = constant(0.f);
    scaled.scaleByBinIndex = true;
    // Harmonic 2 at 0.5 drops to harmonic 1, and normalising then lifts this only peak to 1.
    scaled.values[1] = 0.5f;
    runSpectrumCommandOn(kSpectrumOctaveDown, false, -1, scaled, phases);
    EXPECT_FLOAT_EQ(scaled.values[0], 1.f);
}

TEST(WTEditorSpectrum, RepeatBinGroupCopiesTheGroupUpToTheEnd)
{
    SpectrumBars magnitudes = constant(0.f);
    SpectrumBars phases = constant(0.f);
    magnitudes.values = {0.1f, 0.2f, 0.3f};
    phases.values = {0.25f, 0.5f, 0.75f};
    // A cursor at bar 2 makes bars 0 to 2 the group. Called from the magnitudes, the command
    // repeats the phases along with them.
    EXPECT_EQ(runSpectrumCommandOn(kSpectrumRepeatBinGroup, false, 2, magnitudes, phases),
              SpectrumOutcome::ValuesEdited);
    // Copies start at 3, 6, … while below 1021; the last one fills 1020..1022.
    for (int32_t k = 0; k < 1023; ++k) {
        EXPECT_FLOAT_EQ(magnitudes.values[size_t(k)], 0.1f * float(k % 3 + 1)) << k;
        EXPECT_FLOAT_EQ(phases.values[size_t(k)], 0.25f * float(k % 3 + 1)) << k;
    }
    // Bar 1023 would begin another copy, but a whole group of three no longer fits there, so it
    // stays 0.
    EXPECT_EQ(magnitudes.values[1023], 0.f);
    // From the phase menu only the phases repeat.
    SpectrumBars m2 = constant(0.f);
    SpectrumBars p2 = constant(0.f);
    m2.values[0] = 1.f;
    p2.values[0] = 0.5f;
    runSpectrumCommandOn(kSpectrumRepeatBinGroup, true, 0, m2, p2);
    EXPECT_EQ(nonZeroHarmonics(m2, kBars).size(), 1u);
    // A group of one bar stops one short of the end as well: bars 0 to 1022 are filled and bar
    // 1023 is not.
    EXPECT_EQ(nonZeroHarmonics(p2, kBars).size(), 1023u);
    // With scale by bin index on, the group repeats as the user sees it (value x sqrt(n)).
    SpectrumBars scaled = constant(0.f);
    scaled.scaleByBinIndex = true;
    scaled.values[0] = 0.5f;
    // Shown as value x sqrt(n), both bars of the group read 0.5, so each copy must be stored
    // smaller the higher it lands: bar 3 holds 0.5 / sqrt(4) = 0.25. Unlike the octave shift,
    // repeating does not normalise.
    scaled.values[1] = 0.5f / std::sqrt(2.f);
    runSpectrumCommandOn(kSpectrumRepeatBinGroup, false, 1, scaled, phases);
    for (int32_t k = 0; k < 1022; ++k)
        EXPECT_NEAR(scaled.values[size_t(k)] * std::sqrt(float(k + 1)), 0.5f, 1e-5f) << k;
}

// The results are random, so the test checks which bars were written and which values they may
// take, not the values themselves.
TEST(WTEditorSpectrum, RandomCommandsStayInTheirValueSets)
{
    struct Case
    {
        int32_t command;
        bool onPhases;
        int32_t count;
        // The lookup is exact, which works because these values have exact binary forms. Phases
        // use half the magnitudes' range: 0.5 where a magnitude would be 1.
        std::set<float> allowed;
    };
    const Case cases[] = {
        {kSpectrumRandomLow16, false, 16, {0.f, 1.f}},
        {kSpectrumRandomLow16 + 1, true, 32, {0.f, 0.5f}},
        {kSpectrumRandomLow64, false, 64, {0.f, 1.f}},
        {kSpectrumRandomHalfLow16, true, 16, {0.f, 0.25f, 0.5f}},
        {kSpectrumRandomHalfLow64, false, 64, {0.f, 0.5f, 1.f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        // 0.7 is in none of the allowed sets, so a bar skipped inside the range fails, and so does
        // one written beyond it.
        SpectrumBars magnitudes = constant(0.7f);
        SpectrumBars phases = constant(0.7f);
        EXPECT_EQ(runSpectrumCommandOn(c.command, c.onPhases, -1, magnitudes, phases),
                  SpectrumOutcome::ValuesEdited);
        const SpectrumBars& bars = c.onPhases ? phases : magnitudes;
        for (int32_t k = 0; k < kBars; ++k) {
            if (k < c.count) {
                EXPECT_TRUE(c.allowed.count(bars.values[size_t(k)])) << k << ": " << bars.values[size_t(k)];
            } else
                EXPECT_EQ(bars.values[size_t(k)], 0.7f) << k;
        }
    }
    // Random values stay below 1, so starting at exactly 1 exposes a bar that the command missed.
    SpectrumBars magnitudes = constant(1.f);
    SpectrumBars phases = constant(1.f);
    runSpectrumCommandOn(kSpectrumRandomAll, false, -1, magnitudes, phases);
    for (float value : magnitudes.values)
        EXPECT_TRUE(value >= 0.f && value < 1.f) << value;
    // The phases are still all 1 here, so a bar may only keep its value or become 0.
    runSpectrumCommandOn(kSpectrumRandomGaps, true, -1, magnitudes, phases);
    for (float value : phases.values)
        EXPECT_TRUE(value == 0.f || value == 1.f);
}

TEST(WTEditorSpectrum, DrawingSwitchesToggleWithoutSending)
{
    SpectrumBars magnitudes = saw();
    SpectrumBars phases;
    // Switches that affect only the drawing report FlagsOnly, which lets the caller tell them from
    // edits of the values.
    EXPECT_EQ(runSpectrumCommandOn(kSpectrumOddOnly, false, -1, magnitudes, phases),
              SpectrumOutcome::FlagsOnly);
    EXPECT_TRUE(magnitudes.oddOnly);
    // Even-only while odd-only is on: even alone is left on.
    runSpectrumCommandOn(kSpectrumEvenOnly, false, -1, magnitudes, phases);
    EXPECT_TRUE(magnitudes.evenOnly);
    EXPECT_FALSE(magnitudes.oddOnly);
    runSpectrumCommandOn(kSpectrumEvenOnly, false, -1, magnitudes, phases);
    EXPECT_FALSE(magnitudes.evenOnly);
    // This switch belongs to the set the command was run on, so the magnitudes' own copy must stay
    // off.
    runSpectrumCommandOn(kSpectrumSnapQuarters, true, -1, magnitudes, phases);
    EXPECT_TRUE(phases.snapToQuarters);
    EXPECT_FALSE(magnitudes.snapToQuarters);
    EXPECT_EQ(magnitudes.values, saw().values);
    // Scale by bin index toggles on the magnitudes and normalises them.
    SpectrumBars quiet = constant(0.f);
    quiet.values[4] = 0.25f;
    quiet.values[5] = 0.125f;
    // This switch also changes values, hence ValuesEdited. The peak is taken from the stored
    // values without the bin weighting: 0.25 becomes 1, a factor of 4, and 0.125 becomes 0.5.
    EXPECT_EQ(runSpectrumCommandOn(kSpectrumScaleByBinIndex, false, -1, quiet, phases),
              SpectrumOutcome::ValuesEdited);
    EXPECT_TRUE(quiet.scaleByBinIndex);
    EXPECT_FLOAT_EQ(quiet.values[4], 1.f);
    EXPECT_FLOAT_EQ(quiet.values[5], 0.5f);
    EXPECT_EQ(runSpectrumCommandOn(kSpectrumScaleByBinIndex, true, -1, quiet, phases),
              SpectrumOutcome::Nothing);
    // A peak at or below 0.0001 is left alone.
    SpectrumBars silent = constant(0.00005f);
    // Without the lower limit, this near-silent spectrum would be multiplied by 20,000.
    normaliseMagnitudes(silent);
    EXPECT_FLOAT_EQ(silent.values[0], 0.00005f);
}

TEST(WTEditorSplitLength, EntriesByText)
{
    struct Case
    {
        std::string text;
        bool accepted;
        // The length in samples. A note gives one period at 44,100 samples a second, rounded: A3
        // is 44100 / 440 = 100.2, so 100, which the caption shows as 441 Hz.
        int32_t length;
        std::string shown;
    };
    // Letter case and a leading space are ignored. C-5 lies four octaves below C-1 but gives only
    // twice its length, 5394 instead of 43152, because notes stop at a lowest pitch. Incomplete
    // notes, two-digit octaves and the five-digit numbers are refused.
    const Case cases[] = {
        {"C3", true, 169, "split at: 169 samples (261 Hz, note: C3 and -3 cents)"},
        {"c3", true, 169, "split at: 169 samples (261 Hz, note: C3 and -3 cents)"},
        {"A3", true, 100, "split at: 100 samples (441 Hz, note: A3 and 4 cents)"},
        {"C-1", true, 2697, splitCaption(2697)},
        {"C-5", true, 5394, splitCaption(5394)},
        {"G#-1", true, 1699, splitCaption(1699)},
        {"7", true, 7, ""},
        {"", true, 0, ""},
        {" 512", true, 512, splitCaption(512)},
        {"8", true, 8, splitCaption(8)},
        {"12345", false, 0, ""},
        {"99999", false, 0, ""},
        {"Z9", false, 0, ""},
        {"C#-", false, 0, ""},
        {"C33", false, 0, ""},
        {"\xF0\x9F\x8E\xB9", false, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto entry = parseSplitLengthEntry(c.text);
        // A mismatch ends the whole test here, before an empty entry could be read below.
        ASSERT_EQ(entry.has_value(), c.accepted);
        if (!entry)
            continue;
        EXPECT_EQ(entry->length, c.length);
        // Below 8 samples the box is left empty (its placeholder shows).
        EXPECT_EQ(entry->shownText, c.length >= 8 ? c.shown : "");
        EXPECT_EQ(entry->isCaption, c.length >= 8);
    }
}

TEST(WTEditorProcessMenus, MenusHoldTheirEntriesByTag)
{
    struct Case
    {
        int32_t menu;
        size_t entries;
        // Tags are the menu's number times 100 plus an offset, so the tag alone tells which menu
        // an entry came from.
        int32_t firstTag;
        const char* firstTitle;
    };
    const Case cases[] = {{0, 11, 0, "Normalize"},
                          {1, 27, 100, "Normalize Each (Gained Separately)"},
                          {2, 5, 200, "Morph - Crossfade"},
                          {3, 7, 300, "Init All (Default)"},
                          {4, 8, 400, "Sort by Spectrum (Peak Spect)"},
                          {5, 9, 500, "Audio (via Dynamic Pitch Zero-Snap)..."},
                          {6, 5, 600, "Export All as 8-bit (.256)..."}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.menu);
        auto menu = vgui::makeOwned<vgui::COptionMenu>();
        // The check style is set beforehand so that the test can see fillProcessMenu take it off
        // again.
        menu->setStyle(vgui::kCheckStyle);
        fillProcessMenu(*menu, c.menu, 465000032, nullptr);
        ASSERT_EQ(size_t(menu->getNbEntries()), c.entries);
        EXPECT_EQ(menu->getEntry(0)->getTag(), c.firstTag);
        EXPECT_EQ(menu->getEntry(0)->getTitle(), c.firstTitle);
        EXPECT_EQ(menu->getStyle() & vgui::kCheckStyle, 0);
        for (int32_t i = 0; i < menu->getNbEntries(); ++i)
            if (!menu->getEntry(i)->getSubmenu()) {
                // Integer division recovers the menu: 119 / 100 = 1. Entries with a submenu are
                // left out of this rule.
                EXPECT_EQ(menu->getEntry(i)->getTag() / 100, c.menu);
            }
    }
    // The remove menu ends with "Reduce to", a menu of its own tag; 301 is not among the entries.
    auto remove = vgui::makeOwned<vgui::COptionMenu>();
    fillProcessMenu(*remove, 3, 465000032, nullptr);
    vgui::CMenuItem* reduce = remove->getEntry(6);
    EXPECT_EQ(reduce->getTitle(), "Reduce to");
    ASSERT_NE(reduce->getSubmenu(), nullptr);
    EXPECT_EQ(reduce->getSubmenu()->getTag(), 465000032);
    EXPECT_EQ(reduce->getSubmenu()->getEntry(4)->getTitle(), "8   (Keep 1/32)");
    EXPECT_EQ(reduce->getSubmenu()->getEntry(4)->getTag(), 704);
    for (int32_t i = 0; i < remove->getNbEntries(); ++i)
        EXPECT_NE(remove->getEntry(i)->getTag(), 301);
    // The trailing space is part of the title in the table.
    EXPECT_EQ(findProcessMenuItem(201)->title, std::string("Morph - Spectral "));
    EXPECT_EQ(findProcessMenuItem(303)->selection, ProcessSelection::WhenMarked);
    EXPECT_EQ(findProcessMenuItem(306)->selection, ProcessSelection::Always);
    EXPECT_EQ(findProcessMenuItem(107)->value, ProcessValue::Grid);
    EXPECT_EQ(findProcessMenuItem(119)->value, ProcessValue::OtherOsc);
    // The entries of menu 5 are in a table of their own, reached through findImportMenuItem, so
    // code that handles any tag must expect null here.
    EXPECT_EQ(findProcessMenuItem(500), nullptr);
    EXPECT_EQ(findImportMenuItem(503)->code, 67);
    EXPECT_STREQ(findImportMenuItem(502)->selectorTitle, "Import Audio (Pitch Avg)");
}

}  // namespace wt_editor_commands_test
