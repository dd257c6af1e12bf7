// The preset database over 5,000 presets in 50 folders: a first rebuild into an empty database, a
// rebuild over the unchanged files, the same inserts run by the sqlite3 tool in one transaction
// as a reference, and the browser's sorted list query (against a 16 ms frame).
#include "bench/Controller/PresetBenchContent.h"
#include "source/Controller/Menus/MenuData.h"
#include "source/Controller/PresetLibrary/PresetManager.h"
#include "source/Core/Prefs.h"
#include "sdk/vst3/updatehandler.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kPresets = 5000;
// 5,000 presets over 50 folders make 100 in each.
constexpr int kFolders = 50;

PresetBenchContent& bench()
{
    // Files and script are made once and shared, while the database on disk is changed by every
    // benchmark; each therefore starts from createEmpty and does not rely on the order they run
    // in.
    static PresetBenchContent instance(kPresets, kFolders);
    return instance;
}

void rebuildOnce(PresetBenchContent& b, benchmark::State& state)
{
    // Starts as rebuilding, so that the check below passes only if the rebuild itself has set the
    // ready state.
    std::atomic<int32_t> rebuildState{PresetManager::kStateRebuilding};
    std::atomic<int32_t> progress{0};
    PresetManager::rebuild(b.dbPath, b.paths, rebuildState, progress);
    if (rebuildState != PresetManager::kStateReady)
        state.SkipWithError("rebuild failed");
}

void BM_PresetDatabaseFirstRebuild(benchmark::State& state)
{
    PresetBenchContent& b = bench();
    for (auto _ : state) {
        // Emptying the database is left out of the time but needed in every pass; otherwise the
        // second pass would be a rebuild over unchanged files.
        state.PauseTiming();
        b.createEmpty();
        state.ResumeTiming();
        rebuildOnce(b, state);
    }
    state.counters["presets"] = kPresets;
}
BENCHMARK(BM_PresetDatabaseFirstRebuild)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PresetDatabaseUnchangedRebuild(benchmark::State& state)
{
    PresetBenchContent& b = bench();
    b.createEmpty();
    // This untimed rebuild fills the database, so that the timed ones find every file already
    // recorded.
    rebuildOnce(b, state);
    for (auto _ : state)
        rebuildOnce(b, state);
    state.counters["presets"] = kPresets;
}
BENCHMARK(BM_PresetDatabaseUnchangedRebuild)->Unit(benchmark::kMillisecond)->Iterations(5);

// The same rows inserted by the sqlite3 tool in one transaction, without reading any preset file.
void BM_SqliteToolInsertReference(benchmark::State& state)
{
    PresetBenchContent& b = bench();
    const fs::path script = b.home.path() / "inserts.sql";
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // script before the tool reads it.
    std::ofstream(script) << b.insertScript;
    // The quotes keep paths with spaces whole in the shell; a path with an apostrophe would break
    // the command.
    const std::string command = "sqlite3 '" + b.dbPath + "' < '" + script.string() + "'";
    for (auto _ : state) {
        state.PauseTiming();
        // The script holds plain inserts and counts locations from 1, so it needs the schema with
        // no rows in it.
        b.createEmpty();
        state.ResumeTiming();
        // The time includes starting the shell and the tool, not only the inserts.
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("sqlite3 failed");
    }
}
BENCHMARK(BM_SqliteToolInsertReference)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PresetQuerySorted(benchmark::State& state)
{
    PresetBenchContent& b = bench();
    b.createEmpty();
    rebuildOnce(b, state);
    auto menu = vst3::IPtr<PresetMenuData>::adopt(new PresetMenuData);
    // The manager is given a bare pointer to the menu; declared after it, the manager reference is
    // released first.
    auto manager = vst3::IPtr<PresetManager>::adopt(new PresetManager(menu.get()));
    manager->setDatabasePath(b.dbPath);
    manager->openDatabase();
    // Waits before the queries are timed, so that a rebuild begun by opening does not run beside
    // them.
    manager->waitForRebuild();
    // "Sound 1" occurs in 1 + 10 + 100 + 1,000 = 1,111 of the 5,000 names (1, 10-19, 100-199,
    // 1000-1999), and "Sound" in all of them.
    const std::string filter = state.range(0) == 1 ? "Sound 1" : state.range(0) == 2 ? "Sound" : "";
    // Every name carries its own number, so no two are equal and the author key has no ties to
    // settle.
    const std::vector<PresetManager::SortKey> keys{{PresetManager::kName, false},
                                                   {PresetManager::kAuthor, true}};
    size_t rows = 0;
    for (auto _ : state)
        rows = manager->queryPresets(filter, keys).size();
    state.counters["rows"] = double(rows);
    manager->stopRebuild();
    // Updates still queued for the manager are cancelled while it is alive, before its reference
    // goes at the end of the function.
    vst3::UpdateHandler::instance().cancelUpdates(manager->unknownCast());
}
BENCHMARK(BM_PresetQuerySorted)->Arg(1)->Arg(2)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace
