// A file-kind menu's scan of a content folder of 10,000 files in 100 folders, and the option
// menu built from it.
#include "sdk/gui/controls/COptionMenu.h"
#include "sdk/vst3/funknownimpl.h"
#include "source/Controller/Menus/MenuData.h"
#include "source/Core/Prefs.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// The menu scans the folder of this name and the fixture below fills it, so both must use this one
// constant; if they differ, the scan meets none of the files.
constexpr char kBenchFolder[] = "Bench Tables";
constexpr int kFolders = 100;
// With 100 folders this gives 100 * 100 = 10,000 ".wav" files, plus the ".txt" files mixed in
// below.
constexpr int kFilesPerFolder = 100;

class BenchKindMenu : public MenuData
{
public:
    BenchKindMenu() : MenuData(kBenchFolder, {"wav", "aif", "aiff", "flac", "ogg"}) {}
};

// The content folder, made once with its own configuration folder so that the user's
// preferences are never touched; kept while the program runs and removed at exit.
struct BenchContent
{
    fs::path root;

    BenchContent()
    {
        // The process id keeps the folders of two runs at the same time apart. The environment is
        // changed next, ahead of this constructor's use of Prefs.
        root = fs::temp_directory_path() / ("norva-menu-bench-" + std::to_string(::getpid()));
        ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
        for (const char* folder : {"Multisamples", "Presets", "Samples", "Skins/Default", "System", "Tables"})
            fs::create_directories(root / "content" / folder);
        for (int f = 0; f < kFolders; ++f) {
            const fs::path folder = root / "content" / kBenchFolder / ("Pack " + std::to_string(f));
            fs::create_directories(folder);
            for (int i = 0; i < kFilesPerFolder; ++i) {
                // The unnamed stream creates the file and closes it at once, leaving it empty;
                // only names and folders are needed here.
                std::ofstream(folder / ("Table " + std::to_string(i) + ".wav"));
                // i = 0, 10, ..., 90 adds ten files per folder, 1,000 in all, whose extension is
                // not in the menu's list.
                if (i % 10 == 0)
                    std::ofstream(folder / ("notes " + std::to_string(i) + ".txt"));
            }
        }
        Prefs::instance().setStringPref(Prefs::Text::NorvaPresetsPath, (root / "content").string() + "/");
    }
    ~BenchContent()
    {
        // With an error code remove_all reports a failure without throwing a filesystem error out
        // of a destructor.
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
};

BenchContent& content()
{
    // Built on the first call and shared by both benchmarks, so the files are written once per
    // run.
    static BenchContent instance;
    return instance;
}

void BM_MenuDataScan(benchmark::State& state)
{
    // Called for its effect: the files and the preference must be in place before the menu is
    // made, and outside the timed loop.
    content();
    auto menu = vst3::IPtr<BenchKindMenu>::adopt(new BenchKindMenu);
    for (auto _ : state) {
        // Invalidated before every refresh, so that each pass is meant to time a new scan and not
        // a result kept from the pass before.
        menu->invalidate();
        menu->refresh(nullptr, false);
    }
    state.counters["files"] = static_cast<double>(menu->shared().entries.size());
}
BENCHMARK(BM_MenuDataScan)->Unit(benchmark::kMillisecond);

void BM_MenuDataPopulateMenu(benchmark::State& state)
{
    content();
    auto menu = vst3::IPtr<BenchKindMenu>::adopt(new BenchKindMenu);
    auto optionMenu = vgui::makeOwned<vgui::COptionMenu>();
    // One untimed call first, so that work done only on a first fill stays out of the loop; the
    // timed calls refill the same option menu.
    menu->populateMenu(optionMenu);
    for (auto _ : state)
        menu->populateMenu(optionMenu);
    state.counters["files"] = static_cast<double>(menu->shared().entries.size());
}
BENCHMARK(BM_MenuDataPopulateMenu)->Unit(benchmark::kMillisecond);

}  // namespace
