// Opening the filter type menu: 107 entries in five submenus, laid out and painted in the frame.
#include "sdk/gui/controls/COptionMenu.h"
#include "sdk/gui/controls/MenuPopupView.h"
#include "sdk/gui/testing/FrameHarness.h"

#include <benchmark/benchmark.h>

#include <string>

using namespace vgui;
using namespace vgui::testing;

namespace {

COptionMenu* makeTypeMenu()
{
    auto* menu = new COptionMenu(CRect(20, 20, 180, 40), nullptr, 1);
    const int sizes[] = {18, 21, 32, 25, 11};
    int tag = 0;
    for (int s = 0; s < 5; ++s) {
        auto* submenu = new COptionMenu();
        for (int i = 0; i < sizes[s]; ++i, ++tag)
            submenu->addEntry(new CMenuItem("Filter type " + std::to_string(tag), tag));
        menu->addEntry(submenu, "Group " + std::to_string(s));
        submenu->forget();
    }
    return menu;
}

// Opening the menu and its largest submenu, then closing it.
void BM_OpenTypeMenu(benchmark::State& state)
{
    FrameHarness h({1190, 740});
    auto* menu = h.add(makeTypeMenu());
    for (auto _ : state) {
        menu->popup(&h.frame(), {20, 40});
        auto* popup = h.openMenu();
        popup->openSubmenu(0, 2);
        benchmark::DoNotOptimize(popup->getLevelRect(1));
        popup->cancel();
    }
}
BENCHMARK(BM_OpenTypeMenu);

// The same with the first paint of the open popup.
void BM_OpenAndPaintTypeMenu(benchmark::State& state)
{
    FrameHarness h({1190, 740});
    auto* menu = h.add(makeTypeMenu());
    h.render();
    for (auto _ : state) {
        menu->popup(&h.frame(), {20, 40});
        auto* popup = h.openMenu();
        popup->openSubmenu(0, 2);
        benchmark::DoNotOptimize(h.render());
        popup->cancel();
        h.render();
    }
    state.SetLabel("popup and submenu painted, then the page beneath");
}
BENCHMARK(BM_OpenAndPaintTypeMenu)->Unit(benchmark::kMicrosecond);

}  // namespace
