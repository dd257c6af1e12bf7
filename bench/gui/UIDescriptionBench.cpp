// Reading a UI description of the shipped size: about 2 MB of JSON in 120 templates.
#include "sdk/gui/uidesc/UIDescription.h"
#include "sdk/gui/views/CView.h"

#include <benchmark/benchmark.h>

#include <string>

using namespace vgui;

namespace {

// The entries are joined by putting a comma before each one but the first, since JSON allows no
// trailing comma. Tag values run from 400000000 to 400001028, and the knobs refer to Tag0 to
// Tag59, all of which are defined.
std::string makeDescription()
{
    std::string json = R"({"vstgui-ui-description": {"version": "1", "colors": {)";
    for (int i = 0; i < 300; ++i)
        json += (i ? ", " : "") + std::string("\"Colour") + std::to_string(i) + "\": \"#102030ff\"";
    json += R"(}, "control-tags": {)";
    for (int i = 0; i < 1029; ++i)
        json += (i ? ", " : "") + std::string("\"Tag") + std::to_string(i) + "\": \"" +
                std::to_string(400000000 + i) + "\"";
    json += R"(}, "templates": {)";
    for (int t = 0; t < 120; ++t) {
        json += (t ? ", " : "") + std::string("\"Template") + std::to_string(t) +
                R"(": {"attributes": {"class": "CViewContainer", "size": "1190, 318"}, "children": {)";
        // All 60 children share the key CKnob, so getting 60 knobs from a template depends on a
        // parser that keeps repeated keys.
        for (int v = 0; v < 60; ++v)
            json +=
                (v ? ", " : "") +
                std::string(
                    R"("CKnob": {"attributes": {"origin": "12, 40", "size": "36, 36", "control-tag": "Tag)") +
                std::to_string(v) +
                R"(", "angle-start": "135", "angle-range": "270", "zoom-factor": "1.5", "handle-color": "Colour1", "tooltip": "A knob of the page"}})";
        // Closes the children and then the template; each knob has already closed its own two
        // braces.
        json += "}}";
    }
    // Closes the templates, the description and the root object.
    json += "}}}";
    return json;
}

void BM_ParseDescription(benchmark::State& state)
{
    const auto json = makeDescription();
    for (auto _ : state) {
        // A fresh description per pass keeps earlier results out of the parse, so its construction
        // and destruction are timed too.
        UIDescription description;
        benchmark::DoNotOptimize(description.parse(json));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * json.size()));
    state.counters["bytes"] = static_cast<double>(json.size());
}
BENCHMARK(BM_ParseDescription)->Unit(benchmark::kMillisecond);

// One template of 60 knobs built into a view tree through the factory.
void BM_BuildTemplateViewTree(benchmark::State& state)
{
    UIDescription description;
    // Parsed once before the loop, which leaves only building and releasing the views in the
    // figure.
    description.parse(makeDescription());
    for (auto _ : state) {
        auto* view = description.createView("Template0", nullptr);
        benchmark::DoNotOptimize(view);
        // Drops the reference held here, so each pass also pays for tearing the tree down.
        view->forget();
    }
}
BENCHMARK(BM_BuildTemplateViewTree)->Unit(benchmark::kMicrosecond);

}  // namespace
