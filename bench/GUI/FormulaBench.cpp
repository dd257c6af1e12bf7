// The wavetable editor's formulas on the user-interface thread: a 256-table time-domain formula
// and a magnitude formula on 256 tables (each table's spectrum turned back into a frame), to set
// against the 100 ms the editor allows for one entry; and a spoken entry of 120 characters.
#include "source/GUI/WTEditor/FormulaEvaluator.h"
#include "source/GUI/WTEditor/SpeechEntry.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

// Keeps the last frame so that the work cannot be dropped.
struct DiscardingFormulaTarget : IFormulaTarget
{
    float last = 0.0f;
    void makeUndo(bool) override {}
    void clearTables() override {}
    void writeTable(int, std::span<const float, kFormulaFrameLength> frame) override { last += frame[100]; }
    void showBars(bool, std::span<const float, kFormulaHarmonics>) override {}
    void finishMultiTable() override {}
};

void runFormula(benchmark::State& state, const char* text)
{
    FormulaEvaluator evaluator;
    DiscardingFormulaTarget target;
    FormulaInput input;
    for (auto _ : state) {
        const bool evaluated = evaluator.evaluate(text, input, target);
        benchmark::DoNotOptimize(evaluated);
    }
    benchmark::DoNotOptimize(target.last);
    state.SetItemsProcessed(state.iterations() * 256);
}

void BM_FormulaTimeDomain256Tables(benchmark::State& state)
{
    runFormula(state, "sin(pi*x*(1+z*8))");
}
BENCHMARK(BM_FormulaTimeDomain256Tables)->Unit(benchmark::kMillisecond);

void BM_FormulaMagnitudes256Tables(benchmark::State& state)
{
    runFormula(state, "(1/q)*(1-z)");
}
BENCHMARK(BM_FormulaMagnitudes256Tables)->Unit(benchmark::kMillisecond);

// A speech entry of 120 characters: letter-to-sound, the phoneme rules, the voice and the tables.
void BM_SpeakingOneHundredTwentyCharacters(benchmark::State& state)
{
    const std::string text = "\"the quick brown fox jumps over the lazy dog while five wizards "
                             "box and jump quickly over the silent hills of the north.";
    DiscardingFormulaTarget target;
    for (auto _ : state) {
        const bool spoken = renderSpeechText(text, target);
        benchmark::DoNotOptimize(spoken);
    }
    benchmark::DoNotOptimize(target.last);
}
BENCHMARK(BM_SpeakingOneHundredTwentyCharacters)->Unit(benchmark::kMillisecond);

}  // namespace
