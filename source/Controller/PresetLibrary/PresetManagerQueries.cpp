// The preset browser's queries and edits over the manager's connection. Every value from the
// user, a file name or a preset header is bound; only column names of columnName and internal
// integers become statement text.
#include "source/Controller/PresetLibrary/PresetManager.h"

#include "source/Controller/Menus/MenuData.h"
#include "source/Core/Files/Files.h"
#include "source/Core/Files/PathText.h"
#include "source/Core/Files/TextFunctions.h"
#include "source/Core/State/VellJson.h"

#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

std::string columnText(sqlite3_stmt* statement, int column)
{
    // The text is fetched before its length: sqlite3_column_bytes then gives the size of that same
    // UTF-8 form. The explicit length keeps embedded zero bytes, and SQL NULL becomes an empty
    // string.
    const unsigned char* text = sqlite3_column_text(statement, column);
    return text ? std::string(reinterpret_cast<const char*>(text),
                              static_cast<size_t>(sqlite3_column_bytes(statement, column)))
                : std::string();
}

// A preset path split into its place in the index; false when it does not lie in the folder.
struct IndexedName
{
    // These three values together find a preset's row. The rebuild fills the columns with the same
    // path functions, so a change to the splitting has to be made in both places or saved and
    // moved files no longer match their rows.
    std::string name;
    std::string location;
    std::string extension;
};

bool splitIndexedPath(const std::string& path, const std::string& presetsFolder, IndexedName& out)
{
    // The empty folder is refused first, because every path starts with an empty prefix and would
    // pass as indexed.
    if (presetsFolder.empty() || !path.starts_with(presetsFolder))
        return false;
    const std::string relative = path.substr(presetsFolder.size());
    out.name = getFileName(relative, true);
    out.location = getDirectoryPart(relative);
    out.extension = getFileExtension(relative);
    return true;
}

}  // namespace

// The name is a parameter and not taken from the row, so a caller can also form the path of
// another name in the same folder. Presets at the top level have an empty location and get no
// extra slash.
std::string SQL_PresetRow::getFullPath(const std::string& fileName) const
{
    std::string path = MenuData::contentFolder() + "Presets/";
    if (!location.empty())
        path += location + "/";
    return path + fileName + "." + fileExt;
}

const char* PresetManager::columnName(ColumnID column)
{
    // Indexed by the value of ColumnID, so the order here must follow the enum. These fixed words
    // are what queryPresets and updateColumn paste into SQL; an out-of-range value gives null, and
    // both refuse it.
    static const char* const names[] = {"name",   "location",    "category", "date_added", "date_modified",
                                        "author", "description", "comment",  "rating"};
    const auto index = static_cast<size_t>(column);
    return column >= 0 && index < std::size(names) ? names[index] : nullptr;
}

std::vector<SQL_PresetRow> PresetManager::queryPresets(const std::string& filter,
                                                       const std::vector<SortKey>& sortKeys)
{
    std::vector<SQL_PresetRow> rows;
    if (!openDatabase() || state == kStateUnusable)
        return rows;
    // UserData is an outer join so that presets without a rating still appear; their NULL rating
    // reads as 0. The order of the selected columns is tied to the indexes used in the reading
    // loop below.
    std::string sql = "SELECT preset_id, date_added, date_modified, author, category, comment, description, "
                      "file_ext, location, name, rating FROM Presets JOIN Locations USING (location_id) LEFT "
                      "OUTER JOIN UserData USING (hash)";
    std::string searched;
    if (filter.starts_with("author:")) {
        // The 7 characters of "author:" are cut off and the rest is trimmed, so "author: Ann"
        // searches for "Ann". Other filters search the name as typed.
        searched = filter.substr(7);
        trimNonPrinting(searched);
        sql += " WHERE author LIKE '%' || ?1 || '%'";
    } else if (!filter.empty()) {
        searched = filter;
        sql += " WHERE name LIKE '%' || ?1 || '%'";
    }
    // At most two sort keys are used, and a column without a name ends the query with no rows. The
    // first key sorts with NATCASE, which is not built into SQLite: a connection without it
    // registered fails at the prepare.
    for (size_t i = 0; i < sortKeys.size() && i < 2; ++i) {
        const char* name = columnName(sortKeys[i].column);
        if (!name)
            return rows;
        sql += i == 0 ? " ORDER BY " : ", ";
        sql += name;
        if (i == 0)
            sql += " COLLATE NATCASE";
        sql += sortKeys[i].descending ? " DESC" : " ASC";
    }
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
        sqlite3_finalize(statement);
        return rows;
    }
    // Bound exactly when one of the two WHERE clauses was added, since both need a filter that is
    // not empty. Binding ?1 on a statement without parameters would be an error.
    if (!filter.empty())
        sqlite3_bind_text(statement, 1, searched.data(), static_cast<int>(searched.size()), SQLITE_TRANSIENT);
    while (sqlite3_step(statement) == SQLITE_ROW) {
        SQL_PresetRow& row = rows.emplace_back();
        row.presetId = sqlite3_column_int64(statement, 0);
        row.dateAdded = sqlite3_column_int64(statement, 1);
        row.dateModified = sqlite3_column_int64(statement, 2);
        row.author = columnText(statement, 3);
        row.category = columnText(statement, 4);
        row.comment = columnText(statement, 5);
        row.description = columnText(statement, 6);
        row.fileExt = columnText(statement, 7);
        row.location = columnText(statement, 8);
        row.name = columnText(statement, 9);
        row.rating = sqlite3_column_int(statement, 10);
    }
    sqlite3_finalize(statement);
    return rows;
}

std::vector<std::string> PresetManager::getCategories()
{
    // Unlike queryPresets this does not open the database; without a connection the list is empty.
    // The same holds for the tag queries below.
    return db ? firstColumn(execSQL(db, "SELECT DISTINCT category FROM Presets"))
              : std::vector<std::string>();
}

std::vector<std::string> PresetManager::getAllTags()
{
    return db ? firstColumn(execSQL(db, "SELECT name FROM Tags")) : std::vector<std::string>();
}

std::vector<std::string> PresetManager::getTagsOfPresets(const std::vector<int64_t>& presetIds)
{
    if (!db || presetIds.empty())
        return {};
    return firstColumn(execSQL(db, "SELECT DISTINCT name FROM Tags JOIN Presets_Tags USING (tag_id) WHERE "
                                   "Presets_Tags.preset_id IN (" +
                                       joinIds(presetIds) + ")"));
}

std::vector<int64_t> PresetManager::getPresetsWithTags(const std::vector<std::string>& tags)
{
    if (!db || tags.empty())
        return {};
    // One value for each placeholder, in the same order. IN matches presets that carry at least
    // one of the tags, not all of them, and DISTINCT keeps a preset with several matches from
    // appearing twice.
    const std::vector<SqlValue> values(tags.begin(), tags.end());
    return firstColumnAsIds(
        execSQL(db,
                "SELECT DISTINCT preset_id FROM Presets_Tags JOIN Tags USING (tag_id) WHERE "
                "Tags.name IN (" +
                    sqlPlaceholders(tags.size()) + ")",
                values));
}

bool PresetManager::updateColumn(const std::vector<SQL_PresetRow*>& rows, ColumnID column, const char* value)
{
    const char* name = columnName(column);
    if (!db || !name || !value)
        return false;
    // Ratings live in UserData under the content hash and not in Presets, so they cannot go
    // through the UPDATE below.
    if (column == kRating) {
        char* end = nullptr;
        const long rating = std::strtol(value, &end, 10);
        // The whole text must be a number from 0 to 5: "3" passes, while "", "3x" and "6" are
        // refused before a row is touched.
        if (end == value || *end != '\0' || rating < 0 || rating > 5)
            return false;
        bool written = true;
        // setRating stands left of the && so that it still runs for the remaining rows after one
        // has failed.
        for (const SQL_PresetRow* row : rows)
            written = setRating(row->presetId, static_cast<int32_t>(rating)) && written;
        return written;
    }
    std::vector<int64_t> ids;
    ids.reserve(rows.size());
    for (const SQL_PresetRow* row : rows)
        ids.push_back(row->presetId);
    // A single space is the caller's way to clear a field and is stored as empty text.
    const std::string text = std::strcmp(value, " ") == 0 ? "" : value;
    return execSQL(db,
                   std::string("UPDATE Presets SET ") + name + " = ?1 WHERE preset_id IN (" + joinIds(ids) +
                       ")",
                   {text})
               .rc == SQLITE_OK;
}

bool PresetManager::setRating(int64_t presetId, int32_t rating)
{
    if (!db)
        return false;
    // The rating is keyed by the file's hash, so it outlives the preset's row, and presets with
    // equal hashes share it. An empty hash is refused, since it would tie unrelated presets
    // together.
    const SQLResult hash = execSQL(db, "SELECT hash FROM Presets WHERE preset_id = ?1", {presetId});
    if (hash.rc != SQLITE_OK || hash.rows.empty() || hash.rows[0].empty() || hash.rows[0][0].empty())
        return false;
    const std::string& key = hash.rows[0][0];
    if (execSQL(db, "UPDATE UserData SET rating = ?1 WHERE hash = ?2", {int64_t{rating}, key}).rc !=
        SQLITE_OK)
        return false;
    // An UPDATE that matches nothing still succeeds, so the change count tells whether a row
    // existed. It must be read before another statement runs on this connection.
    if (sqlite3_changes(db) > 0)
        return true;
    return execSQL(db, "INSERT INTO UserData (rating, hash) VALUES (?1, ?2)", {int64_t{rating}, key}).rc ==
           SQLITE_OK;
}

void PresetManager::updatePresetFiles(const std::vector<SQL_PresetRow*>& rows, ColumnID column,
                                      const char* value, std::vector<SQL_PresetRow*>& failed)
{
    if (!value)
        return;
    // Only these three columns have a field in the preset's header. For others key stays null and
    // just the index is updated.
    const char* key = column == kAuthor        ? "presetAuthor"
                      : column == kDescription ? "presetDescription"
                      : column == kComment     ? "presetComment"
                                               : nullptr;
    if (key) {
        for (SQL_PresetRow* row : rows) {
            // Presets of other types, such as "fxp", keep their file as it is and take the change
            // in the index only.
            if (row->fileExt != "NorvaPreset")
                continue;
            VellJson::rewriteHeader(row->getFullPath(row->name), [&](nlohmann::json& header) {
                if (column == kAuthor) {
                    const auto locked = header.find("presetAuthorLocked");
                    // The lock guards the author alone. A locked row goes into failed, which also
                    // keeps it out of the index update below, so the index does not show an author
                    // that the file refused.
                    if (locked != header.end() && locked->is_boolean() && locked->get<bool>()) {
                        failed.push_back(row);
                        return;
                    }
                }
                header[key] = value;
            });
        }
    }
    std::vector<SQL_PresetRow*> kept;
    for (SQL_PresetRow* row : rows)
        if (std::find(failed.begin(), failed.end(), row) == failed.end())
            kept.push_back(row);
    // The update is one statement for all kept rows, so its failure marks them all as failed.
    if (!kept.empty() && !updateColumn(kept, column, value))
        for (SQL_PresetRow* row : kept)
            failed.push_back(row);
    changed(kChanged);
}

bool PresetManager::movePresetFile(const char* from, const char* to)
{
    if (!from || !to || std::strcmp(from, to) == 0)
        return false;
    // The file goes first. From here on the answer is true, because it reports the rename and not
    // the state of the index.
    if (std::rename(from, to) != 0)
        return false;
    const std::string folder = presetsFolder();
    IndexedName source;
    IndexedName target;
    if (!splitIndexedPath(from, folder, source) || !splitIndexedPath(to, folder, target) || !db)
        return true;
    const SQLResult found =
        execSQL(db,
                "SELECT preset_id, location_id FROM Presets JOIN Locations USING (location_id) "
                "WHERE file_ext = ?1 AND location = ?2 AND name = ?3",
                {source.extension, source.location, source.name});
    if (found.rc != SQLITE_OK || found.rows.size() != 1)
        return true;
    const int64_t presetId = std::strtoll(found.rows[0][0].c_str(), nullptr, 10);
    const SQLResult location =
        execSQL(db, "SELECT location_id from Locations WHERE location = ?1", {target.location});
    int64_t locationId = 0;
    // A folder that is new to the index gets its row now. The old folder's row may be left without
    // presets; the next rebuild deletes such rows.
    if (location.rc != SQLITE_OK || location.rows.size() != 1) {
        if (execSQL(db, "INSERT INTO Locations (location) VALUES (?1)", {target.location}).rc != SQLITE_OK) {
            startRebuildThread();
            return true;
        }
        locationId = sqlite3_last_insert_rowid(db);
    } else {
        locationId = std::strtoll(location.rows[0][0].c_str(), nullptr, 10);
    }
    // The DELETE clears a row already standing at the target place, so two rows do not name one
    // file. Excluding ?4 protects the moved preset's own row when it already matches the target.
    const SQLResult moved = execSQL(
        db,
        "DELETE FROM Presets WHERE file_ext = ?1 AND location_id = ?2 AND name = ?3 AND preset_id <> ?4; "
        "UPDATE Presets SET location_id = ?2, name = ?3 WHERE preset_id = ?4",
        {target.extension, locationId, target.name, presetId});
    // The file has moved whatever the index says: a row that could not follow is made anew.
    if (moved.rc != SQLITE_OK)
        startRebuildThread();
    changed(kChanged);
    return true;
}

void PresetManager::updateAfterSave(const char* path, const char* author, const char* description)
{
    IndexedName saved;
    if (!path || !db || !splitIndexedPath(path, presetsFolder(), saved))
        return;
    const SQLResult found =
        execSQL(db,
                "SELECT preset_id, hash FROM Presets JOIN Locations USING (location_id) WHERE "
                "name = ?1 AND location = ?2 AND file_ext = ?3",
                {saved.name, saved.location, saved.extension});
    // A file saved under a new name has no row yet; the rebuild adds it. The other early exits
    // below also leave the work to a rebuild.
    if (found.rows.empty()) {
        startRebuildThread();
        return;
    }
    PresetMetadata metadata;
    if (!readPresetMetadata(path, metadata)) {
        startRebuildThread();
        return;
    }
    const int64_t presetId = std::strtoll(found.rows[0][0].c_str(), nullptr, 10);
    const std::string& oldHash = found.rows[0][1];
    if (execSQL(db,
                "UPDATE Presets SET author = ?1, description = ?2, date_modified = ?3, hash = ?4 WHERE "
                "preset_id = ?5",
                {std::string(author ? author : ""), std::string(description ? description : ""),
                 metadata.dateModified, metadata.hash, presetId})
            .rc != SQLITE_OK) {
        startRebuildThread();
        return;
    }
    // Saving changes the content and with it the hash that the rating hangs on. Moving the
    // UserData row from the old hash to the new one keeps the rating; this needs oldHash as read
    // before the UPDATE above.
    execSQL(db, "UPDATE UserData SET hash = ?1 WHERE hash = ?2", {metadata.hash, oldHash});
    changed(kChanged);
}
