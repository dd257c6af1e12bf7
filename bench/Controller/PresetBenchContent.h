// Preset files written for the benchmarks into a temporary home's presets folder: names with the
// category prefixes, authors, a description, tags and 32 modulation slots each, spread over
// folders; with the same rows as SQL text for the sqlite3 tool and the database's path.
#pragma once

#include "source/Controller/PresetLibrary/PresetCategories.h"
#include "source/Controller/PresetLibrary/PresetManager.h"
#include "source/Core/Prefs.h"
#include "source/Core/State/VellJson.h"
#include "tests/support/TempHome.h"

#include <sqlite3.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

// The constructor makes the folder tree, points the preference at it, then derives each preset's
// file, its relative path and its SQL rows from the same index, so the three agree. The database
// itself is not made here: a caller runs createEmpty before it rebuilds or runs the script.
struct PresetBenchContent
{
    static constexpr const char* kPrefixes[] = {"BA", "LD", "PD", "KEYS", "FX", "PL", "Soft"};

    // Must stay the first data member: content is initialized from it and dbPath from content, in
    // the order of declaration.
    testsupport::TempHome home;
    std::filesystem::path content = home.path() / "content";
    std::string dbPath = (content / "System/presets.db").string();
    std::vector<std::string> paths;  // relative to the presets folder, as the rebuild takes them
    std::string insertScript;        // the same rows as SQL text for the sqlite3 tool

    PresetBenchContent(int presets, int folders)
    {
        namespace fs = std::filesystem;
        for (const char* folder : {"Multisamples", "Presets", "Samples", "Skins/Default", "System", "Tables"})
            fs::create_directories(content / folder);
        Prefs::instance().setStringPref(Prefs::Text::NorvaPresetsPath, content.string() + "/");
        // One transaction around all rows, so that SQLite commits once and not after every
        // statement.
        insertScript = "BEGIN TRANSACTION;\n";
        for (int f = 0; f < folders; ++f) {
            fs::create_directories(content / "Presets" / ("Folder " + std::to_string(f)));
            // Inserted in order into an empty table, so that the ids run 1, 2, 3 and so on; the
            // preset rows below count on this when they write folder + 1, which makes "Folder 0"
            // location 1.
            insertScript += "INSERT INTO Locations (location) VALUES ('Folder " + std::to_string(f) + "');\n";
        }
        for (int p = 0; p < presets; ++p) {
            // Presets go round the folders in turn. With 50 folders, p = 57 gives folder 7 and
            // prefix 57 % 7 = 1, hence "Folder 7/LD Sound 57.NorvaPreset". The index in the name
            // keeps names unique.
            const int folder = p % folders;
            const std::string name = std::string(kPrefixes[p % 7]) + " Sound " + std::to_string(p);
            const std::string relative = "Folder " + std::to_string(folder) + "/" + name + ".NorvaPreset";
            const nlohmann::json header = {{"fileType", "NorvaPreset"},
                                           {"presetAuthor", "Author " + std::to_string(p % 37)},
                                           {"presetDescription", "A sound for the benchmark"},
                                           {"tags", {"WTOsc", "v2", p % 2 ? "Bass" : "Lead"}}};
            nlohmann::json document;
            // The amounts depend on p as well as m, from 0.00 for preset 0 and from 0.01 for
            // preset 1, so that no two presets hold the same data.
            for (int m = 0; m < 32; ++m)
                document["ModSlot" + std::to_string(m)] = {{"kParamAmount", 0.01 * (m + p)}};
            const std::vector<uint8_t> bytes = VellJson::compress(document, header);
            std::ofstream(content / "Presets" / relative, std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
            paths.push_back(relative);
            // Taken from the very bytes written to the file, so that the row and the file belong
            // together.
            const std::string hash = VellJson::hashPayload(bytes.data(), bytes.size());
            // The values are put between quotes without escaping. That works while names, authors
            // and categories hold no apostrophe; one in a new prefix would end the SQL string
            // early.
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
        // SQLite may keep a write-ahead log and its shared-memory index beside the database; a log
        // left behind must not meet a new file of the same name. Removing a file that does not
        // exist is no error.
        for (const char* suffix : {"", "-wal", "-shm"})
            std::filesystem::remove(dbPath + suffix);
    }

    // A database with the schema and no rows.
    void createEmpty() const
    {
        // Rows of an earlier benchmark must go first, and no connection may still be open on the
        // path.
        removeDatabase();
        sqlite3* db = PresetManager::configureConnection(dbPath);
        PresetManager::ensureSchema(db);
        // The connection is closed here because the users of the database open their own.
        sqlite3_close(db);
    }
};
