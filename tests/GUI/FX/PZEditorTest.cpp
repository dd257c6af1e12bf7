// The floating pole-zero editor built from the product's own description on a controller
// connected to a processor: opening on the voice and effect filters, the processor's answers,
// graph, gain, menu and preset edits as undo steps that reach the processor, the response curve
// against the filter's own processing, the graph's drawing, hit test, drags and text entry, and
// the panel's drag.
#include "resources/uidesc/NorvaDescription.h"
#include "tests/GUI/PanelImages.h"
#include "sdk/gui/controls/CTextEdit.h"
#include "sdk/gui/events/Events.h"
#include "sdk/gui/testing/FrameHarness.h"
#include "sdk/gui/testing/ImageComparison.h"
#include "sdk/gui/testing/RecordingDrawContext.h"
#include "sdk/gui/uidesc/UIDescription.h"
#include "sdk/gui/views/CViewContainer.h"
#include "source/Controller/ControllerContext.h"
#include "source/Core/Messages/MessageIds.h"
#include "source/Core/Messages/VstMessage.h"
#include "source/Core/Prefs.h"
#include "source/Core/State/TypedFileWriter.h"
#include "source/Core/UndoManager.h"
#include "source/DSP/Effects/FXType.h"
#include "source/DSP/Filters/VellFilter.h"
#include "source/DSP/Filters/VellFilterPZ.h"
#include "source/DSP/NorvaDSP.h"
#include "source/GUI/FX/PZEditorController.h"
#include "source/GUI/Views/FloatingPanelDrag.h"
#include "source/GUI/Views/PZEditorGraph.h"
#include "source/GUI/Views/VellOptionMenu.h"
#include "source/GUI/Views/VellTextLabel.h"
#include "tests/GUI/PageAnswerForwarder.h"
#include "tests/GUI/PageFixture.h"
#include "tests/support/BinaryTempHome.h"
#include "tests/support/ContainerTools.h"
#include "tests/support/ScratchDir.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <complex>
#include <cstring>
#include <fstream>
#include <limits>
#include <numbers>
#include <random>

namespace pz_editor_test {

using namespace vgui;

// The size the harness opens its frame at. The panel drag test derives its right and bottom limits
// from these two, 1190 - 50 = 1140 and 740 - 30 = 710, so a new size moves the rectangles it
// expects.
constexpr CCoord kFrameWidth = 1190.;
constexpr CCoord kFrameHeight = 740.;
// The open button of the voice filters' editor: 1 shows the panel, 0 hides it. Which filter it
// edits comes from kVoiceSelectedFilter.
constexpr vst3::ParamID kVoiceOpen = PZEditorController::kVoiceOpenParam;

// Serialises a set so that two sets can be compared byte for byte, with gtest printing the bytes
// when they differ.
std::vector<uint8_t> bytesOf(const VellFilterPZData& set)
{
    std::vector<uint8_t> bytes(sizeof(VellFilterPZData));
    set.toBytes(bytes.data());
    return bytes;
}

// Each test builds its own frame, description and panel, but the processor and controller behind
// them are shared by the suite. An edit travels from the page to the processor as a message; the
// answers come back on poll() and reach the page through the forwarder. What a test leaves in the
// shared part lasts into the next one unless the constructor or destructor puts it back.
struct PZEditorTest : ::testing::Test
{
    // Made once for the suite, since the fixture binds a reference to it. gtest runs this before
    // it constructs the first fixture, so *shared is valid there.
    static void SetUpTestSuite() { shared = new ConnectedProcessor; }
    static void TearDownTestSuite()
    {
        delete shared;
        shared = nullptr;
    }

    // Creates the panel from the description. page is a by-product: createView asks the editor for
    // a controller by name, and the factory below keeps the pointer it makes. That is why page can
    // be handed to the forwarder only after createView.
    PZEditorTest()
    {
        registerNorvaViewCreators();
        // The processor outlives the test, so undo steps, the selected set, the selected filter
        // and the sets themselves are put back here before any panel exists.
        undo().clear();
        setPlain(PZEditorController::kUIParamABCD, 0);
        setPlain(PZEditorController::kVoiceSelectedFilter, 0);
        // Two voice filters with four sets each, A to D. The defaults are written straight into
        // the processor's filters, so no editing step is recorded for them.
        for (int32_t filter = 0; filter < 2; ++filter)
            for (int32_t k = 0; k < 4; ++k)
                processor.dsp->voiceFilter(filter).setPZData(k, getDefaultPZData());
        // Registered before the page exists; the page is filled in at the end of the constructor.
        processor.controller().addEditor(&forwarder);
        // The skin's art, so that the panel's knob and set buttons draw as the editor shows them.
        description.setBitmapCreator(panel_images::skinArtBitmap);
        EXPECT_TRUE(description.parse(writeNorvaDescription()));
        // The factory answers for one controller name and gives null for others. page and root are
        // borrowed pointers: they count as valid only while the view is in the frame, and a test
        // that removes the view must null them.
        editor =
            std::make_unique<page_test::EditorController>([this](std::string_view name, IController* parent) {
                IController* made = nullptr;
                if (name == "PZEditorController")
                    made = page = new PZEditorController(parent, &processor.controller(), &description,
                                                         &harness.runLoop());
                return made;
            });
        auto* view = description.createView("PZEditorOverlay", editor.get());
        EXPECT_NE(view, nullptr) << description.getCreateError();
        root = view ? view->asViewContainer() : nullptr;
        if (root)
            harness.add(root);
        forwarder.page = page;
    }
    // The forwarder lets go of the page first, so that nothing is passed on to it while the view
    // goes. root is null when the test has removed the view itself, which keeps it from being
    // removed twice. The forwarder is unregistered here because it is a member and dies right
    // after this body.
    ~PZEditorTest() override
    {
        forwarder.page = nullptr;
        if (root)
            harness.frame().removeView(root, true);
        processor.controller().removeEditor(&forwarder);
        undo().clear();
    }

    UndoManager& undo() { return processor.controller().getUndoManager(); }
    // Takes a plain value and converts it with the parameter's own scale. A failed ASSERT leaves
    // only this helper, not the test that called it, so an unknown id is reported with its number
    // and the test goes on.
    void setPlain(vst3::ParamID id, double plain)
    {
        vst3::Parameter* parameter = processor.controller().getParameterObject(id);
        ASSERT_NE(parameter, nullptr) << id;
        processor.controller().setParamNormalized(id, parameter->toNormalized(plain));
    }
    double normalized(vst3::ParamID id) { return processor.controller().getParamNormalized(id); }
    // The controller's tick: the processor's queued answers arrive.
    void poll()
    {
        // Tests call this after an edit, an undo or a redo, before they compare the processor's
        // sets; otherwise messages and answers could still be waiting.
        processor.idleLoop->fire();
        processor.controller().messageSender().sendPollForMessages();
    }
    // Selects the filter before opening, so that the panel opens on the right one, then lets its
    // four sets arrive. The index counts from 0: openVoice(1) gives the title "Filter 2".
    void openVoice(int32_t filter)
    {
        setPlain(PZEditorController::kVoiceSelectedFilter, filter);
        setPlain(kVoiceOpen, 1);
        poll();
    }
    PZEditorGraph* graph() { return page->getGraph(); }
    // A point of the graph in frame coordinates.
    CPoint inFrame(CPoint local)
    {
        // localToFrame changes its argument in place; local is a copy, so the caller's point stays
        // in graph coordinates.
        graph()->localToFrame(local);
        return local;
    }
    const VellFilterPZData& engineSet(int32_t filter, int32_t k)
    {
        // Reads the processor's filter directly, past the controller and the page's copy. The
        // reference is live: it shows later edits too.
        return processor.dsp->voiceFilter(filter).pzSet(k);
    }
    std::array<VellFilterPZData, 4> engineSets(int32_t filter)
    {
        // Returns copies, unlike engineSet, so a snapshot taken before an edit keeps the old
        // values to compare with after an undo.
        return {engineSet(filter, 0), engineSet(filter, 1), engineSet(filter, 2), engineSet(filter, 3)};
    }
    void expectEngineSets(int32_t filter, const std::array<VellFilterPZData, 4>& sets)
    {
        for (int32_t k = 0; k < 4; ++k)
            EXPECT_EQ(bytesOf(engineSet(filter, k)), bytesOf(sets[static_cast<size_t>(k)])) << "set " << k;
    }
    // One editing step: undo gives `before` back in the processor, redo `after`, byte for byte.
    void expectOneStep(int32_t filter, const std::array<VellFilterPZData, 4>& before, size_t steps = 1)
    {
        // `after` is read before the undo, so the redo is compared with what the edit really left.
        // All four sets are compared, which also catches an edit that touched a set it should not.
        // The edit stands again when this returns: a caller that wants the old state must undo
        // once more.
        EXPECT_EQ(undo().size(), steps);
        const auto after = engineSets(filter);
        undo().undo();
        poll();
        expectEngineSets(filter, before);
        undo().redo();
        poll();
        expectEngineSets(filter, after);
    }

    static inline ConnectedProcessor* shared = nullptr;
    // Bound while the fixture is constructed, so it needs SetUpTestSuite to have run.
    ConnectedProcessor& processor = *shared;
    vgui::testing::FrameHarness harness{{kFrameWidth, kFrameHeight}};
    UIDescription description;
    std::unique_ptr<page_test::EditorController> editor;
    CViewContainer* root = nullptr;
    PZEditorController* page = nullptr;
    PageAnswerForwarder forwarder;
};

// --- Opening and answers -------------------------------------------------------------------------

TEST_F(PZEditorTest, TheOverlayOpensOnAFilterTitledAfterItAndClosesOnEveryWayOut)
{
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(page->getPanel(), root);
    ASSERT_NE(page->getTitleLabel(), nullptr);
    ASSERT_NE(graph(), nullptr);
    // Other tests build on these 600 pixels: the curve has 600 values, and a handle's x divided by
    // 600 is its frequency fraction.
    EXPECT_EQ(graph()->getWidth(), 600.);
    EXPECT_FALSE(root->isVisible());

    // Two effect filters on bus 1: the second is "FX Filter 2 (Bus 1)", module 101.
    INorvaController& controller = processor.controller();
    // Bus 1, positions 0 and 1. The second has module index 1 * 100 + 1 = 101, the number the page
    // and the parameter id use below.
    ASSERT_TRUE(controller.insertFXModule(1, 0, kFXFilter, false, nullptr));
    ASSERT_TRUE(controller.insertFXModule(1, 1, kFXFilter, false, nullptr));
    // Has the page take up the open buttons of the two new modules; the set of open ids is
    // expected to hold the second one's right after.
    page->refreshOpenParams();
    const vst3::ParamID fxOpen = controller.getTemplateParamIDFor("FXFilter", 101, 1004);
    // Worked out by hand as a check on the lookup: 418000000 + 101000 + 4 = 418101004.
    ASSERT_EQ(fxOpen, 418000000u + 101u * 1000u + 4u);
    EXPECT_EQ(page->getOpenParamIDs().count(fxOpen), 1u);

    // Each row is one way to close the panel, run against the same sequence of openings in the
    // loop below.
    const struct
    {
        const char* what;
        std::function<void()> close;
    } ways[] = {
        {"close button", [&] { setPlain(PZEditorController::kUIParamClose, 1); }},
        {"main page", [&] { setPlain(PZEditorController::kUIParamPage, 1); }},
        {"synth upper page", [&] { setPlain(PZEditorController::kUIParamSynthUIUpperPage, 1); }},
        {"its own button", [&] { setPlain(kVoiceOpen, 0); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.what);
        // Sets close back to 0 after the first way has set it to 1, so that the panel can be
        // opened again.
        setPlain(PZEditorController::kUIParamClose, 0);
        openVoice(1);
        EXPECT_TRUE(root->isVisible());
        EXPECT_EQ(page->getTitleLabel()->getText(), "Filter 2");
        EXPECT_STREQ(page->getModuleType(), "VoiceFilter");
        EXPECT_EQ(page->getEditedModuleIndex(), 1);
        // Opens the effect filter while the voice filter is being edited. The panel stays and
        // changes over: title, module type and module index follow, and the voice button goes off
        // by itself.
        setPlain(fxOpen, 1);
        poll();
        EXPECT_EQ(normalized(kVoiceOpen), 0.) << "one editor at a time";
        EXPECT_EQ(page->getTitleLabel()->getText(), "FX Filter 2 (Bus 1)");
        EXPECT_STREQ(page->getModuleType(), "FXFilter");
        EXPECT_EQ(page->getEditedModuleIndex(), 101);
        EXPECT_TRUE(page->hasFreshSets()) << "the four answers of the new filter arrived";
        // Back to the voice filter before closing, so both open buttons have been on in this pass
        // and both must read 0 afterwards. An active open id of -1 means that no filter is being
        // edited.
        setPlain(kVoiceOpen, 1);
        way.close();
        EXPECT_FALSE(root->isVisible());
        EXPECT_EQ(page->getActiveOpenParamID(), -1);
        EXPECT_EQ(normalized(kVoiceOpen), 0.);
        EXPECT_EQ(normalized(fxOpen), 0.);
    }
    setPlain(PZEditorController::kUIParamClose, 0);

    // The edited effect filter leaves its rack: the next rack update closes the editor.
    setPlain(fxOpen, 1);
    EXPECT_TRUE(root->isVisible());
    // The effect's live spectrum comes from its display block in its bus's list.
    graph()->showSpectrum = true;
    // Emptied first, so that the 2048 values in each of the two channels can only come from the
    // animate call that follows.
    graph()->spectra = {};
    page->animate();
    EXPECT_EQ(graph()->spectra[0].size(), 2048u);
    EXPECT_EQ(graph()->spectra[1].size(), 2048u);
    // The later position goes first, so that position 0 still names the other filter when its turn
    // comes.
    ASSERT_TRUE(controller.removeFXModule(1, 1, false));
    ASSERT_TRUE(controller.removeFXModule(1, 0, false));
    // Before the rack's update the edited position lies beyond the bus's list: no spectrum.
    graph()->spectra = {};
    page->animate();
    EXPECT_TRUE(graph()->spectra[0].empty());
    graph()->showSpectrum = false;
    // The message is handed straight to the page. With both effect filters gone, the voice
    // filters' button is the one open id that remains.
    auto update = processor.fixture.message("UpdateFXRack");
    page->notify(VstMessage(update.get()));
    EXPECT_FALSE(root->isVisible());
    EXPECT_EQ(page->getOpenParamIDs(), std::set<vst3::ParamID>{kVoiceOpen});
}

TEST_F(PZEditorTest, ClosingTheWindowSwitchesEveryOpenButtonOff)
{
    openVoice(1);
    EXPECT_EQ(normalized(kVoiceOpen), 1.);
    // Same order as in the destructor: the forwarder drops the page before the view goes. root and
    // page are nulled so that the destructor leaves the removed view alone.
    forwarder.page = nullptr;
    harness.frame().removeView(root, true);
    root = nullptr;
    page = nullptr;
    EXPECT_EQ(normalized(kVoiceOpen), 0.) << "a reopened window starts closed";
}

TEST_F(PZEditorTest, AnswersFillTheCopyAndOnlyTheSelectedSetMovesTheGainKnob)
{
    openVoice(0);
    // Set C is selected, so that an answer for A or B can be told from one that should move the
    // knob.
    setPlain(PZEditorController::kUIParamABCD, 2);
    VellFilterPZData set;
    set.gain = 0.8f;
    // Builds an answer as the processor would send it and hands it straight to the page. The
    // buffer is one byte longer than a set, so the stated size can vary without reading past its
    // end.
    const auto send = [&](const char16_t* type, int64_t module, int64_t shape, uint32_t size) {
        auto message = processor.fixture.message(msg::kFilterPZs);
        message->getAttributes()->setString(msg::kModuleTypeString, type);
        message->getAttributes()->setInt(msg::kModuleID, module);
        message->getAttributes()->setInt(msg::kShapeID, shape);
        std::vector<uint8_t> bytes(sizeof(VellFilterPZData) + 1);
        set.toBytes(bytes.data());
        message->getAttributes()->setBinary(msg::kData, bytes.data(), size);
        page->notify(VstMessage(message.get()));
    };
    // Read before any answer is sent; the answer for set A must leave it as it is.
    const double knob = processor.plain(PZEditorController::kUIParamGain);
    const struct
    {
        // Each row spoils one thing in an otherwise valid answer (VoiceFilter, module 0, shape 0,
        // 164 bytes): a size one byte short, a shape just outside 0 to 3 on either side, another
        // filter, another module type. Set A must keep its default each time.
        const char* what;
        const char16_t* type;
        int64_t module;
        int64_t shape;
        uint32_t size;
    } ignored[] = {
        {"163 bytes", u"VoiceFilter", 0, 0, 163},     {"shape 4", u"VoiceFilter", 0, 4, 164},
        {"shape -1", u"VoiceFilter", 0, -1, 164},     {"the other filter", u"VoiceFilter", 1, 0, 164},
        {"an effect filter", u"FXFilter", 0, 0, 164},
    };
    for (const auto& c : ignored) {
        send(c.type, c.module, c.shape, c.size);
        EXPECT_EQ(page->getSets()[0], getDefaultPZData()) << c.what;
    }
    send(u"VoiceFilter", 0, 0, 164);
    EXPECT_EQ(page->getSets()[0], set);
    EXPECT_EQ(processor.plain(PZEditorController::kUIParamGain), knob) << "set A is not the selected one";
    // Shape 2 is the selected set, so now the gain parameter follows. The tolerance covers the way
    // from float through the normalised value and back.
    send(u"VoiceFilter", 0, 2, 164);
    EXPECT_NEAR(processor.plain(PZEditorController::kUIParamGain), 0.8, 1e-6);
    // Compares addresses, not contents: the graph works on the page's own set, so what is written
    // through getPointData() changes the page's copy.
    EXPECT_EQ(graph()->getPointData(), &page->getSets()[2]);

    // Values out of range arrive in range.
    set.gain = std::numeric_limits<float>::quiet_NaN();
    set.fz[1] = 1e9f;
    send(u"VoiceFilter", 0, 1, 164);
    EXPECT_EQ(page->getSets()[1].gain, 0.f);
    EXPECT_EQ(page->getSets()[1].fz[1], 1.f);
}

// --- Edits ---------------------------------------------------------------------------------------

TEST_F(PZEditorTest, DragsSendTheSetAndAreOneStepEachAnUntouchedSectionBecomingABell)
{
    openVoice(0);
    ASSERT_TRUE(page->hasFreshSets());
    setPlain(PZEditorController::kUIParamABCD, 1);
    const auto before = engineSets(0);
    // Section 3's pole, dragged up and right.
    const CPoint pole = graph()->getHandleCentre(3);
    harness.drag(inFrame(pole), inFrame(CPoint(pole.x + 60., pole.y - 40.)), 4);
    poll();
    const VellFilterPZData& edited = page->getSets()[1];
    EXPECT_EQ(edited.types[3], VellFilterPZData::kBell);
    // The frequency fraction is the distance from the graph's left edge over its width, so 60
    // pixels to the right add 0.1.
    EXPECT_NEAR(edited.fp[3], (pole.x + 60. - graph()->getViewSize().left) / 600., 1e-5);
    // In a bell made by the drag the zero shares the pole's frequency and mirrors its Q: a pole at
    // 0.6 puts the zero at 0.4.
    EXPECT_EQ(edited.fz[3], edited.fp[3]);
    EXPECT_FLOAT_EQ(edited.qz[3], 1.f - edited.qp[3]);
    EXPECT_EQ(bytesOf(engineSet(0, 1)), bytesOf(edited)) << "the processor's set is the editor's";
    expectOneStep(0, before);

    // A second drag keeps the type; a click that moves nothing is still one step.
    undo().clear();
    const auto typed = engineSets(0);
    // This time the zero is the one dragged, sideways. The section is a bell already, so the type
    // must survive the drag.
    const CPoint moved = graph()->getHandleCentre(11);
    harness.drag(inFrame(moved), inFrame(CPoint(moved.x - 30., moved.y)), 3);
    poll();
    EXPECT_EQ(page->getSets()[1].types[3], VellFilterPZData::kBell);
    expectOneStep(0, typed);
    undo().clear();
    const CPoint still = graph()->getHandleCentre(5);
    // Press and release on a pole without a move: a step is recorded, but the section must stay
    // bypassed, since only a real move turns it into a bell.
    harness.click(inFrame(still));
    poll();
    EXPECT_EQ(undo().size(), 1u);
    EXPECT_EQ(page->getSets()[1].types[5], VellFilterPZData::kBypass) << "nothing moved";
}

TEST_F(PZEditorTest, TheGainKnobIsOneHostGestureAndOneStep)
{
    openVoice(1);
    setPlain(PZEditorController::kUIParamABCD, 3);
    const auto before = engineSets(1);
    CControl* knob = nullptr;
    // The panel's views have no names to look up, so the knob is found among root's direct
    // children by its parameter tag.
    for (uint32_t i = 0; i < root->getNbViews(); ++i)
        if (auto* control = dynamic_cast<CControl*>(root->getView(i));
            control && control->getTag() == PZEditorController::kUIParamGain)
            knob = control;
    ASSERT_NE(knob, nullptr);
    // Drops the calls made while opening and selecting, so that what is counted below belongs to
    // the knob alone.
    processor.fixture.handler->calls.clear();
    // Two value changes inside one beginEdit and endEdit pair. They must come out as a single undo
    // step that leads from the set before the gesture to the last value, 0.75, without stopping at
    // 0.25.
    knob->beginEdit();
    knob->setValueNormalized(0.25f);
    knob->valueChanged();
    knob->setValueNormalized(0.75f);
    knob->valueChanged();
    knob->endEdit();
    poll();
    std::string kinds;
    for (const auto& call : processor.fixture.handler->calls)
        if (call.id == PZEditorController::kUIParamGain)
            kinds += call.what + " ";
    EXPECT_EQ(kinds, "") << "an editor parameter: the host hears nothing of it";
    EXPECT_NEAR(processor.plain(PZEditorController::kUIParamGain), 0.75, 1e-6);
    EXPECT_NEAR(engineSet(1, 3).gain, 0.75f, 1e-6);
    expectOneStep(1, before);
}

TEST_F(PZEditorTest, TheSectionMenuSetsTypesOfTheHandlesSectionAsStepsThatKeepTheirFilter)
{
    openVoice(0);
    VellFilterPZData free = getDefaultPZData();
    free.types[3] = VellFilterPZData::kFree;
    // With the type "Free" the two handles can lie apart, so 3 and 11 are hit at different places
    // on the graph.
    free.qz[3] = 0.2f;  // the zero apart from the pole
    setPlain(PZEditorController::kUIParamABCD, 0);
    // Sent as a message for module 0, set 0, and returned to the page by the poll; the menu's
    // check mark on "Free" below depends on that answer.
    PZEditorController::sendSet(&processor.controller().messageSender(), "VoiceFilter", 0, 0, free);
    poll();
    // Pole and zero of the same section: 11 - 8 = 3. Either one must open the menu for section 3.
    for (const int32_t handle : {3, 11}) {
        SCOPED_TRACE(handle);
        undo().clear();
        const auto before = engineSets(0);
        // owned() takes over the reference the page returns, so the menu is released when the
        // pointer goes out of scope.
        SharedPointer<COptionMenu> menu =
            owned(page->createContextMenu(graph(), graph()->getHandleCentre(handle), CButtonState(kRButton)));
        ASSERT_NE(menu, nullptr);
        // One entry for each section type. Further down entry 0 sets HPF, entry 5 the notch, and
        // entry 7 is "Free".
        ASSERT_EQ(menu->getNbEntries(), 8);
        EXPECT_EQ(menu->getEntry(7)->getTitle(), "Free");
        EXPECT_TRUE(menu->getEntry(7)->isChecked());
        EXPECT_FALSE(menu->getEntry(5)->isChecked());
        // Runs the entry's function directly, with no popup. The cast holds as long as the page
        // builds its entries as LambdaMenuItem.
        static_cast<LambdaMenuItem*>(menu->getEntry(5))->getFunction()();
        poll();
        EXPECT_EQ(engineSet(0, 0).types[3], VellFilterPZData::kNotch);
        expectOneStep(0, before);
        // expectOneStep leaves the notch in place, so one more undo is needed before the second
        // handle can start from "Free" again.
        undo().undo();
        poll();
        EXPECT_EQ(engineSet(0, 0).types[3], VellFilterPZData::kFree);
    }
    // Empty graph space has no section menu.
    SharedPointer<COptionMenu> none = owned(page->createContextMenu(
        graph(), CPoint(graph()->getViewSize().left + 2., graph()->getViewSize().top + 2.),
        CButtonState(kRButton)));
    // Any answer will do here, be it no menu, an empty one or a different one, as long as it does
    // not begin with the section types.
    EXPECT_TRUE(!none || none->getNbEntries() == 0 || none->getEntry(0)->getTitle() != "HPF");

    // A step undone after the editor moved to the other filter still acts on the first.
    undo().clear();
    SharedPointer<COptionMenu> menu =
        owned(page->createContextMenu(graph(), graph()->getHandleCentre(2), CButtonState(kRButton)));
    static_cast<LambdaMenuItem*>(menu->getEntry(0))->getFunction()();
    poll();
    EXPECT_EQ(engineSet(0, 0).types[2], VellFilterPZData::kHPF);
    // The panel now edits filter 1. The step has to remember filter 0 and set A from when it was
    // made; if it took the current filter, the first check below would still find HPF.
    openVoice(1);
    undo().undo();
    poll();
    EXPECT_EQ(engineSet(0, 0).types[2], VellFilterPZData::kBypass);
    EXPECT_EQ(engineSet(1, 0).types[2], VellFilterPZData::kBypass);
}

TEST_F(PZEditorTest, CopyFromAndResetToDefaultOnTheSetSelector)
{
    openVoice(0);
    // B and C get different contents, b with gain 0.9 and c with gain 0.3 and an LPF, so that the
    // copy and both ways back can be told apart.
    VellFilterPZData c = getDefaultPZData();
    c.gain = 0.3f;
    c.types[1] = VellFilterPZData::kLPF;
    VellFilterPZData b = getDefaultPZData();
    b.gain = 0.9f;
    PZEditorController::sendSet(&processor.controller().messageSender(), "VoiceFilter", 0, 2, c);
    PZEditorController::sendSet(&processor.controller().messageSender(), "VoiceFilter", 0, 1, b);
    poll();
    // Several controls may carry the selector's tag; the first one is taken and given the value 1,
    // for which the menu must be headed "B".
    CControl* selectorB = nullptr;
    for (uint32_t i = 0; i < root->getNbViews(); ++i)
        if (auto* control = dynamic_cast<CControl*>(root->getView(i));
            control && control->getTag() == PZEditorController::kUIParamABCD && !selectorB)
            selectorB = control;
    ASSERT_NE(selectorB, nullptr);
    selectorB->setValue(1.f);
    const auto before = engineSets(0);
    SharedPointer<COptionMenu> menu =
        owned(page->createContextMenu(selectorB, CPoint(), CButtonState(kRButton)));
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->getNbEntries(), 3);
    EXPECT_EQ(menu->getEntry(0)->getTitle(), "B");
    // The heading names the set and cannot be chosen.
    EXPECT_FALSE(menu->getEntry(0)->isEnabled());
    COptionMenu* copyFrom = menu->getEntry(1)->getSubmenu();
    ASSERT_NE(copyFrom, nullptr);
    // The set's own letter is left out of the list, so entry 1 is C and not B.
    ASSERT_EQ(copyFrom->getNbEntries(), 3);
    EXPECT_EQ(copyFrom->getEntry(0)->getTitle() + copyFrom->getEntry(1)->getTitle() +
                  copyFrom->getEntry(2)->getTitle(),
              "ACD");
    static_cast<LambdaMenuItem*>(copyFrom->getEntry(1))->getFunction()();
    poll();
    EXPECT_EQ(engineSet(0, 1), c);
    expectOneStep(0, before);
    undo().clear();
    const auto copied = engineSets(0);
    EXPECT_EQ(menu->getEntry(2)->getTitle(), "Reset to default");
    // This is still the menu opened before the copy. B held b at that time and holds c now;
    // undoing the reset must give b, because the step goes back to the state the menu was opened
    // on.
    static_cast<LambdaMenuItem*>(menu->getEntry(2))->getFunction()();
    poll();
    EXPECT_EQ(engineSet(0, 1), getDefaultPZData());
    undo().undo();
    poll();
    EXPECT_EQ(engineSet(0, 1), b) << "as it was when the menu opened";
    (void)copied;
}

TEST_F(PZEditorTest, ANewlyOpenedEditorTakesNoEditUntilItsSetsArrived)
{
    setPlain(kVoiceOpen, 1);
    // No poll: the answers have not arrived.
    if (!page->hasFreshSets()) {
        EXPECT_EQ(graph()->getPointData(), nullptr);
        page->resetPoint(3);
        EXPECT_EQ(undo().size(), 0u);
    }
    poll();
    EXPECT_TRUE(page->hasFreshSets());
    EXPECT_NE(graph()->getPointData(), nullptr);
}

// --- Presets -------------------------------------------------------------------------------------

std::vector<uint8_t> readAll(const std::string& path)
{
    // A file that cannot be opened reads as an empty vector, which the calling test then sees as a
    // file without a payload.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST_F(PZEditorTest, PresetsSaveThroughTheToolsReloadAndRefuseOtherKinds)
{
    const auto folder = testsupport::scratchDir("norva_pz_editor_");
    openVoice(0);
    std::array<VellFilterPZData, 4> sets{};
    // Each set differs in gain (0.1 to 0.4) and in which section is the notch, so a set that lands
    // in the wrong place is noticed.
    for (int32_t k = 0; k < 4; ++k) {
        sets[static_cast<size_t>(k)].gain = 0.1f * static_cast<float>(k + 1);
        sets[static_cast<size_t>(k)].types[k] = VellFilterPZData::kNotch;
        sets[static_cast<size_t>(k)].fp[k] = 0.25f;
        PZEditorController::sendSet(&processor.controller().messageSender(), "VoiceFilter", 0, k,
                                    sets[static_cast<size_t>(k)]);
    }
    poll();
    const std::string multi = (folder / "four.pzm").string();
    const std::string single = (folder / "c.pzs").string();
    page->saveMultiPreset(multi);
    // Saves set C by its index although A is selected; its gain of 0.1 * 3 = 0.3 is looked for in
    // the file below.
    page->saveSinglePreset(2, single);
    // The files are first read by the test support's reader and not by the page's own load
    // methods, so an error shared by saving and loading would still show.
    const std::string multiText = testsupport::payloadThroughTools(readAll(multi), "four");
    const nlohmann::json multiJson = nlohmann::json::parse(multiText);
    ASSERT_EQ(multiJson["PZs"].size(), 4u);
    for (const auto& set : multiJson["PZs"])
        for (const char* key : {"fz", "qz", "fp", "qp", "types"})
            EXPECT_EQ(set[key].size(), 8u) << key;
    const nlohmann::json singleJson =
        nlohmann::json::parse(testsupport::payloadThroughTools(readAll(single), "c"));
    EXPECT_NEAR(singleJson["PZ"]["gain"].get<double>(), 0.3, 1e-6);

    // A single preset replaces only the selected set.
    undo().clear();
    setPlain(PZEditorController::kUIParamABCD, 0);
    const auto before = engineSets(0);
    EXPECT_TRUE(page->loadSinglePreset(single));
    poll();
    EXPECT_EQ(engineSet(0, 0), sets[2]);
    EXPECT_EQ(engineSet(0, 1), sets[1]);
    expectOneStep(0, before);

    // Defaults everywhere, then the multi preset brings back all four.
    PZEditorController::PZSets defaults{};
    // defaults[0] goes to all four sets, so whatever is found after the load must have come from
    // the file.
    for (int32_t k = 0; k < 4; ++k)
        PZEditorController::sendSet(&processor.controller().messageSender(), "VoiceFilter", 0, k,
                                    defaults[0]);
    poll();
    EXPECT_TRUE(page->loadMultiPreset(multi));
    poll();
    expectEngineSets(0, sets);

    // Two sets reset C and D; a missing gain reads 1.0.
    nlohmann::json noGain = getDefaultPZData().toJson();
    noGain.erase("gain");
    const std::string two = (folder / "two.pzm").string();
    // Two sets for four places: they fill A and B in order, and C and D fall back to the default
    // rather than keep what they had.
    nlohmann::json twoSets = {{"PZs", {sets[3].toJson(), noGain}}};
    ASSERT_TRUE(writeTypedContainerFile(twoSets, two, "VellFilterPZMulti", false));
    EXPECT_TRUE(page->loadMultiPreset(two));
    poll();
    EXPECT_EQ(engineSet(0, 0), sets[3]);
    EXPECT_EQ(engineSet(0, 1).gain, 1.f);
    EXPECT_EQ(engineSet(0, 2), getDefaultPZData());
    EXPECT_EQ(engineSet(0, 3), getDefaultPZData());

    // Files of another kind or shape apply nothing.
    nlohmann::json nine = getDefaultPZData().toJson();
    // Nine values where a set has eight sections; a loader that copied them unchecked would write
    // past the array.
    nine["fz"] = std::vector<double>(9, 0.5);
    // Writes a document as a container file of the given type and returns its path, so that the
    // lists below can name their files in place.
    const auto write = [&](const char* name, nlohmann::json document, const char* type) {
        const std::string path = (folder / name).string();
        EXPECT_TRUE(writeTypedContainerFile(document, path, type, false));
        return path;
    };
    {
        // An empty file, and the first 20 bytes of a valid one. Both streams are temporaries,
        // closed at the end of their statement, so the contents are on disk before the page loads
        // them.
        std::ofstream((folder / "empty.pz").string());
        std::ofstream((folder / "cut.pz").string(), std::ios::binary)
            .write(reinterpret_cast<const char*>(readAll(multi).data()), 20);
    }
    undo().clear();
    // The multi file is well formed but of the other type, and the nine-value file has the right
    // type with the wrong shape. Either must be refused, whatever the extension says.
    const std::string refusedSingle[] = {multi, write("nine.pzs", {{"PZ", nine}}, "VellFilterPZSingle"),
                                         (folder / "empty.pz").string(), (folder / "cut.pz").string()};
    for (const auto& path : refusedSingle)
        EXPECT_FALSE(page->loadSinglePreset(path)) << path;
    // "PZs" is a number in one file, and one set too many in another, since the editor holds four.
    const std::string refusedMulti[] = {
        single,
        write("list.pzm", {{"PZs", 3}}, "VellFilterPZMulti"),
        write("five.pzm", {{"PZs", {noGain, noGain, noGain, noGain, noGain}}}, "VellFilterPZMulti"),
        write("ninem.pzm", {{"PZs", {nine}}}, "VellFilterPZMulti"),
        (folder / "empty.pz").string(),
        (folder / "cut.pz").string()};
    for (const auto& path : refusedMulti)
        EXPECT_FALSE(page->loadMultiPreset(path)) << path;
    // Covers both loops: a refused file must not leave an empty step behind either.
    EXPECT_EQ(undo().size(), 0u);
}

TEST_F(PZEditorTest, ThePresetMenuHoldsMultiAndSingleWithDefaultFirstAndSaveLast)
{
    openVoice(0);
    COptionMenu* presetMenu = nullptr;
    // The preset menu is found by its class among root's direct children.
    for (uint32_t i = 0; i < root->getNbViews(); ++i)
        if (auto* menu = dynamic_cast<VellOptionMenu*>(root->getView(i)))
            presetMenu = menu;
    ASSERT_NE(presetMenu, nullptr);
    // The entries are made when the menu is about to open, so the callback is called by hand here
    // before they are counted.
    page->onOptionMenuPrePopup(presetMenu);
    ASSERT_EQ(presetMenu->getNbEntries(), 2);
    for (int32_t i = 0; i < 2; ++i) {
        CMenuItem* item = presetMenu->getEntry(i);
        EXPECT_EQ(item->getTitle(), i == 0 ? "Multi" : "Single");
        COptionMenu* sub = item->getSubmenu();
        ASSERT_NE(sub, nullptr);
        // Only the ends are fixed: "Default" and a separator first, "Save Preset..." last. What
        // lies between may vary, hence a minimum and not an exact count.
        ASSERT_GE(sub->getNbEntries(), 4);
        EXPECT_EQ(sub->getEntry(0)->getTitle(), "Default");
        EXPECT_TRUE(sub->getEntry(1)->isSeparator());
        EXPECT_EQ(sub->getEntry(sub->getNbEntries() - 1)->getTitle(), "Save Preset...");
        for (int32_t e = 0; e < sub->getNbEntries(); ++e)
            EXPECT_FALSE(sub->getEntry(e)->isChecked());
    }
    // "Multi" > "Default" is one step of four sets.
    undo().clear();
    static_cast<LambdaMenuItem*>(presetMenu->getEntry(0)->getSubmenu()->getEntry(0))->getFunction()();
    poll();
    EXPECT_EQ(undo().size(), 1u);
    for (int32_t k = 0; k < 4; ++k)
        EXPECT_EQ(engineSet(0, k), getDefaultPZData());
}

// --- The response ---------------------------------------------------------------------------------

// The filter's own processing at 80 kHz: the impulse response of a filter module of the pole-zero
// type with the sets, until it decays below 1e-7, evaluated at one frequency (gain in dB, phase
// in units of pi).
struct ModuleResponse
{
    std::vector<double> impulse;
    std::complex<double> at(double hz) const
    {
        std::complex<double> sum;
        // Sums h[n] * e^(-jwn) for one frequency. Multiplying the rotor by a constant step
        // replaces a sine and cosine per sample: at 20 kHz w is pi / 2, and the rotor runs 1, -j,
        // -1, j.
        const double w = 2. * std::numbers::pi * hz / 80000.;
        const std::complex<double> step = std::polar(1., -w);
        std::complex<double> rotor = 1.;
        for (const double h : impulse) {
            sum += h * rotor;
            rotor *= step;
        }
        return sum;
    }
};

// Gives the reference the drawn curve is measured against. The sets run through the real filter
// module in the time domain, so the curve is not checked against its own formula.
ModuleResponse moduleResponse(const std::array<VellFilterPZData, 4>& sets, int32_t k)
{
    VellFilter module(0, "FXFilter");
    module.setSampleRate(80000.f);
    for (int32_t s = 0; s < 4; ++s)
        module.setPZData(s, sets[static_cast<size_t>(s)]);
    module.prepareType(PZEditorController::kPZFilterType);
    FilterKnobs knobs;
    knobs.type = PZEditorController::kPZFilterType;
    knobs.cutoff = 0.5;
    knobs.resonance = 0.5;
    // Sets A to D sit at the corners of the x/y square: k = 0 is (0, 0), 1 is (1, 0), 2 is (0, 1)
    // and 3 is (1, 1). At a corner the response is compared with that of set k alone.
    knobs.x = k % 2;
    knobs.y = k / 2;
    // The height of the impulse, divided out of the output again, so that the result reads as the
    // response to an impulse of 1.
    constexpr float kHeight = 1e-3f;
    constexpr int32_t kBlock = 4096;
    ModuleResponse response;
    std::vector<float> block(kBlock, 0.f);
    block[0] = kHeight;
    // False for the first block only; the tail of the impulse runs across blocks, so the later
    // ones continue from the one before.
    bool keep = false;
    // At most 256 * 4096 = 1,048,576 samples, about 13 seconds at 80 kHz, so a section that hardly
    // decays still ends the loop.
    for (int32_t round = 0; round < 256; ++round) {
        module.processWithKnobs(knobs, block.data(), kBlock, keep);
        keep = true;
        double peak = 0.;
        for (const float v : block) {
            response.impulse.push_back(v / kHeight);
            peak = std::max(peak, std::abs(static_cast<double>(v) / kHeight));
        }
        // The first block never ends the loop, so at least two blocks are taken even if the output
        // starts out quiet.
        if (round > 0 && peak < 1e-7)
            break;
        // The module works in place: without clearing, its output would be fed back in as the next
        // input.
        std::fill(block.begin(), block.end(), 0.f);
    }
    return response;
}

TEST_F(PZEditorTest, TheCurveIsTheFiltersOwnResponseAndHandlesSitAtTheirFrequencies)
{
    openVoice(0);
    // A fixed seed, so that a failing trial comes back on the next run. The distributions may give
    // other values with another standard library.
    std::mt19937 random(113);
    std::uniform_real_distribution<float> unit(0.f, 1.f);
    std::uniform_real_distribution<float> q(0.05f, 0.8f);
    std::uniform_int_distribution<int32_t> type(0, 7);
    for (int32_t trial = 0; trial < 3; ++trial) {
        std::array<VellFilterPZData, 4> sets{};
        for (auto& set : sets) {
            // Gains from 0.3 to 0.9, frequencies from 0.1 to 0.9 of the axis and Qs up to 0.8 keep
            // clear of the edges; edge sets have their own test.
            set.gain = 0.3f + 0.6f * unit(random);
            for (int32_t s = 0; s < 8; ++s) {
                set.types[s] = type(random);
                set.fp[s] = 0.1f + 0.8f * unit(random);
                set.qp[s] = q(random);
                set.fz[s] = 0.1f + 0.8f * unit(random);
                set.qz[s] = q(random);
            }
        }
        for (int32_t k = 0; k < 4; ++k)
            PZEditorController::sendSet(&processor.controller().messageSender(), "VoiceFilter", 0, k,
                                        sets[static_cast<size_t>(k)]);
        poll();
        const int32_t k = trial % 4;
        setPlain(PZEditorController::kUIParamABCD, k);
        const ModuleResponse reference = moduleResponse(sets, k);
        std::vector<std::pair<int32_t, std::complex<double>>> probes;
        // Every 13th pixel on a logarithmic axis from 8 Hz: pixel 300 is 8 * 50 = 400 Hz. The
        // lowest pixels lie under 20 Hz and are skipped, so the first probe is pixel 78 at about
        // 22 Hz.
        for (int32_t i = 0; i < 600; i += 13) {
            const double hz = 8. * std::pow(2500., i / 600.);
            if (hz >= 20. && hz <= 20000.)
                probes.emplace_back(i, reference.at(hz));
        }
        for (const int32_t mode : {FilterDisplay::kModeResponse, FilterDisplay::kModePhaseAndFFT}) {
            SCOPED_TRACE(::testing::Message() << "trial " << trial << " mode " << mode);
            // The mode is a plain field. Reporting the set selector as changed makes the curve due
            // again, and animate then computes it in the new mode.
            graph()->displayMode = mode;
            page->onParameterChanged(PZEditorController::kUIParamABCD,
                                     normalized(PZEditorController::kUIParamABCD), nullptr);
            page->animate();
            ASSERT_EQ(graph()->response.size(), 600u);
            int32_t compared = 0;
            for (const auto& [i, h] : probes) {
                const double db = 20. * std::log10(std::abs(h));
                // Deep in a notch small errors grow large in dB and the phase turns quickly, so
                // such points are left out.
                if (db <= -40.)
                    continue;
                ++compared;
                const double shown = graph()->response[static_cast<size_t>(i)];
                if (mode == FilterDisplay::kModeResponse) {
                    // The graph's unit is 40 dB: a value of 1 is 40 dB and -0.15 is -6 dB.
                    EXPECT_NEAR(shown * 40., db, 0.2) << "pixel " << i;
                } else {
                    double difference = shown - std::arg(h) / std::numbers::pi;
                    // Phases are in units of pi, so a whole turn is 2 and is taken out. With 0.998
                    // shown and -0.998 expected the difference is 1.996, which becomes -0.004.
                    difference -= 2. * std::round(difference / 2.);
                    EXPECT_NEAR(difference, 0., 0.01) << "pixel " << i;
                }
            }
            // There are 41 probes; without this check a curve that lay almost wholly under -40 dB
            // would pass with nothing compared.
            EXPECT_GE(compared, 10) << "most of the band lies above -40 dB";
        }
    }
    graph()->displayMode = FilterDisplay::kModeResponse;
    // Each handle at its section's 8 * 2500^f Hz.
    const VellFilterPZData& shown = *graph()->getPointData();
    for (int32_t s = 0; s < 8; ++s) {
        const double x = graph()->getHandleCentre(s).x - graph()->getViewSize().left;
        EXPECT_NEAR(PZEditorGraph::frequencyOf(x / 600.), 8. * std::pow(2500., shown.fp[s]), 1e-6);
    }
}

TEST_F(PZEditorTest, TheResponseGridAndItsEdgeSets)
{
    openVoice(0);
    // Sets without an active section: the model's overall gain g alone.
    const struct
    {
        // For a gain of 0.5 the curve lies at 0.25 * log10(0.25) = -0.15, or -6 dB. At zero the
        // square is held at 1e-6, which gives 0.25 * -6 = -1.5 instead of minus infinity.
        const char* what;
        float gain;
        bool phase;
    } rows[] = {
        {"no section: 0.25 log10 g^2", 0.5f, false},
        {"empty gain: -1.5", 0.f, false},
        {"phase of a pure gain: 0", 0.7f, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        VellFilterPZData set = getDefaultPZData();
        set.gain = row.gain;
        PZEditorController::sendSet(&processor.controller().messageSender(), "VoiceFilter", 0, 0, set);
        poll();
        // The filter's own model supplies g. It is given the address of the local set, which
        // therefore has to stay in place until the model has been read.
        VellFilterPZ model;
        model.attachSource(&set, 0);
        model.setSampleRate(80000.f);
        FilterSettings settings;
        settings.type = PZEditorController::kPZFilterType;
        settings.cutoff = 0.5;
        settings.resonance = 0.5;
        model.setCoefficients(settings);
        // Checks the premise: with all four coefficients at zero a section has no effect, and g is
        // left as the whole response at every frequency.
        for (int32_t s = 0; s < 8; ++s) {
            const auto& c = model.section(s);
            ASSERT_TRUE(c.p1 == 0.f && c.p2 == 0.f && c.z1 == 0.f && c.z2 == 0.f) << "section " << s;
        }
        const double g = model.gain();
        const double expected = row.phase ? 0. : 0.25 * std::log10(std::max(g * g, 1e-6));
        if (row.gain == 0.f) {
            EXPECT_EQ(expected, -1.5);
        }
        graph()->displayMode = row.phase ? FilterDisplay::kModePhaseAndFFT : FilterDisplay::kModeResponse;
        page->onParameterChanged(PZEditorController::kUIParamABCD, 0., nullptr);
        page->animate();
        ASSERT_EQ(graph()->response.size(), 600u);
        for (const float value : graph()->response)
            EXPECT_NEAR(value, expected, 1e-6);
    }
    graph()->displayMode = FilterDisplay::kModeResponse;
}

TEST_F(PZEditorTest, AHiddenPanelComputesNothingUntilItShows)
{
    openVoice(0);
    // Computes the curve once while the panel shows, so that the dirty flag seen below comes from
    // the change of set made while it is hidden.
    page->animate();
    setPlain(kVoiceOpen, 0);
    EXPECT_FALSE(root->isVisible());
    setPlain(PZEditorController::kUIParamABCD, 2);
    page->animate();
    EXPECT_TRUE(page->isResponseDirty());
    root->setVisible(true);
    // A panel that is visible but fully transparent counts as hidden too. The flag stays set
    // through both cases and clears at the first animate with the panel really showing.
    root->setAlphaValue(0.f);
    page->animate();
    EXPECT_TRUE(page->isResponseDirty());
    root->setAlphaValue(1.f);
    page->animate();
    EXPECT_FALSE(page->isResponseDirty());
}

// --- The graph -----------------------------------------------------------------------------------

TEST_F(PZEditorTest, TextEntryTakesFrequenciesAndQsAndLeavesBadTextAlone)
{
    openVoice(0);
    VellFilterPZData* set = graph()->getPointData();
    ASSERT_NE(set, nullptr);
    const struct
    {
        // A comma works as the decimal point, and k as a factor of 1000 that may also stand in its
        // place: "2k5" is 2500. Numbers out of range stop at the limit, 30000 at 20000 Hz and 2 at
        // 8 Hz. Text without a usable number, including 1e400, which is too large for a double,
        // leaves the starting value.
        int32_t line;
        const char* text;
        double hz;  // the frequency after the entry (line 1), or the Q (line 2)
    } rows[] = {
        {1, "1,5k", 1500.}, {1, "30000", 20000.}, {1, "2", 8.},   {1, "2k5", 2500.},  {2, "1.7", 1.},
        {2, "0,25", 0.25},  {1, "", 400.},        {1, "k", 400.}, {1, "1e400", 400.}, {2, "abc", 0.5},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        // Each entry starts from the middle of the graph: 400 Hz, Q 0.5.
        set->fp[4] = set->fz[4] = 0.5f;
        set->qp[4] = set->qz[4] = 0.5f;
        const CPoint pole = graph()->getHandleCentre(4);
        // The pointer has to rest on the handle first, because the info box belongs to the hovered
        // one.
        harness.mouseMove(inFrame(pole));
        ASSERT_EQ(graph()->hoveredHandle, 4);
        const CRect box = graph()->getInfoBoxRect(4);
        // Lines in the box are 16 pixels high below a heading line: the frequency is hit at top +
        // 24, the Q at top + 40.
        harness.doubleClick(inFrame(CPoint(box.getCenter().x, box.top + 16. * row.line + 8.)));
        ASSERT_TRUE(graph()->isTextEntryOpen());
        CTextEdit* entry = graph()->getTextEntry();
        EXPECT_EQ(entry->getTag(), row.line);
        entry->setText(row.text);
        // Plays the gesture of a finished entry. The entry closes at endEdit, so the pointer to it
        // is not used after that.
        entry->beginEdit();
        entry->valueChanged();
        entry->endEdit();
        EXPECT_FALSE(graph()->isTextEntryOpen());
        if (row.line == 1) {
            // The tolerance is relative, as the fraction is a float on a logarithmic axis and its
            // rounding weighs more in Hz at higher frequencies.
            EXPECT_NEAR(PZEditorGraph::frequencyOf(set->fp[4]), row.hz, row.hz * 1e-5);
        } else
            EXPECT_NEAR(set->qp[4], row.hz, 1e-6);
        EXPECT_EQ(set->fz[4], set->fp[4]) << "the zero follows the pole";
    }
}

TEST_F(PZEditorTest, HitTestInfoBoxPlacementAndCornerDrags)
{
    openVoice(0);
    VellFilterPZData* set = graph()->getPointData();
    ASSERT_NE(set, nullptr);
    set->types[0] = VellFilterPZData::kLPF;
    const CRect view = graph()->getViewSize();
    // Near the bottom edge the box opens above the pole.
    set->qp[2] = 0.02f;
    set->qz[2] = 0.98f;
    graph()->hoveredHandle = 2;
    const CRect low = graph()->getInfoBoxRect(2);
    EXPECT_LT(low.bottom, graph()->getHandleCentre(2).y);
    graph()->hoveredHandle = -1;
    // Handles are found in order; none in empty space.
    EXPECT_EQ(graph()->hitTestPoint(graph()->getHandleCentre(0)), 0);
    EXPECT_EQ(graph()->hitTestPoint(CPoint(view.left + 1., view.top + 1.)), -1);

    // The pole of an LPF section to the top-left corner: fp 0, qp 1, fz 0, qz 0.
    const CPoint pole = graph()->getHandleCentre(0);
    // The target is in frame coordinates, beyond the graph's own corner, so the values have to
    // stop at exactly 0 and 1. For an LPF the zero follows as in a bell: same frequency, and 1 - 1
    // = 0 for its Q.
    harness.drag(inFrame(pole), CPoint(1., 1.), 3);
    poll();
    const VellFilterPZData& edited = page->getSets()[0];
    EXPECT_EQ(edited.fp[0], 0.f);
    EXPECT_EQ(edited.qp[0], 1.f);
    EXPECT_EQ(edited.fz[0], 0.f);
    EXPECT_EQ(edited.qz[0], 0.f);
    EXPECT_EQ(edited.types[0], VellFilterPZData::kLPF);

    // A "Free" zero moves alone.
    set = graph()->getPointData();
    set->types[6] = VellFilterPZData::kFree;
    set->qz[6] = 0.2f;
    const float poleBefore = set->fp[6];
    // Handle 14 is the zero of section 6. In other types a drag of the zero takes the pole along;
    // under "Free" the pole's frequency must not change at all.
    const CPoint zero = graph()->getHandleCentre(14);
    harness.drag(inFrame(zero), inFrame(CPoint(zero.x + 40., zero.y + 20.)), 3);
    EXPECT_EQ(graph()->getPointData()->fp[6], poleBefore);
}

TEST_F(PZEditorTest, EmptySpaceTogglesTheSpectrumAndTheHandleActionFollowsThePreference)
{
    openVoice(0);
    const CRect view = graph()->getViewSize();
    const CPoint empty(view.left + 3., view.top + 3.);
    EXPECT_FALSE(graph()->showSpectrum);
    harness.click(inFrame(empty));
    EXPECT_TRUE(graph()->showSpectrum);
    page->animate();
    // The click has only set the flag; the values are fetched by the page's next animate.
    EXPECT_EQ(graph()->spectra[0].size(), 2048u);
    harness.click(inFrame(empty));
    EXPECT_FALSE(graph()->showSpectrum);

    std::vector<int32_t> actions;
    // Takes the place of the action the page installed, so the test records which handle was meant
    // and no set is changed.
    graph()->handleAction = [&](int32_t handle) { actions.push_back(handle); };
    Prefs& prefs = Prefs::instance();
    // The preferences are one object for the whole process, so the value is put back at the end
    // for the tests that follow.
    const bool saved = prefs.getBool(Prefs::Bool::DoubleClickForTextEntry);
    const CPoint handle = inFrame(graph()->getHandleCentre(5));
    for (const bool doubleClickEntry : {true, false}) {
        SCOPED_TRACE(doubleClickEntry);
        prefs.setBool(Prefs::Bool::DoubleClickForTextEntry, doubleClickEntry);
        actions.clear();
        // Both gestures are made under either setting, and the action must be called exactly once
        // for handle 5: one gesture is the action, the other has a different use. Moving to the
        // corner takes the pointer off the handle in between.
        harness.click(handle, MouseButton::Left, Modifiers{ModifierKey::Control});
        harness.mouseMove(CPoint(5., 5.));
        harness.doubleClick(handle);
        harness.mouseMove(CPoint(5., 5.));
        EXPECT_EQ(actions, std::vector<int32_t>{5});
    }
    prefs.setBool(Prefs::Bool::DoubleClickForTextEntry, saved);
}

TEST_F(PZEditorTest, TheGraphDrawsGridGuidesPointsAndTheInfoBox)
{
    openVoice(0);
    VellFilterPZData* set = graph()->getPointData();
    ASSERT_NE(set, nullptr);
    set->types[1] = VellFilterPZData::kFree;
    set->types[2] = VellFilterPZData::kLPF;
    // Set by hand in place of a mouse move, so that the info box with the type "Free" and the
    // frequency line is drawn.
    graph()->hoveredHandle = 1;
    vgui::testing::RecordingDrawContext context(CRect(0, 0, kFrameWidth, kFrameHeight));
    graph()->draw(&context);
    const auto texts = context.recordsOf(vgui::testing::DrawRecord::Op::Text);
    std::vector<std::string> strings;
    for (const auto& record : texts)
        strings.push_back(record.text);
    for (const char* wanted : {"   -6 dB", "   6 dB", "   -18 dB", "1", "8", "Free"})
        EXPECT_NE(std::find(strings.begin(), strings.end(), wanted), strings.end()) << wanted;
    char frequency[48];
    // Formatted from the section's current frequency, so the test does not depend on the default
    // positions.
    std::snprintf(frequency, sizeof frequency, "F: %.0f Hz", PZEditorGraph::frequencyOf(set->fp[1]));
    EXPECT_NE(std::find(strings.begin(), strings.end(), frequency), strings.end());
    // A bypassed point is white at alpha 64; an LPF one opaque.
    int32_t faint = 0;
    int32_t opaque = 0;
    // Points are labelled from 1: "4" is section 3, still bypassed, and "3" is section 2, the LPF.
    // Each must be found once with its alpha.
    for (const auto& record : texts) {
        if (record.text == "4")
            faint += record.color.alpha == 64;
        if (record.text == "3")
            opaque += record.color.alpha == 255;
    }
    EXPECT_EQ(faint, 1);
    EXPECT_EQ(opaque, 1);
    // The Free zero's red marker.
    int32_t red = 0;
    // One marker, because section 1 is the one "Free" section; colour and the width of 5 tell it
    // from other rectangles.
    for (const auto& record : context.recordsOf(vgui::testing::DrawRecord::Op::Rect))
        red += record.color == CColor(255, 0, 0, 255) && record.rect.getWidth() == 5.;
    EXPECT_EQ(red, 1);
    // Vertical grid lines: 10 Hz .. 20 kHz (29 of them) and six guides.
    EXPECT_EQ(context.recordsOf(vgui::testing::DrawRecord::Op::Line).size() >= 35u, true);
}

// The panel as the product draws it: a "Free" point with its zero apart, a low-pass and a bell,
// the hovered point's info box and a spectrum behind the curve.
TEST_F(PZEditorTest, ThePanelRendersAsTheGoldenImageShows)
{
    VellFilterPZData set = getDefaultPZData();
    set.types[1] = VellFilterPZData::kFree;
    set.qz[1] = 0.25f;
    set.fz[1] = 0.3f;
    set.types[4] = VellFilterPZData::kLPF;
    set.qp[4] = set.qz[4] = 0.7f;
    set.fz[4] = set.fp[4];
    set.qz[4] = 1.f - set.qp[4];
    set.types[6] = VellFilterPZData::kBell;
    set.qp[6] = 0.8f;
    set.qz[6] = 0.2f;
    PZEditorController::sendSet(&processor.controller().messageSender(), "VoiceFilter", 0, 0, set);
    openVoice(0);
    // Computes the curve now, before the spectrum is filled by hand. Another animate with the
    // spectrum on would replace those values with the processor's.
    page->animate();
    graph()->showSpectrum = true;
    // A made-up spectrum that is the same on every run: it falls from -20 to about -61 over the
    // 2048 values, with a ripple of 6 either way.
    for (auto& channel : graph()->spectra) {
        channel.resize(2048);
        for (size_t i = 0; i < channel.size(); ++i)
            channel[i] =
                -20.f - 0.02f * static_cast<float>(i) + 6.f * std::sin(0.05f * static_cast<float>(i));
    }
    graph()->hoveredHandle = 1;
    // The fields above were written directly, so the graph is told to repaint before the frame is
    // rendered.
    graph()->invalid();
    CBitmap* frame = harness.render();
    ASSERT_NE(frame, nullptr);
    // An empty string means that the images match; otherwise gtest prints the returned text.
    EXPECT_EQ(vgui::testing::compareWithGolden("norva-pz-editor", vgui::testing::readImage(*frame)), "");
    graph()->showSpectrum = false;
}

// --- The panel drag ------------------------------------------------------------------------------

TEST_F(PZEditorTest, TheTitleDragsThePanelWithinTheFrameAtZoomOneAndTwo)
{
    openVoice(0);
    VellTextLabel* title = page->getTitleLabel();
    ASSERT_NE(title, nullptr);
    const double w = root->getWidth();
    const double h = root->getHeight();
    const struct
    {
        // inner is the mouseable area, 25 pixels inside the panel on each side. The first row
        // moves freely: 25 + 100 = 125 and 25 + 50 = 75. The others run into the limits: 50 pixels
        // stay inside at the left and right, 30 at the bottom, and the top edge stops at 0.
        CPoint to;
        CRect inner;
    } rows[] = {
        {{300 + 100, 38 + 50}, {125, 75, 125 + w - 50, 75 + h - 50}},
        {{-3000, 38}, {50 - (w - 50), 25, 50, 25 + h - 50}},
        {{5000, 38}, {kFrameWidth - 50, 25, kFrameWidth - 50 + w - 50, 25 + h - 50}},
        {{300, -900}, {25, 0, 25 + w - 50, h - 50}},
        {{300, 5000}, {25, kFrameHeight - 30, 25 + w - 50, kFrameHeight - 30 + h - 50}},
    };
    for (const double zoom : {1., 2.}) {
        harness.frame().setZoom(zoom);
        for (const auto& row : rows) {
            SCOPED_TRACE(::testing::Message() << "zoom " << zoom << " to " << row.to.x << "," << row.to.y);
            // Puts the panel back at the origin, as each row's rectangle is worked out from there
            // and not from where the last drag ended.
            root->setViewSize(CRect(0, 0, w, h));
            root->setMouseableArea(CRect(0, 0, w, h));
            // The mouse moves in zoomed pixels while the panel keeps unzoomed ones: at zoom 2 the
            // press is at (600, 76), and the expected rectangles stay the same.
            harness.drag(CPoint(300 * zoom, 38 * zoom), CPoint(row.to.x * zoom, row.to.y * zoom), 3);
            EXPECT_EQ(root->getMouseableArea(), row.inner);
            CRect outer = row.inner;
            // A negative inset grows the rectangle, which gives the whole panel around its
            // mouseable area.
            outer.inset(-25, -25);
            EXPECT_EQ(root->getViewSize(), outer);
            EXPECT_FALSE(page->getPanelDrag().isDragging());
        }
    }
    harness.frame().setZoom(1.);

    // A cancelled gesture ends the drag where the panel is.
    root->setViewSize(CRect(0, 0, w, h));
    harness.mouseDown(CPoint(300, 38));
    harness.mouseMove(CPoint(320, 48));
    EXPECT_TRUE(page->getPanelDrag().isDragging());
    harness.cancel();
    EXPECT_FALSE(page->getPanelDrag().isDragging());
    const CRect after = root->getViewSize();
    // With the gesture cancelled this is a plain mouse move, so the panel must stay where the
    // cancel left it.
    harness.mouseMove(CPoint(400, 100));
    EXPECT_EQ(root->getViewSize(), after);
}

}  // namespace pz_editor_test
