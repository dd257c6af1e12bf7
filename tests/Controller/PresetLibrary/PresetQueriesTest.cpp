// The preset browser's queries and edits: filters (hostile ones too), sort orders, tags, column
// edits written into the files, moves and the update after a save.
#include "Controller/PresetLibrary/PresetDatabaseFixture.h"

#include "source/Core/Files/Files.h"

#include <sqlite3.h>

#include <algorithm>
#include <thread>

namespace presetdb {
namespace {

using Keys = std::vector<PresetManager::SortKey>;

// The fixture base supplies the file writing, the index rebuild, the manager and a command line
// query. Tests change things through the manager and check with cli, so the result is read from
// the database independently of the code under test.
class PresetQueriesTest : public PresetDatabaseTest
{
protected:
    // Six presets with mixed case, numbers, apostrophes and SQL text in names and tags. The files
    // come first and the rebuild then indexes them; the schema is recorded after that as the
    // reference for TearDown.
    void SetUp() override
    {
        writePreset("Bass/Bass 2.NorvaPreset", {{"presetAuthor", "Jane Doe"}, {"tags", {"Bass", "it's"}}}, 1);
        writePreset("Bass/bass 10.NorvaPreset", {{"presetAuthor", "Bob"}, {"tags", {"Bass"}}}, 2);
        writePreset("Don't Stop.NorvaPreset", {{"presetAuthor", "jane"}}, 3);
        writePreset("Pad 100x.NorvaPreset", {{"presetAuthor", "Zed"}, {"tags", {"x' OR '1'='1"}}}, 4);
        writePreset("10 0 Pad.NorvaPreset", {{"presetAuthor", "Amy"}}, 5);
        writePreset("Leads/'; DROP TABLE Presets; --.NorvaPreset", {{"presetAuthor", "Eve"}}, 6);
        rebuildNow();
        schema = cli(".schema");
    }
    // Runs after each test here, so a filter, tag or edit that got executed as SQL and dropped or
    // altered a table fails the test that sent it.
    void TearDown() override { EXPECT_EQ(cli(".schema"), schema); }

    // Looks through the unfiltered list for an exact, case-sensitive name and returns a copy,
    // which does not follow later edits: call it again to see them. A missing name fails the test
    // and yields a default row, so the caller still runs on.
    SQL_PresetRow row(const std::string& name)
    {
        for (const SQL_PresetRow& found : manager->queryPresets("", {}))
            if (found.name == name)
                return found;
        ADD_FAILURE() << "no row " << name;
        return {};
    }

    std::string schema;
};

TEST_F(PresetQueriesTest, FiltersMatchNamesOrAuthorsAndNeverChangeTheStatement)
{
    // The author prefix is matched in lower case only, and spaces around its value are ignored:
    // "author:  Jane " finds both Jane Doe and jane, "Author:Jane" finds nothing. The wildcards %
    // and _ keep their LIKE meaning, so b_ss matches Bass in either case, while quotes are plain
    // text.
    const std::pair<std::string, std::vector<std::string>> cases[] = {
        {"", {"'; DROP TABLE Presets; --", "10 0 Pad", "Bass 2", "bass 10", "Don't Stop", "Pad 100x"}},
        {"author:  Jane ", {"Bass 2", "Don't Stop"}},
        {"Author:Jane", {}},
        {"100%", {"Pad 100x"}},
        {"b_ss", {"Bass 2", "bass 10"}},
        {"Don't", {"Don't Stop"}},
        {"'; DROP TABLE Presets; --", {"'; DROP TABLE Presets; --"}},
        {"%' OR 1=1 --", {}},
        {"author:%' OR 1=1 --", {}},
        {"\" OR \"\"=\"", {}},
    };
    for (const auto& [filter, expected] : cases)
        EXPECT_EQ(names(filter), expected) << filter;
}

TEST_F(PresetQueriesTest, SortKeysOrderByTheFirstTwoColumns)
{
    // Names sort without regard to case and with digits compared as numbers: "Bass 2" comes before
    // "bass 10", where plain text order would put 10 first. In the case with three keys, no two
    // rows share both location and name, so the author key has no tie left to break.
    const std::pair<Keys, std::vector<std::string>> cases[] = {
        {{{PresetManager::kName, false}},
         {"'; DROP TABLE Presets; --", "10 0 Pad", "Bass 2", "bass 10", "Don't Stop", "Pad 100x"}},
        {{{PresetManager::kName, true}},
         {"Pad 100x", "Don't Stop", "bass 10", "Bass 2", "10 0 Pad", "'; DROP TABLE Presets; --"}},
        {{{PresetManager::kLocation, false}, {PresetManager::kName, true}, {PresetManager::kAuthor, false}},
         {"Pad 100x", "Don't Stop", "10 0 Pad", "bass 10", "Bass 2", "'; DROP TABLE Presets; --"}},
        {{{PresetManager::kAuthor, true}, {PresetManager::kName, false}},
         {"Pad 100x", "Bass 2", "Don't Stop", "'; DROP TABLE Presets; --", "bass 10", "10 0 Pad"}},
        {{{static_cast<PresetManager::ColumnID>(9), false}}, {}},
        {{{static_cast<PresetManager::ColumnID>(-1), false}}, {}},
    };
    for (const auto& [keys, expected] : cases)
        EXPECT_EQ(names("", keys), expected);
    // No UserData rows have been added in this test, and a preset without one reads as rating 0.
    for (const SQL_PresetRow& found : manager->queryPresets("", {}))
        EXPECT_EQ(found.rating, 0);
}

TEST_F(PresetQueriesTest, TagsAndCategoriesComeFromTheIndex)
{
    std::vector<std::string> tags = manager->getAllTags();
    // Sorted here so that the order the manager returns is not part of the test. std::sort
    // compares bytes, which puts the capitals of Bass and N2 before it's.
    std::sort(tags.begin(), tags.end());
    EXPECT_EQ(tags, (std::vector<std::string>{"Bass", "N2", "it's", "x' OR '1'='1"}));
    EXPECT_EQ(manager->getCategories().size(), 3u);  // Bass, Pad and none

    const int64_t bass2 = row("Bass 2").presetId;
    const int64_t pad = row("Pad 100x").presetId;
    // The tags of both presets are merged, each listed once. An empty list of ids gives no tags
    // rather than the tags of all presets.
    std::vector<std::string> ofPresets = manager->getTagsOfPresets({bass2, pad});
    std::sort(ofPresets.begin(), ofPresets.end());
    EXPECT_EQ(ofPresets, (std::vector<std::string>{"Bass", "N2", "it's", "x' OR '1'='1"}));
    EXPECT_TRUE(manager->getTagsOfPresets({}).empty());

    EXPECT_EQ(manager->getPresetsWithTags({"it's"}), std::vector<int64_t>{bass2});
    EXPECT_EQ(manager->getPresetsWithTags({"x' OR '1'='1"}), std::vector<int64_t>{pad});
    // A preset needs only one of the tags: Bass 2 has both, bass 10 has just Bass, and Bass 2 is
    // not counted twice.
    EXPECT_EQ(manager->getPresetsWithTags({"Bass", "it's"}).size(), 2u);
    EXPECT_TRUE(manager->getPresetsWithTags({"') OR 1=1 --"}).empty());
    EXPECT_TRUE(manager->getPresetsWithTags({}).empty());
}

TEST_F(PresetQueriesTest, ColumnEditsBindTheirValue)
{
    SQL_PresetRow a = row("Bass 2");
    SQL_PresetRow b = row("bass 10");
    const std::vector<SQL_PresetRow*> both{&a, &b};
    const char* hostile = "x'; DELETE FROM Presets; --";
    EXPECT_TRUE(manager->updateColumn(both, PresetManager::kCategory, hostile));
    // In SQL a doubled quote inside a literal stands for one quote, so this looks for the exact
    // text that was passed in.
    EXPECT_EQ(cli("SELECT count(*) FROM Presets WHERE category = 'x''; DELETE FROM Presets; --';"), "2\n");
    EXPECT_TRUE(manager->updateColumn(both, PresetManager::kCategory, " "));
    // quote() prints NULL for a null and '' for empty text, so this shows that a lone space is
    // stored as an empty string.
    EXPECT_EQ(cli("SELECT quote(category) FROM Presets WHERE name IN ('Bass 2', 'bass 10');"), "''\n''\n");
    // Ratings live in the user's data, keyed by the preset's hash, not in the preset table.
    EXPECT_TRUE(manager->updateColumn(both, PresetManager::kRating, "3"));
    EXPECT_EQ(cli("SELECT u.rating FROM UserData u JOIN Presets p ON p.hash = u.hash "
                  "WHERE p.name IN ('Bass 2', 'bass 10');"),
              "3\n3\n");
    // The whole text has to be a number within range: 6 and -1 lie outside, 3x has a trailing
    // letter, and an empty string is not read as 0.
    for (const char* refused : {"6", "-1", "3x", ""})
        EXPECT_FALSE(manager->updateColumn(both, PresetManager::kRating, refused)) << refused;
    EXPECT_FALSE(manager->updateColumn(both, static_cast<PresetManager::ColumnID>(9), "3"));
    EXPECT_EQ(cli("SELECT count(*) FROM Presets;"), "6\n");
}

// Another process holds the database's write lock for long: the interface's first edit waits for it
// once, the following ones are refused at once (the browser says so), and once the lock is gone
// edits go through again.
TEST_F(PresetQueriesTest, AnotherProcesssLockStallsTheEditsForOneWaitNotOneEach)
{
    SQL_PresetRow a = row("Bass 2");
    const std::vector<SQL_PresetRow*> one{&a};
    using Clock = std::chrono::steady_clock;
    {
        // Holds the lock until the end of this block; the edits after the brace depend on it being
        // destroyed there.
        ForeignWriter writer(dbPath());
        const auto first = Clock::now();
        EXPECT_FALSE(manager->updateColumn(one, PresetManager::kRating, "4"));
        // Only a lower limit: the first edit has to sit out the full wait before it gives up.
        EXPECT_GE(Clock::now() - first, DatabaseLockWait::kWait);
        EXPECT_TRUE(manager->refusedForLock());

        // Twenty more edits and lists while it is held: none of them waits the whole wait again.
        const int edits = 20;
        const auto rest = Clock::now();
        for (int i = 0; i < edits; ++i) {
            EXPECT_FALSE(manager->updateColumn(one, PresetManager::kCategory, "Held"));
            EXPECT_EQ(manager->queryPresets("", {}).size(), 6u) << "reads go on while another process writes";
        }
        // The limit is 20 / 4 = 5 full waits for twenty edits and twenty lists. If each edit
        // waited, the loop would take at least 20 waits, so the margin allows for a slow machine
        // without hiding the stall.
        EXPECT_LT(Clock::now() - rest, DatabaseLockWait::kWait * edits / 4);
        EXPECT_TRUE(manager->refusedForLock());
    }
    EXPECT_TRUE(manager->updateColumn(one, PresetManager::kRating, "4"));
    EXPECT_EQ(
        cli("SELECT u.rating FROM UserData u JOIN Presets p ON p.hash = u.hash WHERE p.name = 'Bass 2';"),
        "4\n");
    // Refused edits are dropped, not queued: none of the "Held" values may appear once the lock is
    // gone.
    EXPECT_EQ(cli("SELECT count(*) FROM Presets WHERE category = 'Held';"), "0\n");
}

TEST_F(PresetQueriesTest, FieldEditsReachTheFilesExceptLockedAuthors)
{
    writePreset("Locked.NorvaPreset", {{"presetAuthor", "Ann"}, {"presetAuthorLocked", true}}, 7);
    rebuildNow();
    // Added straight to the table, in the location with the empty path, which is the presets
    // folder itself. This row has to be inserted after the rebuild above and matches the
    // Legacy.fxp file written below.
    cli("INSERT INTO Presets (date_added, date_modified, author, category, file_ext, hash, location_id, "
        "name) "
        "SELECT 1, 1, 'Old', '', 'fxp', 'f', location_id, 'Legacy' FROM Locations WHERE location = '';");
    SQL_PresetRow locked = row("Locked");
    SQL_PresetRow open = row("Don't Stop");
    SQL_PresetRow legacy = row("Legacy");
    const fs::path legacyFile = presets() / "Legacy.fxp";
    std::ofstream(legacyFile) << "fxp bytes";

    std::vector<SQL_PresetRow*> failed;
    manager->updatePresetFiles({&locked, &open, &legacy}, PresetManager::kAuthor, "Sam's", failed);
    // Only the locked preset is handed back. The fxp row is no failure, although its file is left
    // untouched and only its row changes.
    EXPECT_EQ(failed, std::vector<SQL_PresetRow*>{&locked});
    // Reads the header from disk again for each check, so the comparison is with what was saved
    // and not with a row in memory.
    const auto header = [](const fs::path& path) {
        nlohmann::json out;
        const std::vector<uint8_t> bytes = readFileBytes(path.string());
        EXPECT_TRUE(VellJson::readHeader(out, bytes.data(), bytes.size()));
        return out;
    };
    EXPECT_EQ(header(presets() / "Locked.NorvaPreset")["presetAuthor"], "Ann");
    EXPECT_EQ(header(presets() / "Don't Stop.NorvaPreset")["presetAuthor"], "Sam's");
    // The table has to agree with the files: the locked author stays Ann here too, so a refused
    // file edit must not update its row.
    EXPECT_EQ(cli("SELECT name, author FROM Presets WHERE name IN ('Locked', 'Don''t Stop', 'Legacy') ORDER "
                  "BY name;"),
              "Don't Stop|Sam's\nLegacy|Sam's\nLocked|Ann\n");
    EXPECT_EQ(readFileToString(legacyFile.string()), "fxp bytes");

    // Emptied so that the next check sees only the failures of the second call.
    failed.clear();
    manager->updatePresetFiles({&open}, PresetManager::kComment, " ", failed);
    EXPECT_TRUE(failed.empty());
    // The file keeps the space exactly as given, while the table stores the same comment as empty
    // text.
    EXPECT_EQ(header(presets() / "Don't Stop.NorvaPreset")["presetComment"], " ");
    EXPECT_EQ(cli("SELECT quote(comment) FROM Presets WHERE name = 'Don''t Stop';"), "''\n");
}

TEST_F(PresetQueriesTest, MovesCarryTheRowToItsNewNameAndFolder)
{
    const std::string folder = presets().string() + "/";
    // A row whose file is gone sits where the move lands: it goes, and one row remains.
    fs::copy_file(presets() / "Pad 100x.NorvaPreset", presets() / "Pads.NorvaPreset");
    rebuildNow();
    // The file goes after the rebuild, so its row stays behind and occupies the name that the move
    // is about to use.
    fs::remove(presets() / "Pads.NorvaPreset");
    EXPECT_TRUE(manager->movePresetFile((folder + "Pad 100x.NorvaPreset").c_str(),
                                        (folder + "Pads.NorvaPreset").c_str()));
    EXPECT_EQ(cli("SELECT count(*) FROM Presets WHERE name IN ('Pads', 'Pad 100x');"), "1\n");

    // The move does not create a missing target folder but returns false and leaves the source in
    // place: the same move succeeds below once the folder exists.
    EXPECT_TRUE(manager->movePresetFile((folder + "Pads.NorvaPreset").c_str(),
                                        (folder + "New's/Pads 2.NorvaPreset").c_str()) == false);
    fs::create_directories(presets() / "New's");
    EXPECT_TRUE(manager->movePresetFile((folder + "Pads.NorvaPreset").c_str(),
                                        (folder + "New's/Pads 2.NorvaPreset").c_str()));
    EXPECT_EQ(cli("SELECT location || '/' || name FROM Presets JOIN Locations USING (location_id) WHERE name "
                  "LIKE 'Pads%';"),
              "New's/Pads 2\n");
    EXPECT_FALSE(manager->movePresetFile((folder + "Keys.NorvaPreset").c_str(),
                                         (folder + "Keys.NorvaPreset").c_str()));

    const fs::path outside = content.home.path() / "Elsewhere.NorvaPreset";
    // Moving out of the presets folder succeeds on disk but does not touch the index. The old row
    // remains until the next rebuild finds its file gone, hence the count of 1 and then 0.
    EXPECT_TRUE(manager->movePresetFile((folder + "New's/Pads 2.NorvaPreset").c_str(), outside.c_str()));
    EXPECT_TRUE(fs::exists(outside));
    EXPECT_EQ(cli("SELECT count(*) FROM Presets WHERE name = 'Pads 2';"), "1\n");
    rebuildNow();
    EXPECT_EQ(cli("SELECT count(*) FROM Presets WHERE name = 'Pads 2';"), "0\n");
}

TEST_F(PresetQueriesTest, ASaveOverAnIndexedPresetUpdatesItsRowAndKeepsTheRating)
{
    const SQL_PresetRow before = row("Bass 2");
    // The rating is stored under the hash the row has before the save, so it survives only if the
    // save keeps rating and row joined.
    cli("INSERT INTO UserData (hash, rating) SELECT hash, 5 FROM Presets WHERE name = 'Bass 2';");
    const std::string path = writePreset("Bass/Bass 2.NorvaPreset", {{"presetAuthor", "New"}}, 99).string();
    // Moved an hour ahead so that the new modification time is later than the old one even when
    // both writes fall within the same clock tick.
    fs::last_write_time(path, fs::last_write_time(path) + std::chrono::hours(1));
    manager->updateAfterSave(path.c_str(), "New 'one'", "Desc; --");
    const SQL_PresetRow after = row("Bass 2");
    EXPECT_EQ(after.presetId, before.presetId);
    // The file itself says "New", so this value shows that the row takes its author from the
    // argument of the call.
    EXPECT_EQ(after.author, "New 'one'");
    EXPECT_EQ(after.description, "Desc; --");
    EXPECT_EQ(after.dateAdded, before.dateAdded);
    EXPECT_GT(after.dateModified, before.dateModified);
    EXPECT_EQ(after.rating, 5);
    // Exactly one match means that the rating is stored under the row's present hash and was not
    // duplicated by the save.
    EXPECT_EQ(cli("SELECT count(*) FROM Presets p JOIN UserData u USING (hash) WHERE p.name = 'Bass 2';"),
              "1\n");

    // A new file is indexed by the rebuild the save starts.
    const std::string added = writePreset("Fresh.NorvaPreset", {}, 100).string();
    manager->updateAfterSave(added.c_str(), "A", "D");
    // The rebuild may still be running when updateAfterSave returns; without this wait the query
    // could run before the new row exists.
    manager->waitForRebuild();
    EXPECT_EQ(names("Fresh"), std::vector<std::string>{"Fresh"});
    // Paths outside the presets folder are not the index's business.
    manager->updateAfterSave((content.home.path() / "x.NorvaPreset").c_str(), "A", "D");
}

}  // namespace
}  // namespace presetdb
