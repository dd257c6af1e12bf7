// The preset bar on a controller connected to a processor, over preset files written into a
// presets folder of the test's own: the name display, the author and description fields, stepping
// by keys and rocker, choosing from the menu, and saving through the save panel (files checked on
// disk with their headers), with the panel's handler on its own.
#include "tests/GUI/PageFixture.h"

#include "sdk/gui/controls/CButtons.h"
#include "sdk/gui/controls/COptionMenu.h"
#include "sdk/gui/controls/CTextEdit.h"
#include "source/Controller/ControllerContext.h"
#include "source/Controller/NorvaController.h"
#include "source/Core/Prefs.h"
#include "source/Core/State/VellJson.h"
#include "source/GUI/PresetBrowser/PresetController.h"
#include "source/GUI/PresetBrowser/PresetSaveDialog.h"
#include "source/GUI/Views/TextControls.h"
#include "source/GUI/Views/VellSwitches.h"
#include "tests/Controller/ControllerPair.h"
#include "tests/support/FileBytes.h"

#include <filesystem>
#include <fstream>
#include <iterator>

namespace preset_bar_test {

using namespace vgui;
using page_test::PageFixture;

namespace fs = std::filesystem;
using Bar = PresetController;

// One processor and one presets folder serve the whole suite, while each test gets a page, bar and
// dialog log of its own. Files a test saves stay for the tests after it. The stepping and menu
// tests count on User holding just Lead and Pad, so they stand above the tests that save there; a
// saved "Bass", for example, would sort before Lead and change what Ctrl+Alt+Left reaches.
struct PresetBarTest : PageFixture, ::testing::Test
{
    // The presets are on disk before the processor starts, and the presets list is invalidated
    // last so that it is read from these files.
    static void SetUpTestSuite()
    {
        folder = new PresetsFolder;
        // Each folder has its part: Factory and User give a step across two folders of the presets
        // folder, Elsewhere has three presets outside it for wrapping, and Lonely has a single
        // one.
        for (const char* relative : {"Presets/Factory/Bass One", "Presets/User/Lead", "Presets/User/Pad",
                                     "Elsewhere/A", "Elsewhere/B", "Elsewhere/C", "Lonely/X"}) {
            // The extension is appended to the string, and the folder is made before the file is
            // written into it.
            const fs::path path = folder->root / (std::string(relative) + ".NorvaPreset");
            fs::create_directories(path.parent_path());
            folder->writePreset(fs::relative(path, folder->root).string(), 0.5);
        }
        // A one-byte file that is no preset, in the folder the stepping test walks through.
        testsupport::writeFileBytes((folder->root / "Elsewhere" / "notes.txt").string(), {'n'});
        startProcessor();
        suiteProcessor->controller().getControllerContext().fileMenus.presets->invalidate();
    }
    // The order counts: the rebuild is stopped while the controller still exists, then the
    // processor goes, and the folder is deleted last, when neither can still read from it.
    static void TearDownTestSuite()
    {
        suiteProcessor->controller().getControllerContext().presetManager->stopRebuild();
        stopProcessor();
        delete folder;
        folder = nullptr;
    }

    // The preferences and the controller outlive a test, so whatever a test may have changed there
    // is set to a known value here before the page is built: shortcuts on, the author unlocked, no
    // default preview clip and the clip parameter at 0.
    PresetBarTest()
    {
        Prefs::instance().setBool(Prefs::Bool::EnableKeyboardShortcuts, true);
        processor.controller().addDialogPresenter(&dialogs);
        context().presetAuthorLocked = false;
        context().defaultPreviewClip = ControllerContext::kNoPreviewClip;
        setPlain(Bar::kPreviewClipTag, 0);
        UIDescriptionBuilder builder;
        // The order of the children matters, as a test takes the rocker by its index: Save is 0,
        // the menu 1, the rocker 2. Save covers 24 by 24 at the corner, so a click at (12, 12)
        // meets its middle.
        builder.tag("Save", Bar::kSavePresetButtonTag)
            .tag("Menu", Bar::kPresetMenuTag)
            .tag("Rocker", Bar::kPresetRockerTag)
            .tag("Author", Bar::kPatchAuthorTag)
            .tag("Description", Bar::kPatchDescriptionTag)
            .tpl(
                "Page",
                view("CViewContainer")
                    .size(400, 300)
                    .sub("PresetController")
                    .add(view("VellKickButton").at(0, 0).size(24, 24).attr("control-tag", "Save"))
                    .add(view("VellAdvancedOptionMenu").at(30, 0).size(1000, 24).attr("control-tag", "Menu"))
                    .add(view("COneShotRockerSwitch").at(0, 30).size(36, 24).attr("control-tag", "Rocker"))
                    .add(view("CBitmapTextEdit").at(40, 30).size(150, 16).attr("control-tag", "Author"))
                    .add(
                        view("CBitmapTextEdit").at(40, 50).size(150, 16).attr("control-tag", "Description")));
        bar = buildPage<Bar>(builder, "PresetController");
        // Hooked to the frame, the bar sees key presses without having the focus; the stepping
        // test presses its keys through the harness and focuses no view.
        harness.frame().registerKeyboardHook(bar);
    }
    // This body runs before the members and the base are destroyed, so the bar, the frame and the
    // dialog log still exist while they are unhooked. The controller lives on after the test and
    // must not keep the address of the log.
    ~PresetBarTest() override
    {
        harness.frame().unregisterKeyboardHook(bar);
        processor.controller().removeDialogPresenter(&dialogs);
    }

    ControllerContext& context() { return processor.controller().getControllerContext(); }
    // Takes a path below the test's root without its extension, as in "Elsewhere/A", and gives the
    // full path of the file.
    static std::string preset(const std::string& relative)
    {
        return (folder->root / (relative + ".NorvaPreset")).string();
    }
    // A failed assertion here leaves just this helper, not the test that called it; the test goes
    // on with whatever preset was loaded before.
    void load(const std::string& relative)
    {
        // As the menu loads it: the presets list selects it.
        ASSERT_TRUE(processor.controller().loadPreset(preset(relative).c_str(), false, true, false, false));
    }
    // The bar's control tags are used as parameter ids unchanged, so the cast is the whole
    // translation.
    void setPlain(int32_t tag, double plain) { setPlainOfId(static_cast<vst3::ParamID>(tag), plain); }
    // A user edit of the master volume: the preset counts as edited.
    void editSound() { processor.controller().performEdit(idOf(kVolumeTag), 0.25); }
    // Cuts the root off the controller's path, so that cases can be written as short paths. A path
    // outside the root comes back whole, which makes a failed comparison show where the preset
    // really was.
    std::string relativePath()
    {
        const std::string path = processor.controller().getPresetPath();
        // The closing slash belongs to the prefix; without it a neighbouring folder whose name
        // merely begins like the root's would count as inside.
        const std::string root = folder->root.string() + "/";
        return path.compare(0, root.size(), root) == 0 ? path.substr(root.size()) : path;
    }
    // The save button's press and release; the panel shows 10 ms later.
    PresetSaveDialog* openSavePanel(Modifiers mods = {})
    {
        harness.click(CPoint(12., 12.), MouseButton::Left, mods);
        // 20 ms is past the panel's 10 ms delay. If no panel is up, or another view is modal, the
        // cast gives null; the Alt click test relies on that.
        harness.advance(20);
        return dynamic_cast<PresetSaveDialog*>(harness.frame().getModalView());
    }

    // Null outside the time between the suite's set-up and tear-down.
    static inline PresetsFolder* folder = nullptr;
    Bar* bar = nullptr;
    page_test::AlertLog dialogs;
};

// The limit of 47 counts bytes of the name together with its edited mark, and the cut is made
// after the mark is appended.
TEST_F(PresetBarTest, NameDisplayCutsWholeCharactersAfterTheEditedMark)
{
    const std::string a46(46, 'a');
    struct Case
    {
        std::string name;
        bool edited;
        std::string shown;
    };
    // In the last case 46 letters and " *" make 48 bytes, so the cut at 47 keeps the space and
    // loses the star. In the third, bytes 47 and 48 are one character, so the text ends after byte
    // 46.
    const Case cases[] = {
        {"Lead", false, "Lead"},
        {std::string(50, 'a'), false, std::string(47, 'a')},
        // A two-byte character across the 47th byte is left out whole.
        {a46 + "\xC3\xA9" + "z", false, a46},
        {"Lead", true, "Lead *"},
        {a46, true, a46 + " "},
    };
    for (const Case& c : cases) {
        // Loading again clears the edited state the case before may have left; the assertion below
        // makes sure of it before the text is compared.
        load("Presets/User/Lead");
        if (c.edited)
            editSound();
        ASSERT_EQ(processor.controller().isPresetEdited(), c.edited);
        // The name is set after the load and the edit, so the display is compared with the name
        // and the edited state both in place.
        context().presetName->setTextAndNotify(c.name);
        EXPECT_EQ(bar->getPresetMenu()->shownText(), c.shown) << c.name;
    }
}

TEST_F(PresetBarTest, AuthorFieldFollowsTheLockAndTabMovesToTheDescription)
{
    // Locked comes first, so the loop ends with the field unlocked for the typing further down.
    for (const bool locked : {true, false}) {
        context().presetAuthorLocked = locked;
        // The quotes, the semicolon and the dashes have to reach the field unchanged. The lock is
        // already set when this text is announced, and the checks look at the field after both.
        context().presetAuthor->setTextAndNotify(locked ? "Ann \"x\"; --" : "Bob");
        EXPECT_EQ(bar->getAuthorField()->getText(), locked ? "Ann \"x\"; --" : "Bob");
        EXPECT_EQ(bar->getAuthorField()->getMouseEnabled(), !locked);
    }
    context().presetDescription->setTextAndNotify("Warm pad");
    EXPECT_EQ(bar->getDescriptionField()->getText(), "Warm pad");

    // Tab is handled by the bar according to the focused field, so the author field needs the
    // focus before the key is pressed.
    harness.frame().setFocusView(bar->getAuthorField());
    const KeyboardEvent tab = harness.keyDown(VirtualKey::Tab);
    EXPECT_TRUE(tab.consumed);
    EXPECT_EQ(harness.frame().getFocusView(), bar->getDescriptionField());

    // A typed author goes into the preset's author.
    bar->getAuthorField()->setText("Cy");
    // Setting the text alone is no user edit; this call reports the change to the field's
    // listener, which passes it on to the preset's author.
    bar->getAuthorField()->valueChanged();
    EXPECT_EQ(context().presetAuthor->getText(), "Cy");
}

// A step needs Ctrl and Alt with no further modifier, and the preference switched on. If either is
// missing, the loaded preset stays.
TEST_F(PresetBarTest, KeysStepOnlyWithExactlyCtrlAltWhileShortcutsAreOn)
{
    struct Case
    {
        Modifiers mods;
        VirtualKey key;
        bool shortcuts;
        const char* expected;
    };
    const Modifiers ctrlAlt{ModifierKey::Control, ModifierKey::Alt};
    // Starting from User/Lead, Right gives Pad in the same folder, while Left crosses into
    // Factory, whose last preset is Bass One. The other three cases expect Lead itself: shortcuts
    // off, Shift added, Alt missing.
    const Case cases[] = {
        {ctrlAlt, VirtualKey::Right, true, "Presets/User/Pad.NorvaPreset"},
        {ctrlAlt, VirtualKey::Left, true, "Presets/Factory/Bass One.NorvaPreset"},
        {ctrlAlt, VirtualKey::Right, false, "Presets/User/Lead.NorvaPreset"},
        {Modifiers{ModifierKey::Control, ModifierKey::Alt, ModifierKey::Shift}, VirtualKey::Right, true,
         "Presets/User/Lead.NorvaPreset"},
        {Modifiers{ModifierKey::Control}, VirtualKey::Right, true, "Presets/User/Lead.NorvaPreset"},
    };
    for (const Case& c : cases) {
        // Each case starts from Lead again, as a step that worked has moved the controller to
        // another preset.
        load("Presets/User/Lead");
        Prefs::instance().setBool(Prefs::Bool::EnableKeyboardShortcuts, c.shortcuts);
        harness.key(c.key, 0, c.mods);
        EXPECT_EQ(relativePath(), c.expected);
    }
    // The preferences object is shared by the whole test program, so the setting is put back here
    // and not left to this fixture's constructor.
    Prefs::instance().setBool(Prefs::Bool::EnableKeyboardShortcuts, true);
}

// A preset outside the presets folder has no place in the presets list, so its neighbours are the
// presets beside it on disk, taken as a ring.
TEST_F(PresetBarTest, OutsideThePresetsFolderStepsThroughItsOwnFolder)
{
    const std::pair<const char*, const char*> cases[] = {
        {"Elsewhere/C", "Elsewhere/A.NorvaPreset"},  // wraps; notes.txt is no preset
        {"Elsewhere/A", "Elsewhere/B.NorvaPreset"},
        {"Lonely/X", "Lonely/X.NorvaPreset"},  // alone: loaded again
    };
    // With A, B and C in the ring, one step on from C comes to A, and a ring of one comes back to
    // itself. Had notes.txt counted, the step from C would not have ended at A.
    for (const auto& [from, expected] : cases) {
        load(from);
        bar->selectNextPreset(1);
        EXPECT_EQ(relativePath(), expected) << from;
    }
    // The ring closes backwards too: one step back from the first preset is the last one.
    load("Elsewhere/A");
    bar->selectNextPreset(-1);
    EXPECT_EQ(relativePath(), "Elsewhere/C.NorvaPreset");
}

// The bar stands back when both parameters point to the browser, the page at 0 and the main area
// at 3. Changing either one gives the step back to the bar.
TEST_F(PresetBarTest, RockerLeavesSteppingToTheBrowserWhileItShows)
{
    // Index 2 is the rocker's place among the children the fixture adds; the assertion below
    // catches a changed order.
    auto* rocker = dynamic_cast<COneShotRockerSwitch*>(root->getView(2));
    ASSERT_NE(rocker, nullptr);
    const std::tuple<double, double, const char*> cases[] = {
        {0., 3., "Presets/User/Lead.NorvaPreset"},  // the browser's page: it steps
        {0., 0., "Presets/User/Pad.NorvaPreset"},
        {1., 3., "Presets/User/Pad.NorvaPreset"},
    };
    // The first case has both values and leaves Lead in place; the second changes the main area,
    // the third the page, and each of those moves on to Pad.
    for (const auto& [pageValue, mainArea, expected] : cases) {
        load("Presets/User/Lead");
        setPlain(Bar::kPageTag, pageValue);
        setPlain(Bar::kMainAreaTag, mainArea);
        // The rocker's upper end stands for a step forward; setting the value does nothing for the
        // listener until it is reported on the next line.
        rocker->setValueNormalized(1.f);
        rocker->valueChanged();
        EXPECT_EQ(relativePath(), expected) << pageValue << " " << mainArea;
    }
    // The parameter belongs to the shared controller and would otherwise stay at 3 for the tests
    // that follow.
    setPlain(Bar::kMainAreaTag, 0.);
}

TEST_F(PresetBarTest, MenuLoadsTheChosenPresetOrShowsAMissingPath)
{
    load("Presets/Factory/Bass One");
    auto* menu = bar->getPresetMenu();
    // The entries are made when the menu is about to pop up, so this call has to come before they
    // are searched.
    bar->onOptionMenuPrePopup(menu);
    // The submenu is looked up by its title, as its position depends on which other folders and
    // entries the menu has.
    COptionMenu* user = nullptr;
    for (int32_t i = 0; i < menu->getNbEntries(); ++i)
        if (menu->getEntry(i)->getTitle() == "User")
            user = menu->getEntry(i)->getSubmenu();
    ASSERT_NE(user, nullptr);
    // Entry 1 of User is Pad, following Lead at 0. The result is false when a preset was loaded
    // and true in the case below, where the menu keeps a title of its own.
    EXPECT_FALSE(bar->onOptionMenuSetPopupResult(menu, user, 1));
    EXPECT_EQ(relativePath(), "Presets/User/Pad.NorvaPreset");

    // No entry has the index 99, so there is no path to load: the menu shows its title for that,
    // and Pad stays the current preset.
    EXPECT_TRUE(bar->onOptionMenuSetPopupResult(menu, menu, 99));
    EXPECT_EQ(menu->shownText(), Bar::kNoPathTitle);
    EXPECT_EQ(relativePath(), "Presets/User/Pad.NorvaPreset");
}

TEST_F(PresetBarTest, SavePanelWritesTheNamedFileWithItsHeader)
{
    load("Presets/User/Lead");
    setPlain(Bar::kPreviewClipTag, 2.);  // a clip slot previews: the "Preview" tag, no preview menu
    // A foreign extension is replaced, a missing one is added, and the preset extension is not
    // doubled.
    const std::pair<const char*, const char*> cases[] = {
        {"Bass.txt", "Bass.NorvaPreset"},
        {"Plain", "Plain.NorvaPreset"},
        {"Dotted.NorvaPreset", "Dotted.NorvaPreset"},
    };
    // Each save makes its file the current preset. The next round therefore opens in the same
    // folder but with another name, which is why the name field is compared with the context and
    // not with a fixed text.
    for (const auto& [typed, file] : cases) {
        PresetSaveDialog* panel = openSavePanel();
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(panel->getFolder(), (folder->root / "Presets" / "User").string());
        EXPECT_EQ(panel->getNameField()->getText(), context().presetName->getText());
        EXPECT_EQ(panel->getPreviewMenu(), nullptr);
        EXPECT_EQ(panel->getCheckBox(DialogHandler::kEmbedBoxId), nullptr);  // nothing to embed
        panel->getNameField()->setText(typed);
        panel->confirm();
        // The panel leaves the frame a moment after it is confirmed. It may be gone after this
        // line, so the pointer is not used again in this round.
        harness.advance(1);
        EXPECT_EQ(harness.frame().getModalView(), nullptr);

        const fs::path saved = folder->root / "Presets" / "User" / file;
        ASSERT_TRUE(fs::exists(saved)) << typed;
        std::ifstream in(saved, std::ios::binary);
        const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                         std::istreambuf_iterator<char>()};
        nlohmann::json header;
        // The header is parsed from the raw bytes of the file, independently of the controller
        // that wrote it.
        ASSERT_TRUE(VellJson::readHeader(header, bytes.data(), bytes.size()));
        EXPECT_EQ(header.value("fileType", ""), "NorvaPreset");
        // The tag is looked for in the header's text, quotes included, so the check does not
        // depend on the key it is stored under.
        EXPECT_NE(header.dump().find("\"Preview\""), std::string::npos) << header.dump();
        EXPECT_EQ(processor.controller().getPresetPath(), saved.string());
        EXPECT_FALSE(fs::exists(folder->root / "Presets" / "User" / "Bass.txt"));
    }
    setPlain(Bar::kPreviewClipTag, -1.);
}

// Two ways of not saving: a name the panel refuses keeps the panel open with a message, while a
// name it accepts but the disk does not ends in an alert from the controller.
TEST_F(PresetBarTest, RefusedAndFailingNamesSaveNothing)
{
    load("Presets/User/Lead");
    const fs::path user = folder->root / "Presets" / "User";
    // Counts the entries of the User folder, subfolders included; comparing the count shows a
    // stray file whatever its name is.
    const auto countFiles = [&user] {
        return std::distance(fs::directory_iterator(user), fs::directory_iterator());
    };
    const auto before = countFiles();
    const std::pair<std::string, const char*> refused[] = {
        {" lead", DialogHandler::kSpacesMessage},   {"lead ", DialogHandler::kSpacesMessage},
        {"a:b", DialogHandler::kCharactersMessage}, {"../x", DialogHandler::kCharactersMessage},
        {"a/b", DialogHandler::kCharactersMessage}, {"tab\there", DialogHandler::kCharactersMessage},
    };
    for (const auto& [typed, message] : refused) {
        // The log is emptied in each round, so that the comparison below sees exactly one message,
        // the one for this name.
        dialogs.clear();
        PresetSaveDialog* panel = openSavePanel();
        ASSERT_NE(panel, nullptr);
        panel->getNameField()->setText(typed);
        panel->confirm();
        EXPECT_EQ(harness.frame().getModalView(), panel) << typed;  // stays open
        EXPECT_EQ(dialogs.shown,
                  std::vector<std::string>{std::string(DialogHandler::kTitle) + ": " + message})
            << typed;
        // The refused panel is still modal and has to go before the save button can be pressed for
        // the next name.
        panel->close(DialogHandler::kCancelledCode);
        harness.advance(1);
    }
    EXPECT_EQ(countFiles(), before);

    // A name too long for the file system: the write fails with the controller's alert.
    PresetSaveDialog* panel = openSavePanel();
    ASSERT_NE(panel, nullptr);
    // 300 letters break neither rule of the panel, but they exceed the 255 bytes that common file
    // systems allow for one name.
    panel->getNameField()->setText(std::string(300, 'n'));
    panel->confirm();
    harness.advance(1);
    EXPECT_EQ(countFiles(), before);
    DialogRequest failure;
    bool failed = false;
    // The queue may hold other requests as well, so it is emptied to the end and the flag keeps a
    // match once found.
    while (context().dialogQueue.tryPop(failure))
        failed = failed || failure.title == "Unable to Save Preset";
    EXPECT_TRUE(failed);
    // A failed save must not make the unwritten file the current preset.
    EXPECT_EQ(relativePath(), "Presets/User/Lead.NorvaPreset");
}

TEST_F(PresetBarTest, StartFolderIsUserForPresetsThatAreNotTheUsers)
{
    std::error_code ignored;
    // The folder is removed first, so that finding it after the panel has opened shows that the
    // panel made it.
    fs::remove_all(folder->root / "Presets" / "User" / "Sub", ignored);
    const std::string presets = (folder->root / "Presets").string();
    // The choice rests on the path alone; a file need not exist there. Folder names are compared
    // whole: "Factory" leads to User, but "Factory Extra" merely begins alike and keeps its own
    // folder. A preset outside the presets folder starts in the folder it is in.
    const std::pair<std::string, std::string> cases[] = {
        {"", presets + "/User"},
        {presets + "/Factory/Bass One.NorvaPreset", presets + "/User"},
        {presets + "/Packs/P/x.NorvaPreset", presets + "/User"},
        {presets + "/N1 Presets/y.NorvaPreset", presets + "/User"},
        {presets + "/Factory Extra/z.NorvaPreset", presets + "/Factory Extra"},
        {presets + "/User/Sub/w.NorvaPreset", presets + "/User/Sub"},
        {preset("Elsewhere/A"), (folder->root / "Elsewhere").string()},
    };
    for (const auto& [current, start] : cases) {
        processor.controller().setPresetPath(current.c_str());
        PresetSaveDialog* panel = openSavePanel();
        ASSERT_NE(panel, nullptr) << current;
        EXPECT_EQ(panel->getFolder(), start) << current;
        EXPECT_TRUE(fs::is_directory(start)) << start;  // made when missing
        panel->close(DialogHandler::kCancelledCode);
        harness.advance(1);
    }
    // Opening the panel made this folder among the presets, so it is taken away again for the
    // tests that follow.
    fs::remove_all(folder->root / "Presets" / "Factory Extra", ignored);
}

TEST_F(PresetBarTest, AltClickOverwritesTheCurrentPresetWithoutAPanel)
{
    load("Presets/User/Pad");
    // Set before the click, as the save takes the clip from the context; the last line finds it in
    // the written document.
    context().defaultPreviewClip = 2;
    editSound();
    const fs::path pad = preset("Presets/User/Pad");
    fs::resize_file(pad, 10);  // shows that the file was written again
    // The same click as for the panel, with Alt held. Null is the good result here: the save has
    // happened within the click and no panel came up.
    EXPECT_EQ(openSavePanel(Modifiers{ModifierKey::Alt}), nullptr);
    EXPECT_GT(fs::file_size(pad), 10u);
    EXPECT_FALSE(processor.controller().isPresetEdited());
    nlohmann::json document;
    ASSERT_TRUE(VellJson::loadFile(document, pad.string(), "NorvaPreset"));
    // The default of -1 makes a missing key fail the comparison.
    EXPECT_EQ(document.value("defaultPreviewClip", -1), 2);
}

TEST_F(PresetBarTest, EmbeddingChoiceAndTheLargeContentQuestion)
{
    constexpr int64_t kMiB = 1024 * 1024;
    using Items = std::vector<std::pair<int64_t, bool>>;
    // The limit is inclusive: exactly 64 MiB is still offered and one byte more is disabled. In
    // the last case the large item's flag is true, and it no longer counts against the limit, so
    // the remaining 5 bytes are offered. No items, or items without content, give no box.
    const std::pair<Items, EmbedCheckbox> choices[] = {
        {{}, EmbedCheckbox::kNone},
        {{{0, false}}, EmbedCheckbox::kNone},
        {{{64 * kMiB, false}}, EmbedCheckbox::kOffered},
        {{{64 * kMiB + 1, false}}, EmbedCheckbox::kDisabled},
        {{{64 * kMiB + 1, true}, {5, false}}, EmbedCheckbox::kOffered},
    };
    for (const auto& [items, expected] : choices)
        EXPECT_EQ(Bar::embedCheckboxFor(items), expected) << items.size();

    // Only what follows the last dot of the file name is replaced, so the dot in the folder "/p.d"
    // is left alone. An extension in another case is rewritten to the usual one.
    const std::pair<std::string, std::string> names[] = {
        {"/p/Bass.txt", "/p/Bass.NorvaPreset"},   {"/p/Bass", "/p/Bass.NorvaPreset"},
        {"/p.d/Bass", "/p.d/Bass.NorvaPreset"},   {"/p/B.NorvaPreset", "/p/B.NorvaPreset"},
        {"/p/B.norvapreset", "/p/B.NorvaPreset"},
    };
    for (const auto& [chosen, written] : names)
        EXPECT_EQ(Bar::withPresetExtension(chosen), written);

    load("Presets/User/Lead");
    const fs::path user = folder->root / "Presets" / "User";
    // The two sizes lie on either side of a rounding step: 63.4 MiB rounds to 63 and is saved at
    // once, 63.5 rounds to 64 and brings up the question, which names the rounded figure.
    const auto big = static_cast<int64_t>(63.4 * kMiB);
    bar->onSaveChosen((user / "Small").string(), PresetContentDisposition::kEmbed, -1, big);
    EXPECT_TRUE(fs::exists(user / "Small.NorvaPreset"));
    EXPECT_TRUE(dialogs.requests.empty());

    // Cancel has to come first: after OK the file exists, and the check that nothing is written
    // before an answer would fail.
    for (const DialogButton answer : {DialogButton::kCancel, DialogButton::kOK}) {
        dialogs.clear();
        bar->onSaveChosen((user / "Large").string(), PresetContentDisposition::kEmbed, 1,
                          static_cast<int64_t>(63.5 * kMiB));
        ASSERT_EQ(dialogs.requests.size(), 1u);
        const DialogRequest& question = dialogs.requests[0];
        EXPECT_EQ(question.style, DialogRequest::kQuestion);
        EXPECT_EQ(question.title, "Warning");
        EXPECT_EQ(question.message, "Your preset will be large because it contains 64 MB of embedded "
                                    "audio.\nDo you wish to continue?");
        EXPECT_FALSE(fs::exists(user / "Large.NorvaPreset"));
        // The log just records a request, so the test gives the answer itself by calling the
        // callback.
        question.callback(answer, "");
        EXPECT_EQ(fs::exists(user / "Large.NorvaPreset"), answer == DialogButton::kOK);
    }
    // The preview index given with the Large preset has become the default clip; the fixture had
    // set it to none.
    EXPECT_EQ(context().defaultPreviewClip, 1);
}

// The panel's handler on a frame of its own.
struct SaveDialogHandlerTest : ::testing::Test
{
    PresetsFolder folder;
    std::vector<int32_t> previews;
    std::vector<std::tuple<std::string, PresetContentDisposition, int32_t>> saves;

    // Declared after the two logs and therefore destroyed before them: closing an open panel still
    // reports to the preview callback, which writes into them. A pointer, so that a test can
    // destroy the frame early.
    std::unique_ptr<vgui::testing::FrameHarness> frame =
        std::make_unique<vgui::testing::FrameHarness>(CPoint{600., 400.});

    // Opens the panel with callbacks that write into the logs. It takes 10 ms to appear, and the
    // result is null if it did not.
    PresetSaveDialog* show(EmbedCheckbox embed, const std::string& start)
    {
        ShowPresetSaveDialog(
            &frame->frame(), "Name", start.c_str(), embed,
            [this](int32_t index) { previews.push_back(index); },
            [this](const char* path, PresetContentDisposition disposition, int32_t preview) {
                // The path is copied into a string here, so the log does not depend on the pointer
                // after the callback returns.
                saves.emplace_back(path, disposition, preview);
            });
        EXPECT_EQ(frame->frame().getModalView(), nullptr);  // not before the pressed button is done
        frame->advance(10);
        return dynamic_cast<PresetSaveDialog*>(frame->frame().getModalView());
    }
    // Needs a panel that has the box; one shown with no embedding returns null for it.
    static bool ticked(PresetSaveDialog* panel, int32_t id) { return panel->getCheckBox(id)->isChecked(); }
};

TEST_F(SaveDialogHandlerTest, NamesAreCheckedForSpacesAndReservedCharacters)
{
    // This check looks at spaces at the ends and at reserved characters, nothing else. An empty
    // name and ".." therefore pass it, and so do letters beyond ASCII.
    const std::pair<std::string, bool> cases[] = {
        {"Plain", true}, {"", true},     {" x", false},   {"x ", false},  {"a:b", false},
        {"a\"b", false}, {"a*b", false}, {"a<b", false},  {"a>b", false}, {"a?b", false},
        {"a\\b", false}, {"a|b", false}, {"a\nb", false}, {"Süß", true},  {"..", true},
    };
    for (const auto& [name, accepted] : cases)
        EXPECT_EQ(DialogHandler::fileNameError(name).empty(), accepted) << name;
    EXPECT_EQ(DialogHandler::fileNameError(" x"), DialogHandler::kSpacesMessage);
    EXPECT_EQ(DialogHandler::fileNameError("a:b"), DialogHandler::kCharactersMessage);
}

TEST_F(SaveDialogHandlerTest, BoxesAreExclusiveAndFollowTheFolder)
{
    const fs::path presets = folder.root / "Presets";
    fs::create_directories(presets / "User");
    PresetSaveDialog* panel = show(EmbedCheckbox::kOffered, (presets / "User").string());
    ASSERT_NE(panel, nullptr);
    DialogHandler& handler = panel->getHandler();
    using D = DialogHandler;

    // Leaving the presets folder ticks embedding, coming back unticks it.
    panel->enterFolder(folder.root.string());
    // The box and the handler's own state are both compared, as the save goes by the handler while
    // the user sees the box.
    EXPECT_TRUE(ticked(panel, D::kEmbedBoxId));
    EXPECT_TRUE(handler.isEmbedTicked());
    panel->enterFolder(presets.string());
    EXPECT_FALSE(ticked(panel, D::kEmbedBoxId));

    // Ticking one box unticks the other.
    panel->getCheckBox(D::kEmbedBoxId)->setValue(1.f);
    // Setting the value and then reporting it stands for a click on the box.
    panel->getCheckBox(D::kEmbedBoxId)->valueChanged();
    panel->getCheckBox(D::kCopyBoxId)->setValue(1.f);
    panel->getCheckBox(D::kCopyBoxId)->valueChanged();
    EXPECT_FALSE(ticked(panel, D::kEmbedBoxId));
    EXPECT_FALSE(handler.isEmbedTicked());
    EXPECT_TRUE(handler.isCopyTicked());
    // With copying ticked, browsing changes nothing.
    panel->enterFolder(folder.root.string());
    EXPECT_FALSE(handler.isEmbedTicked());
    // Browsing leaves the choice of copying alone, so the disposition stays at copying even
    // outside the presets folder.
    EXPECT_EQ(handler.disposition(), PresetContentDisposition::kCopyToContentFolders);

    // The folder list: ".." and the subfolders; a double click enters one.
    panel->enterFolder(presets.string());
    EXPECT_EQ(panel->getFolderEntries(), (std::vector<std::string>{"..", "User"}));
    // Row 0 is "..", which makes row 1 the User folder.
    panel->dbRowDoubleClick(1, nullptr);
    EXPECT_EQ(panel->getFolder(), (presets / "User").string());

    // "default2.mid" previews with index 1, and the save passes it on.
    panel->getPreviewMenu()->setValue(2.f);
    // The menu's first entry is no clip, so a value of 2 gives the preview index 1.
    panel->getPreviewMenu()->valueChanged();
    EXPECT_EQ(previews, std::vector<int32_t>{1});
    panel->getNameField()->setText("Keys");
    panel->confirm();
    ASSERT_EQ(saves.size(), 1u);
    // The handler passes the name as typed, without an extension; the preset bar adds that when it
    // saves.
    EXPECT_EQ(std::get<0>(saves[0]), (presets / "User" / "Keys").string());
    EXPECT_EQ(std::get<1>(saves[0]), PresetContentDisposition::kCopyToContentFolders);
    EXPECT_EQ(std::get<2>(saves[0]), 1);
    EXPECT_EQ(previews, (std::vector<int32_t>{1, -1}));  // closing stops the preview
}

// The folder's presets follow its subfolders (other files and hidden ones left out); a click on one
// takes its name into the file name, a double click saves over it.
TEST_F(SaveDialogHandlerTest, TheListShowsTheFoldersPresetsAndAClickTakesAName)
{
    const fs::path user = folder.root / "Presets" / "User";
    fs::create_directories(user / "Bass");
    // Three of these are presets, one of them with its extension in capitals. The others are a
    // text file, a hidden file, and a file named like the extension with no dot before it.
    for (const char* file : {"Lead 2.NorvaPreset", "lead 10.NorvaPreset", "pad.NORVAPRESET", "notes.txt",
                             ".hidden.NorvaPreset", "NorvaPreset"})
        std::ofstream(user / file) << "x";
    // A folder whose name ends like a preset's; it has to be listed among the folders.
    fs::create_directories(user / "Folder.NorvaPreset");
    PresetSaveDialog* panel = show(EmbedCheckbox::kNone, user.string());
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->getFolderEntries(),
              (std::vector<std::string>{"..", "Bass", "Folder.NorvaPreset", "Lead 2.NorvaPreset",
                                        "lead 10.NorvaPreset", "pad.NORVAPRESET"}));
    // Rows 0 to 2 are "..", Bass and the folder named like a preset, so the files begin at row 3.
    EXPECT_EQ(panel->getFirstPresetRow(), 3);

    // A folder's selection leaves the name; a preset's takes its name.
    panel->dbSelectionChanged(1, nullptr);
    EXPECT_EQ(panel->getNameField()->getText(), "Name");
    panel->dbSelectionChanged(4, nullptr);
    EXPECT_EQ(panel->getNameField()->getText(), "lead 10");
    EXPECT_TRUE(saves.empty());
    // Held, as the panel lets go of itself when it closes.
    const SharedPointer<PresetSaveDialog> kept(panel);
    // Row 5 is "pad.NORVAPRESET". Its extension is taken off in spite of the capitals, and the
    // save follows without a further question.
    panel->dbRowDoubleClick(5, nullptr);
    ASSERT_EQ(saves.size(), 1u);
    EXPECT_EQ(std::get<0>(saves[0]), (user / "pad").string());
    EXPECT_FALSE(kept->isOpen());
}

TEST_F(SaveDialogHandlerTest, DisabledEmbeddingAndNoEmbeddingAtAll)
{
    // Disabled keeps the embedding box visible but dead, while copying can still be chosen. With
    // no embedding at all, neither box is made.
    PresetSaveDialog* panel = show(EmbedCheckbox::kDisabled, folder.root.string());
    ASSERT_NE(panel, nullptr);
    EXPECT_FALSE(panel->getCheckBox(DialogHandler::kEmbedBoxId)->getMouseEnabled());
    EXPECT_FALSE(ticked(panel, DialogHandler::kEmbedBoxId));
    EXPECT_TRUE(panel->getCheckBox(DialogHandler::kCopyBoxId)->getMouseEnabled());
    // Not offered freely: leaving the presets folder ticks nothing.
    panel->enterFolder("/");
    EXPECT_FALSE(panel->getHandler().isEmbedTicked());
    panel->close(DialogHandler::kCancelledCode);
    // The first panel has to leave the frame before the next is opened, as the helper expects no
    // modal view at that point.
    frame->advance(1);

    panel = show(EmbedCheckbox::kNone, folder.root.string());
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->getCheckBox(DialogHandler::kEmbedBoxId), nullptr);
    EXPECT_EQ(panel->getCheckBox(DialogHandler::kCopyBoxId), nullptr);
    // Cancel saves nothing and stops the preview.
    panel->close(DialogHandler::kCancelledCode);
    EXPECT_TRUE(saves.empty());
    // One -1 from each of the two panels: closing reports the stop even if no preview was started.
    EXPECT_EQ(previews, (std::vector<int32_t>{-1, -1}));
}

TEST_F(SaveDialogHandlerTest, ClosingTheEditorStopsThePreviewAndSavesNothing)
{
    PresetSaveDialog* panel = show(EmbedCheckbox::kOffered, folder.root.string());
    ASSERT_NE(panel, nullptr);
    panel->getPreviewMenu()->setValue(3.f);
    panel->getPreviewMenu()->valueChanged();
    panel->getNameField()->setText("Never");
    // Destroys the frame with the panel still open. The panel pointer is dead from here on, so the
    // checks use the logs and the disk.
    frame.reset();
    EXPECT_EQ(previews, (std::vector<int32_t>{2, -1}));
    EXPECT_TRUE(saves.empty());
    EXPECT_FALSE(fs::exists(folder.root / "Never.NorvaPreset"));
}

}  // namespace preset_bar_test
