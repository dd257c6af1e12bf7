/*
 * Turns a formula's text into wavetable frames by running muParser over arrays that its variables
 * are bound to. An evaluation reads the modes from the text, tries the expression once, takes the
 * undo snapshot, clears the set if it is to be generated anew, and then computes table after
 * table. Time-domain results go out as clamped samples, while harmonic results replace a table's
 * magnitudes or phases and are converted back to samples first. The arrays outlive the call, so
 * each run resets the values it depends on.
 */
#include "source/GUI/WTEditor/FormulaEvaluator.h"

#include "source/GUI/WTEditor/FormulaModes.h"
#include "source/Modules/Wavetable/WavetableSpectrum.h"

#include <muParser.h>
#include <omp.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

namespace {
constexpr int kFormulaMultiTables = 256;

// a % b: the integer remainder of the rounded operands, its sign following the dividend.
double formulaRemainder(double a, double b)
{
    // Raising the divisor to at least 1 keeps zero away from fmod: 7.6 % 2.5 becomes 8 % 3 = 2,
    // while a right operand below 1.5 gives 0.
    const double divisor = std::max(1.0, std::trunc(b + 0.5));
    return static_cast<float>(std::fmod(std::trunc(a + 0.5), divisor));
}

// muParser runs a bulk evaluation as a parallel loop over as many threads as the calling thread's
// OpenMP setting allows. On the user-interface thread of a busy machine a team of threads costs
// far more than the loop itself, so an evaluation runs on its calling thread alone.
class SingleThreadedFormulaScope
{
public:
    // The old limit is read before it is set to 1, since the destructor restores it on whichever
    // path evaluate returns.
    SingleThreadedFormulaScope() : threads_(omp_get_max_threads()) { omp_set_num_threads(1); }
    ~SingleThreadedFormulaScope() { omp_set_num_threads(threads_); }
    SingleThreadedFormulaScope(const SingleThreadedFormulaScope&) = delete;
    SingleThreadedFormulaScope& operator=(const SingleThreadedFormulaScope&) = delete;

private:
    int threads_;
};

void fillFormulaRandom(double* values)
{
    for (int k = 0; k < kFormulaFrameLength; ++k)
        values[k] = static_cast<float>((std::rand() % 10000) * 0.0002f - 1.0f);
}
}  // namespace

// The parser keeps the addresses of these arrays and reads element k of each for result k, so they
// must not move while the parser lives; evaluations only overwrite their contents.
struct FormulaEvaluator::Arrays
{
    using Array = std::array<double, kFormulaFrameLength>;
    Array x, w, z, y, harmonic, random, in, sel, result;
    std::array<float, kFormulaFrameLength> frame;
    std::array<float, kFormulaHarmonics> magnitudes, phases, values;
    mu::Parser parser;

    Arrays()
    {
        for (int k = 0; k < kFormulaFrameLength; ++k) {
            x[k] = static_cast<float>(k / 1024.0 - 1.0);
            w[k] = static_cast<float>(k / 2048.0);
            harmonic[k] = static_cast<float>(k + 1);
        }
        parser.DefineConst("pi", static_cast<double>(3.1415927f));
        parser.DefineConst("e", static_cast<double>(2.7182817f));
        parser.DefineOprt("%", formulaRemainder, mu::prMUL_DIV, mu::oaLEFT);
        parser.DefineVar("x", x.data());
        parser.DefineVar("w", w.data());
        parser.DefineVar("z", z.data());
        parser.DefineVar("y", y.data());
        // q and p read the same numbers, 1 to 1024 in a frequency mode; only the letter decides
        // which half of the spectrum the result replaces.
        parser.DefineVar("q", harmonic.data());
        parser.DefineVar("p", harmonic.data());
        parser.DefineVar("rand", random.data());
        parser.DefineVar("rrnd", random.data());
        parser.DefineVar("in", in.data());
        parser.DefineVar("sel", sel.data());
    }

    void setTableValues(const FormulaModes& modes, int offset, double zDivisor, double yDivisor)
    {
        // With a divisor of 255, offset 51 gives z = 0.2 and y = -0.6; a single-table run keeps z
        // at 1.
        z.fill(modes.multiTable ? static_cast<float>(offset / zDivisor) : 1.0f);
        if (modes.usesY)
            y.fill(static_cast<float>(2.0 * offset / yDivisor - 1.0));
    }
};

FormulaEvaluator::FormulaEvaluator() : arrays_(std::make_unique<Arrays>()) {}
FormulaEvaluator::~FormulaEvaluator() = default;

bool FormulaEvaluator::evaluate(std::string_view text, const FormulaInput& input, IFormulaTarget& target)
{
    error_.clear();
    const SingleThreadedFormulaScope singleThreaded;
    Arrays& a = *arrays_;
    const FormulaModes modes = detectFormulaModes(text);
    const int n = modes.length();
    const bool frequency = modes.frequencyDomain();
    const bool phaseMode = modes.phaseMode();
    const int tableCount = std::max(1, input.tableCount);
    const int current = std::clamp(input.currentTable, 0, tableCount - 1);

    // The expression is prepared and run once on trial values, so that a formula the parser
    // rejects sends nothing at all.
    fillFormulaRandom(a.random.data());
    a.in.fill(0.0);
    a.sel.fill(0.0);
    a.z.fill(0.0);
    a.y.fill(-1.0);
    try {
        a.parser.SetExpr(std::string(text));
        a.parser.Eval(a.result.data(), n);
    } catch (const mu::Parser::exception_type& e) {
        error_ = e.GetMsg();
        return false;
    }

    // A formula with z or y but no in, such as sin(x*z), generates 256 tables on a cleared set.
    // One like in*z rewrites the existing tables, which it still has to read, so they are not
    // cleared.
    const bool clears = modes.multiTable && !modes.usesInput;
    const int first = modes.multiTable ? 0 : current;
    const int count = !modes.multiTable ? 1 : (modes.usesInput ? tableCount : kFormulaMultiTables);
    const bool scaled = modes.magnitude && input.scaleByBinIndex;

    auto readFrame = [&](int table) {
        a.frame.fill(0.0f);
        if (input.readTable)
            input.readTable(table, a.frame);
    };
    auto copyBars = [&](std::span<const float> bars, std::array<float, kFormulaHarmonics>& to) {
        to.fill(0.0f);
        std::copy_n(bars.begin(), std::min<size_t>(bars.size(), kFormulaHarmonics), to.begin());
    };

    // The selection: the current table's first n samples, or the magnitude bars in magnitude mode.
    if (modes.usesSelection) {
        if (modes.magnitude) {
            copyBars(input.magnitudeBars, a.values);
            for (int k = 0; k < kFormulaHarmonics; ++k)
                a.sel[k] = a.values[k] * (scaled ? std::sqrt(k + 1.0f) : 1.0f);
        } else {
            // The selection is copied before any clearing or writing, so each table of the run
            // combines with the same source even after the current table is overwritten.
            readFrame(current);
            std::copy_n(a.frame.begin(), n, a.sel.begin());
        }
    }

    target.makeUndo(modes.multiTable);
    if (clears)
        target.clearTables();

    double zDivisor = 255.0, yDivisor = 255.0;
    if (frequency) {
        // Magnitude runs stop short of 1, z reaching 255/256 at offset 255; phase runs divide by
        // the last index, so offset 2 of 5 tables gets z = 0.5 and y = 0.
        zDivisor = modes.magnitude ? 256.0 : std::max(1, tableCount - 1);
        yDivisor = modes.magnitude ? tableCount : std::max(1, tableCount - 1);
    }
    if (modes.magnitude && !modes.usesInput) {
        if (modes.usesSelection)
            copyBars(input.phaseBars, a.phases);
        else
            a.phases.fill(0.0f);
    }

    try {
        for (int j = first; j < first + count; ++j) {
            // rrnd draws new noise for each table; with rand alone, the values drawn before the
            // trial serve the whole run.
            if (modes.perTableRandom)
                fillFormulaRandom(a.random.data());
            a.setTableValues(modes, j - first, zDivisor, yDivisor);
            if (!frequency) {
                if (modes.usesInput) {
                    readFrame(j);
                    std::copy(a.frame.begin(), a.frame.end(), a.in.begin());
                }
                a.parser.Eval(a.result.data(), n);
                for (int k = 0; k < n; ++k) {
                    const float r = static_cast<float>(a.result[k]);
                    // NaN fails the comparison and so becomes 1 instead of reaching the target.
                    a.frame[k] = r <= 1.0f ? std::max(r, -1.0f) : 1.0f;
                }
                target.writeTable(j, a.frame);
                continue;
            }
            // A phase formula needs the table's own magnitudes to rebuild the frame, even when it
            // does not mention in.
            if (modes.usesInput || phaseMode) {
                readFrame(j);
                frameToHarmonics(a.frame.data(), a.magnitudes.data(), a.phases.data());
                const auto& source = phaseMode ? a.phases : a.magnitudes;
                for (int k = 0; k < kFormulaHarmonics; ++k)
                    a.in[k] = source[k] * (scaled ? std::sqrt(k + 1.0f) : 1.0f);
            }
            a.parser.Eval(a.result.data(), n);
            for (int k = 0; k < kFormulaHarmonics; ++k) {
                float r = static_cast<float>(a.result[k]);
                // std::clamp would let NaN through, so it is replaced first. The scaling is undone
                // before the clamp, so the limit applies to the stored bar: at k = 3 a result of
                // 1.6 becomes 0.8.
                if (std::isnan(r))
                    r = 0.0f;
                if (scaled)
                    r /= std::sqrt(k + 1.0f);
                a.values[k] = std::clamp(r, 0.0f, 1.0f);
            }
            target.showBars(phaseMode, a.values);
            if (phaseMode)
                harmonicsToFrame(a.magnitudes.data(), a.values.data(), a.frame.data());
            else
                harmonicsToFrame(a.values.data(), a.phases.data(), a.frame.data());
            target.writeTable(j, a.frame);
        }
    } catch (const mu::Parser::exception_type& e) {
        error_ = e.GetMsg();
        return false;
    }
    if (frequency && modes.multiTable)
        target.finishMultiTable();
    return true;
}
