// The oscillator module page on a controller connected to a processor: the type switch with its
// undo, the routing buttons, the loop mode wheel, the container's drop target, the pitch source
// menu, the header menu and the whole-oscillator copies, pastes and swaps with their undo.
#include "tests/GUI/PageFixture.h"

#include "sdk/gui/dnd/CDropSource.h"
#include "source/Controller/ControllerContext.h"
#include "source/Core/Messages/DSPMessageSender.h"
#include "source/Core/UndoManager.h"
#include "source/DSP/Modulation/ModMatrix.h"
#include "source/DSP/NorvaDSP.h"
#include "source/GUI/ModulationAssignment.h"
#include "source/GUI/Osc/OscController.h"
#include "source/GUI/Osc/SubOscController.h"
#include "source/GUI/Osc/UnisonOverview.h"
#include "source/GUI/Views/TextControls.h"
#include "source/GUI/Views/VellControl.h"
#include "source/GUI/Views/VellControlBase.h"
#include "tests/GUI/Osc/OscTypePageSupport.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace osc_page_test {

using namespace vgui;
using page_test::PageFixture;

using osc_test::itemOf;
using osc_test::titlesOf;

// Holds one oscillator page with a control for each tag the tests use. The processor is shared by
// the whole suite, so routings, oscillators, clipboard and undo history have to be put back
// between tests.
struct OscPageTest : PageFixture, ::testing::Test
{
    static void SetUpTestSuite() { startProcessor(); }
    static void TearDownTestSuite() { stopProcessor(); }

    // The tests here are built with the default index, so osc is the page of oscillator A. Tests
    // that need B or the noise oscillator create a second controller themselves.
    explicit OscPageTest(int32_t index = 0)
    {
        processor.controller().getUndoManager().clear();
        clearMatrix();
        UIDescriptionBuilder builder;
        builder.tag("Type", OscController::kParamType)
            .tag("Header", OscController::kParamEnable)
            .tag("Filter", OscController::kFilter1OnTag)
            .tag("Direct", OscController::kDirectOutTag)
            .tag("LoopMode", OscController::kParamLoopMode)
            .tag("PitchSource", OscController::kParamPitchSource)
            .tag("Span", OscController::kParamUnisonSpan)
            .tag("Unison", OscController::kParamUnison)
            .tpl("Page",
                 view("CViewContainer")
                     .size(400, 300)
                     .sub("OscController" + std::to_string(index))
                     .add(view("VellOptionMenu").at(0, 0).size(60, 16).attr("control-tag", "Type"))
                     .add(view("VellKnob").at(70, 0).size(20, 20).attr("control-tag", "Header"))
                     .add(view("VellOnOffButton").at(100, 0).size(20, 20).attr("control-tag", "Filter"))
                     .add(view("VellOnOffButton").at(130, 0).size(20, 20).attr("control-tag", "Direct"))
                     .add(view("VellAdvancedOptionMenu")
                              .at(160, 0)
                              .size(60, 16)
                              .attr("control-tag", "LoopMode"))
                     .add(view("VellAdvancedOptionMenu")
                              .at(230, 0)
                              .size(40, 16)
                              .attr("control-tag", "PitchSource"))
                     .add(view("VellKnob").at(280, 0).size(20, 20).attr("control-tag", "Span"))
                     .add(view("VellKnob").at(310, 0).size(20, 20).attr("control-tag", "Unison"))
                     .add(view("UnisonOverview").at(340, 0).size(40, 20))
                     .add(view("CViewContainer").at(0, 30).size(90, 317))
                     .add(view("CViewContainer").at(100, 30).size(90, 318))
                     .add(view("CViewContainer").at(200, 30).size(90, 319)));
        // The oscillator's index is the last character of the sub-controller's name:
        // "OscController0" gives '0' - '0' = 0. That works for a single digit only.
        build(builder, [this](std::string_view name, IController* parent) -> IController* {
            const int32_t n = name.back() - '0';
            osc = new OscController(parent, &processor.controller(), &description, &harness.runLoop(), n);
            page = osc;
            return osc;
        });
        // Forgets the host calls recorded while the page was built, so tests see just their own.
        clearCalls();
    }
    ~OscPageTest() override
    {
        // The routings go first, then the three oscillators the tests change; the noise oscillator
        // is only copied from. The undo history is cleared last, so nothing these resets may
        // record is left over.
        clearMatrix();
        for (int32_t n = 0; n < 3; ++n)
            processor.controller().initModule("Oscillator", n);
        poll();
        // The clipboard belongs to the controller's context and would outlive the test. The header
        // menu test relies on it being empty when it expects "Paste" to be disabled.
        processor.controller().getControllerContext().oscClipboard = nullptr;
        processor.controller().getUndoManager().clear();
    }

    // The controller's tick: the processor answers with what changed.
    void poll()
    {
        processor.controller().messageSender().sendPollForMessages();
        processor.idleLoop->fire();
    }
    // Resets the slots one after another and polls once at the end, so the controller has caught
    // up before the page is built or the oscillators are reset.
    void clearMatrix()
    {
        for (int32_t slot = 0; slot < NorvaSubController::kNumModSlots; ++slot)
            resetModSlotParams(&processor.controller().messageSender(), &processor.controller(), slot);
        poll();
    }
    // The parameter hides the member of the same name: here osc is an oscillator's number, not the
    // page.
    vst3::ParamID oscId(int32_t osc, int32_t index)
    {
        return processor.controller().getParamIDFor("Oscillator", osc, index);
    }
    double valueOf(vst3::ParamID id) { return processor.controller().getParamNormalized(id); }
    void setValue(vst3::ParamID id, double value)
    {
        processor.controller().setParamAndPerformEdit(id, value);
    }
    double plainOf(vst3::ParamID id)
    {
        auto* parameter = processor.controller().getParameterObject(id);
        return parameter->toPlain(parameter->getNormalized());
    }
    // Takes the value in the parameter's own units, such as 12 voices or loop mode 4, and converts
    // it to the 0 to 1 range that edits use. For an unknown ID the assertion leaves this helper,
    // not the test.
    void setPlain(vst3::ParamID id, double plain)
    {
        auto* parameter = processor.controller().getParameterObject(id);
        ASSERT_NE(parameter, nullptr) << id;
        setValue(id, parameter->toNormalized(plain));
    }
    // Looks at the direct children of the root view only and returns the first match, or null. T
    // must be a control class, because the tag is read through CControl.
    template <class T>
    T* controlWithTag(int32_t tag)
    {
        for (uint32_t n = 0; n < root->getNbViews(); ++n)
            if (auto* control = dynamic_cast<T*>(root->getView(n));
                control && dynamic_cast<CControl*>(control)->getTag() == tag)
                return control;
        return nullptr;
    }
    // Routes a mod slot from a source to a parameter, as the processor keeps it.
    void route(int32_t slot, int32_t source, vst3::ParamID id)
    {
        // The matrix takes a destination as its position in this list, not as a parameter ID, so
        // the ID is looked up first. A parameter that is not in the list cannot be routed to, and
        // the assertion says so.
        const auto& ids = processor.controller().getModDestinationIDs();
        const auto found = std::find(ids.begin(), ids.end(), id);
        ASSERT_NE(found, ids.end()) << id;
        processor.controller().messageSender().sendModMatrixAssign(slot, source, 0,
                                                                   static_cast<int32_t>(found - ids.begin()));
        poll();
    }
    // The slots that aim at the parameter.
    std::vector<int32_t> slotsAt(vst3::ParamID id)
    {
        // The slots come back in ascending order, so a test can compare them with a literal list.
        std::vector<int32_t> slots;
        for (int32_t slot = 0; slot < NorvaSubController::kNumModSlots; ++slot)
            if (processor.controller().getModSlotDestinationID(slot) == id)
                slots.push_back(slot);
        return slots;
    }
    // The processor's oscillator as JSON text, its blocks' instance numbers taken out.
    std::string oscState(int32_t osc)
    {
        const auto bytes =
            processor.controller().messageSender().sendAddToJsonAsCbor("Oscillator", osc, true);
        // With exceptions turned off, malformed bytes give a discarded value instead of a throw,
        // and the text then simply fails to match.
        std::string text = nlohmann::json::from_cbor(bytes, true, false).dump();
        // Masks the digit so that the states of two oscillators can be compared: "Osc0" and "Osc1"
        // both become "Osc#". Digits above 2 are left as they are. Moving on by 3 steps past the
        // match just handled, so the loop ends.
        for (size_t at = 0; (at = text.find("Osc", at)) != std::string::npos; at += 3)
            if (at + 3 < text.size() && text[at + 3] >= '0' && text[at + 3] <= '2')
                text[at + 3] = '#';
        return text;
    }
    UndoManager& undo() { return processor.controller().getUndoManager(); }
    // A header drag of oscillator `source` dropped on this page's header.
    bool dropHeader(int32_t source, Modifiers modifiers)
    {
        // Builds the same data a drag of that oscillator's header carries, so the source need not
        // be on the screen.
        const auto bytes = ModSourceDragInfo::encode(OscController::dragSourceOfOsc(source));
        auto package =
            makeOwned<CDropSource>(bytes.data(), static_cast<uint32_t>(bytes.size()), IDataPackage::kBinary);
        DragEventData data{package, {}, modifiers};
        auto* header = controlWithTag<CControl>(OscController::kParamEnable);
        // The move is checked before the drop: no operation onto the same oscillator, a copy with
        // Alt, a move otherwise. Shift does not change this answer; it matters at the drop.
        EXPECT_EQ(osc->onDragMove(header, data), source == osc->getModuleIndex()   ? DragOperation::None
                                                 : modifiers.has(ModifierKey::Alt) ? DragOperation::Copy
                                                                                   : DragOperation::Move);
        return osc->onDrop(header, data);
    }

    // The page under test, set while the view is built; the fixture's page pointer refers to the
    // same object.
    OscController* osc = nullptr;
};

TEST_F(OscPageTest, TheTypeMenuSwitchesTypeAndUnisonAsOneStep)
{
    auto* menu = controlWithTag<VellOptionMenu>(OscController::kParamType);
    ASSERT_NE(menu, nullptr);
    const vst3::ParamID type = oscId(0, OscController::kParamType);
    const vst3::ParamID unison = oscId(0, OscController::kParamUnison);
    // Twelve voices are more than the spectral type allows, which makes its cap visible further
    // down.
    setPlain(unison, 12);
    undo().clear();
    clearCalls();

    // The qualified call runs the base class's popup, even if VellOptionMenu has its own version.
    ASSERT_TRUE(menu->COptionMenu::popup());
    EXPECT_EQ(menu->getNbEntries(), 5);
    // The title is read from the menu instead of being written here, so renaming the type does not
    // break the test.
    const std::string sampleTitle = menu->getEntry(2)->getTitle();
    ASSERT_TRUE(harness.chooseMenuItem({sampleTitle}));
    harness.advance(1);
    EXPECT_EQ(osc->getOscType(), kOsc_Sample);
    EXPECT_EQ(processor.controller().getOscillatorType(0), kOsc_Sample);
    // The type is a private parameter: the host hears of the unison only.
    EXPECT_EQ(plainOf(type), kOsc_Sample);
    // The host must see the unison edit as one closed gesture, opened by a begin and finished by
    // an end.
    EXPECT_EQ(callsFor(unison).front().what, "begin");
    EXPECT_EQ(callsFor(unison).back().what, "end");
    EXPECT_EQ(undo().size(), 1u);

    // The same type again: nothing.
    osc->setOscType(kOsc_Sample);
    EXPECT_EQ(undo().size(), 1u);

    // Spectral caps the unison; undo brings back the type and the count.
    osc->setOscType(kOsc_Spectral);
    EXPECT_LT(plainOf(unison), 12.0);
    // Two steps are on the history by now, as choosing the same type again added none. The first
    // undo goes from spectral to sample with 12 voices again, the second from sample to wavetable.
    undo().undo();
    EXPECT_EQ(osc->getOscType(), kOsc_Sample);
    EXPECT_EQ(plainOf(unison), 12.0);
    undo().undo();
    EXPECT_EQ(osc->getOscType(), kOsc_WT);
}

// A slot made granular in the editor keeps its "Scan Key Track", off or on, as one made granular by
// the host or a stored sound does; undo takes the type back.
TEST_F(OscPageTest, AGranularSlotKeepsItsScanKeyTrack)
{
    const vst3::ParamID scanTrack = oscId(0, OscController::kParamScanKeyTrack);
    // Both ends are tried, because a switch that forced the value either way would pass with one
    // of them. The undo at the end of a round returns the slot to wavetable for the next.
    for (const double value : {0.0, 100.0}) {
        SCOPED_TRACE(value);
        setPlain(scanTrack, value);
        undo().clear();
        osc->setOscType(kOsc_Granular);
        EXPECT_EQ(osc->getOscType(), kOsc_Granular);
        EXPECT_EQ(plainOf(scanTrack), value);
        EXPECT_EQ(undo().size(), 1u);
        undo().undo();
        EXPECT_EQ(osc->getOscType(), kOsc_WT);
        EXPECT_EQ(plainOf(scanTrack), value);
    }
}

TEST_F(OscPageTest, RoutingButtonsFollowAndSetTheRouting)
{
    auto* filter = controlWithTag<CControl>(OscController::kFilter1OnTag);
    auto* direct = controlWithTag<CControl>(OscController::kDirectOutTag);
    ASSERT_NE(filter, nullptr);
    ASSERT_NE(direct, nullptr);
    // Two parameters hold the whole routing. The destination is 0 for the filters, 1 for master
    // and 2 for direct out. The balance matters at destination 0: 0.0 is filter 1 alone, 1.0
    // filter 2 alone, and 0.5 feeds both.
    const vst3::ParamID balance = 9000000;
    const vst3::ParamID destination = 109000003;
    const vst3::ParamID filter1 = osc->getParamIdForTag(OscController::kFilter1OnTag);
    const vst3::ParamID filter2 = osc->getParamIdForTag(OscController::kFilter2OnTag);
    const vst3::ParamID directOut = osc->getParamIdForTag(OscController::kDirectOutTag);
    // Sends the press as a tag and a value, so filter 2 can be pressed although the page holds a
    // single filter button.
    auto press = [&](int32_t tag, float value) {
        CTagUpdate update(tag, value);
        osc->valueChanged(&update);
    };
    // A starting routing, one button press and the routing expected after it.
    struct Row
    {
        const char* what;
        int32_t startDestination;
        double startBalance;
        int32_t tag;
        float value;
        int32_t destination;
        double balance;
    };
    // Switching on the second filter moves the balance to the middle, and switching one of two off
    // moves it to the other's end. Coming back from master starts clean: the old balance of 0.3
    // becomes 0.0, not a leftover mix.
    const Row rows[] = {
        {"filter 2 on beside filter 1", 0, 0.0, OscController::kFilter2OnTag, 1.f, 0, 0.5},
        {"filter 1 off while both", 0, 0.5, OscController::kFilter1OnTag, 0.f, 0, 1.0},
        {"the only filter off: master", 0, 0.0, OscController::kFilter1OnTag, 0.f, 1, 0.0},
        {"filter 1 from master", 1, 0.3, OscController::kFilter1OnTag, 1.f, 0, 0.0},
        {"direct out on", 1, 0.0, OscController::kDirectOutTag, 1.f, 2, 0.0},
        {"direct out off: master", 2, 0.0, OscController::kDirectOutTag, 0.f, 1, 0.0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        setPlain(destination, row.startDestination);
        setValue(balance, row.startBalance);
        press(row.tag, row.value);
        EXPECT_EQ(plainOf(destination), row.destination);
        EXPECT_DOUBLE_EQ(valueOf(balance), row.balance);
        // The button states follow from the two parameters. After the first row the destination is
        // 0 and the balance 0.5, which is below 1 and above 0, so both filter buttons are on.
        EXPECT_EQ(valueOf(filter1), row.destination == 0 && row.balance < 1.0 ? 1.0 : 0.0);
        EXPECT_EQ(valueOf(filter2), row.destination == 0 && row.balance > 0.0 ? 1.0 : 0.0);
        EXPECT_EQ(valueOf(directOut), row.destination == 2 ? 1.0 : 0.0);
    }
    // The remembered destination is the last one other than the filter.
    setPlain(destination, 2);
    setPlain(destination, 0);
    setValue(balance, 0.0);
    press(OscController::kFilter1OnTag, 0.f);
    EXPECT_EQ(plainOf(destination), 2);
    // The filter button serves the filter the filter panel shows.
    processor.controller().setParamNormalized(OscController::kSelectedFilterID, 1.0);
    EXPECT_EQ(filter->getTag(), OscController::kFilter2OnTag);
    processor.controller().setParamNormalized(OscController::kSelectedFilterID, 0.0);
    EXPECT_EQ(filter->getTag(), OscController::kFilter1OnTag);
}

TEST_F(OscPageTest, TheLoopModeWheelWrapsOnSamplePages)
{
    auto* menu = controlWithTag<VellAdvancedOptionMenu>(OscController::kParamLoopMode);
    ASSERT_NE(menu, nullptr);
    const vst3::ParamID loopMode = oscId(0, OscController::kParamLoopMode);
    // False means the page did not handle the wheel and leaves it to the menu.
    EXPECT_FALSE(osc->onOptionMenuWheel(menu, 1)) << "not a sample type";
    osc->setOscType(kOsc_Sample);
    // 4 is the last loop mode, so one step up wraps to 0 and one step down from there wraps back
    // to 4.
    setPlain(loopMode, 4);
    EXPECT_TRUE(osc->onOptionMenuWheel(menu, 1));
    EXPECT_EQ(plainOf(loopMode), 0);
    EXPECT_TRUE(osc->onOptionMenuWheel(menu, -1));
    EXPECT_EQ(plainOf(loopMode), 4);
    EXPECT_EQ(menu->shownText(), osc->getParamValueText(OscController::kParamLoopMode));
    // Granular in manual mode leaves the wheel to the menu.
    osc->setOscType(kOsc_Granular);
    setPlain(oscId(0, OscController::kParamManualPositionMode), 1);
    EXPECT_FALSE(osc->onOptionMenuWheel(menu, 1));
    EXPECT_EQ(menu->shownText(), "MANUAL");
}

TEST_F(OscPageTest, RelativeAndLinkedLoopsKeepTheMarkersInPlace)
{
    auto set = [&](int32_t index, double value) {
        processor.controller().setParamNormalized(oscId(0, index), value);
    };
    auto value = [&](int32_t index) { return valueOf(oscId(0, index)); };
    set(OscController::kParamStart, 0.2);
    set(OscController::kParamEnd, 0.8);
    set(OscController::kParamLoopStart, 0.3);
    set(OscController::kParamLoopEnd, 0.6);
    undo().clear();

    // Relative positions are measured from the sample start: 0.3 - 0.2 = 0.1 for the loop start
    // and 0.6 - 0.2 = 0.4 for the loop end. The loop stays where it was in the sample.
    osc->toggleRelativeLoop();
    EXPECT_EQ(plainOf(oscId(0, OscController::kParamLoopStartLink)), 1.0);
    EXPECT_NEAR(value(OscController::kParamLoopStart), 0.1, 1e-9);
    EXPECT_NEAR(value(OscController::kParamLoopEnd), 0.4, 1e-9);
    EXPECT_EQ(undo().size(), 1u);

    // Linked, the loop end holds the length: (0.3 within [-0.1, 0.5] + 1) / 2.
    osc->toggleLinkLoopLength();
    // The length is 0.4 - 0.1 = 0.3, and (0.3 + 1) / 2 = 0.65. Switching the link off again adds
    // the length to the loop start, 0.1 + 0.3 = 0.4, so the marker has not moved.
    EXPECT_NEAR(value(OscController::kParamLoopEnd), 0.65, 1e-9);
    osc->toggleLinkLoopLength();
    EXPECT_NEAR(value(OscController::kParamLoopEnd), 0.4, 1e-9);
    EXPECT_EQ(undo().size(), 3u);

    // The three toggles recorded one step each; taking them back in turn must restore the absolute
    // positions exactly.
    undo().undo();
    undo().undo();
    undo().undo();
    EXPECT_EQ(plainOf(oscId(0, OscController::kParamLoopStartLink)), 0.0);
    EXPECT_NEAR(value(OscController::kParamLoopStart), 0.3, 1e-9);
    EXPECT_NEAR(value(OscController::kParamLoopEnd), 0.6, 1e-9);
}

TEST_F(OscPageTest, TheUnisonOverviewShowsWhileAUnisonKnobIsEdited)
{
    UnisonOverview* overview = osc->getUnisonOverview();
    auto* knob = controlWithTag<CControl>(OscController::kParamUnison);
    ASSERT_NE(overview, nullptr);
    ASSERT_NE(knob, nullptr);
    EXPECT_FALSE(overview->isVisible());
    // Set before the edit begins, so the overview has to pick up the current count when it
    // appears. The change to 6 then has to reach it while it is showing.
    setPlain(oscId(0, OscController::kParamUnison), 4);
    osc->controlBeginEdit(knob);
    EXPECT_TRUE(overview->isVisible());
    EXPECT_EQ(overview->voiceCount, 4);
    setPlain(oscId(0, OscController::kParamUnison), 6);
    EXPECT_EQ(overview->voiceCount, 6);
    osc->controlEndEdit(knob);  // the mouse is elsewhere
    EXPECT_FALSE(overview->isVisible());
}

TEST_F(OscPageTest, OnlyTheContainerOf318PixelsTakesDrops)
{
    ASSERT_NE(osc->getOscContainer(), nullptr);
    EXPECT_EQ(osc->getOscContainer()->getViewSize().getHeight(), 318.);
    // The page has containers of 317, 318 and 319 pixels. Counting the wrapped ones shows that the
    // height must match exactly, not just come close.
    int32_t wrapped = 0;
    for (uint32_t n = 0; n < root->getNbViews(); ++n)
        if (auto* container = dynamic_cast<CViewContainer*>(root->getView(n)))
            wrapped += dynamic_cast<OscViewContainerDropTarget*>(container->getDropTarget().get()) ? 1 : 0;
    EXPECT_EQ(wrapped, 1);
}

TEST_F(OscPageTest, PitchSourcesThatWouldFeedBackAreDisabled)
{
    auto* menu = controlWithTag<VellAdvancedOptionMenu>(OscController::kParamPitchSource);
    ASSERT_NE(menu, nullptr);
    const vst3::ParamID sourceOfB = oscId(1, OscController::kParamPitchSource);
    const vst3::ParamID sourceOfC = oscId(2, OscController::kParamPitchSource);
    // The prepopup call works out the enabled states afresh. Entry 0 is "--", so the letters stand
    // for entries 1 to 3, the oscillators A, B and C, with e for enabled and d for disabled.
    auto enabled = [&] {
        osc->onOptionMenuPrePopup(menu);
        std::string states;
        for (int32_t k = 1; k <= 3; ++k)
            states += menu->getEntry(k)->isEnabled() ? 'e' : 'd';
        return states;
    };
    // A can never follow itself, so the first letter stays d throughout.
    EXPECT_EQ(enabled(), "dee");
    setPlain(sourceOfB, 1);  // B follows A
    // With B following A, choosing B for A would close a circle. C is still free to be chosen.
    EXPECT_EQ(enabled(), "dde");
    setPlain(sourceOfC, 2);  // C follows B, which follows A
    // C leads to A by way of B, so the check has to follow the chain and not just look one step
    // ahead.
    EXPECT_EQ(enabled(), "ddd");
    setPlain(sourceOfB, 0);
    // C still follows B, but B follows nobody now, so neither of them leads back to A.
    EXPECT_EQ(enabled(), "dee");
    setPlain(sourceOfC, 0);
    EXPECT_EQ(menu->shownText(), "--");
    setPlain(oscId(0, OscController::kParamPitchSource), 3);
    EXPECT_EQ(menu->shownText(), "C");
}

TEST_F(OscPageTest, MenusOfTheControls)
{
    auto* header = controlWithTag<CControl>(OscController::kParamEnable);
    // The returned menu comes with a reference, which owned() takes over so that it is released at
    // the end of the test.
    auto headerMenu = owned(osc->createContextMenu(header, {}, {}));
    ASSERT_TRUE(headerMenu);
    const auto titles = titlesOf(headerMenu);
    for (const char* title : {"Init Module", "Copy", "Copy (w/mods)", "Paste", "Enable Pitch Tracking"})
        EXPECT_NE(std::find(titles.begin(), titles.end(), title), titles.end()) << title;
    EXPECT_FALSE(itemOf(headerMenu, "Paste")->isEnabled()) << "nothing copied";
    EXPECT_EQ(itemOf(headerMenu, "Enable Pitch Bend Tracking"), nullptr) << "not a sample type";

    auto* span = controlWithTag<CControl>(OscController::kParamUnisonSpan);
    auto spanMenu = owned(osc->createContextMenu(span, {}, {}));
    ASSERT_TRUE(spanMenu);
    EXPECT_EQ(spanMenu->getEntry(1)->getTitle(), "Bipolar");

    EXPECT_EQ(osc->createContextMenu(controlWithTag<CControl>(OscController::kParamType), {}, {}), nullptr);
    // The question marks stand for the module's letter, and both of them must be replaced.
    EXPECT_EQ(osc->substituteModuleLetter("? Pitch ?"), "A Pitch A");
}

// The processor's oscillators are told apart by their type, a parameter the processor hears of
// at once.
TEST_F(OscPageTest, PasteWithModulationsReplacesTheRoutingsAndUndoesAsOneStep)
{
    const vst3::ParamID volumeA = oscId(0, OscController::kParamVolume);
    const vst3::ParamID volumeB = oscId(1, OscController::kParamVolume);
    const vst3::ParamID pitchB = oscId(1, 4);
    // Gives A another type than B. If the two states were equal, the comparison after the paste
    // would prove nothing.
    osc->setOscType(kOsc_Sample);
    route(0, 6, volumeA);
    route(1, 7, pitchB);
    const auto stateOfA = oscState(0);
    const auto stateOfB = oscState(1);
    ASSERT_NE(stateOfA, stateOfB);
    undo().clear();

    // Copies oscillator A together with its modulations; false would leave them out.
    osc->setClipboardLambda(true);
    osc->setOscType(kOsc_Granular);  // after the copy: not pasted
    // The type change after the copy recorded a step of its own, which must not count towards the
    // paste.
    undo().clear();
    // A bare controller for oscillator B, with no parent and no views. The test holds the
    // reference from new, which the release at the end gives back.
    auto* pageB = new OscController(nullptr, &processor.controller(), &description, &harness.runLoop(), 1);
    pageB->paste();
    poll();
    // B must equal A as it was when copied, a sample oscillator, not the granular one A has become
    // since.
    EXPECT_EQ(oscState(1), stateOfA);
    EXPECT_TRUE(slotsAt(pitchB).empty()) << "B's routing is gone";
    EXPECT_EQ(slotsAt(volumeB).size(), 1u) << "A's routing now aims at B";
    EXPECT_EQ(slotsAt(volumeA).size(), 1u) << "A keeps its own";
    EXPECT_EQ(undo().size(), 1u);

    // One undo has to restore both halves of the paste: B's own state, and its routing in the same
    // slot 1 as before.
    undo().undo();
    poll();
    EXPECT_EQ(oscState(1), stateOfB);
    EXPECT_EQ(slotsAt(pitchB), std::vector<int32_t>{1});
    EXPECT_TRUE(slotsAt(volumeB).empty());
    pageB->release();
}

TEST_F(OscPageTest, PasteWithoutModulationsKeepsTheDestinationsRoutings)
{
    const vst3::ParamID pitchB = oscId(1, 4);
    route(1, 7, pitchB);
    osc->setOscType(kOsc_Spectral);
    const auto stateOfA = oscState(0);
    osc->setClipboardLambda(false);
    auto* pageB = new OscController(nullptr, &processor.controller(), &description, &harness.runLoop(), 1);
    pageB->paste();
    poll();
    EXPECT_EQ(oscState(1), stateOfA);
    // The sound is replaced, but slot 1 keeps aiming at B's pitch because the copy carried no
    // routings.
    EXPECT_EQ(slotsAt(pitchB), std::vector<int32_t>{1});
    pageB->release();
}

TEST_F(OscPageTest, HeaderDropsSwapOrCopyAndUndo)
{
    const vst3::ParamID pitchB = oscId(1, 4);
    osc->setOscType(kOsc_Sample);
    // Polls first, so that the types are read after the processor has answered the drop or the
    // undo.
    auto types = [&] {
        poll();
        return std::make_pair(processor.controller().getOscillatorType(0),
                              processor.controller().getOscillatorType(1));
    };
    const auto before = std::make_pair(int32_t(kOsc_Sample), int32_t(kOsc_WT));
    const auto swapped = std::make_pair(int32_t(kOsc_WT), int32_t(kOsc_Sample));
    ASSERT_EQ(types(), before);
    undo().clear();

    EXPECT_FALSE(dropHeader(0, {})) << "onto itself";
    EXPECT_EQ(undo().size(), 0u);

    // A drop without modifiers exchanges the two oscillators, and one undo exchanges them back.
    EXPECT_TRUE(dropHeader(1, {}));
    EXPECT_EQ(types(), swapped);
    undo().undo();
    EXPECT_EQ(types(), before);

    // Alt copies B onto A; with Shift its routings come along.
    route(3, 8, pitchB);
    // Both end up as wavetable, since B is copied and keeps its own type. Without Shift, no slot
    // may aim at A's pitch.
    EXPECT_TRUE(dropHeader(1, Modifiers{ModifierKey::Alt}));
    EXPECT_EQ(types(), std::make_pair(int32_t(kOsc_WT), int32_t(kOsc_WT)));
    EXPECT_TRUE(slotsAt(oscId(0, 4)).empty());
    undo().undo();
    EXPECT_EQ(types(), before);
    // Shift adds a slot for A's pitch. The undo must remove just that one, with B's original
    // routing still in slot 3.
    EXPECT_TRUE(dropHeader(1, Modifiers{ModifierKey::Alt, ModifierKey::Shift}));
    poll();
    EXPECT_EQ(slotsAt(oscId(0, 4)).size(), 1u);
    undo().undo();
    poll();
    EXPECT_TRUE(slotsAt(oscId(0, 4)).empty());
    EXPECT_EQ(slotsAt(pitchB), std::vector<int32_t>{3});
}

TEST_F(OscPageTest, CopyToFromTheNoiseOscillatorIsOneStepPerDestination)
{
    // Index 3 is the noise oscillator, which needs a controller of its own as the page belongs to
    // A.
    auto* noise = new OscController(nullptr, &processor.controller(), &description, &harness.runLoop(), 3);
    undo().clear();
    // Two copies to different destinations must stay two steps, so that each can be undone by
    // itself.
    noise->copyNoiseTo(0);
    noise->copyNoiseTo(2);
    EXPECT_EQ(undo().size(), 2u);
    noise->release();
}

}  // namespace osc_page_test
