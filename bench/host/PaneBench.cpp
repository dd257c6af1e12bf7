// A full repaint of a typical pane: a header row and 24 rows of a label, an option menu, an
// up/down field and a toggle button, rendered as an erase renders them into the back buffer.
#include "host/Pane/Button.h"
#include "host/Pane/DropDownMenu.h"
#include "host/Pane/Graphics.h"
#include "host/Pane/Text.h"
#include "host/Pane/Wnd.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

// Controls are built once and only their painting is timed. buildPane lays them out on a fixed
// grid and hands each one the window, and BM_PaneFullRepaint then renders that window repeatedly
// into one memory bitmap. The grid constants drive both the control rectangles and the bitmap
// size, so the two have to change together.
constexpr int kWidth = 480;
constexpr int kRows = 24;
constexpr int kRowHeight = 18;

void buildPane(Pane::Wnd& window)
{
    CFont* font = Pane::GetPointFont("MS Sans Serif", 8, false, false, false);
    window.SetBkColor(RGB(255, 255, 255));
    for (int column = 0; column < 4; ++column) {
        // Columns start 120 pixels apart but are 121 wide, so neighbours share one border pixel:
        // column 0 spans 0 to 121 and column 1 starts at 120.
        auto* header = new Pane::BorderText("Column " + std::to_string(column), &window,
                                            CRect(column * 120, 0, column * 120 + 121, kRowHeight), -1);
        header->SetAttribute("style", "3dborder", 0);
        header->SetFont(font);
    }
    for (int row = 0; row < kRows; ++row) {
        // Rows overlap by one pixel in the same way: row 0 starts at 17, on the header's last
        // line, and row 23 at 408.
        const int top = (row + 1) * (kRowHeight - 1);
        auto* label = new Pane::BorderText("Controller " + std::to_string(row), &window,
                                           CRect(0, top, 121, top + kRowHeight), row);
        label->SetFont(font);
        label->SetBgColor(static_cast<int>(GetSysColor(COLOR_BTNFACE)), 0);
        auto* menu = new Pane::DropDownMenu("", &window, CRect(120, top, 241, top + kRowHeight), row);
        menu->SetFont(font);
        menu->SetAttribute("style", "border", 0);
        // The numbers fit left, top, width and height: 220 + 21 ends at 241, the menu's own right
        // edge. Row 0 gives "220,17,21,18".
        menu->SetAttribute("ddsize",
                           ("220," + std::to_string(top) + ",21," + std::to_string(kRowHeight)).c_str(), 0);
        menu->SetItems({"Off", "Volume", "Cutoff", "Resonance", "Pan"});
        // The modulus matches the five items above, so the index stays within 0 to 4.
        menu->SetValue(row % 5, 0);
        auto* updown = new Pane::UpDown("", &window, CRect(240, top, 361, top + kRowHeight), row);
        updown->SetFont(font);
        updown->SetAttribute("style", "border", 0);
        updown->SetAttribute("ddsize",
                             ("345," + std::to_string(top) + ",16," + std::to_string(kRowHeight)).c_str(), 0);
        updown->SetMinMax(0, 127, 0);
        // The largest value is 23 * 5 = 115, inside the 0 to 127 range set just before.
        updown->SetText(std::to_string(row * 5), 0);
        auto* button = new Pane::Button("Learn", &window, CRect(360, top, kWidth, top + kRowHeight), row,
                                        Pane::Button::Toggle);
        button->SetFont(font);
        button->SetValue(row % 2, 0);
    }
}

void BM_PaneFullRepaint(benchmark::State& state)
{
    Pane::Wnd window;
    buildPane(window);
    // 25 * 17 + 1 = 426, exactly the bottom of the last row (408 + 18).
    const int height = (kRows + 1) * (kRowHeight - 1) + 1;
    CBitmap buffer;
    buffer.CreateBitmap(kWidth, height);
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    dc.SelectObject(&buffer);
    dc.SetBkMode(TRANSPARENT);
    for (auto _ : state) {
        window.RenderArea(&dc, CRect(0, 0, kWidth, height));
        benchmark::DoNotOptimize(buffer.surface());
    }
    state.counters["controls"] = static_cast<double>(window.Controls().size());
}
BENCHMARK(BM_PaneFullRepaint)->Unit(benchmark::kMillisecond);

}  // namespace
