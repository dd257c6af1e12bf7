// The modulation-source strip on a controller connected to a processor: tabs and the pages they
// select, the LFO tab layout, drags between tabs, the macro name fields, the tabs' hover texts and
// menus, and the copies and swaps between sources with their undo steps.
#include "tests/GUI/PageFixture.h"

#include "sdk/gui/dnd/CDropSource.h"
#include "source/Controller/ControllerContext.h"
#include "source/Controller/ControllerLFOPointModAssignments.h"
#include "source/Core/Prefs.h"
#include "source/DSP/Modulation/LFOState.h"
#include "source/DSP/NorvaDSP.h"
#include "source/GUI/ModulationAssignment.h"
#include "source/GUI/Pages/MacrosController.h"
#include "source/GUI/Pages/ModSourceController.h"
#include "source/GUI/Views/ModSourceView.h"
#include "source/GUI/Views/TextControls.h"
#include "source/GUI/Views/VellKnob.h"
#include "tests/Controller/RecordingPresenter.h"
#include "tests/support/ContainerTools.h"

#include <filesystem>
#include <functional>
#include <fstream>

namespace mod_source_page_test {

using namespace vgui;
using page_test::PageFixture;

// Source numbers as the matrix slots carry them: envelopes from 2, LFOs from 6, macros from 25.
// The fixture builds its tabs by adding an index to the first number of a family, so kLFO1 + 9 is
// 15, the tenth LFO.
constexpr int32_t kEnv1 = 2;
constexpr int32_t kEnv2 = 3;
constexpr int32_t kEnv3 = 4;
constexpr int32_t kEnv4 = 5;
constexpr int32_t kLFO1 = 6;
constexpr int32_t kLFO2 = 7;
constexpr int32_t kLFO3 = 8;
constexpr int32_t kLFO7 = 12;
constexpr int32_t kMacro1 = 25;
constexpr int32_t kMacro3 = 27;
constexpr int32_t kMacro4 = 28;
constexpr vst3::ParamID kSelectedSource = NorvaSubController::kSelectedModSourceID;
constexpr vst3::ParamID kSelectedEnv = NorvaSubController::kSelectedEnvID;
// Divides evenly by both column counts under test, giving tabs 50 wide in six columns and 30 wide
// in ten.
constexpr vst3::ParamID kLFOStripWidth = 300;

// Packs the source in the binary form that the strip's drag handlers receive, so the tests can
// call those handlers without a real mouse drag.
SharedPointer<CDropSource> dragOf(int32_t source)
{
    const auto bytes = ModSourceDragInfo::encode(source);
    return makeOwned<CDropSource>(bytes.data(), static_cast<uint32_t>(bytes.size()), IDataPackage::kBinary);
}

// Maps a source to the control tag of its tab. Source 6 gives the first tab tag plus 4, source 27
// the first macro tag plus 2. A number outside both ranges falls through to the wheel's tag, so a
// wrong source does not fail here.
vst3::ParamID tabTag(int32_t source)
{
    if (source >= 2 && source <= 17)
        return ModSourceController::kFirstTabTag + static_cast<vst3::ParamID>(source - 2);
    if (source >= 25 && source <= 32)
        return ModSourceController::kFirstMacroTabTag + static_cast<vst3::ParamID>(source - 25);
    return ModSourceController::kWheelTabTag;
}

// The processor is started once for the suite and outlives the single tests, so routings, names,
// undo steps and the macro clipboard carry over. The constructor and destructor therefore put
// these back, and a test that changes other shared state has to restore it itself.
struct ModSourcePageTest : PageFixture, ::testing::Test
{
    static void SetUpTestSuite() { startProcessor(); }
    static void TearDownTestSuite() { stopProcessor(); }

    ModSourcePageTest()
    {
        clearMatrix();
        auto& undo = processor.controller().getUndoManager();
        // Steps left by an earlier test are used up here, so that an undo() in a test meets a step
        // which that test made.
        while (undo.canUndo())
            undo.undo();
        for (int32_t macro = 0; macro < 8; ++macro)
            processor.controller().setMacroName(macro, "", false);
        vgui::UIDescriptionBuilder builder;
        // Registers a tag name for the source and returns a tab that refers to it. The name
        // contains the source number, which keeps the tags of different tabs apart.
        const auto tab = [&builder](int32_t source, CCoord x) {
            const std::string name = "tab" + std::to_string(source);
            builder.tag(name, static_cast<int32_t>(tabTag(source)));
            return view("ModSourceView").at(x, 0).size(30, 24).attr("control-tag", name);
        };
        // The area spans (0, 0) to (120, 24). A drag position left at its default of (0, 0)
        // therefore lies inside the envelope strip, which the drag test relies on.
        auto envs = view("CViewContainer").at(0, 0).size(120, 24).attr("uidesc-label", "EnvDragArea");
        for (int32_t env = 0; env < 4; ++env)
            envs.add(tab(kEnv1 + env, env * 30));
        auto lfos =
            view("CViewContainer").at(0, 30).size(kLFOStripWidth, 24).attr("uidesc-label", "LFODragArea");
        for (int32_t lfo = 0; lfo < 10; ++lfo)
            lfos.add(tab(kLFO1 + lfo, lfo * 30));
        auto macros = view("CViewContainer").at(0, 60).size(400, 24);
        for (int32_t macro = 0; macro < 8; ++macro)
            macros.add(tab(kMacro1 + macro, macro * 40));
        auto names = view("CViewContainer").at(0, 90).size(400, 24);
        for (int32_t macro = 0; macro < 8; ++macro) {
            const std::string name = "name" + std::to_string(macro);
            // The tags run on from the first name tag by the zero-based macro index, and
            // nameField() finds the fields again by the same sum.
            builder.tag(name, static_cast<int32_t>(ModSourceController::kFirstMacroNameTag + macro));
            names.add(view("CBitmapTextEdit").at(macro * 40, 0).size(40, 20).attr("control-tag", name));
        }
        builder.tpl("Page", view("CViewContainer")
                                .size(400, 300)
                                .sub("Page")
                                .add(std::move(envs))
                                .add(std::move(lfos))
                                .add(std::move(macros))
                                .add(std::move(names)));
        // Runs while the page is built, when the container with the "Page" sub-controller is made.
        // It ignores the requested name because this description asks for just that one.
        build(builder, [this](std::string_view, vgui::IController* parent) {
            strip =
                new ModSourceController(parent, &processor.controller(), &description, &harness.runLoop());
            page = strip;
            return strip;
        });
        strip->animate();
    }
    // The clipboard lives in the controller's context, which survives the test. A copy left there
    // would enable "Paste" in a later test that expects it to start disabled.
    ~ModSourcePageTest() override
    {
        clearMatrix();
        processor.controller().getControllerContext().macroClipboard = {};
    }

    // Brings back the starting state for the routings, the two selections and the LFO types. Tests
    // also call it midway, when the slots used so far would disturb the numbers of the next part.
    void clearMatrix()
    {
        for (int32_t slot = 0; slot < NorvaSubController::kNumModSlots; ++slot)
            resetModSlotParams(&processor.controller().messageSender(), &processor.controller(), slot);
        poll();
        setPlain(kSelectedSource, 0);
        setPlain(kSelectedEnv, 0);
        // LFO parameters lie 1000 IDs apart, so the tenth LFO's type is at the first ID plus 9000.
        // Type 0 also takes the Y output off a tab, which would otherwise carry over into the next
        // test.
        for (int32_t lfo = 0; lfo < 10; ++lfo)
            setPlain(ModSourceController::kFirstLFOTypeID + 1000u * static_cast<vst3::ParamID>(lfo), 0);
    }
    // Takes the value in the parameter's own units and converts it, as the controller is set with
    // normalized values. The assertion leaves just this helper when the ID is unknown: the test is
    // marked as failed but runs on with the value unset.
    void setPlain(vst3::ParamID id, double plain)
    {
        auto* parameter = processor.controller().getParameterObject(id);
        ASSERT_NE(parameter, nullptr) << id;
        processor.controller().setParamNormalized(id, parameter->toNormalized(plain));
    }
    double plain(vst3::ParamID id) { return processor.plain(id); }
    // The page has tabs for sources 2 to 15 and 25 to 32. Other numbers give null, so callers that
    // use the result directly must stay within these ranges.
    ModSourceView* tabOf(int32_t source)
    {
        for (ModSourceView* tab : strip->getTabs())
            if (tab->getSource() == source)
                return tab;
        return nullptr;
    }
    // Takes the zero-based macro index, so nameField(2) is the field of Macro 3. The cast comes
    // first because the strip's views include tabs and other kinds besides text fields.
    CBitmapTextEdit* nameField(int32_t macro)
    {
        for (CView* view : strip->getViews())
            if (auto* field = dynamic_cast<CBitmapTextEdit*>(view);
                field &&
                field->getTag() == static_cast<int32_t>(ModSourceController::kFirstMacroNameTag) + macro)
                return field;
        return nullptr;
    }
    // A slot from the source to the parameter.
    void route(int32_t slot, int32_t source, int32_t aux, vst3::ParamID id)
    {
        // The assign message wants the position in the destination list and not the parameter ID,
        // so the ID is looked up first. An ID that is not in the list yields the list's size,
        // which the assertion below rejects.
        const auto& ids = processor.controller().getModDestinationIDs();
        const auto destination = static_cast<int32_t>(std::find(ids.begin(), ids.end(), id) - ids.begin());
        ASSERT_LT(destination, static_cast<int32_t>(ids.size())) << id;
        processor.controller().messageSender().sendModMatrixAssign(slot, source, aux, destination);
        poll();
    }
    // The controller's tick: the processor answers with what changed, "ModMatrixChanged" included.
    void poll() { processor.controller().messageSender().sendPollForMessages(); }
    // Reads the routing from the data shared with the DSP instead of from the parameters. This is
    // why route() polls before it returns.
    ModSlotRouting routingOf(int32_t slot)
    {
        return modSlotRouting(processor.controller().getDSPSharedData(), slot);
    }
    // A modulatable destination that belongs to no source of the strip.
    vst3::ParamID destination(int32_t n = 0)
    {
        // The short-circuit order matters: n counts down only on a "Global" destination. With n =
        // 1 the first match compares 1 with 0 and lowers n, and the second compares 0 with 0 and
        // is returned. Entries without a parameter are skipped before their type is asked for, and
        // too few matches give kNoParamID.
        for (vst3::ParamID id : processor.controller().getModDestinationIDs()) {
            const char* type = id == kNoParamID ? nullptr : moduleTypeFromParamID(id);
            if (type && std::strcmp(type, "Global") == 0 && n-- == 0)
                return id;
        }
        return kNoParamID;
    }
    // The position stays at (0, 0) unless the test sets it afterwards.
    DragEventData dataOf(CDropSource* drag, Modifiers modifiers = {}) { return {drag, {}, modifiers}; }
    // Builds the menu without opening it, to look at titles and enabled states. owned() takes over
    // the reference that comes with the new menu, so the menu goes away with the returned pointer.
    SharedPointer<COptionMenu> menuOf(int32_t source)
    {
        return owned(strip->createContextMenu(tabOf(source), {}, {}));
    }
    // Sends a right click through the strip's own mouse handling and picks from the menu that this
    // opens, so the command runs as it would for a user. The path names the items from the
    // outermost menu inwards.
    bool chooseFromTab(int32_t source, const std::vector<std::string>& path)
    {
        MouseDownEvent right;
        right.buttonState = MouseEventButtonState(MouseButton::Right);
        strip->onMouseEvent(right, &harness.frame(), tabOf(source), {1, 1});
        return harness.chooseMenuItem(path);
    }

    // Set by the callback inside build(), so it is valid once the constructor is done. The fixture
    // does not delete it.
    ModSourceController* strip = nullptr;
};

// Separators are kept as "-" and so take up a position. Tests that index into the result have to
// count them.
std::vector<std::string> titlesOf(COptionMenu* menu)
{
    std::vector<std::string> titles;
    for (const auto& item : menu->getItems())
        titles.push_back(item->isSeparator() ? "-" : item->getTitle());
    return titles;
}

// Looks at the top level only and returns the first match, or null. The item still belongs to the
// menu, so the menu must live for as long as the item is used; a temporary from menuOf() lasts to
// the end of the full expression.
const CMenuItem* itemOf(COptionMenu* menu, const std::string& title)
{
    for (const auto& item : menu->getItems())
        if (item->getTitle() == title)
            return item;
    return nullptr;
}

TEST_F(ModSourcePageTest, TabsStandForTheirSourcesAndAClickShowsTheSourcesPage)
{
    struct Row
    {
        int32_t source;
        vst3::ParamID page;
        double shown;
    };
    // The shown value is the zero-based index within the family, so Env 3 and LFO 3 both expect 2.
    // Macros have no page parameter to check, which kNoParamID marks.
    const Row rows[] = {
        {kEnv3, kSelectedEnv, 2},
        {kLFO3, NorvaSubController::kSelectedLFOID, 2},
        {kMacro4, kNoParamID, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.source);
        ModSourceView* tab = tabOf(row.source);
        ASSERT_NE(tab, nullptr);
        harness.click(vgui::testing::FrameHarness::centerOf(*tab));
        EXPECT_EQ(plain(kSelectedSource), row.source);
        if (row.page != kNoParamID) {
            EXPECT_EQ(plain(row.page), row.shown);
        }
        EXPECT_EQ(tab->getValue(), 1.f);
        // Exactly one tab may be lit, so selecting the next source must also switch off the
        // previous tab.
        for (ModSourceView* other : strip->getTabs())
            if (other != tab) {
                EXPECT_EQ(other->getValue(), 0.f) << other->getSource();
            }
    }
    EXPECT_EQ(tabOf(kLFO3)->getNumber(), 2);
    EXPECT_EQ(tabOf(kMacro1)->getNumber(), -1);
    // Macro 4 was clicked last, yet Env 3 is still highlighted: the highlight follows the envelope
    // page being shown, while the tab's value follows the selected source.
    EXPECT_TRUE(tabOf(kEnv3)->isHighlighted());
    EXPECT_FALSE(tabOf(kEnv1)->isHighlighted());
}

TEST_F(ModSourcePageTest, LFOTabsFillTheStripInSixOrTenColumns)
{
    struct Row
    {
        int32_t usedLFO;
        int32_t columns;
    };
    // A use of LFO 7 lies beyond the sixth tab and calls for ten columns. That row comes first, so
    // the second one also proves that the strip goes back to six.
    for (const Row& row : {Row{kLFO7, 10}, Row{kLFO2, 6}}) {
        SCOPED_TRACE(row.columns);
        clearMatrix();
        route(0, row.usedLFO, 0, destination());
        strip->refreshTabs();
        EXPECT_EQ(strip->getVisibleLFOTabs(), row.columns);
        const CCoord width = std::floor(kLFOStripWidth / row.columns);
        EXPECT_EQ(tabOf(kLFO1)->getViewSize().getWidth(), width);
        // With six columns the seventh tab starts at 6 * 50 = 300, exactly at the strip's right
        // edge and thus out of sight. With ten it starts at 6 * 30 = 180.
        EXPECT_EQ(tabOf(kLFO1 + 6)->getViewSize().left, 6 * width);
        // The last four tabs are laid out even when they do not show: in six columns the tenth
        // ends at 10 * 50 = 500, well past the strip.
        EXPECT_EQ(tabOf(kLFO1 + 9)->getViewSize().right, row.columns == 10 ? kLFOStripWidth : 10 * width);
    }
}

TEST_F(ModSourcePageTest, APathLFOsTabCarriesItsYOutputOverItsRightHalf)
{
    ModSourceView* tab = tabOf(kLFO1);
    // Type 1 gives the LFO a second output. The Y source is 39 plus the zero-based LFO index, so
    // LFO 1 has 39 here and LFO 3 has 41 in the copy test. The tab follows the type without a call
    // to refreshTabs().
    setPlain(ModSourceController::kFirstLFOTypeID, 1);
    EXPECT_EQ(tab->getYSource(), 39);
    // Half 2 is the right one and stands for the Y output, half 1 the left one with the plain LFO
    // source.
    tab->setHoveredHalf(2);
    EXPECT_EQ(tab->getEffectiveSource(), 39);
    tab->setHoveredHalf(1);
    EXPECT_EQ(tab->getEffectiveSource(), kLFO1);
    // The Y output has no tab of its own, so selecting it has to light the tab of its LFO.
    setPlain(kSelectedSource, 39);
    EXPECT_EQ(tab->getValue(), 1.f);
    setPlain(ModSourceController::kFirstLFOTypeID, 0);
    EXPECT_EQ(tab->getYSource(), 0);
}

TEST_F(ModSourcePageTest, DragsBetweenTabsCopyOrSwapSourcesOfOneKindOnly)
{
    auto env3 = dragOf(kEnv3);
    struct Row
    {
        const char* what;
        int32_t dragged;
        int32_t target;
        Modifiers modifiers;
        DragOperation expected;
    };
    // Without a modifier the answer is Move, which means a swap on the drop, and Alt turns it into
    // a copy. Both need source and target from the same family, and a tab refuses itself.
    const Row rows[] = {
        {"a tab onto itself", kEnv1, kEnv1, {}, DragOperation::None},
        {"an envelope onto an LFO", kEnv1, kLFO1, {}, DragOperation::None},
        {"envelope onto envelope", kEnv3, kEnv2, {}, DragOperation::Move},
        {"with Alt", kEnv3, kEnv2, ModifierKey::Alt, DragOperation::Copy},
        {"macro onto macro", kMacro1, kMacro4, {}, DragOperation::Move},
    };
    for (const Row& row : rows) {
        auto drag = dragOf(row.dragged);
        EXPECT_EQ(strip->onDragMove(tabOf(row.target), dataOf(drag, row.modifiers)), row.expected)
            << row.what;
    }
    // A drag that ends nowhere shows the envelope that was shown before it.
    setPlain(kSelectedEnv, 0);
    setPlain(kSelectedSource, kEnv1);
    // The default position lies inside the envelope area, where the user may just be reordering
    // tabs, so the shown page must stay.
    strip->followDraggedSource(dataOf(env3));
    EXPECT_EQ(plain(kSelectedEnv), 0) << "inside its own strip";
    DragEventData outside = dataOf(env3);
    // Below and to the right of every strip on the 400 by 300 page, so the drag has left its own
    // area and the dragged envelope's page comes up for a drop on one of its controls.
    outside.pos = {350, 250};
    strip->followDraggedSource(outside);
    EXPECT_EQ(plain(kSelectedEnv), 2);
    strip->dragEnded(DragOperation::None);
    EXPECT_EQ(plain(kSelectedEnv), 0);

    // Dropped on Env 2 the two envelopes swap and Env 2 shows.
    const vst3::ParamID attack3 = processor.controller().getParamIDFor("Env", 2, 0);
    // The envelope index counts from zero, so 1 is Env 2. The two attacks get different values
    // below, because equal ones would hide a swap that did nothing.
    const vst3::ParamID attack2 = processor.controller().getParamIDFor("Env", 1, 0);
    processor.controller().setParamNormalized(attack3, 0.25);
    processor.controller().setParamNormalized(attack2, 0.75);
    ASSERT_TRUE(strip->onDrop(tabOf(kEnv2), dataOf(env3)));
    EXPECT_DOUBLE_EQ(processor.controller().getParamNormalized(attack2), 0.25);
    EXPECT_DOUBLE_EQ(processor.controller().getParamNormalized(attack3), 0.75);
    EXPECT_EQ(plain(kSelectedEnv), 1);
    processor.controller().getUndoManager().undo();
    EXPECT_DOUBLE_EQ(processor.controller().getParamNormalized(attack2), 0.75);
}

TEST_F(ModSourcePageTest, AFileOverAnLFOTabShowsItsPageAndIsRefused)
{
    const std::string path = "/tmp/shape.mid";
    auto drag =
        makeOwned<CDropSource>(path.data(), static_cast<uint32_t>(path.size()), IDataPackage::kFilePath);
    // Hovering changes the page although the drop is refused: the fourth tab shows LFO index 3
    // while the operation stays None.
    EXPECT_EQ(strip->onDragEnter(tabOf(kLFO1 + 3), dataOf(drag)), DragOperation::None);
    EXPECT_EQ(plain(NorvaSubController::kSelectedLFOID), 3);
    EXPECT_FALSE(strip->onDrop(tabOf(kLFO1 + 3), dataOf(drag)));
}

TEST_F(ModSourcePageTest, UseCountsHoverTextsAndNameFieldsFollowTheSlots)
{
    const vst3::ParamID first = destination(0);
    const vst3::ParamID second = destination(1);
    // LFO 2 is the main source of slot 5 and the aux source of slot 9, and both uses count. Macro
    // 3 is used in slot 10, which is what makes its name field show.
    route(5, kLFO2, 0, first);
    route(9, kEnv2, kLFO2, second);
    route(10, kMacro3, 0, second);
    strip->updateUsageCounts();
    EXPECT_EQ(tabOf(kLFO2)->getAssignCount(), 2);
    EXPECT_TRUE(nameField(2)->isVisible());
    EXPECT_FALSE(nameField(0)->isVisible());

    ModSourceView* tab = tabOf(kLFO2);
    // The call puts the text into the view's attribute, so it has to come before the attribute is
    // read.
    ASSERT_TRUE(strip->getHoverText(tab));
    const std::string text = NorvaSubController::getViewTextAttribute(tab, false);
    // Destinations come in slot order, 5 before 9, and the star marks the one that LFO 2 reaches
    // as aux source.
    const std::string expected = "\n______________\nDestinations:\n" +
                                 strip->getParamTitle(static_cast<int32_t>(first)) + "\n" +
                                 strip->getParamTitle(static_cast<int32_t>(second)) + "*";
    EXPECT_EQ(text, expected);

    resetModSlotParams(&processor.controller().messageSender(), &processor.controller(), 10);
    strip->updateUsageCounts();
    EXPECT_FALSE(nameField(2)->isVisible());
}

TEST_F(ModSourcePageTest, RenamingAMacroIsOneUndoStepAndTellsTheHostBothTimes)
{
    CBitmapTextEdit* field = nameField(2);
    ASSERT_NE(field, nullptr);
    // Macro parameters are 1000 IDs apart, so index 2 is at plus 2000.
    const vst3::ParamID macro3 = ModSourceController::kFirstMacroValueID + 2000;
    auto& calls = processor.fixture.handler->calls;
    struct Row
    {
        std::string typed;
        std::string title;
    };
    // Ordinary text, text over the length limit, and bytes that are not valid UTF-8, since 0xC3
    // must be followed by a continuation byte and 0x28 is none. The last row has no expected
    // title: it checks the undo step and the calls to the host.
    const Row rows[] = {
        {"Cutoff", "Cutoff"},
        {std::string(300, 'x'), std::string(127, 'x')},
        {"\xC3\x28 bad", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.typed.substr(0, 12));
        const std::string before = strip->getParamTitle(static_cast<int32_t>(macro3));
        // Clearing per row makes the two counts below absolute: one restart after the rename, and
        // a second after its undo.
        calls.clear();
        field->setText(row.typed);
        strip->valueChanged(field);
        if (!row.title.empty()) {
            // Compares as many characters as the expected title has, which is 127 of them for the
            // long entry.
            EXPECT_EQ(strip->getParamTitle(static_cast<int32_t>(macro3)).substr(0, row.title.size()),
                      row.title);
        }
        EXPECT_EQ(processor.fixture.handler->count("restart"), 1u);
        processor.controller().getUndoManager().undo();
        EXPECT_EQ(strip->getParamTitle(static_cast<int32_t>(macro3)), before);
        EXPECT_EQ(processor.fixture.handler->count("restart"), 2u);
        strip->animate();
        EXPECT_EQ(field->getText(), before);
    }
}

// --- Tab menus -----------------------------------------------------------------------------------

TEST_F(ModSourcePageTest, TabMenusListDestinationsAndActOnAllOfThemAsOneStep)
{
    auto& controller = processor.controller();
    auto& undo = controller.getUndoManager();
    EXPECT_EQ(titlesOf(menuOf(kEnv4)), std::vector<std::string>{"No Mod Destinations"});
    EXPECT_FALSE(itemOf(menuOf(kEnv4), "No Mod Destinations")->isEnabled());

    // Slots 3 (active) and 7 (bypassed) from LFO 2: activating reaches slot 7 only.
    route(3, kLFO2, 0, destination(0));
    route(7, kLFO2, 0, destination(1));
    setPlain(modSlotParamID(7, kModSlotBypass), 1);
    // Positions 0 and 1 are the two destinations, so the command for the whole set comes at 2.
    EXPECT_EQ(titlesOf(menuOf(kLFO2))[2], "Activate All Destinations");
    ASSERT_TRUE(chooseFromTab(kLFO2, {"Activate All Destinations"}));
    EXPECT_EQ(plain(modSlotParamID(7, kModSlotBypass)), 0);
    EXPECT_EQ(plain(modSlotParamID(3, kModSlotBypass)), 0);
    // The step holds just what the command changed. Slot 7 is bypassed again, while slot 3, active
    // from the start, must not be touched.
    undo.undo();
    EXPECT_EQ(plain(modSlotParamID(7, kModSlotBypass)), 1);
    EXPECT_EQ(plain(modSlotParamID(3, kModSlotBypass)), 0);

    // Env 2 as main source of slot 1 and aux source of slot 4: removed as one step.
    route(1, kEnv2, 0, destination(0));
    route(4, kLFO1, kEnv2, destination(1));
    const auto bypassTitles = titlesOf(menuOf(kEnv2));
    // The second entry is slot 4, where Env 2 is the aux source, hence the star.
    EXPECT_EQ(bypassTitles[1].back(), '*');
    ASSERT_TRUE(chooseFromTab(kEnv2, {"Remove All Destinations"}));
    EXPECT_EQ(routingOf(1).main, 0);
    // Removing an aux use clears the aux field and keeps the rest of the slot, so LFO 1 goes on
    // modulating its destination.
    EXPECT_EQ(routingOf(4).main, kLFO1);
    EXPECT_EQ(routingOf(4).aux, 0);
    undo.undo();
    EXPECT_EQ(routingOf(1).main, kEnv2);
    EXPECT_EQ(routingOf(4).aux, kEnv2);
}

TEST_F(ModSourcePageTest, MacrosCopyPasteAndInitAsUndoSteps)
{
    auto& controller = processor.controller();
    auto& undo = controller.getUndoManager();
    const vst3::ParamID macro1 = ModSourceController::kFirstMacroValueID;
    const vst3::ParamID macro4 = ModSourceController::kFirstMacroValueID + 3000;
    controller.setParamNormalized(macro1, 0.3);
    controller.setMacroName(0, "Cutoff", false);
    route(0, kMacro1, 0, destination(0));
    route(1, kMacro1, 0, destination(1));
    route(2, kMacro4, 0, destination(2));

    // A second strip of the same controller: "Paste" waits for a copy made in either.
    ModSourceController other(nullptr, &controller, &description, nullptr);
    // Looks the item up anew in a fresh menu on each call, because the enabled state is decided
    // when the menu is built.
    const auto pasteOf = [](COptionMenu* menu) { return itemOf(menu, "Paste"); };
    EXPECT_FALSE(pasteOf(menuOf(kMacro4))->isEnabled());
    ASSERT_TRUE(chooseFromTab(kMacro1, {"Copy"}));
    EXPECT_TRUE(pasteOf(menuOf(kMacro4))->isEnabled());

    const std::string macro4Title = strip->getParamTitle(static_cast<int32_t>(macro4));
    ASSERT_TRUE(chooseFromTab(kMacro4, {"Paste"}));
    EXPECT_DOUBLE_EQ(controller.getParamNormalized(macro4), 0.3);
    EXPECT_EQ(strip->getParamTitle(static_cast<int32_t>(macro4)), "Cutoff");
    int32_t fromMacro4 = 0;
    for (int32_t slot = 0; slot < NorvaSubController::kNumModSlots; ++slot)
        fromMacro4 += routingOf(slot).main == kMacro4 ? 1 : 0;
    // Two and not three: the pasted routings of Macro 1 replace the one Macro 4 had in slot 2
    // instead of joining it.
    EXPECT_EQ(fromMacro4, 2);
    EXPECT_EQ(routingOf(0).main, kMacro1);
    // One undo takes back value, name and routings together. Slot 2 has its old routing again and
    // slot 3, empty before the paste, is empty once more.
    undo.undo();
    EXPECT_EQ(routingOf(2).main, kMacro4);
    EXPECT_EQ(routingOf(3).main, 0);
    EXPECT_EQ(strip->getParamTitle(static_cast<int32_t>(macro4)), macro4Title);

    // Gives the macro a name of its own, so that Init has something to remove and the undo
    // something to bring back.
    controller.setMacroName(3, "Wobble", false);
    ASSERT_TRUE(chooseFromTab(kMacro4, {"Init Module"}));
    EXPECT_EQ(strip->getParamTitle(static_cast<int32_t>(macro4)), "Macro4");
    EXPECT_EQ(routingOf(2).main, 0);
    undo.undo();
    EXPECT_EQ(strip->getParamTitle(static_cast<int32_t>(macro4)), "Wobble");
    EXPECT_EQ(routingOf(2).main, kMacro4);
}

// --- Copies and swaps ----------------------------------------------------------------------------

TEST_F(ModSourcePageTest, CopiesAndSwapsOfSourcesUndoExactly)
{
    auto& controller = processor.controller();
    auto& undo = controller.getUndoManager();
    const auto* dsp = &controller.messageSender();
    const auto envParam = [&](int32_t env, int32_t index) {
        return controller.getParamIDFor("Env", env, index);
    };

    // Env 2 onto Env 4: all 13 values; undo restores Env 4, redo repeats.
    std::vector<double> before;
    for (int32_t index = 0; index < 13; ++index) {
        // The values run from 0.1 to 0.7 in steps of 0.05, all different and within range, so a
        // value copied to the wrong index would show up.
        controller.setParamNormalized(envParam(1, index), 0.1 + 0.05 * index);
        before.push_back(controller.getParamNormalized(envParam(3, index)));
    }
    ModSourceController::copyEnv(&undo, dsp, &controller, kEnv2, kEnv4, false);
    for (int32_t index = 0; index < 13; ++index)
        EXPECT_DOUBLE_EQ(controller.getParamNormalized(envParam(3, index)),
                         controller.getParamNormalized(envParam(1, index)))
            << index;
    undo.undo();
    for (int32_t index = 0; index < 13; ++index)
        EXPECT_DOUBLE_EQ(controller.getParamNormalized(envParam(3, index)),
                         before[static_cast<size_t>(index)]);

    // LFO 1 onto LFO 3 with modulations: main and Y slots copied, aux uses are not.
    route(0, kLFO1, 0, destination(0));
    route(1, 39, 0, destination(1));
    route(2, kEnv1, kLFO1, destination(2));
    ModSourceController::copyLFO(controller.getControllerContext(), &undo, dsp, &controller, kLFO1, kLFO3,
                                 true);
    // Slots 0 to 2 are taken, so the copies land in 3 and 4. Slot 5 stays empty because the aux
    // use in slot 2 is left out.
    EXPECT_EQ(routingOf(3).main, kLFO3);
    EXPECT_EQ(routingOf(4).main, 41);
    EXPECT_EQ(routingOf(5).main, 0);
    undo.undo();
    EXPECT_EQ(routingOf(3).main, 0);
    EXPECT_EQ(routingOf(4).main, 0);

    // Env 1 modulating Env 2's attack: a swap changes only the main source.
    clearMatrix();
    // The destination belongs to one of the two swapped envelopes on purpose. A swap that moved
    // destinations as well would end at Env 1's attack.
    route(0, kEnv1, 0, envParam(1, 0));
    const ModSlotRouting routed = routingOf(0);
    ModSourceController::swapEnvs(&undo, dsp, &controller, kEnv1, kEnv2);
    EXPECT_EQ(routingOf(0).main, kEnv2);
    EXPECT_EQ(routingOf(0).destination, routed.destination);
    undo.undo();
    EXPECT_EQ(routingOf(0).main, kEnv1);

    // Macros 1 and 2 swap names, values and defaults; the host hears of the titles once.
    const vst3::ParamID macro1 = ModSourceController::kFirstMacroValueID;
    const vst3::ParamID macro2 = macro1 + 1000;
    controller.setMacroName(0, "One", false);
    controller.setMacroName(1, "Two", false);
    controller.setParamNormalized(macro1, 0.2);
    controller.setParamNormalized(macro2, 0.9);
    // Setting the names above may already have called the host, so the count starts afresh just
    // before the swap.
    processor.fixture.handler->calls.clear();
    ModSourceController::swapMacros(&undo, dsp, &controller, kMacro1, kMacro1 + 1);
    EXPECT_EQ(processor.fixture.handler->count("restart"), 1u);
    EXPECT_DOUBLE_EQ(controller.getParamNormalized(macro1), 0.9);
    EXPECT_EQ(strip->getParamTitle(static_cast<int32_t>(macro1)), "Two");
    undo.undo();
    EXPECT_DOUBLE_EQ(controller.getParamNormalized(macro1), 0.2);

    // Copying Macro 1 with modulations when three slots are free: three copies and the alert.
    clearMatrix();
    // With 64 slots this fills 0 to 60. Five of them come from Macro 1, so a full copy needs five
    // free slots and finds three.
    for (int32_t slot = 0; slot < NorvaSubController::kNumModSlots - 3; ++slot)
        route(slot, slot < 5 ? kMacro1 : kEnv1, 0, destination(slot % 3));
    RecordingPresenter presenter;
    // The presenter is a local object while the controller lives on, so it has to be removed again
    // before the test ends.
    controller.addDialogPresenter(&presenter);
    ModSourceController::copyMacro(&undo, dsp, &controller, kMacro1, kMacro1 + 1, true);
    controller.removeDialogPresenter(&presenter);
    // Two routings found no slot, but the user is told once and not once for each.
    ASSERT_EQ(presenter.shown.size(), 1u);
    EXPECT_EQ(presenter.shown[0].title, "The Mod Matrix is Full");
    // The literal range is the last three of 64 slots. It has to change along with kNumModSlots.
    for (int32_t slot = 61; slot < 64; ++slot)
        EXPECT_EQ(routingOf(slot).main, kMacro1 + 1) << slot;
    undo.undo();
    for (int32_t slot = 61; slot < 64; ++slot)
        EXPECT_EQ(routingOf(slot).main, 0) << slot;
}

TEST_F(ModSourcePageTest, UndoneCopiesAndSwapsLeaveTheProcessorsStateAsItWas)
{
    auto& controller = processor.controller();
    auto& undo = controller.getUndoManager();
    const auto* dsp = &controller.messageSender();
    auto& context = controller.getControllerContext();
    // One routing for each kind of source, so that every case below has modulations to copy or
    // swap.
    route(0, kLFO1, 0, destination(0));
    route(1, kEnv1, 0, destination(1));
    route(2, kMacro1, 0, destination(2));
    // The state as the tools decode it (zstd, cbor2, jq -S) after the processor answered.
    const auto decoded = [&](const std::string& name) {
        poll();
        return testsupport::payloadThroughTools(processor.processorState(), "mod_source_" + name);
    };
    struct Case
    {
        const char* name;
        std::function<void()> operation;
    };
    const Case cases[] = {
        {"env-copy", [&] { ModSourceController::copyEnv(&undo, dsp, &controller, kEnv1, kEnv4, true); }},
        {"lfo-copy",
         [&] { ModSourceController::copyLFO(context, &undo, dsp, &controller, kLFO1, kLFO3, true); }},
        {"env-swap", [&] { ModSourceController::swapEnvs(&undo, dsp, &controller, kEnv1, kEnv2); }},
        {"lfo-swap", [&] { ModSourceController::swapLFOs(context, &undo, dsp, &controller, kLFO1, kLFO2); }},
        {"macro-copy",
         [&] { ModSourceController::copyMacro(&undo, dsp, &controller, kMacro1, kMacro3, true); }},
        {"macro-swap", [&] { ModSourceController::swapMacros(&undo, dsp, &controller, kMacro1, kMacro4); }},
    };
    for (const auto& c : cases) {
        const std::string before = decoded(std::string(c.name) + "-before");
        // Without this check, tools that return nothing would make the comparison after the undo
        // pass on two empty texts.
        ASSERT_GT(before.size(), 100u) << "the tools read no state";
        c.operation();
        // An operation that did nothing would also leave the state equal after the undo, so the
        // change itself has to be seen first. The cases run on one processor, and each starts from
        // what the previous undo left.
        EXPECT_NE(decoded(std::string(c.name) + "-done"), before) << c.name;
        undo.undo();
        EXPECT_EQ(decoded(std::string(c.name) + "-undone"), before) << c.name;
    }

    // A point of LFO 1 modulating a target moves to LFO 2 with the swap, and back with its undo.
    ControllerLFOPointModAssignments* points = controller.getLFOPointModAssignments();
    ASSERT_NE(points, nullptr);
    // Starts from an empty list, so that entry 0 below is sure to be the one assigned here.
    points->clearAll();
    points->assign(0, 0, 0, 2, 0);
    ModSourceController::swapLFOs(context, &undo, dsp, &controller, kLFO1, kLFO2);
    ASSERT_EQ(points->entries().size(), 1u);
    // Position 1 of the entry's values holds the zero-based LFO, which goes from 0 to 1 with the
    // swap.
    EXPECT_EQ(points->entries()[0].values[1], 1);
    undo.undo();
    EXPECT_EQ(points->entries()[0].values[1], 0);
    points->clearAll();
}

// --- LFO export ----------------------------------------------------------------------------------

TEST_F(ModSourcePageTest, AnLFOExportsAsAMidiFileIntoTheRendersFolder)
{
    std::tm time{};
    // std::tm counts years from 1900 and months from zero. The name expects two digits each for
    // year, month, day, hour, minute and second. LFO index 1 becomes "LFO2", and the slash of the
    // rate becomes a dot, as a slash would split the path.
    time.tm_year = 125;
    time.tm_mon = 2;
    time.tm_mday = 1;
    time.tm_hour = 12;
    EXPECT_EQ(ModSourceController::lfoMidiFileName(1, "1/4", time), "LFO2[1.4]250301120000.mid");

    const auto folder = std::filesystem::path(::testing::TempDir()) / "norva-renders";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    // The preferences are one object for the whole process, so the old folder is kept and put back
    // at the end.
    const std::string savedPath = Prefs::instance().getString(Prefs::Text::RendersPath);
    Prefs::instance().setStringPref(Prefs::Text::RendersPath, folder.string());
    const auto old = std::chrono::file_clock::now() - std::chrono::hours(24 * 31);
    // Both files are 31 days old, but just the first has the name form of an export. The export
    // has to clear away that one and leave the user's own file alone.
    for (const char* name : {"LFO1[x].mid", "song.mid"}) {
        // The temporary stream closes at the end of this statement. The write time must be set
        // after that, or writing the content would renew it.
        std::ofstream(folder / name) << "x";
        std::filesystem::last_write_time(folder / name, old);
    }

    const std::string path = ModSourceController::exportLFOAsMidi(strip, tabOf(kLFO2));
    ASSERT_FALSE(path.empty());
    const std::string name = std::filesystem::path(path).filename().string();
    EXPECT_EQ(name.rfind("LFO2[", 0), 0u);
    // Counted from the bracket: 1 for the bracket itself, 12 digits of time stamp and 4 for
    // ".mid", so 17.
    EXPECT_EQ(name.size() - name.find(']'), 1 + 12 + 4);
    std::ifstream file(path, std::ios::binary);
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(file)), {});
    // A MIDI header chunk is 14 bytes long: the four-letter mark, a four-byte length and three
    // two-byte numbers. They are big-endian, so bytes 9 and 11 are the low bytes of format and
    // track count, and 960 reads as 3 * 256 + 192.
    ASSERT_GE(bytes.size(), 14u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "MThd");
    EXPECT_EQ(bytes[9], 1);                       // format 1
    EXPECT_EQ(bytes[11], 1);                      // one track
    EXPECT_EQ(bytes[12] * 256 + bytes[13], 960);  // ticks per quarter note
    EXPECT_FALSE(std::filesystem::exists(folder / "LFO1[x].mid"));
    EXPECT_TRUE(std::filesystem::exists(folder / "song.mid"));

    // LFO 2 becomes a path LFO, which has no export: the result is an empty path.
    setPlain(ModSourceController::kFirstLFOTypeID + 1000, 1);
    EXPECT_TRUE(ModSourceController::exportLFOAsMidi(strip, tabOf(kLFO2)).empty());
    Prefs::instance().setStringPref(Prefs::Text::RendersPath, savedPath);
    std::filesystem::remove_all(folder);
}

// --- Macros page ---------------------------------------------------------------------------------

TEST_F(ModSourcePageTest, MacroKnobsShowGenericTitlesUntilUsed)
{
    MacrosController macros(nullptr, &processor.controller(), &description, nullptr);
    const auto macro3 = static_cast<int32_t>(ModSourceController::kFirstMacroValueID + 2000);
    // The name is stored at once, but the knob's title ignores it while no slot uses the macro.
    // Routing the macro is enough to bring the name out.
    processor.controller().setMacroName(2, "Drive", false);
    EXPECT_EQ(macros.getParamTitle(macro3), "Macro 3");
    route(0, kMacro3, 0, destination(0));
    EXPECT_EQ(macros.getParamTitle(macro3), "Drive");
}

}  // namespace mod_source_page_test
