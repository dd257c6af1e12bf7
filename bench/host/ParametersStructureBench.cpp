// Building document trees and parameter structures: a parameter-structure text with groups and a
// template, read for a plug-in with as many parameters, and a deeply nested document (its time per
// level stays flat as the depth grows).

#include "host/binding/ParametersStructure.h"
#include "host/xml/XMLDocument.h"
#include "tests/host/binding/TestPlugIF.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

// Generated XML text is turned into object trees inside the timed loops, while the text itself is
// prepared beforehand. groupedStructure supplies the text that BM_LoadParametersStructure hands
// over through a test plug-in, whose parameter count has to agree with the ids in the text.
// BM_DeepDocumentTree works on the document class directly and also times the deletion of both
// trees.
std::string groupedStructure(int groups)
{
    std::string text =
        "<VSTPluginProperties><VSTParametersStructure name='Bench'>"
        "<ValueType name='steps'><Entry name='a'/><Entry name='b'/><Entry name='c'/></ValueType>"
        "<Template name='Voice'><Param id='v+0' name='Level' type='steps'/>"
        "<Param id='v+1' name='Pan' defaultValue='0.5'/><Param id='v+2' name='Tune' intMin='0' "
        "intMax='48'/><Param id='v+3' name='Fine' canRamp=''/></Template>";
    // The template uses offsets v+0 to v+3, so a step of 4 per group gives ids without gap or
    // overlap: group 2 gets v=8 and covers ids 8 to 11.
    for (int g = 0; g < groups; ++g)
        text += "<Group name='Voice " + std::to_string(g) +
                "' template='Voice' values='v=" + std::to_string(g * 4) + "'/>";
    return text + "</VSTParametersStructure></VSTPluginProperties>";
}

void BM_LoadParametersStructure(benchmark::State& state)
{
    const int groups = static_cast<int>(state.range(0));
    bindingtest::TestPlugIF plugIn;
    plugIn.vstxml = groupedStructure(groups);
    // Four parameters per template use, so 250 groups make 1000. This factor must follow the
    // number of Param entries in the template.
    plugIn.numParams = groups * 4;
    for (auto _ : state) {
        std::unique_ptr<CVSTParametersStructure> structure(LoadParametersStructure(&plugIn));
        // A null last entry counts as failure too, so a structure that stops short of the final
        // parameter is not timed as a success.
        if (!structure || !structure->index.back())
            state.SkipWithError("no structure");
        benchmark::DoNotOptimize(structure.get());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * plugIn.numParams);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(plugIn.vstxml.size()));
}
BENCHMARK(BM_LoadParametersStructure)->Arg(250)->Arg(2500)->Unit(benchmark::kMillisecond);

// Parse, copy and delete a document nested range(0) levels deep; items are levels.
void BM_DeepDocumentTree(benchmark::State& state)
{
    const int depth = static_cast<int>(state.range(0));
    std::string text;
    // All opening tags come first, then all closing ones: depth 2 gives "<a>x<a>x</a></a>", with a
    // piece of text at each level.
    for (int i = 0; i < depth; ++i)
        text += "<a>x";
    for (int i = 0; i < depth; ++i)
        text += "</a>";
    for (auto _ : state) {
        auto document = std::make_unique<LMXML::CXMLDocument>(0, nullptr);
        if (!document->Parse(text.data(), static_cast<int>(text.size()), 1))
            state.SkipWithError("parse failed");
        LMXML::CXMLDocument copy(0, nullptr);
        copy.NewNode(LMXML::kXmlNodeElement, "holder");
        // The copy reads from nodes inside document, so it has to finish before the reset below.
        // The copied tree is destroyed at the end of the iteration, still within the measured
        // time.
        copy.NewNode(LMXML::kXmlNodeElement, "a")->CopyTree(*document->GetRoot()->GetChild(0));
        document.reset();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * depth);
}
BENCHMARK(BM_DeepDocumentTree)->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond);

}  // namespace
