// The preset database file: its schema as the sqlite3 tool sees it, the natural collation, the
// statement runner, and opening, damage, locks held by other processes, and recreating it.
#include "Controller/PresetLibrary/PresetDatabaseFixture.h"

#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>

namespace presetdb {
namespace {

// The text is compared with the tool's ".schema" output character for character. SQLite keeps a
// CREATE statement's text largely as it was written, so even the runs of spaces inside the column
// lists count.
const char* const kStoredSchema =
    "CREATE TABLE Locations ( location_id    INTEGER PRIMARY KEY NOT NULL, location       TEXT NOT NULL);\n"
    "CREATE TABLE Presets ( preset_id      INTEGER PRIMARY KEY NOT NULL, comment        TEXT, date_added     "
    "INTEGER NOT NULL, date_modified  INTEGER NOT NULL, author         TEXT NOT NULL, category       TEXT, "
    "description    TEXT, file_ext       TEXT, hash           TEXT, location_id    INTEGER NOT NULL "
    "REFERENCES "
    "Locations, name           TEXT NOT NULL);\n"
    "CREATE TABLE Presets_Tags( preset_id      INTEGER NOT NULL REFERENCES Presets ON DELETE CASCADE, tag_id "
    "  "
    "      INTEGER NOT NULL REFERENCES Tags, PRIMARY KEY (preset_id, tag_id));\n"
    "CREATE TABLE Tags( tag_id         INTEGER PRIMARY KEY NOT NULL, name           TEXT NOT NULL UNIQUE);\n"
    "CREATE TABLE UserData ( hash           TEXT NOT NULL UNIQUE, rating         INTEGER);\n"
    "CREATE UNIQUE INDEX Locations_location ON Locations (location);\n"
    "CREATE UNIQUE INDEX Presets_path ON Presets (location_id, name, file_ext);\n";

// openDatabase also starts a rebuild on another thread, so the test waits for it before it reads
// the state and looks at the file from a second process.
TEST_F(PresetDatabaseTest, ANewDatabaseHasTheFiveTablesAndUniquePathsInWalModeAtVersionOne)
{
    ASSERT_TRUE(manager->openDatabase());
    manager->waitForRebuild();
    EXPECT_EQ(manager->getState(), PresetManager::kStateReady);
    EXPECT_EQ(cli(".schema"), kStoredSchema);
    EXPECT_EQ(cli("PRAGMA journal_mode;"), "wal\n");
    EXPECT_EQ(cli("PRAGMA user_version;"), "1\n");
    // A second open checks nothing again and starts no rebuild.
    EXPECT_TRUE(manager->openDatabase());
    // No wait stands before this check: a rebuild started by the second open could show here as
    // another state.
    EXPECT_EQ(manager->getState(), PresetManager::kStateReady);
}

// The file exists before the manager first opens it, with a version above the 1 that a new
// database gets and one of the five tables already holding a row.
TEST_F(PresetDatabaseTest, AHigherUserVersionStaysAndMissingTablesAreAdded)
{
    // Tags is spelled with the same spacing as in kStoredSchema, which keeps the total length of
    // the schema text equal.
    cli("PRAGMA user_version = 3; CREATE TABLE Tags( tag_id         INTEGER PRIMARY KEY NOT NULL, name       "
        "    "
        "TEXT NOT NULL UNIQUE); INSERT INTO Tags (name) VALUES ('kept');");
    ASSERT_TRUE(manager->openDatabase());
    manager->waitForRebuild();
    EXPECT_EQ(cli("PRAGMA user_version;"), "3\n");
    // Only the lengths are compared: Tags was created ahead of the other tables here, so the tool
    // may print the statements in another order.
    EXPECT_EQ(cli(".schema").size(), std::string(kStoredSchema).size());
    EXPECT_EQ(cli("SELECT name FROM Tags;"), "kept\n");
}

TEST_F(PresetDatabaseTest, NatcaseSortsDigitRunsByValueAndIgnoresCase)
{
    ASSERT_TRUE(manager->openDatabase());
    sqlite3* db = manager->connection();
    // The long values differ in case over 300 characters and in number only after that, so a
    // comparison that looked at a shorter prefix would call them equal. Plain byte order would put
    // longB first, as 'X' is below 'x'; by value 2 comes before 10, so longA must lead.
    const std::string longA = std::string(300, 'x') + "2";
    const std::string longB = std::string(300, 'X') + "10";
    ASSERT_EQ(execSQL(db, "CREATE TEMP TABLE T (v TEXT); INSERT INTO T VALUES (?1), (?2), (?3), (?4), (?5)",
                      {std::string("bass 10"), std::string("Bass 2"), std::string("b"), longB, longA})
                  .rc,
              SQLITE_OK);
    const SQLResult sorted = execSQL(db, "SELECT v FROM T ORDER BY v COLLATE NATCASE");
    // "b" leads because it is a prefix of both bass names. Byte order would instead begin with
    // "Bass 2", then longB, and only then "b".
    EXPECT_EQ(firstColumn(sorted), (std::vector<std::string>{"b", "Bass 2", "bass 10", longA, longB}));
    EXPECT_EQ(execSQL(db, "SELECT 'a' = 'A' COLLATE NATCASE").rows[0][0], "1");
}

// Both an empty table and a failed statement give no rows, so a caller has to read rc to tell them
// apart.
TEST_F(PresetDatabaseTest, ExecSqlReportsFailuresInItsCodeAndBindsEveryValue)
{
    ASSERT_TRUE(manager->openDatabase());
    sqlite3* db = manager->connection();
    const SQLResult empty = execSQL(db, "SELECT name FROM Tags");
    EXPECT_EQ(empty.rc, SQLITE_OK);
    EXPECT_TRUE(empty.rows.empty());
    const SQLResult broken = execSQL(db, "SELEKT name FROM Tags");
    EXPECT_NE(broken.rc, SQLITE_OK);
    EXPECT_TRUE(broken.rows.empty());
    // Spliced into the statement, the quote would end the literal and the DROP would run. Bound to
    // ?1 it is plain text, and the next query finds it unchanged in a table that still exists.
    const std::string hostile = "x'); DROP TABLE Tags; --";
    ASSERT_EQ(execSQL(db, "INSERT INTO Tags (name) VALUES (?1)", {hostile}).rc, SQLITE_OK);
    EXPECT_EQ(firstColumn(execSQL(db, "SELECT name FROM Tags WHERE name = ?1", {hostile})),
              std::vector<std::string>{hostile});
    // A null connection is answered with an error code, so callers may pass on what connection()
    // returns after a failed open.
    EXPECT_EQ(execSQL(nullptr, "SELECT 1").rc, SQLITE_MISUSE);
}

TEST_F(PresetDatabaseTest, AnUnopenablePathAnswersFalseUntilItCanBeOpened)
{
    // A folder stands where the database file belongs, which SQLite cannot open as a database.
    std::filesystem::create_directories(dbPath());
    EXPECT_FALSE(manager->openDatabase());
    EXPECT_EQ(manager->getState(), PresetManager::kStateUnusable);
    EXPECT_EQ(manager->connection(), nullptr);
    EXPECT_TRUE(manager->queryPresets("", {}).empty());
    // The same manager tries again once the path is free: the unusable state lasts only until an
    // open succeeds. This remove works on an empty folder, so the failed open must have left
    // nothing inside.
    std::filesystem::remove(dbPath());
    EXPECT_TRUE(manager->openDatabase());
    manager->waitForRebuild();
    EXPECT_EQ(manager->getState(), PresetManager::kStateReady);
}

// A damaged file is set aside and the index made anew from the preset files, which stay as they were.
TEST_F(PresetDatabaseTest, AGarbageOrTruncatedDatabaseIsSetAsideAndRebuilt)
{
    writePreset("Bass/BA One.NorvaPreset", {{"presetAuthor", "Ann"}});
    writePreset("Lead/LD Two.NorvaPreset", {}, 1);
    // The pattern reaches files one folder down, where both presets lie. The output holds names
    // and checksums, so a renamed, added or changed file there would show.
    const auto md5 = [&] {
        return testsupport::commandOutput("cd " + quoted(presets().string()) + " && md5sum */*");
    };
    const std::string before = md5();
    rebuildNow();
    ASSERT_EQ(names().size(), 2u);
    // About 200 kB of rows make the file large enough for a cut to lose real pages. The checkpoint
    // moves them from the write-ahead log into the main file and empties the log, so that no
    // intact copies in the log hide the damage.
    cli("CREATE TABLE Filler (v BLOB); WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE "
        "i < "
        "200) INSERT INTO Filler SELECT randomblob(1000) FROM n; PRAGMA wal_checkpoint(TRUNCATE);");

    for (const bool garbage : {true, false}) {
        SCOPED_TRACE(garbage ? "garbage" : "cut in half");
        // The manager lets go of the database before the file is altered, so the damage is met by
        // a fresh open and not by a live connection with cached pages.
        releaseManager(manager);
        const auto size = std::filesystem::file_size(dbPath());
        if (garbage) {
            // The size stays the same but the SQLite header is gone; the cut in the other round
            // leaves the header intact and loses the pages behind it.
            std::ofstream(dbPath(), std::ios::binary | std::ios::trunc) << std::string(size, 'G');
        } else {
            std::filesystem::resize_file(dbPath(), size / 2);
        }
        manager = makeManager();
        ASSERT_TRUE(manager->openDatabase());
        manager->waitForRebuild();
        EXPECT_TRUE(std::filesystem::exists(dbPath() + ".bad"));
        EXPECT_EQ(names(), (std::vector<std::string>{"BA One", "LD Two"}));
        EXPECT_EQ(cli("PRAGMA integrity_check;"), "ok\n");
        // Bulk for the next round's cut.
        cli("CREATE TABLE Filler (v BLOB); WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
            "WHERE i "
            "< 200) INSERT INTO Filler SELECT randomblob(1000) FROM n; PRAGMA wal_checkpoint(TRUNCATE);");
    }
    EXPECT_EQ(md5(), before);
}

// Damages the page of the filler table: the file fails its integrity check, the other tables read.
void damageFillerPage(const std::string& path, const std::string& rootPage, const std::string& pageSize)
{
    // SQLite numbers pages from 1, so page 12 of 4096 bytes starts at 11 * 4096 = 45056. Both
    // numbers come straight from the tool's output; stol stops at the trailing newline.
    const long size = std::stol(pageSize);
    // Opening for both reading and writing keeps the existing content; output mode alone would
    // truncate the file.
    std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
    file.seekp((std::stol(rootPage) - 1) * size);
    file << std::string(static_cast<size_t>(size), 'G');
}

// Ratings and the tags given in the browser live only in the database: a damaged file hands them
// to the new one, and a second damage keeps the first set-aside copy as it was.
TEST_F(PresetDatabaseTest, ADamagedDatabaseIsSetAsideUnderAFreeNameAndItsRatingsAndTagsCarriedOver)
{
    writePreset("Bass/BA One.NorvaPreset");
    writePreset("LD Two.NorvaPreset", {}, 1);
    rebuildNow();
    // The rating hangs on the preset's hash but the tag on its preset_id, which a new database may
    // assign differently. One preset gets each, so the two ways of carrying over are checked
    // apart.
    cli("INSERT INTO UserData (hash, rating) SELECT hash, 4 FROM Presets WHERE name = 'BA One'; INSERT INTO "
        "Tags (name) VALUES ('mine'); INSERT INTO Presets_Tags SELECT preset_id, (SELECT tag_id FROM Tags "
        "WHERE name = 'mine') FROM Presets WHERE name = 'LD Two';");
    const auto md5 = [&](const std::string& path) {
        return testsupport::commandOutput("md5sum < " + quoted(path));
    };
    std::string firstAside;
    // The first round takes the plain ".bad" name, so the second has to move on to ".2.bad".
    for (const std::string aside : {".bad", ".2.bad"}) {
        SCOPED_TRACE(aside);
        releaseManager(manager);
        cli("CREATE TABLE Filler (v BLOB); WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
            "WHERE i < 200) INSERT INTO Filler SELECT randomblob(1000) FROM n; PRAGMA "
            "wal_checkpoint(TRUNCATE);");
        const std::string root = cli("SELECT rootpage FROM sqlite_master WHERE name = 'Filler';");
        damageFillerPage(dbPath(), root, cli("PRAGMA page_size;"));
        // Makes sure the overwritten page really counts as damage; otherwise the reopening below
        // would prove nothing.
        ASSERT_NE(integrityCheck(), "ok\n");

        manager = makeManager();
        ASSERT_TRUE(manager->openDatabase());
        manager->waitForRebuild();
        EXPECT_TRUE(fs::exists(dbPath() + aside));
        // The first round records the checksum of the first copy, and the second compares against
        // it after another file was set aside.
        if (firstAside.empty())
            firstAside = md5(dbPath() + ".bad");
        EXPECT_EQ(md5(dbPath() + ".bad"), firstAside) << "a set-aside copy was overwritten";
        EXPECT_EQ(names(), (std::vector<std::string>{"BA One", "LD Two"}));
        EXPECT_EQ(cli("SELECT name, rating FROM Presets JOIN UserData USING (hash);"), "BA One|4\n");
        EXPECT_EQ(cli("SELECT p.name, t.name FROM Presets p JOIN Presets_Tags USING (preset_id) JOIN Tags t "
                      "USING (tag_id) WHERE t.name = 'mine';"),
                  "LD Two|mine\n");
        // Ratings and tags are carried over, but a table outside the schema is not, which is why
        // each round creates the filler anew.
        EXPECT_EQ(cli("SELECT count(*) FROM sqlite_master WHERE name = 'Filler';"), "0\n");
    }
}

// Rebuilds of two processes used to add the same files twice: the rows of each file and folder
// become one, which keeps every tag, and the database refuses the next copy.
TEST_F(PresetDatabaseTest, RowsAddedTwiceAreMergedKeepingRatingsAndTags)
{
    writePreset("Bass/A.NorvaPreset");
    writePreset("B.NorvaPreset", {}, 1);
    rebuildNow();
    releaseManager(manager);
    // The unique indexes go first because they would refuse the copies. Each copied preset points
    // at the copied row of its folder, the one with the higher id. The tag is given to the copy of
    // A alone, so a merge that kept the original without moving its tags would lose it.
    cli("DROP INDEX Presets_path; DROP INDEX Locations_location; INSERT INTO Locations (location) SELECT "
        "location FROM Locations; INSERT INTO Presets (comment, date_added, date_modified, author, category, "
        "description, file_ext, hash, location_id, name) SELECT comment, date_added, date_modified, author, "
        "category, description, file_ext, hash, (SELECT max(l.location_id) FROM Locations l JOIN Locations o "
        "USING (location) WHERE o.location_id = Presets.location_id), name FROM Presets; INSERT INTO Tags "
        "(name) VALUES ('mine'); INSERT INTO Presets_Tags SELECT max(preset_id), (SELECT tag_id FROM Tags "
        "WHERE "
        "name = 'mine') FROM Presets WHERE name = 'A'; INSERT INTO UserData SELECT hash, 4 FROM Presets "
        "WHERE name = 'A' LIMIT 1;");
    // Two presets and two folders, the top level counting as one, are each doubled to four.
    ASSERT_EQ(cli("SELECT count(*) FROM Presets; SELECT count(*) FROM Locations;"), "4\n4\n");

    manager = makeManager();
    ASSERT_TRUE(manager->openDatabase());
    manager->waitForRebuild();
    // A preset directly in the presets folder has an empty location, hence "|B".
    EXPECT_EQ(cli("SELECT location, name FROM Presets JOIN Locations USING (location_id) ORDER BY name;"),
              "Bass|A\n|B\n");
    EXPECT_EQ(cli("SELECT count(*) FROM Locations;"), "2\n");
    EXPECT_EQ(cli("SELECT p.name, t.name, u.rating FROM Presets p JOIN Presets_Tags USING (preset_id) JOIN "
                  "Tags t USING (tag_id) JOIN UserData u USING (hash) WHERE t.name = 'mine';"),
              "A|mine|4\n");
    // The NULL lets SQLite assign a new preset_id, so the refusal comes from the index over
    // folder, name and extension and not from the primary key.
    EXPECT_NE(cli("INSERT INTO Presets SELECT NULL, comment, date_added, date_modified, author, category, "
                  "description, file_ext, hash, location_id, name FROM Presets;")
                  .find("UNIQUE constraint failed"),
              std::string::npos);
    EXPECT_EQ(names(), (std::vector<std::string>{"A", "B"}));
}

TEST_F(PresetDatabaseTest, RecreateDeletesAndRefillsTheDatabaseOfEveryManager)
{
    writePreset("Keys.NorvaPreset");
    rebuildNow();
    auto second = makeManager();
    ASSERT_TRUE(second->openDatabase());
    second->waitForRebuild();
    // This hash belongs to no preset file, so a rebuild could not bring it back. Recreating drops
    // ratings, unlike the handling of a damaged file.
    cli("INSERT INTO UserData (hash, rating) VALUES ('gone', 5);");

    std::string error;
    ASSERT_TRUE(manager->recreateDatabase(error)) << error;
    manager->waitForRebuild();
    // Recreating through one manager also affects the other on the same path, so both are waited
    // for before the file is read.
    second->waitForRebuild();
    EXPECT_EQ(cli("SELECT count(*) FROM UserData;"), "0\n");
    EXPECT_EQ(names(), std::vector<std::string>{"Keys"});
    EXPECT_NE(second->connection(), nullptr);
    // The fixture releases its own manager only; this one needs its rebuild stopped and pending
    // updates cancelled here.
    releaseManager(second);
}

// A new content folder: no database file, or not even its folder. Recreating makes it and lists
// the presets, as opening does.
TEST_F(PresetDatabaseTest, RecreateWithNoDatabaseYetMakesItAndListsThePresets)
{
    for (const bool withoutFolder : {false, true}) {
        SCOPED_TRACE(withoutFolder ? "no System folder" : "no database file");
        fs::remove_all(content.path() / "System");
        if (!withoutFolder)
            fs::create_directories(content.path() / "System");
        writePreset("Keys.NorvaPreset");
        menu->invalidate();
        std::string error;
        ASSERT_TRUE(manager->recreateDatabase(error)) << error;
        manager->waitForRebuild();
        EXPECT_EQ(manager->getState(), PresetManager::kStateReady);
        EXPECT_EQ(names(), std::vector<std::string>{"Keys"});
        // Releasing ends the use of the file before the next round removes the System folder, and
        // the new manager starts that round unopened.
        releaseManager(manager);
        manager = makeManager();
    }
}

// A database that cannot be made (a file stands where its folder would) is one error naming it.
TEST_F(PresetDatabaseTest, RecreateOfADatabaseThatCannotBeMadeSaysSo)
{
    fs::remove_all(content.path() / "System");
    std::ofstream(content.path() / "System") << "not a folder";
    std::string error;
    EXPECT_FALSE(manager->recreateDatabase(error));
    EXPECT_EQ(error, "could not create the preset database " + dbPath());
    EXPECT_EQ(manager->getState(), PresetManager::kStateUnusable);
}

TEST_F(PresetDatabaseTest, RecreateRefusesWhileAnotherProcessHoldsTheDatabase)
{
    writePreset("Keys.NorvaPreset");
    rebuildNow();
    // The writer has an open transaction with an uncommitted 'held' tag from here until release().
    ForeignWriter writer(dbPath());
    std::string error;
    EXPECT_FALSE(manager->recreateDatabase(error));
    EXPECT_EQ(error, "could not delete file " + dbPath());
    // A refused recreation leaves the manager disconnected, though the file itself stays.
    EXPECT_EQ(manager->connection(), nullptr);
    writer.release();
    // The tool's input ended without a COMMIT, so its insert was rolled back.
    EXPECT_EQ(cli("SELECT count(*) FROM Tags WHERE name = 'held';"), "0\n");
    // No explicit open comes before this query, yet it must list the preset again once the lock is
    // gone.
    EXPECT_EQ(names(), std::vector<std::string>{"Keys"});
}

// There is no wait between opening and releasing, so the 200 files give the release a good chance
// of meeting a rebuild still at work.
TEST_F(PresetDatabaseTest, DestroyingAManagerStopsItsRebuildFirst)
{
    for (int i = 0; i < 200; ++i)
        writePreset("Many/P" + std::to_string(i) + ".NorvaPreset", {}, i);
    menu->invalidate();
    ASSERT_TRUE(manager->openDatabase());
    releaseManager(manager);
    // All of the rebuild or none of it.
    const std::string count = cli("SELECT count(*) FROM Presets;");
    // The tool sees committed rows only, so a count in between would mean that a stopped rebuild
    // had committed part of its work.
    EXPECT_TRUE(count == "0\n" || count == "200\n") << count;
}

}  // namespace
}  // namespace presetdb
