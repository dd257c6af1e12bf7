// The preset browser page over a real preset database: presets written as files into a presets
// folder of the test's own, indexed by the controller's preset manager into an SQLite file, and
// the page built from a description in an offscreen frame on a controller connected to a
// processor. Search, sort keys, rating and category or tag filters, the location tree, loading a
// row, the inspector and the search shortcut; previews through the processor's clip 13.
#include "tests/GUI/PageFixture.h"

#include "tests/GUI/ProductPage.h"

#include "sdk/gui/controls/CTextEdit.h"
#include "sdk/vst3/hostprocessdata.h"
#include "sdk/gui/testing/RecordingDrawContext.h"
#include "sdk/gui/views/CScrollView.h"
#include "source/Controller/ControllerContext.h"
#include "source/Controller/PresetLibrary/PresetSql.h"
#include "source/Core/BackgroundLoad.h"
#include "source/Core/Prefs.h"
#include "source/Core/Messages/VstMessage.h"
#include "source/Core/State/VellJson.h"
#include "source/DSP/MidiProcessors/ClipPlayer.h"
#include "source/DSP/NorvaDSP.h"
#include "source/DSP/Oscillators/OscState.h"
#include "source/Modules/Wavetable/MultiSampleOscState.h"
#include "source/GUI/PresetBrowser/PresetBrowserController.h"
#include "source/GUI/PresetBrowser/PresetChips.h"
#include "source/GUI/PresetBrowser/PresetDataBrowser.h"
#include "source/GUI/PresetBrowser/PresetFolderTreeModel.h"
#include "source/GUI/PresetBrowser/PresetLocationTreeView.h"
#include "source/GUI/PresetBrowser/PresetPreviewClips.h"
#include "source/GUI/Views/VellOptionMenu.h"
#include "sdk/gui/controls/COptionMenu.h"
#include "source/Controller/Clips/ControllerClips.h"
#include "tests/Controller/ControllerPair.h"
#include "tests/support/BinaryTempHome.h"

#include <array>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

using namespace vgui;
using page_test::PageFixture;

namespace browser_page_test {

using PB = PresetBrowserController;

// One preset of the suite. The relative path gives its folder and name, and author and tags go
// into the file's header. The rating is not written to the file: the suite setup puts it into the
// database once the file is indexed.
struct PresetSpec
{
    const char* relative;  // below "Presets/", without the extension
    const char* author;
    std::vector<std::string> tags;
    // Passed to writePreset and found again as the normalized value of the volume parameter after
    // a load, for example 0.2 after loading BA Sub.
    double volume;
    // 0 stands for an unrated preset, which the rating filter lists under its entry 1.
    int rating;
};

// Names carry their category as a prefix ("BA" bass, "LD" lead, "PD" pad).
const PresetSpec kPresets[] = {
    {"Factory/BA Sub", "Ann", {"Dark"}, 0.2, 3},
    {"Factory/Bass/BA Reese", "Bob", {"Dark", "Wide"}, 0.3, 0},
    {"FactoryX/LD Saw", "Ann", {}, 0.4, 1},
    {"Factory Extra/PD Warm", "Cy", {"Wide"}, 0.5, 0},
    {"Zed", "Bob", {}, 0.6, 4},
};

// Runs the page on a processor, a presets folder and a database shared by the whole suite, while
// the views and the page controller are built anew for each test. Whatever a test leaves in the
// shared controller or in the preferences reaches the next one unless the constructor resets it.
struct PresetBrowserPageTest : PageFixture, ::testing::Test
{
    // Order matters here: the files are written before the processor starts and the database
    // opens, and the ratings can only be stored once the indexing has produced rows to attach them
    // to.
    static void SetUpTestSuite()
    {
        folder = new PresetsFolder;
        for (const PresetSpec& spec : kPresets) {
            const std::filesystem::path path =
                folder->root / "Presets" / (std::string(spec.relative) + ".NorvaPreset");
            std::filesystem::create_directories(path.parent_path());
            folder->writePreset(std::filesystem::relative(path, folder->root).string(), spec.volume);
            // writePreset is given just a path and a volume, so author and tags are patched into
            // the finished file's header. This has to happen before indexing, as the author
            // searches and tag chips are answered from what the database read.
            VellJson::rewriteHeader(path.string(), [&](nlohmann::json& header) {
                header["presetAuthor"] = spec.author;
                header["tags"] = spec.tags;
            });
        }
        startProcessor();
        // The maximum block of 64 samples matches the blocks that PresetPreviewTest later
        // processes, so that buffer and this setup have to change together.
        vst3::ProcessSetup setup{vst3::kRealtime, vst3::kSample32, 64, 48000.0};
        suiteProcessor->dsp->setupProcessing(setup);
        suiteProcessor->dsp->setActive(true);
        suiteProcessor->dsp->setProcessing(true);
        ControllerContext& context = suiteProcessor->controller().getControllerContext();
        context.fileMenus.presets->invalidate();
        PresetManager& database = *context.presetManager;
        ASSERT_TRUE(database.openDatabase());
        // The rebuild runs in the background. Querying before it ends could miss rows, and the
        // loop below would then leave those presets without their rating and without a failure.
        database.waitForRebuild();
        // Matches rows to specs by rebuilding the relative path from location and name. A preset
        // directly in the presets folder has an empty location and gets no slash, so "Zed"
        // compares as "Zed" while "Factory/Bass" and "BA Reese" join to "Factory/Bass/BA Reese".
        for (SQL_PresetRow& row : database.queryPresets("", {{PresetManager::kName, false}}))
            for (const PresetSpec& spec : kPresets)
                if (row.location + (row.location.empty() ? "" : "/") + row.name == spec.relative) {
                    // Ratings live in UserData under the preset's hash, not under its row id, so
                    // the statement looks the hash up from the id. REPLACE lets it run over a
                    // rating that is already there.
                    ASSERT_EQ(execSQL(database.connection(),
                                      "INSERT OR REPLACE INTO UserData (hash, rating) SELECT hash, ?1 FROM "
                                      "Presets WHERE preset_id = ?2",
                                      {int64_t{spec.rating}, row.presetId})
                                  .rc,
                              0);
                }
    }
    // Undoes the setup backwards: the rebuild stops first because it works on the folder's files,
    // processing is switched off before the activation it depends on, and the folder goes last,
    // after the processor that used it.
    static void TearDownTestSuite()
    {
        suiteProcessor->controller().getControllerContext().presetManager->stopRebuild();
        suiteProcessor->dsp->setProcessing(false);
        suiteProcessor->dsp->setActive(false);
        stopProcessor();
        delete folder;
        folder = nullptr;
    }

    // Resets preferences, browser state and filter parameters before build(), because a new page
    // takes its sort keys, columns, open folders and filters from them.
    PresetBrowserPageTest()
    {
        Prefs::instance().setStringPref(Prefs::Text::PresetBrowserSortBy, "");
        Prefs::instance().setStringPref(Prefs::Text::PresetBrowserColumns, "");
        Prefs::instance().setStringPref(Prefs::Text::PresetBrowserColumnWidths, "");
        // Starts with "Factory" open, so that its child "Factory/Bass" is among the visible rows
        // the tree tests count on.
        Prefs::instance().setStringPref(Prefs::Text::PresetBrowserExpandedFolders, "Factory");
        PresetBrowserState& state = processor.controller().getPresetBrowserState();
        // The state belongs to the controller and survives the page, so the search text and folder
        // of an earlier test would otherwise filter this test's rows.
        state = PresetBrowserState{};
        setPlain(PB::kRatingFilterTag, 0);
        setPlain(PB::kContentFilterTag, 0);
        build();
    }
    // The frame holds a plain pointer to the hook, and it outlives this destructor body because
    // the base class owns the harness. Unregistering here keeps it from calling a page that is
    // gone; the pointer is null when no page was made.
    ~PresetBrowserPageTest() override
    {
        if (browser)
            harness.frame().unregisterKeyboardHook(browser);
    }

    // Describes a 400 x 300 page and creates it. The order of the children is part of the contract
    // with the tests, which fetch them by index: 1 is the search field, 2 the clear button, 5 to 8
    // are the inspector's name, author, category and date, and the last two are the preview toggle
    // and the preview menu. A view inserted in between shifts them.
    void build()
    {
        UIDescriptionBuilder builder;
        builder.tag("Search", PB::kSearchTextTag)
            .tag("ClearSearch", PB::kClearSearchTag)
            .tag("Name", PB::kInspectorNameTag)
            .tag("Author", PB::kInspectorAuthorTag)
            .tag("Category", PB::kInspectorCategoryTag)
            .tag("Date", PB::kInspectorDateTag)
            .tpl("Page",
                 view("CViewContainer")
                     .size(400, 300)
                     .sub("PresetBrowserController")
                     .add(view("PresetDataBrowser").at(0, 0).size(400, 150))
                     .add(view("CTextEdit").at(0, 160).size(100, 20).attr("control-tag", "Search"))
                     .add(view("CKickButton").at(100, 160).size(20, 20).attr("control-tag", "ClearSearch"))
                     .add(view("CScrollView")
                              .at(0, 190)
                              .size(120, 100)
                              .attr("custom-view-name", "CategoryFilters"))
                     .add(view("CScrollView")
                              .at(130, 190)
                              .size(120, 100)
                              .attr("custom-view-name", "LocationScrollView"))
                     .add(view("CTextEdit").at(260, 160).size(140, 20).attr("control-tag", "Name"))
                     .add(view("CTextEdit").at(260, 180).size(140, 20).attr("control-tag", "Author"))
                     .add(view("CTextEdit").at(260, 200).size(140, 20).attr("control-tag", "Category"))
                     .add(view("CTextLabel").at(260, 220).size(140, 20).attr("control-tag", "Date"))
                     .add(view("CViewContainer")
                              .at(260, 240)
                              .size(140, 60)
                              .attr("custom-view-name", "TagsEditor"))
                     .add(view("CCheckBox").at(0, 290).size(20, 10).attr("custom-view-name", "PreviewToggle"))
                     .add(view("COptionMenu")
                              .at(20, 290)
                              .size(80, 10)
                              .attr("custom-view-name", "PreviewMenu")));
        // Runs whenever the description meets a sub-controller name, not just once. The test that
        // reopens the page relies on this: creating the template again stores the new controller
        // in the same members.
        PageFixture::build(builder, [this](std::string_view name, IController* parent) -> IController* {
            if (name != "PresetBrowserController")
                return nullptr;
            browser = new PB(parent, &processor.controller(), &description, &harness.runLoop());
            page = browser;
            return browser;
        });
        ASSERT_NE(browser, nullptr);
        // The harness's key presses reach the page through this hook. Creating the view does not
        // register it, so a test that creates the page a second time must repeat this call.
        harness.frame().registerKeyboardHook(browser);
    }

    // The filter and page tags double as parameter ids, so a test changes a filter through the
    // parameter rather than through a view.
    void setPlain(int32_t tag, double plain) { setPlainOfId(static_cast<vst3::ParamID>(tag), plain); }

    // Joins the names in the order the page lists them, so one string comparison checks both which
    // rows passed the filters and how they are sorted.
    std::string names()
    {
        std::string text;
        for (const SQL_PresetRow& row : browser->getRows())
            text += row.name + ";";
        return text;
    }

    // Joins the chip names in view order and puts a star after those switched on, for example
    // "Bass*;Lead;". Children of other classes are passed over.
    std::string chips()
    {
        std::string text;
        CViewContainer* area = browser->getCategoryArea()->getScrollContainer();
        for (uint32_t i = 0; i < area->getNbViews(); ++i)
            if (auto* chip = dynamic_cast<PresetFilterButton*>(area->getView(i)))
                text += chip->getName() + (chip->getValue() != 0.f ? "*" : "") + ";";
        return text;
    }

    // Finds a chip by its name among the views present now. Tests call it again for each click
    // instead of keeping the pointer, so a rebuild of the chips between two clicks does no harm.
    PresetFilterButton* chip(const std::string& name)
    {
        CViewContainer* area = browser->getCategoryArea()->getScrollContainer();
        for (uint32_t i = 0; i < area->getNbViews(); ++i)
            if (auto* found = dynamic_cast<PresetFilterButton*>(area->getView(i));
                found && found->getName() == name)
                return found;
        ADD_FAILURE() << "no chip " << name;
        return nullptr;
    }

    // Types a search as the field reports a finished edit.
    void search(const std::string& text)
    {
        // Child 1 of the page, as laid out in build().
        auto* field = dynamic_cast<CTextEdit*>(root->getView(1));
        ASSERT_NE(field, nullptr);
        field->setText(text);
        // Setting the text alone does not tell the page; this call notifies the field's listener,
        // which starts the query.
        field->valueChanged();
    }

    // The middle of a row of the list in frame coordinates.
    CPoint rowPoint(int32_t row)
    {
        PresetDataBrowser* list = browser->getList();
        // Rows are spaced one pixel wider than their height. With a pitch of p the middle of row 0
        // lies p / 2 below the header and that of row 1 at 1.5 p. The list sits at the frame's
        // origin and the scroll offset is not included, so this fits an unscrolled list.
        return {200., list->getHeaderHeight() + (row + 0.5) * (list->getRowHeight() + 1.)};
    }

    // Works for the edit fields as well as for the date label, because CTextEdit derives from
    // CTextLabel.
    std::string textOf(int index) { return dynamic_cast<CTextLabel*>(root->getView(index))->getText(); }

    // Created in the suite's setup and deleted in its teardown; tests that put files into it have
    // to remove them again.
    static inline PresetsFolder* folder = nullptr;
    // Set by the factory in build() and not owned here: the controller goes away with the page's
    // views.
    PB* browser = nullptr;
};

// Plain text is matched against names and the prefix "author:" switches to authors. With no sort
// preference stored, the rows come back by name.
TEST_F(PresetBrowserPageTest, SearchesNamesOrAuthorsAndClearingLeavesASpace)
{
    EXPECT_EQ(names(), "BA Reese;BA Sub;LD Saw;PD Warm;Zed;");
    const std::pair<const char*, const char*> cases[] = {
        {"BA", "BA Reese;BA Sub;"},
        {"author:Ann", "BA Sub;LD Saw;"},
        {"author:Bob", "BA Reese;Zed;"},
        {"'; DROP TABLE Presets; --", ""},
        {"%", "BA Reese;BA Sub;LD Saw;PD Warm;Zed;"},
        {"zzz", ""},
    };
    // The cases run on one page, each search replacing the last. The quoted SQL is treated as
    // text, which the next case confirms by still finding all five rows; "%" matches every name,
    // as the SQL wildcard does.
    for (const auto& [text, expected] : cases) {
        search(text);
        EXPECT_EQ(names(), expected) << text;
        EXPECT_EQ(processor.controller().getPresetBrowserState().searchText, text);
    }
    // An empty search leaves a single space in the field while the stored search text is really
    // empty, so code that reads the field must not take the space for a search.
    search("");
    EXPECT_EQ(textOf(1), " ");
    EXPECT_EQ(processor.controller().getPresetBrowserState().searchText, "");
    // Child 2 is the clear button, hidden while there is nothing to clear.
    EXPECT_FALSE(root->getView(2)->isVisible());
    EXPECT_EQ(names(), "BA Reese;BA Sub;LD Saw;PD Warm;Zed;");
}

// A click on a new column makes it the first key and moves the former first key to second place; a
// click on the present first key flips its direction, written as a leading minus. Starting from
// name, the clicks give "location,name", "-location,name", "category,-location" and
// "-date_modified,category".
TEST_F(PresetBrowserPageTest, HeaderClicksSortAndStoreTwoKeys)
{
    PresetDataBrowser* list = browser->getList();
    // Columns: Name (what the others leave), Location 200, Category 70, Date Modified 91, Rating 80.
    const double locationX = list->getColumnLeft(1) + 20.;
    // 20 px into the column stays clear of the zone around a column edge, where a press can start
    // a resize instead of a sort.
    const double categoryX = list->getColumnLeft(2) + 20.;
    const CPoint location{locationX, 10.};
    harness.click(location);
    EXPECT_EQ(Prefs::instance().getString(Prefs::Text::PresetBrowserSortBy), "location,name");
    // Locations compare character by character: the empty one first, then "Factory", "Factory
    // Extra" (space), "Factory/Bass" (slash) and "FactoryX".
    EXPECT_EQ(names(), "Zed;BA Sub;PD Warm;BA Reese;LD Saw;");
    harness.click(location);
    EXPECT_EQ(Prefs::instance().getString(Prefs::Text::PresetBrowserSortBy), "-location,name");
    EXPECT_EQ(names(), "LD Saw;BA Reese;PD Warm;BA Sub;Zed;");
    EXPECT_EQ(browser->getDataSource().getSortColumn(), PresetManager::kLocation);
    EXPECT_TRUE(browser->getDataSource().isSortDescending());
    harness.click({categoryX, 10.});
    EXPECT_EQ(Prefs::instance().getString(Prefs::Text::PresetBrowserSortBy), "category,-location");
    // The second key decides within a category: both bass presets tie, and the descending location
    // puts "Factory/Bass" before "Factory". Zed has no category and comes first.
    EXPECT_EQ(names(), "Zed;BA Reese;BA Sub;LD Saw;PD Warm;");
    harness.click({list->getColumnLeft(3) + 20., 10.});
    // The date column starts descending, unlike location and category. The row order is not
    // compared, since the dates come from when the setup wrote the files.
    EXPECT_EQ(Prefs::instance().getString(Prefs::Text::PresetBrowserSortBy), "-date_modified,category");
}

// Walks the rating entries, then the category chips, then the tag chips on one page, so each part
// has to leave its filter in a state the next part expects.
TEST_F(PresetBrowserPageTest, RatingAndCategoryOrTagChipsFilterTheRows)
{
    // Entry 0 shows everything, entry 1 the unrated presets, and a higher entry n exactly n - 1
    // stars. Entry 4 therefore finds BA Sub with its rating of 3, and entry 2 finds LD Saw alone,
    // not the higher ratings too. No preset has 2 stars, so entry 3 is empty.
    const std::pair<int, const char*> ratings[] = {
        {0, "BA Reese;BA Sub;LD Saw;PD Warm;Zed;"},
        {1, "BA Reese;PD Warm;"},
        {2, "LD Saw;"},
        {4, "BA Sub;"},
        {5, "Zed;"},
        {3, ""},
    };
    for (const auto& [entry, expected] : ratings) {
        setPlain(PB::kRatingFilterTag, entry);
        EXPECT_EQ(names(), expected) << entry;
    }
    setPlain(PB::kRatingFilterTag, 0);

    EXPECT_EQ(chips(), "(no category);Bass;Lead;Pad;");
    // Chips run from (10, 10) without gaps and wrap to a new line of 20 px before W - 10.
    CScrollView* area = browser->getCategoryArea();
    const double width = area->getViewSize().getWidth();
    // x and y follow the place where the next chip should start: the right edge of the previous
    // one, or the start of the next line.
    double x = 10.;
    double y = 10.;
    for (uint32_t i = 0; i < area->getScrollContainer()->getNbViews(); ++i) {
        const CRect chipRect = area->getScrollContainer()->getView(i)->getViewSize();
        // A chip that does not continue the line must have wrapped, so the expected place moves to
        // the next line; the checks below then reject a chip that is at neither place.
        if (chipRect.left != x) {
            x = 10.;
            y += 20.;
        }
        EXPECT_EQ(chipRect.left, x) << i;
        EXPECT_EQ(chipRect.top, y) << i;
        EXPECT_EQ(chipRect.getHeight(), 20.);
        // A chip may pass the right margin only when it stands first in its line, where wrapping
        // again would not help.
        EXPECT_TRUE(chipRect.right <= width - 10. || chipRect.left == 10.) << i;
        x = chipRect.right;
    }
    EXPECT_GT(y, 10.) << "four chips wrap in a 120 px area";
    // The last line's top, plus its 20 px of height, plus a margin of 10 px below.
    EXPECT_EQ(area->getContainerSize().getHeight(), y + 30.);
    harness.click(vgui::testing::FrameHarness::centerOf(*chip("Bass")));
    EXPECT_EQ(names(), "BA Reese;BA Sub;");
    // Chips add up: with Bass already on, this one widens the result by Zed instead of narrowing
    // it. Clicking Bass again below removes its two rows.
    harness.click(vgui::testing::FrameHarness::centerOf(*chip("(no category)")));
    EXPECT_EQ(names(), "BA Reese;BA Sub;Zed;");
    EXPECT_EQ(chips(), "(no category)*;Bass*;Lead;Pad;");
    harness.click(vgui::testing::FrameHarness::centerOf(*chip("Bass")));
    EXPECT_EQ(names(), "Zed;");

    // Value 1 shows tags in place of categories. The "(no category)" chip is still on at this
    // point, yet Zed is missing from the tag results below, so the category choice no longer
    // counts once tags are shown.
    setPlain(PB::kContentFilterTag, 1);
    browser->refresh(PB::kRebuildFilters);
    EXPECT_EQ(chips(), "Dark;N2;Wide;");
    harness.click(vgui::testing::FrameHarness::centerOf(*chip("Wide")));
    EXPECT_EQ(names(), "BA Reese;PD Warm;");
    // Tags add up as the categories do: BA Sub has only "Dark" and joins, and BA Reese, which has
    // both tags, is still listed once.
    harness.click(vgui::testing::FrameHarness::centerOf(*chip("Dark")));
    EXPECT_EQ(names(), "BA Reese;BA Sub;PD Warm;");
}

// Checks the tree's visible order and then filters by each folder in turn.
TEST_F(PresetBrowserPageTest, TheLocationTreeOpensFactoryAndFiltersByFolder)
{
    PresetLocationTreeView* tree = browser->getLocationTree();
    ASSERT_NE(tree, nullptr);
    std::string shown;
    // The visible rows are indices into the tree's nodes. The first path is empty: it is the
    // presets folder itself.
    for (const int32_t node : tree->getVisibleRows())
        shown += tree->tree().nodes[static_cast<size_t>(node)].path + ";";
    // The presets list orders "Factory Extra" (a space) before "Factory" and its sub-folder.
    EXPECT_EQ(shown, ";Factory Extra;Factory;Factory/Bass;FactoryX;");

    // A folder includes its sub-folders, so "Factory" also lists BA Reese from "Factory/Bass". It
    // must not take in "FactoryX" or "Factory Extra", which merely begin with the same letters.
    // The empty path lifts the filter.
    const std::pair<std::string, const char*> cases[] = {
        {"Factory", "BA Reese;BA Sub;"},
        {"Factory/Bass", "BA Reese;"},
        {"FactoryX", "LD Saw;"},
        {"Factory Extra", "PD Warm;"},
        {"", "BA Reese;BA Sub;LD Saw;PD Warm;Zed;"},
    };
    for (const auto& [path, expected] : cases) {
        // Searches all nodes rather than the visible rows, so it would find a folder inside a
        // closed one too; -1 means there is none.
        const int32_t node = [&] {
            for (size_t i = 0; i < tree->tree().nodes.size(); ++i)
                if (tree->tree().nodes[i].path == path)
                    return static_cast<int32_t>(i);
            return -1;
        }();
        ASSERT_GE(node, 0) << path;
        tree->selectNode(node, false);
        EXPECT_EQ(processor.controller().getPresetBrowserState().locationFilter, path);
        EXPECT_EQ(names(), expected) << path;
    }
}

TEST_F(PresetBrowserPageTest, TreeClicksToggleLeftOfTheLabelAndSelectElsewhereAndKeysWalkIt)
{
    PresetLocationTreeView* tree = browser->getLocationTree();
    ASSERT_NE(tree, nullptr);
    PresetBrowserState& state = processor.controller().getPresetBrowserState();
    // Where build() places the location scroll view, used to turn tree positions into frame
    // coordinates.
    const CPoint origin(130., 190.);
    // The row at which a path is shown, or -1 when it is hidden inside a closed folder. Rows shift
    // as folders open and close, so an index is good only until the next toggle.
    auto rowOf = [&](const std::string& path) {
        const auto& rows = tree->getVisibleRows();
        for (size_t row = 0; row < rows.size(); ++row)
            if (tree->tree().nodes[static_cast<size_t>(rows[row])].path == path)
                return static_cast<int>(row);
        return -1;
    };
    // The rows begin 10 px below the top of the tree, and the half row aims at the middle.
    auto rowY = [&](int row) { return origin.y + 10. + (row + 0.5) * tree->getRowHeight(); };
    const int factory = rowOf("Factory");
    ASSERT_GT(factory, 0);
    EXPECT_EQ(rowOf("Factory/Bass"), factory + 1);
    // "Factory" has depth 1 and children: a press left of 1 x 17 + 10 px only closes it.
    harness.click({origin.x + 5., rowY(factory)});
    EXPECT_EQ(rowOf("Factory/Bass"), -1);
    EXPECT_EQ(Prefs::instance().getString(Prefs::Text::PresetBrowserExpandedFolders), "");
    // The toggle closed the folder without selecting it: the filter is still the empty one.
    EXPECT_EQ(state.locationFilter, "");
    // 60 px lies right of the 27 px where this row's toggle zone ends, so the same row is now
    // selected instead of toggled.
    harness.click({origin.x + 60., rowY(factory)});
    EXPECT_EQ(state.locationFilter, "Factory");
    EXPECT_EQ(names(), "BA Reese;BA Sub;");

    // Right opens, Down walks, Left goes to the parent, Up walks to "Local" and no further.
    EXPECT_TRUE(harness.keyDown(VirtualKey::Right).consumed);
    EXPECT_EQ(Prefs::instance().getString(Prefs::Text::PresetBrowserExpandedFolders), "Factory");
    EXPECT_TRUE(harness.keyDown(VirtualKey::Down).consumed);
    EXPECT_EQ(state.locationFilter, "Factory/Bass");
    EXPECT_EQ(names(), "BA Reese;");
    EXPECT_TRUE(harness.keyDown(VirtualKey::Left).consumed);
    EXPECT_EQ(state.locationFilter, "Factory");
    // One Up for each row above "Factory". With "Factory Extra" and the presets folder before it,
    // that is two presses.
    for (int row = factory; row > 0; --row)
        EXPECT_TRUE(harness.keyDown(VirtualKey::Up).consumed);
    EXPECT_EQ(state.locationFilter, "");
    // At the top the tree leaves the key to others, unlike the preset list, which takes Up on its
    // first row even though nothing moves.
    EXPECT_FALSE(harness.keyDown(VirtualKey::Up).consumed);
    EXPECT_FALSE(harness.keyDown(VirtualKey::Left).consumed);
    // A press below the last row is not taken by the tree.
    EXPECT_FALSE(harness.mouseDown({origin.x + 60., origin.y + 98.}).consumed);
}

// Covers the three ways a selection can change: a click, which loads; a click with Ctrl, which
// only extends the selection; and the page's own reselection after a query, which must not load.
TEST_F(PresetBrowserPageTest, ARowClickLoadsItsPresetAndTheInspectorSummarisesSelections)
{
    NorvaController& controller = processor.controller();
    const std::string before = controller.getPresetPath();
    harness.click(rowPoint(1));  // BA Sub
    const std::string expected = (folder->root / "Presets/Factory/BA Sub.NorvaPreset").string();
    EXPECT_EQ(controller.getPresetPath(), expected);
    // Proves that the preset's content arrived and not just its path: this is the volume the file
    // was written with.
    EXPECT_NEAR(processor.controller().getParamNormalized(idOf(kVolumeTag)), 0.2, 1e-6);
    EXPECT_EQ(textOf(5), "BA Sub");
    EXPECT_EQ(textOf(6), "Ann");
    EXPECT_EQ(textOf(7), "Bass");
    // Only the length of the date text is checked, because the date itself depends on when the
    // file was written.
    EXPECT_EQ(textOf(8).size(), 19u);

    // Ctrl adds rows without loading them.
    harness.click(rowPoint(0), MouseButton::Left, {ModifierKey::Control});
    harness.click(rowPoint(2), MouseButton::Left, {ModifierKey::Control});
    EXPECT_EQ(controller.getPresetPath(), expected);
    // The selection is now BA Reese, BA Sub and LD Saw: three presets by two authors (Bob, Ann and
    // Ann again) in two categories (Bass twice, Lead once).
    EXPECT_EQ(textOf(5), "3 presets selected");
    EXPECT_EQ(textOf(6), "2 authors selected");
    EXPECT_EQ(textOf(7), "2 categories selected");
    EXPECT_EQ(textOf(8), "3 presets selected");
    EXPECT_GT(browser->getTagsEditor()->getNbViews(), 0u);

    // A new query keeps the selected presets selected, in their order.
    std::vector<int64_t> ids;
    // Compares preset ids and not row numbers, since a new query may put the same preset into
    // another row.
    for (const int32_t row : browser->getList()->getSelection())
        ids.push_back(browser->getRows()[static_cast<size_t>(row)].presetId);
    browser->refresh(PB::kRequery);
    std::vector<int64_t> after;
    for (const int32_t row : browser->getList()->getSelection())
        after.push_back(browser->getRows()[static_cast<size_t>(row)].presetId);
    EXPECT_EQ(after, ids);

    // The controller's own selection after a search does not load.
    search("Zed");
    // Zed is the only row now, but it is neither selected nor loaded: the loaded preset simply has
    // no row here, and the inspector is cleared.
    EXPECT_EQ(controller.getPresetPath(), expected);
    EXPECT_TRUE(browser->getList()->getSelection().empty());
    EXPECT_EQ(textOf(5), "");
    search("BA");
    // When the loaded preset is listed again it alone is selected; the earlier selection of three
    // does not come back.
    ASSERT_EQ(browser->getList()->getSelection().size(), 1u);
    EXPECT_EQ(browser->getRows()[static_cast<size_t>(browser->getList()->getSelectedRow())].name, "BA Sub");
    EXPECT_EQ(controller.getPresetPath(), expected);
    (void)before;
}

// The shortcut needs page 0, main area 3 and the shortcuts preference together. The cases break
// one of these conditions at a time.
TEST_F(PresetBrowserPageTest, CtrlFFocusesTheSearchOnlyOnTheBrowserArea)
{
    Prefs::instance().setBool(Prefs::Bool::EnableKeyboardShortcuts, true);
    struct Case
    {
        double page;
        double area;
        bool shortcuts;
        bool focused;
    };
    const Case cases[] = {{0, 3, true, true}, {1, 3, true, false}, {0, 2, true, false}, {0, 3, false, false}};
    for (const Case& c : cases) {
        // Takes away the focus the previous case may have given, which would otherwise make the
        // check below pass by itself.
        harness.frame().setFocusView(nullptr);
        setPlain(PB::kPageTag, c.page);
        setPlain(PB::kMainAreaTag, c.area);
        Prefs::instance().setBool(Prefs::Bool::EnableKeyboardShortcuts, c.shortcuts);
        const KeyboardEvent event = harness.keyDown(VirtualKey::None, U'f', {ModifierKey::Control});
        // When the shortcut does not apply, the key has to stay unconsumed so that something else
        // can use it.
        EXPECT_EQ(event.consumed, c.focused) << c.page << " " << c.area;
        EXPECT_EQ(harness.frame().getFocusView() == root->getView(1), c.focused) << c.page << " " << c.area;
    }
    // The constructor does not reset these two parameters, and the processor is shared, so the
    // test has to put them back itself.
    setPlain(PB::kPageTag, 0);
    setPlain(PB::kMainAreaTag, 0);
    Prefs::instance().setBool(Prefs::Bool::EnableKeyboardShortcuts, true);
}

// Feeds play state messages straight into the page without running the processor. Only reports for
// clip 13 that carry a play state may change the preview flag.
TEST_F(PresetBrowserPageTest, PlayStateReportsOfThePreviewClipShowTheLoadedRowPlaying)
{
    harness.click(rowPoint(1));  // BA Sub
    // Leaving out the state builds a message without the PlayState attribute, which differs from
    // one reporting state 0.
    auto report = [&](int64_t clip, std::optional<int64_t> state) {
        auto message = processor.fixture.message("ClipPlayer");
        message->getAttributes()->setInt("ClipID", clip);
        if (state)
            message->getAttributes()->setInt("PlayState", *state);
        browser->notify(VstMessage(message.get()));
    };
    report(13, 2);
    EXPECT_TRUE(browser->isPreviewing());
    // The preview belongs to the loaded preset, so its row shows as playing and the others do not.
    EXPECT_TRUE(browser->isPreviewPlaying(1));
    EXPECT_FALSE(browser->isPreviewPlaying(0));
    // Neither the stop of another clip nor a message for clip 13 without a state may end the
    // preview.
    report(5, 0);
    report(13, std::nullopt);
    EXPECT_TRUE(browser->isPreviewing());
    // State 2 means playing; another state for clip 13, here 1, ends the preview.
    report(13, 1);
    EXPECT_FALSE(browser->isPreviewing());
    report(13, 2);
    harness.click(rowPoint(0));  // loading another preset clears the flag
    EXPECT_FALSE(browser->isPreviewing());
}

// The product's page, from its template with the default skin's art, over the suite's presets
// searched down to three rows (the date column left out: the files are written by the test).
TEST_F(PresetBrowserPageTest, TheProductPageWithThreeRowsAsDrawn)
{
    // Has to be set before the page below is created, as that page lays out its columns from this
    // preference.
    Prefs::instance().setStringPref(Prefs::Text::PresetBrowserColumns,
                                    "name,location,category,author,rating");
    // A second page controller, on the same shared processor as the fixture's own page; the checks
    // below use this one.
    PB* shown = nullptr;
    page_test::ProductPage product(
        "PresetBrowser", {1190., 652.},
        [&](std::string_view name, IController* parent, page_test::ProductPage& made) -> IController* {
            if (name != "PresetBrowserController")
                return nullptr;
            shown = new PB(parent, &processor.controller(), &made.description, &made.harness.runLoop());
            return shown;
        });
    ASSERT_NE(product.view, nullptr);
    ASSERT_NE(shown, nullptr);

    // The search field of the template, found by its tag.
    std::function<CTextEdit*(CViewContainer*)> searchField = [&](CViewContainer* container) -> CTextEdit* {
        // Searches depth first through nested containers, so the test does not depend on where the
        // template places the field.
        for (uint32_t i = 0; i < container->getNbViews(); ++i) {
            CView* child = container->getView(i);
            if (auto* field = dynamic_cast<CTextEdit*>(child); field && field->getTag() == PB::kSearchTextTag)
                return field;
            if (CViewContainer* inner = child->asViewContainer())
                if (CTextEdit* found = searchField(inner))
                    return found;
        }
        return nullptr;
    };
    CTextEdit* field = searchField(product.view->asViewContainer());
    ASSERT_NE(field, nullptr);
    // "s" ignores case: it finds Reese, Sub and Saw, while "PD Warm" and "Zed" do not contain it.
    field->setText("s");
    field->valueChanged();
    std::string rows;
    for (const SQL_PresetRow& row : shown->getRows())
        rows += row.name + ";";
    EXPECT_EQ(rows, "BA Reese;BA Sub;LD Saw;");
    // No row selected: the inspector stays empty (the files' dates change with every run).
    shown->getList()->unselectAll();
    product.harness.advance(1);
    // An empty result means the image matches the stored one within the tolerance for text.
    EXPECT_EQ(vgui::testing::compareWithGolden("norva-preset-browser-rows", product.image(),
                                               panel_images::textTolerance()),
              "");
}

// The loaded row's progress bar follows the processor's three background loaders (the main
// oscillators' multisample loads): the mean of the busy ones until none is busy, then none.
TEST_F(PresetBrowserPageTest, TheLoadedRowShowsTheBusyLoadersMeanProgressUntilNoneIsBusy)
{
    const NorvaDSPSharedData* shared = processor.controller().getDSPSharedData();
    ASSERT_NE(shared, nullptr);
    std::array<BackgroundLoad*, 3> loads{};
    for (size_t osc = 0; osc < loads.size(); ++osc) {
        const MultiSampleOscState* multiSample =
            processor.dsp->oscillator(static_cast<int32_t>(osc)).multiSample();
        ASSERT_NE(multiSample, nullptr);
        // The controller must see the very objects the oscillators report into, not copies;
        // otherwise the values stored below would not be what a real load shows.
        ASSERT_EQ(shared->backgroundLoads[osc], &multiSample->loadStatus()) << osc;
        // The test stands in for the sample threads of an idle processor.
        ASSERT_FALSE(shared->backgroundLoads[osc]->busy.load());
        // The shared data gives read access only. The test writes because it plays the part of the
        // sample threads, which the check above found idle.
        loads[osc] = const_cast<BackgroundLoad*>(shared->backgroundLoads[osc]);
    }
    // Puts the loaders back when the test ends, also when a failed ASSERT returns early; they
    // belong to the suite's processor and a loader left busy would disturb later tests.
    struct Restore
    {
        std::array<BackgroundLoad*, 3>& loads;
        std::array<double, 3> progress{};
        ~Restore()
        {
            for (size_t osc = 0; osc < loads.size(); ++osc) {
                loads[osc]->busy.store(false);
                loads[osc]->progress.store(progress[osc]);
            }
        }
    } restore{loads};
    // Saved before the first store below, since the destructor writes these values back.
    for (size_t osc = 0; osc < loads.size(); ++osc)
        restore.progress[osc] = loads[osc]->progress.load();

    // 1 means done, for which no bar is drawn; this is what a row shows before anything is loaded.
    EXPECT_EQ(browser->getPreviewProgress(1), 1.);
    harness.click(rowPoint(1));  // BA Sub
    // A load starts the bar at 0 even though no loader is busy yet; the first animate() with real
    // values moves it on.
    EXPECT_EQ(browser->getPreviewProgress(1), 0.);
    EXPECT_EQ(browser->getPreviewProgress(0), 1.);  // only the selected row shows a load

    loads[0]->progress.store(0.2);
    loads[0]->busy.store(true);
    loads[1]->progress.store(0.9);  // idle: not counted
    loads[2]->progress.store(0.6);
    loads[2]->busy.store(true);
    // The row's progress is renewed here and not when a loader changes, so each step of the test
    // needs its own call.
    browser->animate();
    // The mean of the two busy loaders: (0.2 + 0.6) / 2 = 0.4. Counting the idle 0.9 as well would
    // give about 0.57.
    EXPECT_NEAR(browser->getPreviewProgress(1), 0.4, 1e-12);
    loads[0]->busy.store(false);
    browser->animate();
    // Only the third loader is still busy, so its 0.6 stands alone. The value follows the mean of
    // the busy ones and could also fall when a fast loader finishes.
    EXPECT_NEAR(browser->getPreviewProgress(1), 0.6, 1e-12);
    loads[2]->busy.store(false);
    browser->animate();
    EXPECT_EQ(browser->getPreviewProgress(1), 1.);
    // Once done, a loader that starts later (no preset load) draws no bar.
    loads[1]->busy.store(true);
    browser->animate();
    EXPECT_EQ(browser->getPreviewProgress(1), 1.);

    // Progress values out of range count as their nearest end; no shared data reads as done.
    loads[0]->progress.store(7.);
    loads[0]->busy.store(true);
    loads[1]->progress.store(-3.);
    // Loader 1 is still busy from the step above, so 7 counts as 1 and -3 as 0, and the mean is
    // 0.5. The third loader is idle and left out.
    EXPECT_NEAR(PB::busyLoadersProgress(shared), 0.5, 1e-12);
    EXPECT_EQ(PB::busyLoadersProgress(nullptr), 1.);
}

}  // namespace browser_page_test

namespace browser_page_test {

// Drags near column edges with the real mouse path, then checks that the arrow keys stop at both
// ends of the list.
TEST_F(PresetBrowserPageTest, HeaderEdgesOfTheLastTwoColumnsSortInsteadOfResizingAndArrowsStopAtTheEnds)
{
    PresetDataBrowser* list = browser->getList();
    // The first column takes what the others leave, never less than 60 px.
    EXPECT_EQ(list->getColumnWidth(0), 60.);
    // Within 5 px of column 3's right edge (scrolled into the 400 px frame): no resize, a header
    // click.
    list->setScrollOffset({150., 0.});
    // Three pixels inside the right edge of column 3. The offset is read back from the list
    // instead of assuming 150, in case the list limits how far it scrolls.
    const double edge3 = list->getColumnLeft(4) - 3. - list->getScrollOffset().x;
    harness.drag({edge3, 10.}, {edge3 - 30., 10.});
    // The width is unchanged and the drag counted as a header click, so date becomes the first
    // sort key and name the second.
    EXPECT_EQ(list->getColumnWidth(3), 91.);
    EXPECT_EQ(Prefs::instance().getString(Prefs::Text::PresetBrowserSortBy), "-date_modified,name");

    // Column 1's edge resizes it; the release stores the widths.
    list->setScrollOffset({0., 0.});
    // Emptied so that the text checked below can only come from the release of this drag.
    Prefs::instance().setStringPref(Prefs::Text::PresetBrowserColumnWidths, "");
    const double edge1 = list->getColumnLeft(2) - 3.;
    harness.drag({edge1, 10.}, {edge1 - 40., 10.});
    const double location = list->getColumnWidth(1);
    EXPECT_LT(location, 200.);
    // Column 2 gains what column 1 loses, so the two always add up to 270 here: a location width
    // of 160, for example, leaves 110 for the category.
    EXPECT_EQ(list->getColumnWidth(2), 70. + 200. - location);
    EXPECT_EQ(Prefs::instance().getString(Prefs::Text::PresetBrowserColumnWidths),
              "60," + std::to_string(static_cast<int>(location)) + "," +
                  std::to_string(static_cast<int>(270. - location)) + ",91,80");

    // Up on the first row and Down on the last change nothing but are taken.
    harness.click(rowPoint(0));
    // Taken although nothing moves, so the key does not travel on to another handler at the end of
    // the list.
    EXPECT_TRUE(harness.keyDown(VirtualKey::Up).consumed);
    EXPECT_EQ(list->getSelectedRow(), 0);
    harness.click(rowPoint(4));
    EXPECT_TRUE(harness.keyDown(VirtualKey::Down).consumed);
    EXPECT_EQ(list->getSelectedRow(), 4);
    EXPECT_TRUE(harness.keyDown(VirtualKey::Up).consumed);
    EXPECT_EQ(list->getSelectedRow(), 3);
    // The row moved to loads (the rows are in date order now).
    const SQL_PresetRow& moved = browser->getRows()[3];
    // Moving with the arrows loads the preset just as a click does. The expected path comes from
    // the row itself, since the date order of the files is not fixed.
    EXPECT_EQ(processor.controller().getPresetPath(), moved.getFullPath(moved.name));
}

}  // namespace browser_page_test

namespace browser_page_test {

// Closes the page and creates it again from the same description. Folder, open folders and sort
// order come from the controller's state and the preferences; the search text is dropped with the
// page.
TEST_F(PresetBrowserPageTest, AReopenedPageShowsTheSameFolderSortAndOpenFoldersButNoSearch)
{
    PresetBrowserState& state = processor.controller().getPresetBrowserState();
    search("a");
    PresetLocationTreeView* tree = browser->getLocationTree();
    tree->selectNode(presetfolders::findNode(tree->tree(), "Factory"), false);
    harness.click({browser->getList()->getColumnLeft(1) + 20., 10.});  // Location ascending
    // Both names contain an "a" and lie in or below "Factory"; by location, "Factory" comes before
    // "Factory/Bass".
    EXPECT_EQ(names(), "BA Sub;BA Reese;");

    // The editor closes: the page goes with its views.
    harness.frame().unregisterKeyboardHook(browser);
    harness.frame().removeView(root, true);
    // Cleared so that the check after the new page is created shows that the factory really ran
    // again, and so that nothing uses the destroyed page.
    root = nullptr;
    browser = nullptr;
    EXPECT_EQ(state.searchText, "");
    EXPECT_EQ(state.locationFilter, "Factory");
    // The folder tree is kept in the controller's state, so it is still there while no page
    // exists.
    ASSERT_TRUE(state.folderTree);

    // Creates the template through the description made in build(), whose factory sets the page
    // pointer anew.
    auto* view = description.createView("Page", editor.get());
    ASSERT_NE(view, nullptr);
    root = view->asViewContainer();
    harness.add(root);
    ASSERT_NE(browser, nullptr);
    harness.frame().registerKeyboardHook(browser);
    // The same two rows as before closing, now from folder and sort order alone, without the
    // search.
    EXPECT_EQ(names(), "BA Sub;BA Reese;");
    EXPECT_EQ(browser->getDataSource().getSortColumn(), PresetManager::kLocation);
    tree = browser->getLocationTree();
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(tree->tree().nodes[static_cast<size_t>(tree->getSelectedNode())].path, "Factory");
    EXPECT_EQ(textOf(1), " ");
}

}  // namespace browser_page_test

namespace browser_page_test {

// Draws the tree into a recording context and counts the operations, so no image has to be
// compared.
TEST_F(PresetBrowserPageTest, TheTreeDrawsLocalSelectedWithoutATriangleAndTrianglesOnlyOnFoldersWithChildren)
{
    PresetLocationTreeView* tree = browser->getLocationTree();
    ASSERT_NE(tree, nullptr);
    vgui::testing::RecordingDrawContext context(CRect(0, 0, 400, 300));
    tree->drawRect(&context, tree->getViewSize());
    std::string labels;
    int triangles = 0;
    int selections = 0;
    for (const auto& record : context.getRecords()) {
        // The labels hold only the last part of a path: "Factory/Bass" is drawn as "Bass", and the
        // empty path as "Local".
        if (record.op == vgui::testing::DrawRecord::Op::Text)
            labels += record.text + ";";
        if (record.op == vgui::testing::DrawRecord::Op::Polygon)
            ++triangles;
        // In this tree a filled rectangle marks the selected row, so their number is the number of
        // selections drawn.
        if (record.op == vgui::testing::DrawRecord::Op::Rect && record.style == kDrawFilled)
            ++selections;
    }
    EXPECT_EQ(labels, "Local;Factory Extra;Factory;Bass;FactoryX;");
    EXPECT_EQ(triangles, 1) << "only Factory has a sub-folder";
    EXPECT_EQ(selections, 1) << "the presets folder is selected while no location is chosen";
}

}  // namespace browser_page_test

namespace browser_page_test {

// Loads a preset first, so that the cleared inspector is a real change and not just its initial
// state.
TEST_F(PresetBrowserPageTest, ADatabaseThatCannotBeOpenedShowsAnEmptyListAndAClearedInspector)
{
    PresetManager& database = *processor.controller().getControllerContext().presetManager;
    harness.click(rowPoint(1));
    EXPECT_EQ(textOf(5), "BA Sub");
    // Kept to restore the path at the end; the database is shared by the suite, and later tests
    // need it working.
    const std::string path = database.databasePath();
    // This path goes through a regular file as if it were a folder, so no database file can be
    // created there.
    database.setDatabasePath(
        (folder->root / "Presets" / "Factory" / "BA Sub.NorvaPreset" / "presets.db").string());
    browser->refresh(PB::kRequery | PB::kRebuildFilters);
    EXPECT_EQ(names(), "");
    EXPECT_EQ(chips(), "");
    EXPECT_EQ(textOf(5), "");
    // A search without a database must also give an empty list. Its text stays in place, which is
    // why only the two "BA" rows are listed after the recovery.
    search("BA");
    EXPECT_EQ(names(), "");

    database.setDatabasePath(path);
    browser->refresh(PB::kRequery);
    // The query before this may run while the index is still being built, so the test waits and
    // then queries again together with the chips.
    database.waitForRebuild();
    browser->refresh(PB::kRequery | PB::kRebuildFilters);
    EXPECT_EQ(names(), "BA Reese;BA Sub;");
}

}  // namespace browser_page_test

namespace browser_page_test {

// Previews through the processor: what clip 13 holds after a preview starts, and whether it plays.
struct PresetPreviewTest : PresetBrowserPageTest
{
    // Runs after the base constructor has built the page. Auto-play is off and the first fallback
    // clip chosen, so a test hears a preview only when it asks for one.
    PresetPreviewTest()
    {
        Prefs::instance().setBool(Prefs::Bool::PreviewPresetOnLoad, false);
        Prefs::instance().setInt(Prefs::Int::PresetPreviewDefaultClip, 0);
    }
    // Stops the preview while the page still exists, since the base destructor runs later. The
    // blocks let the shared processor act on the stop, and removing the clips folder makes the
    // next test use the built-in clips again.
    ~PresetPreviewTest() override
    {
        browser->stopPreview();
        runBlocks(2);
        Prefs::instance().setBool(Prefs::Bool::PreviewPresetOnLoad, false);
        Prefs::instance().setInt(Prefs::Int::PresetPreviewDefaultClip, 0);
        // With the error code, the removal does not throw from the destructor.
        std::error_code ignored;
        std::filesystem::remove_all(folder->root / "Clips", ignored);
    }

    // Loads the preset of a row from the list (another row first, with auto-play off, so that
    // the click is a load whatever was loaded before).
    void loadRow(int32_t row)
    {
        Prefs& prefs = Prefs::instance();
        // Auto-play is off for the first click so that it cannot start a preview of the wrong row,
        // and is restored before the click that counts.
        const bool autoPlay = prefs.getBool(Prefs::Bool::PreviewPresetOnLoad);
        prefs.setBool(Prefs::Bool::PreviewPresetOnLoad, false);
        // A row other than the wanted one: row 1 when row 0 is wanted, otherwise row 0.
        harness.click(rowPoint(row == 0 ? 1 : 0));
        prefs.setBool(Prefs::Bool::PreviewPresetOnLoad, autoPlay);
        harness.click(rowPoint(row));
    }
    // Previews are started and stopped by the page but carried out by the processor, so tests run
    // a few blocks before they look at the clip.
    void runBlocks(int count)
    {
        for (int i = 0; i < count; ++i) {
            block.beginBlock(64);
            processor.dsp->process(block.data());
        }
    }
    MidiClipModule& previewClip() { return processor.dsp->clipPlayer().extraClip(); }
    // The keys of clip 13's notes in time order.
    std::vector<int32_t> previewKeys()
    {
        // Empty when the processor holds no clip as well as when the clip has no notes. Note-offs
        // are left out, so each note is counted once.
        std::vector<int32_t> keys;
        if (const auto& clip = previewClip().clip)
            for (const auto& item : clip->timeline)
                if (item.kind == MidiClip::kNoteOnItem)
                    keys.push_back(item.note->noteNum);
        return keys;
    }
    // The play state report of clip 13 that ends the page's preview.
    void reportStopped()
    {
        // The test sends this report to the page itself, as a real stop would, so that the next
        // startPreview() begins from a page that is not previewing.
        auto message = processor.fixture.message("ClipPlayer");
        message->getAttributes()->setInt("ClipID", 13);
        message->getAttributes()->setInt("PlayState", 0);
        browser->notify(VstMessage(message.get()));
    }
    // Writes a MIDI file with the given keys one after another, each one beat long (96 ticks at 96
    // ticks per beat). The notes are the inside of a Python list, for example "72, 76". The test
    // machine needs python3 with the mido module.
    void writeClipFile(const char* name, const char* notes)
    {
        std::filesystem::create_directories(folder->root / "Clips");
        const std::string script = "import mido, sys\n"
                                   "f = mido.MidiFile(ticks_per_beat=96)\n"
                                   "t = mido.MidiTrack(); f.tracks.append(t)\n"
                                   "for n in [" +
                                   std::string(notes) +
                                   "]:\n"
                                   "    t.append(mido.Message('note_on', note=n, velocity=100, time=0))\n"
                                   "    t.append(mido.Message('note_off', note=n, velocity=64, time=96))\n"
                                   "f.save(sys.argv[1])\n";
        const std::string path = (folder->root / "Clips" / name).string();
        // The script stands in double quotes for the shell, so it may contain single quotes only;
        // the path is in single quotes and must not contain one.
        ASSERT_EQ(std::system(("/usr/bin/python3 -c \"" + script + "\" '" + path + "'").c_str()), 0);
    }

    // The block size of 64 is the maximum announced to the processor in the suite's setup and the
    // size runBlocks() asks for.
    vst3::HostProcessData block{std::vector<vst3::int32>{}, std::vector<vst3::int32>{2}, 64};
};

// The keys expected from the built-in fallback clips 0 and 1, in time order; a repeated number is
// a key struck again. The two differ, so a test can tell which clip was sent.
const std::vector<int32_t> kBuiltInOne = {36, 36, 48, 48, 60, 60, 72, 72};
const std::vector<int32_t> kBuiltInTwo = {36, 36, 37, 37, 48, 49, 49};

TEST_F(PresetPreviewTest, AutoPlayStartsTheFallbackClipTenMillisecondsAfterARowLoads)
{
    Prefs::instance().setBool(Prefs::Bool::PreviewPresetOnLoad, true);
    loadRow(1);
    // The load itself does not start the preview: a delay of 10 ms runs first, which the test
    // passes by advancing the harness.
    EXPECT_FALSE(browser->isPreviewing());
    harness.advance(10);
    EXPECT_TRUE(browser->isPreviewing());
    runBlocks(4);
    EXPECT_EQ(previewKeys(), kBuiltInOne);
    EXPECT_EQ(previewClip().playState.load(), 2);
    // Hiding the browser stops it.
    setPlain(PB::kShowPresetBrowserTag, 1);
    // The browser is shown first so that the step to 0 is a real change; hiding it is what stops
    // the preview.
    setPlain(PB::kShowPresetBrowserTag, 0);
    runBlocks(4);
    EXPECT_NE(previewClip().playState.load(), 2);
}

// Plays fallback clip 1 first from a file, then from the built-in data, and finally asks for an
// index that has no clip.
TEST_F(PresetPreviewTest, FallbackClipsComeFromThePresetsFolderElseFromTheBuiltInOnes)
{
    harness.click(rowPoint(1));
    Prefs::instance().setInt(Prefs::Int::PresetPreviewDefaultClip, 1);
    writeClipFile("default2.mid", "72, 76");
    // -1 names no clip slot, so the fallback clip chosen in the preferences is used. Index 1
    // belongs to the file "default2.mid": the file names count from 1.
    browser->startPreview(-1);
    runBlocks(2);
    EXPECT_EQ(previewKeys(), (std::vector<int32_t>{72, 76}));
    EXPECT_EQ(previewClip().playState.load(), 2);
    reportStopped();
    // With the file gone, the same index has to fall back to the built-in clip, which shows that
    // the file is looked up again for each preview.
    std::filesystem::remove(folder->root / "Clips" / "default2.mid");
    browser->startPreview(-1);
    runBlocks(2);
    EXPECT_EQ(previewKeys(), kBuiltInTwo);
    // An index of no clip at all sends the empty clip and starts nothing.
    reportStopped();
    browser->stopPreview();
    runBlocks(2);
    browser->startPreview(7);
    runBlocks(2);
    EXPECT_FALSE(browser->isPreviewing());
    // The clip of the previous preview was replaced by an empty one rather than left in the
    // processor.
    EXPECT_TRUE(previewKeys().empty());
}

// The options menu's preview entries: a new fallback clip restarts a fallback preview, auto-play
// switched off stops one.
TEST_F(PresetPreviewTest, TheOptionsMenuSwitchesAutoPlayAndTheFallbackClip)
{
    harness.click(rowPoint(1));
    browser->startPreview(-1);
    runBlocks(2);
    ASSERT_EQ(previewKeys(), kBuiltInOne);
    auto menu = makeOwned<VellOptionMenu>();
    browser->fillOptionsMenu(menu);
    // Finds an entry by its title, so the test does not depend on the order of the menu; it gives
    // null when the title is missing or the entry has no function of its own.
    const auto entry = [&](COptionMenu* in, const std::string& title) -> LambdaMenuItem* {
        for (int32_t i = 0; i < in->getNbEntries(); ++i)
            if (in->getEntry(i)->getTitle() == title)
                return dynamic_cast<LambdaMenuItem*>(in->getEntry(i));
        return nullptr;
    };
    CMenuItem* fallbacks = nullptr;
    for (int32_t i = 0; i < menu->getNbEntries(); ++i)
        if (menu->getEntry(i)->getTitle() == "Preview Fallback Clip")
            fallbacks = menu->getEntry(i);
    ASSERT_NE(fallbacks, nullptr);
    ASSERT_NE(fallbacks->getSubmenu(), nullptr);
    EXPECT_TRUE(fallbacks->getSubmenu()->getEntry(0)->isChecked());
    LambdaMenuItem* third = entry(fallbacks->getSubmenu(), "default3.mid");
    ASSERT_NE(third, nullptr);
    // Calls the entry's function directly, as choosing it in the menu would.
    third->getFunction()();
    runBlocks(2);
    EXPECT_EQ(Prefs::instance().getInt(Prefs::Int::PresetPreviewDefaultClip), 2);
    // The notes changed without a new startPreview(): choosing another fallback clip restarted the
    // running fallback preview with clip 2.
    EXPECT_EQ(previewKeys(), (std::vector<int32_t>{48, 52, 57, 52, 57, 60, 57, 60, 64, 60, 64, 69, 72}));
    EXPECT_EQ(previewClip().playState.load(), 2);

    LambdaMenuItem* autoPlay = entry(menu, "Auto-Play Previews");
    ASSERT_NE(autoPlay, nullptr);
    EXPECT_FALSE(autoPlay->isChecked());
    autoPlay->getFunction()();
    EXPECT_TRUE(Prefs::instance().getBool(Prefs::Bool::PreviewPresetOnLoad));
    browser->fillOptionsMenu(menu);
    entry(menu, "Auto-Play Previews")->getFunction()();
    EXPECT_FALSE(Prefs::instance().getBool(Prefs::Bool::PreviewPresetOnLoad));
    runBlocks(2);
    EXPECT_NE(previewClip().playState.load(), 2) << "switching auto-play off stops the preview";
}

// The page's preview toggle and fallback menu show and set their preferences.
TEST_F(PresetPreviewTest, ThePreviewToggleAndMenuFollowTheirPreferences)
{
    // Fetched from the end of the page, where build() adds the toggle and then the menu as its
    // last two children.
    auto* toggle = dynamic_cast<CControl*>(root->getView(root->getNbViews() - 2));
    auto* menu = dynamic_cast<COptionMenu*>(root->getView(root->getNbViews() - 1));
    ASSERT_NE(toggle, nullptr);
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->getNbEntries(), 3);
    EXPECT_EQ(menu->getEntry(1)->getTitle(), "default2.mid");
    EXPECT_EQ(toggle->getValue(), 0.f);
    Prefs::instance().setInt(Prefs::Int::PresetPreviewDefaultClip, 2);
    Prefs::instance().setBool(Prefs::Bool::PreviewPresetOnLoad, true);
    // Storing the preferences does not reach the page's controls by itself; they follow when the
    // listeners are told.
    Prefs::instance().notifyListeners();
    EXPECT_EQ(menu->getValue(), 2.f);
    EXPECT_EQ(toggle->getValue(), 1.f);
    // The menu's value is the index of the clip. As with the search field, the change counts once
    // valueChanged() reports it.
    menu->setValue(1.f);
    menu->valueChanged();
    EXPECT_EQ(Prefs::instance().getInt(Prefs::Int::PresetPreviewDefaultClip), 1);
    // Switching auto-play off stops a running preview.
    loadRow(0);
    // Auto-play was switched on through the preferences above, so the load starts a preview after
    // its 10 ms delay.
    harness.advance(10);
    runBlocks(2);
    ASSERT_EQ(previewKeys(), kBuiltInTwo);
    ASSERT_EQ(previewClip().playState.load(), 2);
    toggle->setValue(0.f);
    toggle->valueChanged();
    EXPECT_FALSE(Prefs::instance().getBool(Prefs::Bool::PreviewPresetOnLoad));
    runBlocks(2);
    EXPECT_NE(previewClip().playState.load(), 2);
}

TEST_F(PresetPreviewTest, APresetsPreviewSlotWithNotesPlaysThatClipAndAnEmptyOneFallsBack)
{
    harness.click(rowPoint(1));
    NorvaController& norva = processor.controller();
    ControllerMidiClip* slot = norva.midiClipBank().clip(3);
    ASSERT_NE(slot, nullptr);
    // Fills the slot with built-in clip 2 while the fallback is clip 0, so the keys found in the
    // processor show which of the two was played.
    ASSERT_TRUE(slot->loadMidiData(presetpreview::builtInClip(2)));
    // Makes the loaded preset name slot 3 as its preview clip.
    setPlainOfId(NorvaController::kPreviewClipParamID, 3);
    browser->onPlayButtonClicked(0);
    runBlocks(2);
    EXPECT_EQ(previewKeys(), (std::vector<int32_t>{48, 52, 57, 52, 57, 60, 57, 60, 64, 60, 64, 69, 72}));
    // The play button of any row stops the loaded preset's preview.
    browser->onPlayButtonClicked(2);
    runBlocks(2);
    EXPECT_NE(previewClip().playState.load(), 2);
    reportStopped();
    // The parameter still names slot 3, but an empty slot has nothing to play, so the fallback
    // clip is used.
    slot->clearClip(true, true);
    browser->startPreview(-1);
    runBlocks(2);
    EXPECT_EQ(previewKeys(), kBuiltInOne);
    // Put back because the parameter belongs to the suite's shared controller and a later preview
    // test would otherwise look at slot 3.
    setPlainOfId(NorvaController::kPreviewClipParamID, -1);
}

}  // namespace browser_page_test
