// The rebuild: one transaction that inserts the rows of new preset files, deletes those of
// files that are gone and, once per database, imports the first generation's ratings.
#include "source/Controller/PresetLibrary/PresetCategories.h"
#include "source/Controller/PresetLibrary/PresetManager.h"

#include "source/Controller/Menus/MenuData.h"
#include "source/Core/BackgroundTaskQueue.h"
#include "source/Core/Files/Files.h"
#include "source/Core/Files/PathText.h"
#include "source/Core/Prefs.h"

#include <sqlite3.h>

#include <chrono>
#include <ctime>
#include <mutex>
#include <shared_mutex>
#include <thread>
#include <unordered_map>
#include <unordered_set>

namespace {

// A prepared statement finalized with the object.
class Statement
{
public:
    // A failed prepare leaves the pointer null, which the bool operator reports. Test it before
    // bind or run.
    Statement(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &statement_, nullptr); }
    ~Statement() { sqlite3_finalize(statement_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    explicit operator bool() const { return statement_ != nullptr; }
    sqlite3_stmt* get() const { return statement_; }

    void bind(int index, const std::string& text)
    {
        sqlite3_bind_text(statement_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    }
    void bind(int index, int64_t value) { sqlite3_bind_int64(statement_, index, value); }
    // Steps once and resets; the step's code.
    int run()
    {
        // The reset makes the statement ready for the next row but keeps its bindings, so each
        // parameter has to be bound again before the next run.
        const int rc = sqlite3_step(statement_);
        sqlite3_reset(statement_);
        return rc;
    }

private:
    sqlite3_stmt* statement_ = nullptr;
};

// Closes the connection on every way out; an open transaction is rolled back by the close.
struct ConnectionCloser
{
    sqlite3* db;
    ~ConnectionCloser() { sqlite3_close(db); }
};

void importFirstGenerationRatings(sqlite3* db)
{
    // The marker row written at the end of this function makes the import happen once. Where the
    // old database is missing no marker is written, and later rebuilds look again.
    if (!execSQL(db, "SELECT * FROM UserData WHERE hash = 'N1_IMPORTED'").rows.empty())
        return;
    std::string folder;
    if (!getKnownFolderPath(platform::KnownFolder::RoamingAppData, folder))
        return;
    const std::string path = folder + "/Vell/Norvapresetdb.dat";
    // Opened only to see whether the file exists, because ATTACH can create an empty database at a
    // path that has none.
    FILE* file = fopenUtf8(path.c_str(), "rb");
    if (!file)
        return;
    std::fclose(file);
    if (execSQL(db, "ATTACH DATABASE ?1 AS N1", {path}).rc != SQLITE_OK)
        return;
    if (execSQL(db, "SELECT name from N1.sqlite_master WHERE type = 'table' AND name = 'UserMetadataTracker'")
            .rows.empty())
        return;
    // OR IGNORE passes over rows that conflict with existing ones, so a rating already given here
    // is not replaced by the old one.
    execSQL(db, "INSERT OR IGNORE INTO UserData (hash, rating) SELECT presetHash, rating FROM "
                "N1.UserMetadataTracker");
    execSQL(db, "INSERT INTO UserData (hash) VALUES ('N1_IMPORTED')");
}

// Begins the write transaction, waiting up to PresetManager::kWriteLockWait while another connection writes and
// the rebuild is not stopped; SQLite's code of the last attempt.
int beginWriting(sqlite3* db, const std::atomic<int32_t>& state)
{
    const auto deadline = std::chrono::steady_clock::now() + PresetManager::kWriteLockWait;
    for (;;) {
        // Each attempt waits up to the connection's busy timeout itself.
        const int rc = execSQL(db, "BEGIN IMMEDIATE").rc;
        // The low byte is the primary code: an extended code such as 517 also gives 5,
        // SQLITE_BUSY. The deadline is tested after the attempt, so there is at least one, and the
        // last may run past the deadline by its own busy timeout.
        if ((rc & 0xff) != SQLITE_BUSY || state != PresetManager::kStateRebuilding ||
            std::chrono::steady_clock::now() >= deadline)
            return rc;
    }
}

int64_t secondsNow()
{
    return static_cast<int64_t>(std::time(nullptr));
}

}  // namespace

std::string PresetManager::presetsFolder()
{
    const std::string content = MenuData::contentFolder();
    return content.empty() ? std::string() : content + "Presets/";
}

void PresetManager::startRebuildThread()
{
    if (!db)
        return;
    // Done before the running check, so the menu's list is marked stale even when no new task is
    // started.
    if (presetsMenu)
        presetsMenu->invalidate();
    // A task that the queue dropped never ran: its state is no rebuild's any more.
    const bool running =
        rebuildFuture.valid() && rebuildFuture.wait_for(std::chrono::seconds(0)) != std::future_status::ready;
    if (state == kStateRebuilding && running)
        return;
    // The previous task must be over before state and progress are set, as it writes to both.
    // state is set before the submit because rebuild gives up at once when it finds another value.
    waitForRebuild();
    state = kStateRebuilding;
    progress = 0;
    rebuildFuture = BackgroundTaskQueue::instance().submit([this] { rebuildTask(); });
}

void PresetManager::rebuildTask()
{
    std::vector<std::string> paths;
    if (presetsMenu) {
        presetsMenu->refresh(nullptr, false);
        const MenuData::Statics& list = presetsMenu->shared();
        // Held only while the paths are copied. The rebuild itself, which reads files and writes
        // the database, runs without it.
        std::shared_lock lock(list.lock);
        paths.reserve(list.entries.size());
        for (const MenuData::Entry& entry : list.entries) {
            // A negative index turns into a huge number, fails the bound test and counts as the
            // top level.
            const size_t folder = static_cast<size_t>(entry.folderIndex);
            std::string relative = folder < list.folders.size() ? list.folders[folder].relativePath : "";
            if (!relative.empty() && relative.back() == '/')
                relative.pop_back();
            // A top-level file becomes "/x.fxp" and one in a folder "Bass/x.fxp". rebuild compares
            // these texts with keys joined the same way in SQL, so the leading slash has to stay.
            paths.push_back(relative + "/" + entry.fileName);
        }
    }
    rebuild(dbPath, paths, state, progress);
    deferUpdate(kChanged);
}

void PresetManager::rebuild(const std::string& dbPath, const std::vector<std::string>& paths,
                            std::atomic<int32_t>& state, std::atomic<int32_t>& progress)
{
    // Rows whose files are not in paths are deleted, so the work does not start on an invalid
    // presets folder. A state other than kStateRebuilding is the request to stop, tested here and
    // again along the way.
    if (state != kStateRebuilding || !Prefs::instance().isPresetsFolderValid() || dbPath.empty()) {
        state = kStateUnusable;
        return;
    }
    const std::string folder = presetsFolder();
    sqlite3* db = PresetManager::configureConnection(dbPath);
    if (!db) {
        state = kStateUnusable;
        return;
    }
    // Declared before the statements so that it is destroyed after them: sqlite3_close refuses to
    // close a connection that still has statements not finalized.
    ConnectionCloser closer{db};
    if (state != kStateRebuilding) {
        state = kStateUnusable;
        return;
    }

    // The rows are read inside the write transaction: another process's rebuild cannot add the
    // same files between the read and the writes.
    const int begin = beginWriting(db, state);
    if (begin != SQLITE_OK) {
        // Busy is kept apart from unusable: another connection was writing, and the existing index
        // can still be read. queryPresets turns away only kStateUnusable.
        const bool busy = (begin & 0xff) == SQLITE_BUSY && state == kStateRebuilding;
        state = busy ? kStateBusy : kStateUnusable;
        return;
    }
    if (!createSchema(db)) {
        state = kStateUnusable;
        return;
    }
    std::unordered_map<std::string, int64_t> knownPresets;
    std::unordered_map<std::string, int64_t> knownLocations;
    {
        // The key must equal the form rebuildTask builds. An empty location gives "/x.fxp", just
        // as it does there; another form would make indexed files look both new and gone.
        Statement known(db,
                        "SELECT preset_id, location || '/' || name || '.' || file_ext, location_id, location "
                        "FROM Presets JOIN Locations USING (location_id)");
        if (!known) {
            state = kStateUnusable;
            return;
        }
        int rc;
        while ((rc = sqlite3_step(known.get())) == SQLITE_ROW) {
            const auto text = [&](int column) {
                const unsigned char* value = sqlite3_column_text(known.get(), column);
                return std::string(value ? reinterpret_cast<const char*>(value) : "");
            };
            knownPresets[text(1)] = sqlite3_column_int64(known.get(), 0);
            knownLocations[text(3)] = sqlite3_column_int64(known.get(), 2);
        }
        // A read that broke off would leave some presets out of the map, and their files would be
        // inserted a second time.
        if (rc != SQLITE_DONE) {
            state = kStateUnusable;
            return;
        }
    }
    Statement insertPreset(
        db, "INSERT INTO Presets ( date_added, date_modified, author, category, comment, "
            "description, hash, file_ext, location_id, name) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    Statement insertLocation(db, "INSERT INTO Locations (location) VALUES (?)");
    Statement insertTag(db, "INSERT OR IGNORE INTO Tags (name) VALUES (?)");
    Statement insertPresetTag(
        db,
        "INSERT INTO Presets_Tags (preset_id, tag_id) VALUES (?, (SELECT tag_id FROM Tags WHERE name = ?))");
    if (!insertPreset || !insertLocation || !insertTag || !insertPresetTag) {
        state = kStateUnusable;
        return;
    }

    bool walkedAll = true;
    PresetMetadata metadata;
    std::unordered_set<std::string> added;
    for (const std::string& path : paths) {
        ++progress;
        if (state != kStateRebuilding) {
            walkedAll = false;
            break;
        }
        if (const auto it = knownPresets.find(path); it != knownPresets.end()) {
            // Whatever is left in the map after the walk has no file any more and is deleted
            // below. A known file is not read again, so its row keeps its category and dates.
            knownPresets.erase(it);
            continue;
        }
        // A path the list names twice gets one row.
        if (!added.insert(path).second)
            continue;
        // folder already ends with a slash, so the leading one of a top-level path is dropped for
        // reading only.
        const std::string relative = path.starts_with('/') ? path.substr(1) : path;
        // An unreadable preset is passed over without stopping the rebuild. It gets no row, so the
        // next rebuild tries it again.
        if (!readPresetMetadata(folder + relative, metadata))
            continue;
        const std::string name = getFileName(path, true);
        const std::string location = getDirectoryPart(path);
        const std::string extension = getFileExtension(path);

        int64_t locationId = 0;
        if (const auto it = knownLocations.find(location); it != knownLocations.end()) {
            locationId = it->second;
        } else {
            insertLocation.bind(1, location);
            if (insertLocation.run() != SQLITE_DONE) {
                walkedAll = false;
                break;
            }
            locationId = sqlite3_last_insert_rowid(db);
            // Remembered so that further presets in this folder reuse the id instead of inserting
            // the location again.
            knownLocations[location] = locationId;
        }
        // The numbers follow the column list of insertPreset, not the table, so the two change
        // together. The category is derived from the name, unlike the other descriptive fields,
        // which come from the file.
        insertPreset.bind(1, secondsNow());
        insertPreset.bind(2, metadata.dateModified);
        insertPreset.bind(3, metadata.author);
        insertPreset.bind(4, categoryOfPresetName(name));
        insertPreset.bind(5, metadata.comment);
        insertPreset.bind(6, metadata.description);
        insertPreset.bind(7, metadata.hash);
        insertPreset.bind(8, extension);
        insertPreset.bind(9, locationId);
        insertPreset.bind(10, name);
        if (insertPreset.run() != SQLITE_DONE) {
            walkedAll = false;
            break;
        }
        // Read before the tag inserts below, which would change the connection's last row id.
        const int64_t presetId = sqlite3_last_insert_rowid(db);
        for (const std::string& tag : metadata.tags) {
            const std::optional<std::string> indexed = indexedTagName(tag);
            if (!indexed)
                continue;
            insertTag.bind(1, *indexed);
            insertTag.run();
            // A tag the preset names twice fails here the second time and is dropped.
            insertPresetTag.bind(1, presetId);
            insertPresetTag.bind(2, *indexed);
            insertPresetTag.run();
        }
    }
    // After a stopped or failed walk the map still holds files that were not reached, so nothing
    // may be deleted. The open transaction is then rolled back, inserted rows included.
    if (walkedAll) {
        for (const auto& [key, presetId] : knownPresets)
            execSQL(db, "DELETE FROM Presets WHERE preset_id = ?1", {presetId});
        // Runs after the presets are deleted, since only then is it known which folders have
        // become empty.
        execSQL(db,
                "DELETE FROM Locations WHERE location_id NOT IN (SELECT DISTINCT location_id from Presets)");
        // The state is tested once more so that a stop during the deletions still discards
        // everything. kStateReady follows the ratings import, so whoever waits for it also finds
        // the imported ratings.
        if (state == kStateRebuilding && execSQL(db, "END TRANSACTION").rc == SQLITE_OK) {
            importFirstGenerationRatings(db);
            state = kStateReady;
            return;
        }
    }
    state = kStateUnusable;
}
