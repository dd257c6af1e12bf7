// The lane area with its tab strip on a controller connected to a processor: a 400 x 300 page
// holding a note grid (0..150), the tab strip (20 px high, laid out by the lane-height
// parameter), the ruler, the three lane views and the info text, under a clip player or an
// arpeggiator lane controller; tabs come from the template "AutomationLaneTab" (68 x 20).
#pragma once

#include "tests/GUI/PageFixture.h"

#include "source/Controller/Clips/ClipLaneContent.h"
#include "source/Controller/Clips/ClipSelections.h"
#include "source/Controller/Clips/ControllerClips.h"
#include "source/Core/Prefs.h"
#include "source/Core/UndoManager.h"
#include "source/GUI/PianoRoll/AttributeLane.h"
#include "source/GUI/PianoRoll/AutomationLane.h"
#include "source/GUI/PianoRoll/AutomationLaneFlavours.h"
#include "source/GUI/PianoRoll/AutomationLaneRuler.h"
#include "source/GUI/PianoRoll/AutomationLaneTabs.h"
#include "source/GUI/PianoRoll/ExpressionLane.h"
#include "source/GUI/PianoRoll/NoteGrid.h"
#include "source/GUI/PianoRoll/PianoRollButtons.h"
#include "source/GUI/Views/TextControls.h"
#include "source/GUI/Views/VellOptionMenu.h"

#include <string>
#include <vector>

namespace lane_tabs_test {

using vgui::CPoint;
using TabLaneKind = ControllerClipBase::LaneKind;
using TabLane = ControllerClipBase::LaneTab;

// The numbers must match the ids the controller registers. The first four belong to the clip
// player and the last two to the arpeggiator; heightId picks the lane height of the one under
// test.
constexpr vst3::ParamID kTabsSelectedClipId = 408000000;
constexpr vst3::ParamID kTabsLaneHeightId = 408000014;
constexpr vst3::ParamID kTabsRecordId = 408000015;
constexpr vst3::ParamID kTabsShowMacroAutomationId = 408000028;
constexpr vst3::ParamID kTabsArpActiveClipId = 112000015;
constexpr vst3::ParamID kTabsArpLaneHeightId = 400000009;

// The clip's change messages, in order.
struct ClipMessageLog : vst3::FObject
{
    std::vector<int32_t> messages;
    // The sender is ignored and only the message number is kept, so attach a log to one clip at a
    // time. A log on the stack has to be removed from the clip with removeDependent before it goes
    // out of scope.
    void update(vst3::FUnknown*, vst3::int32 message) override { messages.push_back(message); }
    size_t count(int32_t message) const
    {
        return size_t(std::count(messages.begin(), messages.end(), message));
    }
};

// The parameter is the lane controller under test. One fixture serves both piano rolls, and what
// differs between them hangs on kClipPlayer or on the type itself.
template <class Lanes>
struct LaneTabsFixtureOf : page_test::PageFixture, ::testing::Test
{
    // The processor is started once for a suite and shared by its tests, so a parameter or clip
    // changed by one test is still changed in the next. The constructor therefore resets what the
    // tests rely on.
    static void SetUpTestSuite() { startProcessor(); }
    static void TearDownTestSuite() { stopProcessor(); }

    static constexpr bool kClipPlayer = std::is_same_v<Lanes, ClipPlayerAutomationLaneController>;

    // The clip and parameters are reset before build, so the lane controller comes up on a known
    // state: height 0, an empty clip shown 16 long, and a single tab. A default TabLane is the
    // Velocity lane, attribute 0, which is also the selected one.
    LaneTabsFixtureOf()
    {
        Prefs::instance().setBool(Prefs::Bool::EnableKeyboardShortcuts, true);
        auto& controller = processor.controller();
        if (kClipPlayer) {
            processor.edit(kTabsSelectedClipId, 0);
            controller.setParamNormalized(kTabsRecordId, 0.0);
            controller.setParamNormalized(kTabsShowMacroAutomationId, 0.0);
            // The pending recording is kept by the controller apart from the clips, and its data
            // gives lanes a tab, so clearing the clip would not be enough.
            controller.recordingClip().clear(true, true);
        } else {
            processor.edit(kTabsArpActiveClipId, 0);
        }
        controller.setParamNormalized(heightId(), 0.0);
        clip().clearClip(true, true);
        clip().setDisplayLength(16.0);
        clip().setGridWidth(16.0, false);
        clip().setSelectedLane({TabLaneKind::Attribute, 0});
        clip().setLaneTabs({TabLane{}}, false);
        // Whatever the resets recorded is dropped, so a test can count the steps of its own edits
        // from zero.
        undo().clear();
        build();
    }
    // The parameters a clip player test may have switched on go back to 0, and undo steps that
    // refer to this test's edits are not left for the next one.
    ~LaneTabsFixtureOf() override
    {
        if (kClipPlayer) {
            processor.controller().setParamNormalized(kTabsRecordId, 0.0);
            processor.controller().setParamNormalized(kTabsShowMacroAutomationId, 0.0);
        }
        undo().clear();
    }

    static vst3::ParamID heightId() { return kClipPlayer ? kTabsLaneHeightId : kTabsArpLaneHeightId; }

    void build()
    {
        using vgui::view;
        vgui::UIDescriptionBuilder builder;
        builder.color("tabText", vgui::CColor(200, 200, 200, 255))
            .color("tabSelected", vgui::CColor(255, 255, 0, 255));
        builder.tpl("AutomationLaneTab",
                    view("CViewContainer").size(68, 20).add(view("AutomationLaneTab").at(0, 0).size(68, 20)));
        auto strip = view("AutomationLaneTabContainer")
                         .at(0, 280)
                         .size(400, 20)
                         .attr("textColor", "tabText")
                         .attr("textSelectedColor", "tabSelected");
        // The lanes start with no height just below the page, and the strip and ruler at its foot.
        // Their working positions come from the lane controller's layout, driven by the
        // lane-height parameter.
        auto page =
            view("CViewContainer")
                .size(400, 300)
                .sub(kClipPlayer ? "ClipPlayerAutomationLaneController" : "ArpAutomationLaneController")
                .add(view("NoteGrid").at(40, 0).size(360, 150))
                .add(view("PianoRollInfoText").at(300, 200).size(100, 16))
                .add(view("AutomationLaneRuler").at(0, 280).size(40, 20))
                .add(view("AttributeLane").at(40, 301).size(360, 0))
                .add(view("AutomationLane").at(40, 301).size(360, 0))
                .add(view("ExpressionLane").at(40, 301).size(360, 0))
                .add(std::move(strip));
        builder.tpl("Page", std::move(page));
        // The callback ignores the requested name and makes the controller of the template's type.
        // It runs while the page is being built, so lanes is valid once build returns.
        PageFixture::build(builder, [this](std::string_view, vgui::IController* parent) {
            lanes = new Lanes(parent, &processor.controller(), &description, &harness.runLoop());
            // The local variable page hides the fixture's member of that name, hence the explicit
            // this.
            this->page = lanes;
            return lanes;
        });
    }

    // Both banks are used at index 0, the clip the constructor selects. A test that switches clips
    // must reach the other one through the bank.
    ControllerClipBase& clip()
    {
        if constexpr (kClipPlayer)
            return *processor.controller().midiClipBank().clip(0);
        else
            return *processor.controller().arpClipBank().clip(0);
    }
    UndoManager& undo() { return processor.controller().getUndoManager(); }
    AutomationLaneTabContainer& strip() { return *lanes->getTabStrip(); }

    // The strip's tab titles, the selected one in brackets.
    std::vector<std::string> tabs()
    {
        std::vector<std::string> titles;
        // A row that holds no tab is passed over, so a position in this list equals the row's
        // index only while each row has one.
        for (auto* row : strip().rows)
            if (auto* tab = tabOf(row))
                titles.push_back(tab->getValue() != 0.f ? "[" + tab->title + "]" : tab->title);
        return titles;
    }
    // A row is the container made from the tab template, and the tab is its first child. The
    // answer is null for a null row, an empty container or a child of another type.
    static AutomationLaneTab* tabOf(vgui::CView* row)
    {
        auto* container = row ? row->asViewContainer() : nullptr;
        return container && container->getNbViews() ? dynamic_cast<AutomationLaneTab*>(container->getView(0))
                                                    : nullptr;
    }
    // An index past the rows throws. The row must also hold a tab, since the pointer is
    // dereferenced unchecked.
    AutomationLaneTab& tab(size_t index) { return *tabOf(strip().rows.at(index)); }
    // A tab's centre in window pixels.
    CPoint tabCentre(size_t index)
    {
        const vgui::CRect& s = strip().getViewSize();
        // Tabs are 68 px wide and 20 high. With the strip at left 0 and top 280 and no scrolling,
        // tab 1 has its centre at 68 + 34 = 102 and 280 + 10 = 290; scrolling moves it left by the
        // offset.
        return CPoint(s.left + 68.0 * double(index) + 34.0 - strip().getScrollOffset().x, s.top + 10.0);
    }

    void addPoint(int32_t lane, double time, double value)
    {
        // A lane's list is null until it has held a point, which counts as length 0. The point is
        // put at the end, so calls for one lane must come in order of time.
        const auto* points = clip().lanes[size_t(lane)].get();
        ASSERT_GE(clip().insertAutomationEvent(lane, points ? points->size() : 0, time, value), 0);
    }
    int64_t addNote(double start, double length)
    {
        MidiNote note;
        // The two piano rolls number notes differently, so the note is 60 in the clip player and 0
        // in the arpeggiator. The result is the inserted note's index, which the tests pass on to
        // the attribute and expression calls.
        note.noteNum = kClipPlayer ? 60 : 0;
        note.timeStamp = start;
        note.length = length;
        note.attributes[0] = 100.0 / 127.0;
        return clip().insertNote(note, true);
    }

    // Menu titles without hints ("-" for a separator, "(x)" around a disabled entry).
    static std::vector<std::string> titles(vgui::COptionMenu* menu)
    {
        std::vector<std::string> list;
        // A null menu gives an empty list, so a view without a menu compares equal to one with no
        // entries.
        for (int32_t i = 0; menu && i < menu->getNbEntries(); ++i) {
            const vgui::CMenuItem* entry = menu->getEntry(i);
            std::string title = entry->isSeparator() ? "-" : entry->getTitle();
            // A hint follows the title after a tab character and is cut off; a title without one
            // is kept whole, since substr then runs to the end.
            title = title.substr(0, title.find('\t'));
            list.push_back(entry->isEnabled() || entry->isSeparator() ? title : "(" + title + ")");
        }
        return list;
    }
    // The search passes over entries that carry no function and compares the title without its
    // hint. It answers null when nothing matches, which a caller has to rule out before using the
    // result.
    static LambdaMenuItem* entry(vgui::COptionMenu* menu, const std::string& title)
    {
        for (int32_t i = 0; menu && i < menu->getNbEntries(); ++i)
            if (auto* item = dynamic_cast<LambdaMenuItem*>(menu->getEntry(i));
                item && item->getTitle().substr(0, item->getTitle().find('\t')) == title)
                return item;
        return nullptr;
    }
    static vgui::COptionMenu* submenu(vgui::COptionMenu* menu, const std::string& title)
    {
        // Here the whole title must match, hint included. An entry without a submenu gives null,
        // as does a missing one.
        for (int32_t i = 0; menu && i < menu->getNbEntries(); ++i)
            if (menu->getEntry(i)->getTitle() == title)
                return menu->getEntry(i)->getSubmenu();
        return nullptr;
    }
    // The menu of a right click on a view, owned by the test.
    vgui::SharedPointer<vgui::COptionMenu> menuOf(vgui::CView* view, CPoint where = {})
    {
        // The new menu's reference passes to the shared pointer, so the menu lives as long as the
        // caller's copy, and a null answer stays null.
        return vgui::owned(lanes->createContextMenu(view, where, vgui::CButtonState(vgui::kRButton)));
    }
    // The add-lane menu as it opens.
    VellAdvancedOptionMenu* openAddLaneMenu()
    {
        auto* menu = lanes->getAddLaneMenu();
        // The entries are filled in when the menu is about to open. A test must call this again
        // after a change, because the menu object keeps the entries of its last opening.
        lanes->onOptionMenuPrePopup(menu);
        return menu;
    }

    Lanes* lanes = nullptr;
};

}  // namespace lane_tabs_test
