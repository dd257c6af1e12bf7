#include "source/Controller/PresetLibrary/PresetManager.h"

#include "source/Controller/Menus/MenuData.h"
#include "source/Core/Files/Files.h"

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <cstdlib>
#include <fcntl.h>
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

// Moves a damaged database and its side files aside, "presets.db" to "presets.db.bad".
void setAside(const std::string& path)
{
    const std::string aside = path + ".bad";
    std::rename(path.c_str(), aside.c_str());
    for (const char* suffix : kSideFileSuffixes) {
        if (std::rename((path + suffix).c_str(), (aside + suffix).c_str()) != 0)
            removeFileUtf8((aside + suffix).c_str());
    }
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

int PresetManager::ensureSchema(sqlite3* db)
{
    if (!db || sqlite3_db_readonly(db, "main") != 0)
        return kStateUnusable;
    const SQLResult version = execSQL(db, "PRAGMA user_version");
    if (version.rc != SQLITE_OK)
        return kStateUnusable;
    const std::string text = version.rows.empty() || version.rows[0].empty() ? "" : version.rows[0][0];
    if (text.empty() || std::strtoll(text.c_str(), nullptr, 10) <= 0)
        execSQL(db, "PRAGMA user_version = 1");
    for (const char* statement : kSchema)
        if (execSQL(db, statement).rc != SQLITE_OK)
            return kStateUnusable;
    return kStateReady;
}

bool PresetManager::openDatabase()
{
    if (db)
        return true;
    if (!dbPath.empty()) {
        db = configureConnection(dbPath);
        if (db && checkHealth(db) == FileHealth::kDamaged) {
            // Nothing here is lost: the rebuild fills the new file from the preset files again.
            closeConnection();
            setAside(dbPath);
            db = configureConnection(dbPath);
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
    if (removeFileUtf8(dbPath.c_str()) != 0)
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
            error = "could not open Database file";
            return false;
        }
    }
    changed(kChanged);
    return true;
}
