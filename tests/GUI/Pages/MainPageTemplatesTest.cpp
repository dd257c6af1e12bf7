// The product editor opened on the product's own description and skin, on a controller connected
// to a processor: the synth page with its pages attached, its switches (upper page, lower page,
// main area, editor page, about page) following their parameters and the Alt shortcuts, its
// controls editing their parameters (host edits for module parameters only), the meters and voice
// text fed by the processor, and the page as drawn against its golden image.
#include "resources/skin/SkinArt.h"
#include "resources/uidesc/NorvaDescription.h"
#include "sdk/gui/controls/CControl.h"
#include "sdk/gui/controls/CKnob.h"
#include "sdk/gui/dnd/CDropSource.h"
#include "sdk/gui/dnd/DragAndDrop.h"
#include "sdk/gui/testing/ImageComparison.h"
#include "sdk/gui/testing/ManualRunLoop.h"
#include "sdk/gui/testing/OffscreenPlatformFrame.h"
#include "sdk/gui/uidesc/UIViewSwitchContainer.h"
#include "source/Controller/ControllerContext.h"
#include "source/Core/Prefs.h"
#include "source/DSP/NorvaDSP.h"
#include "source/GUI/Editor/NorvaEditor.h"
#include "source/GUI/Editor/NorvaUIDescription.h"
#include "source/GUI/Pages/FilterController.h"
#include "source/GUI/Views/FilterDisplay.h"
#include "source/GUI/Pages/GlobalController.h"
#include "source/GUI/Pages/LayoutParams.h"
#include "source/GUI/Pages/MidiProcessorTabs.h"
#include "source/GUI/Views/EnvelopeDisplay.h"
#include "source/GUI/Views/MidiActivityMeter.h"
#include "source/GUI/Views/MidiOutputDisplay.h"
#include "source/GUI/Views/NorvaViewCreators.h"
#include "source/GUI/Views/ScalarCurveDisplay.h"
#include "source/GUI/Views/VellControlBase.h"
#include "source/GUI/Views/BitmapTextParamDisp.h"
#include "sdk/gui/controls/CButtons.h"
#include "sdk/gui/controls/CParamDisplay.h"
#include "source/GUI/Views/VellSwitches.h"
#include "source/GUI/Views/VellVuMeter.h"
#include "source/Parameters/ParamIds.h"
#include "tests/Controller/ConnectedProcessor.h"
#include "tests/support/BinaryTempHome.h"
#include "tests/support/ScratchDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <tuple>
#include <vector>

using namespace vgui;
namespace fs = std::filesystem;

namespace main_page_templates_test {

// The editor with its pages on the test's clock.
class MainPageEditor : public NorvaEditor
{
public:
    MainPageEditor(NorvaController* controller, SharedPointer<NorvaUIDescription> description,
                   vgui::testing::ManualRunLoop& loop)
        : NorvaEditor(controller, std::move(description)), loop_(loop)
    {}
    bool openOffscreen() { return open(nullptr, PlatformType::kOffscreen, nullptr); }

protected:
    IRunLoopService* pageRunLoop() override { return &loop_; }

private:
    vgui::testing::ManualRunLoop& loop_;
};

// A host window that takes every size it is asked for.
class ResizingHostFrame : public vst3::ImplementsInterfaces<vst3::IPlugFrame>
{
public:
    vst3::tresult resizeView(vst3::IPlugView* view, vst3::ViewRect* newSize) override
    {
        return view->onSize(newSize);
    }
};

// Every view under a container, depth first.
void visitViews(CViewContainer* container, const std::function<void(CView*)>& visit)
{
    if (!container)
        return;
    for (uint32_t i = 0; i < container->getNbViews(); ++i) {
        CView* view = container->getView(i);
        visit(view);
        visitViews(view->asViewContainer(), visit);
    }
}

template <typename View>
std::vector<View*> viewsOf(CViewContainer* root)
{
    std::vector<View*> found;
    visitViews(root, [&found](CView* view) {
        if (auto* typed = dynamic_cast<View*>(view))
            found.push_back(typed);
    });
    return found;
}

CControl* controlTagged(CViewContainer* root, int32_t tag)
{
    CControl* found = nullptr;
    visitViews(root, [&found, tag](CView* view) {
        if (auto* control = dynamic_cast<CControl*>(view); control && !found && control->getTag() == tag)
            found = control;
    });
    return found;
}

constexpr vst3::ParamID kZoomID = 459000001;

// A control of one page (the pages' own tags repeat across pages).
CControl* pageControlTagged(CViewContainer* root, IControlListener* page, int32_t tag)
{
    CControl* found = nullptr;
    visitViews(root, [&found, page, tag](CView* view) {
        if (auto* control = dynamic_cast<CControl*>(view);
            control && !found && control->getTag() == tag && control->getListener() == page)
            found = control;
    });
    return found;
}

struct MainPageTemplatesTest : ::testing::Test
{
    static void SetUpTestSuite()
    {
        CFrame::registerPlatformFrameFactory(PlatformType::kOffscreen, [](IPlatformFrameCallback* cb,
                                                                          const CRect& size, void*,
                                                                          IPlatformFrameConfig*) {
            return SharedPointer<IPlatformFrame>(makeOwned<vgui::testing::OffscreenPlatformFrame>(cb, size));
        });
        registerNorvaViewCreators();
        processor = new ConnectedProcessor;
        skinFolder = new fs::path(testsupport::scratchDir("norva_main_page_skin_") / "Skins" / "Default");
        ASSERT_EQ(writeSkinArt(*skinFolder), "");
    }
    static void TearDownTestSuite()
    {
        delete processor;
        processor = nullptr;
        delete skinFolder;
        skinFolder = nullptr;
    }

    MainPageTemplatesTest()
    {
        presets = testsupport::scratchDir("norva_main_page_") /
                  ::testing::UnitTest::GetInstance()->current_test_info()->name();
        for (const char* sub : {"Multisamples", "Presets", "Samples", "Skins", "System", "Tables"})
            fs::create_directories(presets / sub);
        fs::copy(*skinFolder, presets / "Skins" / "Default", fs::copy_options::recursive);
        Prefs::instance().setStringPref(Prefs::Text::NorvaPresetsPath, presets.string() + "/");
        Prefs::instance().setStringPref(Prefs::Text::DefaultSkin, "");
        Prefs::instance().setBool(Prefs::Bool::EnableKeyboardShortcuts, true);
        for (const vst3::ParamID id :
             {layout::kPageID, layout::kShowAboutID, layout::kShowPresetBrowserID, layout::kMainAreaID,
              layout::kUpperPageID, layout::kLowerPageID, layout::kExpandedTopPanelID, layout::kFXExpandedID,
              layout::kMatrixExpandedID})
            setUI(id, 0);
        description = makeOwned<NorvaUIDescription>();
        EXPECT_TRUE(description->parse(writeNorvaDescription())) << description->getParseError();
        editor = vst3::IPtr<MainPageEditor>::adopt(new MainPageEditor(&controller(), description, loop));
        editor->setFrame(hostFrame.get());
        EXPECT_TRUE(editor->openOffscreen());
        tick();
        handler().calls.clear();
    }
    ~MainPageTemplatesTest() override
    {
        editor->close();
        editor->setFrame(nullptr);
        setUI(kZoomID, 1.);
        for (const vst3::ParamID id : {layout::kPageID, layout::kShowAboutID, layout::kUpperPageID,
                                       layout::kLowerPageID, layout::kMainAreaID})
            setUI(id, 0);
    }

    NorvaController& controller() { return processor->controller(); }
    testsupport::RecordingHandler& handler() { return *processor->fixture.handler.get(); }
    CViewContainer* root() { return editor->getFrame()->getView(0)->asViewContainer(); }
    void tick() { loop.advance(Animation::Animator::kTickIntervalMs * 2); }
    void setUI(vst3::ParamID id, double plain)
    {
        vst3::Parameter* parameter = controller().getParameterObject(id);
        ASSERT_NE(parameter, nullptr) << id;
        controller().setParamNormalized(id, parameter->toNormalized(plain));
    }
    int32_t ui(vst3::ParamID id) { return static_cast<int32_t>(std::lround(processor->plain(id))); }
    // A press at one point, moves to another and the release there.
    void drag(const CPoint& from, const CPoint& to)
    {
        MouseDownEvent down;
        down.mousePosition = from;
        down.buttonState = MouseEventButtonState(MouseButton::Left);
        editor->getFrame()->platformOnEvent(down);
        for (int step = 1; step <= 4; ++step) {
            MouseMoveEvent move;
            move.mousePosition =
                CPoint(from.x + (to.x - from.x) * step / 4., from.y + (to.y - from.y) * step / 4.);
            move.buttonState = down.buttonState;
            editor->getFrame()->platformOnEvent(move);
            if (step == 2)
                halfway();
        }
        MouseUpEvent up;
        up.mousePosition = to;
        up.buttonState = down.buttonState;
        editor->getFrame()->platformOnEvent(up);
        tick();
    }
    std::function<void()> halfway = [] {};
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
        tick();
    }
    // The centre of a view in the frame.
    static CPoint centreInFrame(CView* view)
    {
        CRect r = view->getViewSize();
        CPoint centre = r.getCenter();
        if (auto* parent = view->getParentView())
            parent->localToFrame(centre);
        return centre;
    }
    void altKey(char32_t character)
    {
        for (const EventType type : {EventType::KeyDown, EventType::KeyUp}) {
            KeyboardEvent event(type);
            event.character = character;
            event.modifiers.add(ModifierKey::Alt);
            editor->getFrame()->platformOnEvent(event);
        }
        tick();
    }
    size_t count(const char* what, vst3::ParamID id) const
    {
        size_t n = 0;
        for (const auto& call : processor->fixture.handler.get()->calls)
            n += call.what == what && call.id == id;
        return n;
    }
    GlobalController* global()
    {
        return dynamic_cast<GlobalController*>(editor->findOrMakeSubController("GlobalController"));
    }

    static inline ConnectedProcessor* processor = nullptr;
    static inline fs::path* skinFolder = nullptr;
    fs::path presets;
    vgui::testing::ManualRunLoop loop;
    SharedPointer<NorvaUIDescription> description;
    vst3::IPtr<ResizingHostFrame> hostFrame = vst3::IPtr<ResizingHostFrame>::adopt(new ResizingHostFrame);
    vst3::IPtr<MainPageEditor> editor;
};

constexpr int32_t kUpperPageTag = 462000000;
constexpr int32_t kMonoTag = 10;
constexpr int32_t kPolyCountTag = 21;

TEST_F(MainPageTemplatesTest, TheEditorOpensOnTheSynthPageWithItsPagesAttached)
{
    ASSERT_EQ(editor->getFrame()->getViewSize().getSize(), CPoint(1190, 740));
    // The header's upper page selector, seven cells for the seven values, is the main page's.
    auto* selector = dynamic_cast<GridSwitch*>(controlTagged(root(), kUpperPageTag));
    ASSERT_NE(selector, nullptr);
    EXPECT_TRUE(selector->isVisible());
    EXPECT_EQ(selector->getGridSize(), CPoint(7, 1));
    // The master meters are the page's; the scalar curve and the two activity meters have theirs.
    GlobalController* page = global();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->getMeters().size(), 2u) << "the master pair on the oscillator page";
    EXPECT_EQ(viewsOf<ScalarCurveDisplay>(root()).size(), 1u);
    const auto activity = viewsOf<MidiActivityMeter>(root());
    ASSERT_EQ(activity.size(), 2u);
    for (const char* name : {"ClipPlayerTabController", "ArpTabController"}) {
        auto* tab = dynamic_cast<MidiProcessorTabController*>(editor->findOrMakeSubController(name));
        ASSERT_NE(tab, nullptr) << name;
        EXPECT_NE(tab->getActivityMeter(), nullptr) << name;
    }
    // The voice text is written at the first ticks: nothing sounds, poly 8 of the default voices.
    EXPECT_EQ(page->getVoiceText().substr(0, 6), "  0  /");
    // The keyboard strip, the voicing box and the source page (the envelope page for envelope 1)
    // are built with the synth page.
    EXPECT_NE(pageControlTagged(root(), global(), kPolyCountTag), nullptr);
    EXPECT_NE(controlTagged(root(), static_cast<int32_t>(GlobalController::kVoiceCountDisplayID)), nullptr);
}

TEST_F(MainPageTemplatesTest, TheSelectorsFilterCellShowsTheVoiceFilterPageWhoseControlsReachTheSound)
{
    auto* selector = dynamic_cast<GridSwitch*>(controlTagged(root(), kUpperPageTag));
    ASSERT_NE(selector, nullptr);
    // The sixth cell, after GLOBAL.
    CRect cells = selector->getViewSize();
    CPoint filterCell(cells.left + cells.getWidth() * 5.5 / 7., cells.getCenter().y);
    selector->getParentView()->localToFrame(filterCell);
    click(filterCell);
    ASSERT_EQ(ui(layout::kUpperPageID), GlobalController::kFilterUpperPage);
    auto* page = dynamic_cast<FilterController*>(editor->findOrMakeSubController("FilterController"));
    ASSERT_NE(page, nullptr);
    ASSERT_NE(page->getDisplay(), nullptr) << "the response display is on the page";
    EXPECT_TRUE(page->getDisplay()->isVisible());

    // Each filter the selector picks: the type's rocker and the knobs reach that filter's
    // parameters in the processor.
    // The cutoff starts open, the others at their minimum: each is dragged away from where it is.
    struct Knob
    {
        int32_t index;
        const char* name;
        double up;
    };
    const Knob knobs[] = {{3, "cutoff", -1.}, {4, "resonance", 1.}, {5, "drive", 1.}};
    // The processor outlives the test: the edited values go back afterwards, for the pages the
    // later tests draw.
    std::vector<std::pair<vst3::ParamID, double>> edited;
    for (const int32_t filter : {0, 1})
        for (const int32_t index : {2, 3, 4, 5})
            edited.emplace_back(makeParamID("VoiceFilter", filter, index),
                                processor->plain(makeParamID("VoiceFilter", filter, index)));
    edited.emplace_back(FilterController::kUIParamSelectedFilter, 0.);
    for (const int32_t filter : {0, 1}) {
        SCOPED_TRACE(::testing::Message() << "filter " << filter + 1);
        CControl* half = pageControlTagged(root(), page, FilterController::kUIParamSelectedFilter);
        ASSERT_NE(half, nullptr);
        CRect halves = half->getViewSize();
        CPoint halfCentre(halves.left + halves.getWidth() * (filter + 0.5) / 2., halves.getCenter().y);
        half->getParentView()->localToFrame(halfCentre);
        click(halfCentre);
        ASSERT_EQ(ui(FilterController::kUIParamSelectedFilter), filter);

        const vst3::ParamID typeID = makeParamID("VoiceFilter", filter, 2);
        const double typeBefore = processor->plain(typeID);
        CControl* rocker = pageControlTagged(root(), page, FilterController::kUIParamRockerSwitch);
        ASSERT_NE(rocker, nullptr);
        CRect r = rocker->getViewSize();
        CPoint right(r.right - 4, r.getCenter().y);
        rocker->getParentView()->localToFrame(right);
        click(right);
        EXPECT_EQ(processor->plain(typeID), typeBefore + 1) << "the next filter type";

        for (const Knob& knob : knobs) {
            const vst3::ParamID id = makeParamID("VoiceFilter", filter, knob.index);
            CControl* control = nullptr;
            visitViews(root(), [&](CView* view) {
                auto* found = dynamic_cast<CKnobBase*>(view);
                if (found && !control && found->getTag() == knob.index && found->getListener() == page)
                    control = found;
            });
            ASSERT_NE(control, nullptr) << knob.name;
            const double before = processor->plain(id);
            const CPoint centre = centreInFrame(control);
            drag(centre, CPoint(centre.x, centre.y - 40 * knob.up));
            EXPECT_GT((processor->plain(id) - before) * knob.up, 0.) << knob.name << " dragged";
        }
    }
    for (const auto& [id, plain] : edited)
        setUI(id, plain);
    setUI(layout::kUpperPageID, 0);
    tick();
}

TEST_F(MainPageTemplatesTest, SwitchesFollowTheirParametersAndTheShortcuts)
{
    const auto meters = [this] { return viewsOf<VellVuMeter>(root()).size(); };
    EXPECT_EQ(meters(), 2u);
    // Alt+2: the routing page with its oscillator, filter, bus and direct meters.
    altKey(U'2');
    EXPECT_EQ(ui(layout::kUpperPageID), 1);
    EXPECT_EQ(meters(), 2u + 14u + 6u);
    EXPECT_EQ(global()->getMeters().size(), 22u);
    EXPECT_EQ(processor->dsp->meterFlags(), 3);
    // Alt+9: the clip player's page with the compact bar (its own selector leads back).
    altKey(U'9');
    EXPECT_EQ(ui(layout::kPageID), 2);
    EXPECT_EQ(meters(), 0u);
    EXPECT_EQ(viewsOf<GridSwitch>(root()).size(), 1u) << "the compact bar's selector";
    altKey(U'9');
    EXPECT_EQ(ui(layout::kPageID), 0);
    EXPECT_EQ(ui(layout::kUpperPageID), 1) << "the last upper page comes back";
    // The lower page: the small arpeggiator replaces the modulation sources and their curve; its
    // MIDI-out box shows the notes going out, and a click on it changes their scroll speed.
    setUI(layout::kLowerPageID, 1);
    tick();
    EXPECT_EQ(viewsOf<ScalarCurveDisplay>(root()).size(), 0u);
    const auto outputs = viewsOf<MidiOutputDisplay>(root());
    ASSERT_EQ(outputs.size(), 1u);
    EXPECT_EQ(outputs[0]->getData(), &controller().getMidiOutputDisplayData());
    const int32_t speed = ui(GlobalController::kScrollSpeedID);
    click(centreInFrame(outputs[0]) - CPoint(0, 10));
    EXPECT_EQ(ui(GlobalController::kScrollSpeedID), (speed + 1) % 3);
    setUI(layout::kLowerPageID, 0);
    tick();
    EXPECT_EQ(viewsOf<ScalarCurveDisplay>(root()).size(), 1u);
    // The about page replaces the whole editor; a click anywhere closes it on release.
    setUI(layout::kShowAboutID, 1);
    tick();
    EXPECT_EQ(controlTagged(root(), kUpperPageTag), nullptr);
    click(CPoint(600, 400));
    EXPECT_EQ(ui(layout::kShowAboutID), 0);
    EXPECT_NE(controlTagged(root(), kUpperPageTag), nullptr);
    EXPECT_EQ(handler().count("perform"), 0u) << "switching pages makes no host edits";
}

TEST_F(MainPageTemplatesTest, TheWavetableEditorOpensAgainAfterItWasLeft)
{
    // Each opening builds the page's process menus anew; those of an earlier opening are gone by
    // then and nothing may still reach them.
    for (int opening = 0; opening < 3; ++opening) {
        setUI(layout::kPageID, 1);
        tick();
        ASSERT_EQ(ui(layout::kPageID), 1) << "opening " << opening;
        setUI(layout::kPageID, 0);
        tick();
    }
    EXPECT_NE(controlTagged(root(), kUpperPageTag), nullptr);
}

TEST_F(MainPageTemplatesTest, ControlsEditTheirParametersAndOnlyModuleParametersReachTheHost)
{
    // A click on the selector's fourth cell shows the matrix page; the expand button appears and
    // expands it into the main area.
    auto* selector = controlTagged(root(), kUpperPageTag);
    ASSERT_NE(selector, nullptr);
    const CRect cells = selector->getViewSize();
    CPoint fourth(cells.left + cells.getWidth() * 3.5 / 7., cells.top + cells.getHeight() / 2.);
    selector->getParentView()->localToFrame(fourth);
    click(fourth);
    EXPECT_EQ(ui(layout::kUpperPageID), 3);
    auto* expand = controlTagged(root(), static_cast<int32_t>(layout::kExpandedTopPanelID));
    ASSERT_NE(expand, nullptr);
    EXPECT_TRUE(expand->isVisible());
    click(centreInFrame(expand));
    EXPECT_EQ(ui(layout::kExpandedTopPanelID), 1);
    EXPECT_EQ(ui(layout::kMainAreaID), 2);
    EXPECT_EQ(ui(layout::kMatrixExpandedID), 1);
    click(centreInFrame(controlTagged(root(), static_cast<int32_t>(layout::kExpandedTopPanelID))));
    EXPECT_EQ(ui(layout::kMainAreaID), 0);
    EXPECT_EQ(handler().count("perform"), 0u) << "editor parameters make no host edits";

    // The mono switch is a host parameter: one gesture; the poly count is covered while it is on.
    auto* mono = pageControlTagged(root(), global(), kMonoTag);
    ASSERT_NE(mono, nullptr);
    const vst3::ParamID monoId = global()->getParamIdForTag(kMonoTag);
    click(centreInFrame(mono));
    EXPECT_EQ(count("begin", monoId), 1u);
    EXPECT_EQ(count("perform", monoId), 1u);
    EXPECT_EQ(count("end", monoId), 1u);
    EXPECT_FALSE(pageControlTagged(root(), global(), kPolyCountTag)->getMouseEnabled());
    click(centreInFrame(mono));
    EXPECT_TRUE(pageControlTagged(root(), global(), kPolyCountTag)->getMouseEnabled());

    // The poly count's lock locks the parameter, as an editor parameter.
    const vst3::ParamID polyId = global()->getParamIdForTag(kPolyCountTag);
    ASSERT_FALSE(controller().isParamLocked(polyId));
    auto* lock = pageControlTagged(root(), global(), static_cast<int32_t>(GlobalController::kLockPolyID));
    ASSERT_NE(lock, nullptr);
    click(centreInFrame(lock));
    EXPECT_TRUE(controller().isParamLocked(polyId));
    click(centreInFrame(lock));
    EXPECT_FALSE(controller().isParamLocked(polyId));
    EXPECT_EQ(count("perform", polyId), 0u);

    // The clip player's tab opens its page, whose compact bar's tab lights; it closes it again.
    auto* clipTab = controlTagged(root(), 408000003);
    ASSERT_NE(clipTab, nullptr);
    click(centreInFrame(clipTab));
    EXPECT_EQ(ui(layout::kPageID), 2);
    clipTab = controlTagged(root(), 408000003);
    ASSERT_NE(clipTab, nullptr);
    EXPECT_EQ(clipTab->getValue(), 1.f);
    click(centreInFrame(clipTab));
    EXPECT_EQ(ui(layout::kPageID), 0);

    // The arpeggiator's tab shows the small arpeggiator and lights.
    auto* arpTab = controlTagged(root(), 400000001);
    ASSERT_NE(arpTab, nullptr);
    click(centreInFrame(arpTab));
    EXPECT_EQ(ui(layout::kLowerPageID), 1);
    EXPECT_EQ(controlTagged(root(), 400000001)->getValue(), 1.f);
}

TEST_F(MainPageTemplatesTest, TheKeyboardStripsPlayingControlsEditTheirParameters)
{
    constexpr vst3::ParamID kSwingID = 14;
    constexpr vst3::ParamID kSwingDivID = 15;
    constexpr vst3::ParamID kPortamentoID = 3;
    constexpr vst3::ParamID kModWheelID = 8;
    constexpr vst3::ParamID kPitchBendProxyID = 516000001;
    constexpr vst3::ParamID kShowSwingInPianoRollID = 459000008;
    // To the upper right of a knob's centre: a turn up in either knob mode.
    const CPoint kKnobTurn(14, -14);
    const auto knobOf = [this](vst3::ParamID id) { return pageControlTagged(root(), global(), int32_t(id)); };
    auto* division = knobOf(kSwingDivID);
    ASSERT_NE(division, nullptr);
    EXPECT_FALSE(division->isVisible()) << "no swing, no division to choose";

    // Swing: one host gesture; while it is dragged the piano roll shows the swing.
    auto* swing = knobOf(kSwingID);
    ASSERT_NE(swing, nullptr);
    int32_t swingShownWhileDragging = -1;
    halfway = [&] { swingShownWhileDragging = ui(kShowSwingInPianoRollID); };
    const CPoint swingCentre = centreInFrame(swing);
    drag(swingCentre, swingCentre + kKnobTurn);
    EXPECT_EQ(swingShownWhileDragging, 1);
    EXPECT_EQ(ui(kShowSwingInPianoRollID), 0);
    EXPECT_EQ(count("begin", kSwingID), 1u);
    EXPECT_GE(count("perform", kSwingID), 1u);
    EXPECT_EQ(count("end", kSwingID), 1u);
    EXPECT_TRUE(division->isVisible()) << "swing off the middle";

    // Portamento and the mod wheel (through its proxy) follow a drag.
    for (const vst3::ParamID id : {kPortamentoID, vst3::ParamID(kModWheelProxyParamID)}) {
        auto* control = knobOf(id);
        ASSERT_NE(control, nullptr) << id;
        const CPoint centre = centreInFrame(control);
        drag(centre, centre + kKnobTurn);
        EXPECT_GT(control->getValue(), 0.f) << id;
    }
    EXPECT_GT(controller().getParamNormalized(kModWheelID), 0.) << "the proxy moves the mod wheel";

    // The pitch bend goes back to the middle when let go.
    auto* bend = knobOf(kPitchBendProxyID);
    ASSERT_NE(bend, nullptr);
    float bentWhileHeld = 0.5f;
    halfway = [&] { bentWhileHeld = bend->getValue(); };
    const CPoint bendCentre = centreInFrame(bend);
    drag(bendCentre, bendCentre + kKnobTurn);
    EXPECT_GT(bentWhileHeld, 0.5f);
    EXPECT_FLOAT_EQ(bend->getValue(), 0.5f);

    for (const vst3::ParamID id : {kSwingID, kPortamentoID, kModWheelID})
        controller().setParamNormalized(
            id, controller().getParameterObject(id)->getInfo().defaultNormalizedValue);
}

TEST_F(MainPageTemplatesTest, ASourceDraggedOverTheFrameShowsItsPage)
{
    // Envelope 3 dragged over the upper page, outside the strip of envelope tabs: its envelope
    // page shows, so the drag can go on to a control of it.
    constexpr int32_t kEnv3Source = 4;
    constexpr vst3::ParamID kSelectedEnvID = 445000000;
    setUI(kSelectedEnvID, 0);
    const auto bytes = ModSourceDragInfo::encode(kEnv3Source);
    auto drag =
        makeOwned<CDropSource>(bytes.data(), static_cast<uint32_t>(bytes.size()), IDataPackage::kBinary);
    SharedPointer<IDropTarget> target = root()->getDropTarget();
    ASSERT_TRUE(target);
    DragEventData inside{drag, CPoint(40, 380), {}};
    target->onDragEnter(inside);
    target->onDragMove(inside);
    EXPECT_EQ(ui(kSelectedEnvID), 0) << "over the envelope tabs";
    DragEventData outside{drag, CPoint(600, 200), {}};
    target->onDragMove(outside);
    EXPECT_EQ(ui(kSelectedEnvID), 2);
    target->onDragLeave(outside);
    setUI(kSelectedEnvID, 0);
}

TEST_F(MainPageTemplatesTest, TheSynthPageAsTheEditorDrawsIt)
{
    // The oscillator page over the envelope page, then the routing page with the small
    // arpeggiator, its MIDI output box and the voicing box, then the settings page and the voice
    // filter page.
    std::vector<vgui::testing::RgbaImage> images;
    const auto frameImage = [this] {
        auto* platform =
            static_cast<vgui::testing::OffscreenPlatformFrame*>(editor->getFrame()->getPlatformFrame());
        return vgui::testing::readImage(*platform->render());
    };
    images.push_back(frameImage());
    setUI(layout::kUpperPageID, 1);
    setUI(layout::kLowerPageID, 1);
    tick();
    images.push_back(frameImage());
    setUI(layout::kLowerPageID, 0);
    setUI(layout::kUpperPageID, 4);
    tick();
    images.push_back(frameImage());
    setUI(layout::kUpperPageID, GlobalController::kFilterUpperPage);
    tick();
    images.push_back(frameImage());
    vgui::testing::ImageTolerance tolerance;
    tolerance.maxShareOverThreshold = 0.01;  // text edges may move with the font version
    const char* goldens[] = {"norva-main-synth-page", "norva-main-routing-arp", "norva-main-global-page",
                             "norva-main-filter-page"};
    for (size_t i = 0; i < images.size(); ++i) {
        ASSERT_EQ(images[i].width, 1190);
        ASSERT_EQ(images[i].height, 740);
        EXPECT_EQ(vgui::testing::compareWithGolden(goldens[i], images[i], tolerance), "") << goldens[i];
    }
    // The first LFO's page in place of the first envelope's.
    constexpr vst3::ParamID kSelectedModSourceID = 445000003;
    constexpr int32_t kFirstLFOSource = 6;
    const auto lfoPage = [&] {
        setUI(kSelectedModSourceID, kFirstLFOSource);
        tick();
        const auto image = frameImage();
        setUI(kSelectedModSourceID, 0);
        return image;
    };
    setUI(layout::kUpperPageID, 0);
    EXPECT_EQ(vgui::testing::compareWithGolden("norva-main-lfo-page", lfoPage(), tolerance), "");
    // At 200 % the same pages are drawn at twice the pixels, the skin's art at its 2x scale.
    setUI(kZoomID, 2.);
    tick();
    const auto zoomed = frameImage();
    ASSERT_EQ(zoomed.width, 2380);
    ASSERT_EQ(zoomed.height, 1480);
    EXPECT_EQ(vgui::testing::compareWithGolden("norva-main-synth-page-200", zoomed, tolerance), "");
    EXPECT_EQ(vgui::testing::compareWithGolden("norva-main-lfo-page-200", lfoPage(), tolerance), "");
    setUI(layout::kUpperPageID, 1);
    setUI(layout::kLowerPageID, 1);
    tick();
    EXPECT_EQ(vgui::testing::compareWithGolden("norva-main-routing-arp-200", frameImage(), tolerance), "");
    setUI(layout::kLowerPageID, 0);
    setUI(layout::kUpperPageID, GlobalController::kFilterUpperPage);
    tick();
    EXPECT_EQ(vgui::testing::compareWithGolden("norva-main-filter-page-200", frameImage(), tolerance), "");
}

TEST_F(MainPageTemplatesTest, TheEnvelopeGraphAndTheMacroKnobsWearTheSkin)
{
    // The envelope graph fills its place left of the panel's knobs and draws in the description's
    // colours: no opaque white anywhere in it (a colour the description leaves out draws white),
    // the selected envelope outlined in the accent.
    const auto displays = viewsOf<EnvelopeDisplay>(root());
    ASSERT_EQ(displays.size(), 1u);
    EnvelopeDisplay* display = displays.front();
    CRect area = display->getViewSize();
    CPoint leftTop = area.getTopLeft();
    display->getParentView()->localToFrame(leftTop);
    area.moveTo(leftTop);
    EXPECT_GE(area.getWidth(), 360.);
    auto* platform =
        static_cast<vgui::testing::OffscreenPlatformFrame*>(editor->getFrame()->getPlatformFrame());
    const vgui::testing::RgbaImage page = vgui::testing::readImage(*platform->render());
    int whitePixels = 0;
    int accentPixels = 0;
    for (int y = int(area.top) + 1; y < int(area.bottom) - 1; ++y)
        for (int x = int(area.left) + 1; x < int(area.right) - 1; ++x) {
            const CColor c = page.at(x, y);
            whitePixels += c.red > 240 && c.green > 240 && c.blue > 240;
            accentPixels += c.red > 200 && c.green > 130 && c.green < 200 && c.blue < 90;
        }
    EXPECT_EQ(whitePixels, 0);
    EXPECT_GT(accentPixels, 50);

    // The eight macro knobs are drawn from the skin's knob art, not as bare pointers.
    for (int32_t macro = 0; macro < 8; ++macro) {
        CControl* knob = controlTagged(root(), 7000000 + 1000 * macro);
        ASSERT_NE(knob, nullptr) << macro;
        EXPECT_NE(knob->getDrawBackground(), nullptr) << macro;
    }
}

// The product's render program draws "NorvaGUI" from the built description without pages: each
// switch shows its first template (the synth page over the oscillator and envelope pages).
TEST(MainPageRenderProgram, DrawsTheEditorAtOneAndTwiceTheSizeAsTheGoldenImagesShow)
{
    const char* tool = std::getenv("NORVA_RENDER_TOOL");
    const char* build = std::getenv("NORVA_BUILD_DIR");
    ASSERT_TRUE(tool && build);
    const fs::path folder = testsupport::scratchDir("norva_main_page_render_");
    vgui::testing::ImageTolerance tolerance;
    tolerance.maxShareOverThreshold = 0.01;  // text edges may move with the font version
    for (const auto& [zoom, size, golden] : {std::tuple{"1", CPoint(1190, 740), "norva-gui-render"},
                                             std::tuple{"2", CPoint(2380, 1480), "norva-gui-render-200"}}) {
        const fs::path png = folder / (std::string(golden) + ".png");
        const std::string command = "'" + std::string(tool) + "' '" + build +
                                    "/resources/norva2.uidesc' NorvaGUI '" + png.string() + "' " + zoom;
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        const auto image = vgui::testing::readPNGFile(png.string());
        ASSERT_TRUE(image);
        EXPECT_EQ(CPoint(image->width, image->height), size);
        EXPECT_EQ(vgui::testing::compareWithGolden(golden, *image, tolerance), "") << golden;
    }
}

// A view's rectangle in the frame, and whether it and every container above it are shown.
CRect frameRectOf(CView* view)
{
    CRect r = view->getViewSize();
    CPoint origin = r.getTopLeft();
    if (auto* parent = view->getParentView())
        parent->localToFrame(origin);
    return r.moveTo(origin);
}

bool isShown(CView* view)
{
    for (CView* v = view; v; v = v->getParentView())
        if (!v->isVisible())
            return false;
    return true;
}

// The shown captions (text labels with text) of the editor.
std::vector<CTextLabel*> shownCaptions(CViewContainer* root)
{
    std::vector<CTextLabel*> found;
    for (CTextLabel* label : viewsOf<CTextLabel>(root))
        if (isShown(label) && !label->getText().empty())
            found.push_back(label);
    return found;
}

// The caption that names a control from just below it: across the control's middle, its top
// within the control's lower half or a few pixels under it.
CTextLabel* captionUnder(const std::vector<CTextLabel*>& captions, CView* control)
{
    const CRect box = frameRectOf(control);
    for (CTextLabel* label : captions) {
        const CRect at = frameRectOf(label);
        if (at.left <= box.getCenter().x && at.right >= box.getCenter().x && at.top >= box.getCenter().y &&
            at.top <= box.bottom + 6.)
            return label;
    }
    return nullptr;
}

// The shown control under a caption: across the caption's middle, its top at most a few pixels
// below the caption's bottom.
CControl* controlUnder(CViewContainer* root, CTextLabel* caption)
{
    const CRect at = frameRectOf(caption);
    CControl* found = nullptr;
    visitViews(root, [&](CView* view) {
        auto* control = dynamic_cast<CControl*>(view);
        if (!control || found || control == caption || dynamic_cast<CTextLabel*>(view) || !isShown(view))
            return;
        const CRect box = frameRectOf(control);
        if (box.left <= at.getCenter().x && box.right >= at.getCenter().x && box.top >= at.top &&
            box.top <= at.bottom + 6.)
            found = control;
    });
    return found;
}

TEST_F(MainPageTemplatesTest, TheFilterPageFillsTheUpperAreaWithEveryKnobAndSwitchNamedUnderIt)
{
    setUI(layout::kUpperPageID, GlobalController::kFilterUpperPage);
    tick();
    auto* page = dynamic_cast<FilterController*>(editor->findOrMakeSubController("FilterController"));
    ASSERT_NE(page, nullptr);
    ASSERT_NE(page->getDisplay(), nullptr);
    const CRect display = frameRectOf(page->getDisplay());
    EXPECT_GE(display.getWidth(), 700.) << "the response display stays small";
    EXPECT_GE(display.getHeight(), 200.);

    // Every knob and switch of the page carries its name under it, in a caption that draws no box.
    const std::vector<CTextLabel*> captions = shownCaptions(root());
    const std::map<int32_t, std::string> names = {{1, "MIX"},
                                                  {3, "FREQ"},
                                                  {4, "RES"},
                                                  {5, "DRIVE"},
                                                  {6, "VAR"},
                                                  {7, "STEREO"},
                                                  {FilterController::kUIParamMixOrGain, "GAIN"},
                                                  {2000000, "ON"},
                                                  {2001000, "ON"}};
    size_t named = 0;
    visitViews(root(), [&](CView* view) {
        auto* control = dynamic_cast<CControl*>(view);
        const bool knobOrSwitch = dynamic_cast<CKnobBase*>(view) || dynamic_cast<COnOffButton*>(view);
        if (!control || !knobOrSwitch || control->getListener() != page || !isShown(view))
            return;
        SCOPED_TRACE(::testing::Message() << "tag " << control->getTag());
        const auto name = names.find(control->getTag());
        ASSERT_NE(name, names.end()) << "a knob or switch the page did not have";
        CTextLabel* caption = captionUnder(captions, control);
        ASSERT_NE(caption, nullptr) << "no caption under " << name->second;
        EXPECT_EQ(caption->getText(), name->second);
        EXPECT_FALSE(frameRectOf(caption).rectOverlap(display)) << "a caption over the display";
        ++named;
    });
    EXPECT_EQ(named, names.size());
    CViewContainer* pageView = page->getDisplay()->getParentView()->asViewContainer();
    for (CTextLabel* caption : captions) {
        if (caption->getParentView() == pageView) {
            EXPECT_TRUE(caption->getFrameColor().alpha == 0 || (caption->getStyle() & kNoFrame))
                << caption->getText() << " is drawn in a box";
        }
    }
    // The Var knob's meaning for the type is a label under its name, not a framed box.
    const auto meanings = viewsOf<BitmapTextParamDisp>(pageView);
    ASSERT_EQ(meanings.size(), 1u);
    EXPECT_EQ(meanings[0]->getFrameColor().alpha, 0);
    EXPECT_EQ(meanings[0]->getBackColor().alpha, 0);
    setUI(layout::kUpperPageID, 0);
    tick();
}

TEST_F(MainPageTemplatesTest, TheVoicingSwitchesAndTheLFOGridBoxesStandUnderTheirCaptions)
{
    // The voicing box's three switches: the poly count's lock, mono and legato.
    const std::vector<CTextLabel*> captions = shownCaptions(root());
    const auto controlCaptioned = [&](const std::string& text) -> CControl* {
        for (CTextLabel* caption : captions)
            if (caption->getText() == text)
                return controlUnder(root(), caption);
        return nullptr;
    };
    // The envelope page's switches: fit the graph, beat sync, legato.
    for (const char* text : {"LOCK", "MONO", "LEGATO", "FIT", "BPM"}) {
        CControl* control = controlCaptioned(text);
        ASSERT_NE(control, nullptr) << text;
        EXPECT_NE(dynamic_cast<COnOffButton*>(control), nullptr) << text;
    }
    // The first LFO's grid boxes.
    constexpr vst3::ParamID kSelectedModSourceID = 445000003;
    setUI(kSelectedModSourceID, 6);
    tick();
    const std::vector<CTextLabel*> lfoCaptions = shownCaptions(root());
    for (const char* text : {"GRID X", "GRID Y"}) {
        CControl* box = nullptr;
        for (CTextLabel* caption : lfoCaptions) {
            if (caption->getText() == text)
                box = controlUnder(root(), caption);
        }
        ASSERT_NE(box, nullptr) << text;
        EXPECT_EQ(dynamic_cast<CKnobBase*>(box), nullptr) << text << " names a knob";
    }
    setUI(kSelectedModSourceID, 0);
    tick();
}

}  // namespace main_page_templates_test
