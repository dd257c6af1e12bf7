// The voice filter page on a controller connected to a processor: the grouped type menu, the
// rocker and wheel, the filter selector, the display's gestures as host gestures, the response
// computed from the page's knob record, the live spectra, pole-zero answers from the processor
// and the undoable replacement of the four pole-zero sets.
#include "tests/GUI/PageFixture.h"

#include "resources/skin/FilterPageArt.h"
#include "resources/uidesc/FilterPageTemplates.h"
#include "tests/GUI/ProductPage.h"

#include "source/Core/Messages/MessageIds.h"
#include "source/Core/Messages/VstMessage.h"
#include "source/Core/UndoManager.h"
#include "source/DSP/NorvaDSP.h"
#include "source/GUI/ModulationAssignment.h"
#include "sdk/gui/dnd/CDropSource.h"
#include "source/Core/State/TypedFileWriter.h"
#include "tests/support/ScratchDir.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <vector>
#include "source/GUI/Pages/FilterController.h"
#include "source/GUI/Views/BitmapTextParamDisp.h"
#include "source/GUI/Views/FilterDisplay.h"
#include "source/GUI/Views/VellOptionMenu.h"
#include "source/GUI/Views/VellSwitches.h"

using namespace vgui;
using page_test::PageFixture;

namespace filter_page_test {

// A filter's parameter id is its base plus an index, so the cutoff of filter 2 is 2001000 + 3 =
// 2001003. The base alone, index 0, is the filter's enable switch.
constexpr vst3::ParamID kFilter1 = 2000000;
constexpr vst3::ParamID kFilter2 = 2001000;
constexpr int32_t kType = 2;
constexpr int32_t kFreq = 3;
constexpr int32_t kReso = 4;

// The processor is shared by the suite and keeps two sets of values: the controller's, which the
// page shows, and those of the DSP filters. A host edit changes just the first here, so a test
// that swaps, copies or pastes has to prepare both with setBoth and check the outcome on the DSP
// side.
struct FilterPageTest : PageFixture, ::testing::Test
{
    static void SetUpTestSuite() { startProcessor(); }
    static void TearDownTestSuite() { stopProcessor(); }

    FilterPageTest()
    {
        // The undo manager belongs to the shared controller. Tests count its steps, so leftovers
        // would break those counts.
        processor.controller().getUndoManager().clear();
        processor.edit(FilterController::kUIParamSelectedFilter, 0.);
        for (const vst3::ParamID filter : {kFilter1, kFilter2}) {
            processor.edit(filter, 1.);  // enabled
            // Type 7 is "Low Pass 24", an ordinary type without the pole-zero editor, so tests of
            // pole-zero behaviour have to switch to it themselves.
            processor.edit(filter + kType, 7.);
        }
        processor.edit(FilterController::kUIParamFilterViewMode, 0.);
        // Tests reach the views by their order of adding: 0 display, 1 type menu, 2 cutoff, 3
        // resonance, 4 bitmap text, 5 rocker, 6 pole-zero button, 7 selector. The control tags of
        // type, cutoff and resonance are plain indices; the page maps them to the filter it shows.
        UIDescriptionBuilder builder;
        builder.tag("Type", kType)
            .tag("Freq", kFreq)
            .tag("Reso", kReso)
            .tag("Rocker", FilterController::kUIParamRockerSwitch)
            .tag("OpenPZ", FilterController::kUIParamOpenPZEditor)
            .tag("Selected", FilterController::kUIParamSelectedFilter)
            .tpl("Page",
                 view("CViewContainer")
                     .size(400, 300)
                     .sub("FilterController")
                     .add(view("FilterDisplay").at(0, 0).size(300, 150))
                     .add(view("VellOptionMenu").at(0, 160).size(100, 20).attr("control-tag", "Type"))
                     .add(view("VellKnob").at(110, 160).size(30, 30).attr("control-tag", "Freq"))
                     .add(view("VellKnob").at(150, 160).size(30, 30).attr("control-tag", "Reso"))
                     .add(view("BitmapTextParamDisp").at(190, 160).size(60, 20))
                     .add(view("VellRockerSwitch").at(260, 160).size(20, 30).attr("control-tag", "Rocker"))
                     .add(view("VellKickButton").at(290, 160).size(20, 20).attr("control-tag", "OpenPZ"))
                     .add(view("VellKickButton").at(0, 200).size(100, 20).attr("control-tag", "Selected")));
        // The 0 makes the page start on filter 1, in line with the selection set above.
        build(builder, [this](std::string_view, IController* parent) {
            filters =
                new FilterController(parent, &processor.controller(), 0, &description, &harness.runLoop());
            page = filters;
            return filters;
        });
        display = viewAt<FilterDisplay>(0);
        typeMenu = viewAt<VellOptionMenu>(1);
        // Building and the edits above may leave host calls behind; a test should find just its
        // own.
        clearCalls();
    }
    ~FilterPageTest() override { processor.controller().getUndoManager().clear(); }

    // The controller's value, which edits and the page change at once. engineType gives the DSP
    // filter's value instead, and the two can differ.
    double typeOf(vst3::ParamID filter) { return processor.plain(filter + kType); }
    // A filter parameter on both sides (this processor hears no host edits).
    void setBoth(vst3::ParamID filter, int32_t index, double plain)
    {
        // The DSP side gets the normalized value read back from the controller, not the plain one,
        // so any rounding by the parameter is the same on both sides.
        const auto id = filter + static_cast<vst3::ParamID>(index);
        processor.edit(id, plain);
        processor.dsp->voiceFilter(filter == kFilter1 ? 0 : 1)
            .setParamNormalized(index, processor.controller().getParamNormalized(id), 0);
    }
    // The processor's type of filter 0 or 1: its host parameters reach the controller only with a
    // process call, which this processor does not get.
    double engineType(int32_t filter) { return processor.dsp->voiceFilter(filter).param(kType).plain; }
    double engineValue(int32_t filter, int32_t index)
    {
        return processor.dsp->voiceFilter(filter).param(index).normalized;
    }
    // processor.edit takes plain values, while many tests think in knob positions; this turns,
    // say, 0.3 of the cutoff's range into what edit needs.
    double toPlain(vst3::ParamID id, double normalized)
    {
        return processor.controller().getParameterObject(id)->toPlain(normalized);
    }
    // The controller's tick: the processor answers with what changed.
    void poll()
    {
        // Waiting messages are handled first, then the processor is asked for news. Tests call
        // this before they read routings, which come from the processor's shared data.
        processor.idleLoop->fire();
        processor.controller().messageSender().sendPollForMessages();
    }
    // A slot stores its destination as a position in the controller's list of destinations, not as
    // a parameter id. An id that cannot be modulated gives -1, the same as a slot without a
    // destination.
    int32_t positionOf(vst3::ParamID id)
    {
        const auto& ids = processor.controller().getModDestinationIDs();
        const auto found = std::find(ids.begin(), ids.end(), id);
        return found == ids.end() ? -1 : static_cast<int32_t>(found - ids.begin());
    }
    // Assigns through the message path that the controller itself uses and polls, so routingOf
    // shows the result on return. The id must be a modulation destination, or -1 is sent as the
    // position.
    void route(int32_t slot, int32_t source, vst3::ParamID id)
    {
        processor.controller().messageSender().sendModMatrixAssign(slot, source, 0, positionOf(id));
        poll();
    }
    ModSlotRouting routingOf(int32_t slot)
    {
        return modSlotRouting(processor.controller().getDSPSharedData(), slot);
    }
    // Resets the slots that have a source or a destination; either one alone counts as used. The
    // constructor does not do this, so tests about modulation call it at their start, and again at
    // their end if they leave routings behind.
    void clearSlots()
    {
        for (int32_t slot = 0; slot < 64; ++slot)
            if (routingOf(slot).main != 0 || routingOf(slot).destination >= 0)
                resetModSlotParams(&processor.controller().messageSender(), &processor.controller(), slot);
        poll();
    }
    vst3::ParamID routingParam(int32_t slot, int32_t index)
    {
        return processor.controller().getParamIDFor("RoutingSlot", slot, index);
    }
    // Drops filter `source` (0, 1) on a half of the selector.
    bool dropOnSelector(int32_t source, int32_t half, Modifiers modifiers = {})
    {
        // As modulation sources the filters are 53 and 54. The selector is 100 pixels wide, so x =
        // 20 lies in filter 1's half and x = 80 in filter 2's.
        const auto bytes = ModSourceDragInfo::encode(53 + source);
        CDropSource package(bytes.data(), static_cast<uint32_t>(bytes.size()), IDataPackage::kBinary);
        const DragEventData data{&package, CPoint(half == 0 ? 20. : 80., 210.), modifiers};
        // A drop follows a move that was accepted, as in a real drag. A refused move ends here and
        // reports false, so callers cannot tell it from a refused drop.
        if (filters->onDragMove(selector(), data) == DragOperation::None)
            return false;
        return filters->onDrop(selector(), data);
    }
    CControl* selector() { return viewAt<CControl>(7); }
    // Separators appear as "-", so a comparison of titles also checks where the groups are
    // divided.
    std::vector<std::string> titlesOf(COptionMenu* menu)
    {
        std::vector<std::string> titles;
        for (int32_t i = 0; i < menu->getNbEntries(); ++i)
            titles.push_back(menu->getEntry(i)->isSeparator() ? "-" : menu->getEntry(i)->getTitle());
        return titles;
    }
    // Gives the first entry with the title, or null. Submenus are not searched.
    CMenuItem* itemOf(COptionMenu* menu, const std::string& title)
    {
        for (int32_t i = 0; i < menu->getNbEntries(); ++i)
            if (menu->getEntry(i)->getTitle() == title)
                return menu->getEntry(i);
        return nullptr;
    }
    // Runs the item's action directly, without asking whether the item is enabled, so tests check
    // that separately. A missing title fails the test and returns from this helper only.
    void choose(COptionMenu* menu, const std::string& title)
    {
        auto* item = dynamic_cast<LambdaMenuItem*>(itemOf(menu, title));
        ASSERT_NE(item, nullptr) << title;
        item->getFunction()();
    }

    FilterController* filters = nullptr;
    FilterDisplay* display = nullptr;
    VellOptionMenu* typeMenu = nullptr;
};

TEST_F(FilterPageTest, TypeMenuHoldsTheFiveGroupsAndChoosesTypes)
{
    ASSERT_NE(typeMenu, nullptr);
    // The counts add up to 107, so the types run from 0 to 106. The last entry of the last group
    // must then carry tag 106, which shows that the numbering runs on through the groups without a
    // gap.
    const struct
    {
        const char* title;
        int32_t count;
    } groups[] = {{"Normal", 18}, {"Multi", 21}, {"Flanges", 32}, {"Misc", 25}, {"N2 Filters", 11}};
    ASSERT_EQ(typeMenu->getNbEntries(), 5);
    for (int32_t g = 0; g < 5; ++g) {
        CMenuItem* item = typeMenu->getEntry(g);
        EXPECT_EQ(item->getTitle(), groups[g].title);
        ASSERT_NE(item->getSubmenu(), nullptr);
        EXPECT_EQ(item->getSubmenu()->getNbEntries(), groups[g].count) << groups[g].title;
    }
    CMenuItem* last = typeMenu->getEntry(4)->getSubmenu()->getEntry(10);
    EXPECT_EQ(last->getTag(), 106);
    EXPECT_EQ(last->getTitle(), "Exponential Band");
    // The closed menu shows the name of the type and not that of its group.
    EXPECT_EQ(typeMenu->getValueText(), "Low Pass 24");

    // The popup has to be open before an item can be chosen by its path of titles; the empty
    // callback is enough, as the choice itself sets the parameter.
    ASSERT_TRUE(typeMenu->popup([](COptionMenu*) {}));
    ASSERT_TRUE(harness.chooseMenuItem({"N2 Filters", "Pole-Zero"}));
    EXPECT_EQ(typeOf(kFilter1), 103.);
    EXPECT_EQ(gesture(kFilter1 + kType).substr(0, 5), "begin");
    EXPECT_EQ(typeMenu->getValueText(), "Pole-Zero");
    EXPECT_TRUE(filters->isPZType());
    EXPECT_TRUE(display->isPZType);
    EXPECT_TRUE(viewAt<CControl>(6)->isVisible()) << "the pole-zero editor button shows";
    // Leaving the pole-zero type must hide the button again. The new type also changes the name of
    // a knob, which the bitmap text shows.
    processor.edit(kFilter1 + kType, 31.);
    EXPECT_FALSE(viewAt<CControl>(6)->isVisible());
    EXPECT_EQ(viewAt<BitmapTextParamDisp>(4)->getDisplayText(), "MORPH");
}

TEST_F(FilterPageTest, RockerStepsTheTypeAroundAsOneGesture)
{
    auto* rocker = viewAt<CControl>(5);
    ASSERT_NE(rocker, nullptr);
    // The two ends and one case from the middle: a step up from 106 wraps to 0, a step down from 0
    // wraps to 106, and 40 simply becomes 41.
    const struct
    {
        double from;
        float step;
        double to;
    } cases[] = {{106., 1.f, 0.}, {0., -1.f, 106.}, {40., 1.f, 41.}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.from);
        processor.edit(kFilter1 + kType, c.from);
        clearCalls();
        // The same order of calls a mouse click on the control makes. The begin and end around the
        // change are what turn the type's edit into one gesture.
        filters->controlBeginEdit(rocker);
        rocker->setValue(c.step);
        filters->valueChanged(rocker);
        filters->controlEndEdit(rocker);
        EXPECT_EQ(typeOf(kFilter1), c.to);
        const std::string calls = gesture(kFilter1 + kType);
        EXPECT_EQ(calls.substr(0, 14), "begin perform:");
        EXPECT_EQ(calls.substr(calls.size() - 4), " end");
        // The switch springs back to 0 after each step. If it stayed at 1, a second step in the
        // same direction would be no change of value.
        EXPECT_EQ(processor.plain(FilterController::kUIParamRockerSwitch), 0.);
    }
}

TEST_F(FilterPageTest, SelectorShowsTheOtherFilterAndClosesThePoleZeroEditor)
{
    // The second filter becomes a pole-zero type while the first is not, so the checks after the
    // selection show which filter the page has read.
    processor.edit(kFilter2 + kType, 103.);
    processor.edit(FilterController::kUIParamOpenPZEditor, 1.);
    processor.edit(FilterController::kUIParamSelectedFilter, 1.);
    EXPECT_EQ(filters->getModuleIndex(), 1);
    // The open editor belongs to the filter shown before, so a change of filter closes it even
    // though the new one has a pole-zero type as well.
    EXPECT_EQ(processor.plain(FilterController::kUIParamOpenPZEditor), 0.);
    EXPECT_TRUE(filters->isPZType());
    EXPECT_EQ(typeMenu->getValueText(), "Pole-Zero");
    clearCalls();
    // The knob keeps its tag, the bare cutoff index; what changes is the filter it is mapped to.
    // The edit must therefore reach filter 2 and leave filter 1 without a call.
    auto* freq = viewAt<CControl>(2);
    freq->beginEdit();
    freq->setValue(0.4f);
    freq->valueChanged();
    freq->endEdit();
    EXPECT_EQ(gesture(kFilter2 + kFreq), "begin perform:0.4 end");
    EXPECT_EQ(gesture(kFilter1 + kFreq), "");
}

TEST_F(FilterPageTest, DisplayGesturesEditCutoffWithResonanceAndTheModeWithoutAnEdit)
{
    ASSERT_NE(display, nullptr);
    // Edits take plain values, so the wanted positions 0.5 and 0.2 are converted first. The drag
    // below is relative to them, not to the point where it starts.
    processor.edit(kFilter1 + kFreq,
                   processor.controller().getParameterObject(kFilter1 + kFreq)->toPlain(0.5));
    processor.edit(kFilter1 + kReso,
                   processor.controller().getParameterObject(kFilter1 + kReso)->toPlain(0.2));
    clearCalls();
    // The drag area is 290 × 140: 29 right and 14 up add 0.1 to each.
    harness.drag(CPoint(100, 100), CPoint(129, 86), 1);
    // The drag has a single step, so exactly one perform stands between begin and end: 0.5 + 29 /
    // 290 = 0.6 for the cutoff and 0.2 + 14 / 140 = 0.3 for the resonance.
    EXPECT_EQ(gesture(kFilter1 + kFreq), "begin perform:0.6 end");
    EXPECT_EQ(gesture(kFilter1 + kReso), "begin perform:0.3 end");
    EXPECT_NEAR(processor.controller().getParamNormalized(kFilter1 + kFreq), 0.6, 1e-9);

    clearCalls();
    // With Alt a click moves on to the next display mode. It must not open a cutoff gesture, or
    // the host would record an edit that changes nothing.
    harness.click(CPoint(100, 100), MouseButton::Left, Modifiers{ModifierKey::Alt});
    EXPECT_EQ(display->displayMode, 1);
    EXPECT_EQ(processor.plain(FilterController::kUIParamFilterViewMode), 1.);
    EXPECT_EQ(gesture(kFilter1 + kFreq), "");

    // A disabled filter's display takes no mouse.
    processor.edit(kFilter1, 0.);
    // The display follows the enable switch at once, without a tick, and takes the mouse again
    // when the filter is back on.
    EXPECT_FALSE(display->getMouseEnabled());
    processor.edit(kFilter1, 1.);
    EXPECT_TRUE(display->getMouseEnabled());
}

TEST_F(FilterPageTest, ResponseFollowsTheKnobRecordAndSpectraFollowTheMode)
{
    ASSERT_NE(display, nullptr);
    processor.edit(kFilter1 + kReso,
                   processor.controller().getParameterObject(kFilter1 + kReso)->toPlain(0.7));
    // The knob record is filled by the page's tick and not by the edit, so it is read after
    // animate.
    filters->animate();
    const FilterKnobs knobs = filters->getLastKnobs();
    EXPECT_EQ(knobs.type, 7);
    // The record's cutoff is the knob position stretched by 1.06875, so it goes past 1 at the top
    // of the knob: a knob at 1 gives 1.06875.
    EXPECT_NEAR(knobs.cutoff, processor.controller().getParamNormalized(kFilter1 + kFreq) * 1.06875, 1e-12);
    EXPECT_NEAR(knobs.resonance, 0.7, 1e-9);
    EXPECT_EQ(knobs.level, 1.);

    // The curve is the one a display of that width computes for the record.
    FilterDisplay reference(display->getViewSize(), nullptr, 0);
    // The comparison is exact, so the second filter has to match the page's in what shapes the
    // curve: the sample rate, the display's width and the knob record.
    VellFilter filter(0, "FXFilter");
    filter.setSampleRate(80000.f);
    reference.computeResponse(filter, knobs);
    EXPECT_EQ(display->response, reference.response);

    // Nothing changed: no new curve; the mode asks for one.
    display->response.assign(display->response.size(), 0.f);
    // Zeros serve as a marker: if the tick computed the curve again they would be gone. Their
    // survival shows that unchanged knobs cost no new computation.
    filters->animate();
    EXPECT_EQ(display->response.front(), 0.f);
    EXPECT_TRUE(display->spectra[0].empty());
    // A new mode forces the curve even with equal knobs, and the same tick fills the spectra. In
    // mode 0 they stay empty, as checked just before.
    processor.edit(FilterController::kUIParamFilterViewMode, 1.);
    filters->animate();
    EXPECT_EQ(display->response, reference.response);
    ASSERT_EQ(display->spectra[0].size(), 2048u);
    ASSERT_EQ(display->spectra[1].size(), 2048u);
    // A first bin above the no-data value shows that the spectrum was really computed and not just
    // given its size.
    EXPECT_GT(display->spectra[0][0], kNoSpectrumData);
}

TEST_F(FilterPageTest, TheProcessorPublishesTheFilterScopes)
{
    const NorvaDSPSharedData* shared = processor.controller().getDSPSharedData();
    ASSERT_NE(shared, nullptr);
    // The rings are ordered by filter and then by the flag: 0 and 1 belong to the first filter, 2
    // and 3 to the second, and the odd ones have the flag set. The page reads the processor's own
    // buffers through these pointers, so the addresses must be equal, not just the contents.
    for (int32_t ring = 0; ring < 4; ++ring) {
        EXPECT_EQ(shared->filterScopes[static_cast<size_t>(ring)],
                  processor.dsp->filterScope(ring / 2, ring % 2 != 0));
        ASSERT_NE(shared->filterScopePositions[static_cast<size_t>(ring)], nullptr);
        EXPECT_EQ(shared->filterScopePositions[static_cast<size_t>(ring)]->load(),
                  processor.dsp->filterScopePosition(ring / 2, ring % 2 != 0));
    }
    EXPECT_NE(shared->scopeKeyTrack, nullptr);
    // The published factor is held at 2 at most, even when the processor oversamples more.
    EXPECT_EQ(shared->status->voiceOversampling.load(), std::min(processor.dsp->oversamplingFactor(), 2));
}

TEST_F(FilterPageTest, PoleZeroAnswersOfTheShownFilterReachTheDisplayFilter)
{
    // Gain and one type differ from the defaults, so a set that was accepted can be told from an
    // untouched one.
    VellFilterPZData set;
    set.gain = 0.75f;
    set.types[2] = VellFilterPZData::kBell;
    // Builds an answer as the processor sends it. An absent shape leaves the attribute out
    // altogether, which is not the same as sending 0.
    const auto send = [&](const char16_t* type, int64_t module, std::optional<int64_t> shape, uint32_t size) {
        auto message = processor.fixture.message(msg::kFilterPZs);
        message->getAttributes()->setString(msg::kModuleTypeString, type);
        message->getAttributes()->setInt(msg::kModuleID, module);
        if (shape)
            message->getAttributes()->setInt(msg::kShapeID, *shape);
        // One byte more than a set needs, so the size to send can be varied apart from the buffer.
        // The 163-byte case cuts off the end of an otherwise valid set.
        std::vector<uint8_t> bytes(sizeof(VellFilterPZData) + 1);
        set.toBytes(bytes.data());
        message->getAttributes()->setBinary(msg::kData, bytes.data(), size);
        filters->notify(VstMessage(message.get()));
    };
    // Each case breaks one condition and keeps the others valid, so a failure names the check that
    // is missing. Shape 4 is the first beyond the four sets 0 to 3.
    const struct
    {
        const char* what;
        const char16_t* type;
        int64_t module;
        std::optional<int64_t> shape;
        uint32_t size;
    } ignored[] = {
        {"163 bytes", u"VoiceFilter", 0, 1, 163},           {"shape 4", u"VoiceFilter", 0, 4, 164},
        {"no shape", u"VoiceFilter", 0, std::nullopt, 164}, {"the other filter", u"VoiceFilter", 1, 1, 164},
        {"an effect filter", u"FXFilter", 0, 1, 164},
    };
    for (const auto& c : ignored) {
        send(c.type, c.module, c.shape, c.size);
        EXPECT_EQ(filters->getPZSets()[1], getDefaultPZData()) << c.what;
    }
    send(u"VoiceFilter", 0, 1, 164);
    EXPECT_EQ(filters->getPZSets()[1], set);
    // The page keeps the set twice, in its own list and in the filter that computes the curve.
    // Both must take it, or the editor and the drawn response would disagree.
    EXPECT_EQ(filters->getDisplayFilter().pzSet(1), set);
}

// setPZs is static and takes the undo manager and the sender, so it works for either filter,
// whichever the page shows; here it writes to filter 2 while filter 1 is shown.
TEST_F(FilterPageTest, SetPZsIsOneUndoStepOfFourSets)
{
    UndoManager& undo = processor.controller().getUndoManager();
    const DSPMessageSender* sender = &processor.controller().messageSender();
    FilterController::PZSets before{};
    FilterController::PZSets after{};
    // Each set gets its own gain, 0.1 to 0.4, and its notch at another place, so sets written in
    // the wrong order would show.
    for (int32_t s = 0; s < 4; ++s) {
        after[static_cast<size_t>(s)].gain = 0.1f * static_cast<float>(s + 1);
        after[static_cast<size_t>(s)].types[s] = VellFilterPZData::kNotch;
    }
    FilterController::setPZs(&undo, sender, "VoiceFilter", 1, before, after);
    EXPECT_EQ(undo.size(), 1u);
    // The sets reach the processor during the call, without a poll.
    for (int32_t s = 0; s < 4; ++s)
        EXPECT_EQ(processor.dsp->voiceFilter(1).pzSet(s), after[static_cast<size_t>(s)]) << s;
    EXPECT_EQ(processor.dsp->voiceFilter(0).pzSet(0), getDefaultPZData());
    undo.undo();
    for (int32_t s = 0; s < 4; ++s)
        EXPECT_EQ(processor.dsp->voiceFilter(1).pzSet(s), before[static_cast<size_t>(s)]) << s;
    undo.redo();
    EXPECT_EQ(processor.dsp->voiceFilter(1).pzSet(3), after[3]);
    // Equal sets still make a step.
    FilterController::setPZs(&undo, sender, "VoiceFilter", 1, after, after);
    EXPECT_EQ(undo.size(), 2u);
    // Puts filter 2 back to the plain sets, since the processor outlives this test.
    FilterController::setPZs(&undo, sender, "VoiceFilter", 1, after, before);
}

TEST_F(FilterPageTest, DroppingOneHalfOnTheOtherSwapsTheFiltersAsOneStep)
{
    clearSlots();
    setBoth(kFilter1, kType, 7.);
    setBoth(kFilter2, kType, 31.);
    setBoth(kFilter1, kFreq, toPlain(kFilter1 + kFreq, 0.3));
    setBoth(kFilter2, kFreq, toPlain(kFilter2 + kFreq, 0.8));
    // The two routings cover different rules: one has a filter as its source, the other an outside
    // source that modulates the filter being moved.
    route(0, 53, kFilter2 + kFreq);  // filter 1 modulates filter 2
    route(1, 6, kFilter1 + kReso);   // LFO 1 on filter 1
    // The routing slots' values as the controller holds them (this processor hears no host).
    const vst3::ParamID balance5 = routingParam(5, 1);
    const vst3::ParamID balance6 = routingParam(6, 1);
    processor.controller().setParamNormalized(balance5, 0.25);
    processor.controller().setParamNormalized(balance6, 0.75);
    UndoManager& undo = processor.controller().getUndoManager();
    // Cleared after the preparation, so that the count below covers the drop alone.
    undo.clear();

    EXPECT_FALSE(dropOnSelector(0, 0)) << "a filter dropped on its own half";
    ASSERT_TRUE(dropOnSelector(0, 1));
    // Read before the poll: the balances are controller values and change with the drop itself,
    // while the routings further down need the poll.
    EXPECT_DOUBLE_EQ(processor.controller().getParamNormalized(balance5), 0.75);
    EXPECT_DOUBLE_EQ(processor.controller().getParamNormalized(balance6), 0.25);
    poll();
    EXPECT_EQ(undo.size(), 1u);
    EXPECT_EQ(engineType(0), 31.);
    EXPECT_EQ(engineType(1), 7.);
    EXPECT_NEAR(engineValue(1, kFreq), 0.3, 1e-6);
    // Source 53 becomes 54, because the sound that was filter 1 is now filter 2. With the
    // destination kept, the slot ends up with filter 2 modulating its own cutoff.
    EXPECT_EQ(routingOf(0).main, 54) << "the source swaps, the destination stays";
    EXPECT_EQ(routingOf(0).destination, positionOf(kFilter2 + kFreq));
    EXPECT_EQ(routingOf(1).main, 6);
    // An outside source follows the filter it modulates: LFO 1 stays the source, and its
    // destination moves from filter 1's resonance to filter 2's.
    EXPECT_EQ(routingOf(1).destination, positionOf(kFilter2 + kReso));
    // The page goes along to the half that took the drop, so the filter that was dragged stays in
    // view.
    EXPECT_EQ(processor.plain(FilterController::kUIParamSelectedFilter), 1.);

    // One undo has to bring back the parameters, the balances and both sides of the routings, as
    // they were changed in one step.
    undo.undo();
    EXPECT_DOUBLE_EQ(processor.controller().getParamNormalized(balance5), 0.25);
    poll();
    EXPECT_EQ(engineType(0), 7.);
    EXPECT_EQ(engineType(1), 31.);
    EXPECT_EQ(routingOf(0).main, 53);
    EXPECT_EQ(routingOf(1).destination, positionOf(kFilter1 + kReso));
    clearSlots();
}

TEST_F(FilterPageTest, AltShiftDropCopiesAFilterWithItsModulation)
{
    clearSlots();
    // Type 55 marks the filter that is copied; filter 2 with type 7 is the one overwritten.
    setBoth(kFilter1, kType, 55.);
    setBoth(kFilter2, kType, 7.);
    route(0, 7, kFilter2 + kFreq);  // goes: filter 2 takes filter 1's modulation
    route(1, 8, kFilter1 + kReso);  // is copied onto filter 2
    UndoManager& undo = processor.controller().getUndoManager();
    undo.clear();
    // With Alt and Shift the drop copies instead of swapping and takes the modulation along.
    // Filter 1 and its own slot must be unchanged afterwards.
    ASSERT_TRUE(dropOnSelector(0, 1, Modifiers{ModifierKey::Alt, ModifierKey::Shift}));
    poll();
    EXPECT_EQ(undo.size(), 1u);
    EXPECT_EQ(engineType(1), 55.);
    EXPECT_EQ(routingOf(0).main, 0) << "the slot that reached filter 2 is cleared first";
    EXPECT_EQ(routingOf(1).main, 8);
    EXPECT_EQ(routingOf(1).destination, positionOf(kFilter1 + kReso));
    // Slot 0 was just found empty, so the copy is expected in slot 2, the first slot that was free
    // before the drop.
    EXPECT_EQ(routingOf(0).main == 8 || routingOf(2).main == 8, true);
    const int32_t copied = routingOf(0).main == 8 ? 0 : 2;
    EXPECT_EQ(routingOf(copied).destination, positionOf(kFilter2 + kReso));

    // Undo has to do two opposite things in the matrix: restore the slot that was cleared and
    // empty the one that was added.
    undo.undo();
    poll();
    EXPECT_EQ(engineType(1), 7.);
    EXPECT_EQ(routingOf(0).main, 7);
    EXPECT_EQ(routingOf(0).destination, positionOf(kFilter2 + kFreq));
    EXPECT_EQ(routingOf(2).main, 0);
    clearSlots();
}

TEST_F(FilterPageTest, SelectorMenuInitsCopiesAndPastesTheShownFilter)
{
    // The clipboard is held by the controller's context and not by the page, so an earlier test
    // could have left something to paste.
    processor.controller().getControllerContext().filterClipboard = nullptr;
    UndoManager& undo = processor.controller().getUndoManager();
    // The point lies on filter 2's half while filter 1 is shown. The menu works on the filter
    // shown, not on the half under the mouse; the second menu below checks the opposite case.
    auto menu = owned(filters->createContextMenu(selector(), CPoint(80, 210), CButtonState(kRButton)));
    ASSERT_TRUE(menu);
    const auto titles = titlesOf(menu);
    // The common entries come last and others may stand before them, so just the tail is compared.
    // The size is asserted first because end() - 5 needs five entries.
    ASSERT_GE(titles.size(), 5u);
    EXPECT_EQ(std::vector<std::string>(titles.end() - 5, titles.end()),
              (std::vector<std::string>{"Init Module", "-", "Copy", "Copy (w/mods)", "Paste"}));
    EXPECT_FALSE(itemOf(menu, "Paste")->isEnabled()) << "nothing copied yet";

    setBoth(kFilter1, kType, 12.);
    setBoth(kFilter2, kType, 7.);
    choose(menu, "Copy");
    // The copy must survive the change of filter, since pasting into the other filter is its main
    // use.
    processor.edit(FilterController::kUIParamSelectedFilter, 1.);
    undo.clear();
    // The menu is made again because "Paste" gets its enabled state when the menu is created, and
    // the first menu was made with nothing copied.
    menu = owned(filters->createContextMenu(selector(), CPoint(20, 210), CButtonState(kRButton)));
    EXPECT_TRUE(itemOf(menu, "Paste")->isEnabled());
    choose(menu, "Paste");
    poll();
    EXPECT_EQ(engineType(1), 12.);
    EXPECT_EQ(undo.size(), 1u);
    // The same menu can still be used after the paste. Init takes each value from the parameter's
    // own default, so the expected type is read from there and not written as a number.
    choose(menu, "Init Module");
    poll();
    EXPECT_EQ(engineType(1), processor.controller()
                                 .getParameterObject(kFilter2 + kType)
                                 ->toPlain(processor.controller()
                                               .getParameterObject(kFilter2 + kType)
                                               ->getInfo()
                                               .defaultNormalizedValue));
    // Paste and init are separate steps: the first undo returns to the pasted type 12, the second
    // to type 7 from before the paste.
    undo.undo();
    poll();
    EXPECT_EQ(engineType(1), 12.);
    undo.undo();
    poll();
    EXPECT_EQ(engineType(1), 7.);
}

TEST_F(FilterPageTest, DisplayMenuSetsTheModeOrModulatesTheHandle)
{
    auto menu = owned(filters->createContextMenu(display, CPoint(10, 10), CButtonState(kRButton)));
    ASSERT_TRUE(menu);
    // The first title is a heading for the three modes below it. The check mark stands on mode 0,
    // which the constructor has set.
    EXPECT_EQ(titlesOf(menu), (std::vector<std::string>{"Display Mode", "Frequency Response",
                                                        "Frequency Response & FFT", "Phase Response & FFT"}));
    EXPECT_TRUE(itemOf(menu, "Frequency Response")->isChecked());
    choose(menu, "Phase Response & FFT");
    EXPECT_EQ(processor.plain(FilterController::kUIParamFilterViewMode), 2.);
    EXPECT_EQ(display->displayMode, 2);
    // The page answers null for a view it has no menu for, so callers must be ready for that.
    EXPECT_EQ(filters->createContextMenu(typeMenu, CPoint(), CButtonState(kRButton)), nullptr);
}

TEST_F(FilterPageTest, DroppingAnLFOsYOutputOnTheXYZoneAssignsBothAxesInOneStep)
{
    clearSlots();
    processor.edit(kFilter1 + kType, 103.);
    UndoManager& undo = processor.controller().getUndoManager();
    undo.clear();
    // The zone is normally found while the mouse moves over the display. No move comes before this
    // drop, so it is set by hand, and the empty position in the drop data does not matter.
    display->dropZone = FilterDisplay::kZoneXY;
    const auto bytes = ModSourceDragInfo::encode(41);
    CDropSource package(bytes.data(), static_cast<uint32_t>(bytes.size()), IDataPackage::kBinary);
    EXPECT_TRUE(filters->onDrop(display, {&package, CPoint(), {}}));
    poll();
    EXPECT_EQ(undo.size(), 1u);
    // Pairs of source and destination in a set, so the test does not depend on which slots are
    // used or in which order. An extra routing would still make the sets differ.
    std::set<std::pair<int32_t, int32_t>> routed;
    for (int32_t slot = 0; slot < 64; ++slot)
        if (routingOf(slot).main != 0)
            routed.insert({routingOf(slot).main, routingOf(slot).destination});
    // Sources 8 and 41 are the two outputs of one LFO. Dropping the second brings in the first as
    // well: 8 goes to X, parameter 9, and 41 to Y, parameter 10.
    const std::set<std::pair<int32_t, int32_t>> expected = {{8, positionOf(kFilter1 + 9)},
                                                            {41, positionOf(kFilter1 + 10)}};
    EXPECT_EQ(routed, expected);
    undo.undo();
    poll();
    for (int32_t slot = 0; slot < 64; ++slot)
        EXPECT_EQ(routingOf(slot).main, 0) << slot;
}

// The frequency is added to the text while something moves the cutoff. At rest the text must come
// back exactly as it was passed in.
TEST_F(FilterPageTest, CutoffTextHasNoFrequencyWhileNothingMovesIt)
{
    std::string text = "50";
    filters->adjustTooltipValueText(text, kFilter1 + kFreq);
    EXPECT_EQ(text, "50");
}

TEST_F(FilterPageTest, PoleZeroPresetFilesReplaceTheSetsAsOneStep)
{
    const auto folder = testsupport::scratchDir("norva_pz_presets_");
    UndoManager& undo = processor.controller().getUndoManager();
    // A set in the form the preset files use, told apart by its gain.
    const auto setJson = [](float gain) {
        VellFilterPZData set;
        set.gain = gain;
        return set.toJson();
    };
    // Writes a container with a type name in it. The loader has to look at that name, so the same
    // content under another type is a case of its own.
    const auto write = [&](const char* name, nlohmann::json document, const char* type) {
        const std::string path = (folder / name).string();
        EXPECT_TRUE(writeTypedContainerFile(document, path, type, false));
        return path;
    };
    // One entry more than the eight that a set's lists hold. Loading must refuse it and not write
    // past the list or cut it short.
    nlohmann::json nine = setJson(0.2f);
    nine["fz"] = std::vector<double>(9, 0.5);
    // In order: a wrong type name, five sets where four are the limit, a list that is too long,
    // and a file that does not exist.
    const std::string refused[] = {
        write("other.pz", {{"PZs", {setJson(0.3f)}}}, "NorvaStyle"),
        write("five.pz",
              {{"PZs", {setJson(0.1f), setJson(0.1f), setJson(0.1f), setJson(0.1f), setJson(0.1f)}}},
              "VellFilterPZMulti"),
        write("nine.pz", {{"PZs", {nine}}}, "VellFilterPZMulti"),
        (folder / "missing.pz").string(),
    };
    {
        // The stream is a temporary, so the file is closed, with no bytes in it, before the loader
        // opens it.
        std::ofstream((folder / "empty.pz").string());
    }
    undo.clear();
    for (const auto& path : refused)
        EXPECT_FALSE(filters->loadPZPreset(path)) << path;
    EXPECT_FALSE(filters->loadPZPreset((folder / "empty.pz").string()));
    // A refused file must leave no undo step behind, not even one without effect.
    EXPECT_EQ(undo.size(), 0u) << "nothing applied";

    // Two sets: sets 0 and 1 from the file, 2 and 3 back to the defaults.
    VellFilterPZData changed;
    // All four sets are moved away from the defaults first. Otherwise sets 2 and 3 would already
    // hold the values that the load is expected to put there.
    changed.gain = 0.9f;
    FilterController::setPZs(&undo, &processor.controller().messageSender(), "VoiceFilter", 0,
                             filters->getPZSets(), {changed, changed, changed, changed});
    const std::string two = write("two.pz", {{"PZs", {setJson(0.25f), setJson(0.75f)}}}, "VellFilterPZMulti");
    EXPECT_TRUE(filters->loadPZPreset(two));
    // One step from the direct call above and one from the load, although the load changes four
    // sets.
    EXPECT_EQ(undo.size(), 2u);
    // 0.25 and 0.75 have exact binary forms, so they come through the text file unchanged and can
    // be compared for equality.
    EXPECT_EQ(processor.dsp->voiceFilter(0).pzSet(0).gain, 0.25f);
    EXPECT_EQ(processor.dsp->voiceFilter(0).pzSet(1).gain, 0.75f);
    EXPECT_EQ(processor.dsp->voiceFilter(0).pzSet(2), getDefaultPZData());
    EXPECT_EQ(processor.dsp->voiceFilter(0).pzSet(3), getDefaultPZData());
    // Returns the shared processor's first filter to the default sets for the tests that follow.
    FilterController::PZSets defaults{};
    FilterController::setPZs(&undo, &processor.controller().messageSender(), "VoiceFilter", 0, defaults,
                             defaults);
}

// The same swap as by onDrop, but from mouse events, so it also covers the start of the drag on
// the selector and its drag data.
TEST_F(FilterPageTest, DraggingAHalfOfTheSelectorOntoTheOtherSwapsTheFilters)
{
    setBoth(kFilter1, kType, 12.);
    setBoth(kFilter2, kType, 40.);
    UndoManager& undo = processor.controller().getUndoManager();
    undo.clear();
    harness.drag(CPoint(20, 210), CPoint(80, 210), 6);
    EXPECT_EQ(engineType(0), 40.);
    EXPECT_EQ(engineType(1), 12.);
    EXPECT_EQ(undo.size(), 1u);
    EXPECT_EQ(processor.plain(FilterController::kUIParamSelectedFilter), 1.);
    // A move of less than four pixels starts nothing.
    harness.drag(CPoint(80, 210), CPoint(77, 212), 2);
    EXPECT_EQ(undo.size(), 1u);
    undo.undo();
    EXPECT_EQ(engineType(0), 12.);
}

// The product's "Filter" page, from its template with the default skin's art: its views bound to
// the page (both enable switches re-tagged to the filters' own, the selector, the display with its
// XY art), and as drawn in the three display modes and with the pole-zero type's XY handle.
TEST_F(FilterPageTest, TheProductPageBindsItsViewsAndDrawsItsModesAndTheXYHandle)
{
    FilterController* shown = nullptr;
    // The product page has its own frame, description and run loop, so the controller is made with
    // those and not with the fixture's. For another controller name the factory answers null.
    page_test::ProductPage product(
        "Filter", {kFilterPageWidth, kFilterPageHeight},
        [&](std::string_view name, IController* parent, page_test::ProductPage& made) -> IController* {
            if (name != "FilterController")
                return nullptr;
            shown = new FilterController(parent, &processor.controller(), 0, &made.description,
                                         &made.harness.runLoop());
            return shown;
        });
    ASSERT_NE(product.view, nullptr);
    ASSERT_NE(shown, nullptr);
    CView* view = product.view;
    vgui::testing::FrameHarness& frame = product.harness;

    std::vector<CView*> views;
    // Walks the containers to any depth, since the template nests its views. It is a std::function
    // because a lambda cannot call itself by name.
    std::function<void(CViewContainer*)> collect = [&](CViewContainer* container) {
        for (uint32_t i = 0; i < container->getNbViews(); ++i) {
            views.push_back(container->getView(i));
            if (CViewContainer* inner = container->getView(i)->asViewContainer())
                collect(inner);
        }
    };
    collect(view->asViewContainer());
    std::vector<int32_t> tags;
    FilterDisplay* shownDisplay = nullptr;
    for (CView* child : views) {
        if (auto* control = dynamic_cast<CControl*>(child))
            tags.push_back(control->getTag());
        if (auto* found = dynamic_cast<FilterDisplay*>(child))
            shownDisplay = found;
    }
    ASSERT_NE(shownDisplay, nullptr);
    // Both bases are in the list because each enable switch must carry its own filter's full id,
    // while the type, cutoff and resonance controls keep the bare index that is mapped to the
    // shown filter.
    for (const int32_t tag :
         {static_cast<int32_t>(kFilter1), static_cast<int32_t>(kFilter2),
          FilterController::kUIParamSelectedFilter, FilterController::kUIParamRockerSwitch,
          FilterController::kUIParamOpenPZEditor, FilterController::kUIParamPZPresetMenu,
          FilterController::kUIParamMixOrGain, kType, kFreq, kReso})
        EXPECT_NE(std::find(tags.begin(), tags.end(), tag), tags.end()) << tag;
    EXPECT_EQ(shownDisplay->getViewSize().getWidth(), kFilterDisplayWidth);

    // The first tick lets the page react to the edits, the poll brings the processor's answers,
    // and the second tick puts them on screen before the frame is drawn.
    const auto image = [&] {
        shown->animate();
        poll();
        shown->animate();
        frame.advance(1);
        return product.image();
    };
    std::vector<vgui::testing::RgbaImage> pages;
    setBoth(kFilter1, kFreq, toPlain(kFilter1 + kFreq, 0.45));
    setBoth(kFilter1, kReso, toPlain(kFilter1 + kReso, 0.6));
    pages.push_back(image());
    EXPECT_FALSE(shownDisplay->showsXYHandle());

    // The spectra of the two scopes, as a playing voice would give them.
    SpectrumPair spectra;
    // Made by formula, so the picture is the same on each run. The first channel falls from -24 to
    // about -55 over the 2048 bins, with a ripple of 5 either way; the second lies 6 lower, so the
    // two lines can be told apart.
    for (size_t channel = 0; channel < spectra.size(); ++channel) {
        spectra[channel].resize(2048);
        for (size_t i = 0; i < spectra[channel].size(); ++i)
            spectra[channel][i] = -24.f - 6.f * static_cast<float>(channel) - 0.015f * static_cast<float>(i) +
                                  5.f * std::sin(0.04f * static_cast<float>(i));
    }
    // The image helper is not used here, because its ticks would replace these spectra with the
    // processor's own. The mode is set first and the spectra after it, followed by just a redraw.
    for (const int32_t mode : {FilterDisplay::kModeResponseAndFFT, FilterDisplay::kModePhaseAndFFT}) {
        processor.edit(FilterController::kUIParamFilterViewMode, mode);
        EXPECT_EQ(shownDisplay->displayMode, mode);
        shownDisplay->spectra = spectra;
        shownDisplay->invalid();
        frame.advance(1);
        pages.push_back(product.image());
    }
    // Back to the plain response, so the last picture differs from the first by the type and its
    // handle and not by the mode.
    processor.edit(FilterController::kUIParamFilterViewMode, 0.);

    // The type comes first, since X and Y are shown as a handle for the pole-zero type. Unequal
    // values, 0.3 and 0.7, would reveal exchanged axes.
    setBoth(kFilter1, kType, 103.);
    setBoth(kFilter1, 9, toPlain(kFilter1 + 9, 0.3));    // X
    setBoth(kFilter1, 10, toPlain(kFilter1 + 10, 0.7));  // Y
    pages.push_back(image());
    EXPECT_TRUE(shownDisplay->showsXYHandle());

    // The four pictures are stacked into one and compared with the stored one; an empty text means
    // they match. The tolerance allows for small differences in how text is drawn.
    EXPECT_EQ(vgui::testing::compareWithGolden("norva-filter-page", panel_images::stacked(pages),
                                               panel_images::textTolerance()),
              "");
}

}  // namespace filter_page_test
