// The context of a preset pack being authored: its name and author from the location and the
// preference, the install text with the non-portable file names, and the real build on its
// worker thread (the archive checked with unzip -t), cancelled or not.
#include "tests/GUI/PageFixture.h"

#include "sdk/gui/controls/CMultiLineTextLabel.h"
#include "sdk/gui/controls/CTextButton.h"
#include "sdk/gui/controls/CTextEdit.h"
#include "source/Controller/NorvaController.h"
#include "source/Core/MainThreadInvoker.h"
#include "source/Core/Prefs.h"
#include "source/GUI/PresetBrowser/PresetPackAuthoringContext.h"
#include "source/GUI/PresetBrowser/PresetPackAuthoringController.h"
#include "sdk/vst3/updatehandler.h"
#include "tests/Controller/ControllerPair.h"
#include "tests/support/CommandOutput.h"
#include "tests/support/ScratchDir.h"
#include "tests/support/WaitFor.h"
#include "tests/support/FakeZenity.h"
#include "source/GUI/Views/ImageView.h"
#include "sdk/gui/testing/ImageComparison.h"
#include "sdk/gui/runloop/PollRunLoop.h"
#include "tests/Core/Net/NetTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

namespace pack_authoring_test {

namespace fs = std::filesystem;
using Context = PresetPackAuthoringContext;

// Counts what the context tells its dependents.
struct Messages : vst3::FObject
{
    // Messages are kept in arrival order with repeats, so a test can count how often one kind
    // came. The sender is ignored.
    void update(vst3::FUnknown*, vst3::int32 message) override { received.push_back(message); }
    std::vector<int32_t> received;
};

// The test thread plays the main thread, which takes the build's posted lines.
struct PresetPackAuthoringTest : testsupport::MainThreadTest
{
    // One folder serves the whole suite: three presets at the top of the pack folder and one in a
    // subfolder. The count in the build's log depends on exactly these four, so a test that adds
    // presets must keep them out of My Pack or remove them.
    static void SetUpTestSuite()
    {
        folder = new PresetsFolder;
        for (const char* name : {"One", "Two", "Three", "Sub/Four"})
            write(std::string("Presets/User/My Pack/") + name);
    }
    static void TearDownTestSuite()
    {
        delete folder;
        folder = nullptr;
    }
    // Runs before each test. The spaces and the tab around the name are deliberate: the contexts
    // made below must come up with plain "Ann".
    PresetPackAuthoringTest() { Prefs::instance().setStringPref(Prefs::Text::DefaultAuthor, "  Ann\t"); }

    // Takes a path below the folder's root without the extension. "Presets/User/My Pack/Sub/Four"
    // first gets its directories, then goes to writePreset relative to the root again, now ending
    // in ".NorvaPreset".
    static void write(const std::string& relative)
    {
        const fs::path path = folder->root / (relative + ".NorvaPreset");
        fs::create_directories(path.parent_path());
        folder->writePreset(fs::relative(path, folder->root).string(), 0.5);
    }
    // The pack lands beside the Presets directory, not inside it, so it never sits among the files
    // being packed. The build test and the cancel test share this path.
    fs::path output() const { return folder->root / "My Pack.NorvaPack"; }

    static inline PresetsFolder* folder = nullptr;
};

TEST_F(PresetPackAuthoringTest, TheLocationNamesThePackAndTheAuthorIsTrimmed)
{
    const auto context = Context::make("User/My Pack");
    EXPECT_EQ(context->getName(), "My Pack");
    EXPECT_EQ(context->getAuthor(), "Ann");
    EXPECT_EQ(context->getState(), Context::kReady);
    EXPECT_TRUE(context->isAuthorLocked());
    EXPECT_TRUE(context->getInitDisabledOscs());
    EXPECT_EQ(context->getLog(), "Your preset pack will be installed as Ann/My Pack");

    // Spaces, tabs, newlines and control bytes go from both ends, while a space inside stays. The
    // bytes C3 A9 are one UTF-8 letter and must survive, so bytes above 7F may not be taken for
    // control characters.
    const std::pair<std::string, std::string> authors[] = {
        {"  Ann\t", "Ann"}, {"\x01 B\xc3\xa9la \n", "B\xc3\xa9la"}, {" \t ", ""}, {"A b", "A b"}};
    for (const auto& [raw, trimmed] : authors)
        EXPECT_EQ(Context::trimAuthor(raw), trimmed);

    // The presets folder itself: no name, so no install text.
    const auto root = Context::make("");
    EXPECT_EQ(root->getName(), "");
    EXPECT_EQ(root->getLog().find("Your preset pack"), std::string::npos);
}

TEST_F(PresetPackAuthoringTest, NonPortableFileNamesAreListedUnderTheWarning)
{
    // These files get a folder of their own, removed at the end, so the presets shared by the
    // suite stay as they were.
    const fs::path odd = folder->root / "Presets" / "Odd";
    fs::create_directories(odd / "Deep");
    // Three names break the rule in different ways: a space before the extension, a colon, and a
    // leading space in a subfolder. The files hold just "x", so the listing has to work from names
    // and not from valid preset contents.
    for (const char* name : {"Fine", "Trail ", "Co:lon", "Deep/ Lead"})
        std::ofstream(odd / (std::string(name) + ".NorvaPreset")) << "x";
    // The question mark would be reported in a preset's name, but this file has another extension
    // and must be left out.
    std::ofstream(odd / "Not a preset?.txt") << "x";
    const auto context = Context::make("Odd");
    const std::string& log = context->getLog();
    const auto warning = log.find(Context::kNonPortableWarning);
    ASSERT_NE(warning, std::string::npos) << log;
    // Position 0 means the log opens with the install text, and the warning follows it.
    EXPECT_EQ(log.find("Your preset pack will be installed as Ann/Odd"), 0u);
    EXPECT_NE(log.find(Context::kPortableRule), std::string::npos);
    // The search starts at the warning, so a name printed earlier would not count. The newline in
    // each pattern shows that the name ends its line, and the nested file has to appear with its
    // subfolder.
    for (const char* listed : {"Trail .NorvaPreset\n", "Co:lon.NorvaPreset\n", "Deep/ Lead.NorvaPreset\n"})
        EXPECT_NE(log.find(listed, warning), std::string::npos) << listed << "\n" << log;
    EXPECT_EQ(log.find("Fine"), std::string::npos);
    EXPECT_EQ(log.find("Not a preset"), std::string::npos);
    fs::remove_all(odd);
}

TEST_F(PresetPackAuthoringTest, ABuildGoesFromReadyToFinishedAndWritesAPackThatUnzipAccepts)
{
    auto context = Context::make("User/My Pack");
    auto messages = vst3::IPtr<Messages>::adopt(new Messages);
    context->addDependent(messages.get());
    context->setURL("https://example.org/?a=1&b='2'");
    context->startBuild(Context::packFolder("User/My Pack"), output().string());
    // This cannot race with the worker: the state moves on only when this thread takes what the
    // build posted, and nothing has been pumped since startBuild. Even a build that is already
    // done still reads as building here.
    EXPECT_EQ(context->getState(), Context::kBuilding);
    // Pumping runs the posted lines on this thread. Merely waiting would leave the state at
    // building for ever.
    ASSERT_TRUE(pumpUntil([&] { return context->getState() == Context::kFinished; })) << context->getLog();
    EXPECT_EQ(context->getPackPath(), output().string());
    // One, Two, Three and Sub/Four make 4, so the search for presets goes down into subfolders.
    EXPECT_NE(context->getLog().find("Found 4 presets"), std::string::npos) << context->getLog();
    EXPECT_EQ(context->getLog().find(Context::kFailedLine), std::string::npos);
    // Only zero is ruled out, as the test does not fix how many messages the log's growth is told
    // in.
    EXPECT_NE(std::count(messages->received.begin(), messages->received.end(), Context::kLogGrew), 0);
    // The single quotes keep the space in "My Pack.NorvaPack" within one argument, and 2>&1 brings
    // unzip's error output into the text shown on failure.
    const std::string test = testsupport::commandOutput("unzip -t '" + output().string() + "' 2>&1");
    EXPECT_NE(test.find("No errors detected"), std::string::npos) << test;
    const std::string listing = testsupport::commandOutput("unzip -l '" + output().string() + "' 2>&1");
    // Inside the archive the presets lie under Packs, author and pack name instead of the User
    // folder they came from: User/My Pack/Sub/Four becomes Packs/Ann/My Pack/Sub/Four.
    EXPECT_NE(listing.find("Presets/Packs/Ann/My Pack/Sub/Four.NorvaPreset"), std::string::npos) << listing;
    // The receiver is declared after the context and so is released first; it is taken off the
    // context's list before that happens.
    context->removeDependent(messages.get());
    fs::remove(output());
}

TEST_F(PresetPackAuthoringTest, CancelDuringABuildLeavesNoPackAndNoLateLines)
{
    auto context = Context::make("User/My Pack");
    context->startBuild(Context::packFolder("User/My Pack"), output().string());
    // Cancelled once the build posted its first line, which the main thread has not taken yet: the
    // dialog still shows the build running, however far the build got.
    ASSERT_TRUE(
        testsupport::waitFor([] { return MainThreadInvoker::pendingCount() > 0; }, std::chrono::seconds(10)));
    context->discard();
    EXPECT_FALSE(context->isBuildRunning());
    EXPECT_TRUE(context->getPackPath().empty());
    // The weak pointer expires only when no other shared pointer is left. The check after the
    // reset therefore fails if the worker or a line still in the queue keeps the context alive.
    std::weak_ptr<Context> gone = context;
    context.reset();  // the edit controller drops it
    EXPECT_TRUE(gone.expired());
    // What the task posted after the discard finds no context.
    pumpFor(std::chrono::milliseconds(20));
    EXPECT_EQ(MainThreadInvoker::pendingCount(), 0);
    EXPECT_FALSE(fs::exists(output()));

    // A build that wrote its pack before the cancel came, its result not yet taken by the main
    // thread (the dialog still shows it building): cancelled, it leaves no pack either.
    auto done = Context::make("User/My Pack");
    done->startBuild(Context::packFolder("User/My Pack"), output().string());
    // This waits without pumping, on purpose. The worker ends and the pack is on disk, but its
    // result stays in the queue, so isBuildRunning is false while the state is still kBuilding.
    ASSERT_TRUE(testsupport::waitFor([&] { return !done->isBuildRunning(); }, std::chrono::seconds(10)));
    ASSERT_TRUE(fs::exists(output()));
    ASSERT_EQ(done->getState(), Context::kBuilding);
    // The worker has already ended, so there is nothing left to interrupt: discard itself has to
    // see that the written file goes.
    done->discard();
    EXPECT_TRUE(done->getPackPath().empty());
    EXPECT_FALSE(fs::exists(output()));
    done.reset();
    pumpFor(std::chrono::milliseconds(20));
    EXPECT_EQ(MainThreadInvoker::pendingCount(), 0);

    // A failing build (no folder to write the pack into) ends finished with its marker.
    const fs::path unwritable = folder->root / "no such folder" / "p.NorvaPack";
    // A failed build also reaches kFinished, so the state alone does not tell success from
    // failure. The marker line in the log and the empty pack path do.
    auto failing = Context::make("User/My Pack");
    failing->startBuild(Context::packFolder("User/My Pack"), unwritable.string());
    ASSERT_TRUE(pumpUntil([&] { return failing->getState() == Context::kFinished; }));
    EXPECT_NE(failing->getLog().find(Context::kFailedLine), std::string::npos) << failing->getLog();
    EXPECT_TRUE(failing->getPackPath().empty());
    EXPECT_FALSE(fs::exists(unwritable));
}

}  // namespace pack_authoring_test

namespace pack_dialog_test {

using namespace vgui;
using page_test::PageFixture;
using Context = PresetPackAuthoringContext;
namespace fs = std::filesystem;

// The dialog's page on a controller connected to a processor, from a template with the labels the
// page finds its views by.
struct PresetPackAuthoringDialogTest : PageFixture, ::testing::Test
{
    static void SetUpTestSuite()
    {
        folder = new PresetsFolder;
        startProcessor();
    }
    // Reverse order of the setup: the processor stops while the folder still exists.
    static void TearDownTestSuite()
    {
        stopProcessor();
        delete folder;
        folder = nullptr;
    }

    // The controller outlives the single tests, so the context left by the last one is dropped and
    // the location set again. Each dialog then starts on a new context for My Pack.
    PresetPackAuthoringDialogTest()
    {
        Prefs::instance().setStringPref(Prefs::Text::DefaultAuthor, "Ann");
        processor.controller().presetPackAuthoringContext().reset();
        processor.controller().getPresetBrowserState().locationFilter = "User/My Pack";
    }

    // Builds the page after the constructor has set preference and location, which supply the name
    // and author shown. The artwork view overlaps no other view, so a drop on its centre, (260,
    // 55), reaches it.
    void open()
    {
        const auto edit = [](double y, const char* label) {
            return view("CTextEdit").at(0, y).size(200, 20).attr("uidesc-label", label);
        };
        const auto button = [](double x, const char* label) {
            return view("CTextButton")
                .at(x, 200)
                .size(90, 20)
                .attr("uidesc-label", label)
                .attr("kick-style", true);
        };
        UIDescriptionBuilder builder;
        builder.tpl(
            "Page",
            view("CViewContainer")
                .size(400, 300)
                .attr("uidesc-label", "PresetPackAuthoringDialog")
                .sub("PresetPackAuthoringController")
                .add(edit(0, "Name"))
                .add(edit(20, "Author"))
                .add(edit(40, "URL"))
                .add(view("MultiLineTextEdit").at(0, 60).size(200, 20).attr("uidesc-label", "Description"))
                .add(view("VellOnOffButton").at(210, 0).size(20, 20).attr("uidesc-label", "AuthorLocked"))
                .add(view("CScrollView")
                         .at(0, 90)
                         .size(400, 100)
                         .attr("container-size", "400, 400")
                         .add(view("CMultiLineTextLabel").size(380, 400)))
                .add(view("ImageView").at(210, 30).size(100, 50).attr("uidesc-label", "Bitmap"))
                .add(view("CKickButton").at(320, 30).size(20, 20).attr("uidesc-label", "BitmapEditButton"))
                .add(button(0, "OK"))
                .add(button(100, "Cancel")));
        dialog = buildPage<PresetPackAuthoringController>(builder, "PresetPackAuthoringController");
        ASSERT_NE(dialog, nullptr);
        ASSERT_NE(dialog->getContext(), nullptr);
    }
    // One click: up to the maximum and back to the minimum, with the listener told of both steps.
    void press(CControl* control)
    {
        control->setValue(control->getMax());
        control->valueChanged();
        control->setValue(control->getMin());
        control->valueChanged();
    }

    static inline PresetsFolder* folder = nullptr;
    PresetPackAuthoringController* dialog = nullptr;
};

TEST_F(PresetPackAuthoringDialogTest, OpensOnTheControllersContextAndCancelDiscardsIt)
{
    open();
    // The same object, not an equal one: what the page edits is the context the controller holds.
    EXPECT_EQ(processor.controller().presetPackAuthoringContext().get(), dialog->getContext());
    EXPECT_EQ(dialog->getNameField()->getText(), "My Pack");
    EXPECT_EQ(dialog->getAuthorField()->getText(), "Ann");
    EXPECT_EQ(dialog->getOKButton()->getTitle(), "CREATE PACK");
    EXPECT_EQ(dialog->getCancelButton()->getTitle(), "CLOSE");
    EXPECT_EQ(dialog->getLogLabel()->getText(), "Your preset pack will be installed as Ann/My Pack");

    // A new author changes the install text.
    dialog->getAuthorField()->setText("Bob");
    dialog->getAuthorField()->valueChanged();
    EXPECT_EQ(dialog->getLogLabel()->getText(), "Your preset pack will be installed as Bob/My Pack");

    // An empty name takes the focus instead of building.
    dialog->getNameField()->setText("");
    dialog->getNameField()->valueChanged();
    press(dialog->getOKButton());
    EXPECT_EQ(harness.frame().getFocusView(), dialog->getNameField());
    EXPECT_EQ(dialog->getContext()->getState(), Context::kReady);

    press(dialog->getCancelButton());
    EXPECT_EQ(processor.controller().presetPackAuthoringContext(), nullptr);
    EXPECT_FALSE(harness.frame().isChild(root, false));  // the dialog closed
    // The view has left the frame with the dialog, so the fixture's pointer to it is cleared. From
    // the Cancel press on, the test no longer goes through the dialog pointer either.
    root = nullptr;
}

// A picture of the given pixel size, written as PNG.
void writePicture(const fs::path& path, int width, int height)
{
    vgui::testing::RgbaImage picture;
    picture.width = width;
    picture.height = height;
    // One opaque colour for each pixel, 40 x 20 giving 800 entries.
    picture.pixels.assign(static_cast<size_t>(width * height), CColor(200, 60, 30, 255));
    ASSERT_TRUE(vgui::testing::writePNGFile(picture, path.string()));
}

// The artwork from a dropped picture (an unreadable file changes nothing) and from the artwork
// selector, drawn at half its pixel size; "CREATE PACK" asks where to save, builds, and "SHOW
// PACK" opens the pack's folder in the desktop's file browser.
TEST_F(PresetPackAuthoringDialogTest, ArtworkFromDropsAndTheSelectorThenBuildAndShowThePack)
{
    const fs::path files = testsupport::scratchDir("norva_pack_dialog_") / "files";
    fs::create_directories(files);
    const fs::path preset = folder->root / "Presets/User/My Pack/One.NorvaPreset";
    fs::create_directories(preset.parent_path());
    folder->writePreset(fs::relative(preset, folder->root).string(), 0.5);
    testsupport::FakeZenity zenity{files / "bin"};
    std::ofstream(files / "bin" / "xdg-open")
        << "#!/bin/sh\nprintf '%s' \"$1\" > '" << (files / "opened.tmp").string() << "' && mv '"
        << (files / "opened.tmp").string() << "' '" << (files / "opened").string() << "'\n";
    fs::permissions(files / "bin" / "xdg-open", fs::perms::owner_all);
    auto loop = makeOwned<PollRunLoop>();
    harness.frame().setRunLoop(loop);
    testsupport::FakeZenity::showSelectorsOf(harness.platform());
    // This fixture is not built on MainThreadTest, so the test itself makes its thread the main
    // one and lets posted lines through before the page opens.
    vst3::UpdateHandler::instance().bindMainThread();
    MainThreadInvoker::reopen();
    open();
    ImageView* artwork = dialog->getArtworkView();
    ASSERT_NE(artwork, nullptr);
    const CPoint centre = vgui::testing::FrameHarness::centerOf(*artwork);

    std::ofstream(files / "notes.txt") << "not a picture";
    harness.dropFiles({(files / "notes.txt").string()}, {centre});
    EXPECT_EQ(dialog->getContext()->getArtwork(), nullptr);
    writePicture(files / "art.png", 40, 20);
    EXPECT_EQ(harness.dropFiles({(files / "art.png").string()}, {centre}), DragOperation::Copy);
    ASSERT_NE(dialog->getContext()->getArtwork(), nullptr);
    EXPECT_EQ(artwork->getBackground(), dialog->getContext()->getArtwork());
    // Half of the 40 pixels.
    EXPECT_DOUBLE_EQ(dialog->getContext()->getArtwork()->getWidth(), 20.);

    // A different size from the dropped picture, so a width of 30 can come only from this file and
    // not from artwork left over at 20.
    writePicture(files / "wide.png", 60, 30);
    // The answer is laid down before the press, since the selector may run as soon as the button
    // is handled.
    zenity.answer((files / "wide.png").string());
    ASSERT_NE(dialog->getArtworkButton(), nullptr);
    press(dialog->getArtworkButton());
    EXPECT_TRUE(testsupport::FakeZenity::runUntil(*loop, [&] { return zenity.ran(); })) << "the selector ran";
    // That the selector ran does not mean its answer has arrived, so the path is waited for
    // separately.
    ASSERT_TRUE(testsupport::FakeZenity::runUntil(
        *loop, [&] { return dialog->getContext()->getArtworkPath() == (files / "wide.png").string(); }));
    EXPECT_DOUBLE_EQ(dialog->getContext()->getArtwork()->getWidth(), 30.);

    const fs::path pack = files / "My Pack.NorvaPack";
    // The next selector asks where to save, and the build starts only after this path comes back.
    zenity.answer(pack.string());
    press(dialog->getOKButton());
    // Each check also handles the deferred updates, so the wait drives both the run loop and the
    // update handler until the build is finished.
    ASSERT_TRUE(testsupport::FakeZenity::runUntil(*loop, [&] {
        vst3::UpdateHandler::instance().processDeferredUpdates();
        return dialog->getContext()->getState() == Context::kFinished;
    })) << dialog->getContext()->getLog();
    EXPECT_TRUE(fs::exists(pack));
    EXPECT_EQ(dialog->getOKButton()->getTitle(), "SHOW PACK");
    // The same button now acts on the finished state: it opens the folder holding the pack and
    // starts no second build.
    press(dialog->getOKButton());
    EXPECT_TRUE(testsupport::FakeZenity::runUntil(*loop, [&] { return fs::exists(files / "opened"); }));
    std::ifstream in(files / "opened");
    const std::string opened((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(fs::path(opened), files) << "the pack's folder";
    press(dialog->getCancelButton());
    root = nullptr;
    // The preset was written into the folder the suite shares, so it is taken out again.
    fs::remove(preset);
}

}  // namespace pack_dialog_test
