// The lane controller's view side of the lane area: the strip of lane tabs with its add-lane menu
// and hover view, the strip's callbacks (select, reorder, drag out), and the split of the page
// between the note grid and the lanes.
#include "source/GUI/PianoRoll/AutomationLaneController.h"

#include "sdk/gui/dnd/CDropSource.h"
#include "sdk/gui/frame/CFrame.h"
#include "sdk/gui/uidesc/UIDescription.h"
#include "sdk/gui/views/CScrollView.h"
#include "sdk/gui/views/CViewContainer.h"
#include "source/Controller/Clips/ClipLaneContent.h"
#include "source/Controller/Clips/ControllerClipBase.h"
#include "source/Core/Files/Files.h"
#include "source/Core/Files/PathText.h"
#include "source/GUI/PianoRoll/AttributeLane.h"
#include "source/GUI/PianoRoll/AutomationLane.h"
#include "source/GUI/PianoRoll/AutomationLaneRuler.h"
#include "source/GUI/PianoRoll/AutomationLaneTabs.h"
#include "source/GUI/PianoRoll/ExpressionLane.h"
#include "source/GUI/PianoRoll/NoteGrid.h"
#include "source/GUI/PianoRoll/PianoRollButtons.h"
#include "source/GUI/PianoRoll/PianoRollKeyboard.h"
#include "source/GUI/Views/HoverView.h"
#include "source/GUI/Views/TextControls.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace vgui;

namespace {

using TabKind = ControllerClipBase::LaneKind;
// Also the step from one tab to the next: addTabView moves its rectangle on by this width, so the
// fourth tab starts at 204.
constexpr double kLaneTabWidth = 68.0;
constexpr double kAddLaneMenuWidth = 34.0;
constexpr int32_t kAddLaneMenuStyle = 64;
constexpr const char* kAddLaneHoverText = "Add a new Automation Lane";
// Marks the payload of a dragged tab as a lane of this process.
constexpr char kLanePayloadMarker = 'L';

// Finds the tab whether the view is the tab itself or a container with the tab as a direct child;
// deeper nesting is not searched. Of several tabs in one container the last is returned. A null
// view gives null.
AutomationLaneTab* tabInside(CView* view)
{
    if (auto* tab = dynamic_cast<AutomationLaneTab*>(view))
        return tab;
    AutomationLaneTab* found = nullptr;
    if (auto* container = view ? view->asViewContainer() : nullptr)
        for (uint32_t i = 0; i < container->getNbViews(); ++i)
            if (auto* tab = dynamic_cast<AutomationLaneTab*>(container->getView(i)))
                found = tab;
    return found;
}

// Sets the mouse area together with the view rectangle, so that a view moved by the layout takes
// its clicks where it is drawn.
void placeView(CView* view, const CRect& rect)
{
    view->setViewSize(rect);
    view->setMouseableArea(rect);
}

}  // namespace

// --- binding ------------------------------------------------------------------------------------

void AutomationLaneController::bindTabStrip(AutomationLaneTabContainer* strip)
{
    registerView(strip, tabStrip_);
    strip->controlListener = this;
    // The strip sends its resize value under this tag. viewAttached reads the parameter of the
    // same role and turns its normalized value into a layout.
    strip->tag = config().paramIds[PianoRollConfig::kAutomationLaneHeight];
    strip->allowCopyDrag = false;

    const int32_t menuTag = config().paramIds[PianoRollConfig::kAutomationLaneMenu];
    auto* menu = new VellAdvancedOptionMenu(CRect(), this, menuTag, kAddLaneMenuStyle);
    const CColor clear(255, 255, 255, 0);
    menu->setBackColor(clear);
    menu->setFrameColor(clear);
    menu->setFontColor(strip->tabTextColour);
    auto font = makeOwned<CFontDesc>(*kNormalFont);
    font->setSize(16.0);
    menu->setFont(font);
    menu->setDisplayText("+");
    if (const auto* description = getDescription())
        if (CBitmap* bitmap = description->getBitmap("control_automation_lane_menu")) {
            // Two halves: the button at rest above, with its menu open below.
            menu->setBackground(bitmap);
            menu->setFrameCount(2);
            menu->setFrameHeight(bitmap->getHeight() / 2.0);
        }
    menu->setListener(this);
    registerView(menu, addLaneMenu_);
    menu->registerOptionMenuListener(this);
    strip->addView(menu);

    auto* hover = new HoverView(CRect());
    if (const auto* description = getDescription())
        if (CBitmap* bitmap = description->getBitmap("hover_light"))
            hover->setBackground(bitmap);
    registerView(hover, hoverView_);
    strip->addView(hover);

    // A row position can index laneTabs because rebuildLaneTabs stores the order it displays back
    // into the clip. The bounds are still checked, as the clip is looked up at the time of the
    // click. Clicking the selected lane does nothing.
    strip->onRowClicked = [this](int position) {
        auto* clip = getCurrentClip();
        if (clip && position >= 0 && size_t(position) < clip->laneTabs.size() &&
            clip->laneTabs[size_t(position)] != clip->selectedLane)
            clip->setSelectedLane(clip->laneTabs[size_t(position)]);
    };
    strip->makeDragData = [this](int position) -> SharedPointer<IDataPackage> {
        auto* clip = getCurrentClip();
        if (!clip || position < 0 || size_t(position) >= clip->laneTabs.size())
            return nullptr;
        const auto bytes = lanePayload(clip->laneTabs[size_t(position)]);
        return makeOwned<CDropSource>(bytes.data(), uint32_t(bytes.size()), IDataPackage::kBinary);
    };
    // Accepts only a payload that carries this controller's tag. Dropping a tab on its own place
    // counts as handled but leaves the list alone.
    strip->onDropReorder = [this](int from, int to, bool, DragEventData data) {
        if (!laneOfPayload(data.drag))
            return false;
        if (from != to)
            moveLaneTab(from, to);
        return true;
    };
    // Returns true once the move is queued, not once it is done. moveLaneTab checks both positions
    // again when it runs, so a move that no longer fits the clip is dropped.
    strip->onMoveRow = [this](int from, int to) {
        auto* frame = tabStrip_ ? tabStrip_->getFrame() : nullptr;
        if (!frame)
            return false;
        // The strip is in the middle of its own event: the list changes once it is over.
        frame->doAfterEventProcessing([this, from, to] { moveLaneTab(from, to); });
        return true;
    };
    strip->makeDragOutData = [this](int position) { return makeLaneDragData(position); };
    // Takes the folder from the path of the file that was dragged out and purges it once for each
    // export pattern. It runs after the drag has ended, not while the file is still being handed
    // over.
    strip->afterDragOut = [](const std::string& path) {
        const std::string folder = getDirectoryPart(path);
        for (const char* pattern : kLaneExportPatterns)
            purgeOldFiles(folder, pattern);
    };
    // Comes last because the new tabs take their colours and places from the strip. It returns
    // without effect while the lanes, the description or the clip are not there yet; viewAttached
    // calls it again when the strip attaches.
    rebuildLaneTabs();
}

// Here `to` is the index the tab has after the move, counted once it has been taken out. With A B
// C D, moving 0 to 2 gives B C A D, and moving 3 to 1 gives A D B C. Positions outside the list,
// or equal ones, change nothing.
void AutomationLaneController::moveLaneTab(int from, int to)
{
    auto* clip = getCurrentClip();
    if (!clip || from == to || from < 0 || to < 0 || size_t(from) >= clip->laneTabs.size() ||
        size_t(to) >= clip->laneTabs.size())
        return;
    // The reordering is done on a copy, so the clip sees only the finished order, through
    // setLaneTabs.
    auto tabs = clip->laneTabs;
    const Lane moved = tabs[size_t(from)];
    tabs.erase(tabs.begin() + from);
    tabs.insert(tabs.begin() + to, moved);
    clip->setLaneTabs(tabs, true);
}

// Packs a lane into 16 bytes: an 8-byte tag, then the kind and the index as 32-bit integers in the
// machine's own byte order. laneOfPayload reads the same layout, so the two must change together.
std::vector<uint8_t> AutomationLaneController::lanePayload(const Lane& lane) const
{
    // The tag: the marker's address and this controller's, so that a tab of another instance
    // never reads as one of ours.
    const uint64_t tag = uint64_t(reinterpret_cast<uintptr_t>(&kLanePayloadMarker)) ^
                         (uint64_t(reinterpret_cast<uintptr_t>(this)) << 3);
    const int32_t fields[2] = {int32_t(lane.kind), lane.index};
    std::vector<uint8_t> bytes(16);
    std::memcpy(bytes.data(), &tag, 8);
    std::memcpy(bytes.data() + 8, fields, 8);
    return bytes;
}

// The reverse of lanePayload. It yields no lane when the package is empty, is not binary, has a
// size other than 16 bytes or carries a different tag. Only the first item of the package is
// looked at.
std::optional<IAutomationLaneController::Lane>
AutomationLaneController::laneOfPayload(IDataPackage* package) const
{
    if (!package || package->getCount() == 0)
        return std::nullopt;
    const void* buffer = nullptr;
    IDataPackage::Type type = IDataPackage::kError;
    const uint32_t size = package->getData(0, buffer, type);
    if (type != IDataPackage::kBinary || size != 16 || !buffer)
        return std::nullopt;
    // Any lane will do here, since only the first 8 bytes, the tag, are compared and they don't
    // depend on the lane.
    const auto expected = lanePayload(Lane{});
    if (std::memcmp(buffer, expected.data(), 8) != 0)
        return std::nullopt;
    // Copied out rather than read through a cast pointer, because the package's buffer need not be
    // aligned for int32_t.
    int32_t fields[2];
    std::memcpy(fields, static_cast<const uint8_t*>(buffer) + 8, 8);
    return Lane{TabKind(fields[0]), fields[1]};
}

// --- the tabs -----------------------------------------------------------------------------------

bool AutomationLaneController::isLaneTabShown(const Lane& lane) const
{
    if (!tabStrip_)
        return false;
    // Asks the rows in the strip rather than the clip's laneTabs, which can differ from them until
    // the next rebuild.
    for (CView* row : tabStrip_->rows)
        if (const auto* tab = tabInside(row); tab && tab->lane == lane)
            return true;
    return false;
}

// Moves the highlight to the selected lane without recreating views. The tab's draw picks its text
// colour by whether this value is zero.
void AutomationLaneController::updateTabValues()
{
    auto* clip = getCurrentClip();
    if (!tabStrip_ || !clip)
        return;
    for (CView* row : tabStrip_->rows)
        if (auto* tab = tabInside(row)) {
            tab->setValue(tab->lane == clip->selectedLane ? 1.f : 0.f);
            tab->invalid();
        }
}

// `rect` is both the place of this tab and, on return, the place for the next one. When no view
// can be created it stays as it was, so a failed tab leaves no gap.
void AutomationLaneController::addTabView(const Lane& lane, CRect& rect, const Lane& selected)
{
    const auto* description = getDescription();
    CView* view = description ? description->createView("AutomationLaneTab", this) : nullptr;
    if (!view)
        return;
    placeView(view, rect);
    if (auto* tab = tabInside(view)) {
        tab->lane = lane;
        tab->textColour = tabStrip_->tabTextColour;
        tab->selectedTextColour = tabStrip_->tabSelectedTextColour;
        tab->setValue(lane == selected ? 1.f : 0.f);
        tab->title = getLaneName(lane);
        tab->setDirty();
    }
    // The view goes into both lists: `rows` is what positions and hit tests use, and addView is
    // what puts it inside the strip.
    tabStrip_->rows.push_back(view);
    tabStrip_->addView(view);
    rect.offset(kLaneTabWidth, 0.0);
}

// Works out which lanes deserve a tab and rebuilds the strip in two passes. The clip's own order
// comes first, then lanes with content but no tab yet are appended in a fixed order. If laneTabs
// holds automation 5, 7, 5 and only 5 and 1 have content, with 5 selected, the result is 5, 1.
void AutomationLaneController::rebuildLaneTabs()
{
    auto* clip = getCurrentClip();
    if (!tabStrip_ || !attributeLane_ || automationLanes_.empty() || !expressionLane_ || !getDescription() ||
        !clip)
        return;
    const Lane selected = clip->selectedLane;
    ControllerClipBase* recording = liveRecordingClip();
    auto used = [clip](const Lane& lane) { return laneHasContent(*clip, lane); };
    // Content in the live recording counts as well, so a lane can get its tab while it is being
    // recorded. Without a recording this is false.
    auto recorded = [recording](const Lane& lane) { return recording && laneHasContent(*recording, lane); };

    std::vector<Lane> tabs;
    // Drops duplicates and lanes that are empty, but keeps the selected lane even when empty. A
    // lane filled only by the live recording is dropped here too and may come back through append,
    // behind the kept ones.
    for (const Lane& lane : clip->laneTabs)
        if ((lane == selected || used(lane)) && std::find(tabs.begin(), tabs.end(), lane) == tabs.end())
            tabs.push_back(lane);

    tabStrip_->removeTabViews();

    const double height = tabStrip_->getViewSize().getHeight();
    CRect rect(0.0, 0.0, kLaneTabWidth, height);
    for (const Lane& lane : tabs)
        addTabView(lane, rect, selected);
    // Skips lanes that already have a tab, so the loops below may cover every lane without
    // doubling those from the first pass.
    auto append = [&](const Lane& lane, bool fromRecording) {
        if (std::find(tabs.begin(), tabs.end(), lane) != tabs.end())
            return;
        if (lane == selected || used(lane) || (fromRecording && recorded(lane))) {
            tabs.push_back(lane);
            addTabView(lane, rect, selected);
        }
    };
    // Starts at 1, so attribute 0 gets a tab only when the clip's laneTabs already lists it. The
    // live recording is not consulted for attributes.
    for (int32_t i = 1; i < kNumNoteAttributes; ++i)
        append({TabKind::Attribute, i}, false);
    // Expression 2 is left out and, like attribute 0, appears only if laneTabs lists it.
    for (const int32_t i : {0, 1, 3, 4})
        append({TabKind::Expression, i}, true);
    for (int32_t lane = 130; lane <= 137; ++lane)
        append({TabKind::Automation, lane}, true);
    append({TabKind::Automation, 129}, true);
    append({TabKind::Automation, 128}, true);
    for (int32_t lane = 0; lane < 128; ++lane)
        append({TabKind::Automation, lane}, true);
    for (const int32_t lane : {138, 139, 140})
        append({TabKind::Automation, lane}, true);

    // By now `rect` stands just past the last tab. With three tabs the menu runs from 204 to 238,
    // and 238 becomes the content width.
    CRect menuRect = rect;
    menuRect.setWidth(kAddLaneMenuWidth);
    if (addLaneMenu_)
        placeView(addLaneMenu_, menuRect);
    if (hoverView_)
        hoverView_->setViewSize(menuRect);
    // The content grows or shrinks behind the visible part, which stays where it was.
    tabStrip_->setContainerSize(CRect(0.0, 0.0, menuRect.right, height), true);
    tabStrip_->invalid();
    // Stores the order just displayed, without the dropped lanes, so that the row positions given
    // to the strip's callbacks match laneTabs.
    clip->setLaneTabs(tabs, false);
}

// --- layout -------------------------------------------------------------------------------------

void AutomationLaneController::layoutLanes(double fraction)
{
    if (!tabStrip_)
        return;
    auto* parent = tabStrip_->getParentView() ? tabStrip_->getParentView()->asViewContainer() : nullptr;
    if (!parent)
        return;
    // A fraction that is not finite counts as 0, which closes the lanes; others are held to 0..1.
    const double f = std::isfinite(fraction) ? std::clamp(fraction, 0.0, 1.0) : 0.0;
    const double whole = parent->getViewSize().getHeight();
    CRect strip = tabStrip_->getViewSize();
    const double own = strip.getHeight();
    // At fraction 1 the strip and the lanes together take half the page. With a page of 600, a
    // strip of 20 and a fraction of 0.5, the area is (300 - 20) * 0.5 = 140, so the strip runs
    // from 440 to 460. resizeValueAt in the strip computes the inverse and must keep the same
    // formula.
    const double area = std::max(0.0, std::round((whole * 0.5 - own) * f));
    strip.top = whole - area - own;
    strip.bottom = whole - area;
    placeView(tabStrip_, strip);
    tabStrip_->setContainerSize(tabStrip_->getContainerSize(), true);

    // Changes only top and bottom, leaving the horizontal extent; moveTo below shifts a view and
    // keeps its height. Both ignore null, as not every view has to be present.
    auto span = [](CView* view, double top, double bottom) {
        if (!view)
            return;
        CRect rect = view->getViewSize();
        rect.top = top;
        rect.bottom = bottom;
        placeView(view, rect);
    };
    auto moveTo = [](CView* view, double top) {
        if (!view)
            return;
        CRect rect = view->getViewSize();
        rect.offset(0.0, top - rect.top);
        placeView(view, rect);
    };
    span(ruler_, strip.top, whole);
    // One pixel under the strip, and no higher than the bottom when the lanes have no height.
    const double laneTop = std::min(whole - area + 1.0, whole);
    span(attributeLane_, laneTop, whole);
    // Macro lanes are left out because stackMacroLanes places them above the strip instead.
    for (auto* lane : automationLanes_)
        if (std::find(macroLanes_.begin(), macroLanes_.end(), lane) == macroLanes_.end())
            span(lane, laneTop, whole);
    span(expressionLane_, laneTop, whole);
    stackMacroLanes(*parent, strip.top - 1.0);
    const int32_t pitchEdit = config().paramIds[PianoRollConfig::kPitchExpressionEdit];
    for (uint32_t i = 0; i < parent->getNbViews(); ++i) {
        CView* view = parent->getView(i);
        if (dynamic_cast<NoteGrid*>(view) || dynamic_cast<PianoRollKeyboard*>(view)) {
            CRect rect = view->getViewSize();
            rect.bottom = strip.top - 1.0;
            // A tab is itself a VellOnOffButton, hence the explicit exclusion. The kNoParam test
            // keeps buttons without a parameter from matching when no pitch edit parameter is
            // configured.
            placeView(view, rect);
        } else if (auto* button = dynamic_cast<VellOnOffButton*>(view);
                   button && pitchEdit != PianoRollConfig::kNoParam && button->getTag() == pitchEdit &&
                   !dynamic_cast<AutomationLaneTab*>(view)) {
            moveTo(button, strip.top);
        }
    }
    if (auto* info = findInfoText()) {
        CRect rect = info->getViewSize();
        // Shifts the text so that its bottom ends three pixels above the strip, whatever its
        // height.
        rect.offset(0.0, strip.top - 3.0 - rect.bottom);
        placeView(info, rect);
    }
    moveTo(focusOverlay_, whole - area + 3.0);
    parent->invalid();
}

void AutomationLaneController::stackMacroLanes(CViewContainer& parent, double bottom)
{
    if (macroLanes_.empty())
        return;
    // The eight lanes share the note grid's height, one above the other in macro order; without a
    // grid beside them they share the lane area.
    double top = macroLanes_.front()->getViewSize().top;
    for (uint32_t i = 0; i < parent.getNbViews(); ++i)
        if (dynamic_cast<NoteGrid*>(parent.getView(i)))
            top = parent.getView(i)->getViewSize().top;
    // Sorted as a copy, so the order of macroLanes_ itself is untouched.
    std::vector<AutomationLane*> lanes = macroLanes_;
    std::stable_sort(lanes.begin(), lanes.end(),
                     [](const AutomationLane* a, const AutomationLane* b) { return a->laneId < b->laneId; });
    const double row = std::max(0.0, bottom - top) / double(lanes.size());
    for (size_t i = 0; i < lanes.size(); ++i) {
        // A lane in another parent is not moved, yet its slot stays reserved because `row` was
        // divided by the full number of lanes.
        if (lanes[i]->getParentView() != &parent)
            continue;
        CRect rect = lanes[i]->getViewSize();
        rect.top = std::round(top + row * double(i));
        // Edges are rounded from the exact position, so rounding errors don't add up. With top 0,
        // bottom 439 and eight lanes, a row is 54.875: the first lane spans 0 to 54, the second 55
        // to 109, and the last ends exactly at 439. The next line stops very small rows from
        // getting a negative height.
        rect.bottom = i + 1 == lanes.size() ? bottom : std::round(top + row * double(i + 1)) - 1.0;
        rect.bottom = std::max(rect.top, rect.bottom);
        placeView(lanes[i], rect);
    }
}

// Looks for the grid on first use among the strip's siblings and keeps the first one found. It
// returns null while the strip has no parent or no grid is there, and the next call searches
// again.
NoteGrid* AutomationLaneController::findNoteGrid()
{
    if (noteGrid_ || !tabStrip_)
        return noteGrid_;
    if (auto* parent = tabStrip_->getParentView() ? tabStrip_->getParentView()->asViewContainer() : nullptr)
        for (uint32_t i = 0; i < parent->getNbViews(); ++i)
            if (dynamic_cast<NoteGrid*>(parent->getView(i))) {
                registerView(parent->getView(i), noteGrid_);
                break;
            }
    return noteGrid_;
}

bool AutomationLaneController::getHoverText(CControl* control)
{
    // The null test matters: without it a null control would match a menu that has not been
    // created.
    if (control && control == static_cast<CControl*>(addLaneMenu_)) {
        control->setTooltipText(kAddLaneHoverText);
        return true;
    }
    return NorvaSubController::getHoverText(control);
}

void AutomationLaneController::viewAttached(CView* view)
{
    // Views outside the strip take the lane height when they come (the strip's own tabs do not).
    bool inStrip = false;
    // The walk starts at the view itself, so the strip counts as being inside: attaching it
    // rebuilds the tabs but does not trigger a layout.
    for (CView* parent = view; parent && tabStrip_; parent = parent->getParentView())
        if (parent == static_cast<CView*>(tabStrip_))
            inStrip = true;
    if (view == static_cast<CView*>(tabStrip_))
        rebuildLaneTabs();
    if (!inStrip && tabStrip_)
        if (auto* height = roleParameter(PianoRollConfig::kAutomationLaneHeight))
            layoutLanes(height->getNormalized());
    NorvaSubController::viewAttached(view);
}
