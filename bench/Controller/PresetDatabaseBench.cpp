// The preset database over 5,000 presets in 50 folders: a first rebuild into an empty database, a
// rebuild over the unchanged files, the same inserts run by the sqlite3 tool in one transaction
// as a reference, and the browser's sorted list query (against a 16 ms frame).
#include "source/Controller/Menus/MenuData.h"
#include "source/Controller/PresetLibrary/PresetCategories.h"
#include "source/Controller/PresetLibrary/PresetManager.h"
#include "source/Core/Prefs.h"
#include "source/Core/State/VellJson.h"
#include "sdk/vst3/updatehandler.h"
#include "tests/support/TempHome.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kPresets = 5000;
constexpr int kFolders = 50;

const char* const kPrefixes[] = {"BA", "LD", "PD", "KEYS", "FX", "PL", "Soft"};

struct DatabaseBenchContent
{
    testsupport::TempHome home;
    fs::path content = home.path() / "content";
    std::string dbPath = (content / "System/presets.db").string();
    std::vector<std::string> paths;  // relative to the presets folder, as the rebuild takes them
    std::string insertScript;        // the same rows as SQL text for the sqlite3 tool

    DatabaseBenchContent()
    {
        for (const char* folder : {"Multisamples", "Presets", "Samples", "Skins/Default", "System", "Tables"})
            fs::create_directories(content / folder);
        Prefs::instance().setStringPref(Prefs::Text::NorvaPresetsPath, content.string() + "/");
        insertScript = "BEGIN TRANSACTION;\n";
        for (int f = 0; f < kFolders; ++f) {
            fs::create_directories(content / "Presets" / ("Folder " + std::to_string(f)));
            insertScript += "INSERT INTO Locations (location) VALUES ('Folder " + std::to_string(f) + "');\n";
        }
        for (int p = 0; p < kPresets; ++p) {
            const int folder = p % kFolders;
            const std::string name = std::string(kPrefixes[p % 7]) + " Sound " + std::to_string(p);
            const std::string relative = "Folder " + std::to_string(folder) + "/" + name + ".NorvaPreset";
            const nlohmann::json header = {{"fileType", "NorvaPreset"},
                                           {"presetAuthor", "Author " + std::to_string(p % 37)},
                                           {"presetDescription", "A sound for the benchmark"},
                                           {"tags", {"WTOsc", "v2", p % 2 ? "Bass" : "Lead"}}};
            nlohmann::json document;
            for (int m = 0; m < 32; ++m)
                document["ModSlot" + std::to_string(m)] = {{"kParamAmount", 0.01 * (m + p)}};
            const std::vector<uint8_t> bytes = VellJson::compress(document, header);
            std::ofstream(content / "Presets" / relative, std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
            paths.push_back(relative);
            const std::string hash = VellJson::hashPayload(bytes.data(), bytes.size());
            insertScript +=
                "INSERT INTO Presets (date_added, date_modified, author, category, comment, description, "
                "hash, file_ext, location_id, name) VALUES (1, 1, 'Author " +
                std::to_string(p % 37) + "', '" + categoryOfPresetName(name) +
                "', '', 'A sound for the benchmark', '" + hash + "', 'NorvaPreset', " +
                std::to_string(folder + 1) + ", '" + name + "');\n";
            for (const char* tag : {"Wavetable", p % 2 ? "Bass" : "Lead", "N2"})
                insertScript +=
                    "INSERT OR IGNORE INTO Tags (name) VALUES ('" + std::string(tag) +
                    "');\nINSERT INTO Presets_Tags (preset_id, tag_id) VALUES (last_insert_rowid(), "
                    "(SELECT tag_id FROM Tags WHERE name = '" +
                    tag + "'));\n";
        }
        insertScript += "END TRANSACTION;\n";
    }

    void removeDatabase() const
    {
        for (const char* suffix : {"", "-wal", "-shm"})
            fs::remove(dbPath + suffix);
    }

    // A database with the schema and no rows.
    void createEmpty() const
    {
        removeDatabase();
        sqlite3* db = PresetManager::configureConnection(dbPath);
        PresetManager::ensureSchema(db);
        sqlite3_close(db);
    }
};

DatabaseBenchContent& bench()
{
    static DatabaseBenchContent instance;
    return instance;
}

void rebuildOnce(DatabaseBenchContent& b, benchmark::State& state)
{
    std::atomic<int32_t> rebuildState{PresetManager::kStateRebuilding};
    std::atomic<int32_t> progress{0};
    PresetManager::rebuild(b.dbPath, b.paths, rebuildState, progress);
    if (rebuildState != PresetManager::kStateReady)
        state.SkipWithError("rebuild failed");
}

void BM_PresetDatabaseFirstRebuild(benchmark::State& state)
{
    DatabaseBenchContent& b = bench();
    for (auto _ : state) {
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
    DatabaseBenchContent& b = bench();
    b.createEmpty();
    rebuildOnce(b, state);
    for (auto _ : state)
        rebuildOnce(b, state);
    state.counters["presets"] = kPresets;
}
BENCHMARK(BM_PresetDatabaseUnchangedRebuild)->Unit(benchmark::kMillisecond)->Iterations(5);

// The same rows inserted by the sqlite3 tool in one transaction, without reading any preset file.
void BM_SqliteToolInsertReference(benchmark::State& state)
{
    DatabaseBenchContent& b = bench();
    const fs::path script = b.home.path() / "inserts.sql";
    std::ofstream(script) << b.insertScript;
    const std::string command = "sqlite3 '" + b.dbPath + "' < '" + script.string() + "'";
    for (auto _ : state) {
        state.PauseTiming();
        b.createEmpty();
        state.ResumeTiming();
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("sqlite3 failed");
    }
}
BENCHMARK(BM_SqliteToolInsertReference)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PresetQuerySorted(benchmark::State& state)
{
    DatabaseBenchContent& b = bench();
    b.createEmpty();
    rebuildOnce(b, state);
    auto menu = vst3::IPtr<PresetMenuData>::adopt(new PresetMenuData);
    auto manager = vst3::IPtr<PresetManager>::adopt(new PresetManager(menu.get()));
    manager->setDatabasePath(b.dbPath);
    manager->openDatabase();
    manager->waitForRebuild();
    const std::string filter = state.range(0) == 1 ? "Sound 1" : state.range(0) == 2 ? "Sound" : "";
    const std::vector<PresetManager::SortKey> keys{{PresetManager::kName, false},
                                                   {PresetManager::kAuthor, true}};
    size_t rows = 0;
    for (auto _ : state)
        rows = manager->queryPresets(filter, keys).size();
    state.counters["rows"] = double(rows);
    manager->stopRebuild();
    vst3::UpdateHandler::instance().cancelUpdates(manager->unknownCast());
}
BENCHMARK(BM_PresetQuerySorted)->Arg(1)->Arg(2)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace
