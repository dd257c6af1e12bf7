/*
 * Lays out the modules of one FX bus as two parallel lists, a Sidebar of compact rows and a Rack
 * of full pages, and carries out row drags between places, bands and buses. A rebuild walks the
 * bus in order, creating a page per module and stacking its rows under the previous ones;
 * scrolling, message routing and appending rely on pages standing in module order. The rebuild
 * needs both lists, so whichever view arrives second triggers the first one. Work that would
 * delete the row or page asking for it is deferred. Drag records are checked against the rack
 * again whenever they are read.
 */
#include "source/GUI/FX/FXRackController.h"

#include "sdk/gui/controls/CButtons.h"
#include "sdk/gui/controls/CParamDisplay.h"
#include "sdk/gui/controls/CScrollbar.h"
#include "sdk/gui/dnd/CDropSource.h"
#include "sdk/gui/frame/CFrame.h"
#include "sdk/gui/uidesc/UIAttributes.h"
#include "sdk/gui/uidesc/UIDescription.h"
#include "source/Controller/ControllerContext.h"
#include "source/Core/Messages/VstMessage.h"
#include "source/Core/UndoManager.h"
#include "source/GUI/FX/FXModuleFactory.h"
#include "source/GUI/FX/FXModulePages.h"
#include "source/GUI/FX/FXRackViews.h"
#include "source/GUI/Views/ColorView.h"
#include "source/GUI/Views/EditorUtilities.h"
#include "source/GUI/Views/TextControls.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

using namespace vgui;

namespace {

constexpr const char* kRowNormal = "FXSidebarRow_Normal";
constexpr const char* kRowNested = "FXSidebarRow_Nested";
constexpr const char* kRowBand = "FXSidebarRow_SplitterBand";
constexpr const char* kDividerBitmap = "panel_fx_module_divider";
constexpr const char* kSplitterEndBitmap = "panel_fx_splitter_end";
constexpr const char* kShadowBitmap = "panel_fx_shadow";

// A view whose background is a bitmap of the description.
class FXRackBitmapRow : public CView
{
public:
    FXRackBitmapRow(const CRect& size, CBitmap* bitmap) : CView(size) { setBackground(bitmap); }
};

}  // namespace

// --- Drag record -----------------------------------------------------------------------------------

namespace {

// Its address marks the drags of module rows and bus tabs of this process.
const char kFXDragMarker = 0;

}  // namespace

// Copies field by field because the layout is packed: marker at 0, three 32-bit fields at 8, owner
// at 20, which makes 8 + 12 + 8 = 28. A struct with the same members would pad the owner to offset
// 24 and grow to 32 bytes.
std::vector<uint8_t> FXDragRecord::bytes() const
{
    std::vector<uint8_t> bytes(kSize);
    // Widened to 64 bits so that the offsets are the same where pointers are 32 bits wide.
    const uint64_t marker = reinterpret_cast<uintptr_t>(&kFXDragMarker);
    const int32_t fields[3] = {bus, position, bandId};
    const uint64_t maker = reinterpret_cast<uintptr_t>(owner);
    std::memcpy(bytes.data(), &marker, sizeof(marker));
    std::memcpy(bytes.data() + 8, fields, sizeof(fields));
    std::memcpy(bytes.data() + 20, &maker, sizeof(maker));
    return bytes;
}

SharedPointer<IDataPackage> FXDragRecord::makePackage() const
{
    const std::vector<uint8_t> data = bytes();
    return makeOwned<CDropSource>(data.data(), kSize, IDataPackage::kBinary);
}

// The output record is assigned only after every check has passed, so on false the caller's record
// keeps what it held.
bool FXDragRecord::read(IDataPackage* data, const void* owner, FXDragRecord& record)
{
    if (!data || data->getCount() < 1)
        return false;
    const void* buffer = nullptr;
    IDataPackage::Type type = IDataPackage::kError;
    // Size, type and pointer are settled before any copy, because the three copies below read up
    // to byte 28 without looking at the length again.
    if (data->getData(0, buffer, type) != kSize || type != IDataPackage::kBinary || !buffer)
        return false;
    uint64_t marker = 0;
    int32_t fields[3] = {};
    uint64_t maker = 0;
    std::memcpy(&marker, buffer, sizeof(marker));
    std::memcpy(fields, static_cast<const uint8_t*>(buffer) + 8, sizeof(fields));
    std::memcpy(&maker, static_cast<const uint8_t*>(buffer) + 20, sizeof(maker));
    // Both addresses are only compared, never dereferenced, since a record may outlive the page
    // that made it. A null owner is refused explicitly: otherwise it would match a record whose
    // owner was left at its default.
    if (marker != reinterpret_cast<uintptr_t>(&kFXDragMarker) ||
        maker != reinterpret_cast<uintptr_t>(owner) || !owner)
        return false;
    const auto [bus, position, bandId] = fields;
    if (bus < 0 || bus >= FXRackController::kNumBuses || position < -1 ||
        position >= FXRackController::kMaxModules || bandId < -1)
        return false;
    record = {bus, position, bandId, owner};
    return true;
}

// --- Construction ----------------------------------------------------------------------------------

FXRackController::FXRackController(IController* parent, INorvaController* controller,
                                   const UIDescription* description, IRunLoopService* runLoop)
    : NorvaModuleSubController(parent, controller, kModuleType, 0, description, runLoop), runLoop_(runLoop)
{
    // The page starts on bus 0 and so follows that bus's preset list. switchBus moves the
    // subscription along, and the destructor withdraws it from whichever bus is current by then.
    if (auto& list = context_->fileMenus.fxRacks[0])
        list->addDependent(this);
}

// The alive flag is cleared first, so work still queued by afterEvent does nothing from here on.
// Then every registration that points back at this object is withdrawn, and only after that are
// the pages released.
FXRackController::~FXRackController()
{
    *alive_ = false;
    if (auto& list = context_->fileMenus.fxRacks[static_cast<size_t>(getBus())])
        list->removeDependent(this);
    if (busSelector_) {
        busSelector_->unregisterViewEventListener(this);
        // The drop target is taken off only while it is still the one installed here; a target set
        // by someone else stays.
        if (busSelector_->getDropTarget() == busDropTarget_)
            busSelector_->setDropTarget(nullptr);
    }
    for (FXRackScrollView* list : {rack_, sidebar_})
        if (list)
            list->unregisterViewEventListener(this);
    busDropTarget_ = nullptr;
    pendingDragInsert_ = nullptr;
    releaseModulePages();
}

// Drops only this object's references. A page that is held elsewhere at that moment, as notify
// does during its call, lives until that holder lets go.
void FXRackController::releaseModulePages()
{
    modulePages_.clear();
}

// --- Views -----------------------------------------------------------------------------------------

CView* FXRackController::verifyView(CView* view, const UIAttributes& attributes,
                                    const UIDescription* description)
{
    auto* control = dynamic_cast<CControl*>(view);
    if (control && control->getTag() == kUIParamPresetMenu && registerView(view, presetMenu_))
        updatePresetNameDisplay();
    const std::string* label = attributes.getAttributeValue("uidesc-label");
    if (label && *label == "Rack" && registerView(view, rack_)) {
        installListFunctions(rack_, true);
        rack_->registerViewEventListener(this);
        if (const UIDescription* d = description ? description : getDescription())
            rack_->setShadowBitmap(d->getBitmap(kShadowBitmap));
        if (sidebar_)
            rebuildFXRack();
    }
    if (label && *label == "Sidebar" && registerView(view, sidebar_)) {
        installListFunctions(sidebar_, false);
        sidebar_->registerViewEventListener(this);
        if (rack_)
            rebuildFXRack();
    }
    if (control && control->getTag() == kUIParamSelectedBus) {
        // The old selector loses its listener before registerView overwrites the pointer. If the
        // same view comes again, this also keeps it from being registered twice.
        if (busSelector_)
            busSelector_->unregisterViewEventListener(this);
        registerView(view, busSelector_);
        busSelector_->registerViewEventListener(this);
        busDropTarget_ = makeBusDropTarget();
        busSelector_->setDropTarget(busDropTarget_);
    }
    return NorvaSubController::verifyView(view, attributes, description);
}

// Both lists share the same handlers, and each closure carries its list because row and drop
// indexes mean something only within it: the Sidebar has band and divider rows that the Rack does
// not.
void FXRackController::installListFunctions(FXRackScrollView* list, bool isRack)
{
    list->dragStartFunc = [this, list](int32_t row) { return onDragStart(list, row); };
    list->dragOperationFunc = [this, list](int32_t pressed, int32_t index, Modifiers modifiers,
                                           IDataPackage* data) {
        return dragOperationFor(list, pressed, index, modifiers, data);
    };
    list->dropFunc = [this, list](int32_t pressed, int32_t index, Modifiers modifiers, IDataPackage* data) {
        return onDragDrop(list, pressed, index, modifiers, data);
    };
    if (isRack)
        list->dragEndFunc = [this] { pendingDragInsert_ = nullptr; };
    else
        list->dragEndFunc = [] {};
}

void FXRackController::onViewWillDelete(CView* view)
{
    if (view == busSelector_) {
        busSelector_->unregisterViewEventListener(this);
        if (busSelector_->getDropTarget() == busDropTarget_)
            busSelector_->setDropTarget(nullptr);
        busDropTarget_ = nullptr;
    }
    if (view == rack_ || view == sidebar_)
        view->unregisterViewEventListener(this);
    // The pages go with the last of the two lists. While the other list stands, its rows still use
    // the pages as listeners of their controls.
    if ((view == rack_ && !sidebar_) || (view == sidebar_ && !rack_))
        releaseModulePages();
    NorvaModuleSubController::onViewWillDelete(view);
}

// --- Layout ----------------------------------------------------------------------------------------

CView* FXRackController::makeTemplate(const char* name, IController* controller)
{
    // The controller handed in is expected to become the listener of the template's controls,
    // which is how findModulePage gets from a row back to its page. On a missing template the null
    // goes to the caller, which leaves that row out.
    CView* view = getDescription()->createView(name, controller);
    if (!view)
        std::fprintf(stderr, "FX rack: no view from the template \"%s\"\n", name);
    return view;
}

// With a previous row ending at 40 and a view 24 high, the new row covers 40 to 64 and `area` then
// ends at 64 for the next call. Passing a rectangle of zero height at the top places the first row
// at 0.
void FXRackController::appendRackRow(FXRackScrollView* list, CView* view, CRect& area, int32_t position,
                                     int32_t bandId)
{
    CRect size = view->getViewSize();
    size.moveTo(area.left, area.bottom);
    view->setViewSize(size, true);
    // The mouseable area is a rectangle of its own and does not follow the view size, so it is
    // moved too; otherwise clicks would be tested against the template's original place.
    view->setMouseableArea(size);
    area = size;
    FXRackRowAttribute{position, bandId}.write(view);
    list->getScrollContainer()->addView(view);
}

void FXRackController::appendBitmapRow(FXRackScrollView* list, const char* bitmapName, CRect& area,
                                       int32_t position, int32_t bandId)
{
    // Without the bitmap no row is added and `area` stays as it is, so the next row closes the
    // gap.
    CBitmap* bitmap = getDescription()->getBitmap(bitmapName);
    if (!bitmap)
        return;
    // The maximum keeps the width from going negative: with a left edge of 30 in a list 20 wide
    // the row runs from 30 to 30, not from 30 back to 20.
    const CRect size(area.left, 0., std::max(area.left, list->getViewSize().getWidth()), bitmap->getHeight());
    appendRackRow(list, new FXRackBitmapRow(size, bitmap), area, position, bandId);
}

// The page is stored in modulePages_ before its rows are built, so the returned raw pointer and
// the rows' listeners stay valid until the pages are released. Both areas are advanced in place by
// the rows added here.
FXModuleSubController* FXRackController::makeModule(int32_t position, int32_t fxType, int32_t bandId,
                                                    bool hidden, std::function<void()> click,
                                                    CRect& sidebarArea, CRect& rackArea)
{
    const FXModuleKind* kind = fxModuleKind(fxType);
    // A type without a kind gets neither page nor rows. The caller's dynamic_cast accepts the
    // null, so the layout simply continues.
    if (!kind)
        return nullptr;
    // The module id packs bus and position: bus 2, position 5 gives 205. notify and onDragStart
    // take it apart with / 100 and % 100, which holds as long as positions stay below 100.
    auto page = vst3::IPtr<FXModuleSubController>::adopt(makeFXModulePage(
        fxType, getParentController(), controller_, getBus() * 100 + position, getDescription(), runLoop_));
    page->setRack(this, bandId);
    modulePages_.push_back(page);
    const std::string name = fxRowName(fxType);
    if (CView* view = makeTemplate(bandId == -1 ? kRowNormal : kRowNested, page.get())) {
        if (auto* row = dynamic_cast<FXSidebarRow*>(view)) {
            CColor colour;
            // The row takes the colour named after the module's template with a leading
            // underscore; if the description has none, the template's own fill remains.
            if (row->getColourView() &&
                getDescription()->getColor(std::string("_") + kind->templateName, colour))
                row->getColourView()->setFillColor(colour);
            if (row->getNameLabel())
                row->getNameLabel()->setText(name);
            if (row->getOnOffButton())
                row->getOnOffButton()->setTag(0);
            row->clickFunc = std::move(click);
            // Removing the module leads to the row being deleted while its own kickFunc is still
            // on the call stack, so the removal waits until the event is over.
            row->kickFunc = [this, position] { afterEvent([this, position] { removeFX(position); }); };
            row->setModuleId(getBus() * 100 + position);
        }
        // A splitter further down does not offer its own position for a drop. The divider row that
        // rebuildFXRack puts directly above it carries that insertion position instead.
        appendRackRow(sidebar_, view, sidebarArea, position > 0 && isFXSplitterType(fxType) ? -2 : position,
                      bandId);
    }
    // Modules of a band that is not selected still get a page and a Sidebar row, only no Rack
    // page. That keeps indexes into modulePages_ in step with module positions.
    if (!hidden)
        if (CView* view = makeTemplate(kind->templateName, page.get()))
            appendRackRow(rack_, view, rackArea, position, bandId);
    return page.get();
}

// The splitter is taken by value as a counted reference, so it survives even if the rebuild
// releases the pages and the closure that called this.
void FXRackController::showBand(vst3::IPtr<FXSplitControllerBase> splitter, int32_t band, int32_t position)
{
    // The rebuild may run at once and replace the row whose function called this: only the
    // arguments are used after it.
    splitter->setSelectedBand(band);
    rebuildAfterEventProcessing(true);
    scrollToModule(position);
}

void FXRackController::afterEvent(std::function<void()> function)
{
    // The closure owns a share of the flag itself. Reading it through the controller would touch a
    // destroyed object in exactly the case the flag is there for.
    std::shared_ptr<bool> alive = alive_;
    auto guarded = [alive, function] {
        if (*alive)
            function();
    };
    // Outside an event the work still waits for the caller to return: it replaces the pages and
    // rows whose code asked for it.
    CFrame* frame = rack_ ? rack_->getFrame() : nullptr;
    // Inside an event the frame runs the work once the event is done; otherwise the run loop does
    // so with no delay. The function is copied, not moved, into callLater, so that it can still be
    // called at once if callLater declines.
    if (frame && frame->inEventProcessing())
        frame->doAfterEventProcessing(std::move(guarded));
    else if (!callLater(runLoop_, guarded, 0))
        guarded();
}

// A band is identified by the parameter id of its module count. Row attributes and drag records
// carry this id, and nudgeBandModuleCount receives it when a drop changes a band. A band outside
// the tag list gives kNoParamID.
vst3::ParamID FXRackController::bandIdOf(FXSplitControllerBase* splitter, int32_t band)
{
    const auto& tags = splitter->getModuleCountTags();
    return band >= 0 && band < static_cast<int32_t>(tags.size()) ? splitter->getParamIdForTag(tags[band])
                                                                 : kNoParamID;
}

// `i` enters at the splitter and leaves at the last module placed, so the caller's loop goes on
// right after the bands. With the splitter at 2 and band counts 2 and 1, modules 3 and 4 go to the
// first band and 5 to the second; `i` returns as 5 and the loop continues at 6.
void FXRackController::appendSplitterBands(FXSplitControllerBase* splitter, int32_t& i, int32_t count,
                                           CRect& sidebarArea, CRect& rackArea)
{
    const int32_t splitterPosition = i;
    const int32_t selected = splitter->getSelectedBand();
    int32_t bandId = -1;
    // Gives each band row's click function a reference of its own, which it passes on to showBand.
    const auto keep = vst3::IPtr<FXSplitControllerBase>::share(splitter);
    for (int32_t j = 0; j < splitter->getNumBands(); ++j) {
        if (CView* view = makeTemplate(kRowBand, splitter)) {
            // `bandId` still names the previous band here, so a drop before this row goes to the
            // end of that band. If the band above holds modules 3 and 4, this row inserts at 5
            // with that band's id. The first band row has no band above it and refuses drops.
            appendRackRow(sidebar_, view, sidebarArea, bandId == -1 ? FXRackRowAttribute::kNoDrop : i + 1,
                          bandId);
            if (auto* row = dynamic_cast<FXSidebarRow*>(view)) {
                if (row->getNameLabel())
                    row->getNameLabel()->setText(splitter->getBandLabels()[static_cast<size_t>(j)]);
                if (row->getOnOffButton())
                    row->getOnOffButton()->setTag(static_cast<int32_t>(
                        splitter->getParamIdForTag(splitter->getBypassTags()[static_cast<size_t>(j)])));
                row->clickFunc = [this, keep, j, splitterPosition] { showBand(keep, j, splitterPosition); };
            }
        }
        bandId = static_cast<int32_t>(bandIdOf(splitter, j));
        const int32_t bandModules = splitter->getModuleCounts()[static_cast<size_t>(j)];
        // The counts come from the splitter and may add up to more than the bus holds, so the
        // second condition stops at the last module: with 5 modules nothing is placed after
        // position 4.
        for (int32_t k = 0; k < bandModules && i < count - 1; ++k) {
            ++i;
            const int32_t position = i;
            makeModule(
                position, controller_->getFXModuleType(getBus(), position), bandId, j != selected,
                [this, splitter, j, position] {
                    splitter->setSelectedBand(j);
                    rebuildAfterEventProcessing(true);
                    scrollToModule(position);
                },
                sidebarArea, rackArea);
        }
        if (j == selected) {
            // The row count is read before the end bitmap is appended, so it does not include that
            // row. The bitmap row itself accepts drops at the end of the selected band.
            rack_->setGroupRows(rack_->getGroupFirstRow(), rack_->getNumRows());
            appendBitmapRow(rack_, kSplitterEndBitmap, rackArea, i + 1, bandId);
        }
    }
    // This divider and the module row after it share the insertion position but not the band: a
    // drop before the divider joins the last band, one before the next module lands outside the
    // splitter. When nothing follows the splitter, no divider is needed.
    if (i < count - 1)
        appendBitmapRow(sidebar_, kDividerBitmap, sidebarArea, i + 1, bandId);
}

void FXRackController::finishList(FXRackScrollView* list, const CRect& area)
{
    list->setContainerSize(CRect(0., 0., area.right, area.bottom), false);
    const double content = list->getContainerSize().getHeight();
    const double visible = list->getViewSize().getHeight();
    // The scrollbar works in fractions of the scrollable height, so a fixed step in pixels has to
    // be divided by it: content 1000 and visible 400 give 60 / 600 = 0.1. When everything fits,
    // the increment is 0, which also avoids dividing by zero or a negative height.
    if (CScrollbar* bar = list->getVerticalScrollbar())
        bar->setWheelInc(content > visible ? static_cast<float>(kWheelStep / (content - visible)) : 0.f);
    list->invalid();
}

void FXRackController::rebuildFXRack()
{
    // Callers may ask at any time; until both lists and the description are present, nothing is
    // touched.
    if (!sidebar_ || !rack_ || !getDescription())
        return;
    // The views go before the pages they listen to.
    sidebar_->getScrollContainer()->removeAll();
    rack_->getScrollContainer()->removeAll();
    releaseModulePages();
    rack_->setGroupRows(0, 0);
    CRect sidebarArea(0., 0., 0., 0.);
    // Zero height makes the first row start at the top, while the left edge carries the Rack's
    // indent of 30 to every row.
    CRect rackArea(kRackLeft, 0., kRackLeft, 0.);
    const int32_t count = controller_->getNumFXModules(getBus());
    // appendSplitterBands takes `i` by reference and moves it past the modules it placed, so this
    // loop sees only modules outside bands.
    for (int32_t i = 0; i < count; ++i) {
        const int32_t type = controller_->getFXModuleType(getBus(), i);
        if (i > 0 && isFXSplitterType(type)) {
            appendBitmapRow(sidebar_, kDividerBitmap, sidebarArea, i, -1);
            // The current row count is the index the splitter's Rack page is about to get, so the
            // group starts there. A splitter at position 0 needs no such step, because the group
            // was reset to row 0 above.
            rack_->setGroupRows(rack_->getNumRows(), 0);
        }
        const int32_t position = i;
        FXModuleSubController* page = makeModule(
            i, type, -1, false, [this, position] { scrollToModule(position); }, sidebarArea, rackArea);
        if (auto* splitter = dynamic_cast<FXSplitControllerBase*>(page))
            appendSplitterBands(splitter, i, count, sidebarArea, rackArea);
    }
    finishList(sidebar_, sidebarArea);
    finishList(rack_, rackArea);
    // Scrolling has to follow finishList, which gives the containers the height that makes the new
    // rows reachable. The request is cleared so that later rebuilds leave the view where it is.
    if (pendingScrollPosition_ >= 0) {
        scrollToModule(pendingScrollPosition_);
        pendingScrollPosition_ = -1;
    }
    updatePresetNameDisplay();
}

void FXRackController::followRackChange()
{
    // Taking the value and resetting it in one step makes the shortcut good for one reported
    // change only, whether or not it succeeds.
    const int32_t appended = std::exchange(pendingAppend_, -1);
    if (appended < 0 || !appendAddedModule(appended))
        rebuildFXRack();
}

// Works only while the existing pages match the model one to one, and checks that before changing
// anything, so false leaves both lists ready for a full rebuild. Adding module 3 needs exactly 4
// modules in the model and 3 pages here.
bool FXRackController::appendAddedModule(int32_t position)
{
    if (!sidebar_ || !rack_ || !getDescription() || controller_->getNumFXModules(getBus()) != position + 1 ||
        modulePages_.size() != static_cast<size_t>(position))
        return false;
    for (int32_t i = 0; i <= position; ++i) {
        const int32_t type = controller_->getFXModuleType(getBus(), i);
        // With a splitter, bands and dividers add rows of their own and hidden modules have no
        // Rack page, so row numbers no longer equal module positions.
        if (isFXSplitterType(type))
            return false;
        // Equal counts are not enough: a reordered or replaced module shows up as a different
        // type, and pages of another bus as a different id.
        if (i < position && (modulePages_[static_cast<size_t>(i)]->getFXType() != type ||
                             modulePages_[static_cast<size_t>(i)]->getModuleId() != getBus() * 100 + i))
            return false;
    }
    if (sidebar_->getNumRows() != position || rack_->getNumRows() != position)
        return false;
    CRect sidebarArea(0., 0., 0., 0.);
    CRect rackArea(kRackLeft, 0., kRackLeft, 0.);
    // The last row's rectangle is what appendRackRow would have left behind, so the new row
    // continues right below it. An empty bus starts from the same rectangles as a rebuild.
    if (position > 0) {
        sidebarArea = sidebar_->getRow(position - 1)->getViewSize();
        rackArea = rack_->getRow(position - 1)->getViewSize();
    }
    makeModule(
        position, controller_->getFXModuleType(getBus(), position), -1, false,
        [this, position] { scrollToModule(position); }, sidebarArea, rackArea);
    finishList(sidebar_, sidebarArea);
    finishList(rack_, rackArea);
    if (pendingScrollPosition_ >= 0) {
        scrollToModule(pendingScrollPosition_);
        pendingScrollPosition_ = -1;
    }
    return true;
}

// Returns whether the rebuild was requested, not whether it has happened; usually it runs after
// this call has returned.
bool FXRackController::rebuildAfterEventProcessing(bool keepScroll)
{
    if (!rack_)
        return false;
    afterEvent([this, keepScroll] {
        // Checked again because the Rack view can go between the request and the deferred run.
        if (!rack_)
            return;
        // Read just before the rebuild, so that any scrolling done since the request is kept.
        const double offset = rack_->getScrollContainer()->getScrollOffset().y;
        rebuildFXRack();
        if (!keepScroll || !rack_)
            return;
        const double content = rack_->getContainerSize().getHeight();
        const double visible = rack_->getViewSize().getHeight();
        if (CScrollbar* bar = rack_->getVerticalScrollbar()) {
            // The offset is kept in pixels, so it is converted with the new content height: an
            // offset of 150 with content 1000 and visible 400 gives 150 / 600 = 0.25.
            bar->setValueNormalized(content > visible ? static_cast<float>(offset / (content - visible))
                                                      : 0.f);
            // Setting the value moves only the bar; this call tells its listener, which scrolls
            // the content.
            bar->valueChanged();
        }
    });
    return true;
}

// Only the first control counts: if its listener is not a module page, the answer is null even if
// later controls would lead to one. Bitmap rows are not containers and also give null.
FXModuleSubController* FXRackController::findModulePage(CView* row)
{
    CViewContainer* container = row ? row->asViewContainer() : nullptr;
    if (!container)
        return nullptr;
    for (uint32_t i = 0; i < container->getNbViews(); ++i)
        if (auto* control = dynamic_cast<CControl*>(container->getView(i)))
            return dynamic_cast<FXModuleSubController*>(control->getListener());
    return nullptr;
}

void FXRackController::scrollToModule(int32_t position)
{
    if (position < 0 || position >= static_cast<int32_t>(modulePages_.size()))
        return;
    FXModuleSubController* page = modulePages_[static_cast<size_t>(position)].get();
    for (FXRackScrollView* list : {sidebar_, rack_}) {
        if (!list)
            continue;
        // The first match in each list wins, since band rows are built with the splitter as
        // controller and can lead to the same page as the splitter's own row. A module of a hidden
        // band has no match in the Rack, which then stays where it is.
        for (int32_t row = 0; row < list->getNumRows(); ++row)
            if (findModulePage(list->getRow(row)) == page) {
                list->makeRectVisible(list->getRow(row)->getViewSize());
                break;
            }
    }
}

// --- Bus and preset name ---------------------------------------------------------------------------

void FXRackController::switchBus(int32_t bus, bool rebuild)
{
    bus = std::clamp(bus, 0, kNumBuses - 1);
    if (bus == getBus())
        return;
    // The subscription is looked up by the current bus, so the old one must be removed before the
    // index changes and the new one added after it.
    if (auto& list = context_->fileMenus.fxRacks[static_cast<size_t>(getBus())])
        list->removeDependent(this);
    // The qualified call matters: the override in this class calls switchBus, which would call
    // itself without end because the bus has not changed yet.
    NorvaModuleSubController::setModuleIndex(bus);
    if (auto& list = context_->fileMenus.fxRacks[static_cast<size_t>(bus)]) {
        list->addDependent(this);
        // Run by hand so that a selection already waiting in the new bus's list is taken over and
        // the preset name shown at once.
        update(list.get(), vst3::FObject::kChanged);
    }
    if (rebuild)
        rebuildFXRack();
}

// Changes the bus and the preset name only and leaves the lists alone; the path through
// onParameterChanged asks for the rebuild itself.
void FXRackController::setModuleIndex(int32_t bus)
{
    switchBus(bus, false);
}

void FXRackController::onParameterChanged(int32_t tag, double normalized, vst3::Parameter* parameter)
{
    if (tag == kUIParamSelectedBus && parameter)
        switchBus(static_cast<int32_t>(parameter->toPlain(normalized)), true);
    NorvaModuleSubController::onParameterChanged(tag, normalized, parameter);
}

void FXRackController::update(vst3::FUnknown* changedUnknown, vst3::int32 message)
{
    auto& list = context_->fileMenus.fxRacks[static_cast<size_t>(getBus())];
    if (list && message == vst3::FObject::kChanged &&
        changedUnknown == static_cast<vst3::FUnknown*>(list.get())) {
        const std::string path = list->getSelectedPath();
        // A selection in the list is treated as a one-time message. The name is the file name
        // without its last extension: "Racks/Warm.Hall.bin" becomes "Warm.Hall". A name that only
        // starts with a dot is kept whole, and a path ending in a slash gives no name and changes
        // nothing.
        if (list->getSelectedEntry() >= 0 && !path.empty()) {
            std::string name = path;
            const size_t slash = name.find_last_of("/\\");
            if (slash != std::string::npos)
                name = name.substr(slash + 1);
            const size_t dot = name.find_last_of('.');
            if (dot != std::string::npos && dot > 0)
                name = name.substr(0, dot);
            if (!name.empty()) {
                context_->fxRackNames[static_cast<size_t>(getBus())] = name;
                // Clearing the selection marks it as consumed, so a later change of the same list
                // does not overwrite the name again.
                list->clearSelection(false);
            }
        }
        updatePresetNameDisplay();
        return;
    }
    NorvaModuleSubController::update(changedUnknown, message);
}

std::string FXRackController::presetNameText() const
{
    const std::string& name = context_->fxRackNames[static_cast<size_t>(getBus())];
    if (name.empty() && controller_->getNumFXModules(getBus()) > 0)
        return "Custom";
    return name;
}

void FXRackController::updatePresetNameDisplay()
{
    if (!presetMenu_)
        return;
    presetMenu_->setDisplayText(presetNameText());
    presetMenu_->invalid();
}

void FXRackController::valueChanged(CControl* control)
{
    // The button reports both press and release; only the nonzero value of the press opens the
    // dialog.
    if (control && control->getTag() == kUIParamSaveButton && control->getValue() != 0.f)
        saveRack(control->getFrame());
    NorvaModuleSubController::valueChanged(control);
}

void FXRackController::notify(const VstMessage& message)
{
    int32_t moduleId = -1;
    // In this message "ModuleID" is a bare bus number, whereas in the module messages below it is
    // bus * 100 + position.
    if (message.isID("UpdateFXRack")) {
        if (message.getInt32("ModuleID", moduleId) && moduleId == getBus()) {
            followRackChange();
            updatePresetNameDisplay();
        }
        return;
    }
    std::string type;
    if (!message.getString("ModuleTypeString", type) || !message.getInt32("ModuleID", moduleId))
        return;
    // The rack's own type also begins with "FX" but does not name a module, so it is excluded.
    // Negative ids need their own test because division truncates toward zero: -5 / 100 is 0 and
    // would pass for bus 0. An id of 205 reaches position 5 while bus 2 is shown.
    if (type.rfind("FX", 0) != 0 || type == kModuleType || moduleId < 0 || moduleId / 100 != getBus())
        return;
    const int32_t position = moduleId % 100;
    if (position >= static_cast<int32_t>(modulePages_.size()))
        return;
    // The counted copy keeps the page alive during the call even if handling the message rebuilds
    // the rack.
    vst3::IPtr<FXModuleSubController> page = modulePages_[static_cast<size_t>(position)];
    page->notify(message);
}

// --- Row drags -------------------------------------------------------------------------------------

SharedPointer<IDataPackage> FXRackController::onDragStart(FXRackScrollView* list, int32_t row)
{
    CView* view = list ? list->getRow(row) : nullptr;
    FXRackRowAttribute attribute;
    if (!view || !FXRackRowAttribute::read(view, attribute))
        return nullptr;
    FXModuleSubController* page = findModulePage(view);
    // Splitters cannot be dragged. Band rows can lead to their splitter's page, and this test
    // turns those drags down as well.
    if (!page || page->getModuleTypeName().rfind("FXSplit", 0) == 0)
        return nullptr;
    pendingDragInsert_ =
        makeModuleCopyFunction(page->getFXType(), page->getModuleTypeName(), page->getModuleId());
    return FXDrag{getBus(), page->getModuleId() % 100, attribute.bandId, this}.makePackage();
}

bool FXRackController::readOwnDrag(IDataPackage* data, FXDrag& record)
{
    // The order of the tests matters: read has bounded the bus before it is used to ask for a
    // module count. A position of -1, a whole bus, passes the count test even for an empty bus.
    return FXDrag::read(data, this, record) && record.position < controller_->getNumFXModules(record.bus) &&
           isKnownBand(record);
}

bool FXRackController::canTake(const FXDrag& record, int32_t bus)
{
    // A move within the bus adds no module, so only a module coming from another bus is checked
    // against what the target can hold.
    if (record.position == -1 || record.bus == bus)
        return true;
    return controller_->canAddFXModule(bus, controller_->getFXModuleType(record.bus, record.position));
}

DragOperation FXRackController::dragOperationFor(FXRackScrollView* list, int32_t pressedRow,
                                                 int32_t dropIndex, Modifiers modifiers, IDataPackage* data)
{
    FXDrag record;
    if (!list || !readOwnDrag(data, record) || record.position < 0)
        return DragOperation::None;
    // A drop index past the last row finds no row and leaves the band at -1, meaning the end of
    // the bus outside any band.
    int32_t targetBand = -1;
    if (CView* row = list->getRow(dropIndex)) {
        FXRackRowAttribute attribute;
        if (FXRackRowAttribute::read(row, attribute)) {
            if (attribute.position == FXRackRowAttribute::kNoDrop)
                return DragOperation::None;
            targetBand = attribute.bandId;
        }
    }
    const bool copy = modifiers.has(ModifierKey::Alt);
    // A copy has to ask for room even within the same bus, where canTake says yes without asking.
    if ((copy &&
         !controller_->canAddFXModule(getBus(), controller_->getFXModuleType(record.bus, record.position))) ||
        !canTake(record, getBus()))
        return DragOperation::None;
    if (copy)
        return DragOperation::Copy;
    if (record.bus != getBus())
        return DragOperation::Move;
    // The gaps just above and just below the dragged row both leave it in place: for row 3 these
    // are indexes 3 and 4. At the edge of a band such a gap can belong to another band, and then
    // the drop is a real change.
    if ((dropIndex == pressedRow || dropIndex == pressedRow + 1) && targetBand == record.bandId)
        return DragOperation::None;
    return DragOperation::Move;
}

bool FXRackController::onDragDrop(FXRackScrollView* list, int32_t, int32_t dropIndex, Modifiers modifiers,
                                  IDataPackage* data)
{
    FXDrag record;
    if (!list || !readOwnDrag(data, record) || record.position < 0)
        return false;
    const int32_t bus = getBus();
    int32_t target = controller_->getNumFXModules(bus);
    int32_t targetBand = -1;
    FXRackRowAttribute attribute;
    if (CView* row = list->getRow(dropIndex); row && FXRackRowAttribute::read(row, attribute)) {
        if (attribute.position == FXRackRowAttribute::kNoDrop)
            return false;
        target = attribute.position;
        targetBand = attribute.bandId;
    }
    const bool copy = modifiers.has(ModifierKey::Alt);
    // A refused copy or move leaves the band counts as they were.
    if (copy && (!pendingDragInsert_ || !controller_->canAddFXModule(
                                            bus, controller_->getFXModuleType(record.bus, record.position))))
        return false;
    if (!copy && !canTake(record, bus))
        return false;
    // The band counts and the move or copy go into one group, so a single undo reverts them
    // together. No path returns between here and endGroup, which is told whether this call opened
    // the group or joined an open one.
    const bool opened = beginGroupWithRefresh(-1);
    bool done = false;
    if (copy) {
        nudgeBandModuleCount(targetBand, 1);
        done = copyFX(record.bus, record.position, bus, target, modifiers.has(ModifierKey::Shift), false);
    } else {
        const bool bandChanged = targetBand != record.bandId;
        if (bandChanged) {
            nudgeBandModuleCount(targetBand, 1);
            nudgeBandModuleCount(record.bandId, -1);
        }
        if (record.bus == bus) {
            const int32_t source = record.position;
            // The target was counted with the module still in its old place, so taking it out
            // shifts later places down by one: from 1 to a target of 3 it ends at 2.
            if (source < target)
                --target;
            // Only the band changes here. With modules 3 and 4 in one band and 5 in the next,
            // dropping 4 before 5 gives target 5, reduced to 4, which equals the source. The
            // counts go from 2 and 1 to 1 and 2, the order stays, and a rebuild is enough.
            if (target == source && bandChanged)
                done = rebuildAfterEventProcessing(false);
            else
                done = moveFX(bus, source, bus, target);
        } else {
            done = moveFX(record.bus, record.position, bus, target);
        }
    }
    endGroup(opened);
    return done;
}
