// The preset browser's edits over a real preset database: ratings, tags, text columns with their
// undo step or confirmation, renames and deletes to the freedesktop trash, and the hybrid draw.
// The database is read back with the sqlite3 tool.
#include "tests/GUI/PageFixture.h"

#include "source/Controller/ControllerContext.h"
#include "source/Controller/NorvaController.h"
#include "source/Controller/PresetLibrary/PresetSql.h"
#include "source/Core/Prefs.h"
#include "source/Core/State/VellJson.h"
#include "source/GUI/PresetBrowser/PresetBrowserController.h"
#include "source/GUI/PresetBrowser/PresetColumnLayout.h"
#include "sdk/gui/controls/COptionMenu.h"
#include "source/GUI/PresetBrowser/PresetDataBrowser.h"
#include "source/GUI/PresetBrowser/PresetLocationTreeView.h"
#include "source/GUI/PresetBrowser/PresetSaveDialog.h"
#include "source/GUI/Views/VellOptionMenu.h"
#include "tests/Controller/ControllerPair.h"
#include "tests/support/CommandOutput.h"
#include "tests/support/TempHome.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <algorithm>
#include <cstdio>

namespace browser_editing_test {

using namespace vgui;
using page_test::PageFixture;

namespace fs = std::filesystem;
using PB = PresetBrowserController;

// The tests share one database, processor and home, and their files stay there from test to test.
// Each test therefore works in a folder of its own below the presets folder, and the page is
// filtered to that folder so that its rows are just the test's presets. Changes are made through
// the browser and then checked in the files and in the database, past the browser's own copy.
struct PresetBrowserEditingTest : PageFixture, ::testing::Test
{
    // The temporary home comes first, so that the processor and the database start with it in
    // place, and the trash of the delete test is looked up there. Opening the database comes last,
    // as it needs the controller.
    static void SetUpTestSuite()
    {
        home = new testsupport::TempHome;
        folder = new PresetsFolder;
        startProcessor();
        ASSERT_TRUE(suiteProcessor->controller().getControllerContext().presetManager->openDatabase());
    }
    // The set-up backwards: the rebuild thread is stopped before its controller goes, and the
    // folder and the home are removed once nothing works in them.
    static void TearDownTestSuite()
    {
        suiteProcessor->controller().getControllerContext().presetManager->stopRebuild();
        stopProcessor();
        delete folder;
        folder = nullptr;
        delete home;
        home = nullptr;
    }

    PresetBrowserEditingTest()
    {
        // Sorting, shortcuts and the browser's state are kept outside the test object. They are
        // reset before a page is built, so that a filter or sort order from the test before has no
        // effect on the rows.
        Prefs::instance().setStringPref(Prefs::Text::PresetBrowserSortBy, "");
        Prefs::instance().setBool(Prefs::Bool::EnableKeyboardShortcuts, true);
        processor.controller().getPresetBrowserState() = PresetBrowserState{};
        processor.controller().addDialogPresenter(&dialogs);
    }
    // The controller outlives the test and must not keep the address of its dialog log.
    ~PresetBrowserEditingTest() override { processor.controller().removeDialogPresenter(&dialogs); }

    // Writes presets into a folder below the presets folder and indexes them; addPresets also
    // builds the page showing that folder.
    void writePresets(const std::string& location, const std::vector<std::string>& names)
    {
        // Writing a name that exists already rewrites its file, so a test may call this again for
        // the same folder.
        for (const std::string& name : names) {
            const fs::path path = folder->root / "Presets" / location / (name + ".NorvaPreset");
            fs::create_directories(path.parent_path());
            folder->writePreset(fs::relative(path, folder->root).string(), 0.5);
        }
        ControllerContext& context = processor.controller().getControllerContext();
        // The order counts: the files are written, the list is invalidated, and then the rebuild
        // indexes them. It runs on a thread of its own, so without the wait the queries that
        // follow could miss the new presets.
        context.fileMenus.presets->invalidate();
        context.presetManager->startRebuildThread();
        context.presetManager->waitForRebuild();
    }
    void addPresets(const std::string& location, const std::vector<std::string>& names)
    {
        writePresets(location, names);
        // Set before the page is built and refreshed, so that the first query is already limited
        // to this folder.
        processor.controller().getPresetBrowserState().locationFilter = location;

        UIDescriptionBuilder builder;
        builder.tpl(
            "Page",
            view("CViewContainer")
                .size(400, 300)
                .sub("PresetBrowserController")
                .add(view("PresetDataBrowser").at(0, 0).size(400, 200))
                .add(view("CViewContainer").at(0, 210).size(200, 60).attr("custom-view-name", "TagsEditor"))
                .add(view("CScrollView")
                         .at(200, 200)
                         .size(200, 100)
                         .attr("custom-view-name", "LocationScrollView")));
        browser = buildPage<PB>(builder, "PresetBrowserController");
        ASSERT_NE(browser, nullptr);
        browser->refresh(PB::kRequery | PB::kRebuildFilters);
        // The folder must hold exactly the given names. A second call for the same folder has to
        // list what is left there as well as what is new.
        ASSERT_EQ(browser->getRows().size(), names.size());
    }
    // Rows are found by name, as their order depends on the sorting. A missing name is reported as
    // a failure and gives -1, which must not be used as an index.
    int32_t rowOf(const std::string& name)
    {
        const auto& rows = browser->getRows();
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i].name == name)
                return static_cast<int32_t>(i);
        ADD_FAILURE() << "no row " << name;
        return -1;
    }
    // Replaces the selection by the rows of these names.
    void select(const std::vector<std::string>& names)
    {
        CDataBrowser::Selection rows;
        for (const std::string& name : names)
            rows.push_back(rowOf(name));
        browser->getList()->setSelection(rows);
    }
    // One value from the database file, read with the sqlite3 tool.
    static std::string sql(const std::string& statement)
    {
        const std::string db =
            suiteProcessor->controller().getControllerContext().presetManager->databasePath();
        // The statement stands in double quotes on a shell command line, so a double quote inside
        // it has to be escaped for the shell, while SQL's single quotes need nothing. The tool is
        // a separate process and sees just what has been committed.
        std::string out = testsupport::commandOutput("sqlite3 '" + db + "' \"" + statement + "\"");
        // Takes off the line end the tool adds, so that a result compares as a plain value; no
        // result gives an empty string.
        while (!out.empty() && out.back() == '\n')
            out.pop_back();
        return out;
    }
    // Joins the ratings of every matching row: a doubled UserData row would show as "1,1" and fail
    // the comparison, and a preset without a rating gives an empty string.
    static std::string ratingOf(const std::string& name)
    {
        return sql("SELECT group_concat(rating) FROM UserData JOIN Presets USING (hash) WHERE name = '" +
                   name + "'");
    }
    // The author in the file's header, where the browser's edits write it.
    static std::string authorInFile(const fs::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                         std::istreambuf_iterator<char>()};
        nlohmann::json header;
        // The question mark keeps an unreadable header apart from a readable one with an empty
        // author.
        if (!VellJson::readHeader(header, bytes.data(), bytes.size()) || !header.is_object())
            return "?";
        return header.value("presetAuthor", "");
    }
    fs::path file(const std::string& location, const std::string& name)
    {
        return folder->root / "Presets" / location / (name + ".NorvaPreset");
    }

    static inline testsupport::TempHome* home = nullptr;
    static inline PresetsFolder* folder = nullptr;
    PB* browser = nullptr;
    page_test::AlertLog dialogs;
};

TEST_F(PresetBrowserEditingTest, StarsAndKeysRateTheSelectedRowInUserData)
{
    addPresets("Rate", {"R1"});
    select({"R1"});
    // Indexing a preset makes no UserData row; the first rating does.
    EXPECT_EQ(ratingOf("R1"), "");
    struct Step
    {
        int starIndex;  // -2: the key '0'
        const char* stored;
    };
    // A star's index is one less than its rating, so index 4 stores 5 and index 2 stores 3. Index
    // 0 stores 1 at first, and on a rating of 1 it stores 0.
    const Step steps[] = {
        {0, "1"},   // a first rating inserts the UserData row
        {0, "0"},   // the first star clears a one-star rating
        {4, "5"},   // the fifth star
        {-2, "0"},  // '0'
        {2, "3"},
    };
    for (const Step& step : steps) {
        if (step.starIndex == -2) {
            // The key goes straight to the list's handler, without the frame or a focus.
            KeyboardEvent key;
            key.character = U'0';
            browser->dbOnKeyboardEvent(key);
            EXPECT_TRUE(key.consumed);
        } else {
            browser->setRating(step.starIndex);
        }
        EXPECT_EQ(ratingOf("R1"), step.stored) << step.starIndex;  // one row, updated in place
        // The browser's loaded rows follow the change without a new query.
        EXPECT_EQ(std::to_string(browser->getRows()[0].rating), step.stored);
    }
    // Without a selected row nothing is rated.
    browser->getList()->unselectAll();
    // With no selection the call does nothing, so the 3 from the last step is still stored.
    browser->setRating(4);
    EXPECT_EQ(ratingOf("R1"), "3");

    // The database's own column edit takes a rating too (it lives in UserData).
    PresetManager& database = *processor.controller().getControllerContext().presetManager;
    std::vector<SQL_PresetRow> rows = database.queryPresets("R1", {});
    ASSERT_EQ(rows.size(), 1u);
    // The pointers lead into the vector above, which must not change or go while they are used.
    std::vector<SQL_PresetRow*> pointers{&rows[0]};
    EXPECT_TRUE(database.updateColumn(pointers, PresetManager::kRating, "4"));
    EXPECT_EQ(ratingOf("R1"), "4");
    // A value outside the range and one that is no number are both refused, and the stored 4
    // stays.
    EXPECT_FALSE(database.updateColumn(pointers, PresetManager::kRating, "9"));
    EXPECT_FALSE(database.updateColumn(pointers, PresetManager::kRating, "x"));
    EXPECT_EQ(ratingOf("R1"), "4");
}

TEST_F(PresetBrowserEditingTest, TagsAreStoredLiterallyAndAnUnusedTagGoes)
{
    addPresets("Tag", {"T1", "T2"});
    select({"T1"});
    // These two names hold a quote, a semicolon, a comment mark and a percent sign, which mean
    // something in SQL. They have to be stored as plain text, with the Tags table still there
    // afterwards.
    const std::string injected = "Dark'; DROP TABLE Tags; --";
    const std::string percent = "100% \"quoted\"";
    browser->addTag("Mono");
    browser->addTag(injected.c_str());
    browser->addTag(percent.c_str());
    browser->addTag(std::string(10240, 't').c_str());
    // The quote is doubled here because the test writes it into a statement of its own; the stored
    // name has a single one.
    EXPECT_EQ(sql("SELECT count(*) FROM Tags WHERE name = 'Dark''; DROP TABLE Tags; --'"), "1");
    // The C++ text gives a backslash and a quote, the shell turns them into the quote alone, and
    // SQL sees the name as it was typed.
    EXPECT_EQ(sql("SELECT count(*) FROM Tags WHERE name = '100% \\\"quoted\\\"'"), "1");
    // The long name is stored at its full length and not cut.
    EXPECT_EQ(sql("SELECT max(length(name)) FROM Tags"), "10240");

    // "Mono" is not offered again to a preset that has it.
    const std::vector<std::string> offered = browser->tagMenuEntries();
    EXPECT_EQ(std::count(offered.begin(), offered.end(), "Mono"), 0);
    EXPECT_EQ(std::count(offered.begin(), offered.end(), "Poly"), 1);

    // T1 was the one preset with this tag, so removing it there takes the tag itself out of the
    // Tags table.
    browser->removeTag(injected);
    EXPECT_EQ(sql("SELECT count(*) FROM Tags WHERE name LIKE 'Dark%'"), "0");
    // A tag another preset still uses stays.
    select({"T2"});
    // Now T1 and T2 both have "Mono"; taking it from T1 leaves a use, so the tag's row has to
    // stay.
    browser->addTag("Mono");
    select({"T1"});
    browser->removeTag("Mono");
    EXPECT_EQ(sql("SELECT count(*) FROM Tags WHERE name = 'Mono'"), "1");

    // A press beside the tags opens the tag menu; "New tag..." asks for the name.
    select({"T1"});
    dialogs.clear();
    // Two pixels inside the lower right corner is a place beside the tags and still within the
    // editor.
    const CRect editor = browser->getTagsEditor()->getViewSize();
    harness.mouseDown(CPoint(editor.right - 2., editor.bottom - 2.));
    ASSERT_NE(harness.openMenu(), nullptr);
    ASSERT_TRUE(harness.chooseMenuItem({"New tag..."}));
    ASSERT_EQ(dialogs.requests.size(), 1u);
    EXPECT_EQ(dialogs.requests[0].style, DialogRequest::kTextPrompt);
    EXPECT_EQ(dialogs.requests[0].title, "Enter tag name");
    // The log records the prompt and answers nothing, so the test supplies the name through the
    // callback.
    dialogs.requests[0].callback(DialogButton::kOK, "Fresh");
    // The three tables are joined to show the link between the new tag and T1, not just that the
    // tag exists.
    EXPECT_EQ(sql("SELECT count(*) FROM Presets_Tags JOIN Tags USING (tag_id) JOIN Presets USING (preset_id) "
                  "WHERE Tags.name = 'Fresh' AND Presets.name = 'T1'"),
              "1");
}

TEST_F(PresetBrowserEditingTest, OneAuthorEditIsAnUndoStepSeveralAskFirst)
{
    addPresets("Author", {"A1", "A2", "A3"});
    UndoManager& undo = processor.controller().getUndoManager();
    select({"A1"});
    // A change to a single preset is written at once, to the file's header and to the database
    // alike.
    browser->setTextValue(PresetManager::kAuthor, "Ann; --");
    EXPECT_EQ(authorInFile(file("Author", "A1")), "Ann; --");
    EXPECT_EQ(sql("SELECT author FROM Presets WHERE name = 'A1'"), "Ann; --");
    ASSERT_TRUE(undo.canUndo());
    // The presets are written without an author, so the undo brings back an empty one, and the
    // redo writes the name again.
    undo.undo();
    EXPECT_EQ(authorInFile(file("Author", "A1")), "");
    undo.redo();
    EXPECT_EQ(authorInFile(file("Author", "A1")), "Ann; --");
    EXPECT_TRUE(dialogs.requests.empty());

    // The rows are read again before the next edit, so that they hold what the undo steps have
    // written.
    browser->refresh(PB::kRequery);
    select({"A1", "A2", "A3"});
    undo.undo();  // the one step there is, so that a new one would show
    const bool couldUndo = undo.canUndo();
    browser->setTextValue(PresetManager::kAuthor, "Bob");
    // The question comes before anything is written; the loop after it finds none of the files
    // changed.
    ASSERT_EQ(dialogs.shown,
              std::vector<std::string>{
                  "Confirmation: This will modify 3 presets and cannot be undone, are you sure?"});
    for (const char* name : {"A1", "A2", "A3"})
        EXPECT_NE(authorInFile(file("Author", name)), "Bob");
    dialogs.requests[0].callback(DialogButton::kOK, "");
    for (const char* name : {"A1", "A2", "A3"})
        EXPECT_EQ(authorInFile(file("Author", name)), "Bob") << name;
    // The manager was left with nothing to undo, so a step added by the confirmed change would
    // turn this value to true.
    EXPECT_EQ(undo.canUndo(), couldUndo);  // no step
}

TEST_F(PresetBrowserEditingTest, RenamesRefuseTakenAndInvalidNames)
{
    addPresets("Rename", {"N1", "N2"});
    // A copy of the row, as a refresh after a rename may replace the browser's rows while the test
    // still needs it.
    SQL_PresetRow row = browser->getRows()[static_cast<size_t>(rowOf("N1"))];
    // The names with a slash are refused for that character. ".." passes the rules on spaces and
    // characters, so it takes a check of its own and gets a message of its own.
    const std::pair<const char*, const char*> refused[] = {
        {"N2", "That name is already taken. Please choose a different name."},
        {"../x", DialogHandler::kCharactersMessage},
        {"a/b", DialogHandler::kCharactersMessage},
        {" x", DialogHandler::kSpacesMessage},
        {"..", "The file name is not valid."},
    };
    // After each refusal the file and its database entry are both looked at, as a rename changes
    // the two together.
    for (const auto& [name, message] : refused) {
        dialogs.clear();
        browser->renamePreset(row, name);
        EXPECT_EQ(dialogs.shown, std::vector<std::string>{std::string("Could not rename Preset: ") + message})
            << name;
        EXPECT_TRUE(fs::exists(file("Rename", "N1"))) << name;
        EXPECT_EQ(sql("SELECT count(*) FROM Presets WHERE name = 'N1'"), "1") << name;
    }
    // From the Rename folder, "../x" would have led to this place one level up.
    EXPECT_FALSE(fs::exists(folder->root / "Presets" / "x.NorvaPreset"));

    dialogs.clear();
    browser->renamePreset(row, "Renamed");
    EXPECT_TRUE(dialogs.requests.empty());
    EXPECT_FALSE(fs::exists(file("Rename", "N1")));
    EXPECT_TRUE(fs::exists(file("Rename", "Renamed")));
    EXPECT_EQ(sql("SELECT count(*) FROM Presets WHERE name = 'Renamed'"), "1");
    // The controller's current path is that of the renamed file.
    EXPECT_EQ(processor.controller().getPresetPath(), file("Rename", "Renamed").string());
    // The undo moves the file back under its first name.
    processor.controller().getUndoManager().undo();
    EXPECT_TRUE(fs::exists(file("Rename", "N1")));
    EXPECT_FALSE(fs::exists(file("Rename", "Renamed")));
}

TEST_F(PresetBrowserEditingTest, DeletesGoToTheTrashSeveralAfterAQuestion)
{
    addPresets("Delete", {"D1", "D2", "D3"});
    select({"D1"});
    // One preset is deleted without a question.
    browser->deleteSelectedPresets();
    EXPECT_TRUE(dialogs.requests.empty());
    EXPECT_FALSE(fs::exists(file("Delete", "D1")));
    EXPECT_EQ(sql("SELECT count(*) FROM Presets WHERE name = 'D1'"), "0");

    // Without a new query, the list could still hold D1 and the row numbers could be out of date.
    browser->refresh(PB::kRequery);
    select({"D2", "D3"});
    browser->deleteSelectedPresets();
    ASSERT_EQ(dialogs.shown,
              std::vector<std::string>{"Confirmation: This will delete 2 presets, are you sure?"});
    EXPECT_TRUE(fs::exists(file("Delete", "D2")));
    // Nothing was deleted while the question was open; the files go with this answer.
    dialogs.requests[0].callback(DialogButton::kOK, "");
    EXPECT_FALSE(fs::exists(file("Delete", "D2")));
    EXPECT_FALSE(fs::exists(file("Delete", "D3")));
    // Counted by location and not by name, so a row left behind under any name would show.
    EXPECT_EQ(
        sql("SELECT count(*) FROM Presets WHERE location_id IN (SELECT location_id FROM Locations WHERE "
            "location = 'Delete')"),
        "0");
    // The confirmed deletion has refreshed the list itself; the test calls no refresh after it.
    EXPECT_TRUE(browser->getRows().empty());

    // The freedesktop trash: each file with its information record naming where it was.
    const fs::path trash = fs::path(std::getenv("XDG_DATA_HOME")) / "Trash";
    // A trashed file has two parts: the file itself under "files", and a text record of the same
    // name with ".trashinfo" added under "info".
    for (const char* name : {"D1", "D2", "D3"}) {
        const std::string entry = std::string(name) + ".NorvaPreset";
        EXPECT_TRUE(fs::exists(trash / "files" / entry)) << name;
        std::ifstream info(trash / "info" / (entry + ".trashinfo"));
        const std::string record{std::istreambuf_iterator<char>(info), std::istreambuf_iterator<char>()};
        EXPECT_NE(record.find("Path=" + file("Delete", name).string()), std::string::npos) << record;
    }
}

TEST_F(PresetBrowserEditingTest, ARightClickOnTheOneSelectedRowOffersItsMenu)
{
    addPresets("RowMenu", {"W1", "W2"});
    select({"W1"});
    // The press is handled at once and the menu opens a moment later, so time has to advance
    // before it is looked for.
    EXPECT_EQ(browser->dbOnMouseDown(CPoint(), CButtonState(kRButton), rowOf("W1"), 0),
              kMouseDownEventHandledButDontNeedMovedOrUpEvents);
    harness.advance(1);
    ASSERT_NE(harness.openMenu(), nullptr);
    // With one row selected, the menu's Delete asks nothing, like the direct call.
    ASSERT_TRUE(harness.chooseMenuItem({"Delete"}));
    harness.advance(1);
    EXPECT_FALSE(fs::exists(file("RowMenu", "W1")));
    EXPECT_TRUE(fs::exists(file("RowMenu", "W2")));

    // With two rows selected there is no row menu.
    browser->refresh(PB::kRequery);
    // W1 is gone by now, so W2 and W3 are all the folder holds, as this helper demands. It also
    // builds a new page, and the browser pointer changes with it.
    addPresets("RowMenu", {"W2", "W3"});
    select({"W2", "W3"});
    browser->dbOnMouseDown(CPoint(), CButtonState(kRButton), rowOf("W2"), 0);
    harness.advance(1);
    EXPECT_EQ(harness.openMenu(), nullptr);
}

// The titles of a menu's entries.
std::vector<std::string> titlesOf(const COptionMenu& menu)
{
    std::vector<std::string> titles;
    for (int32_t i = 0; i < menu.getNbEntries(); ++i)
        titles.push_back(menu.getEntry(i)->getTitle());
    return titles;
}

// A double click edits a cell by its column's kind: a text edit over the name, the category menu
// (whose "Custom..." opens the text edit) over the category, nothing over the rating. A header
// press on a middle column offers the kinds it may show there.
TEST_F(PresetBrowserEditingTest, DoubleClicksEditCellsAndTheHeaderChoosesColumns)
{
    // An empty preference gives the default columns, which the numbers below count on: 0 is the
    // name, 1 the location, 2 the category and 4 the rating.
    Prefs::instance().setStringPref(Prefs::Text::PresetBrowserColumns, "");
    addPresets("Cells", {"C1", "C2"});
    select({"C1"});
    const CButtonState doubleClick(kLButton | kDoubleClick);
    PresetDataBrowser* list = browser->getList();

    browser->dbOnMouseDown(CPoint(), doubleClick, rowOf("C1"), 0);
    harness.advance(1);
    ASSERT_NE(list->getTextEdit(), nullptr);
    // The edit starts out with the cell's present text.
    EXPECT_EQ(list->getTextEdit()->getText(), "C1");
    // Taking the focus away ends the edit. The text is unchanged, so the preset keeps its name,
    // and time advances once more for the edit to go.
    harness.frame().setFocusView(nullptr);
    harness.advance(1);

    browser->dbOnMouseDown(CPoint(), doubleClick, rowOf("C1"), 2);
    harness.advance(1);
    ASSERT_NE(harness.openMenu(), nullptr);
    // Choosing a category writes it for the selected preset, with no text edit in between.
    ASSERT_TRUE(harness.chooseMenuItem({"Bass"}));
    harness.advance(1);
    EXPECT_EQ(sql("SELECT category FROM Presets WHERE name = 'C1'"), "Bass");

    browser->dbOnMouseDown(CPoint(), doubleClick, rowOf("C1"), 4);
    harness.advance(1);
    EXPECT_EQ(harness.openMenu(), nullptr) << "the rating column has no editor";

    // The rows are read again to hold the new category, which the text edit further down has to
    // start with, and the selection is made anew.
    browser->refresh(PB::kRequery);
    select({"C1"});
    browser->dbOnMouseDown(CPoint(), doubleClick, rowOf("C1"), 2);
    harness.advance(1);
    ASSERT_TRUE(harness.chooseMenuItem({"Custom..."}));
    harness.advance(1);
    ASSERT_NE(list->getTextEdit(), nullptr);
    EXPECT_EQ(list->getTextEdit()->getText(), "Bass");
    harness.frame().setFocusView(nullptr);
    harness.advance(1);

    // The category menu: its two fixed entries, then every category once in byte order.
    const auto categories = titlesOf(*browser->createCategoryMenu({}));
    // Makes sure of the two fixed entries before they are read by index and before the sorted part
    // is taken from the third entry on.
    ASSERT_GE(categories.size(), 3u);
    EXPECT_EQ(categories[0], "(no category)");
    EXPECT_EQ(categories[1], "Custom...");
    EXPECT_TRUE(std::is_sorted(categories.begin() + 2, categories.end()));
    EXPECT_EQ(std::count(categories.begin(), categories.end(), "Pluck"), 1);
    EXPECT_EQ(std::count(categories.begin(), categories.end(), "Bass"), 1);
    // Presets without a category are covered by the first fixed entry, so an empty title must not
    // appear as well.
    EXPECT_EQ(std::count(categories.begin(), categories.end(), ""), 0);

    // The header: the kinds not shown elsewhere, the one shown here checked.
    EXPECT_EQ(browser->createColumnMenu(0), nullptr);
    // The first and the last column are fixed and offer no choice.
    EXPECT_EQ(browser->createColumnMenu(4), nullptr);
    // The call hands over a new menu; the shared pointer takes it over and releases it at the end
    // of the test.
    SharedPointer<COptionMenu> columns = owned(browser->createColumnMenu(1));
    ASSERT_NE(columns, nullptr);
    EXPECT_EQ(titlesOf(*columns),
              (std::vector<std::string>{"Location", "Date Added", "Author", "Description", "Comment"}));
    // The menu is for column 1, which shows the location, so that entry is checked. Category is
    // not offered, as column 2 has it already.
    EXPECT_TRUE(columns->getEntry(0)->isChecked());
    EXPECT_FALSE(columns->getEntry(2)->isChecked());
    // Runs what choosing "Author" would run, without opening the menu.
    dynamic_cast<LambdaMenuItem*>(columns->getEntry(2))->getFunction()();
    EXPECT_EQ(browser->getDataSource().layout().kinds[1], PresetManager::kAuthor);
    // A fresh layout read from the preference shows that the choice was stored, and not just
    // changed in the open browser.
    PresetColumnLayout stored;
    stored.read(Prefs::instance().getString(Prefs::Text::PresetBrowserColumns), "");
    EXPECT_EQ(stored.kinds[1], PresetManager::kAuthor)
        << "the layout is saved: " << Prefs::instance().getString(Prefs::Text::PresetBrowserColumns);
    // The preference outlasts the test and is emptied again, which brings the default columns
    // back.
    Prefs::instance().setStringPref(Prefs::Text::PresetBrowserColumns, "");
}

// The rebuild text counts the files the rebuild went through against the presets folder's files.
TEST_F(PresetBrowserEditingTest, TheRebuildTextCountsFiles)
{
    // Writes and indexes the presets. The page it builds has no rebuild text, so another one
    // follows with the label in it.
    addPresets("Rebuild", {"R1", "R2"});
    UIDescriptionBuilder builder;
    builder.tag("Rebuild", PB::kRebuildTextTag)
        .tpl("Page", view("CViewContainer")
                         .size(400, 300)
                         .sub("PresetBrowserController")
                         .add(view("PresetDataBrowser").at(0, 0).size(400, 200))
                         .add(view("CTextLabel").at(0, 210).size(300, 20).attr("control-tag", "Rebuild")));
    browser = buildPage<PB>(builder, "PresetBrowserController");
    ASSERT_NE(browser, nullptr);
    // The label is the second child of the page, after the list.
    auto* text = dynamic_cast<CTextLabel*>(root->getView(1));
    ASSERT_NE(text, nullptr);
    browser->updateRebuildProgress();
    const std::string shown = text->getText();
    // A search that may start at position 0 alone: the result is 0 if the text begins with these
    // words.
    ASSERT_EQ(shown.rfind("Rebuilding... ", 0), 0u) << shown;
    int percent = -1, done = -1, total = -1;
    // The three numbers must all be read. They start at -1, so one that was not read cannot pass
    // for a count.
    ASSERT_EQ(std::sscanf(shown.c_str(), "Rebuilding... %d%% (%d / %d)", &percent, &done, &total), 3)
        << shown;
    // The count takes in the whole presets folder, with the files of other tests, so two is a
    // lower bound and not the exact number.
    EXPECT_GE(total, 2);
    EXPECT_EQ(done, total) << "a finished rebuild went through every file";
    EXPECT_EQ(percent, 100);
}

TEST_F(PresetBrowserEditingTest, OnlyTheUsersFoldersOfferAPack)
{
    // Only written and indexed: the page is built by the next call, for the folder "Menu", and has
    // to show just that folder's presets.
    writePresets("Packs/Someone/Theirs", {"T1"});
    addPresets("Menu", {"M1"});
    PresetLocationTreeView* tree = browser->getLocationTree();
    ASSERT_NE(tree, nullptr);
    // Finds a folder's row by its path and gives the titles of the context menu at that place. An
    // empty result means no menu; a folder without a visible row is reported as a failure, so it
    // cannot pass for that.
    const auto menuAt = [&](const std::string& path) -> std::vector<std::string> {
        const auto& rows = tree->getVisibleRows();
        for (size_t row = 0; row < rows.size(); ++row) {
            if (tree->tree().nodes[static_cast<size_t>(rows[row])].path != path)
                continue;
            // The middle of the row, counted from 10 below the top of the view: with rows 20 high,
            // row 2 would be met at 10 + 2.5 * 20 = 60.
            CPoint where(tree->getViewSize().left + 20.,
                         tree->getViewSize().top + 10. +
                             (static_cast<double>(row) + 0.5) * tree->getRowHeight());
            // The menu is asked for with a point in the frame's coordinates, while the sum above
            // is in the tree's own.
            tree->localToFrame(where);
            SharedPointer<COptionMenu> menu =
                owned(browser->createContextMenu(tree, where, CButtonState(kRButton)));
            std::vector<std::string> titles;
            // The pointer is tested in the loop's condition, as a folder without a menu gives
            // null.
            for (int32_t i = 0; menu && i < menu->getNbEntries(); ++i)
                titles.push_back(menu->getEntry(i)->getTitle());
            return titles;
        }
        ADD_FAILURE() << "no visible row " << path;
        return {};
    };
    EXPECT_TRUE(menuAt("Packs").empty());
    EXPECT_EQ(menuAt("Menu"), std::vector<std::string>{"Create and Export Pack..."});
    // Asking for the menus has not changed the folder the browser shows.
    EXPECT_EQ(processor.controller().getPresetBrowserState().locationFilter, "Menu");
}

TEST_F(PresetBrowserEditingTest, TheOptionsMenuFollowsTheSelectionAndEraseAsksFirst)
{
    addPresets("Options", {"O1", "O2"});
    select({"O1"});
    // Gives O1 a rating that the erase at the end can take away; star index 4 stores 5.
    browser->setRating(4);
    ASSERT_EQ(ratingOf("O1"), "5");
    auto menu = makeOwned<VellOptionMenu>();
    browser->fillOptionsMenu(menu);
    std::vector<std::string> entries;
    LambdaMenuItem* erase = nullptr;
    for (int32_t i = 0; i < menu->getNbEntries(); ++i) {
        CMenuItem* item = menu->getEntry(i);
        if (item->isSeparator())
            continue;
        // A title may carry its shortcut after a tab, which is cut off here; without a tab the
        // whole title stays.
        const std::string title = item->getTitle().substr(0, item->getTitle().find('\t'));
        // The mark for disabled entries lets one comparison check the titles, their order, and
        // that each is enabled while a preset is selected.
        entries.push_back(title + (item->isEnabled() ? "" : " (off)"));
        if (title == "Erase and Rebuild Database")
            erase = dynamic_cast<LambdaMenuItem*>(item);
    }
    EXPECT_EQ(entries,
              (std::vector<std::string>{"Show Preset in folder", "Load Random Preset", "Hybridize",
                                        "Hybridize Favoring Selected Preset", "Delete Preset(s)",
                                        "Rename / Move Preset", "Auto-Play Previews", "Preview Fallback Clip",
                                        "Rescan Database", "Erase and Rebuild Database"}));
    browser->getList()->unselectAll();
    // Filling the menu again replaces its entries, so the pointer found above no longer counts.
    browser->fillOptionsMenu(menu);
    EXPECT_FALSE(menu->getEntry(0)->isEnabled());
    EXPECT_FALSE(menu->getEntry(3)->isEnabled());

    // The refilled menu's own entry (the first fill's entries are gone).
    erase = dynamic_cast<LambdaMenuItem*>(menu->getEntry(menu->getNbEntries() - 1));
    ASSERT_NE(erase, nullptr);
    dialogs.clear();
    // Choosing the entry does no more than ask; the database is still whole at this point.
    erase->getFunction()();
    ASSERT_EQ(dialogs.shown,
              std::vector<std::string>{"Warning: Are you sure you want to erase + rebuild the "
                                       "database?\nAll custom tagging and star ratings will be lost!"});
    // The same recorded question is answered twice, first with Cancel, which must leave the
    // rating, then with OK.
    dialogs.requests[0].callback(DialogButton::kCancel, "");
    EXPECT_EQ(ratingOf("O1"), "5");
    dialogs.requests[0].callback(DialogButton::kOK, "");
    // The rebuild runs on its own thread and has to finish before the database is read.
    processor.controller().getControllerContext().presetManager->waitForRebuild();
    EXPECT_EQ(ratingOf("O1"), "");
    // The preset is back because it is indexed from its file, while its rating was in the database
    // alone and is lost.
    EXPECT_EQ(sql("SELECT count(*) FROM Presets WHERE name = 'O1'"), "1");
}

TEST_F(PresetBrowserEditingTest, HybridDrawsAreNeverFourTimesTheSameRow)
{
    // Two rows are the smallest choice that allows a difference. Four even draws from two rows
    // agree in 2 of 16 cases, so without the rule about 25 of the 200 seeds would be expected to
    // fail.
    for (uint32_t seed = 1; seed <= 200; ++seed) {
        std::minstd_rand random(seed);
        for (const bool favour : {false, true}) {
            const auto rows = PB::drawHybridRows(2, 1, favour, random);
            EXPECT_FALSE(rows[0] == rows[1] && rows[1] == rows[2] && rows[2] == rows[3]) << seed;
            // The rows are unsigned, so the upper bound is the one to check.
            for (const size_t row : rows)
                EXPECT_LT(row, 2u);
        }
    }
    // The same seed draws the same rows.
    std::minstd_rand first(7);
    // Two generators with the same seed; a single one would have moved on after the first draw.
    std::minstd_rand second(7);
    EXPECT_EQ(PB::drawHybridRows(9, -1, false, first), PB::drawHybridRows(9, -1, false, second));
}

}  // namespace browser_editing_test
