// The preset browser's pieces on their own: the stored sort keys and header clicks, the row
// filters, the column layout with its preferences and drag rules, the location tree's folders,
// and the built-in preview clips read back by midicsv.
#include "source/GUI/PresetBrowser/PresetColumnLayout.h"
#include "source/GUI/PresetBrowser/PresetFolderTreeModel.h"
#include "source/GUI/PresetBrowser/PresetRowFilter.h"
#include "source/GUI/PresetBrowser/PresetPreviewClips.h"
#include "source/GUI/PresetBrowser/PresetSortKeys.h"
#include "tests/support/CommandOutput.h"
#include "tests/support/ScratchDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace browser_parts_test {

using Keys = presetsort::SortKeys;
using PM = PresetManager;

// Writes keys as signed names, "-" for descending and "+" for ascending, with a space after each
// one. The trailing space is part of the expected strings in the tests below.
std::string keysText(const Keys& keys)
{
    std::string text;
    for (const auto& key : keys)
        text += std::string(key.descending ? "-" : "+") + PM::columnName(key.column) + " ";
    return text;
}

// Unknown names, empty items and a lone "-" are dropped, and an ascending name key stands in only
// when nothing usable remains: ",,-,-rating" gives just "-rating ", while "foo,bar" gives "+name
// ". The stored name date_created is still accepted and reads as date_modified.
TEST(PresetSortKeys, StoredTextsGiveTheirKeys)
{
    const std::pair<std::string, std::string> cases[] = {
        {"", "+name "},
        {"date_created", "+date_modified "},
        {"-author,foo,name", "-author +name "},
        {"-date_modified,name", "-date_modified +name "},
        {"foo,bar", "+name "},
        {"a,b", "+name "},
        {"1e400", "+name "},
        {",,-,-rating", "-rating "},
        {std::string(1 << 20, 'x'), "+name "},
    };
    // The failure message is cut to 40 characters because one case is a megabyte of text.
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(keysText(presetsort::parse(text)), expected) << text.substr(0, 40);
    // The stored form marks only descending keys; an ascending one has no sign, unlike the "+"
    // that keysText prints.
    EXPECT_EQ(presetsort::format({{PM::kDateModified, true}, {PM::kName, false}}), "-date_modified,name");
}

// A click on the leading column flips its direction. A click on another column puts that one in
// front and moves the old leader to second place, so a former second key falls off: author, name
// with a click on rating becomes rating, author. On a fresh click the two date columns start
// descending, author and rating ascending. Flipping a lone name key still yields a second,
// ascending name key.
TEST(PresetSortKeys, HeaderClicksReverseOrPutTheColumnFirstAndKeepTwoKeys)
{
    struct Case
    {
        Keys before;
        PM::ColumnID clicked;
        std::string after;
    };
    const Case cases[] = {
        {{{PM::kName, false}}, PM::kName, "-name +name "},
        {{{PM::kName, false}}, PM::kAuthor, "+author +name "},
        {{{PM::kName, false}}, PM::kDateModified, "-date_modified +name "},
        {{{PM::kName, false}}, PM::kDateAdded, "-date_added +name "},
        {{{PM::kDateModified, true}, {PM::kName, false}}, PM::kDateModified, "+date_modified +name "},
        {{{PM::kAuthor, false}, {PM::kName, false}}, PM::kRating, "+rating +author "},
    };
    for (const Case& c : cases) {
        // applyHeaderClick changes the keys in place, so the test works on a copy of the constant
        // case.
        Keys keys = c.before;
        presetsort::applyHeaderClick(keys, c.clicked);
        EXPECT_EQ(keysText(keys), c.after) << PM::columnName(c.clicked);
    }
    // Two clicks on one column give back its first direction.
    Keys keys{{PM::kName, false}};
    presetsort::applyHeaderClick(keys, PM::kLocation);
    // By now location already leads, so this click reverses it and name keeps its second place.
    presetsort::applyHeaderClick(keys, PM::kLocation);
    EXPECT_EQ(keysText(keys), "-location +name ");
}

SQL_PresetRow presetRow(int64_t id, const std::string& location, const std::string& category, int32_t rating)
{
    SQL_PresetRow row;
    row.presetId = id;
    row.name = "p" + std::to_string(id);
    row.location = location;
    row.category = category;
    row.rating = rating;
    return row;
}

// Keeps the order of the rows, so comparing this text checks the filter's ordering as well as
// which rows it kept.
std::string idsOf(const std::vector<SQL_PresetRow>& rows)
{
    std::string text;
    for (const auto& row : rows)
        text += std::to_string(row.presetId) + " ";
    return text;
}

// The criteria of one filter must all hold for a row to stay, and the kept rows stay in their
// input order.
TEST(PresetRowFilter, KeepsTheRowsOfRatingCategoryFolderAndTagsInOrder)
{
    // The locations include two near misses, "FactoryX" and "Factory Extra", which share the
    // prefix "Factory" but are not folders below it. Only an exact match or a "/" after the prefix
    // may count.
    const std::vector<SQL_PresetRow> rows = {
        presetRow(1, "Factory", "Bass", 0),  presetRow(2, "Factory/Bass", "Bass", 3),
        presetRow(3, "FactoryX", "Lead", 1), presetRow(4, "Factory Extra", "", 0),
        presetRow(5, "", "Pad", 5),
    };
    struct Case
    {
        const char* what;
        PresetRowFilter filter;
        std::string kept;
    };
    PresetRowFilter anyRating;
    PresetRowFilter noRating;
    noRating.ratingEntry = 1;
    PresetRowFilter threeStars;
    // The entry is the star count plus one: entry 1 keeps rating 0 and entry 4 keeps rating 3. The
    // match is exact, so row 5 with five stars is not kept here.
    threeStars.ratingEntry = 4;
    PresetRowFilter factory;
    factory.location = "Factory";
    PresetRowFilter factoryBass;
    factoryBass.location = "Factory/Bass";
    PresetRowFilter categories;
    // The empty string selects rows without a category, which is how row 4 gets in beside the two
    // Bass rows.
    categories.categories = {"Bass", ""};
    PresetRowFilter tagged;
    // The ids are given as 5, 2 but the result is "2 5 ", because the order comes from the rows
    // and not from this set.
    tagged.taggedIds = std::unordered_set<int64_t>{5, 2};
    // Rating 0 leaves rows 1 and 4, the folder leaves 1 and 2, and Bass leaves 1 and 2, so only
    // row 1 passes all three.
    PresetRowFilter all;
    all.ratingEntry = 1;
    all.location = "Factory";
    all.categories = {"Bass"};
    const Case cases[] = {
        {"(any rating)", anyRating, "1 2 3 4 5 "},
        {"(no rating)", noRating, "1 4 "},
        {"three stars", threeStars, "2 "},
        {"Factory", factory, "1 2 "},
        {"Factory/Bass", factoryBass, "2 "},
        {"categories with (no category)", categories, "1 2 4 "},
        {"tags", tagged, "2 5 "},
        {"together", all, "1 "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(idsOf(c.filter.apply(rows)), c.kept) << c.what;
}

// Unknown column names are dropped and later ones move left; the slots still empty then take the
// default for their position. So "comment,misspelt,author" fills slots 0 and 1, and category,
// date_modified and rating follow. Repeated names are kept and a sixth is ignored. Widths are all
// or nothing: four or six values, or one unreadable value among five, bring back every default.
TEST(PresetColumnLayout, ReadsStoredColumnsAndOnlyFiveWholeWidths)
{
    struct Case
    {
        std::string columns;
        std::string widths;
        std::string kinds;
        std::string readWidths;
    };
    const std::string defaults = "210,200,70,91,80";
    const Case cases[] = {
        {"", "", "name,location,category,date_modified,rating", defaults},
        {"comment,misspelt,author", "1,2,3,4", "comment,author,category,date_modified,rating", defaults},
        {"date_created", "1,2,3,4,5,6", "date_modified,location,category,date_modified,rating", defaults},
        {"rating,rating,name,name,author,location", "300,100,61,90,75", "rating,rating,name,name,author",
         "300,100,61,90,75"},
        {"a,b", "1e400,2,3,4,5", "name,location,category,date_modified,rating", defaults},
        {std::string(1 << 20, ','), "a,b,c,d,e", "name,location,category,date_modified,rating", defaults},
    };
    for (const Case& c : cases) {
        PresetColumnLayout layout;
        layout.read(c.columns, c.widths);
        EXPECT_EQ(layout.columnsText(), c.kinds) << c.columns.substr(0, 30);
        EXPECT_EQ(layout.widthsText(), c.readWidths) << c.widths;
    }
    PresetColumnLayout layout;
    // 90.6 is written as 91, so widths are rounded to the nearest whole number and not cut off.
    layout.widths[1] = 90.6;
    EXPECT_EQ(layout.widthsText(), "210,91,70,91,80");
}

// Starting from 210,200,70,91,80, widening column 0 to 370 needs 160: column 1 gives 140 and
// column 2 gives 10, both stopping at 60, and column 3 gives the last 10. At 700 the columns to
// the right run out, yet the dragged column still gets its full width and the total grows.
// Narrowing column 3 hands nothing to column 4, so the total shrinks.
TEST(PresetColumnLayout, DraggedColumnsTakeFromTheirRightDownTo60AndLeaveTheLastAlone)
{
    struct Case
    {
        int32_t column;
        double width;
        std::string after;
    };
    const Case cases[] = {
        {0, 300., "300,110,70,91,80"},   // column 1 gives 90
        {0, 370., "370,60,60,81,80"},    // 1 and 2 down to 60, 3 gives the rest
        {0, 700., "700,60,60,60,80"},    // nothing left to give: column 4 keeps its width
        {1, 150., "210,150,120,91,80"},  // narrower: the next column takes it
        {2, 100., "210,200,100,61,80"}, {3, 80., "210,200,70,80,80"},
    };
    for (const Case& c : cases) {
        PresetColumnLayout layout;
        layout.setWidth(c.column, c.width);
        EXPECT_EQ(layout.widthsText(), c.after) << c.column << " to " << c.width;
    }
}

// For a column that can be dragged, the maximum is the list width less 6, less the current widths
// to its left, less 60 for every column between it and the last, less the last column's own width.
// For column 0 at 800 that is 794 - 180 - 80 = 534. Columns 3 and 4 get equal limits and so cannot
// be dragged.
TEST(PresetColumnLayout, LimitsFixTheLastTwoColumnsAndTheFirstTakesWhatIsLeft)
{
    PresetColumnLayout layout;
    double low = 0.;
    double high = 0.;
    layout.limits(3, 800., low, high);
    EXPECT_EQ(low, 91.);
    EXPECT_EQ(high, 91.);
    layout.limits(4, 800., low, high);
    EXPECT_EQ(low, high);
    layout.limits(0, 800., low, high);
    EXPECT_EQ(low, 60.);
    EXPECT_EQ(high, 794. - 180. - 80.);
    layout.limits(1, 800., low, high);
    EXPECT_EQ(high, 794. - 210. - 120. - 80.);
    // A narrow list: no maximum below the minimum.
    layout.limits(2, 300., low, high);
    // The sum here is 294 - 210 - 200 - 60 - 80 = -256, which is raised to the minimum of 60.
    EXPECT_EQ(high, 60.);

    layout.fitFirstColumn(900.);
    // 441 is the sum of the other four default widths, 200 + 70 + 91 + 80. Those stay as they are;
    // only column 0 absorbs the change, down to 60 when the list is too narrow.
    EXPECT_EQ(layout.widths[0], 900. - 5. - 441.);
    layout.fitFirstColumn(300.);
    EXPECT_EQ(layout.widths[0], 60.);
}

// The input uses both separators and ends its folders with one, while node paths always come out
// with "/" and no trailing separator. "Factory Extra" must be a sibling of "Factory", not its
// child.
TEST(PresetFolderTreeModel, FoldersNestByTheirSeparatorAndClosedOnesHideTheirChildren)
{
    const std::vector<std::string> folders = {
        "",      "Factory\\", "Factory\\Bass\\", "Factory\\Bass\\Sub\\", "Factory\\Pads\\", "Factory Extra\\",
        "User/", "User/Mine/"};
    PresetFolderTree tree;
    presetfolders::rebuild(tree, folders, presetfolders::parseExpanded("Factory"));
    // Stops the test on a wrong count, since the lines below index the nodes directly.
    ASSERT_EQ(tree.nodes.size(), folders.size());
    std::string nodes;
    // Spells a node as path:depth, then "c" if it has children and "e" if it is expanded.
    for (const auto& node : tree.nodes)
        nodes += node.path + ":" + std::to_string(node.depth) + (node.hasChildren ? "c" : "") +
                 (node.expanded ? "e" : "") + " ";
    EXPECT_EQ(nodes, ":0 Factory:1ce Factory/Bass:2c Factory/Bass/Sub:3 Factory/Pads:2 Factory Extra:1 "
                     "User:1c User/Mine:2 ");
    // Captures the tree by reference, so a later call sees the expanded flags changed in between.
    auto visible = [&] {
        std::string text;
        for (const int32_t row : presetfolders::visibleRows(tree))
            text += tree.nodes[static_cast<size_t>(row)].path + ";";
        return text;
    };
    EXPECT_EQ(visible(), ";Factory;Factory/Bass;Factory/Pads;Factory Extra;User;");
    // Factory/Bass is opened inside a Factory that is then closed. It stays hidden, but its own
    // open state is kept and is what formatExpanded stores.
    tree.nodes[2].expanded = true;
    tree.nodes[1].expanded = false;
    EXPECT_EQ(visible(), ";Factory;Factory Extra;User;");
    EXPECT_EQ(presetfolders::formatExpanded(tree), "Factory/Bass");
    EXPECT_EQ(presetfolders::parentOf(tree, 3), 2);
    EXPECT_EQ(presetfolders::parentOf(tree, 1), 0);
    // The root is its own parent, so walking upwards ends at 0 and never at a negative index.
    EXPECT_EQ(presetfolders::parentOf(tree, 0), 0);
    EXPECT_EQ(presetfolders::findNode(tree, "User/Mine"), 7);
    EXPECT_EQ(presetfolders::findNode(tree, "Nothing"), -1);
}

}  // namespace browser_parts_test

namespace browser_preview_test {

// The notes of a MIDI file as midicsv reads them: "start:key:length" at the file's own ticks.
std::string notesRead(const std::filesystem::path& file, std::string& header)
{
    const std::string csv = testsupport::commandOutput("midicsv '" + file.string() + "' 2>&1");
    std::istringstream lines(csv);
    // Start tick by key. Different keys may overlap, but a key has one start at a time, so a note
    // that repeats at once, such as key 52 ending and starting again at tick 96 in the third clip,
    // needs its note-off ahead of the new note-on in the file.
    std::map<int, int> started;
    std::string notes;
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> fields;
        std::istringstream parts(line);
        for (std::string field; std::getline(parts, field, ',');)
            fields.push_back(field.substr(field.find_first_not_of(' ')));
        if (fields.size() >= 6 && fields[2] == "Header")
            header = fields[3] + " " + fields[4] + " " + fields[5];
        if (fields.size() == 6 && fields[2] == "Note_on_c") {
            EXPECT_EQ(fields[5], "100");
            started[std::stoi(fields[4])] = std::stoi(fields[1]);
        }
        if (fields.size() == 6 && fields[2] == "Note_off_c") {
            EXPECT_EQ(fields[5], "64");
            const int key = std::stoi(fields[4]);
            // Notes are added when they end, so the text is in order of note-offs; the caller
            // sorts it by start.
            notes += std::to_string(started[key]) + ":" + fields[4] + ":" +
                     std::to_string(std::stoi(fields[1]) - started[key]) + " ";
        }
        if (fields.size() >= 3 && fields[2] == "End_track") {
            // 384 ticks are four beats at 96 ticks a beat. The end is checked apart from the notes
            // because a clip may fall silent before it, and its length would otherwise go
            // unnoticed.
            EXPECT_EQ(fields[1], "384");
        }
    }
    return notes;
}

// Writes the clips to disk and has two independent readers, midicsv and mido, agree on the same
// start:key:length list.
TEST(PresetPreviewClips, TheBuiltInClipsAreStandardMidiFilesOfTheirNotes)
{
    const std::filesystem::path folder = testsupport::scratchDir() / "preview_clips";
    std::filesystem::create_directories(folder);
    const char* const expected[] = {
        "0:36:48 48:36:48 96:48:48 144:48:48 192:60:48 240:60:48 288:72:48 336:72:48 ",
        "0:36:24 48:36:24 96:37:24 144:37:48 240:48:24 288:49:24 336:49:48 ",
        "0:48:72 24:52:72 48:57:72 96:52:72 120:57:72 144:60:72 192:57:24 216:60:24 240:64:24 288:60:24 "
        "312:64:24 336:69:24 360:72:24 ",
    };
    for (int32_t clip = 0; clip < presetpreview::kNumBuiltInClips; ++clip) {
        const std::vector<uint8_t> bytes = presetpreview::builtInClip(clip);
        const std::filesystem::path file = folder / ("default" + std::to_string(clip + 1) + ".mid");
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before midicsv opens the file.
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        std::string header;
        std::string notes = notesRead(file, header);
        // Notes sorted by their start, as the table gives them.
        std::vector<std::string> sorted;
        std::istringstream items(notes);
        for (std::string item; items >> item;)
            sorted.push_back(item);
        // std::stoi stops at the first colon, so this compares start ticks only; the stable sort
        // leaves notes with equal starts in the order they were read.
        std::stable_sort(sorted.begin(), sorted.end(), [](const std::string& a, const std::string& b) {
            return std::stoi(a) < std::stoi(b);
        });
        std::string joined;
        for (const std::string& item : sorted)
            joined += item + " ";
        // Format 0, one track, 96 ticks per quarter note.
        EXPECT_EQ(header, "0 1 96") << clip;
        EXPECT_EQ(joined, expected[clip]) << clip;
        // python3-mido reads the same file: 96 ticks a beat and the same notes, by their starts.
        const std::string script =
            "import mido,sys\n"
            "f = mido.MidiFile(sys.argv[1])\n"
            "t = 0; on = {}; notes = []\n"
            "for m in f.tracks[0]:\n"
            "    t += m.time\n"
            "    if m.type == 'note_on' and m.velocity > 0: on[m.note] = t\n"
            "    elif m.type in ('note_off', 'note_on'): notes.append((on[m.note], m.note, t - on[m.note]))\n"
            "notes.sort(key=lambda n: n[0])\n"
            "print(f.ticks_per_beat, ' '.join('%d:%d:%d' % n for n in notes) + ' ')\n";
        // The script is passed inside shell double quotes, so its own strings must keep to single
        // quotes. Error output is merged in, which makes a Python failure visible in the mismatch.
        EXPECT_EQ(
            testsupport::commandOutput("/usr/bin/python3 -c \"" + script + "\" '" + file.string() + "' 2>&1"),
            "96 " + std::string(expected[clip]) + "\n")
            << clip;
    }
    EXPECT_TRUE(presetpreview::builtInClip(-1).empty());
    // Clips are numbered from 0, so 3 is the first index past the end.
    EXPECT_TRUE(presetpreview::builtInClip(3).empty());
    std::filesystem::remove_all(folder);
}

// Whole records are compared, so the bytes not set here must be zero as well.
TEST(PresetPreviewClips, StartAndStopEventsAreTheFortyByteRecordsOfClip13)
{
    const std::vector<uint8_t> start = presetpreview::startEvent();
    const std::vector<uint8_t> stop = presetpreview::stopEvent();
    ASSERT_EQ(start.size(), 40u);
    ASSERT_EQ(stop.size(), 40u);
    std::vector<uint8_t> expectedStart(40, 0);
    expectedStart[0] = 13;
    const float half = 0.5f;
    // Puts the float's four bytes at offsets 4 to 7 in the machine's own byte order.
    std::memcpy(&expectedStart[4], &half, 4);
    EXPECT_EQ(start, expectedStart);
    std::vector<uint8_t> expectedStop(40, 0);
    expectedStop[0] = 13;
    expectedStop[12] = 5;
    expectedStop[32] = 1;
    expectedStop[33] = 1;
    EXPECT_EQ(stop, expectedStop);
}

}  // namespace browser_preview_test
