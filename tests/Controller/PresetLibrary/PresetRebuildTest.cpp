// The rebuild over preset trees made by the test: rows, categories, tags, locations, copies and
// deletions; stops, locks held by other processes and broken files; the first generation's ratings.
#include "Controller/PresetLibrary/PresetDatabaseFixture.h"

#include "Controller/Legacy/LegacyFxpImage.h"
#include "source/Controller/Legacy/LegacyFxp.h"
#include "source/Controller/PresetLibrary/PresetCategories.h"
#include "support/WaitFor.h"

#include <sqlite3.h>

#include <atomic>
#include <cstdio>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

namespace presetdb {
namespace {

using Json = nlohmann::json;

// Prefixes match whatever their case and may end at a space, an underscore or a hyphen, or be the
// whole name. A later word doesn't count: "BPM LEAD x" is a Seq although LEAD stands in it. A name
// without a known prefix, and the empty name, give an empty category.
TEST(PresetCategories, NamesTakeTheCategoryOfTheFirstMatchingPrefix)
{
    const std::pair<const char*, const char*> cases[] = {
        {"BA Reese", "Bass"},
        {"Bass_Growl", "Bass"},
        {"DRONE Dark", "Pad"},
        {"Piano2", ""},
        {"Keys", "Keyboard"},
        {"init_2", "Template"},
        {"INIT", "Template"},
        {"Template Lead", "Template"},
        {"Hit/Stab-x", "Hit/Stab"},
        {"[BS] Sub", "Bass"},
        {"", ""},
        {"BPM LEAD x", "Seq"},
        {"drums-loop", "Drumkit"},
        {"NorvaFX Wide", "NorvaFX"},
    };
    for (const auto& [name, category] : cases)
        EXPECT_EQ(categoryOfPresetName(name), category) << name;
}

// Five files go through one rebuild, and the tables are then read with SQL of the test's own, so
// the stored columns are checked without the manager's queries in between.
TEST_F(PresetDatabaseTest, NewFilesGetRowsWithCategoriesTagsAndLocations)
{
    // The tag list holds a renamed tag, two that are left out and a repeat. WTOsc is stored as
    // Wavetable, v2 and No-WTOsc don't appear under their own names, and the second Bass adds no
    // second link.
    writePreset("Bass/BA Reese.NorvaPreset", {{"presetAuthor", "Ann"},
                                              {"presetDescription", "wide"},
                                              {"presetComment", "c"},
                                              {"tags", {"WTOsc", "v2", "Bass", "No-WTOsc", "Bass"}}});
    // This product value adds the NorvaFX tag on top of the N2 tag that the presets without a tag
    // list get too.
    writePreset("Pads/Dark/DRONE Dark.NorvaPreset", {{"product", "Norva2FX"}}, 1);
    writePreset("Piano2.NorvaPreset", {}, 2);
    writePreset("Keys.NorvaPreset", {}, 3);
    writePreset("User/init_2.NorvaPreset", {}, 4);
    rebuildNow();
    EXPECT_EQ(manager->getState(), PresetManager::kStateReady);

    // A preset directly in the presets folder has the empty location, so its joined path starts
    // with the slash, as in "/Keys.NorvaPreset". The category goes through quote() to tell an
    // empty text from NULL: Piano2 has to show ''.
    EXPECT_EQ(cli("SELECT location || '/' || name || '.' || file_ext, quote(category), author, description, "
                  "comment FROM Presets JOIN Locations USING (location_id) ORDER BY name;"),
              "Bass/BA Reese.NorvaPreset|'Bass'|Ann|wide|c\n"
              "Pads/Dark/DRONE Dark.NorvaPreset|'Pad'|||\n"
              "/Keys.NorvaPreset|'Keyboard'|||\n"
              "/Piano2.NorvaPreset|''|||\n"
              "User/init_2.NorvaPreset|'Template'|||\n");
    // SQLite compares text by bytes here, so the lower-case init_2 sorts after the names that
    // begin with capitals.
    EXPECT_EQ(
        cli("SELECT p.name, group_concat(t.name, ',') FROM Presets p JOIN Presets_Tags USING (preset_id) "
            "JOIN Tags t USING (tag_id) GROUP BY p.preset_id ORDER BY p.name;"),
        "BA Reese|Wavetable,Bass,N2\nDRONE Dark|N2,NorvaFX\nKeys|N2\nPiano2|N2\ninit_2|N2\n");
    EXPECT_EQ(
        cli("SELECT count(*) FROM Presets WHERE length(hash) = 32 AND date_added > 0 AND date_modified > 0;"),
        "5\n");
}

// First-generation presets get rows from their record: author, description, tags and the hash
// that their old ratings were kept under; a broken one waits for the next rebuild.
TEST_F(PresetDatabaseTest, FirstGenerationPresetsAreIndexedFromTheirRecord)
{
    // The two texts written here have to come back as the author and the description of both rows.
    legacytest::RecordWriter record;
    record.setFloat(18836, 0.17f).setText(18848, "Ann").setText(18896, "Old pad").setFloat(19572, 1.0f);
    const std::vector<uint8_t> image =
        legacytest::fxpImage(record.deflated(), legacytest::ImageOptions::plugin("JqvY"));
    // One image under two names: the category comes from the name, PD giving Pad and LD giving
    // Lead, while the rest of the two rows is equal. The extension is recognised in either case
    // and stored as it was written.
    for (const char* name : {"Old/PD Old.fxp", "Old/LD Loud.FXP"}) {
        fs::create_directories(presets() / "Old");
        std::ofstream(presets() / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    }
    // Just the first 100 bytes of the image are written, so this file can't be read as a preset
    // and must be missing from the rows below.
    std::ofstream(presets() / "Old" / "Broken.fxp", std::ios::binary)
        .write(reinterpret_cast<const char*>(image.data()), 100);
    std::string author, description, hash;
    std::vector<std::string> tags;
    // The expected hash is taken from the metadata reader instead of being written out here. The
    // query then compares it inside SQL, and the 1 at the end of each row means that the index
    // stored the same hash.
    ASSERT_TRUE(readLegacyFxpMetadata(image.data(), image.size(), author, description, hash, tags));
    rebuildNow();
    EXPECT_EQ(cli("SELECT name, file_ext, category, author, description, quote(comment), hash = '" + hash +
                  "' FROM Presets ORDER BY name;"),
              "LD Loud|FXP|Lead|Ann|Old pad|''|1\nPD Old|fxp|Pad|Ann|Old pad|''|1\n");
    EXPECT_EQ(cli("SELECT group_concat(t.name, ',') FROM Presets_Tags JOIN Tags t USING (tag_id) GROUP BY "
                  "preset_id;"),
              "N1,Poly,NorvaFX\nN1,Poly,NorvaFX\n");
}

// The dump is the whole database as SQL text, so a row written again with another id or date would
// show up as a difference, even where the queries of the other tests would still give the same
// answer.
TEST_F(PresetDatabaseTest, AnUnchangedTreeLeavesTheDatabaseAsItWas)
{
    writePreset("Bass/BA One.NorvaPreset", {{"tags", {"Bass"}}});
    writePreset("Two.NorvaPreset", {}, 1);
    rebuildNow();
    const std::string dump = cli(".dump");
    rebuildNow();
    EXPECT_EQ(manager->getState(), PresetManager::kStateReady);
    EXPECT_EQ(cli(".dump"), dump);
}

// Ratings are kept by content hash in UserData, apart from the preset rows. That is why a copy
// shows its original's rating, and why the rating outlives the deletion of both files.
TEST_F(PresetDatabaseTest, CopiesShareTheRatingAndDeletedFilesLoseTheirRows)
{
    const fs::path original = writePreset("Bass/BA One.NorvaPreset", {{"tags", {"Bass"}}});
    writePreset("Keep.NorvaPreset", {}, 1);
    rebuildNow();
    // The rating is stored under the hash that the index computed, before the copy exists, so the
    // copy can only get its 4 through an equal hash.
    cli("INSERT INTO UserData (hash, rating) SELECT hash, 4 FROM Presets WHERE name = 'BA One';");
    fs::create_directories(presets() / "Copies");
    fs::copy_file(original, presets() / "Copies" / "BA One.NorvaPreset");
    rebuildNow();
    std::vector<int32_t> ratings;
    for (const SQL_PresetRow& row : manager->queryPresets("BA One", {}))
        ratings.push_back(row.rating);
    EXPECT_EQ(ratings, (std::vector<int32_t>{4, 4}));

    // Removing both folders takes away the last presets of two locations, so the rebuild has to
    // drop the location rows along with the presets and their tag links.
    fs::remove_all(presets() / "Bass");
    fs::remove_all(presets() / "Copies");
    rebuildNow();
    EXPECT_EQ(cli("SELECT name FROM Presets;"), "Keep\n");
    // The one link left belongs to Keep. It has no tag list, so this is the tag that the rebuild
    // adds by itself.
    EXPECT_EQ(cli("SELECT count(*) FROM Presets_Tags;"), "1\n");
    EXPECT_EQ(cli("SELECT quote(location) FROM Locations;"), "''\n");
    // The rating stays although no indexed preset has its hash any more.
    EXPECT_EQ(cli("SELECT rating FROM UserData;"), "4\n");
}

// One broken file must neither stop the rebuild nor leave a partial row. The cases go from
// well-formed containers with a value of the wrong type to files that are no container or end too
// early.
TEST_F(PresetDatabaseTest, BrokenFilesAreSkippedAndTriedAgainLater)
{
    writePreset("Good.NorvaPreset");
    writePreset("Mistyped author.NorvaPreset", {{"presetAuthor", 5}}, 1);
    writePreset("Tags not a list.NorvaPreset", {{"tags", "Bass"}}, 2);
    // The first tag is valid and the second is a number: the whole preset is skipped, not just the
    // bad tag.
    writePreset("Tag not a text.NorvaPreset", {{"tags", {"Bass", 3}}}, 3);
    // The stream is a temporary that is closed at the end of the statement, which leaves a file of
    // zero bytes.
    std::ofstream(presets() / "Empty.NorvaPreset");
    std::ofstream(presets() / "Text.NorvaPreset") << "not a container";
    const fs::path cut = writePreset("Cut.NorvaPreset", {{"presetAuthor", "Ann"}}, 4);
    fs::resize_file(cut, 20);
    rebuildNow();
    EXPECT_EQ(manager->getState(), PresetManager::kStateReady);
    EXPECT_EQ(cli("SELECT name FROM Presets;"), "Good\n");
    // A valid preset now takes the place of the empty file. As the failed attempt left no row
    // behind, the next rebuild indexes it like a new one.
    writePreset("Empty.NorvaPreset", {}, 5);
    rebuildNow();
    EXPECT_EQ(cli("SELECT name FROM Presets ORDER BY name;"), "Empty\nGood\n");
}

// Calls the rebuild directly with a path list of its own, so that the walk is long enough to be
// stopped at a chosen point.
TEST_F(PresetDatabaseTest, AStopMidWalkCommitsNothing)
{
    writePreset("Old.NorvaPreset");
    rebuildNow();
    std::vector<std::string> paths = {"/Old.NorvaPreset"};
    for (int i = 0; i < 20; ++i) {
        writePreset("New/N" + std::to_string(i) + ".NorvaPreset", {}, i + 1);
        paths.push_back("New/N" + std::to_string(i) + ".NorvaPreset");
    }
    // Files that are gone cost a failed look-up each: enough of them to stop the walk midway.
    paths.insert(paths.end(), 200000, "Missing/x.NorvaPreset");
    // Taken after the new files were written but before they are indexed, so the dump holds Old
    // alone.
    const std::string dump = cli(".dump");

    std::atomic<int32_t> state{PresetManager::kStateRebuilding};
    std::atomic<int32_t> progress{0};
    // The list starts with 21 real paths, followed by the missing ones. The stop is raised once
    // progress reaches 30, and the long tail keeps the walk busy until the other thread sees that
    // and sets the state.
    std::thread stopper([&] {
        while (progress < 30)
            std::this_thread::yield();
        state = PresetManager::kStateCancel;
    });
    PresetManager::rebuild(dbPath(), paths, state, progress);
    stopper.join();
    // A cancelled rebuild ends as unusable, not as ready, and the equal dump shows that none of
    // the 20 new presets was committed.
    EXPECT_EQ(state, PresetManager::kStateUnusable);
    EXPECT_LT(progress, 200000);
    EXPECT_EQ(cli(".dump"), dump);
}

TEST_F(PresetDatabaseTest, ARebuildWaitsForAnotherProcesssTransactionListingTheLastCommitMeanwhile)
{
    writePreset("Old.NorvaPreset");
    rebuildNow();
    writePreset("New.NorvaPreset", {}, 1);
    // The other process keeps its transaction open until release(), so the rebuild can't get the
    // write lock before that.
    ForeignWriter writer(dbPath(), "DELETE FROM UserData;");

    menu->invalidate();
    // The rebuild is started without waiting for it, because it can't finish while the writer
    // holds its lock.
    manager->startRebuildThread();
    // After this pause a rebuild that failed at once on the lock would have left the rebuilding
    // state. Listing still works meanwhile and shows the last commit.
    testsupport::settle(std::chrono::milliseconds(1500));
    EXPECT_EQ(manager->getState(), PresetManager::kStateRebuilding);
    EXPECT_EQ(names(), std::vector<std::string>{"Old"});
    writer.release();
    manager->waitForRebuild();
    EXPECT_EQ(manager->getState(), PresetManager::kStateReady);
    EXPECT_EQ(names(), (std::vector<std::string>{"New", "Old"}));
}

// A lock held past the rebuild's whole wait: the rebuild gives up, says the database is busy and the
// index keeps what was committed; the next rebuild after the lock is gone brings it up to date.
TEST_F(PresetDatabaseTest, ARebuildGivesUpOnALockHeldPastItsWaitKeepingTheIndex)
{
    writePreset("Old.NorvaPreset");
    rebuildNow();
    writePreset("New.NorvaPreset", {}, 1);
    {
        // The writer lives in this inner block, so its lock is gone before the rebuild that
        // follows the block.
        ForeignWriter writer(dbPath());
        menu->invalidate();
        manager->startRebuildThread();
        // The limit is built from the rebuild's own wait plus ten seconds, so it still fits when
        // that constant is changed.
        EXPECT_TRUE(testsupport::waitFor([&] { return manager->getState() == PresetManager::kStateBusy; },
                                         PresetManager::kWriteLockWait + std::chrono::seconds(10)));
        EXPECT_EQ(names(), std::vector<std::string>{"Old"});
    }
    rebuildNow();
    EXPECT_EQ(manager->getState(), PresetManager::kStateReady);
    EXPECT_EQ(names(), (std::vector<std::string>{"New", "Old"}));
}

// Two hosts that open the browser together: each process rebuilds the same new database from the
// same 10,000 files at the same moment, then again once more files came.
TEST_F(PresetDatabaseTest, TwoProcessesRebuildingAtOnceIndexEveryPresetOnce)
{
    std::vector<std::string> paths;
    const auto addPresets = [&](int from, int to) {
        for (int i = from; i < to; ++i) {
            // The remainder spreads the files over the folders F0 to F19: number 45 becomes
            // F5/P45. The later batch falls into the same folders, so the count of locations stays
            // 20.
            const std::string relative =
                "F" + std::to_string(i % 20) + "/P" + std::to_string(i) + ".NorvaPreset";
            writePreset(relative, {}, i);
            paths.push_back(relative);
        }
    };
    const auto rebuildInThisProcess = [&] {
        // Each process opens its own connection here, after the fork, because an SQLite connection
        // must not be carried across one.
        sqlite3* db = PresetManager::configureConnection(dbPath());
        const int schema = PresetManager::ensureSchema(db);
        sqlite3_close(db);
        // A schema that waits for the other process's lock is made by the rebuild.
        std::atomic<int32_t> state{schema == PresetManager::kStateUnusable ? PresetManager::kStateUnusable
                                                                           : PresetManager::kStateRebuilding};
        std::atomic<int32_t> progress{0};
        PresetManager::rebuild(dbPath(), paths, state, progress);
        // On a loaded machine the other process's rebuild may hold the lock past the wait: this
        // one then reports the database busy, and the next rebuild (the browser's next opening)
        // brings the index up to date.
        for (int again = 0; again < 4 && state == PresetManager::kStateBusy; ++again) {
            // The last attempt left the state at busy, so it is set back before the next. With the
            // first run this makes five attempts at most.
            state = PresetManager::kStateRebuilding;
            PresetManager::rebuild(dbPath(), paths, state, progress);
        }
        return state.load();
    };
    // The pipe lines up the start: the child blocks in read() until the parent sends one byte, and
    // then both rebuild at once. The ASSERT macros return from the function they stand in, so this
    // lambda can't return a value.
    const auto rebuildInTwoProcesses = [&] {
        int go[2];
        ASSERT_EQ(::pipe(go), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The child closes its writing end first. Otherwise read() would never report the end
            // of the pipe if the parent closed it without sending the byte.
            char byte = 0;
            ::close(go[1]);
            const bool started = ::read(go[0], &byte, 1) == 1;
            // _exit leaves without running destructors or the test framework's shutdown, which
            // belong to the parent. The exit code carries the child's result, since a failed
            // expectation in the child wouldn't reach the parent's report.
            _exit(started && rebuildInThisProcess() == PresetManager::kStateReady ? 0 : 1);
        }
        ::close(go[0]);
        EXPECT_EQ(::write(go[1], "g", 1), 1);
        ::close(go[1]);
        EXPECT_EQ(rebuildInThisProcess(), PresetManager::kStateReady);
        int status = 0;
        // The child has to be finished before the rows are counted, or its rebuild might still be
        // writing.
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the other process's rebuild failed";
        const std::string count = std::to_string(paths.size());
        // Both counts must equal the number of paths, "10000|10000" after the first round: the
        // first shows that no preset is missing, the second that none was entered twice.
        EXPECT_EQ(cli("SELECT count(*), count(DISTINCT location_id || '/' || name) FROM Presets;"),
                  count + "|" + count + "\n");
        EXPECT_EQ(cli("SELECT count(*) FROM Locations;"), "20\n");
    };
    addPresets(0, 10000);
    rebuildInTwoProcesses();
    // The second round starts from a filled database, with 500 new files among 10,500.
    addPresets(10000, 10500);
    rebuildInTwoProcesses();
    EXPECT_EQ(names().size(), paths.size());
}

// Adds an older ratings database inside the test's own home folder, where the rebuild finds it and
// copies its ratings into UserData.
class FirstGenerationRatings : public PresetDatabaseTest
{
protected:
    std::string legacyPath() const
    {
        return (content.home.path() / ".config" / "Vell" / "Norvapresetdb.dat").string();
    }
    // Calling this again adds to the existing file, since sqlite3 opens a database that is already
    // there. Path and statements are quoted because they become arguments on a command line.
    void makeLegacy(const std::string& statements)
    {
        fs::create_directories(fs::path(legacyPath()).parent_path());
        testsupport::commandOutput("sqlite3 " + quoted(legacyPath()) + " " + quoted(statements));
    }
};

TEST_F(FirstGenerationRatings, AreCopiedOnceWithoutOverwritingRatings)
{
    writePreset("A.NorvaPreset");
    // This rebuild runs before the old file exists and must not set the marker, or the ratings
    // made below would never be copied.
    rebuildNow();
    cli("INSERT INTO UserData (hash, rating) VALUES ('kept', 2);");
    // The hash 'kept' is rated in both databases and has to keep its 2 instead of taking the 5.
    // The hash with an apostrophe shows that the values are copied unchanged, whatever characters
    // they hold.
    makeLegacy("CREATE TABLE UserMetadataTracker (presetHash TEXT, rating INTEGER); INSERT INTO "
               "UserMetadataTracker VALUES ('kept', 5), ('new', 3), ('it''s', 1);");
    rebuildNow();
    // The marker is a UserData row with no rating. quote() makes its NULL visible.
    EXPECT_EQ(cli("SELECT hash, quote(rating) FROM UserData ORDER BY hash;"),
              "N1_IMPORTED|NULL\nit's|1\nkept|2\nnew|3\n");
    // With the marker row the old file is not read again.
    makeLegacy("INSERT INTO UserMetadataTracker VALUES ('later', 4);");
    rebuildNow();
    EXPECT_EQ(cli("SELECT count(*) FROM UserData WHERE hash = 'later';"), "0\n");
}

// A file without the expected table must leave the import open, so that the ratings are still
// copied once a file with the table is there.
TEST_F(FirstGenerationRatings, WithoutTheirTableNothingIsCopiedOrMarked)
{
    makeLegacy("CREATE TABLE Other (x INTEGER);");
    rebuildNow();
    EXPECT_EQ(manager->getState(), PresetManager::kStateReady);
    EXPECT_EQ(cli("SELECT count(*) FROM UserData;"), "0\n");
    fs::remove(legacyPath());
    makeLegacy("CREATE TABLE UserMetadataTracker (presetHash TEXT, rating INTEGER); INSERT INTO "
               "UserMetadataTracker VALUES ('h', 1);");
    rebuildNow();
    // The two rows are the rating of 'h' and the marker.
    EXPECT_EQ(cli("SELECT count(*) FROM UserData;"), "2\n");
}

}  // namespace
}  // namespace presetdb
