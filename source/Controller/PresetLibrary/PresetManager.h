// The preset database: an SQLite index of every preset file below the content folder's
// "Presets" folder, for the preset browser's lists, searches, sorting, ratings and tags.
//
// Each controller owns one manager; every manager of the process indexes the same file
// (<content folder>/System/presets.db). The user-interface thread owns the manager's connection;
// a rebuild, which brings the index in line with the files, runs on the background task queue
// over a connection of its own and shares only `state` and `progress` with it.
#pragma once

#include "source/Controller/PresetLibrary/DatabaseLockWait.h"
#include "source/Controller/PresetLibrary/PresetMetadata.h"
#include "source/Controller/PresetLibrary/PresetSql.h"

#include "sdk/vst3/fobject.h"
#include "sdk/vst3/funknownimpl.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <future>
#include <string>
#include <vector>

class MenuData;

// One row of the preset list.
struct SQL_PresetRow
{
    int64_t presetId = 0;
    int64_t dateAdded = 0;     // seconds since 1970-01-01 UTC
    int64_t dateModified = 0;  // seconds since 1970-01-01 UTC
    std::string name;
    std::string location;  // below the presets folder, '/' between parts; empty for the folder itself
    std::string fileExt;
    std::string author;
    std::string description;
    int32_t rating = 0;  // 0 when the preset has none
    std::string category;
    std::string comment;

    // The full path of the row's file under the given name (its own, or a new one).
    std::string getFullPath(const std::string& fileName) const;
};

class PresetManager : public vst3::FObject
{
public:
    static constexpr int32_t kStateReady = 0;
    static constexpr int32_t kStateRebuilding = 666;
    static constexpr int32_t kStateCancel = -1;
    static constexpr int32_t kStateUnusable = -1000;
    // The database was held by another process past the wait: the index keeps its last committed
    // rows (a rebuild), or the schema waits for the rebuild that was started (an open).
    static constexpr int32_t kStateBusy = -2;
    // How long a rebuild waits for another process's write transaction (a rebuild of its own, most
    // often) before it leaves the index as that process committed it (kStateBusy).
    static constexpr std::chrono::seconds kWriteLockWait{30};

    // The columns the browser sorts and edits by.
    enum ColumnID : int32_t
    {
        kName = 0,
        kLocation,
        kCategory,
        kDateAdded,
        kDateModified,
        kAuthor,
        kDescription,
        kComment,
        kRating,
    };

    struct SortKey
    {
        ColumnID column = kName;
        bool descending = false;
    };

    // presetsMenu is the controller's presets list, whose files the rebuild indexes.
    explicit PresetManager(MenuData* presetsMenu);
    ~PresetManager() override;

    // The managers alive in the process, in creation order (user-interface thread only).
    static std::vector<PresetManager*>& presetManagers();

    // The content folder + "System/presets.db"; empty when the folder is not valid.
    static std::string databasePathForContent(const std::string& contentFolder);

    // Stops a running rebuild, closes the connection and takes the new path; the next query
    // opens the database there.
    void setDatabasePath(const std::string& path);
    const std::string& databasePath() const { return dbPath; }

    // --- The database file
    // Opens the file read-write (created when missing) and sets the connection up: the "NATCASE"
    // collation, journal mode WAL, synchronous NORMAL, foreign keys on and a busy timeout of
    // 1000 ms (the manager's own connection meets locks through its DatabaseLockWait instead). Null when the file cannot be opened. The caller closes it with sqlite3_close.
    static sqlite3* configureConnection(const std::string& path);
    // Creates the five tables and the unique indexes where missing and sets user_version 1 when it
    // is 0, in one write transaction; 0 when the schema is in place, kStateUnusable for a null or
    // read-only connection or a failed statement, kStateBusy while another connection writes (the
    // next rebuild makes it once it has the lock).
    static int ensureSchema(sqlite3* db);
    // Inside a write transaction: what ensureSchema makes.
    static bool createSchema(sqlite3* db);
    // Inside a write transaction: merges rows that name the same location or preset file (the
    // oldest stays and takes the others' tags) and adds the unique indexes that keep them single.
    static bool makeRowsUnique(sqlite3* db);
    // Opens the manager's connection and starts a rebuild; true when open and usable. A file
    // that is no database or fails its integrity check is set aside under a free name
    // ("presets.db.bad", "presets.db.2.bad"...) with its side files, and the new file starts
    // with every row that could still be read from it (ratings, tags).
    bool openDatabase();
    // Deletes the database file and its side files; false when the file could not be deleted.
    bool deleteDatabaseFiles();
    // Stops every manager's rebuild, closes every connection, deletes the database and opens
    // every manager again (each starting a rebuild); false with the reason for the user.
    bool recreateDatabase(std::string& error);

    // --- The rebuild
    // Asks a running rebuild to stop and waits until it has ended.
    void stopRebuild();
    // Starts a rebuild unless one runs (then the presets list is only marked for a rescan).
    void startRebuildThread();
    // Waits until the running rebuild, if any, has ended.
    void waitForRebuild();
    // Brings the database at dbPath in line with the preset files (relative paths below the
    // presets folder, '/' between parts, a leading '/' for the folder itself). state must be
    // kStateRebuilding on entry and ends kStateReady when everything was committed, else
    // kStateUnusable with nothing committed.
    static void rebuild(const std::string& dbPath, const std::vector<std::string>& paths,
                        std::atomic<int32_t>& state, std::atomic<int32_t>& progress);

    // --- Queries and edits (user-interface thread)
    std::vector<SQL_PresetRow> queryPresets(const std::string& filter, const std::vector<SortKey>& sortKeys);
    std::vector<std::string> getCategories();
    std::vector<std::string> getAllTags();
    std::vector<std::string> getTagsOfPresets(const std::vector<int64_t>& presetIds);
    std::vector<int64_t> getPresetsWithTags(const std::vector<std::string>& tags);
    // Writes the column of the rows' database entries; a rating (a number 0..5) goes to the
    // presets' UserData.
    bool updateColumn(const std::vector<SQL_PresetRow*>& rows, ColumnID column, const char* value);
    // The preset's star rating in UserData, updated or else inserted by the preset's hash; false
    // when the preset has no hash or a statement failed.
    bool setRating(int64_t presetId, int32_t rating);
    void updatePresetFiles(const std::vector<SQL_PresetRow*>& rows, ColumnID column, const char* value,
                           std::vector<SQL_PresetRow*>& failed);
    bool movePresetFile(const char* from, const char* to);
    void updateAfterSave(const char* path, const char* author, const char* description);
    // The column's SQL name; null outside kName..kRating.
    static const char* columnName(ColumnID column);

    // --- Installing dropped files; each answers the error text, empty on success
    std::string installFile(const char* path, std::string& info);
    std::string installPresetFile(const char* path);
    std::string installPack(const char* path, std::string& info);
    std::string importPresetZip(const char* path);

    sqlite3* connection() const { return db; }
    // Whether the interface's statements are refused without a wait because another process held
    // the database past one wait moments ago (the browser says so).
    bool refusedForLock() const { return lockWait.refusing(); }
    int32_t getState() const { return state.load(); }
    int32_t getProgress() const { return progress.load(); }

    VST3_CLASS_ID("PresetManager", vst3::FObject)

private:
    void closeConnection();
    void rebuildTask();
    // The presets folder (content folder + "Presets/"); empty when there is no content folder.
    static std::string presetsFolder();

    std::string dbPath;
    sqlite3* db = nullptr;
    std::atomic<int32_t> state{kStateReady};
    std::future<void> rebuildFuture;
    std::atomic<int32_t> progress{0};
    vst3::IPtr<MenuData> presetsMenu;
    // The interface's connection waits for another process's lock once, then refuses for a while.
    DatabaseLockWait lockWait{[this] { deferUpdate(kChanged); }};
};

// The ids in decimal, joined by ", ".
std::string joinIds(const std::vector<int64_t>& ids);

// True for archive entries that a preset zip carries beside its presets (Finder's files, pictures,
// texts and the like), which are not extracted.
bool isIgnoredZipEntry(const char* name);
