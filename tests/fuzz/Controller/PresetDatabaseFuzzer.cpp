// Feeds arbitrary bytes as the preset database file: opening it either uses it or sets it aside
// and starts anew; the browser's queries and a rating then run without a crash, and the database
// in use always passes its integrity check.

#include "Controller/TestContentFolder.h"

#include "sdk/vst3/updatehandler.h"
#include "source/Controller/PresetLibrary/PresetManager.h"

#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const TestContentFolder content;
    const fs::path system = content.path() / "System";
    fs::remove_all(system);
    fs::create_directories(system);
    const std::string path = (system / "presets.db").string();
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));

    auto manager = vst3::IPtr<PresetManager>::adopt(new PresetManager(nullptr));
    manager->setDatabasePath(path);
    if (manager->openDatabase()) {
        manager->waitForRebuild();
        for (const SQL_PresetRow& row : manager->queryPresets("", {{PresetManager::kName, false}}))
            manager->setRating(row.presetId, 3);
        manager->queryPresets("author:a",
                              {{PresetManager::kRating, true}, {PresetManager::kDateAdded, false}});
        manager->getCategories();
        manager->getAllTags();
        const SQLResult check = execSQL(manager->connection(), "PRAGMA quick_check");
        if (check.rc == SQLITE_OK &&
            (check.rows.empty() || check.rows[0].empty() || check.rows[0][0] != "ok"))
            __builtin_trap();  // a damaged file stayed in use
    }
    // As the controller does when it ends: a change message still pending holds the manager.
    manager->stopRebuild();
    vst3::UpdateHandler::instance().cancelUpdates(manager->unknownCast());
    return 0;
}
