// Files past the sizes the editor takes, chosen in the window as a musician chooses them (a click
// on a menu, the file selector answering): the refusal shows as an alert drawn over the editor,
// loses nothing and leaves the editor working; files within the sizes load as before.
#include "source/Controller/Clips/ControllerClips.h"
#include "source/GUI/Clips/ClipPlayerPageController.h"
#include "source/GUI/PianoRoll/NoteGrid.h"
#include "tests/support/FakeZenity.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <vector>

// The fixture last: it includes Xlib, whose macros would rename the toolkit's names.
#include "tests/GUI/Windows/EditorWindowFixture.h"

namespace editor_window_test {
namespace {

namespace fs = std::filesystem;

constexpr vst3::ParamID kClipPlayerTab = 408000003;
constexpr vst3::ParamID kSelectedClip = 408000000;
// Fewer pixels of ink than the alert's smallest character leaves (its letters leave 30 to 40).
constexpr int kInkOfACharacter = 10;

// A one-track MIDI file at 480 ticks a beat: `notes` 32nd notes one after another on two octaves
// from C3, then `controllers` mod wheel values a tick apart.
std::vector<uint8_t> midiFileOf(int notes, int controllers = 0)
{
    std::vector<uint8_t> track;
    const auto delta = [&](uint32_t ticks) {
        uint8_t bytes[4];
        int count = 0;
        do {
            bytes[count++] = uint8_t(ticks & 0x7f);
            ticks >>= 7;
        } while (ticks);
        while (count-- > 0)
            track.push_back(uint8_t(bytes[count] | (count ? 0x80 : 0)));
    };
    for (int i = 0; i < notes; ++i) {
        const auto key = uint8_t(48 + i % 24);
        delta(0);
        track.insert(track.end(), {0x90, key, 100});
        delta(60);
        track.insert(track.end(), {0x80, key, 0});
    }
    for (int i = 0; i < controllers; ++i) {
        delta(1);
        track.insert(track.end(), {0xB0, 1, uint8_t(i % 128)});
    }
    track.insert(track.end(), {0x00, 0xFF, 0x2F, 0x00});
    std::vector<uint8_t> file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xE0, 'M', 'T', 'r', 'k'};
    for (int shift = 24; shift >= 0; shift -= 8)
        file.push_back(uint8_t(track.size() >> shift));
    file.insert(file.end(), track.begin(), track.end());
    return file;
}

// A preset pack of `entries` files and folders in all: its description and tuning files, written
// by Python's zipfile.
fs::path packOf(const fs::path& folder, const std::string& name, int entries)
{
    const fs::path pack = folder / name;
    const std::string script = "import sys, zipfile\n"
                               "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                               "    z.writestr('Presets/Packs/Ann/Dusk/.NorvaPack.json', '{\"author\": "
                               "\"Ann\", \"name\": \"Dusk\"}')\n"
                               "    for i in range(1, int(sys.argv[2])):\n"
                               "        z.writestr('Tunings/Packs/Ann/Dusk/t%d.tun' % i, 'x')\n";
    const fs::path scriptFile = folder / "pack.py";
    std::ofstream(scriptFile) << script;
    const std::string command =
        "/usr/bin/python3 '" + scriptFile.string() + "' '" + pack.string() + "' " + std::to_string(entries);
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return pack;
}

// The files below a folder, relative to it.
std::set<std::string> filesBelow(const fs::path& folder)
{
    std::set<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            files.insert(fs::relative(entry.path(), folder).string());
    return files;
}

struct LargeFileRefusalsWindowTest : EditorWindowTest
{
    fs::path files = content.parent_path() / "files";
    testsupport::FakeZenity selector{content.parent_path() / "selector"};

    LargeFileRefusalsWindowTest() { fs::create_directories(files); }

    // A click on a shown menu control of the parameter, then on its entry with this title.
    void choose(vst3::ParamID menuId, const std::string& title)
    {
        const std::vector<CControl*> menus = controlsOf(menuId);
        ASSERT_EQ(menus.size(), 1u) << "menu " << menuId;
        click(middleOf(*menus[0]));
        ASSERT_TRUE(runUntil([&] { return openMenu() != nullptr; })) << "no menu opened";
        MenuPopupView* popup = openMenu();
        COptionMenu* menu = popup->getLevelMenu(0);
        int32_t entry = -1;
        for (int32_t i = 0; menu && i < menu->getNbEntries(); ++i)
            if (menu->getEntry(i)->getTitle() == title)
                entry = i;
        ASSERT_GE(entry, 0) << "the menu has no \"" << title << "\"";
        click(popup->getItemRect(0, entry).getCenter());
    }

    // The alert shown over the editor: its title and its lines, each checked for ink where the
    // window draws them, then closed by a click on its button.
    struct Shown
    {
        std::string title;
        std::string text;
        int ink = 0;
    };
    Shown readAndCloseTheAlert()
    {
        Shown shown;
        RuskDialog* dialog = nullptr;
        EXPECT_TRUE(runUntil([&] { return (dialog = shownDialog(*this)) != nullptr; }, 20000)) << "no alert";
        if (!dialog)
            return shown;
        shown.title = dialog->getTitle();
        for (const std::string& line : dialog->getLines())
            shown.text += line;
        frame()->invalid();
        pump(300);
        // The title and the message: the panel above its button, inside its frame and accent
        // strokes, in the window's pixels.
        CRect words = windowRectOf(*dialog);
        CPoint button = dialog->getButtonRect(0).getTopLeft();
        dialog->getParentView()->localToFrame(button);
        words.bottom = button.y;
        words.top += 48;
        words.left += 24;
        words.right -= 24;
        shown.ink = capture(*this).inkIn(words);
        click(middleOf(*dialog) - dialog->getViewSize().getCenter() + dialog->getButtonRect(0).getCenter());
        EXPECT_TRUE(runUntil([&] { return shownDialog(*this) == nullptr; })) << "the alert stays open";
        return shown;
    }

    NoteGrid* shownNoteGrid()
    {
        NoteGrid* grid = nullptr;
        forEachView(*frame(), [&](CView& v) {
            if (auto* found = dynamic_cast<NoteGrid*>(&v); found && shown(*found) && !grid)
                grid = found;
        });
        return grid;
    }
};

// The clip page's "Load Clip..." with a MIDI file of more notes or events than an import takes:
// the alert "Unable to Load MIDI File: Too Many Notes" is drawn naming the limit, the slot keeps
// its clip, and the page's tab still switches the page; a file of 20,000 notes loads and the
// note grid draws it.
TEST_F(LargeFileRefusalsWindowTest, TheClipPagesMidiImportRefusesTooManyNotesInAnAlertAndKeepsTheClip)
{
    const std::vector<CControl*> tabs = controlsOf(kClipPlayerTab);
    ASSERT_EQ(tabs.size(), 1u) << "no clip player tab";
    click(middleOf(*tabs[0]));
    ASSERT_TRUE(runUntil([&] { return processor.plain(layout::kPageID) == 2.; })) << "no clip player page";
    const auto slot = int32_t(processor.plain(kSelectedClip));
    ControllerMidiClip& clip = *processor.controller().midiClipBank().clip(slot);
    MidiNote note;
    note.noteNum = 60;
    note.length = 4;
    clip.insertNote(note, true);

    const int maxNotes = int(ControllerMidiClip::kMaxMidiNotes);
    const int maxEvents = int(ControllerMidiClip::kMaxMidiEvents);
    const struct
    {
        std::string name;
        std::vector<uint8_t> bytes;
        size_t notes;  // 0: refused
    } rows[] = {
        {"one note more", midiFileOf(maxNotes + 1), 0},
        {"one event more", midiFileOf(0, maxEvents + 1), 0},
        {"20,000 notes", midiFileOf(20000), 20000},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const fs::path file = files / (row.name + ".mid");
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(row.bytes.data()), std::streamsize(row.bytes.size()));
        NoteGrid* grid = shownNoteGrid();
        ASSERT_NE(grid, nullptr) << "no note grid";
        const std::vector<uint32_t> gridBefore = pixelsOf(*this, *grid);
        const size_t notesBefore = clip.noteList().size();
        const std::string nameBefore = clip.name();

        selector.forget();
        selector.answer(file.string());
        ASSERT_NO_FATAL_FAILURE(
            choose(ClipPlayerController::kClipMenuID, ClipPlayerController::kLoadClipTitle));
        ASSERT_TRUE(runUntil([&] { return selector.ran(); }, 10000)) << "no file selector";
        if (row.notes == 0) {
            const Shown alert = readAndCloseTheAlert();
            EXPECT_EQ(alert.title, "Unable to Load MIDI File: Too Many Notes");
            EXPECT_NE(alert.text.find("at most 50,000 notes and 400,000 events"), std::string::npos)
                << alert.text;
            EXPECT_NE(alert.text.find(file.filename().string()), std::string::npos) << alert.text;
            EXPECT_GT(alert.ink, kInkOfACharacter * int(alert.title.size() + alert.text.size()))
                << "the alert's text is not drawn whole";
            EXPECT_EQ(clip.noteList().size(), notesBefore);
            EXPECT_EQ(clip.name(), nameBefore);
            EXPECT_LT(changedShare(gridBefore, pixelsOf(*this, *grid)), 0.01) << "the grid changed";
        } else {
            EXPECT_TRUE(runUntil([&] { return clip.noteList().size() == row.notes; }, 20000))
                << clip.noteList().size() << " notes";
            EXPECT_EQ(clip.name(), row.name);
            pump(300);
            EXPECT_EQ(shownDialog(*this), nullptr) << "an alert is open: " << shownDialog(*this)->getTitle();
            EXPECT_GT(changedShare(gridBefore, pixelsOf(*this, *grid)), 0.01)
                << "the grid shows no new notes";
        }
    }

    // The editor answers: the tab (the page made it anew) leaves the clip page.
    const std::vector<CControl*> tabsNow = controlsOf(kClipPlayerTab);
    ASSERT_EQ(tabsNow.size(), 1u) << "no clip player tab";
    click(middleOf(*tabsNow[0]));
    EXPECT_TRUE(runUntil([&] { return processor.plain(layout::kPageID) == 0.; }))
        << "the tab does not answer";
}

// The main menu's "Import Preset Pack..." with a pack of more files and folders than an install
// takes: the alert says so in its text and nothing is written into the content folder; a pack
// within the limit installs and says so.
TEST_F(LargeFileRefusalsWindowTest, APackOfTooManyEntriesImportedFromTheMainMenuIsRefusedInAnAlert)
{
    const struct
    {
        std::string name;
        int entries;
        std::string title;
        std::string says;
    } rows[] = {
        {"Huge.NorvaPack", 5001, "Preset Pack Installation Failed",
         "archive holds more than 5,000 files and folders"},
        {"Small.NorvaPack", 3, "Preset Pack Installed", "Dusk"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const fs::path pack = packOf(files, row.name, row.entries);
        const std::set<std::string> before = filesBelow(content);
        selector.forget();
        selector.answer(pack.string());
        ASSERT_NO_FATAL_FAILURE(choose(kUIParamPresetOptionsMenu, "Import Preset Pack..."));
        ASSERT_TRUE(runUntil([&] { return selector.ran(); }, 10000)) << "no file selector";
        const Shown alert = readAndCloseTheAlert();
        EXPECT_EQ(alert.title, row.title);
        EXPECT_NE(alert.text.find(row.says), std::string::npos) << alert.text;
        EXPECT_GT(alert.ink, kInkOfACharacter * int(alert.title.size() + alert.text.size()))
            << "the alert's text is not drawn whole";
        if (row.title == "Preset Pack Installation Failed") {
            EXPECT_EQ(filesBelow(content), before);
        } else {
            EXPECT_TRUE(fs::exists(content / "Tunings/Packs/Ann/Dusk/t1.tun"));
        }
    }

    // The editor answers: the upper page selector switches the page.
    const std::vector<CControl*> selectors = controlsOf(layout::kUpperPageID);
    ASSERT_EQ(selectors.size(), 1u);
    click(EditorWindowTest::cellOf(*selectors[0], 5, 7));
    EXPECT_TRUE(runUntil([&] { return processor.plain(layout::kUpperPageID) == 5.; })) << "no filter page";
}

}  // namespace
}  // namespace editor_window_test
