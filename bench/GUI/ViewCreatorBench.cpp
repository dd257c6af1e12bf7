// Building the product's own views from a description: a template of 500 registered views (the
// four plain classes in turn, each with its attributes) made and configured through the factory,
// and one attribute read back. Compare the per-view time with gui_uidescription_bench's 60-knob
// template (BM_BuildTemplateViewTree).
#include "resources/tools/RenderPageController.h"
#include "sdk/gui/uidesc/UIDescription.h"
#include "sdk/gui/uidesc/UIViewFactory.h"
#include "sdk/gui/views/CViewContainer.h"
#include "source/GUI/Views/NorvaViewCreators.h"

#include <benchmark/benchmark.h>

#include <string>

using namespace vgui;

namespace {

constexpr int kViews = 500;

std::string makeDescription()
{
    static const char* kNodes[] = {
        R"("ColorView": {"attributes": {"class": "ColorView", "origin": "12, 40", "size": "36, 36", "fillColor": "Amber"}})",
        R"("HoverView": {"attributes": {"class": "HoverView", "origin": "12, 40", "size": "36, 36", "fillColor": "#ffffff40"}})",
        R"("ImageView": {"attributes": {"class": "ImageView", "origin": "12, 40", "size": "36, 36"}})",
        R"("LinkButton": {"attributes": {"class": "LinkButton", "origin": "12, 40", "size": "36, 36", "control-tag": "Volume", "url": "https://example.org/page"}})",
    };
    std::string json = R"({"vstgui-ui-description": {"version": "1", "colors": {"Amber": "#ffbf00ff"},)"
                       R"( "control-tags": {"Volume": "42"}, "templates": {"Page": {"attributes": {"class":)"
                       R"( "CViewContainer", "size": "1190, 318", "sub-controller": "Page"}, "children": {)";
    for (int v = 0; v < kViews; ++v)
        json += (v ? ", " : "") + std::string(kNodes[v % 4]);
    return json + "}}}}}";
}

void BM_CreateAndApplyRegisteredViews(benchmark::State& state)
{
    registerNorvaViewCreators();
    UIDescription description;
    description.parse(makeDescription());
    RenderPageController page(description);
    for (auto _ : state) {
        auto* view = description.createView("Page", &page);
        benchmark::DoNotOptimize(view);
        view->forget();
    }
    state.SetItemsProcessed(state.iterations() * kViews);
}
BENCHMARK(BM_CreateAndApplyRegisteredViews)->Unit(benchmark::kMicrosecond);

// A colour read back by name: the description's table searched for an equal value.
void BM_ReadBackColourAttribute(benchmark::State& state)
{
    registerNorvaViewCreators();
    UIDescription description;
    description.parse(makeDescription());
    RenderPageController page(description);
    auto* tree = description.createView("Page", &page);
    auto* view = tree->asViewContainer()->getView(0);
    std::string value;
    for (auto _ : state) {
        UIViewFactory::getAttributeValue(view, "ColorView", "fillColor", value, &description);
        benchmark::DoNotOptimize(value);
    }
    tree->forget();
}
BENCHMARK(BM_ReadBackColourAttribute);

}  // namespace
