// The wavetable editor's formulas: the modes read from their letters, the tables they compute
// (against closed forms), their errors, and the runs sent to a processor and read back from its
// table; the formula list files.
#include "tests/GUI/PageFixture.h"

#include "source/Core/Messages/DSPMessageSender.h"
#include "source/DSP/NorvaDSP.h"
#include "source/GUI/WTEditor/FormulaEvaluator.h"
#include "source/GUI/Views/VellOptionMenu.h"
#include "source/GUI/WTEditor/FormulaFiles.h"
#include "source/GUI/WTEditor/FormulaMenu.h"
#include "source/GUI/WTEditor/FormulaMessageTarget.h"
#include "source/GUI/WTEditor/FormulaModes.h"
#include "source/Modules/Wavetable/WavetableSpectrum.h"
#include "tests/support/ScratchDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <vector>

namespace formula_entry_test {

using Frame = std::vector<float>;

// Records what an evaluation sends, in order.
struct RecordingFormulaTarget : IFormulaTarget
{
    // Holds undo, clear, write and finish calls. showBars adds nothing here, so a spectrum
    // formula's calls still compare equal to one undo and one write.
    std::vector<std::string> calls;
    // Keyed by table index, so a table written twice keeps its last frame; the number of writes
    // has to be checked through calls.
    std::map<int, Frame> tables;
    std::vector<float> bars;
    bool barsArePhases = false;

    void makeUndo(bool saveAll) override { calls.push_back(saveAll ? "undo all" : "undo"); }
    void clearTables() override { calls.push_back("clear"); }
    void writeTable(int table, std::span<const float, kFormulaFrameLength> frame) override
    {
        calls.push_back("write");
        // Copies the samples, since the span is only lent for the call.
        tables[table].assign(frame.begin(), frame.end());
    }
    void showBars(bool phases, std::span<const float, kFormulaHarmonics> values) override
    {
        barsArePhases = phases;
        bars.assign(values.begin(), values.end());
    }
    void finishMultiTable() override { calls.push_back("finish"); }
};

// The formula variable x at sample k: -1 at sample 0, 0 at 1024 and 1023/1024 at 2047, so it never
// reaches 1.
double xAt(int k)
{
    return k / 1024.0 - 1.0;
}

// Table j of a set: j/40 + k/4096 - 0.25, distinct per table and sample.
FormulaInput rampSet(int tables, int current = 0)
{
    FormulaInput input;
    input.tableCount = tables;
    input.currentTable = current;
    // The values stay well inside -1 to 1 for the small sets used here (table 9 ends near 0.475),
    // so a formula that scales its input down is not clipped and can be compared exactly.
    input.readTable = [](int table, std::span<float, kFormulaFrameLength> frame) {
        for (int k = 0; k < kFormulaFrameLength; ++k)
            frame[k] = static_cast<float>(table / 40.0 + k / 4096.0 - 0.25);
    };
    return input;
}

// Repeats the expression of rampSet with the same cast to float, so expected values start from the
// very numbers the evaluator was given.
float rampAt(int table, int k)
{
    return static_cast<float>(table / 40.0 + k / 4096.0 - 0.25);
}

// Several formulas are traps for a plain search of letters: sin and asin contain "in", pi and exp
// contain "p", sqrt contains "q", and none of these may switch a mode on. A z or y makes the run
// multi-table, and a q or p shortens the computed length from 2048 samples to 1024 harmonics.
TEST(FormulaModesTest, LettersChooseTheMode)
{
    struct Case
    {
        const char* text;
        bool multi, y, magnitude, phase, perTableRandom, input, selection;
        int length;
    };
    const Case cases[] = {
        {"sin(pi*x)", false, false, false, false, false, false, false, 2048},
        {"sin(pi*x*(1+z*8))", true, false, false, false, false, false, false, 2048},
        {"y*x", true, true, false, false, false, false, false, 2048},
        {"sqrt(x)", false, false, false, false, false, false, false, 2048},
        {"exp(x)", false, false, false, false, false, false, false, 2048},
        {"1/q", false, false, true, false, false, false, false, 1024},
        {"p*0", false, false, false, true, false, false, false, 1024},
        {"1/q+p", false, false, true, true, false, false, false, 1024},
        {"in*0.5", false, false, false, false, false, true, false, 2048},
        {"asin(x)+rint(x)", false, false, false, false, false, false, false, 2048},
        {"rrnd*z", true, false, false, false, true, false, false, 2048},
        {"sel*w", false, false, false, false, false, false, true, 2048},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const FormulaModes m = detectFormulaModes(c.text);
        EXPECT_EQ(m.multiTable, c.multi);
        EXPECT_EQ(m.usesY, c.y);
        EXPECT_EQ(m.magnitude, c.magnitude);
        EXPECT_EQ(m.phase, c.phase);
        EXPECT_EQ(m.perTableRandom, c.perTableRandom);
        EXPECT_EQ(m.usesInput, c.input);
        EXPECT_EQ(m.usesSelection, c.selection);
        EXPECT_EQ(m.length(), c.length);
    }
    // With both letters present the phase flag is set, yet the run does not count as a phase run;
    // the magnitude side takes precedence.
    EXPECT_FALSE(detectFormulaModes("1/q+p").phaseMode());
}

// None of these formulas uses z or y, so each writes just the current table, number 2 of the 4 in
// the set.
TEST(FormulaEvaluatorTest, TimeDomainFormulasMatchTheirClosedForms)
{
    struct Case
    {
        const char* text;
        // A plain function pointer is enough because the lambdas capture nothing; w runs from 0 to
        // 2047/2048.
        double (*expected)(double x, double w);
    };
    // Results are clipped to -1 to 1, infinities included: 1/0 ends at 1 and -10^999 at -1. The
    // operands of % are rounded to whole numbers first, so x%3 is 0 below x = 0.5 and 1 from there
    // on, which gives -1 and then 0 after the subtraction.
    const Case cases[] = {
        {"sin(pi*x)", [](double x, double) { return std::sin(M_PI * x); }},
        {"exp(x)", [](double x, double) { return std::min(1.0, std::exp(x)); }},
        // the root of a negative number is not a number, which becomes 1
        {"sqrt(x)", [](double x, double) { return x < 0 ? 1.0 : std::sqrt(x); }},
        {"w*4-2", [](double, double w) { return std::clamp(w * 4 - 2, -1.0, 1.0); }},
        {"x%3 - 1", [](double x, double) { return std::fmod(std::trunc(x + 0.5), 3.0) - 1; }},
        {"1/0", [](double, double) { return 1.0; }},
        {"-10^999", [](double, double) { return -1.0; }},
    };
    FormulaEvaluator evaluator;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        RecordingFormulaTarget target;
        ASSERT_TRUE(evaluator.evaluate(c.text, rampSet(4, 2), target)) << evaluator.error();
        // The undo comes before the write, so it can still capture the old table; the plain "undo"
        // is enough for a change to one table.
        EXPECT_EQ(target.calls, (std::vector<std::string>{"undo", "write"}));
        // Fatal because operator[] below would insert an empty frame for a missing table, and the
        // loop would read past its end.
        ASSERT_EQ(target.tables.count(2), 1u);
        const Frame& frame = target.tables[2];
        for (int k = 0; k < kFormulaFrameLength; ++k)
            ASSERT_NEAR(frame[k], c.expected(xAt(k), k / 2048.0), 1e-6) << k;
    }
}

// The other tests take their expected values from std::sin and xAt; these constants depend on
// neither, so a mistake in the shared helper would show here.
TEST(FormulaEvaluatorTest, SineMatchesReferenceValues)
{
    // sin(pi * (k / 1024 - 1)), computed elsewhere in double precision.
    const std::pair<int, double> reference[] = {{0, -1.2246467991473532e-16},
                                                {256, -0.7071067811865476},
                                                {512, -1.0},
                                                {1000, -0.07356456359966743},
                                                {1536, 1.0},
                                                {2047, 0.003067956762965977}};
    FormulaEvaluator evaluator;
    RecordingFormulaTarget target;
    ASSERT_TRUE(evaluator.evaluate("sin(pi*x)", rampSet(1), target));
    for (const auto& [k, value] : reference)
        EXPECT_NEAR(target.tables[0][k], value, 1e-6) << k;
}

TEST(FormulaEvaluatorTest, TableRangesFollowTheMode)
{
    FormulaEvaluator evaluator;
    {
        SCOPED_TRACE("multi-table without input: the set is cleared and 256 tables made");
        RecordingFormulaTarget target;
        ASSERT_TRUE(evaluator.evaluate("sin(pi*x*(1+z*8))", rampSet(3), target));
        ASSERT_EQ(target.tables.size(), 256u);
        EXPECT_EQ(target.calls[0], "undo all");
        EXPECT_EQ(target.calls[1], "clear");
        // One undo, one clear and 256 writes make 258, which leaves no room for a finish call.
        EXPECT_EQ(target.calls.size(), 258u);
        // z is the table index over 255, so the factor on the pitch runs from 1 in table 0 to 9 in
        // table 255.
        for (int j : {0, 1, 128, 255})
            for (int k : {100, 700, 1900})
                EXPECT_NEAR(target.tables[j][k], std::sin(M_PI * xAt(k) * (1 + 8.0 * j / 255)), 2e-6) << j;
    }
    {
        SCOPED_TRACE("in*0.5 halves the current table only");
        RecordingFormulaTarget target;
        // Table 3 is the current one of 5; using the input does not by itself make a run
        // multi-table.
        ASSERT_TRUE(evaluator.evaluate("in*0.5", rampSet(5, 3), target));
        ASSERT_EQ(target.tables.size(), 1u);
        for (int k = 0; k < kFormulaFrameLength; k += 97)
            EXPECT_FLOAT_EQ(target.tables[3][k], rampAt(3, k) * 0.5f);
    }
    {
        SCOPED_TRACE("in*(1-z) rewrites each of 10 tables, z stepping by 1/255");
        RecordingFormulaTarget target;
        ASSERT_TRUE(evaluator.evaluate("in*(1-z)", rampSet(10), target));
        // The existing tables set the count when the input is used. z is still divided by 255 and
        // not by 9, so the last table has z = 9/255 and is scaled by about 0.965.
        ASSERT_EQ(target.tables.size(), 10u);
        EXPECT_EQ(target.calls[0], "undo all");
        EXPECT_EQ(target.calls[1], "write");  // input used: nothing cleared
        for (int j = 0; j < 10; ++j)
            for (int k : {0, 1000, 2047})
                EXPECT_NEAR(target.tables[j][k], rampAt(j, k) * (1 - j / 255.0), 1e-6);
    }
    {
        SCOPED_TRACE("y runs from -1 to 1 over 256 tables");
        RecordingFormulaTarget target;
        // Without x each table is constant, so a single sample can stand for the whole frame. The
        // y alone is enough to make the run multi-table.
        ASSERT_TRUE(evaluator.evaluate("y", rampSet(1), target));
        EXPECT_FLOAT_EQ(target.tables[0][5], -1.0f);
        EXPECT_NEAR(target.tables[255][5], 1.0f, 1e-6);
    }
}

// Adding z*0 changes no value but turns both formulas into multi-table runs, which gives two
// tables to compare. With rand the tables share one random sequence; with rrnd each table draws
// its own.
TEST(FormulaEvaluatorTest, RandomIsSharedUnlessPerTable)
{
    FormulaEvaluator evaluator;
    RecordingFormulaTarget shared, perTable;
    ASSERT_TRUE(evaluator.evaluate("rand+z*0", rampSet(1), shared));
    ASSERT_TRUE(evaluator.evaluate("rrnd+z*0", rampSet(1), perTable));
    EXPECT_EQ(shared.tables[0], shared.tables[200]);
    EXPECT_NE(perTable.tables[0], perTable.tables[200]);
    // The range is half open: -1 may occur, 1 may not.
    for (float v : perTable.tables[7])
        ASSERT_TRUE(v >= -1.0f && v < 1.0f);
}

// q counts harmonics from 1, so bar k holds 1/(k+1). Scaling by bin index divides once more by the
// root of the harmonic number: bar 9 is 0.1 plain and about 0.0316 scaled.
TEST(FormulaEvaluatorTest, MagnitudeFormulaGivesTheSawSpectrum)
{
    FormulaEvaluator evaluator;
    for (bool scaled : {false, true}) {
        SCOPED_TRACE(scaled ? "scaled by bin index" : "plain");
        FormulaInput input = rampSet(1);
        input.scaleByBinIndex = scaled;
        RecordingFormulaTarget target;
        ASSERT_TRUE(evaluator.evaluate("1/q", input, target));
        EXPECT_EQ(target.calls, (std::vector<std::string>{"undo", "write"}));
        // Fatal because the loop below reads as far as bar 500.
        ASSERT_EQ(target.bars.size(), size_t(kFormulaHarmonics));
        EXPECT_FALSE(target.barsArePhases);
        for (int k : {0, 1, 9, 500}) {
            const double n = k + 1;
            EXPECT_NEAR(target.bars[k], scaled ? 1 / n / std::sqrt(n) : 1 / n, 1e-6) << k;
        }
        // The frame carries that spectrum: its harmonics keep the bars' ratios.
        std::vector<float> magnitudes(kNumHarmonicBars), phases(kNumHarmonicBars);
        frameToHarmonics(target.tables[0].data(), magnitudes.data(), phases.data());
        // Only ratios to the first harmonic are compared, so an overall gain on the frame does not
        // matter. For index 4, the fifth harmonic, the ratio is 0.2 plain and about 0.089 scaled.
        for (int k : {1, 4, 30})
            EXPECT_NEAR(magnitudes[k] / magnitudes[0], target.bars[k] / target.bars[0], 1e-3) << k;
    }
}

TEST(FormulaEvaluatorTest, PhaseFormulaKeepsTheMagnitudes)
{
    FormulaInput input;
    // Three cycles of a sine with amplitude 0.5 across the frame, so harmonic 3 alone carries any
    // strength and a changed magnitude is easy to see. The table count and current table keep
    // their defaults, and the result lands in table 0.
    input.readTable = [](int, std::span<float, kFormulaFrameLength> frame) {
        for (int k = 0; k < kFormulaFrameLength; ++k)
            frame[k] = static_cast<float>(0.5 * std::sin(2 * M_PI * 3 * k / 2048.0));
    };
    FormulaEvaluator evaluator;
    RecordingFormulaTarget target;
    ASSERT_TRUE(evaluator.evaluate("p*0", input, target));
    EXPECT_TRUE(target.barsArePhases);
    for (float v : target.bars)
        ASSERT_EQ(v, 0.0f);
    // Harmonic 3 at phase 0 (display form): a cosine-like shape of the same strength.
    std::vector<float> magnitudes(kNumHarmonicBars), phases(kNumHarmonicBars);
    frameToHarmonics(target.tables[0].data(), magnitudes.data(), phases.data());
    // Index 2 is harmonic 3. The root of 0.25 is 0.5, the amplitude of the input sine, so setting
    // the phases to zero has moved the wave without weakening it.
    EXPECT_NEAR(magnitudes[2], std::sqrt(0.25), 1e-3);
    EXPECT_NEAR(phases[2], 0.0, 1e-3);
}

// Parsing has to succeed before the target is touched: a rejected formula sends not even the undo
// or the clear, so the user's tables survive a typing error. The cases cover an unknown name, a
// missing bracket, a missing operand, an unknown name starting with a mode letter and one argument
// too many.
TEST(FormulaEvaluatorTest, RejectedFormulasSendNothing)
{
    // 1023 nested brackets around x are accepted, so depth alone is no reason to refuse a formula
    // here.
    const std::string nested = std::string(1023, '(') + "x" + std::string(1023, ')');
    FormulaEvaluator evaluator;
    for (const std::string text : {"foo*x", "sin(pi*x", "z*", "in*(1-zz)", "sin(x,1)"}) {
        SCOPED_TRACE(text);
        RecordingFormulaTarget target;
        EXPECT_FALSE(evaluator.evaluate(text, rampSet(3), target));
        EXPECT_FALSE(evaluator.error().empty());
        EXPECT_TRUE(target.calls.empty());
    }
    RecordingFormulaTarget target;
    // The same evaluator has just failed five times; an earlier error must not stop a later good
    // formula.
    EXPECT_TRUE(evaluator.evaluate(nested, rampSet(1), target)) << evaluator.error();
    EXPECT_NEAR(target.tables[0][10], xAt(10), 1e-6);
}

// The runs go to the processor as wavetable edits and come back as its table.
struct FormulaProcessorTest : page_test::PageFixture, ::testing::Test
{
    // One processor serves the whole suite, so the oscillator's table carries over from one run to
    // the next.
    static void SetUpTestSuite() { startProcessor(); }
    static void TearDownTestSuite() { stopProcessor(); }

    // Asks the oscillator again on each call, so the tests see the table as it stands after a run.
    const WavetableFrames& frames() { return processor.dsp->oscillator(0).wavetable()->table(); }
    FormulaInput processorInput()
    {
        FormulaInput input;
        input.tableCount = frames().frameCount();
        // The callback captures the fixture and reads the processor's table when the evaluator
        // asks for it, so the input must not outlive the fixture.
        input.readTable = [this](int table, std::span<float, kFormulaFrameLength> frame) {
            std::copy_n(frames().frame(table), kFormulaFrameLength, frame.begin());
        };
        return input;
    }
    // Evaluates against the table of oscillator 0 and sends the result back to the same
    // oscillator. The tests read the table as soon as this returns, so the edits have to have
    // arrived by then.
    bool run(const char* text)
    {
        FormulaMessageTarget target(processor.controller().messageSender(), 0);
        return evaluator.evaluate(text, processorInput(), target);
    }
    FormulaEvaluator evaluator;
};

// The steps build on each other and cannot be reordered: the single sine is replaced by a
// 256-table sweep, and the fade then reads that sweep as its input.
TEST_F(FormulaProcessorTest, FormulasRewriteTheOscillatorsTable)
{
    ASSERT_TRUE(run("sin(pi*x)"));
    // Sample 256 is x = -0.75, and the sine of -0.75 pi is -0.7071.
    EXPECT_NEAR(frames().frame(0)[256], -0.7071067811865476, 1e-6);
    ASSERT_TRUE(run("sin(pi*x*(1+z*8))"));
    ASSERT_EQ(frames().frameCount(), 256);
    EXPECT_NEAR(frames().frame(255)[700], std::sin(M_PI * xAt(700) * 9), 2e-6);
    ASSERT_TRUE(run("in*(1-z)"));
    // Table 255 has z = 1, so the fade silences it completely.
    EXPECT_NEAR(frames().frame(255)[700], 0.0, 1e-6);
    // Table 51 has z = 0.2: the sweep's factor there is 2.6 and the fade leaves 0.8 of it.
    EXPECT_NEAR(frames().frame(51)[700], std::sin(M_PI * xAt(700) * (1 + 8 * 51 / 255.0)) * (1 - 51 / 255.0),
                2e-6);

    // A copy, because a pointer into the live table would show the same data on both sides of the
    // later comparison.
    const Frame before(frames().frame(3), frames().frame(3) + kFormulaFrameLength);
    // The z would make this a multi-table run that clears the set, so an unchanged count and frame
    // show that the rejection came first.
    EXPECT_FALSE(run("undefined*z"));
    EXPECT_EQ(frames().frameCount(), 256);
    EXPECT_EQ(Frame(frames().frame(3), frames().frame(3) + kFormulaFrameLength), before);
}

// A folder of the formula tests inside the program's scratch folder, made again when another
// test has removed it.
std::filesystem::path formulaFolder()
{
    const std::filesystem::path folder = testsupport::scratchDir("norva_formula_files_") / "formulas";
    std::filesystem::create_directories(folder);
    return folder;
}

// Binary mode keeps the bytes as given, the NUL of one case included. The temporary stream closes
// at the end of its statement, so the file is complete before its path is returned.
std::filesystem::path formulaFile(const std::string& name, const std::string& bytes)
{
    const std::filesystem::path file = formulaFolder() / name;
    std::ofstream(file, std::ios::binary) << bytes;
    return file;
}

TEST(FormulaFilesTest, EntriesFollowTheFileRules)
{
    struct Case
    {
        const char* label;
        std::string bytes;
        std::vector<std::string> names, formulas;
    };
    const std::string longField(5000, 'a');
    // A file is read as pairs of bracketed fields, formula first. After the empty formula in
    // "[][Lost][x*2][Kept]" the next pair starts at Lost, which makes x*2 its name and leaves Kept
    // without a partner. The NUL case passes its length of 30, because a string built from the
    // pointer alone would already stop at the NUL and the reader would not be tested.
    const Case cases[] = {
        {"header skipped, text outside brackets ignored",
         "[formula][name]\n[sin(pi*x)][Sine]\nnotes [x][Ramp] more\n",
         {"Sine", "Ramp"},
         {"sin(pi*x)", "x"}},
        {"empty formula: scanning resumes at its name", "[][Lost][x*2][Kept]\n", {"x*2"}, {"Lost"}},
        {"empty name dropped", "[x*2][]\n[x][Ok]\n", {"Ok"}, {"x"}},
        {"unbalanced brackets end the scan", "[x][One]\n[x*3][Two\n", {"One"}, {"x"}},
        {"fields cut at 1023 characters",
         "[" + longField + "][" + longField + "]\n",
         {std::string(1023, 'a')},
         {std::string(1023, 'a')}},
        {"a NUL byte ends the text", std::string("[x][One]\n[w][T\0wo]\n[y][Three]\n", 30), {"One"}, {"x"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        FormulaList list;
        ASSERT_TRUE(readFormulaFile(formulaFile("case.txt", c.bytes), list));
        EXPECT_EQ(list.names, c.names);
        EXPECT_EQ(list.formulas, c.formulas);
    }
    FormulaList list;
    // The entry is well formed, but a file of six bytes is refused just like a missing one.
    EXPECT_FALSE(readFormulaFile(formulaFile("short.txt", "[x][a]"), list));
    EXPECT_FALSE(readFormulaFile(formulaFolder() / "absent.txt", list));
    EXPECT_TRUE(list.names.empty());
}

TEST(FormulaFilesTest, OnlyTheFirst128000BytesAreRead)
{
    std::string bytes;
    // Each entry is 11 bytes long. With a limit of 128000 the loop stops after 11635 entries, at
    // 127985 bytes.
    while (bytes.size() < kFormulaFileReadLimit - 20)
        bytes += "[x][Entry]\n";
    const size_t complete = bytes.size() / 11;
    // Pads with spaces to five bytes before the limit, so only "[w][P" of the last entry can be
    // read. Its name has no closing bracket there, and the entry is dropped.
    bytes.resize(kFormulaFileReadLimit - 5, ' ');
    bytes += "[w][Past]\n";  // crosses the limit
    FormulaList list;
    ASSERT_TRUE(readFormulaFile(formulaFile("big.txt", bytes), list));
    EXPECT_EQ(list.names.size(), complete);
    EXPECT_EQ(list.names.back(), "Entry");
}

TEST(FormulaFilesTest, SavedFormulasAreAppendedAndReadBack)
{
    const std::filesystem::path content = formulaFolder() / "content";
    std::filesystem::create_directories(content / "System");
    std::ofstream(content / "System" / "FormulaUserSingles.txt") << "[formula][name]\n[x][Old]\n";
    std::ofstream(content / "System" / "FormulaFactorySingles.txt") << "[formula][name]\n[sin(pi*x)][Sine]\n";
    // The slash at the end belongs to the folder argument; the loads and saves in these tests all
    // pass it that way.
    const std::string folder = content.string() + "/";

    FormulaLists lists;
    lists.load(folder);
    EXPECT_EQ(lists.list(0).names, std::vector<std::string>{"Sine"});
    // This list has no file in the folder; load leaves it empty and still reads the others.
    EXPECT_TRUE(lists.list(1).names.empty());
    using Result = FormulaLists::SaveResult;
    EXPECT_EQ(lists.saveUserFormula(folder, "Half", "in*0.5"), Result::Saved);
    // The formula chooses its list: the z makes this one multi-table, so it goes to the user
    // multis, while in*0.5 went to the singles.
    EXPECT_EQ(lists.saveUserFormula(folder, "Sweep", "sin(pi*x*(1+z*8))"), Result::Saved);
    // Brackets or a line break in a name would break the bracketed line it is stored in, and an
    // empty name would be dropped when read back, so these names are refused before anything is
    // written.
    for (const char* name : {"", "a]b", "a[b", "two\nlines"})
        EXPECT_EQ(lists.saveUserFormula(folder, name, "x"), Result::Refused) << name;
    EXPECT_EQ(lists.list(FormulaLists::kUserSingles).names, (std::vector<std::string>{"Old", "Half"}));
    lists.load(folder);  // read once: nothing doubles
    EXPECT_EQ(lists.list(FormulaLists::kUserSingles).names, (std::vector<std::string>{"Old", "Half"}));
    EXPECT_EQ(lists.list(0).names.size(), 1u);

    // A fresh object has only the files to go by, so this shows that the saves reached the disk
    // and kept the entry that was already there.
    FormulaLists second;
    second.load(folder);
    EXPECT_EQ(second.list(FormulaLists::kUserSingles).names, (std::vector<std::string>{"Old", "Half"}));
    EXPECT_EQ(second.list(FormulaLists::kUserSingles).formulas, (std::vector<std::string>{"x", "in*0.5"}));
    EXPECT_EQ(second.list(FormulaLists::kUserMultis).formulas, std::vector<std::string>{"sin(pi*x*(1+z*8))"});

    // A user file that cannot be opened for writing (a folder stands in its place).
    const std::filesystem::path blocked = formulaFolder() / "blocked";
    std::filesystem::create_directories(blocked / "System" / "FormulaUserSingles.txt");
    EXPECT_EQ(lists.saveUserFormula(blocked.string() + "/", "Third", "x*3"), Result::WriteFailed);
    // The formula joins the list in memory even though the write failed, so it stays usable for as
    // long as this object lives.
    EXPECT_EQ(lists.list(FormulaLists::kUserSingles).names.back(), "Third");
}

TEST(FormulaFilesTest, MenuHoldsTheListsAndSaveForTheLastGoodText)
{
    const std::filesystem::path content = formulaFolder() / "menu";
    std::filesystem::create_directories(content / "System");
    // The character at index 7 is the first one after "Formula", so a user file holds x*U and a
    // factory file x*F. That is how the chosen formula below shows which file it came from.
    for (const char* file : FormulaLists::kFiles)
        std::ofstream(content / "System" / file)
            << "[formula][name]\n[x*" << file[7] << "][" << file << "]\n";
    FormulaLists lists;
    lists.load(content.string() + "/");

    std::string chosen;
    bool saveAsked = false;
    const FormulaMenuActions actions{[&](const std::string& f) { chosen = f; }, [&] { saveAsked = true; }};
    auto menu = vgui::makeOwned<VellOptionMenu>();
    // The third argument is the last formula that evaluated and the fourth the present text of the
    // box; saving is offered only while the two agree.
    buildFormulaMenu(*menu, lists, "sin(pi*x)", "sin(pi*x)", actions);
    ASSERT_EQ(menu->getNbEntries(), 6);
    for (int i = 0; i < FormulaLists::kCount; ++i) {
        vgui::CMenuItem* item = menu->getEntry(i);
        EXPECT_EQ(item->getTitle(), FormulaLists::kTitles[i]);
        ASSERT_NE(item->getSubmenu(), nullptr);
        ASSERT_EQ(item->getSubmenu()->getNbEntries(), 1);
        EXPECT_EQ(item->getSubmenu()->getEntry(0)->getTitle(), FormulaLists::kFiles[i]);
    }
    // Calls the item's function directly, as picking it would. Entry 3 is a list of user formulas,
    // so the callback receives x*U.
    dynamic_cast<LambdaMenuItem*>(menu->getEntry(3)->getSubmenu()->getEntry(0))->getFunction()();
    EXPECT_EQ(chosen, "x*U");
    EXPECT_TRUE(menu->getEntry(4)->isSeparator());
    vgui::CMenuItem* save = menu->getEntry(5);
    EXPECT_EQ(save->getTitle(), "Save Formula...");
    EXPECT_TRUE(save->isEnabled());
    dynamic_cast<LambdaMenuItem*>(save)->getFunction()();
    EXPECT_TRUE(saveAsked);

    // Rebuilt: the text box was edited since, or nothing evaluated; empty lists show no submenu.
    buildFormulaMenu(*menu, lists, "sin(pi*x)", "sin(pi*x)+1", actions);
    // Still six entries: building again replaces the old contents instead of adding to them.
    ASSERT_EQ(menu->getNbEntries(), 6);
    EXPECT_FALSE(menu->getEntry(5)->isEnabled());
    // The two texts agree but are empty, so nothing has been evaluated and saving stays disabled.
    // Of the six entries only the last two remain.
    buildFormulaMenu(*menu, FormulaLists{}, "", "", actions);
    ASSERT_EQ(menu->getNbEntries(), 2);
    EXPECT_FALSE(menu->getEntry(1)->isEnabled());
}

}  // namespace formula_entry_test
