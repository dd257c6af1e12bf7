// The drag-export button on a controller connected to a processing processor: render names, the
// render dragged out of the window, the preset file with Shift, the renders folder's purge, the
// Alt-click and the folders that cannot be used.
#include "tests/GUI/PageFixture.h"

#include "sdk/gui/dnd/InFrameDragSession.h"
#include "sdk/vst3/hostprocessdata.h"
#include "source/Controller/ControllerContext.h"
#include "source/Core/Prefs.h"
#include "source/GUI/Pages/DragExportController.h"
#include "source/GUI/Views/VellButtons.h"
#include "tests/DSP/Engine/NoteTestSupport.h"
#include "tests/support/BinaryTempHome.h"
#include "tests/support/CommandOutput.h"
#include "tests/support/ScratchDir.h"
#include "tests/support/Soxi.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>

using namespace vgui;
using page_test::PageFixture;
namespace fs = std::filesystem;

namespace drag_export_test {

// A file path item of a drag, or "".
std::string draggedPath(const CFrame& frame)
{
    // The session, its data and the item's kind are checked in turn, so no drag, a drag without
    // data and an item that is no file path all answer the same empty string. Tests compare with
    // that to show that nothing was dragged out.
    InFrameDragSession* session = frame.getDragSession();
    if (!session || !session->getDescription().data)
        return {};
    const void* buffer = nullptr;
    IDataPackage::Type type = IDataPackage::kText;
    const uint32_t size = session->getDescription().data->getData(0, buffer, type);
    // The text is built from the pointer and the returned size, so it does not rely on a
    // terminating zero.
    return type == IDataPackage::kFilePath ? std::string(static_cast<const char*>(buffer), size)
                                           : std::string();
}

// The processor is started once for the suite, while the scratch folder, page, button and alert
// log are made anew for each test.
struct DragExportTest : PageFixture, ::testing::Test
{
    static void SetUpTestSuite()
    {
        startProcessor();
        // VST3 wants the setup before activation and activation before processing;
        // TearDownTestSuite undoes the last two in reverse. The 64 frames match the blocks that
        // play sends, and 48000 is the rate the rendered file is checked for.
        vst3::ProcessSetup setup{vst3::kRealtime, vst3::kSample32, 64, 48000.0};
        suiteProcessor->dsp->setupProcessing(setup);
        suiteProcessor->dsp->setActive(true);
        suiteProcessor->dsp->setProcessing(true);
    }
    static void TearDownTestSuite()
    {
        suiteProcessor->dsp->setProcessing(false);
        suiteProcessor->dsp->setActive(false);
        stopProcessor();
    }

    DragExportTest()
    {
        // The folder carries the running test's name, which keeps one test's files out of
        // another's listing.
        scratch = testsupport::scratchDir("norva_drag_export_") /
                  ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::create_directories(scratch);
        renders = scratch / "Renders";
        // Only the path is set here and the folder is not created, so tests can also cover a
        // renders folder that does not exist yet. Setting it in each constructor also replaces a
        // path that an earlier test left in the shared preferences.
        Prefs::instance().setStringPref(Prefs::Text::RendersPath, renders.string());
        context().presetName->setText("Lead: Bright");
        vgui::UIDescriptionBuilder builder;
        // The tag gets its number under a name, and the button's control-tag refers to that same
        // name. The button covers x 10 to 40 and y 10 to 30, so the clicks at (20, 20) land on it.
        builder.tag("UI::MainUI::kUIParamDragExport", DragExportController::kDragExportTag)
            .tpl("Page", view("CViewContainer")
                             .size(400, 300)
                             .sub("DragExportController")
                             .add(view("DragExportButton")
                                      .at(10, 10)
                                      .size(30, 20)
                                      .attr("control-tag", "UI::MainUI::kUIParamDragExport")));
        // The name is ignored because the template asks for a single sub-controller.
        build(builder, [this](std::string_view, IController* parent) {
            page =
                new DragExportController(parent, &processor.controller(), &description, &harness.runLoop());
            return page;
        });
        processor.controller().addDialogPresenter(&alerts);
    }
    // The processor outlives the test but the alert log is a member of it, so the log must be
    // taken off the controller before it is destroyed.
    ~DragExportTest() override { processor.controller().removeDialogPresenter(&alerts); }

    ControllerContext& context() { return processor.controller().getControllerContext(); }
    // Each note pressed for one block and released in the next, together.
    void play(std::initializer_list<int16_t> notes)
    {
        // The first pass sends all the note-ons in one block, the second all the note-offs in the
        // next. Clearing the events at the start of each pass keeps the presses from being sent
        // again with the releases.
        for (bool on : {true, false}) {
            block.beginBlock(64);
            block.inputEvents().clear();
            for (int16_t note : notes) {
                vst3::Event e = on ? notetest::noteOn(note) : notetest::noteOff(note);
                block.inputEvents().addEvent(e);
            }
            processor.dsp->process(block.data());
        }
        block.inputEvents().clear();
    }
    // Presses the button and drags out of the window; answers the dragged path.
    std::string dragOut(Modifiers modifiers = {})
    {
        harness.mouseDown({20, 20}, MouseButton::Left, modifiers);
        // With x at -20 the pointer is left of the frame, whose edge is at 0. The path is read
        // before the button is released, while the drag is still under way.
        harness.mouseMove({-20, 20}, modifiers);
        const std::string path = draggedPath(harness.frame());
        harness.mouseUp({-20, 20}, modifiers);
        return path;
    }
    std::vector<std::string> renderFiles() const
    {
        std::vector<std::string> names;
        // A folder that was never made gives an empty list instead of an exception. The names are
        // sorted because a directory iterator has no fixed order.
        if (fs::is_directory(renders))
            for (const auto& entry : fs::directory_iterator(renders))
                names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    page_test::AlertLog alerts;
    fs::path scratch;
    fs::path renders;
    vst3::HostProcessData block{std::vector<vst3::int32>{}, std::vector<vst3::int32>{2}, 64};
};

TEST(DragExportNames, PresetNamesTimesAndNotesMakeTheRenderName)
{
    // Separators, wildcards, dots and control characters each become one underscore, while spaces
    // stay. "../../x" has four dots and two slashes before the x, hence six underscores, and the
    // result can no longer climb out of a folder.
    const struct
    {
        const char* name;
        const char* part;
    } names[] = {
        {"Lead: Bright", "Lead_ Bright"},
        {"../../x", "______x"},
        {"a*b.c\"d/e\\f[g]h:i;j|k,l", "a_b_c_d_e_f_g_h_i_j_k_l"},
        {"tab\there\x7f", "tab_here_"},
        {"", ""},
    };
    for (const auto& row : names)
        EXPECT_EQ(DragExportController::fileNamePart(row.name), row.part) << row.name;
    // 300 characters of two bytes each make 600 bytes. The limit counts bytes, so an odd size
    // would mean that the last character was cut in half.
    std::string longName;
    for (int i = 0; i < 300; ++i)
        longName += "\xc3\xa9";
    const std::string cut = DragExportController::fileNamePart(longName);
    EXPECT_LE(cut.size(), DragExportController::kMaxNameBytes);
    EXPECT_EQ(cut.size() % 2, 0u) << "cut on a whole character";

    // The octave is the note divided by 12, less 2: 60 gives 5 - 2 = 3, so C3, and 127 gives 10 -
    // 2 = 8 with remainder 7, so G8. The last row passes seven notes and expects just the first
    // five.
    const struct
    {
        std::vector<int32_t> notes;
        const char* text;
    } notes[] = {
        {{60, 64, 67}, "C3 E3 G3"},
        {{}, ""},
        {{0, 61, 127}, "C-2 C#3 G8"},
        {{60, 61, 62, 63, 64, 65, 66}, "C3 C#3 D3 D#3 E3"},
    };
    for (const auto& row : notes)
        EXPECT_EQ(DragExportController::noteNames(row.notes), row.text);

    // tm_year counts from 1900 and tm_mon from 0, so 126 and 11 appear as 26 and 12 at the start
    // of the stamp 261205090307.
    std::tm time{};
    time.tm_year = 126;
    time.tm_mon = 11;
    time.tm_mday = 5;
    time.tm_hour = 9;
    time.tm_min = 3;
    time.tm_sec = 7;
    EXPECT_EQ(DragExportController::renderFileName("Lead: Bright", time, {60, 64, 67}),
              "Nrv_Lead_ Bright_261205090307_C3 E3 G3.wav");
    // Empty parts keep their underscores, so the stamp is still the third field of the name.
    EXPECT_EQ(DragExportController::renderFileName("", time, {}), "Nrv__261205090307_.wav");
}

TEST_F(DragExportTest, ADragOutRendersTheReleasedNotesAndPurgesOnlyOldRenders)
{
    fs::create_directories(renders);
    // Both files get the same age, 31 days, so only their names can decide which one is purged.
    // The time is set after the temporary stream has closed, since writing would renew it.
    const auto monthAgo = fs::file_time_type::clock::now() - std::chrono::hours(24 * 31);
    for (const char* name : {"Nrv_x.wav", "song.wav"}) {
        std::ofstream(renders / name) << "old";
        fs::last_write_time(renders / name, monthAgo);
    }

    // Nothing released yet: the name carries no notes.
    const std::string first = dragOut();
    ASSERT_FALSE(first.empty());
    // The stamp depends on the clock, so the pattern asks for any twelve digits. This drag has to
    // come before play, as the name must end in an underscore with no notes after it.
    EXPECT_TRUE(std::regex_match(fs::path(first).filename().string(),
                                 std::regex("Nrv_Lead_ Bright_[0-9]{12}_\\.wav")))
        << first;
    EXPECT_EQ(fs::path(first).parent_path(), renders);
    // The uppercase N sorts before the lowercase s, which fixes the order of the expected list.
    EXPECT_EQ(renderFiles(), (std::vector<std::string>{fs::path(first).filename().string(), "song.wav"}))
        << "the month-old render is purged, the user's file kept";

    play({60, 64, 67});
    const std::string rendered = dragOut();
    EXPECT_TRUE(std::regex_match(fs::path(rendered).filename().string(),
                                 std::regex("Nrv_Lead_ Bright_[0-9]{12}_C3 E3 G3\\.wav")))
        << rendered;
    EXPECT_EQ(testsupport::soxi("-c", rendered), "2");
    EXPECT_EQ(testsupport::soxi("-r", rendered), "48000");
    EXPECT_TRUE(alerts.shown.empty());
}

TEST_F(DragExportTest, ShiftDragsThePresetFileSavedFirstWhenEditedOrPathless)
{
    auto& controller = processor.controller();
    const fs::path saved = scratch / "Saved.NorvaPreset";
    // Saving gives the preset a path and leaves it unedited, the one state here in which Shift
    // drags the existing file and writes nothing to the renders folder.
    controller.savePresetFile(saved.string().c_str());
    ASSERT_FALSE(controller.isPresetEdited());
    EXPECT_EQ(dragOut(ModifierKey::Shift), saved.string()) << "an unedited preset with a path drags as it is";
    EXPECT_EQ(renderFiles(), std::vector<std::string>{}) << "nothing is rendered";

    const struct
    {
        const char* name;
        const char* file;
    } rows[] = {
        {"Lead: Bright", "Lead_ Bright.NorvaPreset"},
        {"../../x", "______x.NorvaPreset"},
        {"", "Preset.NorvaPreset"},
    };
    // Each round saves and then edits, so the preset has a path but also changes, and the drag
    // must write a new file in the renders folder. fileNamePart leaves an empty name empty, so
    // "Preset" comes from the drag itself.
    for (const auto& row : rows) {
        controller.savePresetFile(saved.string().c_str());
        processor.edit(idOf(kVolumeTag), parameterOf(kVolumeTag)->toPlain(0.3));
        ASSERT_TRUE(controller.isPresetEdited());
        context().presetName->setText(row.name);
        const std::string path = dragOut(ModifierKey::Shift);
        EXPECT_EQ(path, (renders / row.file).string()) << row.name;
        EXPECT_TRUE(fs::is_regular_file(path)) << row.name;
    }
    // This is the case without a path. The name has 300 one-byte characters, so the cut falls
    // exactly on kMaxNameBytes, and the extension is added beyond that limit.
    controller.setPresetPath("");
    context().presetName->setText(std::string(300, 'n'));
    const std::string path = dragOut(ModifierKey::Shift);
    EXPECT_TRUE(fs::is_regular_file(path)) << "a long name is cut to fit a file name";
    EXPECT_EQ(fs::path(path).filename().string().size(),
              DragExportController::kMaxNameBytes + std::string(".NorvaPreset").size());
}

TEST_F(DragExportTest, AltClickOpensTheRendersFolderAndStartsNothingElse)
{
    const fs::path bin = scratch / "bin";
    fs::create_directories(bin);
    const fs::path opened = scratch / "opened";
    // A script named xdg-open records its argument. It writes to a temporary name and then
    // renames, so the file the test waits for appears only once it is complete.
    std::ofstream(bin / "xdg-open") << "#!/bin/sh\nprintf '%s' \"$1\" > '" << opened.string()
                                    << ".tmp' && mv '" << opened.string() << ".tmp' '" << opened.string()
                                    << "'\n";
    fs::permissions(bin / "xdg-open", fs::perms::owner_all);
    // The old value is copied because setenv may invalidate the pointer from getenv. The script's
    // folder goes first in PATH so that it is found before an installed xdg-open.
    const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", (bin.string() + ":" + oldPath).c_str(), 1);
    harness.click({20, 20}, MouseButton::Left, ModifierKey::Alt);
    // The script runs in another process, so the test polls for up to 200 times 10 ms, about two
    // seconds. If the file never appears, the argument reads as empty and the comparison fails.
    for (int i = 0; i < 200 && !fs::exists(opened); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ::setenv("PATH", oldPath.c_str(), 1);
    std::ifstream in(opened);
    const std::string argument((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(argument, Prefs::instance().getRendersPath());
    // Appending an empty part adds a trailing separator, and path comparison tells the two forms
    // apart, so the folder must be passed with its final slash.
    EXPECT_EQ(fs::path(argument), renders / "");
    EXPECT_EQ(renderFiles(), std::vector<std::string>{});
    EXPECT_EQ(harness.frame().getDragSession(), nullptr);
}

TEST_F(DragExportTest, AFolderThatCannotBeMadeOrAPathTooLongIsRefusedWithAnAlert)
{
    // A regular file stands where a parent folder would be needed, so the renders folder below it
    // cannot be created.
    std::ofstream(scratch / "file") << "x";
    Prefs::instance().setStringPref(Prefs::Text::RendersPath, (scratch / "file" / "Renders").string());
    EXPECT_EQ(dragOut(), "");
    ASSERT_EQ(alerts.shown.size(), 1u);
    EXPECT_EQ(alerts.shown[0],
              "Unable to Locate the Render Folder Location: " + (scratch / "file" / "Renders").string());

    alerts.clear();
    fs::path deep = scratch;
    // Each step adds 101 bytes, a separator and 100 letters, until the path has at least 1000. The
    // single parts stay short enough for a folder name; it is the whole path that is too long.
    while (deep.string().size() < 1000)
        deep /= std::string(100, 'd');
    Prefs::instance().setStringPref(Prefs::Text::RendersPath, deep.string());
    EXPECT_EQ(dragOut(), "");
    ASSERT_EQ(alerts.shown.size(), 1u);
    // Searching backwards from position 0 can match only at the start, so this checks the prefix
    // and leaves the rest of the message open.
    EXPECT_EQ(alerts.shown[0].rfind("Unable to Render: ", 0), 0u) << alerts.shown[0];
    // is_empty throws for a missing path, so this also shows that the deep folder was made before
    // the render was refused.
    EXPECT_TRUE(fs::is_empty(deep)) << "nothing rendered";
}

}  // namespace drag_export_test
