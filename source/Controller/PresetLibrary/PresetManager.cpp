#include "source/Controller/PresetLibrary/PresetManager.h"

#include "source/Controller/Menus/MenuData.h"
#include "source/Core/Files/Files.h"
#include "platform/AsideName.h"

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <cstdlib>
#include <filesystem>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void ignoreLogMessage(void*, int, const char*) {}

// SQLite's error log stays quiet: failures show in result codes only.
void silenceSqliteLog()
{
    static std::once_flag once;
    std::call_once(once, [] { sqlite3_config(SQLITE_CONFIG_LOG, &ignoreLogMessage, nullptr); });
}

const char* const kSchema[] = {
    "CREATE TABLE IF NOT EXISTS Locations ( location_id    INTEGER PRIMARY KEY NOT NULL, location       TEXT "
    "NOT NULL)",
    "CREATE TABLE IF NOT EXISTS Presets ( preset_id      INTEGER PRIMARY KEY NOT NULL, comment        TEXT, "
    "date_added     INTEGER NOT NULL, date_modified  INTEGER NOT NULL, author         TEXT NOT NULL, "
    "category   "
    "    TEXT, description    TEXT, file_ext       TEXT, hash           TEXT, location_id    INTEGER NOT "
    "NULL "
    "REFERENCES Locations, name           TEXT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS Presets_Tags( preset_id      INTEGER NOT NULL REFERENCES Presets ON DELETE "
    "CASCADE, tag_id         INTEGER NOT NULL REFERENCES Tags, PRIMARY KEY (preset_id, tag_id))",
    "CREATE TABLE IF NOT EXISTS Tags( tag_id         INTEGER PRIMARY KEY NOT NULL, name           TEXT NOT "
    "NULL "
    "UNIQUE)",
    "CREATE TABLE IF NOT EXISTS UserData ( hash           TEXT NOT NULL UNIQUE, rating         INTEGER)",
};

const char* const kSideFileSuffixes[] = {"-wal", "-shm"};

// How a database file that opened looks.
enum class FileHealth
{
    kSound,
    kDamaged,   // no database, or its integrity check failed
    kUnusable,  // read-only, busy or locked: not the file's fault
};

FileHealth checkHealth(sqlite3* db)
{
    const SQLResult check = execSQL(db, "PRAGMA integrity_check");
    const int primary = check.rc & 0xff;
    if (primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT)
        return FileHealth::kDamaged;
    if (check.rc != SQLITE_OK)
        return FileHealth::kUnusable;
    if (check.rows.empty() || check.rows[0].empty() || check.rows[0][0] != "ok")
        return FileHealth::kDamaged;
    return FileHealth::kSound;
}

// The first free name of "presets.db.bad", "presets.db.2.bad", "presets.db.3.bad"...: a copy set
// aside earlier is never overwritten.
// Moves a damaged database and its side files aside under a free name; the name, empty when the
// file could not be moved.
std::string setAside(const std::string& path)
{
    const std::string aside = platform::freeAsideName(path, {"-wal", "-shm"});
    if (std::rename(path.c_str(), aside.c_str()) != 0)
        return {};
    for (const char* suffix : kSideFileSuffixes)
        std::rename((path + suffix).c_str(), (aside + suffix).c_str());
    return aside;
}

// The columns copied from a set-aside database, in an order that lets the foreign keys hold.
struct CopiedTable
{
    const char* name;
    const char* columns;
    int count;
};
constexpr CopiedTable kCopiedTables[] = {
    {"Locations", "location_id, location", 2},
    {"Presets",
     "preset_id, comment, date_added, date_modified, author, category, description, file_ext, hash, "
     "location_id, name",
     11},
    {"Tags", "tag_id, name", 2},
    {"Presets_Tags", "preset_id, tag_id", 2},
    {"UserData", "hash, rating", 2},
};

// Copies every row that can still be read from the set-aside database into the new one: ratings,
// tags given in the browser and the index itself, which the next rebuild brings in line with the
// files. A table is read up to its first damaged page; rows that break a rule of the new file
// are skipped.
void carryOverRows(sqlite3* db, const std::string& aside)
{
    sqlite3* old = nullptr;
    if (sqlite3_open_v2(aside.c_str(), &old, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        sqlite3_close(old);
        return;
    }
    execSQL(db, "BEGIN IMMEDIATE");
    for (const CopiedTable& table : kCopiedTables) {
        sqlite3_stmt* read = nullptr;
        sqlite3_stmt* write = nullptr;
        const std::string select = std::string("SELECT ") + table.columns + " FROM " + table.name;
        const std::string insert = std::string("INSERT OR IGNORE INTO ") + table.name + " (" + table.columns +
                                   ") VALUES (" + sqlPlaceholders(static_cast<size_t>(table.count)) + ")";
        if (sqlite3_prepare_v2(old, select.c_str(), -1, &read, nullptr) == SQLITE_OK &&
            sqlite3_prepare_v2(db, insert.c_str(), -1, &write, nullptr) == SQLITE_OK) {
            while (sqlite3_step(read) == SQLITE_ROW) {
                for (int column = 0; column < table.count; ++column)
                    sqlite3_bind_value(write, column + 1, sqlite3_column_value(read, column));
                sqlite3_step(write);
                sqlite3_reset(write);
            }
        }
        sqlite3_finalize(read);
        sqlite3_finalize(write);
    }
    execSQL(db, "COMMIT");
    sqlite3_close(old);
}

// Rows that two processes' rebuilds added twice: each location and each preset path keeps its
// oldest row, the tags of the others go to it, and unique indexes keep it so. Ratings are keyed by
// content and stay as they are.
const char* const kMergeDuplicates = R"(
CREATE TEMP TABLE KeptLocations (id INTEGER PRIMARY KEY, keep INTEGER);
INSERT INTO KeptLocations SELECT location_id, min(location_id) OVER (PARTITION BY location) FROM Locations;
UPDATE Presets SET location_id = (SELECT keep FROM KeptLocations WHERE id = Presets.location_id)
    WHERE location_id IN (SELECT id FROM KeptLocations WHERE id <> keep);
DELETE FROM Locations WHERE location_id IN (SELECT id FROM KeptLocations WHERE id <> keep);
CREATE TEMP TABLE KeptPresets (id INTEGER PRIMARY KEY, keep INTEGER);
INSERT INTO KeptPresets SELECT preset_id, min(preset_id) OVER (PARTITION BY location_id, name, file_ext)
    FROM Presets;
INSERT OR IGNORE INTO Presets_Tags (preset_id, tag_id)
    SELECT keep, tag_id FROM Presets_Tags JOIN KeptPresets ON id = preset_id WHERE id <> keep;
DELETE FROM Presets WHERE preset_id IN (SELECT id FROM KeptPresets WHERE id <> keep);
DROP TABLE KeptLocations;
DROP TABLE KeptPresets;
CREATE UNIQUE INDEX Locations_location ON Locations (location);
CREATE UNIQUE INDEX Presets_path ON Presets (location_id, name, file_ext);
)";

// One row, 1 when the file holds every table and unique index at a version of 1 or more.
const char* const kSchemaComplete =
    "SELECT (SELECT count(*) FROM sqlite_master WHERE (type = 'table' AND name IN ('Locations', 'Presets', "
    "'Presets_Tags', 'Tags', 'UserData')) OR (type = 'index' AND name IN ('Locations_location', "
    "'Presets_path'))) = 7 AND (SELECT user_version FROM pragma_user_version) > 0";

bool hasUniqueRows(sqlite3* db)
{
    return !execSQL(db, "SELECT 1 FROM sqlite_master WHERE type = 'index' AND name = 'Presets_path'")
                .rows.empty();
}

// Whether a process other than this one holds a lock on the file (SQLite's connections lock the
// database file and, in write-ahead-log mode, its "-shm" file while they are open). Called with
// every connection of this process closed: closing the probe's descriptor drops the process's own
// locks on the file.
bool lockedByAnotherProcess(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct flock probe
    {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    probe.l_start = 0;
    probe.l_len = 0;
    const bool locked = ::fcntl(fd, F_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
    ::close(fd);
    return locked;
}

}  // namespace

sqlite3* PresetManager::configureConnection(const std::string& path)
{
    silenceSqliteLog();
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK) {
        sqlite3_close(db);
        return nullptr;
    }
    sqlite3_create_collation(db, "NATCASE", SQLITE_UTF8, nullptr, &natcaseCollation);
    execSQL(db, "PRAGMA journal_mode = WAL");
    execSQL(db, "PRAGMA synchronous = NORMAL");
    execSQL(db, "PRAGMA foreign_keys = ON");
    sqlite3_busy_timeout(db, 1000);
    return db;
}

std::string joinIds(const std::vector<int64_t>& ids)
{
    std::string text;
    for (size_t i = 0; i < ids.size(); ++i) {
        if (i)
            text += ", ";
        text += std::to_string(ids[i]);
    }
    return text;
}

PresetManager::PresetManager(MenuData* presetsMenu) : presetsMenu(vst3::IPtr<MenuData>::share(presetsMenu))
{
    presetManagers().push_back(this);
}

PresetManager::~PresetManager()
{
    auto& managers = presetManagers();
    managers.erase(std::remove(managers.begin(), managers.end(), this), managers.end());
    stopRebuild();
    closeConnection();
}

std::vector<PresetManager*>& PresetManager::presetManagers()
{
    static std::vector<PresetManager*> managers;
    return managers;
}

std::string PresetManager::databasePathForContent(const std::string& contentFolder)
{
    if (contentFolder.empty())
        return {};
    std::string path = contentFolder;
    if (path.back() != '/')
        path += '/';
    return path + "System/presets.db";
}

void PresetManager::setDatabasePath(const std::string& path)
{
    stopRebuild();
    closeConnection();
    dbPath = path;
}

void PresetManager::stopRebuild()
{
    int32_t expected = kStateRebuilding;
    state.compare_exchange_strong(expected, kStateCancel);
    waitForRebuild();
}

void PresetManager::waitForRebuild()
{
    if (rebuildFuture.valid())
        rebuildFuture.wait();
}

void PresetManager::closeConnection()
{
    sqlite3_close(db);
    db = nullptr;
}

bool PresetManager::makeRowsUnique(sqlite3* db)
{
    return hasUniqueRows(db) || execSQL(db, kMergeDuplicates).rc == SQLITE_OK;
}

bool PresetManager::createSchema(sqlite3* db)
{
    const SQLResult version = execSQL(db, "PRAGMA user_version");
    if (version.rc != SQLITE_OK)
        return false;
    const std::string text = version.rows.empty() || version.rows[0].empty() ? "" : version.rows[0][0];
    if (text.empty() || std::strtoll(text.c_str(), nullptr, 10) <= 0)
        execSQL(db, "PRAGMA user_version = 1");
    for (const char* statement : kSchema)
        if (execSQL(db, statement).rc != SQLITE_OK)
            return false;
    return makeRowsUnique(db);
}

int PresetManager::ensureSchema(sqlite3* db)
{
    if (!db || sqlite3_db_readonly(db, "main") != 0)
        return kStateUnusable;
    const SQLResult complete = execSQL(db, kSchemaComplete);
    if ((complete.rc & 0xff) == SQLITE_BUSY)
        return kStateBusy;
    if (complete.rc != SQLITE_OK)
        return kStateUnusable;
    if (!complete.rows.empty() && !complete.rows[0].empty() && complete.rows[0][0] == "1")
        return kStateReady;
    // Made in one transaction, so that two processes opening a new file do not make it twice.
    const int begin = execSQL(db, "BEGIN IMMEDIATE").rc;
    if ((begin & 0xff) == SQLITE_BUSY)
        return kStateBusy;
    if (begin != SQLITE_OK)
        return kStateUnusable;
    if (!createSchema(db)) {
        execSQL(db, "ROLLBACK");
        return kStateUnusable;
    }
    return execSQL(db, "COMMIT").rc == SQLITE_OK ? kStateReady : kStateUnusable;
}

bool PresetManager::openDatabase()
{
    if (db)
        return true;
    const auto connect = [this] {
        db = configureConnection(dbPath);
        if (db)
            lockWait.attach(db);
    };
    if (!dbPath.empty()) {
        // A new content folder may not have the database's folder yet.
        createDirectories(std::filesystem::path(dbPath).parent_path().string());
        connect();
        if (db && checkHealth(db) == FileHealth::kDamaged) {
            // What can still be read comes over; the rebuild fills in the rest from the preset files.
            closeConnection();
            const std::string aside = setAside(dbPath);
            connect();
            if (!aside.empty() && ensureSchema(db) == kStateReady)
                carryOverRows(db, aside);
        }
    }
    state = ensureSchema(db);
    if (state != kStateUnusable) {
        startRebuildThread();
        return true;
    }
    waitForRebuild();
    closeConnection();
    changed(kChanged);
    return false;
}

bool PresetManager::deleteDatabaseFiles()
{
    // Unlinking a database that another process's connection holds would lose its writes.
    if (dbPath.empty() || lockedByAnotherProcess(dbPath) || lockedByAnotherProcess(dbPath + "-shm"))
        return false;
    // A database that was never made (no file, or no folder for it) counts as deleted.
    if (removeFileUtf8(dbPath.c_str()) != 0 && errno != ENOENT && errno != ENOTDIR)
        return false;
    for (const char* suffix : {"-shm", "-wal"})
        removeFileUtf8((dbPath + suffix).c_str());
    state = kStateReady;
    return true;
}

bool PresetManager::recreateDatabase(std::string& error)
{
    const std::vector<PresetManager*> managers = presetManagers();
    for (PresetManager* manager : managers) {
        manager->stopRebuild();
        manager->closeConnection();
    }
    if (!deleteDatabaseFiles()) {
        error = "could not delete file " + dbPath;
        return false;
    }
    for (PresetManager* manager : managers) {
        if (!manager->openDatabase()) {
            error = "could not create the preset database " + manager->dbPath;
            return false;
        }
    }
    changed(kChanged);
    return true;
}
