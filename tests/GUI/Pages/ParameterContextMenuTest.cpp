// The parameter context menu on a controller connected to a processor: which entries a
// parameter gets and in which state, the grouped source menu, and the edits its entries make with
// their undo steps.
#include "tests/GUI/PageFixture.h"

#include "sdk/gui/events/Events.h"
#include "sdk/vst3/hostprocessdata.h"
#include "tests/Controller/RecordingPresenter.h"
#include "source/Controller/ControllerContext.h"
#include "source/DSP/Modulation/ModMatrix.h"
#include "source/DSP/NorvaDSP.h"
#include "source/GUI/ModulationAssignment.h"
#include "source/GUI/Views/VellKnob.h"
#include "source/GUI/Views/VellOptionMenu.h"
#include "source/Parameters/Definitions/UITemplateParams.h"
#include "source/Parameters/NorvaParameter.h"

#include <functional>

namespace context_menu_test {

using namespace vgui;
using page_test::PageFixture;

// Drives the parameter context menu through a live controller and processor and checks both the
// entries it offers and what choosing one changes. The processor is shared by the suite, so the
// fixture clears the modulation matrix and unwinds the undo history before each test, then builds
// a page with a knob for each tested parameter. Tests either build a menu and read its titles and
// states, or send a right-click and pick an entry by its path. Results are read from the
// parameters or the shared DSP data, then undone to show that one choice is one step.
constexpr int32_t kLFO1 = 6;
constexpr int32_t kEnv2 = 3;
constexpr int32_t kMacro1 = 25;
constexpr vst3::ParamID kMacro1ID = 7000000;
constexpr vst3::ParamID kLFO1TypeID = 104000013;
constexpr vst3::ParamID kTransposeID = 16;

// The state of one entry: '-' missing, 'e' enabled, 'd' disabled, 'c' ticked.
char stateOf(COptionMenu* menu, const std::string& title)
{
    // The tick is tested before the enabled state, so a ticked entry reads 'c' whether or not it
    // can be chosen.
    for (const auto& item : menu->getItems())
        if (!item->isSeparator() && item->getTitle() == title)
            return item->isChecked() ? 'c' : (item->isEnabled() ? 'e' : 'd');
    return '-';
}

// Returns a raw pointer into the menu, so the caller must hold the menu while reading the submenu.
// A missing title gives null, which titlesOf turns into an empty list.
COptionMenu* submenuOf(COptionMenu* menu, const std::string& title)
{
    for (const auto& item : menu->getItems())
        if (item->getTitle() == title)
            return item->getSubmenu();
    return nullptr;
}

std::vector<std::string> titlesOf(COptionMenu* menu)
{
    std::vector<std::string> titles;
    // Separators are kept as "-" so that positions in the list match positions in the menu.
    if (menu)
        for (const auto& item : menu->getItems())
            titles.push_back(item->isSeparator() ? "-" : item->getTitle());
    return titles;
}

struct ParameterContextMenuTest : PageFixture, ::testing::Test
{
    static void SetUpTestSuite() { startProcessor(); }
    static void TearDownTestSuite() { stopProcessor(); }

    ParameterContextMenuTest()
    {
        clearMatrix();
        // Steps left by an earlier test are undone, not dropped, so the values they changed go
        // back as well.
        auto& undo = processor.controller().getUndoManager();
        while (undo.canUndo())
            undo.undo();
        // Must run before the page is built, because the IDs found here become the knobs' tags.
        findTargets();
        vgui::UIDescriptionBuilder builder;
        auto content = view("CViewContainer").size(400, 300).sub("Page");
        // The knobs lie on top of each other. That works because the tests find a knob by its tag
        // and hand it to the page, without hit-testing a position.
        for (vst3::ParamID id : {modulated, plain, oscOn, oscOther, lfoSync, kMacro1ID, kTransposeID}) {
            const std::string name = "t" + std::to_string(id);
            builder.tag(name, static_cast<int32_t>(id));
            content.add(view("VellKnob").at(0, 0).size(10, 10).attr("control-tag", name));
        }
        builder.tpl("Page", std::move(content));
        build(builder, [this](std::string_view, vgui::IController* parent) {
            page = new NorvaSubController(parent, &processor.controller(), &description, &harness.runLoop());
            return page;
        });
    }
    ~ParameterContextMenuTest() override
    {
        // Routings and the LFO type live in the shared processor and would otherwise show up in
        // the next test's menus.
        clearMatrix();
        setPlain(kLFO1TypeID, 0);
    }

    void clearMatrix()
    {
        // The resets go through the message sender, so a poll must follow for the controller to
        // learn of them. The selected source returns to 0 too, since it decides which slot the
        // aux, bypass and remove entries refer to.
        for (int32_t slot = 0; slot < NorvaSubController::kNumModSlots; ++slot)
            resetModSlotParams(&processor.controller().messageSender(), &processor.controller(), slot);
        poll();
        setPlain(NorvaSubController::kSelectedModSourceID, 0);
    }
    void setPlain(vst3::ParamID id, double plain)
    {
        // The value comes in the parameter's own units and is converted, as the controller takes 0
        // to 1. On an unknown ID the assertion leaves only this function; the calling test runs
        // on.
        auto* parameter = processor.controller().getParameterObject(id);
        ASSERT_NE(parameter, nullptr) << id;
        processor.controller().setParamNormalized(id, parameter->toNormalized(plain));
    }
    // A modulatable and a plain parameter of the "Global" module that the host automates.
    void findTargets()
    {
        auto& controller = processor.controller();
        for (vst3::ParamID id : controller.getModDestinationIDs()) {
            auto* parameter =
                dynamic_cast<NorvaParameter*>(id == kNoParamID ? nullptr : controller.getParameterObject(id));
            const char* type = parameter ? moduleTypeFromParamID(id) : nullptr;
            if (type && std::strcmp(type, "Global") == 0 && parameter->isModulatable()) {
                modulated = id;
                break;
            }
        }
        // Stops at the first hit among IDs 0 to 39. Transpose is passed over because it has a knob
        // of its own, and picking it here would define its tag twice.
        for (vst3::ParamID id = 0; id < 40 && plain == kNoParamID; ++id) {
            auto* parameter = dynamic_cast<NorvaParameter*>(controller.getParameterObject(id));
            if (parameter && !parameter->isModulatable() && id != kTransposeID &&
                (parameter->getInfo().flags & vst3::ParameterInfo::kCanAutomate))
                plain = id;
        }
        oscOn = controller.getParamIDFor("Oscillator", 0, 0);
        oscOther = controller.getParamIDFor("Oscillator", 0, 1);
        lfoSync = controller.getParamIDFor("LFO", 0, 6);
        ASSERT_NE(modulated, kNoParamID);
        ASSERT_NE(plain, kNoParamID);
    }
    CControl* knobFor(vst3::ParamID id)
    {
        // Searches the page's direct children by their current tag, so a knob that was given
        // another tag is found under the new one.
        for (uint32_t n = 0; n < root->getNbViews(); ++n)
            if (auto* control = dynamic_cast<CControl*>(root->getView(n));
                control && static_cast<vst3::ParamID>(control->getTag()) == id)
                return control;
        return nullptr;
    }
    SharedPointer<COptionMenu> menuFor(vst3::ParamID id)
    {
        // The menu comes with a reference that owned takes over without adding one, so it is freed
        // with the last SharedPointer.
        return owned(page->createContextMenu(knobFor(id), {}, {}));
    }
    // Opens the menu of the parameter's knob by a right-click and chooses the entry.
    bool choose(vst3::ParamID id, const std::vector<std::string>& path)
    {
        MouseDownEvent right;
        right.buttonState = MouseEventButtonState(MouseButton::Right);
        // The knob is passed along with the event, as the stacked knobs rule out aiming by
        // position. The harness then follows the path through the opened menu, one title per
        // level.
        page->onMouseEvent(right, &harness.frame(), knobFor(id), {1, 1});
        return harness.chooseMenuItem(path);
    }
    void route(int32_t slot, int32_t source, int32_t aux, vst3::ParamID id)
    {
        const auto& ids = processor.controller().getModDestinationIDs();
        // The message carries the destination's position in the controller's list, not its ID: the
        // fourth ID is sent as 3. The ID must be in the list, since a failed search yields the
        // list's length.
        const auto destination = static_cast<int32_t>(std::find(ids.begin(), ids.end(), id) - ids.begin());
        processor.controller().messageSender().sendModMatrixAssign(slot, source, aux, destination);
        poll();
    }
    // The controller's tick: the processor answers with what changed, "ModMatrixChanged" included.
    void poll() { processor.controller().messageSender().sendPollForMessages(); }
    ModSlotRouting routingOf(int32_t slot)
    {
        return modSlotRouting(processor.controller().getDSPSharedData(), slot);
    }

    vst3::ParamID modulated = kNoParamID;
    vst3::ParamID plain = kNoParamID;
    vst3::ParamID oscOn = kNoParamID;
    vst3::ParamID oscOther = kNoParamID;
    vst3::ParamID lfoSync = kNoParamID;
};

TEST_F(ParameterContextMenuTest, EntriesFollowTheParameterAndItsModulation)
{
    // Each row prepares the matrix, returns the ID whose menu is opened, and lists only the
    // entries it is about.
    struct Row
    {
        const char* what;
        std::function<vst3::ParamID(ParameterContextMenuTest&)> setUp;
        std::vector<std::pair<std::string, char>> expected;
    };
    const auto bypass = [](ParameterContextMenuTest& t, int32_t slot) {
        t.setPlain(modSlotParamID(slot, kModSlotBypass), 1);
    };
    const Row rows[] = {
        {"a parameter that cannot be modulated",
         [](auto& t) { return t.plain; },
         {{"Mod Source", '-'}, {"Bypass Modulator", '-'}, {"Reset Control", 'e'}, {"Lock Module", '-'}}},
        {"no slot from the selected source, another source modulates",
         [](auto& t) {
             // Env 2 holds slot 0 while LFO 1 is selected: the entries for one slot have nothing
             // to act on and are greyed out, yet Remove All Modulators still counts the other
             // source's slot.
             t.route(0, kEnv2, 0, t.modulated);
             t.setPlain(NorvaSubController::kSelectedModSourceID, kLFO1);
             return t.modulated;
         },
         {{"Mod Source", 'e'},
          {"Aux Source", '-'},
          {"Edit Custom Curve...", 'e'},
          {"Bypass Modulator", 'd'},
          {"Remove Modulator", 'd'},
          {"Remove All Modulators", 'e'}}},
        {"nothing modulates the parameter",
         [](auto& t) { return t.modulated; },
         {{"Mod Source", 'e'}, {"Edit Custom Curve...", '-'}, {"Remove All Modulators", 'd'}}},
        {"a bypassed slot from the selected source",
         [bypass](auto& t) {
             // Once the selected source has a slot, the titles carry its name. Using slot 2 shows
             // that the slot is searched for and not taken to be the first.
             t.route(2, kLFO1, 0, t.modulated);
             bypass(t, 2);
             t.setPlain(NorvaSubController::kSelectedModSourceID, kLFO1);
             return t.modulated;
         },
         {{"Aux Source", 'e'},
          {"Bypass Modulator: LFO 1", 'c'},
          {"Remove Modulator: LFO 1", 'e'},
          {"Remove All Modulators", 'e'}}},
        {"an oscillator's on switch",
         [](auto& t) { return t.oscOn; },
         {{"Lock Module", 'e'}, {"Lock Parameter", '-'}}},
        {"another oscillator parameter",
         [](auto& t) { return t.oscOther; },
         {{"Lock Module", '-'}, {"Lock Parameter", 'e'}}},
        {"the LFO's beat sync switch",
         [](auto& t) { return t.lfoSync; },
         {{"Lock Module", '-'}, {"Lock Parameter", '-'}}},
        {"a macro no slot uses", [](auto&) { return kMacro1ID; }, {{"Apply and Delete Macro", '-'}}},
        {"a macro a slot uses",
         [](auto& t) {
             // The routing needs the macro's source index, kMacro1, while the menu is opened for
             // its parameter, kMacro1ID.
             t.route(0, kMacro1, 0, t.modulated);
             return kMacro1ID;
         },
         {{"Apply and Delete Macro", 'e'}}},
        {"a parameter linked across instances",
         [](auto&) { return kTransposeID; },
         {{"Link Parameter", 'e'}, {"Link All Parameters", 'e'}, {"Unlink All Parameters", '-'}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // The rows share one matrix. Without this, slot 0 of the second row would still modulate
        // in the third, which expects no modulator.
        clearMatrix();
        const vst3::ParamID id = row.setUp(*this);
        auto menu = menuFor(id);
        ASSERT_NE(menu, nullptr);
        const auto titles = titlesOf(menu);
        ASSERT_GE(titles.size(), 3u);
        EXPECT_EQ(titles[0], page->getParamTitle(static_cast<int32_t>(id)));
        EXPECT_FALSE(menu->getEntry(0)->isEnabled());
        EXPECT_EQ(titles[1], "-");
        for (const auto& [title, state] : row.expected)
            EXPECT_EQ(stateOf(menu, title), state) << title;
    }
    EXPECT_EQ(titlesOf(menuFor(plain))[2], "Reset Control");
    // No menu for a view that is no control or a tag without a parameter.
    EXPECT_EQ(page->createContextMenu(root, {}, {}), nullptr);
}

TEST_F(ParameterContextMenuTest, SourceMenuGroupsTheSourcesAndListsAnLFOsYOutputByItsType)
{
    struct Row
    {
        int32_t type;
        bool listsY;
    };
    for (const Row& row : {Row{0, false}, Row{1, true}, Row{4, false}}) {
        SCOPED_TRACE(row.type);
        // Set before the menu is built, because the source list is put together at that moment.
        setPlain(kLFO1TypeID, row.type);
        auto menu = menuFor(modulated);
        COptionMenu* sources = submenuOf(menu, "Mod Source");
        ASSERT_NE(sources, nullptr);
        EXPECT_EQ(
            titlesOf(sources),
            (std::vector<std::string>{"Envelopes", "LFOs", "Note", "Oscillators", "Macros", "Note Expression",
                                      "Filters", "Mod Wheel", "Aftertouch", "Poly Aftertch", "Pitch Bend"}));
        const auto lfos = titlesOf(submenuOf(sources, "LFOs"));
        ASSERT_GE(lfos.size(), 3u);
        EXPECT_EQ(lfos[0], "LFO 1");
        // Titles sort as text, so "LFO 10" comes before "LFO 2". A Y output slips in ahead of it,
        // since "LFO 1 Y" has a space where "LFO 10" has a 0, and the space sorts lower.
        EXPECT_EQ(lfos[1], row.listsY ? "LFO 1 Y" : "LFO 10");
        EXPECT_TRUE(std::is_sorted(lfos.begin(), lfos.end()));
    }
    // Without exclusions "Off" leads and "Fixed" joins the sources of no group; a ticked source
    // ticks its group.
    auto menu = owned(new VellOptionMenu());
    // The first list names the sources to tick, the second those to grey out: Env 2 comes back
    // ticked and LFO 1 disabled.
    page->createModSourceMenu(menu, modulated, {kEnv2}, {kLFO1}, {}, {});
    const auto titles = titlesOf(menu);
    EXPECT_EQ(titles.front(), "Off");
    EXPECT_EQ(titles.back(), "Fixed");
    EXPECT_EQ(stateOf(menu, "Envelopes"), 'c');
    EXPECT_EQ(stateOf(submenuOf(menu, "Envelopes"), "Env 2"), 'c');
    EXPECT_EQ(stateOf(submenuOf(menu, "LFOs"), "LFO 1"), 'd');
}

TEST_F(ParameterContextMenuTest, SourceChoicesAssignRemoveAndSetTheAuxSourceAsOneStepEach)
{
    auto& undo = processor.controller().getUndoManager();
    // Two slots carry the same source to the same parameter, so choosing that source again must
    // clear both, and a single undo must restore both.
    route(0, kLFO1, 0, modulated);
    route(1, kLFO1, 0, modulated);
    ASSERT_TRUE(choose(modulated, {"Mod Source", "LFOs", "LFO 1"}));
    EXPECT_EQ(routingOf(0).main, 0);
    EXPECT_EQ(routingOf(1).main, 0);
    undo.undo();
    EXPECT_EQ(routingOf(0).main, kLFO1);
    EXPECT_EQ(routingOf(1).main, kLFO1);

    // The aux entry is offered only when the selected source has a slot on the parameter. Env 2
    // then becomes slot 0's aux source, which turns choosing it into a removal.
    setPlain(NorvaSubController::kSelectedModSourceID, kLFO1);
    processor.controller().messageSender().sendModMatrixValue(0, DSPMessageSender::ModMatrixField::AuxSource,
                                                              kEnv2);
    ASSERT_TRUE(choose(modulated, {"Aux Source", "Envelopes", "Env 2"}));
    EXPECT_EQ(routingOf(0).aux, 0);
    undo.undo();
    EXPECT_EQ(routingOf(0).aux, kEnv2);

    // Undo has refilled slots 0 and 1, so the new source lands in slot 2.
    ASSERT_TRUE(choose(modulated, {"Mod Source", "Envelopes", "Env 2"}));
    EXPECT_EQ(routingOf(2).main, kEnv2);
}

TEST_F(ParameterContextMenuTest, LocksAreUndoSteps)
{
    auto& controller = processor.controller();
    auto& undo = controller.getUndoManager();
    // Undoing within the round lets the next ID start unlocked, which its assertion relies on.
    for (vst3::ParamID id : {oscOther, oscOn}) {
        SCOPED_TRACE(id);
        auto* parameter = controller.getNorvaParameter(id);
        ASSERT_NE(parameter, nullptr);
        ASSERT_FALSE(parameter->isLocked());
        ASSERT_TRUE(choose(id, {id == oscOn ? "Lock Module" : "Lock Parameter"}));
        EXPECT_TRUE(parameter->isLocked());
        EXPECT_EQ(stateOf(menuFor(id), id == oscOn ? "Lock Module" : "Lock Parameter"), 'c');
        undo.undo();
        EXPECT_FALSE(parameter->isLocked());
    }
}

TEST_F(ParameterContextMenuTest, MidiLearnBindsTheNextControllerAndUndoUnbindsIt)
{
    auto& controller = processor.controller();
    auto* parameter = controller.getNorvaParameter(plain);
    ASSERT_NE(parameter, nullptr);
    // This only arms the learning; the binding needs a controller event to reach the processor,
    // which the block below supplies.
    ASSERT_TRUE(choose(plain, {"MIDI Learn"}));

    NorvaDSP& dsp = *processor.dsp;
    vst3::ProcessSetup setup{vst3::kRealtime, vst3::kSample32, 64, 48000.0};
    // VST 3 asks for setup, then activation, then processing, and the reverse on the way out. The
    // block's 64 samples are the maximum announced in the setup.
    ASSERT_EQ(dsp.setupProcessing(setup), vst3::kResultOk);
    dsp.setActive(true);
    dsp.setProcessing(true);
    vst3::HostProcessData block({}, {2}, 64);
    block.beginBlock(64);
    vst3::int32 index = 0;
    // The controller arrives as a parameter change on an ID that encodes CC 21; a single point at
    // sample 0 is enough.
    auto* queue = block.inputChanges().addParameterData(makeMidiControllerParamID(0, 21), index);
    ASSERT_NE(queue, nullptr);
    queue->addPoint(0, 0.5, index);
    static_cast<vst3::IAudioProcessor&>(dsp).process(block.data());
    dsp.setProcessing(false);
    dsp.setActive(false);
    // Fired by hand to carry what the processor learned over to the controller before it is read.
    processor.idleLoop->fire();
    EXPECT_EQ(parameter->getMidiCC(), 21);
    EXPECT_EQ(stateOf(menuFor(plain), "MIDI Learn: CC 21"), 'e');

    // -1 stands for no binding. Learning and removing are separate steps, so undoing the removal
    // brings CC 21 back.
    controller.getUndoManager().undo();
    EXPECT_EQ(parameter->getMidiCC(), -1);
    controller.getUndoManager().redo();
    EXPECT_EQ(parameter->getMidiCC(), 21);
    ASSERT_TRUE(choose(plain, {"Remove MIDI CC"}));
    EXPECT_EQ(parameter->getMidiCC(), -1);
    controller.getUndoManager().undo();
    EXPECT_EQ(parameter->getMidiCC(), 21);
    // The last undo left CC 21 bound, and the controller outlives the test.
    controller.learnMidiCC(plain, -1, true);
}

TEST_F(ParameterContextMenuTest, AutomatingA17thEffectParameterOfABusAlerts)
{
    auto& controller = processor.controller();
    // Two modules on one bus show that the limit counts for the bus and not for each module.
    for (int32_t position = 0; position < 2; ++position)
        ASSERT_TRUE(controller.insertFXModule(1, position, kFXDelay, false, nullptr));
    int32_t mapped = 0;
    // Position 1 and index 5 give 300101005. Alternating the positions spreads the mappings, 8 to
    // each module if every index maps. Failed calls are not counted, so the loops go on until 16
    // have worked or the indexes run out.
    for (vst3::ParamID index = 0; index < 40 && mapped < 16; ++index)
        for (vst3::ParamID position = 0; position < 2 && mapped < 16; ++position)
            if (controller.mapFXParamToProxy(300100000 + position * 1000 + index, -1))
                ++mapped;
    ASSERT_EQ(mapped, 16);
    vst3::ParamID free = kNoParamID;
    // Finds a parameter of the second module that exists and is still unmapped; with indexes 0 to
    // 7 taken, the first candidate is 300101008.
    for (vst3::ParamID index = 0; index < 40 && free == kNoParamID; ++index)
        if (controller.isFXParamID(300101000 + index) &&
            !controller.isFXParamMappedToProxy(300101000 + index))
            free = 300101000 + index;
    ASSERT_NE(free, kNoParamID);
    // The page has no knob for an effect parameter, so Transpose's is borrowed under another tag
    // and given its own back at the end.
    auto* knob = knobFor(kTransposeID);
    knob->setTag(static_cast<int32_t>(free));
    // A refused request must leave no undo step, so the count is taken beforehand.
    const size_t steps = controller.getUndoManager().size();
    RecordingPresenter presenter;
    controller.addDialogPresenter(&presenter);
    ASSERT_TRUE(choose(free, {"Automate"}));
    // The controller was given the address of a local object, so it is withdrawn before that goes
    // out of scope.
    controller.removeDialogPresenter(&presenter);
    ASSERT_EQ(presenter.shown.size(), 1u);
    const DialogRequest& request = presenter.shown.front();
    EXPECT_EQ(request.title, "Unable to automate parameter");
    EXPECT_EQ(request.message, "A maxiumum of 16 FX parameters may be automated per FX bus.");
    EXPECT_EQ(controller.getUndoManager().size(), steps);

    // A mapped one unmaps, and undo maps it to the same proxy again.
    const vst3::ParamID first = controller.getFXModuleProxyMappings(1, 0).front().first;
    // Noted before the change, because unmapping takes the pair out of the list that is compared
    // after the undo.
    const int32_t proxy = controller.getFXModuleProxyMappings(1, 0).front().second;
    knob->setTag(static_cast<int32_t>(first));
    EXPECT_EQ(stateOf(menuFor(first), "Automate"), 'c');
    ASSERT_TRUE(choose(first, {"Automate"}));
    EXPECT_FALSE(controller.isFXParamMappedToProxy(first));
    controller.getUndoManager().undo();
    EXPECT_EQ(controller.getFXModuleProxyMappings(1, 0).front(),
              (std::pair<vst3::ParamID, int32_t>{first, proxy}));
    knob->setTag(static_cast<int32_t>(kTransposeID));
    // The later position goes first, so its removal cannot shift the one still to be removed.
    for (int32_t position = 1; position >= 0; --position)
        controller.removeFXModule(1, position, false);
}

}  // namespace context_menu_test
