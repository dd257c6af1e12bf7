// Host window layer and settings: reading and writing settings, the text forms, text drawing and
// bitmap copies.
#include "host/ui/DC.h"
#include "platform/ProfileText.h"
#include "platform/SettingsStore.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// Each settings benchmark works in a fresh temporary folder, which it fills with 60 values before
// timing and deletes afterwards. mkdtemp writes the final name into the pattern's own buffer, and
// a failure yields an empty string. The drawing benchmarks share Canvas, which prepares bitmap,
// context and font once, so that their loops contain only the drawing call.
std::string benchFolder()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "norva-settings-bench-XXXXXX").string();
    return ::mkdtemp(pattern.data()) ? pattern : std::string();
}

void settingsFilled(platform::SettingsStore& store)
{
    for (int n = 0; n < 60; ++n)
        store.writeInt("Settings", ("Value" + std::to_string(n)).c_str(), n);
}

void BM_SettingsReadInt(benchmark::State& state)
{
    std::string folder = benchFolder();
    platform::SettingsStore store("Norva2", folder);
    settingsFilled(store);
    // Section and key are in lower case here, while settingsFilled wrote "Settings" and "Value42",
    // so the result depends on how the store compares names.
    for (auto _ : state)
        benchmark::DoNotOptimize(store.getInt("settings", "value42", 0));
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_SettingsReadInt);

// Each write reads the file again if it changed and saves it through a renamed temporary file.
void BM_SettingsWriteInt(benchmark::State& state)
{
    std::string folder = benchFolder();
    platform::SettingsStore store("Norva2", folder);
    settingsFilled(store);
    int n = 0;
    // The increment happens before the mask, so the written value alternates 1, 0, 1 and each
    // write differs from the one before.
    for (auto _ : state)
        store.writeInt("Settings", "Engine", ++n & 1);
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_SettingsWriteInt);

void BM_HexTextOfKeyboardRecord(benchmark::State& state)
{
    std::uint8_t record[188];
    // The cast keeps the low eight bits: i = 37 gives 259, stored as 3. All 188 bytes come out
    // different.
    for (int i = 0; i < 188; ++i)
        record[i] = static_cast<std::uint8_t>(i * 7);
    // Encoding happens once, outside the loop; only the decoding back into bytes is timed.
    std::string text = platform::bytesToHexText(record, sizeof record);
    std::uint8_t back[188];
    for (auto _ : state)
        benchmark::DoNotOptimize(platform::hexTextToBytes(text, back, sizeof back));
}
BENCHMARK(BM_HexTextOfKeyboardRecord);

struct Canvas
{
    Canvas()
    {
        bitmap.CreateBitmap(200, 60);
        dc.SelectObject(&bitmap);
        // The size is in tenths of a point, so 80 means 8 points.
        font.CreatePointFont(80, "MS Sans Serif");
        dc.SelectObject(&font);
        dc.SetBkMode(TRANSPARENT);
    }
    CBitmap bitmap;
    CDC dc;
    CFont font;
};

void BM_DrawTextSingleLine(benchmark::State& state)
{
    Canvas canvas;
    for (auto _ : state) {
        // DrawText receives the rectangle by pointer, so a new one per iteration keeps the input
        // the same.
        CRect cell(0, 0, 120, 20);
        // DT_VCENTER takes effect only together with DT_SINGLELINE.
        canvas.dc.DrawText("120.00 BPM", &cell, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
}
BENCHMARK(BM_DrawTextSingleLine);

void BM_DrawTextWordBreakEllipsis(benchmark::State& state)
{
    Canvas canvas;
    for (auto _ : state) {
        CRect cell(0, 0, 120, 40);
        canvas.dc.DrawText("Assign Engine Output Channels of the wave device", &cell,
                           DT_WORDBREAK | DT_END_ELLIPSIS);
    }
}
BENCHMARK(BM_DrawTextWordBreakEllipsis);

void BM_TransparentBlt64(benchmark::State& state)
{
    Canvas canvas;
    CBitmap source;
    source.CreateBitmap(64, 64);
    CDC sourceDc;
    sourceDc.SelectObject(&source);
    // This fill must equal the key colour passed to TransparentBlt. The 48 by 48 square leaves an
    // 8 pixel margin, so 2304 of the 4096 pixels are copied and 1792 skipped.
    sourceDc.FillSolidRect(0, 0, 64, 64, RGB(255, 0, 255));
    sourceDc.FillSolidRect(8, 8, 48, 48, RGB(20, 120, 200));
    for (auto _ : state)
        canvas.dc.TransparentBlt(0, 0, 64, 64, &sourceDc, 0, 0, 64, 64, RGB(255, 0, 255));
}
BENCHMARK(BM_TransparentBlt64);

}  // namespace
