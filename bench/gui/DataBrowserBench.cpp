// Scrolling a 5,000-row data browser by one page and painting what changed.
#include "sdk/gui/testing/FrameHarness.h"
#include "sdk/gui/views/CDataBrowser.h"
#include "sdk/gui/views/GenericStringListDataBrowserSource.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

using namespace vgui;
using namespace vgui::testing;

namespace {

// One page down (wrapping to the top at the end), then the paint of the browser.
void BM_ScrollBrowserOnePage(benchmark::State& state)
{
    std::vector<std::string> rows;
    for (int i = 0; i < 5000; ++i)
        rows.push_back("/samples/library/folder " + std::to_string(i) + "/kick.wav");
    auto source = makeOwned<GenericStringListDataBrowserSource>(&rows);
    source->setupUI({58, 120, 196, 255}, kWhiteCColor, kBlackCColor, {45, 45, 48, 255}, {52, 52, 56, 255},
                    nullptr, 22);
    FrameHarness h({800, 600});
    auto* browser = h.add(new CDataBrowser({0, 0, 800, 600}, source, kDrawRowLines | kVerticalScrollbar));
    h.render();
    const CCoord page = browser->getVisibleClientRect().getHeight();
    for (auto _ : state) {
        auto offset = browser->getScrollOffset();
        offset.y = offset.y + page >= browser->getContainerSize().getHeight() - page ? 0. : offset.y + page;
        browser->setScrollOffset(offset);
        benchmark::DoNotOptimize(h.render());
    }
    state.SetLabel("5000 rows of 22 px, 800x600 view, one page scrolled and painted");
}
BENCHMARK(BM_ScrollBrowserOnePage)->Unit(benchmark::kMicrosecond);

}  // namespace
