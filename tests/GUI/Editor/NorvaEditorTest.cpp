// The product editor on an offscreen frame: the template it opens, zoom through the host, the
// page controllers it makes by name, hover help and mouse throttling, missing skin bitmaps, the
// in-editor dialogs, and what closing the last editor tells the processor.
#include "sdk/gui/testing/ManualRunLoop.h"
#include "sdk/gui/testing/ImageComparison.h"
#include "sdk/gui/testing/OffscreenPlatformFrame.h"
#include "sdk/gui/uidesc/UIDescriptionBuilder.h"
#include "source/Controller/ControllerContext.h"
#include "source/Controller/Menus/MenuData.h"
#include "source/Core/Prefs.h"
#include "source/GUI/Clips/ArpPageController.h"
#include "source/GUI/Clips/ClipPlayerPageController.h"
#include "source/GUI/DialogController.h"
#include "source/GUI/Editor/EditorSkins.h"
#include "source/GUI/Editor/NorvaEditor.h"
#include "source/GUI/Editor/SubControllerNames.h"
#include "source/GUI/Editor/VellVST3Editor.h"
#include "source/GUI/Osc/OscController.h"
#include "source/GUI/PresetBrowser/PresetPackAuthoringContext.h"
#include "source/GUI/PianoRoll/AutomationLaneFlavours.h"
#include "source/GUI/PianoRoll/ArpStepGridController.h"
#include "source/GUI/PianoRoll/ClipPlayerNoteGridController.h"
#include "source/GUI/FX/PZEditorController.h"
#include "source/GUI/NorvaSubController.h"
#include "source/GUI/PianoRoll/PianoRollFlavours.h"
#include "source/GUI/FX/FXListController.h"
#include "source/GUI/FX/FXRackController.h"
#include "source/GUI/Pages/EnvController.h"
#include "source/GUI/Pages/GlobalController.h"
#include "source/GUI/Pages/GlobalPageController.h"
#include "source/GUI/Pages/LogoMenuController.h"
#include "source/GUI/Pages/MainMenuController.h"
#include "source/GUI/Pages/MidiProcessorTabs.h"
#include "source/GUI/Pages/MissingFilesController.h"
#include "source/GUI/Pages/RoutingSlotController.h"
#include "source/GUI/Pages/ScalarCurveController.h"
#include "source/GUI/Pages/SplashController.h"
#include "source/GUI/Pages/UndoController.h"
#include "source/GUI/PresetBrowser/PresetController.h"
#include "source/GUI/PresetBrowser/PresetPackAuthoringController.h"
#include "source/GUI/PresetBrowser/PresetSaveDialog.h"
#include "sdk/gui/controls/CTextEdit.h"
#include "source/GUI/WTEditor/WTEditorController.h"
#include "source/GUI/Views/VellOptionMenu.h"
#include "source/GUI/Views/HoverView.h"
#include "source/GUI/Views/RuskDialog.h"
#include "sdk/gui/uidesc/UIViewSwitchContainer.h"
#include "tests/Controller/ConnectedProcessor.h"
#include "tests/support/ScratchDir.h"
#include "tests/support/BinaryTempHome.h"
#include "tests/support/FakeZenity.h"
#include "tests/support/WaitFor.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>

using namespace vgui;
namespace fs = std::filesystem;

namespace {

// A host window that takes every size it is asked for.
class AgreeingPlugFrame : public vst3::ImplementsInterfaces<vst3::IPlugFrame>
{
public:
    vst3::tresult resizeView(vst3::IPlugView* view, vst3::ViewRect* newSize) override
    {
        requests.emplace_back(newSize->getWidth(), newSize->getHeight());
        // The size is given back from inside the request, so the editor has already resized when
        // its call to the host returns. Tests can therefore read sizes and requests right after
        // setting the zoom.
        return view->onSize(newSize);
    }
    std::vector<std::pair<int32_t, int32_t>> requests;
};

// The editor with its pages on the test's clock.
class TestEditor : public NorvaEditor
{
public:
    // The loop is kept by reference and must outlive the editor. The fixture declares its loop
    // before its editor, so members are destroyed in the right order.
    TestEditor(NorvaController* controller, SharedPointer<NorvaUIDescription> description,
               vgui::testing::ManualRunLoop& loop)
        : NorvaEditor(controller, std::move(description)), loop_(loop)
    {}
    bool openOffscreen() { return open(nullptr, PlatformType::kOffscreen, nullptr); }
    // As the host's attach does: the pages find the editor by its frame.
    void attachToHost() { attachedToParent(); }
    // As the host's removal does (a reopen attached the editor again).
    void detachFromHost() { removedFromParent(); }

protected:
    IRunLoopService* pageRunLoop() override { return &loop_; }

private:
    vgui::testing::ManualRunLoop& loop_;
};

// 1190 by 740 is the editor's size at zoom 1. The window sizes expected further down are these two
// numbers times the zoom, cut to whole pixels.
UIViewNode fullFrame(const char* className)
{
    return view(className).at(0, 0).size(1190, 740);
}

// Each name passed in gets a bitmap entry and a view that shows it, so opening the editor has to
// look the bitmap up. With no files in the test's skin folder, each such name is a miss. The grey
// and black backgrounds let a test tell which template was opened.
SharedPointer<NorvaUIDescription> fixtureDescription(const std::vector<std::string>& bitmaps = {})
{
    UIDescriptionBuilder builder;
    auto main = fullFrame("CViewContainer").attr("background-color", "~ GreyCColor");
    main.add(view("HoverView").at(100, 100).size(50, 50));
    double x = 300;
    for (const auto& name : bitmaps) {
        builder.bitmap(name, name + ".png");
        main.add(view("CView").at(x, 10).size(10, 10).attr("bitmap", name));
        x += 20;
    }
    builder.tpl("Empty", fullFrame("CViewContainer").attr("background-color", "~ BlackCColor"))
        .tpl("NorvaGUI", std::move(main))
        .tpl("Dialog", fullFrame("CViewContainer")
                           .attr("transparent", true)
                           .sub("DialogController")
                           .add(view("RuskDialog").at(191, 168).size(808, 404)));
    auto description = makeOwned<NorvaUIDescription>();
    // EXPECT and not ASSERT, because a failed ASSERT returns without a value and so does not
    // compile in a function that returns one.
    EXPECT_TRUE(description->parse(builder.write())) << description->getParseError();
    return description;
}

struct NorvaEditorTest : ::testing::Test
{
    // One processor and controller serve the whole suite, so parameters, undo history and queued
    // dialogs carry over from test to test. A test that changes them puts them back. LogoMenuTest
    // is a suite of its own that inherits these functions, so it gets a processor of its own in
    // the same static pointer.
    static void SetUpTestSuite()
    {
        SetUpTestSuitePlatformFactory();
        processor = new ConnectedProcessor;
    }
    // Kept apart from the suite's set-up so that the test which registers another frame factory
    // can call it again afterwards. The native parent pointer is ignored, since an offscreen frame
    // needs no window.
    static void SetUpTestSuitePlatformFactory()
    {
        CFrame::registerPlatformFrameFactory(PlatformType::kOffscreen, [](IPlatformFrameCallback* cb,
                                                                          const CRect& size, void*,
                                                                          IPlatformFrameConfig*) {
            return SharedPointer<IPlatformFrame>(makeOwned<vgui::testing::OffscreenPlatformFrame>(cb, size));
        });
    }
    static void TearDownTestSuite()
    {
        delete processor;
        processor = nullptr;
    }

    // The folders listed here make the presets folder valid, and two tests remove "Tables" to make
    // it invalid. They must exist before the preference is set, as its validity is judged with the
    // path.
    NorvaEditorTest()
    {
        presets = testsupport::scratchDir("norva_editor_") /
                  ::testing::UnitTest::GetInstance()->current_test_info()->name();
        for (const char* sub : {"Multisamples", "Presets", "Samples", "Skins/Default", "System", "Tables"})
            fs::create_directories(presets / sub);
        Prefs::instance().setStringPref(Prefs::Text::NorvaPresetsPath, presets.string() + "/");
        Prefs::instance().setStringPref(Prefs::Text::DefaultSkin, "");
    }
    // Runs after a failed ASSERT too, when the editor may still be open. The editor is closed
    // while it still has its host frame, then lets go of the frame. A test that resets the pointer
    // itself skips all this.
    ~NorvaEditorTest() override
    {
        if (editor) {
            editor->close();
            editor->setFrame(nullptr);
        }
    }

    // A second call in the same test replaces the editor, so a reference from the first call must
    // not be used afterwards. The new editor is built before the old one is released. The host
    // frame is set here because opening and zooming ask it for sizes.
    TestEditor& make(SharedPointer<NorvaUIDescription> description = fixtureDescription())
    {
        editor = vst3::IPtr<TestEditor>::adopt(new TestEditor(&controller(), std::move(description), loop));
        editor->setFrame(plugFrame.get());
        return *editor;
    }
    NorvaController& controller() { return processor->controller(); }
    ControllerContext& context() { return controller().getControllerContext(); }
    // One animation tick of the pages.
    void tick() { loop.advance(Animation::Animator::kTickIntervalMs); }
    // The editor's window as its pending paints leave it.
    vgui::testing::RgbaImage renderedEditor()
    {
        // The cast is unchecked. It holds because the factory registered above makes frames of
        // this type, or of this type with another selector.
        auto* platform =
            static_cast<vgui::testing::OffscreenPlatformFrame*>(editor->getFrame()->getPlatformFrame());
        return vgui::testing::readImage(*platform->render());
    }
    // Pixels are appended row by row, the order in which the images index them. For the area (191,
    // 168) to (999, 572) the result is 808 by 404, and its first pixel is the source's (191, 168).
    // The area must lie inside the image.
    static vgui::testing::RgbaImage croppedTo(const vgui::testing::RgbaImage& image, const CRect& area)
    {
        vgui::testing::RgbaImage cropped;
        cropped.width = static_cast<int>(area.getWidth());
        cropped.height = static_cast<int>(area.getHeight());
        for (int y = 0; y < cropped.height; ++y)
            for (int x = 0; x < cropped.width; ++x)
                cropped.pixels.push_back(
                    image.at(static_cast<int>(area.left) + x, static_cast<int>(area.top) + y));
        return cropped;
    }
    // Gives the dialog only while the dialog controller's container is the frame's modal view.
    // Another modal view, such as the save panel or a menu, gives null, and so does a closed
    // editor, which has no frame. Tests rely on this to tell an alert from what lies beneath it.
    RuskDialog* shownDialog()
    {
        auto* modal = editor->getFrame() ? editor->getFrame()->getModalView() : nullptr;
        auto* dialogs = editor->getDialogController();
        return modal && dialogs && modal == dialogs->getDialogContainer() ? dialogs->getDialogView()
                                                                          : nullptr;
    }
    // Sends press and release at one point through the frame, the way the platform would. The
    // release names the same button as the press. A dialog answered this way stays up until the
    // dismiss delay has passed on the test's loop.
    void click(const CPoint& where)
    {
        MouseDownEvent down;
        down.mousePosition = where;
        down.buttonState = MouseEventButtonState(MouseButton::Left);
        editor->getFrame()->platformOnEvent(down);
        MouseUpEvent up;
        up.mousePosition = where;
        up.buttonState = down.buttonState;
        editor->getFrame()->platformOnEvent(up);
    }

    static inline ConnectedProcessor* processor = nullptr;
    fs::path presets;
    vgui::testing::ManualRunLoop loop;
    vst3::IPtr<AgreeingPlugFrame> plugFrame = vst3::IPtr<AgreeingPlugFrame>::adopt(new AgreeingPlugFrame);
    vst3::IPtr<TestEditor> editor;
};

CPoint centreOf(const CRect& r)
{
    return CPoint((r.left + r.right) / 2., (r.top + r.bottom) / 2.);
}

// Recognises the template by its background colour. Any content that is not grey is reported as
// "Empty", and a frame without content gives an empty string, so a failed open does not pass for
// either template.
std::string contentTemplateOf(CFrame* frame, NorvaUIDescription& description)
{
    // "NorvaGUI" is the grey one, "Empty" the black one.
    auto* content = frame->getView(0) ? frame->getView(0)->asViewContainer() : nullptr;
    if (!content)
        return {};
    CColor grey;
    description.getColor("~ GreyCColor", grey);
    return content->getBackgroundColor() == grey ? "NorvaGUI" : "Empty";
}

}  // namespace

TEST(SubControllerNames, ExactNamesFirstThenPrefixesWithAnIndexInRange)
{
    using subcontrollers::Kind;
    struct Row
    {
        const char* name;
        std::optional<std::pair<Kind, int32_t>> expected;
    };
    // The rows fix how the number after a prefix is read: a leading space or plus sign and
    // trailing letters are tolerated, so "2x" is 2, while a minus sign, a value past the last
    // index or one too long for the type gives nothing. A missing number means -1 for a routing
    // slot but 0 for a filter. Case counts.
    const Row rows[] = {
        {"OscController2x", {{Kind::Osc, 2}}},
        {"OscController 4", {{Kind::Osc, 4}}},
        {"OscController+0", {{Kind::Osc, 0}}},
        {"OscController5", std::nullopt},
        {"OscController-1", std::nullopt},
        {"OscController99999999999", std::nullopt},
        {"RoutingSlotController", {{Kind::RoutingSlot, -1}}},
        {"RoutingSlotController6", {{Kind::RoutingSlot, 6}}},
        {"RoutingSlotController7", std::nullopt},
        {"FilterController", {{Kind::Filter, 0}}},
        {"FilterController1", {{Kind::Filter, 1}}},
        {"FilterController2", std::nullopt},
        {"FXListController2", {{Kind::FXList, 2}}},
        {"FXListController3", std::nullopt},
        {"ClipSlotController11", {{Kind::MidiClipSlot, 11}}},
        {"ArpClipSlotController11", {{Kind::ArpClipSlot, 11}}},
        {"ArpClipSlotController12", std::nullopt},
        {"DialogController", {{Kind::Dialog, 0}}},
        {"EnvelopeController", {{Kind::Envelope, 0}}},
        {"FXDelayController", std::nullopt},
        {"dialogcontroller", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& row : rows) {
        const auto resolved = subcontrollers::resolve(row.name);
        // Stops the test when one side has a value and the other has none, so both can be
        // dereferenced below.
        ASSERT_EQ(resolved.has_value(), row.expected.has_value()) << row.name;
        if (resolved) {
            EXPECT_EQ(std::make_pair(resolved->kind, resolved->index), *row.expected) << row.name;
        }
    }
    // Checks the table in the other direction: the exact name of each kind must resolve to that
    // kind again. Kinds without an exact name give null and are skipped. The loop ends at
    // ZoneEditor, so a kind added after it would be left out until this bound is moved.
    int exact = 0;
    for (int k = 0; k <= static_cast<int>(Kind::ZoneEditor); ++k)
        if (const char* name = subcontrollers::exactName(static_cast<Kind>(k))) {
            ++exact;
            EXPECT_EQ(subcontrollers::resolve(name)->kind, static_cast<Kind>(k)) << name;
        }
    EXPECT_EQ(exact, subcontrollers::kNumExactNames);
}

TEST_F(NorvaEditorTest, MakesTheEnvelopeRoutingAndMissingFilesPagesByName)
{
    auto description = fixtureDescription();
    auto& e = make(description);
    ASSERT_TRUE(e.openOffscreen());
    // Opening already makes some pages, so the count is taken after the open and compared as a
    // difference.
    const size_t before = e.numSubControllers();
    std::vector<IController*> made;
    // The same prefix gives two roles: without a number it is the pop-over, with 5 it is the page
    // of module 5.
    for (const char* name :
         {"EnvelopeController", "RoutingSlotController", "RoutingSlotController5", "MissingFilesController"})
        made.push_back(e.createSubController(name, nullptr));
    EXPECT_NE(dynamic_cast<EnvController*>(made[0]), nullptr);
    auto* popover = dynamic_cast<RoutingSlotController*>(made[1]);
    ASSERT_NE(popover, nullptr);
    EXPECT_TRUE(popover->isPopover());
    auto* slot = dynamic_cast<RoutingSlotController*>(made[2]);
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot->getModuleIndex(), 5);
    EXPECT_NE(dynamic_cast<MissingFilesController*>(made[3]), nullptr);
    // The pop-over and the missing-files pages came with the overlays; the other two are new.
    EXPECT_EQ(e.numSubControllers(), before + 2);
    // No view owns these pages, as the test asked for them directly. It therefore gives the
    // release a view would give, before the editor closes.
    for (IController* page : made)
        if (page)
            page->releasedByView();
    e.close();
}

TEST_F(NorvaEditorTest, MakesThePianoRollPagesByName)
{
    auto description = fixtureDescription();
    auto& e = make(description);
    ASSERT_TRUE(e.openOffscreen());
    const size_t before = e.numSubControllers();
    IController* clipPlayer = e.createSubController("ClipPlayerPianoRollController", nullptr);
    IController* arp = e.createSubController("ArpPianoRollController", nullptr);
    EXPECT_NE(dynamic_cast<ClipPlayerPianoRollController*>(clipPlayer), nullptr);
    EXPECT_NE(dynamic_cast<ArpPianoRollController*>(arp), nullptr);
    // Neither page exists after the open, so both requests must add one to the count.
    EXPECT_EQ(e.numSubControllers(), before + 2);
    for (IController* page : {clipPlayer, arp})
        if (page)
            page->releasedByView();
    e.close();
}

TEST_F(NorvaEditorTest, OpensTheMainTemplateWithAValidPresetsFolderElseTheEmptyOne)
{
    auto description = fixtureDescription();
    auto& e = make(description);
    ASSERT_TRUE(e.openOffscreen());
    EXPECT_EQ(contentTemplateOf(e.getFrame(), *description), "NorvaGUI");
    EXPECT_EQ(e.getFrame()->getViewSize().getSize(), CPoint(1190, 740));
    EXPECT_TRUE(e.getDialogController());
    // The dialogs, the preset browser and the overlays' pages that are built: the routing pop-over,
    // the missing files, the curve editor, the large LFO editor, the pole-zero editor and the zone
    // editor.
    EXPECT_EQ(e.numSubControllers(), 8u) << "the pages that are not built yet make nothing";
    e.close();
    EXPECT_EQ(e.numSubControllers(), 0u);
    EXPECT_FALSE(e.getDialogController());

    // With one of the needed folders gone, the same path is set again before validity is read. The
    // editor is then reopened, not rebuilt, which shows that the template is chosen at each open.
    fs::remove_all(presets / "Tables");
    Prefs::instance().setStringPref(Prefs::Text::NorvaPresetsPath, presets.string() + "/");
    ASSERT_FALSE(Prefs::instance().isPresetsFolderValid());
    ASSERT_TRUE(e.openOffscreen());
    EXPECT_EQ(contentTemplateOf(e.getFrame(), *description), "Empty");
    EXPECT_TRUE(e.getDialogController()) << "dialogs show in the empty editor too";
    // Over it, the dialog that says what is missing and offers to locate the folder.
    RuskDialog* locate = shownDialog();
    ASSERT_NE(locate, nullptr);
    EXPECT_EQ(locate->getStyle(), DialogRequest::kLocateFolder);
    EXPECT_EQ(locate->getTitle(), "Locate Norva 2 Presets folder from install");
    EXPECT_EQ(locate->getViewSize(), CRect(0, 0, 1190, 740));
    std::string message;
    for (const auto& line : locate->getLines())
        message += line + "\n";
    EXPECT_NE(message.find("lacks the folders Tables."), std::string::npos) << message;
    EXPECT_NE(message.find("bash scripts/install.sh"), std::string::npos) << message;
}

// The dialog's text, a line each.
std::string textOf(RuskDialog& dialog)
{
    std::string text;
    for (const auto& line : dialog.getLines())
        text += line + "\n";
    return text;
}

// "Locate" where PATH holds no folder selector program: the dialog comes back saying so in its
// own text. With a selector (a fake zenity) the text says nothing of it (the install check runs
// the fake from the button: tests/install/check_locate_folder.sh).
TEST_F(NorvaEditorTest, LocateSaysInTheDialogWhenNoFolderSelectorProgramIsInstalled)
{
    // Frames that show their selectors through the program on PATH, as the editor's window does.
    CFrame::registerPlatformFrameFactory(
        PlatformType::kOffscreen,
        [](IPlatformFrameCallback* cb, const CRect& size, void*, IPlatformFrameConfig*) {
            auto platform = makeOwned<vgui::testing::OffscreenPlatformFrame>(cb, size);
            testsupport::FakeZenity::showSelectorsOf(*platform);
            return SharedPointer<IPlatformFrame>(platform);
        });
    // PATH and the frames as they were, however the test ends.
    struct Restore
    {
        std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
        ~Restore()
        {
            ::setenv("PATH", path.c_str(), 1);
            NorvaEditorTest::SetUpTestSuitePlatformFactory();
        }
    } restore;
    // An existing but empty folder as PATH, so that no program can be found whatever the machine
    // has installed.
    const fs::path noPrograms = presets.parent_path() / "no-programs";
    fs::create_directories(noPrograms);
    ::setenv("PATH", noPrograms.c_str(), 1);
    fs::remove_all(presets / "Tables");
    Prefs::instance().setStringPref(Prefs::Text::NorvaPresetsPath, presets.string() + "/");
    ASSERT_FALSE(Prefs::instance().isPresetsFolderValid());
    auto& e = make();
    ASSERT_TRUE(e.openOffscreen());
    RuskDialog* locate = shownDialog();
    ASSERT_NE(locate, nullptr);
    constexpr const char* kNoSelector = "No folder selector program (zenity or kdialog) was found";
    // Button 0 is "Locate", the one button of this style. The answer is delivered after the
    // dismiss delay, and the search for a selector program follows from it.
    click(centreOf(locate->getButtonRect(0)));
    loop.advance(DialogController::kDismissDelayMs);
    locate = nullptr;
    // The dialog may take a while to return, so this polls in real time and moves the test's clock
    // 10 ms in each pass. The lambda also stores the new dialog, since the old pointer is not to
    // be used after the dismissal.
    EXPECT_TRUE(testsupport::waitFor([&] {
        loop.advance(10);
        return (locate = shownDialog()) != nullptr;
    })) << "the dialog did not come back";
    if (locate) {
        EXPECT_NE(textOf(*locate).find(kNoSelector), std::string::npos) << textOf(*locate);
    }
    e.detachFromHost();

    {
        // The machine's PATH again (its tools run the fake), with the fake selector first.
        ::setenv("PATH", restore.path.c_str(), 1);
        testsupport::FakeZenity selector(presets.parent_path() / "selector");
        e.close();
        ASSERT_TRUE(e.openOffscreen());
        locate = shownDialog();
        ASSERT_NE(locate, nullptr);
        EXPECT_EQ(textOf(*locate).find(kNoSelector), std::string::npos) << textOf(*locate);
        e.detachFromHost();
        e.close();
    }
    // The queue belongs to the shared controller. A request left in it would show in the next
    // test's editor.
    context().dialogQueue.discardAll();
    // The controller's timer back on the suite's loop, where the reopened editor's leaving left none.
    controller().attachEditorRunLoop(processor->idleLoop.get());
}

TEST_F(NorvaEditorTest, TheMainPagesAreMadeByTheirNamesOncePerEditor)
{
    auto description = fixtureDescription();
    auto& e = make(description);
    ASSERT_TRUE(e.openOffscreen());
    // Lambdas without captures turn into plain function pointers, so each row can carry its own
    // type check. The row for FXListController2 also checks the bus, because there the number in
    // the name selects it.
    const struct
    {
        const char* name;
        bool (*isExpected)(VellSubController*);
    } rows[] = {
        {"GlobalController",
         [](VellSubController* p) { return dynamic_cast<GlobalController*>(p) != nullptr; }},
        {"MainMenuController",
         [](VellSubController* p) { return dynamic_cast<MainMenuController*>(p) != nullptr; }},
        {"SplashController",
         [](VellSubController* p) { return dynamic_cast<SplashController*>(p) != nullptr; }},
        {"GlobalPageController",
         [](VellSubController* p) { return dynamic_cast<GlobalPageController*>(p) != nullptr; }},
        {"ScalarCurveController",
         [](VellSubController* p) { return dynamic_cast<ScalarCurveController*>(p) != nullptr; }},
        {"ClipPlayerTabController",
         [](VellSubController* p) { return dynamic_cast<ClipPlayerTabController*>(p) != nullptr; }},
        {"ArpTabController",
         [](VellSubController* p) { return dynamic_cast<ArpTabController*>(p) != nullptr; }},
        {"PZEditorController",
         [](VellSubController* p) { return dynamic_cast<PZEditorController*>(p) != nullptr; }},
        {"FXRackController",
         [](VellSubController* p) { return dynamic_cast<FXRackController*>(p) != nullptr; }},
        {"FXListController2",
         [](VellSubController* p) {
             auto* list = dynamic_cast<FXListController*>(p);
             return list && list->getBus() == 2;
         }},
        {"PresetController",
         [](VellSubController* p) { return dynamic_cast<PresetController*>(p) != nullptr; }},
        {"PresetPackAuthoringController",
         [](VellSubController* p) { return dynamic_cast<PresetPackAuthoringController*>(p) != nullptr; }},
        {"ClipPlayerNoteGridController",
         [](VellSubController* p) { return dynamic_cast<ClipPlayerNoteGridController*>(p) != nullptr; }},
        {"WTEditorController",
         [](VellSubController* p) { return dynamic_cast<WTEditorController*>(p) != nullptr; }},
        {"ClipPlayerAutomationLaneController",
         [](VellSubController* p) {
             return dynamic_cast<ClipPlayerAutomationLaneController*>(p) != nullptr;
         }},
        {"ArpAutomationLaneController",
         [](VellSubController* p) { return dynamic_cast<ArpAutomationLaneController*>(p) != nullptr; }},
        {"ArpNoteGridController",
         [](VellSubController* p) { return dynamic_cast<ArpNoteGridController*>(p) != nullptr; }},
        {"ClipPlayerController",
         [](VellSubController* p) { return dynamic_cast<ClipPlayerController*>(p) != nullptr; }},
        {"ArpController", [](VellSubController* p) { return dynamic_cast<ArpController*>(p) != nullptr; }},
    };
    // Asking twice must give the same page. The other tests of this kind call createSubController
    // instead, which may add a page, and then release it themselves.
    for (const auto& row : rows) {
        VellSubController* page = e.findOrMakeSubController(row.name);
        ASSERT_NE(page, nullptr) << row.name;
        EXPECT_TRUE(row.isExpected(page)) << row.name;
        EXPECT_EQ(e.findOrMakeSubController(row.name), page) << row.name << ": one per editor";
    }
}

TEST_F(NorvaEditorTest, ZoomAsksTheHostAndThenTellsTheViews)
{
    auto& e = make();
    ASSERT_TRUE(e.openOffscreen());
    // The size stays 0 when the frame has no such attribute, so -1 means "never written" and
    // cannot be taken for a zoom.
    auto zoomAttribute = [&] {
        double zoom = 0;
        uint32_t size = 0;
        e.getFrame()->getAttribute(kVellZoomFactorAttribute, sizeof(zoom), &zoom, size);
        return size == sizeof(zoom) ? zoom : -1.;
    };
    EXPECT_EQ(zoomAttribute(), 1.) << "written at open";
    // Drops what the open itself asked for, so that the next comparison sees one request.
    plugFrame->requests.clear();
    auto* resize = controller().getParameterObject(NorvaController::kZoomParamID);
    ASSERT_TRUE(resize);
    controller().setParamNormalized(NorvaController::kZoomParamID, resize->toNormalized(1.25));
    // 1190 * 1.25 is 1487.5 and is cut to 1487, not rounded up; 740 * 1.25 is exactly 925.
    EXPECT_EQ(plugFrame->requests, (std::vector<std::pair<int32_t, int32_t>>{{1487, 925}}));
    EXPECT_EQ(zoomAttribute(), 1.25);
    plugFrame->requests.clear();
    controller().setParamNormalized(NorvaController::kZoomParamID, resize->toNormalized(1.25));
    EXPECT_TRUE(plugFrame->requests.empty()) << "the same zoom asks nothing";
    // Zoom is a parameter of the shared controller, so it goes back to 1 for the tests that
    // follow.
    controller().setParamNormalized(NorvaController::kZoomParamID, resize->toNormalized(1.));
}

TEST_F(NorvaEditorTest, MouseMovesCloserThanFourMillisecondsAreDroppedAndHoverHelpFollowsTheMouse)
{
    auto& e = make();
    ASSERT_TRUE(e.openOffscreen());
    // Returns whether the frame consumed the move. A throttled move counts as consumed, which is
    // how the test tells a dropped one from one that was handled.
    auto move = [&](uint64_t ms, CPoint where) {
        MouseMoveEvent event;
        event.timestamp = ms;
        event.mousePosition = where;
        e.getFrame()->platformOnEvent(event);
        return event.consumed;
    };
    EXPECT_FALSE(move(100, {120, 120}));
    ASSERT_TRUE(e.getHoverView());
    EXPECT_TRUE(e.getHoverView()->isHighlighted());
    auto* help = e.getHoverView();
    EXPECT_TRUE(move(103, {500, 500})) << "3 ms after";
    EXPECT_EQ(e.getHoverView(), help) << "a dropped move changes nothing";
    // The gap is measured from the last move that was let through, at 100, not from the dropped
    // one at 103. 104 - 100 = 4 passes, while 104 - 103 = 1 would not. The mouse is now off the
    // hover view, so the help pointer clears and the highlight goes.
    EXPECT_FALSE(move(104, {500, 500})) << "4 ms after";
    EXPECT_FALSE(e.getHoverView());
    EXPECT_FALSE(help->isHighlighted());
}

TEST_F(NorvaEditorTest, MissingSkinBitmapsAreReportedOnceWithTheirNames)
{
    // Five names are enough to reach the "and 2 more" tail. None of them has a file in the test's
    // skin folder.
    const std::vector<std::string> names{"editorMissA", "editorMissB", "editorMissC", "editorMissD",
                                         "editorMissE"};
    auto& e = make(fixtureDescription(names));
    ASSERT_TRUE(e.openOffscreen());
    auto* dialog = shownDialog();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->getStyle(), DialogRequest::kAlert);
    std::string message;
    for (const auto& line : dialog->getLines())
        message += (message.empty() ? "" : "\n") + line;
    EXPECT_EQ(message,
              editorskins::missingBitmapsMessage(presets.string() + "/", {names.begin(), names.end()}));
    // The text above is built by the same function the editor uses, so the names are also checked
    // against a literal.
    EXPECT_NE(message.find("editorMissA.png, editorMissB.png\neditorMissC.png, and 2 more"),
              std::string::npos);
    e.close();

    // The second editor uses the same presets folder and names. A name joins the missing set only
    // when first found missing, so the new editor has nothing to report.
    auto& again = make(fixtureDescription(names));
    ASSERT_TRUE(again.openOffscreen());
    EXPECT_FALSE(shownDialog()) << "the misses are cached: no second report";
}

TEST_F(NorvaEditorTest, QueuedAlertsShowOnePerTickAfterThePreviousOneClosed)
{
    auto& e = make();
    ASSERT_TRUE(e.openOffscreen());
    std::vector<std::string> answers;
    // Requests pushed straight into the queue wait for a tick, unlike those made through the
    // controller, which show at once if no dialog is up. The callback holds the answers by
    // reference and the title as a pointer to a literal, so both are still there when it runs.
    for (const char* title : {"one", "two", "three"}) {
        DialogRequest request;
        request.title = title;
        request.callback = [&answers, title](DialogButton button, const std::string&) {
            answers.push_back(std::string(title) + (button == DialogButton::kOK ? " ok" : " cancel"));
        };
        context().dialogQueue.push(std::move(request));
    }
    for (const char* title : {"one", "two", "three"}) {
        tick();
        ASSERT_TRUE(shownDialog()) << title;
        EXPECT_EQ(shownDialog()->getTitle(), title);
        // A second tick with the dialog still up must not bring the next request.
        tick();
        EXPECT_EQ(shownDialog()->getTitle(), title) << "the next waits";
        click(centreOf(shownDialog()->getButtonRect(0)));
        EXPECT_TRUE(shownDialog()) << "dismissed 10 ms later";
        // After the delay the dialog is gone but its successor is not there yet: that takes the
        // tick at the top of the next round.
        loop.advance(DialogController::kDismissDelayMs);
        EXPECT_FALSE(shownDialog());
    }
    EXPECT_EQ(answers, (std::vector<std::string>{"one ok", "two ok", "three ok"}));
    tick();
    EXPECT_FALSE(shownDialog());
}

TEST_F(NorvaEditorTest, ButtonsAnswerOkAndCancelAndAPromptGivesTheTypedText)
{
    auto& e = make();
    ASSERT_TRUE(e.openOffscreen());
    std::vector<std::string> answers;
    // Notes the button and the text together. A question has no field, so its cancel is recorded
    // with nothing after the space.
    auto record = [&answers](DialogButton button, const std::string& text) {
        answers.push_back((button == DialogButton::kOK ? "ok " : "cancel ") + text);
    };
    controller().showDialogRequest(DialogRequest::kQuestion, "Sure?", "Replace it?", "", record);
    ASSERT_TRUE(shownDialog());
    EXPECT_EQ(shownDialog()->getButtonLabels(), (std::vector<std::string>{"OK", "Cancel"}));
    click(centreOf(shownDialog()->getButtonRect(1)));
    loop.advance(DialogController::kDismissDelayMs);
    EXPECT_FALSE(shownDialog());

    controller().showDialogRequest(DialogRequest::kTextEntry, "Frame size", "Samples per frame", "2048",
                                   record);
    auto* prompt = shownDialog();
    ASSERT_TRUE(prompt);
    ASSERT_TRUE(prompt->getTextEdit()) << "the field takes the keyboard at once";
    EXPECT_TRUE(prompt->getTextEdit()->isEditing());
    // The prompt opens on "2048", and typing gives "1024", not "20481024": the first key replaces
    // the text that was there. No Return is sent, so OK has to take the text while it is still
    // being edited.
    for (char32_t c : {U'1', U'0', U'2', U'4'}) {
        KeyboardEvent key(EventType::KeyDown);
        key.character = c;
        e.getFrame()->platformOnEvent(key);
    }
    click(centreOf(prompt->getButtonRect(0)));
    loop.advance(DialogController::kDismissDelayMs);
    EXPECT_EQ(answers, (std::vector<std::string>{"cancel ", "ok 1024"}));
}

TEST_F(NorvaEditorTest, EachDialogTypeHasItsButtonsFieldAndSize)
{
    auto& e = make();
    ASSERT_TRUE(e.openOffscreen());
    struct Case
    {
        int32_t style;
        std::vector<std::string> buttons;
        bool field;
        CRect size;
    };
    // This is where the fixture's template puts the dialog: 191 + 808 = 999 and 168 + 404 = 572.
    // The locator grows to the whole editor, and the last row checks that the next dialog comes
    // back to this place.
    const CRect panel(191, 168, 999, 572);
    const Case cases[] = {
        {DialogRequest::kAlert, {"OK"}, false, panel},
        {DialogRequest::kQuestion, {"OK", "Cancel"}, false, panel},
        {DialogRequest::kTextEntry, {"OK", "Guess"}, true, panel},
        {DialogRequest::kLocateFolder, {"Locate"}, false, CRect(0, 0, 1190, 740)},
        {DialogRequest::kTextPrompt, {"OK", "Cancel"}, true, panel},
        {DialogRequest::kUpdateNotice, {"Download", "Cancel"}, false, panel},
        {DialogRequest::kAlert, {"OK"}, false, panel},  // back in its place after the full size
    };
    // The alert occurs twice in the table, so its picture is compared the first time only. The
    // second time its size and buttons are checked.
    std::set<int32_t> seen;
    for (const Case& c : cases) {
        std::vector<int32_t> answers;
        // 250 characters without a break become lines of 100, 100 and 50, the three lines expected
        // below.
        controller().showDialogRequest(c.style, "Title", std::string(250, 'm').c_str(), "text",
                                       [&answers](DialogButton button, const std::string&) {
                                           answers.push_back(static_cast<int32_t>(button));
                                       });
        RuskDialog* dialog = shownDialog();
        ASSERT_TRUE(dialog) << c.style;
        EXPECT_EQ(dialog->getButtonLabels(), c.buttons) << c.style;
        EXPECT_EQ(dialog->hasTextField(), c.field) << c.style;
        EXPECT_EQ(dialog->getViewSize(), c.size) << c.style;
        EXPECT_EQ(dialog->getLines().size(), 3u);
        // Each type as drawn, once (the folder locator over the whole editor).
        if (seen.insert(c.style).second) {
            vgui::testing::ImageTolerance tolerance;
            tolerance.maxShareOverThreshold = 0.01;  // text edges may move with the font version
            // The comparison gives an empty string on a match and a description otherwise, so a
            // failure prints its own reason. Drawing is cropped to the dialog, which keeps the
            // rest of the editor out of the reference picture.
            EXPECT_EQ(vgui::testing::compareWithGolden("norva-dialog-" + std::to_string(c.style),
                                                       croppedTo(renderedEditor(), c.size), tolerance),
                      "");
        }
        // With the centre at 595, two buttons start at 485 and 615, each 90 wide, leaving 40
        // between them. A single button starts at 550 and ends at 640.
        const double centre = c.size.left + c.size.getWidth() / 2.;
        const CRect first = dialog->getButtonRect(0);
        EXPECT_EQ(first.getWidth(), 90.);
        EXPECT_EQ(first.bottom, c.size.bottom - 64.);
        EXPECT_EQ(first.left, c.buttons.size() == 2 ? centre - 110. : centre - 45.) << c.style;
        if (c.field) {
            // For the panel this is 431 to 759 across and 411 to 441 down.
            EXPECT_EQ(dialog->getTextFieldRect(),
                      CRect(c.size.left + 240, c.size.top + 243, c.size.right - 240, c.size.top + 273));
        }
        // A press where a second button would lie answers only with two buttons.
        click(centreOf(CRect(centre + 20., first.top, centre + 110., first.bottom)));
        // The delay is run in the one-button case as well, so a wrong answer would have arrived
        // before the check that there is none.
        loop.advance(DialogController::kDismissDelayMs);
        if (c.buttons.size() == 2) {
            EXPECT_EQ(answers, std::vector<int32_t>{static_cast<int32_t>(DialogButton::kCancel)}) << c.style;
        } else {
            EXPECT_TRUE(answers.empty()) << c.style;
            // The missed press left the dialog up, so a press on its real button still answers,
            // once.
            click(centreOf(first));
            loop.advance(DialogController::kDismissDelayMs);
            EXPECT_EQ(answers, std::vector<int32_t>{static_cast<int32_t>(DialogButton::kOK)}) << c.style;
        }
        EXPECT_FALSE(shownDialog()) << c.style;
    }
}

TEST_F(NorvaEditorTest, ATextPromptTypesAtOnceEscapeRestoresAndAnEmptyTextKeepsTheOldOne)
{
    auto& e = make();
    ASSERT_TRUE(e.openOffscreen());
    std::vector<std::string> answers;
    auto record = [&answers](DialogButton button, const std::string& text) {
        answers.push_back((button == DialogButton::kOK ? "ok " : "cancel ") + text);
    };
    // Sends characters without a virtual key; the helper below does the reverse, as for Escape and
    // Back.
    const auto type = [&e](const std::u32string& text) {
        for (const char32_t c : text) {
            KeyboardEvent key(EventType::KeyDown);
            key.character = c;
            e.getFrame()->platformOnEvent(key);
        }
    };
    const auto press = [&e](VirtualKey virt) {
        KeyboardEvent key(EventType::KeyDown);
        key.virt = virt;
        e.getFrame()->platformOnEvent(key);
    };

    controller().showDialogRequest(DialogRequest::kTextPrompt, "Enter tag name", "", "old", record);
    ASSERT_TRUE(shownDialog());
    ASSERT_TRUE(shownDialog()->getTextEdit());
    // The typed letter replaces "old", Escape brings "old" back, and OK then reports it.
    type(U"x");
    press(VirtualKey::Escape);
    click(centreOf(shownDialog()->getButtonRect(0)));
    loop.advance(DialogController::kDismissDelayMs);

    controller().showDialogRequest(DialogRequest::kTextPrompt, "Enter tag name", "", "old", record);
    type(U"Warm \u00fc");  // OK while typing takes the typed text
    click(centreOf(shownDialog()->getButtonRect(0)));
    loop.advance(DialogController::kDismissDelayMs);

    controller().showDialogRequest(DialogRequest::kTextPrompt, "Enter tag name", "", "old", record);
    // Three presses empty the field whether the first one removes the whole selection or a single
    // letter of "old". OK on an empty field gives back the text the prompt opened with.
    for (int i = 0; i < 3; ++i)
        press(VirtualKey::Back);
    click(centreOf(shownDialog()->getButtonRect(0)));
    loop.advance(DialogController::kDismissDelayMs);
    // The ü typed as one code point, U+00FC, arrives as the two UTF-8 bytes C3 BC.
    EXPECT_EQ(answers, (std::vector<std::string>{"ok old", "ok Warm \xc3\xbc", "ok old"}));
}

TEST_F(NorvaEditorTest, TheSavePanelAlertsARefusedNameAboveItselfAndClosesWithTheEditor)
{
    auto& e = make();
    ASSERT_TRUE(e.openOffscreen());
    std::vector<int32_t> previews;
    int saves = 0;
    ShowPresetSaveDialog(
        e.getFrame(), "Lead", presets.string().c_str(), EmbedCheckbox::kOffered,
        [&previews](int32_t index) { previews.push_back(index); },
        [&saves](const char*, PresetContentDisposition, int32_t) { ++saves; }, &controller());
    loop.advance(10);
    auto* panel = dynamic_cast<PresetSaveDialog*>(e.getFrame()->getModalView());
    ASSERT_TRUE(panel);
    // The folder line names the test's own folder: masked.
    vgui::testing::RgbaImage image = croppedTo(renderedEditor(), panel->getViewSize());
    // Blackens rows 28 to 49 over the whole width. The folder shown there differs from run to run
    // and would upset the comparison. The height test keeps the loop inside a smaller image.
    for (int y = 28; y < 50 && y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            image.pixels[static_cast<size_t>(y * image.width + x)] = CColor(0, 0, 0, 255);
    vgui::testing::ImageTolerance tolerance;
    tolerance.maxShareOverThreshold = 0.01;  // text edges may move with the font version
    EXPECT_EQ(vgui::testing::compareWithGolden("norva-save-panel", image, tolerance), "");
    // The colon makes the name one that is refused. Confirming must raise an alert and call
    // neither of the two callbacks.
    panel->getNameField()->setText("a:b");
    panel->confirm();
    ASSERT_TRUE(shownDialog());
    EXPECT_EQ(shownDialog()->getTitle(), DialogHandler::kTitle);
    EXPECT_EQ(shownDialog()->getStyle(), DialogRequest::kAlert);
    click(centreOf(shownDialog()->getButtonRect(0)));
    loop.advance(DialogController::kDismissDelayMs);
    // Dismissing the alert makes the panel the modal view again, so two modal views can be stacked
    // and unwound in order.
    EXPECT_EQ(e.getFrame()->getModalView(), panel) << "the panel stays open under the alert";

    // Closing the editor with the panel open ends it like a cancel: the preview callback gets -1
    // once and nothing is saved.
    e.close();
    EXPECT_EQ(previews, std::vector<int32_t>{-1});
    EXPECT_EQ(saves, 0);
}

TEST_F(NorvaEditorTest, ARequestWhileADialogShowsWaitsItsTurnUnlessItReplacesIt)
{
    auto& e = make();
    ASSERT_TRUE(e.openOffscreen());
    // The first request finds no dialog and shows at once. The second finds one and joins the
    // queue. An empty callback is allowed.
    controller().showDialogRequest(DialogRequest::kQuestion, "first", "", "", {});
    controller().showDialogRequest(DialogRequest::kAlert, "second", "", "", {});
    EXPECT_EQ(shownDialog()->getTitle(), "first");
    EXPECT_EQ(context().dialogQueue.size(), 1u);
    // This style does not wait: it takes the place of the dialog shown and leaves the queue alone.
    // After it is dismissed the tick brings "second"; "first" was replaced and does not come back.
    controller().showDialogRequest(DialogController::kStyleReplacing, "busy", "", "", {});
    EXPECT_EQ(shownDialog()->getTitle(), "busy");
    e.getDialogController()->dismissCurrentDialog();
    tick();
    ASSERT_TRUE(shownDialog());
    EXPECT_EQ(shownDialog()->getTitle(), "second");
}

TEST_F(NorvaEditorTest, ClosingTheLastEditorStopsMeteringAndClosesTheAboutPage)
{
    auto& first = make();
    ASSERT_TRUE(first.openOffscreen());
    // This editor is never opened, but it still counts as one of the controller's editors.
    // Releasing it must therefore change nothing, since the fixture's editor is left.
    auto second = vst3::IPtr<TestEditor>::adopt(new TestEditor(&controller(), fixtureDescription(), loop));
    processor->dsp->setMeterFlags(3);
    controller().setParamNormalized(NorvaController::kShowAboutParamID, 1.);
    second.reset();
    EXPECT_EQ(processor->dsp->meterFlags(), 3) << "one editor is left";
    auto& handler = *processor->fixture.handler;
    // Forgets calls recorded so far, so the loop at the end sees what the closing of the last
    // editor caused.
    handler.calls.clear();
    editor->close();
    editor->setFrame(nullptr);
    // Releases the last editor within the test, because the checks below are about what that does.
    // From here the reference taken above is dead, and the fixture's destructor finds no editor to
    // close.
    editor.reset();
    EXPECT_EQ(processor->dsp->meterFlags(), 0);
    EXPECT_EQ(controller().getParamNormalized(NorvaController::kShowAboutParamID), 0.);
    // The about page's flag is the editor's own: the host's handler records no edit of it.
    for (const auto& call : handler.calls)
        EXPECT_NE(call.id, NorvaController::kShowAboutParamID) << call.what;
}

TEST_F(NorvaEditorTest, AnAlertOfTheProcessorShowsInTheOpenEditor)
{
    auto& e = make();
    ASSERT_TRUE(e.openOffscreen());
    // Takes a format and its values as printf does, so 7 replaces %d in the line expected below.
    processor->dsp->postAlert("Processor Alert", "Voice %d could not start", 7);
    // The controller's timer asks the processor for its messages; the editor's tick shows them.
    processor->idleLoop->fire();
    tick();
    ASSERT_TRUE(shownDialog());
    EXPECT_EQ(shownDialog()->getTitle(), "Processor Alert");
    EXPECT_EQ(shownDialog()->getLines(), std::vector<std::string>{"Voice 7 could not start"});
    context().dialogQueue.discardAll();
}

TEST(RuskDialogText, LinesAreCutAtOneHundredBytesOnWholeCharacters)
{
    const auto lines = RuskDialog::splitMessage(std::string(250, 'x') + "\nend");
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].size(), 100u);
    EXPECT_EQ(lines[1].size(), 100u);
    EXPECT_EQ(lines[2].size(), 50u);
    EXPECT_EQ(lines[3], "end");
    // 99 ASCII bytes and a two-byte character: the character moves to the next line whole.
    const auto cut = RuskDialog::splitMessage(std::string(99, 'a') + "\xc3\xa9z");
    ASSERT_EQ(cut.size(), 2u);
    EXPECT_EQ(cut[0], std::string(99, 'a'));
    EXPECT_EQ(cut[1], "\xc3\xa9z");
    // An empty message still gives one line, so callers can count on a first element here.
    EXPECT_EQ(RuskDialog::splitMessage(""), (std::vector<std::string>{""}));
}

namespace {

// Changes a parameter from inside a press, as a control of the shown page would, and notes the
// page shown at that moment.
struct PressChangesParameter : IMouseObserver
{
    std::function<void()> change;
    std::function<int32_t()> shown;
    // -2 is neither a page number nor the -1 for "no page", so it shows when no press ever reached
    // the observer.
    int32_t shownDuringPress = -2;
    void onMouseEntered(CView*, CFrame*) override {}
    void onMouseExited(CView*, CFrame*) override {}
    void onMouseEvent(MouseEvent& event, CFrame*) override
    {
        if (event.type != EventType::MouseDown || !change)
            return;
        // The order matters: the parameter changes first, then the page is read while the press is
        // still being handled.
        change();
        shownDuringPress = shown();
    }
};

}  // namespace

TEST_F(NorvaEditorTest, ThePageSwitchShowsTheTemplateOfThePlainValueAndSwitchesAfterAPress)
{
    // The switch follows the zoom parameter here: its plain values run continuously from 0.5.
    UIDescriptionBuilder builder;
    builder.tag("Switch", static_cast<int32_t>(NorvaController::kZoomParamID));
    auto main = fullFrame("CViewContainer").attr("background-color", "~ GreyCColor");
    main.add(view("VellUIViewSwitchContainer")
                 .at(0, 0)
                 .size(400, 300)
                 .attr("template-names", "P0,P1,P2,P3")
                 .attr("template-switch-control", "Switch")
                 .attr("animation-time", 0.));
    builder.tpl("Empty", fullFrame("CViewContainer")).tpl("NorvaGUI", std::move(main));
    // The pages differ in width alone, 100 to 103, which is how the shown one is recognised: a
    // width of 102 means P2.
    for (int i = 0; i < 4; ++i)
        builder.tpl("P" + std::to_string(i), view("CViewContainer").size(100 + i, 100));
    auto description = makeOwned<NorvaUIDescription>();
    ASSERT_TRUE(description->parse(builder.write())) << description->getParseError();
    auto& e = make(description);
    ASSERT_TRUE(e.openOffscreen());
    auto* zoom = controller().getParameterObject(NorvaController::kZoomParamID);
    auto* container =
        dynamic_cast<UIViewSwitchContainer*>(e.getFrame()->getView(0)->asViewContainer()->getView(0));
    ASSERT_TRUE(container);
    auto shown = [&] {
        auto* page = container->getView(0);
        return page ? static_cast<int32_t>(page->getViewSize().getWidth()) - 100 : -1;
    };
    EXPECT_EQ(shown(), 1) << "zoom 1.0 at open";
    // Both values show page 2, so the plain value is cut to a whole number. Rounding would give
    // page 3 for 2.7.
    for (const double plain : {2.0, 2.7}) {
        controller().setParamNormalized(NorvaController::kZoomParamID, zoom->toNormalized(plain));
        EXPECT_EQ(shown(), 2) << plain;
    }
    PressChangesParameter press;
    press.change = [&] {
        controller().setParamNormalized(NorvaController::kZoomParamID, zoom->toNormalized(3.0));
    };
    press.shown = shown;
    // The frame is given a pointer to a local, which has to be taken back before the test ends. It
    // stays registered just for the one click, at a point inside the switch container.
    e.getFrame()->registerMouseObserver(&press);
    click({50, 50});
    e.getFrame()->unregisterMouseObserver(&press);
    EXPECT_EQ(press.shownDuringPress, 2) << "the page under the press stays while the press is handled";
    EXPECT_EQ(shown(), 3) << "and goes after it";
    controller().setParamNormalized(NorvaController::kZoomParamID, zoom->toNormalized(1.0));
}

TEST_F(NorvaEditorTest, ADroppedPresetLoadsAndAFailedPackInstallAlerts)
{
    auto& e = make();
    ASSERT_TRUE(e.openOffscreen());
    // A page without parent, description or editor. Opening files needs the controller alone.
    auto page = vst3::IPtr<NorvaSubController>::adopt(
        new NorvaSubController(nullptr, &controller(), nullptr, nullptr));
    const fs::path preset = presets / "Presets" / "Dropped.NorvaPreset";
    controller().savePresetFile(preset.string().c_str());
    ASSERT_TRUE(fs::exists(preset));
    // Saving may have made this the current preset already. Clearing the path ensures that the
    // check below sees the effect of the drop.
    controller().setPresetPath("");
    EXPECT_TRUE(page->openFileOrInstallPack(preset.string()));
    EXPECT_EQ(controller().getPresetPath(), preset.string()) << "the dropped preset is the current one";
    EXPECT_FALSE(shownDialog());

    const fs::path broken = presets / "broken.zip";
    // The extension sends the file to the pack installer, while its contents are no archive. The
    // installation must fail with an alert and return false.
    std::ofstream(broken) << "PK not really";
    EXPECT_FALSE(page->openFileOrInstallPack(broken.string()));
    ASSERT_TRUE(shownDialog());
    EXPECT_EQ(shownDialog()->getTitle(), "Preset Pack Installation Failed");
}

namespace {

// An editor whose main template holds the logo menu and the undo buttons under their pages.
SharedPointer<NorvaUIDescription> logoMenuDescription()
{
    UIDescriptionBuilder builder;
    builder.tag("UI::MainUI::kUIParamWindowZoomSizeMenu", 438000004)
        .tag("UI::WTEditor::kUIParamUndo", UndoController::kUndoTag)
        .tpl("Empty", fullFrame("CViewContainer"))
        .tpl("NorvaGUI", fullFrame("CViewContainer")
                             .add(view("VellAdvancedOptionMenu")
                                      .at(10, 10)
                                      .size(60, 20)
                                      .attr("sub-controller", "LogoMenuController")
                                      .attr("control-tag", "UI::MainUI::kUIParamWindowZoomSizeMenu"))
                             .add(view("CViewContainer")
                                      .at(100, 10)
                                      .size(30, 30)
                                      .sub("UndoController")
                                      .add(view("VellKickButton")
                                               .size(20, 20)
                                               .attr("control-tag", "UI::WTEditor::kUIParamUndo"))));
    auto description = makeOwned<NorvaUIDescription>();
    EXPECT_TRUE(description->parse(builder.write())) << description->getParseError();
    return description;
}

// Writes the menu as plain strings, with "-" for a separator and " *" after a checked entry. One
// comparison of vectors then covers order, separators and check marks together.
std::vector<std::string> titlesOf(COptionMenu& menu)
{
    std::vector<std::string> titles;
    for (int32_t i = 0; i < menu.getNbEntries(); ++i) {
        CMenuItem* item = menu.getEntry(i);
        titles.push_back(item->isSeparator() ? "-" : item->getTitle() + (item->isChecked() ? " *" : ""));
    }
    return titles;
}

void choose(COptionMenu& menu, const std::string& title)
{
    // Searches by the plain title, without the check mark that titlesOf adds. The entry's function
    // is copied before it is called, so the call does not depend on the item, which the chosen
    // action may remove along with the menu's other entries.
    for (int32_t i = 0; i < menu.getNbEntries(); ++i)
        if (auto* item = dynamic_cast<LambdaMenuItem*>(menu.getEntry(i)); item && item->getTitle() == title) {
            auto function = item->getFunction();
            function();
            return;
        }
    ADD_FAILURE() << "no entry " << title;
}

}  // namespace

struct LogoMenuTest : NorvaEditorTest
{
    // A test of this suite saves 150 as the default zoom, so it is set to 100 before each one. The
    // editor is made but not opened; tests do that themselves.
    LogoMenuTest()
    {
        Prefs::instance().setInt(Prefs::Int::DefaultZoom, 100);
        make(logoMenuDescription());
    }
    // Runs before the base destructor, so the shared zoom parameter goes back to 1 while the
    // editor still exists.
    ~LogoMenuTest() override { setZoom(1.); }

    // The menu as it opens now.
    COptionMenu& open()
    {
        // The menu is the first view of the opened template. Calling the page's pre-popup hook
        // fills the entries as a real opening would, without showing anything. Entries taken from
        // an earlier call should not be used after a new one.
        menu = dynamic_cast<COptionMenu*>(editor->getFrame()->getView(0)->asViewContainer()->getView(0));
        EXPECT_TRUE(menu);
        auto* page = dynamic_cast<LogoMenuController*>(menu->getListener());
        EXPECT_TRUE(page);
        page->onOptionMenuPrePopup(menu);
        return *menu;
    }
    void setZoom(double plain)
    {
        auto* zoom = controller().getParameterObject(NorvaController::kZoomParamID);
        controller().setParamNormalized(NorvaController::kZoomParamID, zoom->toNormalized(plain));
    }
    double zoom() { return processor->plain(NorvaController::kZoomParamID); }

    COptionMenu* menu = nullptr;
};

TEST_F(LogoMenuTest, TheMenuOffersTheDefaultTheZoomsWithTheCurrentOneCheckedAndSetsADefault)
{
    ASSERT_TRUE(editor->openOffscreen());
    const std::vector<std::string> zooms = {"50%",  "75%",  "90%",  "100%", "110%", "125%", "133%",
                                            "150%", "175%", "200%", "250%", "300%", "350%", "400%"};
    struct Row
    {
        double zoom;
        const char* checked;  // null: none
        const char* last;
    };
    // 1.12 matches none of the offered zooms, so no entry is checked, yet the last entry still
    // offers 112%. A zoom of 1.33 has to come out as 133 despite the detour through the normalized
    // value.
    const Row rows[] = {
        {1.0, "100%", "Set 100% as Default"},
        {1.33, "133%", "Set 133% as Default"},
        {1.12, nullptr, "Set 112% as Default"},
        {0.5, "50%", "Set 50% as Default"},
    };
    for (const Row& row : rows) {
        setZoom(row.zoom);
        std::vector<std::string> expected = {"Default (100%)", "-"};
        for (const auto& title : zooms)
            expected.push_back(row.checked && title == row.checked ? title + " *" : title);
        expected.insert(expected.end(), {"-", row.last});
        EXPECT_EQ(titlesOf(open()), expected) << row.zoom;
    }

    setZoom(1.5);
    choose(open(), "Set 150% as Default");
    EXPECT_EQ(Prefs::instance().getInt(Prefs::Int::DefaultZoom), 150);
    // A newly made object does not share the values held by the instance, so finding 150 in it
    // shows that the choice was written out.
    Prefs saved;
    EXPECT_EQ(saved.getInt(Prefs::Int::DefaultZoom), 150) << "the preferences file holds it";
    // Moves away from the new default, so that choosing it in the menu has a visible effect.
    setZoom(1.);
    EXPECT_EQ(titlesOf(open()).front(), "Default (150%)");
    choose(*menu, "Default (150%)");
    EXPECT_DOUBLE_EQ(zoom(), 1.5);
}

TEST_F(LogoMenuTest, AZoomSetsTheParameterAndTheEditorAsksTheHostForItsSize)
{
    ASSERT_TRUE(editor->openOffscreen());
    plugFrame->requests.clear();
    choose(open(), "75%");
    EXPECT_DOUBLE_EQ(zoom(), 0.75);
    // 1190 * 0.75 is 892.5 and is cut to 892; 740 * 0.75 is 555.
    EXPECT_EQ(plugFrame->requests, (std::vector<std::pair<int32_t, int32_t>>{{892, 555}}));
}

TEST_F(LogoMenuTest, TwoSkinsGiveTheSkinSubmenuOneGivesNone)
{
    ASSERT_TRUE(editor->openOffscreen());
    for (const auto& title : titlesOf(open()))
        EXPECT_NE(title, "Skin") << "one skin";

    // The folder appears while the editor is open. The next opening of the menu must list it, so
    // the skins are read each time. The new entry sits behind the default zoom and its separator,
    // at index 2.
    fs::create_directories(presets / "Skins" / "Night");
    auto& opened = open();
    ASSERT_EQ(titlesOf(opened)[2], "Skin");
    ASSERT_EQ(titlesOf(opened)[3], "-");
    COptionMenu* skins = opened.getEntry(2)->getSubmenu();
    ASSERT_TRUE(skins);
    EXPECT_EQ(skins->getStyle() & 1024, 1024);
    EXPECT_EQ(titlesOf(*skins),
              (std::vector<std::string>{"Default *", "Night", "-", "Set Current Skin as Default"}));
    // Set to the other skin first, so that "Default" afterwards can only come from the menu's
    // action.
    Prefs::instance().setStringPref(Prefs::Text::DefaultSkin, "Night");
    choose(*skins, "Set Current Skin as Default");
    EXPECT_EQ(Prefs::instance().getString(Prefs::Text::DefaultSkin), "Default");

    choose(*skins, "Night");
    EXPECT_EQ(editor->getSkinName(), "Night");
    // The check mark is read from a newly opened menu, because the editor has changed its skin
    // since the last one was filled.
    EXPECT_EQ(titlesOf(*open().getEntry(2)->getSubmenu())[1], "Night *");
}

TEST_F(LogoMenuTest, PagesOfTheTemplateTakeTheFramesKeysAndCloseWithIt)
{
    ASSERT_TRUE(editor->openOffscreen());
    auto& undo = controller().getUndoManager();
    undo.clear();
    auto* volume = controller().getParameterObject(controller().getParamIDFor("Global", 0, 0));
    ASSERT_TRUE(volume);
    // Picks a value on the far side of the middle, so the edit is a real change wherever the
    // parameter stands, and makes exactly one undo step.
    processor->edit(volume->getInfo().id, volume->toPlain(volume->getNormalized() > 0.5 ? 0.2 : 0.8));
    ASSERT_EQ(undo.position(), 1u);
    KeyboardEvent key;
    key.character = U'z';
    key.modifiers = ModifierKey::Control;
    editor->getFrame()->platformOnEvent(key);
    EXPECT_TRUE(key.consumed);
    EXPECT_EQ(undo.position(), 0u) << "the undo page made with the template hears Ctrl+Z";
    // The page had registered itself with the frame's keys and with the history. Redo after the
    // close moves the history once more, and must not reach a page that is gone.
    editor->close();
    undo.redo();
    EXPECT_EQ(undo.position(), 1u) << "the closed editor's page no longer follows the history";
    undo.clear();
}

// --- The editor base: sizes, the parameter finder, the delegate, focus drawing -----------------------

namespace {

// A host that pushes a size of its own while the editor's request is under way, then gives the
// size asked for.
class ContraryPlugFrame : public vst3::ImplementsInterfaces<vst3::IPlugFrame>
{
public:
    vst3::tresult resizeView(vst3::IPlugView* view, vst3::ViewRect* newSize) override
    {
        vst3::ViewRect other(0, 0, 1400, 900);
        // Both answers are kept in order, so a test can see that the unwanted size was refused
        // before the requested one was taken. The last one is returned to the editor as the host's
        // answer.
        answers.push_back(view->onSize(&other));
        answers.push_back(view->onSize(newSize));
        return answers.back();
    }
    std::vector<vst3::tresult> answers;
};

double zoomAttributeOf(CFrame& frame)
{
    double zoom = 0;
    uint32_t size = 0;
    frame.getAttribute(kVellZoomFactorAttribute, sizeof(zoom), &zoom, size);
    return size == sizeof(zoom) ? zoom : -1.;
}

// A page of filter 1 at (100, 100): a knob of its cutoff under a display that is no control, a
// disabled knob, and a disabled transparent knob over an enabled one.
SharedPointer<NorvaUIDescription> finderDescription()
{
    UIDescriptionBuilder builder;
    builder.tag("Cutoff", 1).tag("Reso", 2);
    // All knobs are 40 wide at y 10 inside the page. In frame coordinates the first covers 110 to
    // 150, the disabled one 200 to 240 and the overlapping pair 300 to 340. The display covers 100
    // to 130, thus just a corner of the first knob.
    auto knob = [](CCoord x, const char* tag) {
        return view("VellKnob").at(x, 10).size(40, 40).attr("control-tag", tag);
    };
    auto page = view("CViewContainer")
                    .at(100, 100)
                    .size(400, 200)
                    .sub("FilterController1")
                    .add(knob(10, "Cutoff").attr("allowPopText", true))
                    .add(view("CView").at(0, 0).size(30, 30))
                    .add(knob(100, "Cutoff").attr("mouse-enabled", false))
                    .add(knob(200, "Reso"))
                    .add(knob(200, "Cutoff").attr("mouse-enabled", false).attr("transparent", true));
    builder.tpl("Empty", fullFrame("CViewContainer"))
        .tpl("NorvaGUI", fullFrame("CViewContainer").add(std::move(page)));
    auto description = makeOwned<NorvaUIDescription>();
    EXPECT_TRUE(description->parse(builder.write())) << description->getParseError();
    return description;
}

}  // namespace

TEST_F(NorvaEditorTest, TheFrameFollowsContentScaleAndZoomAndRefusesAContrarySize)
{
    auto& e = make();
    auto* resize = controller().getParameterObject(NorvaController::kZoomParamID);
    ASSERT_TRUE(resize);
    // Content scale 2 at zoom 1.
    e.setContentScaleFactor(2.f);
    ASSERT_TRUE(e.openOffscreen());
    EXPECT_EQ(e.getFrame()->getZoom(), 2.);
    EXPECT_EQ(std::make_pair(e.getRect().getWidth(), e.getRect().getHeight()), std::make_pair(2380, 1480));
    EXPECT_EQ(zoomAttributeOf(*e.getFrame()), 1.) << "the user's zoom, not the scale";
    e.close();
    e.setContentScaleFactor(1.f);

    // A zoom set while closed is the frame's at the next open.
    plugFrame->requests.clear();
    // With the editor closed the parameter still changes, but there is no window, so the host must
    // not be asked. The value is picked up by the next open.
    controller().setParamNormalized(NorvaController::kZoomParamID, resize->toNormalized(1.25));
    EXPECT_TRUE(plugFrame->requests.empty()) << "no window to size";
    ASSERT_TRUE(e.openOffscreen());
    EXPECT_EQ(e.getFrame()->getZoom(), 1.25);
    EXPECT_EQ(std::make_pair(e.getRect().getWidth(), e.getRect().getHeight()), std::make_pair(1487, 925));
    EXPECT_EQ(zoomAttributeOf(*e.getFrame()), 1.25);

    // The window's own size again asks the host nothing.
    plugFrame->requests.clear();
    vst3::ViewRect same = e.getRect();
    EXPECT_EQ(e.onSize(&same), vst3::kResultOk);
    EXPECT_TRUE(plugFrame->requests.empty());

    // While the editor's request runs, the host's other size is refused and the asked one taken.
    auto contrary = vst3::IPtr<ContraryPlugFrame>::adopt(new ContraryPlugFrame);
    e.setFrame(contrary.get());
    controller().setParamNormalized(NorvaController::kZoomParamID, resize->toNormalized(1.));
    // The first answer is for the 1400 by 900 the host pushed in the middle of the request, the
    // second for the 1190 by 740 the editor had asked for.
    EXPECT_EQ(contrary->answers, (std::vector<vst3::tresult>{vst3::kResultFalse, vst3::kResultOk}));
    EXPECT_EQ(std::make_pair(e.getRect().getWidth(), e.getRect().getHeight()), std::make_pair(1190, 740));
    EXPECT_EQ(zoomAttributeOf(*e.getFrame()), 1.);
    // The other host frame is a local, so the fixture's one is put back before the test ends.
    e.setFrame(plugFrame.get());
}

TEST_F(NorvaEditorTest, TheHostsParameterFinderFindsTheEnabledControlUnderAPointThroughItsPage)
{
    auto& e = make(finderDescription());
    ASSERT_TRUE(e.openOffscreen());
    // The query adds a reference, which the test gives back with the release further down.
    auto* finder = vst3::queryAs<vst3::IParameterFinder>(static_cast<vst3::IPlugView*>(&e));
    ASSERT_TRUE(finder);
    // The ids the filter page gives its tags.
    auto* page = e.findOrMakeSubController("FilterController1");
    ASSERT_TRUE(page);
    // The template has plain tags 1 and 2, and the page turns them into the ids of its own filter.
    // If the finder returned the raw tag, the comparisons below would fail; the two ASSERTs make
    // sure that id and tag really differ.
    const vst3::ParamID cutoff = page->getParamIdForTag(1);
    const vst3::ParamID reso = page->getParamIdForTag(2);
    ASSERT_NE(cutoff, 1u);
    ASSERT_NE(reso, 2u);
    struct Row
    {
        const char* what;
        CPoint where;  // frame coordinates at zoom 1
        std::optional<vst3::ParamID> found;
    };
    // The display is no control and hides nothing from the finder, and a disabled knob that is
    // transparent lets the one beneath it be found. A disabled opaque knob ends the search without
    // a result.
    const Row rows[] = {
        {"a display over the knob", {115, 115}, cutoff},
        {"a disabled opaque knob", {230, 130}, std::nullopt},
        {"a disabled transparent knob over an enabled one", {330, 130}, reso},
        {"the page's background", {400, 250}, std::nullopt},
        {"outside every page", {50, 50}, std::nullopt},
    };
    for (const double zoom : {1., 1.25}) {
        auto* resize = controller().getParameterObject(NorvaController::kZoomParamID);
        controller().setParamNormalized(NorvaController::kZoomParamID, resize->toNormalized(zoom));
        for (const Row& row : rows) {
            // A value that no row expects. It must be unchanged after a failed search, so the
            // finder writes the id only when it succeeds.
            vst3::ParamID id = 12345;
            // Points are given in window pixels, so they grow with the zoom: 115 at 1.25 becomes
            // 143, which is 114.4 in the template and still on both views.
            const auto result = finder->findParameter(static_cast<vst3::int32>(row.where.x * zoom),
                                                      static_cast<vst3::int32>(row.where.y * zoom), id);
            EXPECT_EQ(result == vst3::kResultOk, row.found.has_value()) << row.what << " at " << zoom;
            EXPECT_EQ(id, row.found.value_or(12345)) << row.what << " at " << zoom;
        }
    }
    finder->release();
    controller().setParamNormalized(
        NorvaController::kZoomParamID,
        controller().getParameterObject(NorvaController::kZoomParamID)->toNormalized(1.));
    e.close();
    vst3::ParamID id = 0;
    EXPECT_EQ(e.findParameter(130, 130, id), vst3::kResultFalse) << "closed";
}

TEST_F(NorvaEditorTest, AMouseDownGoesToThePageOfTheViewUnderIt)
{
    // Preferences outlive the test, so this one is set to true again at the end.
    Prefs::instance().setBool(Prefs::Bool::DoubleClickForTextEntry, false);
    auto& e = make(finderDescription());
    ASSERT_TRUE(e.openOffscreen());
    // Typed entry and menus go through the pages, which find the editor by its frame; that works
    // only once it is attached.
    e.attachToHost();
    // Returns whether the press was consumed and always sends the release too, so no press is left
    // pending for the next one.
    auto press = [&](CPoint where, MouseButton button, Modifiers modifiers) {
        MouseDownEvent down;
        down.mousePosition = where;
        down.buttonState = MouseEventButtonState(button);
        down.modifiers = modifiers;
        e.getFrame()->platformOnEvent(down);
        const bool consumed = down.consumed;
        MouseUpEvent up;
        up.mousePosition = where;
        up.buttonState = down.buttonState;
        e.getFrame()->platformOnEvent(up);
        return consumed;
    };
    // Typed entry on the knob of the nested page, not on the display over part of it.
    EXPECT_FALSE(press({115, 115}, MouseButton::Left, ModifierKey::Control)) << "the display's press";
    EXPECT_FALSE(e.getPopupTextEdit()->isAttached());
    // The knob reaches from 110 to 150 and the display ends at 130, so (140, 140) is on the knob
    // alone. The text field takes over the knob's tag, 1.
    EXPECT_TRUE(press({140, 140}, MouseButton::Left, ModifierKey::Control));
    CTextEdit* field = e.getPopupTextEdit();
    EXPECT_TRUE(field->isAttached());
    EXPECT_EQ(field->getTag(), 1);
    EXPECT_FALSE(press({400, 250}, MouseButton::Right, {})) << "no menu for the page's background";
    EXPECT_FALSE(e.getFrame()->getModalView());
    // The point is on the disabled transparent knob. The press goes through to the enabled one
    // below, and its parameter gets the menu.
    EXPECT_TRUE(press({320, 130}, MouseButton::Right, {})) << "the menu of the knob's parameter";
    EXPECT_TRUE(e.getFrame()->getModalView()) << "the menu opened after the press";
    Prefs::instance().setBool(Prefs::Bool::DoubleClickForTextEntry, true);
}

TEST_F(NorvaEditorTest, TheControllerReachesTheOscillatorAndWavetableEditorPagesOfAnOpenEditor)
{
    UIDescriptionBuilder builder;
    builder.tag("Text", WTEditorController::idOf(WTEditorController::kUIParamFormulaParse));
    builder.tpl("Empty", fullFrame("CViewContainer"))
        .tpl("NorvaGUI",
             fullFrame("CViewContainer")
                 .add(view("CViewContainer")
                          .size(700, 100)
                          .sub("WTEditorController")
                          .add(view("CTextEdit").at(10, 10).size(600, 24).attr("control-tag", "Text"))));
    auto description = makeOwned<NorvaUIDescription>();
    ASSERT_TRUE(description->parse(builder.write())) << description->getParseError();
    auto& e = make(description);
    EXPECT_FALSE(e.notifyOscController("/nowhere/x.wav", 1, 0)) << "closed";
    ASSERT_TRUE(e.openOffscreen());

    auto* wtEditor = dynamic_cast<WTEditorController*>(e.findOrMakeSubController("WTEditorController"));
    ASSERT_TRUE(wtEditor && wtEditor->getFormulaEdit());
    wtEditor->getFormulaEdit()->setText("sin(x)");
    // Starting a new sound goes from the controller to the open editor and on to its wavetable
    // page, which clears the text typed above.
    controller().initPreset();
    EXPECT_EQ(wtEditor->getFormulaEdit()->getText(), "") << "a new sound empties the formula box";

    auto* osc = dynamic_cast<OscController*>(e.findOrMakeSubController("OscController1"));
    ASSERT_TRUE(osc);
    // The oscillator's page exists but has not made its wavetable page, which is the one that
    // loads files. The call reports that nothing took the path.
    EXPECT_FALSE(e.notifyOscController("/nowhere/x.wav", 1, 0)) << "no wavetable page yet";
    IController* wavetable = osc->createSubController("WTOscController", description.get());
    ASSERT_TRUE(wavetable);
    auto& undo = controller().getUndoManager();
    undo.clear();
    // The last argument is the kind of file and the middle one the oscillator. Each of these two
    // calls is wrong in one of them. A refusal must leave the undo history as it was.
    EXPECT_FALSE(e.notifyOscController("/nowhere/x.wav", 1, 1)) << "only wavetables and noise";
    EXPECT_FALSE(e.notifyOscController("/nowhere/x.wav", 2, 0)) << "no page of oscillator 2";
    EXPECT_EQ(undo.position(), 0u);
    // The file does not exist, but the page accepts the request and records its step. What comes
    // of it later is cleared from the dialog queue at the end.
    EXPECT_TRUE(e.notifyOscController("/nowhere/x.wav", 1, 0));
    EXPECT_EQ(undo.position(), 1u) << "the load is one step";
    wavetable->releasedByView();
    undo.clear();
    context().dialogQueue.discardAll();
}

TEST_F(NorvaEditorTest, AFileRockerLoadsThroughTheOscillatorPageOfAnOpenEditorElseThroughTheProcessor)
{
    UIDescriptionBuilder builder;
    builder.tpl("Empty", fullFrame("CViewContainer")).tpl("NorvaGUI", fullFrame("CViewContainer"));
    auto description = makeOwned<NorvaUIDescription>();
    ASSERT_TRUE(description->parse(builder.write())) << description->getParseError();
    // The rocker steps through names in a list, so the files need no valid sound in them.
    for (const char* name : {"One.wav", "Two.wav", "Three.wav"})
        std::ofstream(presets / "Tables" / name) << "not audio";
    // The file lists are shared and may hold another test's folder. Marking them as changed makes
    // them read this test's folder.
    MenuData::markAllChanged();
    Prefs& prefs = Prefs::instance();
    prefs.setInt(Prefs::Int::CCForRockerOscBPlus, 30);
    // The rocker's note, as the processor reports a played note of that number.
    auto rocker = [&] {
        auto message = processor->fixture.message("NoteToGUI");
        message->getAttributes()->setInt("NoteNum", 30);
        message->getAttributes()->setInt("State", 2);
        controller().notify(message.get());
    };
    MenuData& list = *context().fileMenus.wavetables[1];
    auto& undo = controller().getUndoManager();
    undo.clear();

    auto& e = make(description);
    ASSERT_TRUE(e.openOffscreen());
    auto* osc = dynamic_cast<OscController*>(e.findOrMakeSubController("OscController1"));
    ASSERT_TRUE(osc);
    IController* wavetable = osc->createSubController("WTOscController", description.get());
    ASSERT_TRUE(wavetable);
    rocker();
    // Which of the three files comes first is not checked, just that it lies in the test's folder.
    // It is remembered to show that the next press moves on.
    const std::string first = list.getSelectedPath();
    EXPECT_EQ(fs::path(first).parent_path(), presets / "Tables");
    EXPECT_EQ(undo.position(), 1u) << "the page loaded it, as one undo step";

    // With the editor closed the processor is asked directly: the list moves on, no undo step.
    wavetable->releasedByView();
    editor->close();
    rocker();
    EXPECT_NE(list.getSelectedPath(), first);
    EXPECT_EQ(undo.position(), 1u);

    // Takes the rocker's number away and empties the selection, as both live longer than this
    // test.
    prefs.setInt(Prefs::Int::CCForRockerOscBPlus, -1);
    list.clearSelection(false);
    undo.clear();
    context().dialogQueue.discardAll();
}

TEST_F(NorvaEditorTest, APackBeingAuthoredKeepsItsDialogAcrossAReopen)
{
    UIDescriptionBuilder builder;
    builder.tpl("Empty", fullFrame("CViewContainer"))
        .tpl("NorvaGUI", fullFrame("CViewContainer"))
        .tpl("PresetPackAuthoringDialog", view("CViewContainer")
                                              .size(400, 300)
                                              .attr("uidesc-label", "PresetPackAuthoringDialog")
                                              .sub("PresetPackAuthoringController"));
    auto description = makeOwned<NorvaUIDescription>();
    ASSERT_TRUE(description->parse(builder.write())) << description->getParseError();
    auto& e = make(description);
    ASSERT_TRUE(e.openOffscreen());
    // Counted with no pack in progress, as the measure for the second open.
    const auto views = e.getFrame()->getNbViews();
    e.close();
    // The pack's state belongs to the controller, so it survives the closing of an editor. The
    // open that follows finds it and adds the dialog as one more view, the last and so the
    // topmost.
    controller().presetPackAuthoringContext() = PresetPackAuthoringContext::make("Packs/Mine");
    ASSERT_TRUE(e.openOffscreen());
    EXPECT_EQ(e.getFrame()->getNbViews(), views + 1);
    auto* top = e.getFrame()->getView(e.getFrame()->getNbViews() - 1);
    ASSERT_TRUE(top);
    EXPECT_EQ(top->getViewSize().getSize(), CPoint(400, 300));
    e.close();
    // Without this, each later editor of the suite would open with the dialog.
    controller().presetPackAuthoringContext().reset();
}

namespace {

// The edit controller's side of the editor base, as a test sees it.
struct RecordingDelegate : IVellVST3EditorDelegate
{
    CView* createCustomView(std::string_view name, const UIAttributes&, const UIDescription*,
                            VellVST3Editor*) override
    {
        customNames.emplace_back(name);
        // For other names null tells the editor to make the view itself.
        if (name != "Special")
            return nullptr;
        // The view is handed to the caller. The pointer kept here serves a comparison of addresses
        // and owns nothing.
        made = new CView(CRect(0, 0, 33, 33));
        return made;
    }
    CView* verifyView(CView* view, const UIAttributes&, const UIDescription*, VellVST3Editor*) override
    {
        ++verified;
        return view;
    }
    // Claims a parameter for any point. A test can thus see that the editor asks here only after
    // finding no control, as otherwise this id would replace the control's own.
    bool findParameter(const CPoint&, vst3::ParamID& id, VellVST3Editor*) override
    {
        id = backgroundParameter;
        return true;
    }
    bool isPrivateParameter(vst3::ParamID id) override { return id == privateParameter; }
    void didOpen(VellVST3Editor*) override {}
    void willClose(VellVST3Editor*) override { ++closes; }
    COptionMenu* createContextMenu(const CPoint&, VellVST3Editor*) override { return nullptr; }
    // Notes the name and makes no page. The template must still be built without one.
    IController* createSubController(std::string_view name, const UIDescription*, VellVST3Editor*) override
    {
        subControllerNames.emplace_back(name);
        return nullptr;
    }
    void onZoomChanged(VellVST3Editor*, double zoom) override { zooms.push_back(zoom); }

    CView* made = nullptr;
    vst3::ParamID backgroundParameter = 77;
    vst3::ParamID privateParameter = 7;
    std::vector<std::string> customNames;
    std::vector<std::string> subControllerNames;
    std::vector<double> zooms;
    int verified = 0;
    int closes = 0;
};

// Opens the base class up to the tests: open and close are not public in it.
class OpenableBase : public VellVST3Editor
{
public:
    using VellVST3Editor::VellVST3Editor;
    bool openOffscreen() { return open(nullptr, PlatformType::kOffscreen, nullptr); }
    void closeNow() { close(); }
};

}  // namespace

TEST_F(NorvaEditorTest,
       TheBaseAsksItsDelegateForViewsPagesHiddenParametersAndZoomAndDrawsFocusAsTheDescriptionSays)
{
    UIDescriptionBuilder builder;
    builder.tag("Seven", 7).tag("Eight", 8);
    // The old place for these settings, under the editor's own name. The editor has to apply them
    // and move them to "FocusDrawing", which the two description checks further down confirm.
    builder.custom("VellVST3Editor", {{"frame-enable-focus-drawing", "true"},
                                      {"frame-focus-color", "#ff000080"},
                                      {"frame-focus-width", "2.5"}});
    builder.tpl("Main", view("CViewContainer")
                            .size(1190, 740)
                            .add(view("CView").at(500, 500).size(10, 10).attr("custom-view-name", "Special"))
                            .add(view("CViewContainer").at(600, 600).size(10, 10).sub("Anything"))
                            .add(view("CKnob").at(10, 10).size(40, 40).attr("control-tag", "Seven"))
                            .add(view("CKnob").at(100, 10).size(40, 40).attr("control-tag", "Eight")));
    auto description = makeOwned<UIDescription>();
    ASSERT_TRUE(description->parse(builder.write())) << description->getParseError();
    RecordingDelegate delegate;
    // No controller is passed, so what the editor does here comes from the base class and the
    // delegate. This local hides the fixture's editor, and the test closes it itself.
    auto editor = vst3::IPtr<OpenableBase>::adopt(new OpenableBase(nullptr, &delegate, description, "Main"));
    editor->setFrame(plugFrame.get());
    ASSERT_TRUE(editor->openOffscreen());
    EXPECT_EQ(delegate.customNames, std::vector<std::string>{"Special"}) << "only nodes that name one";
    EXPECT_EQ(delegate.subControllerNames, std::vector<std::string>{"Anything"});
    // The template has five views, itself and four children, and the delegate's own view is among
    // them.
    EXPECT_GT(delegate.verified, 4);
    CFrame* frame = editor->getFrame();
    auto* content = frame->getView(0)->asViewContainer();
    EXPECT_EQ(content->getView(0), delegate.made) << "the delegate's view";

    EXPECT_TRUE(frame->focusDrawingEnabled());
    EXPECT_EQ(frame->getFocusColor(), CColor(255, 0, 0, 128));
    EXPECT_EQ(frame->getFocusWidth(), 2.5);
    EXPECT_FALSE(description->getCustomAttributes("VellVST3Editor")->hasAttribute("frame-focus-width"));
    EXPECT_EQ(*description->getCustomAttributes("FocusDrawing")->getAttributeValue("enabled"), "true");

    vst3::ParamID id = 0;
    // The first knob carries tag 7, which the delegate calls private. It is found but not told,
    // and the delegate's background parameter must not step in for it.
    EXPECT_EQ(editor->findParameter(20, 20, id), vst3::kResultFalse) << "a private parameter";
    EXPECT_EQ(editor->findParameter(110, 20, id), vst3::kResultOk);
    EXPECT_EQ(id, 8u);
    EXPECT_EQ(editor->findParameter(900, 20, id), vst3::kResultOk) << "the delegate's answer";
    EXPECT_EQ(id, 77u);
    // The privacy check applies to the delegate's own answer too, and not just to controls.
    delegate.backgroundParameter = 7;
    EXPECT_EQ(editor->findParameter(900, 20, id), vst3::kResultFalse) << "the delegate's private one";

    EXPECT_TRUE(editor->applyZoomFactor(1.5));
    // The same zoom again succeeds without another notice.
    EXPECT_TRUE(editor->applyZoomFactor(1.5));
    EXPECT_EQ(delegate.zooms, std::vector<double>{1.5}) << "told once, after the host agreed";
    EXPECT_EQ(zoomAttributeOf(*frame), 1.5);
    editor->closeNow();
    EXPECT_EQ(delegate.closes, 1);
    editor->closeNow();
    EXPECT_EQ(delegate.closes, 1) << "nothing to close";
    // With no frame to size, the zoom is accepted and stored for a later open, but the delegate
    // hears nothing.
    EXPECT_TRUE(editor->applyZoomFactor(1.));
    EXPECT_EQ(delegate.zooms.size(), 1u) << "a closed editor tells nobody";
    editor->setFrame(nullptr);
}
