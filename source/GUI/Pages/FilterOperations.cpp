// The filter page's whole-filter operations: the selector's drags (swap, copy, copy with
// modulation), init, copy and paste through the shared filter clipboard, the context menus,
// modulation sources dropped on the XY handle and the cutoff's frequency in the value tooltip.
#include "source/GUI/Pages/PageParams.h"
#include "source/GUI/Pages/FilterController.h"

#include "sdk/gui/dnd/CDropSource.h"
#include "sdk/gui/frame/CFrame.h"
#include "source/Controller/ControllerContext.h"
#include "source/Controller/Menus/MenuData.h"
#include "source/Core/State/TypedFileWriter.h"
#include "source/Core/Messages/DSPMessageSender.h"
#include "source/Core/UndoManager.h"
#include "source/DSP/NorvaDSP.h"
#include "source/GUI/ModulationAssignment.h"
#include "source/GUI/Views/DelegatingDropTarget.h"
#include "source/GUI/Views/FilterDisplay.h"
#include "source/GUI/Views/TextControls.h"
#include "source/GUI/Views/VellControlBase.h"
#include "source/GUI/Views/VellOptionMenu.h"

#include <cmath>
#include <filesystem>
#include <map>
#include <set>
#include <string>

using namespace vgui;

namespace {

// Modulation source numbers of the two filters' outputs. They must stay consecutive: the code
// takes source - kSourceFilter1 as the filter index, so 53 gives 0 and 54 gives 1.
constexpr int32_t kSourceFilter1 = 53;
constexpr int32_t kSourceFilter2 = 54;
// An LFO's Y output is the LFO's source number plus this.
constexpr int32_t kLFOYOffset = 33;
// Sources above this number are taken as Y outputs and brought back to their X number by
// subtracting kLFOYOffset, so 39 becomes 6, while 38 stays 38.
constexpr int32_t kLastXSource = 38;
// A press becomes a drag once the pointer has moved this far on either axis: an offset of (3, 3)
// is still a click, (4, 0) is a drag.
constexpr int32_t kDragThreshold = 4;
constexpr int32_t kNumFilterParams = 13;
constexpr const char* kRoutingSlotType = "RoutingSlot";
// Slots 5 and 6 are the filters' own routing slots. The slots below, 0 to 4, can feed the filters
// and carry the balance between them.
constexpr int32_t kFirstFilterRoutingSlot = 5;
constexpr int32_t kNumRoutingParams = 5;
constexpr int32_t kParamFilterBalance = 0;
constexpr int32_t kParamRoutingDest = 3;
constexpr int32_t kRoutingDestFilter = 0;
constexpr const char* kPZMultiFileType = "VellFilterPZMulti";

using page_params::normalizedOf;

}  // namespace

// --- Selector ------------------------------------------------------------------------------------

void FilterController::bindSelector(CControl* selector)
{
    // The listener and the drop target are attached only when registerView accepts the view, so a
    // rejected view gets neither.
    if (!registerView(selector, selector_))
        return;
    selector->registerViewEventListener(this);
    selector->setDropTarget(makeOwned<DelegatingDropTarget>(this, selector));
}

// The point must be in the same coordinates as the view size. The centre belongs to the right
// half: for a selector from x = 100 to 200, 149 gives 0 and 150 gives 1. Without a selector the
// answer is 0.
int32_t FilterController::selectorHalfAt(const CPoint& where) const
{
    return selector_ && where.x >= selector_->getViewSize().getCenter().x ? 1 : 0;
}

// A press only stores its position and is not consumed here, so a plain click still reaches the
// selector. A later move with the left button held starts the drag once it has gone far enough.
void FilterController::viewOnEvent(CView* view, Event& event)
{
    if (!selector_ || view != selector_)
        return;
    if (event.type == EventType::MouseDown) {
        dragStart_ = static_cast<MouseDownEvent&>(event).mousePosition;
        return;
    }
    if (event.type != EventType::MouseMove)
        return;
    auto& move = static_cast<MouseMoveEvent&>(event);
    if (!move.buttonState.isLeft())
        return;
    // Measured from the press and not from the previous move, so a slow drag in steps of one pixel
    // still reaches the threshold.
    const CPoint offset = move.mousePosition - dragStart_;
    if (std::abs(offset.x) < kDragThreshold && std::abs(offset.y) < kDragThreshold)
        return;
    CFrame* frame = selector_->getFrame();
    if (!frame)
        return;
    const int32_t source = selectorHalfAt(move.mousePosition) == 0 ? kSourceFilter1 : kSourceFilter2;
    // The payload is encoded like that of any modulation source. onDragMove and onDrop can
    // therefore decode it with getDraggedModSource and recognise a filter by its source number.
    const auto bytes = ModSourceDragInfo::encode(source);
    auto package =
        makeOwned<CDropSource>(bytes.data(), static_cast<uint32_t>(bytes.size()), IDataPackage::kBinary);
    // Marked before doDrag so that the move which starts the drag is not handled a second time as
    // an ordinary move on the selector.
    move.consumed = true;
    frame->doDrag(DragDescription(package), nullptr);
}

DragOperation FilterController::onDragMove(CView* view, DragEventData data)
{
    if (!selector_ || view != selector_)
        return NorvaModuleSubController::onDragMove(view, data);
    const int32_t source = getDraggedModSource(data.drag);
    // The selector accepts only the two filter sources; other modulation sources are refused here
    // although they decode correctly.
    if (source != kSourceFilter1 && source != kSourceFilter2)
        return DragOperation::None;
    const int32_t target = selectorHalfAt(data.pos);
    // Dropping a filter on its own half would do nothing, so it is refused: source 54 is filter 1
    // counted from zero, and the right half is also 1.
    if (target == source - kSourceFilter1)
        return DragOperation::None;
    // This result is only the feedback during the drag. onDrop reads the modifiers again, so the
    // state of Alt at the moment of the drop decides between copy and swap.
    return data.modifiers.has(ModifierKey::Alt) ? DragOperation::Copy : DragOperation::Move;
}

bool FilterController::onDrop(CView* view, DragEventData data)
{
    // The display has its own drop zones and is handled first; its result is final and is not
    // passed on to the base class.
    if (display_ && view == display_)
        return dropOnFilterDisplay(this, display_, undo_, data);
    if (!selector_ || view != selector_)
        return NorvaModuleSubController::onDrop(view, data);
    const int32_t source = getDraggedModSource(data.drag);
    if (source != kSourceFilter1 && source != kSourceFilter2)
        return false;
    const int32_t from = source - kSourceFilter1;
    const int32_t target = selectorHalfAt(data.pos);
    if (target == from)
        return false;
    // Copy reads the dragged filter right away, then runs inside withUndo, which saves the target
    // before it is overwritten. Dragging source 54 to the left half gives from = 1 and target = 0.
    // Shift counts only together with Alt.
    if (data.modifiers.has(ModifierKey::Alt)) {
        const bool withMods = data.modifiers.has(ModifierKey::Shift);
        auto copy = makeClipboardLambda(controller_, sender_, from, withMods);
        withUndo(target, withMods, [copy, target] { copy(target); });
    } else {
        // Swapping twice restores the start, so one function serves as both action and undo. The
        // shared pointer keeps this controller alive for as long as the undo step holds the
        // function.
        auto swap = [self = vst3::IPtr<FilterController>::share(this)] { self->swapFilters(); };
        performAsOneStep(undo_, swap, swap);
    }
    // Selects the filter that received the drop, so the page shows the result of the swap or copy.
    setParamPlainValue(kUIParamSelectedFilter, target);
    return true;
}

// The zone is read from the display, which must have set dropZone before the drop arrives. A
// negative source means that the drag carries no modulation source.
bool FilterController::dropOnFilterDisplay(NorvaSubController* page, FilterDisplay* display,
                                           UndoManager* undo, DragEventData data)
{
    const int32_t source = getDraggedModSource(data.drag);
    if (!display || source < 0)
        return false;
    const vst3::ParamID x = page->getParamIdForTag(VellFilter::kParamX);
    const vst3::ParamID y = page->getParamIdForTag(VellFilter::kParamY);
    switch (display->dropZone) {
    case FilterDisplay::kZoneX:
        page->assignModSourceToTag(source, x);
        break;
    case FilterDisplay::kZoneY:
        page->assignModSourceToTag(source, y);
        break;
    case FilterDisplay::kZoneXY: {
        // Either output of an LFO may be dragged here; both lead to the same pair. Source 40 gives
        // lfo = 7, so X gets 7 and Y gets 40; dragging 7 gives the same result.
        const int32_t lfo = source > kLastXSource ? source - kLFOYOffset : source;
        // Opens a group only when none is open, and the same flag decides whether to close it, so
        // a group begun by a caller is left to that caller. Without an undo manager both
        // assignments are still made.
        const bool grouped = undo && !undo->hasOpenGroup();
        if (grouped)
            undo->beginUndoGroup();
        page->assignModSourceToTag(lfo, x);
        page->assignModSourceToTag(lfo + kLFOYOffset, y);
        if (grouped)
            undo->endUndoGroup();
        break;
    }
    default:
        return false;
    }
    page->showModSourceTab(data);
    return true;
}

// --- Swap, copy and undo -------------------------------------------------------------------------

void FilterController::swapFilters()
{
    INorvaController* controller = controller_;
    const DSPMessageSender* dsp = sender_;
    if (dsp) {
        // Both states must be read before either is loaded; otherwise the second load would write
        // back what the first has just put there.
        const std::vector<uint8_t> first = dsp->sendAddToJsonAsCbor(kModuleType, 0, true);
        const std::vector<uint8_t> second = dsp->sendAddToJsonAsCbor(kModuleType, 1, true);
        dsp->sendLoadJsonFromCbor(kModuleType, 0, "json", second, false);
        dsp->sendLoadJsonFromCbor(kModuleType, 1, "json", first, false);
    }
    // The routing of filter 1 and filter 2, and the balance of the slots that feed the filters.
    std::vector<vst3::ParamID> begun;
    // Records each parameter whose edit is begun, so that the loop at the end closes exactly those
    // edits after all the values have been written.
    const auto begin = [&](vst3::ParamID id) {
        controller->beginEdit(id);
        begun.push_back(id);
    };
    for (int32_t index = 0; index < kNumRoutingParams; ++index) {
        const vst3::ParamID a = controller->getParamIDFor(kRoutingSlotType, kFirstFilterRoutingSlot, index);
        const vst3::ParamID b =
            controller->getParamIDFor(kRoutingSlotType, kFirstFilterRoutingSlot + 1, index);
        if (!controller->getParameterObject(a) || !controller->getParameterObject(b))
            continue;  // the filters' own slots have no filter balance
        // Both values are read before the first write, since writing one slot would otherwise lose
        // the value that the other needs.
        const double valueA = normalizedOf(controller, a);
        const double valueB = normalizedOf(controller, b);
        begin(a);
        begin(b);
        controller->setParamAndPerformEdit(a, valueB);
        controller->setParamAndPerformEdit(b, valueA);
    }
    for (int32_t slot = 0; slot < kFirstFilterRoutingSlot; ++slot) {
        const vst3::ParamID dest = controller->getParamIDFor(kRoutingSlotType, slot, kParamRoutingDest);
        vst3::Parameter* destination = controller->getParameterObject(dest);
        // Only slots routed to the filters have a balance to mirror. The plain value is rounded
        // because the destination is a choice stored as a floating-point number.
        if (!destination ||
            std::lround(destination->toPlain(destination->getNormalized())) != kRoutingDestFilter)
            continue;
        const vst3::ParamID balance = controller->getParamIDFor(kRoutingSlotType, slot, kParamFilterBalance);
        begin(balance);
        // Mirrors the normalised balance around the middle: 0.25 becomes 0.75, and 0.5 stays as it
        // is.
        controller->setParamAndPerformEdit(balance, 1. - normalizedOf(controller, balance));
    }
    for (const vst3::ParamID id : begun)
        controller->endEdit(id);

    // Slots that read or reach one filter read or reach the other.
    const std::vector<ParamID>& destinations = controller->getModDestinationIDs();
    // Maps positions in the list of modulation destinations, not parameter IDs, because that is
    // how a slot's routing names its destination. Both directions are entered: if a parameter sits
    // at 40 for one filter and 53 for the other, 40 leads to 53 and 53 to 40.
    std::map<int32_t, int32_t> mirrored;
    for (int32_t index = 0; index < kNumFilterParams; ++index) {
        const auto positionOf = [&](int32_t filter) {
            const vst3::ParamID id = controller->getParamIDFor(kModuleType, filter, index);
            const auto found = std::find(destinations.begin(), destinations.end(), id);
            return found == destinations.end() ? -1 : static_cast<int32_t>(found - destinations.begin());
        };
        const int32_t a = positionOf(0);
        const int32_t b = positionOf(1);
        // A parameter that is missing from the destination list for either filter has no
        // counterpart and gets no entry.
        if (a >= 0 && b >= 0) {
            mirrored[a] = b;
            mirrored[b] = a;
        }
    }
    const NorvaDSPSharedData* shared = controller->getDSPSharedData();
    // Only meaningful for the two filter sources, since anything other than the first maps to the
    // first; the callers test for that beforehand.
    const auto other = [](int32_t source) {
        return source == kSourceFilter1 ? kSourceFilter2 : kSourceFilter1;
    };
    for (int32_t slot = 0; slot < kNumModSlots; ++slot) {
        const ModSlotRouting routing = modSlotRouting(shared, slot);
        ModSlotRouting swapped = routing;
        if (routing.main == kSourceFilter1 || routing.main == kSourceFilter2)
            swapped.main = other(routing.main);
        else if (routing.aux == kSourceFilter1 || routing.aux == kSourceFilter2)
            swapped.aux = other(routing.aux);
        else if (const auto found = mirrored.find(routing.destination); found != mirrored.end())
            swapped.destination = found->second;
        else
            continue;
        if (dsp)
            dsp->sendModMatrixAssign(slot, swapped.main, swapped.aux, swapped.destination);
    }
}

// Everything about the source is captured now, as a list of steps that the returned function
// replays in order on its target. Later changes to the source don't alter what is pasted. The
// steps hold the plain controller and sender pointers, so the function must not outlive those
// objects.
std::function<void(int32_t)> FilterController::makeClipboardLambda(INorvaController* controller,
                                                                   const DSPMessageSender* dsp,
                                                                   int32_t source, bool withMods)
{
    std::vector<std::function<void(int32_t)>> steps;
    // The state sits behind a shared pointer to constant data, so copies of the returned function
    // share one buffer. Without a sender it is empty, and the step below then sends nothing.
    auto state = std::make_shared<const std::vector<uint8_t>>(
        dsp ? dsp->sendAddToJsonAsCbor(kModuleType, source, true) : std::vector<uint8_t>());
    steps.push_back([dsp, state](int32_t target) {
        if (dsp)
            dsp->sendLoadJsonFromCbor(kModuleType, target, "json", *state, false);
    });
    if (withMods) {
        // Clears the slots that reach the target before the copied ones are added. This avoids
        // mixing old and new modulation and frees slots for the steps that follow.
        steps.push_back([dsp, controller](int32_t target) {
            for (int32_t slot = 0; slot < kNumModSlots; ++slot) {
                const vst3::ParamID destination = controller->getModSlotDestinationID(slot);
                if (destination != kNoParamID &&
                    std::string(controller->getModuleTypeName(destination)) == kModuleType &&
                    controller->getModuleIndex(destination) == target)
                    resetModSlotParams(dsp, controller, slot);
            }
        });
        // Runs at copy time and adds one step for each slot that reaches the source filter.
        for (int32_t slot = 0; slot < kNumModSlots; ++slot) {
            const vst3::ParamID destination = controller->getModSlotDestinationID(slot);
            if (destination == kNoParamID ||
                std::string(controller->getModuleTypeName(destination)) != kModuleType ||
                controller->getModuleIndex(destination) != source)
                continue;
            // The index within the module is kept rather than the parameter ID, so the same
            // parameter can be found again on whichever filter is the target.
            const int32_t index = controller->getModuleParamIndex(destination);
            auto snapshot = std::make_shared<const ModSlotSnapshot>(captureModSlot(controller, slot));
            steps.push_back([dsp, controller, snapshot, index](int32_t target) {
                // Looked up at paste time, once for each slot, so every step sees the slots taken
                // by the steps before it. When none is free, this modulation is skipped and the
                // rest of the paste stands.
                const int32_t free = controller->findFreeModSlot();
                if (free < 0)
                    return;
                const vst3::ParamID id = controller->getParamIDFor(kModuleType, target, index);
                const std::vector<ParamID>& list = controller->getModDestinationIDs();
                const auto found = std::find(list.begin(), list.end(), id);
                if (found == list.end())
                    return;
                // The slot is given its destination as a position in the destination list, hence
                // the search above for the target's parameter.
                applyModSlotSnapshot(dsp, controller, *snapshot, free,
                                     static_cast<int32_t>(found - list.begin()));
            });
        }
    }
    return [steps = std::move(steps)](int32_t target) {
        for (const auto& step : steps)
            step(target);
    };
}

// The state is saved before the action runs. The target index is stored with it, so undo restores
// the same filter even if the page shows the other one by then.
void FilterController::withUndo(int32_t target, bool withMods, std::function<void()> action)
{
    const DSPMessageSender* dsp = sender_;
    auto before = std::make_shared<const std::vector<uint8_t>>(
        dsp ? dsp->sendAddToJsonAsCbor(kModuleType, target, true) : std::vector<uint8_t>());
    // Does nothing by default, so the undo function can call it without a test.
    std::function<void()> restoreMods = [] {};
    if (withMods) {
        // All slots are saved, not just those that reach the target, because a paste may place
        // modulation in any free slot.
        std::vector<int32_t> slots(kNumModSlots);
        for (int32_t slot = 0; slot < kNumModSlots; ++slot)
            slots[static_cast<size_t>(slot)] = slot;
        restoreMods = makeModMatrixRestoreLambda(controller_, dsp, slots);
    }
    performAsOneStep(undo_, action, [dsp, before, target, restoreMods] {
        if (dsp)
            dsp->sendLoadJsonFromCbor(kModuleType, target, "json", *before, false);
        restoreMods();
    });
}

// --- Menus ---------------------------------------------------------------------------------------

COptionMenu* FilterController::filterDisplayCreateContextMenu(NorvaModuleSubController* page,
                                                              FilterDisplay* display, const CPoint& where,
                                                              int32_t viewModeTag)
{
    auto* menu = new VellOptionMenu(kMenuStyle);
    if (display->showsXYHandle() && display->getXYHandleRect().pointInside(where)) {
        for (const int32_t tag : {VellFilter::kParamX, VellFilter::kParamY}) {
            const vst3::ParamID id = page->getParamIdForTag(tag);
            // The main sources that already reach this parameter, handed to the source menu along
            // with the parameter's ID.
            std::set<int32_t> used;
            const NorvaDSPSharedData* shared = page->getController()->getDSPSharedData();
            for (int32_t slot = 0; slot < kNumModSlots; ++slot)
                if (page->getController()->getModSlotDestinationID(slot) == id)
                    used.insert(modSlotRouting(shared, slot).main);
            auto* submenu = new VellOptionMenu(kMenuStyle);
            page->createModSourceMenu(submenu, id, used, {}, {},
                                      [page, id](int32_t source) { page->assignModSourceToTag(source, id); });
            menu->addEntry(submenu, tag == VellFilter::kParamX ? "Modulate X:" : "Modulate Y:");
            // The entry holds its own reference to the submenu, so the one from new is released
            // here.
            submenu->forget();
        }
        return menu;
    }
    menu->addEntry("Display Mode")->setEnabled(false);
    const char* modes[] = {"Frequency Response", "Frequency Response & FFT", "Phase Response & FFT"};
    // The position of a text in the array is the mode number written to the parameter, so the
    // order of the texts must match the modes.
    for (int32_t mode = 0; mode < FilterDisplay::kNumModes; ++mode) {
        auto* item = new LambdaMenuItem(
            modes[mode], [page, viewModeTag, mode] { page->setParamPlainValue(viewModeTag, mode); });
        item->setChecked(display->displayMode == mode);
        menu->addEntry(item);
    }
    return menu;
}

COptionMenu* FilterController::createContextMenu(CView* view, const CPoint& where,
                                                 const CButtonState& buttons)
{
    if (typeMenu_ && view == typeMenu_)
        return nullptr;
    if (display_ && view == display_)
        return filterDisplayCreateContextMenu(this, display_, where, kUIParamFilterViewMode);
    auto* control = dynamic_cast<CControl*>(view);
    vst3::ParamID id = control ? getParamIdForTag(control->getTag()) : kNoParamID;
    // The selector's own tag stands for the selection, so the enable parameter of the half under
    // the pointer is used instead.
    if (selector_ && view == selector_)
        id = selectorHalfAt(where) == 0 ? kEnableFilter1 : kEnableFilter2;
    const bool enable = id == kEnableFilter1 || id == kEnableFilter2;
    COptionMenu* menu = enable && view == selector_
                            ? nullptr
                            : NorvaModuleSubController::createContextMenu(view, where, buttons);
    if (enable && !menu) {
        // The base class takes the parameter from the control's tag. A temporary control carrying
        // the enable parameter's ID therefore gets the menu for that parameter; it lives only
        // until the end of this block.
        CTagUpdate stand(static_cast<int32_t>(id), 0.f);
        menu = NorvaModuleSubController::createContextMenu(&stand, where, buttons);
    }
    if (control && control->getTag() == VellFilter::kParamDrive) {
        if (!menu)
            menu = new VellOptionMenu(kMenuStyle);
        // The entry sits on the drive knob but toggles a parameter of its own, kParamPad.
        addToggleMenuItem(menu, "Clean Mode", VellFilter::kParamPad, 1, nullptr);
    }
    if (!enable)
        return menu;
    if (!menu)
        menu = new VellOptionMenu(kMenuStyle);
    // The entries hold a shared pointer, so the controller stays alive while the menu or one of
    // its functions exists. The shown index is fixed when the menu is built.
    auto self = vst3::IPtr<FilterController>::share(this);
    const int32_t shown = getModuleIndex();
    menu->addEntry(new LambdaMenuItem("Init Module", [self, shown] {
        INorvaController* controller = self->controller_;
        self->withUndo(shown, true, [controller, shown] { controller->initModule(kModuleType, shown); });
    }));
    menu->addSeparator();
    for (const bool withMods : {false, true})
        menu->addEntry(new LambdaMenuItem(withMods ? "Copy (w/mods)" : "Copy", [self, shown, withMods] {
            // The snapshot is taken when the entry is chosen, not when the menu opens. It replaces
            // the previous one in the shared context.
            self->context_->filterClipboard =
                makeClipboardLambda(self->controller_, self->sender_, shown, withMods);
        }));
    auto* paste = new LambdaMenuItem("Paste", [self, shown] {
        // A copy of the function goes into the undo step, so a later Copy can't change what a redo
        // would paste. The whole mod matrix is saved each time, because the function doesn't tell
        // whether it carries modulation.
        auto clipboard = self->context_->filterClipboard;
        if (clipboard)
            self->withUndo(shown, true, [clipboard, shown] { clipboard(shown); });
    });
    paste->setEnabled(context_->filterClipboard && !controller_->isModuleLocked(kModuleType, shown));
    menu->addEntry(paste);
    return menu;
}

// --- Cutoff readout ------------------------------------------------------------------------------

void FilterController::adjustTooltipValueText(std::string& text, vst3::ParamID id)
{
    const vst3::ParamID freq1 = kEnableFilter1 + VellFilter::kParamFreq;
    const vst3::ParamID freq2 = kEnableFilter2 + VellFilter::kParamFreq;
    if (id != freq1 && id != freq2)
        return;
    const NorvaDSPSharedData* shared = controller_->getDSPSharedData();
    if (!shared || !shared->status || shared->status->activeVoices <= 0)
        return;
    const int32_t filter = id == freq1 ? 0 : 1;
    // Scales the modulated value to the pitch range, so 0.5 becomes 0.534375. The key-track offset
    // is added in the same unit before the conversion to hertz.
    double pitch = controller_->getModulatedParamValue(id, false) * kMaxCutoffPitch;
    const vst3::ParamID keyTrack =
        controller_->getParamIDFor(kModuleType, filter, VellFilter::kParamKeyTrack);
    if (normalizedOf(controller_, keyTrack) >= 0.5) {
        if (shared->scopeKeyTrack)
            pitch += shared->scopeKeyTrack->load(std::memory_order_relaxed);
    } else {
        bool modulated = false;
        for (int32_t slot = 0; slot < kNumModSlots && !modulated; ++slot)
            modulated =
                controller_->getModSlotDestinationID(slot) == id && modSlotRouting(shared, slot).main != 0;
        if (!modulated)
            return;
    }
    const double hz =
        filterCutoffReadoutHz(pitch, displayFilter_->tuningReference(), displayFilter_->sampleRate());
    // Rounded to whole hertz, so 439.6 is shown as " (440 Hz)".
    text += " (" + std::to_string(std::lround(hz)) + " Hz)";
}

// --- Pole-zero presets ---------------------------------------------------------------------------

MenuData* FilterController::pzPresetData() const
{
    const auto index = static_cast<size_t>(getModuleIndex());
    const auto& menus = context_->fileMenus.pzFilterMulti;
    return index < menus.size() ? menus[index].get() : nullptr;
}

void FilterController::showPZPresetName()
{
    MenuData* data = pzPresetData();
    if (!pzPresetMenu_ || !data)
        return;
    const std::string path = data->getSelectedPath();
    // Shows the file name without folder and last extension; a name such as "Warm.v2.ext" becomes
    // "Warm.v2".
    pzPresetMenu_->setDisplayText(path.empty() ? "Default" : std::filesystem::path(path).stem().string());
    pzPresetMenu_->invalid();
}

void FilterController::populatePZPresetMenu(COptionMenu* menu, MenuData* data, bool effectPage)
{
    data->populateMenu(menu);
    auto* options = dynamic_cast<VellOptionMenu*>(menu);
    if (effectPage && options)
        options->uncheckAllEntries();
    // Inserted at the front after the files have been added, so the first file moves from position
    // 0 to 2, behind this entry and the separator.
    menu->addEntry(new CMenuItem(kDefaultPZTitle), 0);
    menu->addSeparator(1);
    if (effectPage)
        menu->addSeparator();
    menu->addEntry(new CMenuItem(kSavePZTitle));
}

void FilterController::onOptionMenuPrePopup(COptionMenu* menu)
{
    MenuData* data = pzPresetData();
    if (pzPresetMenu_ && menu == pzPresetMenu_ && data) {
        populatePZPresetMenu(menu, data, false);
        return;
    }
    NorvaModuleSubController::onOptionMenuPrePopup(menu);
}

bool FilterController::onOptionMenuSetPopupResult(COptionMenu* menu, COptionMenu* chosenIn, int32_t index)
{
    MenuData* data = pzPresetData();
    if (!pzPresetMenu_ || menu != pzPresetMenu_ || !data)
        return NorvaModuleSubController::onOptionMenuSetPopupResult(menu, chosenIn, index);
    CMenuItem* item = chosenIn ? chosenIn->getEntry(index) : nullptr;
    const std::string title = item ? item->getTitle() : std::string();
    // The two fixed entries are recognised by title, but only in the top menu, so a file called
    // "Default" inside a submenu is still loaded as a file.
    if (chosenIn == menu && title == kDefaultPZTitle) {
        PZSets defaults{};
        setPZs(undo_, sender_, kModuleType, getModuleIndex(), pzSets_, defaults);
        data->clearSelection(false);
        showPZPresetName();
    } else if (chosenIn == menu && title == kSavePZTitle) {
        // The save dialog may answer after this method has returned, so its callback keeps the
        // controller alive.
        auto self = vst3::IPtr<FilterController>::share(this);
        controller_->runFileSaveSelector("Save Preset as...", "Filter", "PZ Filter Multi", data,
                                         menu->getFrame(),
                                         [self](const std::string& path) { self->savePZPreset(path); });
    } else {
        std::string path;
        if (data->getPathForMenuItem(menu, chosenIn, index, path))
            loadPZPreset(path);
    }
    return false;
}

bool FilterController::readPZPresetFile(const std::string& path, PZSets& sets)
{
    nlohmann::json body;
    if (!readTypedContainerFile(path, kPZMultiFileType, body) || !body.is_object())
        return false;
    const auto list = body.find("PZs");
    // Starts with default sets and reaches the caller only after everything has been read. A file
    // with two sets fills the first two and leaves the last two at their defaults; a file without
    // "PZs" counts as four default sets.
    PZSets loaded{};
    if (list != body.end()) {
        if (!list->is_array())
            return false;  // "PZs" must list the sets
        VellFilterPZData read[VellFilterPZData::kNumSets];
        try {
            readPZDataArray(*list, read);
        } catch (const std::exception&) {
            return false;  // too many sets, or a set that is not one
        }
        std::copy(std::begin(read), std::end(read), loaded.begin());
    }
    sets = loaded;
    return true;
}

void FilterController::writePZPresetFile(INorvaController* controller, const std::string& path,
                                         const PZSets& sets)
{
    nlohmann::json document;
    // A reference into the document, so the sets pushed below land in it directly. Their order is
    // the set index used when reading.
    nlohmann::json& list = document["PZs"] = nlohmann::json::array();
    for (const VellFilterPZData& set : sets)
        list.push_back(set.toJson());
    controller->saveJsonFile(document, path.c_str(), kPZMultiFileType);
}

bool FilterController::loadPZPreset(const std::string& path)
{
    PZSets loaded{};
    if (!readPZPresetFile(path, loaded))
        return false;
    // The sets held now are passed along as the state that undo returns to.
    setPZs(undo_, sender_, kModuleType, getModuleIndex(), pzSets_, loaded);
    if (MenuData* data = pzPresetData())
        data->selectPath(nullptr, path.c_str(), false, false);
    if (pzPresetMenu_) {
        // Takes the name straight from the path, so it appears even when there is no preset list
        // for this filter.
        pzPresetMenu_->setDisplayText(std::filesystem::path(path).stem().string());
        pzPresetMenu_->invalid();
    }
    return true;
}

void FilterController::savePZPreset(const std::string& path)
{
    writePZPresetFile(controller_, path, pzSets_);
    if (MenuData* data = pzPresetData()) {
        // The file is written first, and the list is then refreshed before the path is selected,
        // so that the new preset can be found in it.
        data->invalidate();
        data->refresh(nullptr, false);
        data->selectPath(nullptr, path.c_str(), false, false);
    }
    showPZPresetName();
}
