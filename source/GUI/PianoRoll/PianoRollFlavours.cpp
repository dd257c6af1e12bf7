/*
 * Supplies what sets the clip player's and the arpeggiator's piano rolls apart: the configuration
 * record, the play position read from the DSP's shared data, and the edits that change a whole
 * clip. Both flavours run those edits through the same two helpers, which capture the clip and its
 * state before the change and pass a do and an undo function to performAsOneStep. Lasso calls are
 * handed through the editor to a sibling controller found by name. The clip player's page also
 * resizes its container as the macros show or hide, follows the live region offset and builds the
 * offset marker's menu.
 */
#include "source/GUI/PianoRoll/PianoRollFlavours.h"

#include "sdk/gui/views/CViewContainer.h"
#include "sdk/vst3/parameter.h"
#include "source/Controller/Clips/ClipSelections.h"
#include "source/Controller/Clips/ControllerClips.h"
#include "source/Controller/ControllerContext.h"
#include "source/Controller/NorvaController.h"
#include "source/Core/UndoManager.h"
#include "source/DSP/NorvaDSP.h"
#include "source/GUI/Editor/NorvaEditor.h"
#include "source/GUI/ModulationAssignment.h"
#include "source/GUI/PianoRoll/ClipSnapshot.h"
#include "source/GUI/PianoRoll/ClipTimeSelection.h"
#include "source/GUI/PianoRoll/PianoRollMarkerBar.h"
#include "source/GUI/Views/VellOptionMenu.h"

#include <algorithm>
#include <cmath>

using namespace vgui;

namespace {

// A template because the two flavours pass different bank types; all it needs is clip(i). The
// record keeps plain pointers, so the bank must outlive it.
template <class Bank>
void fillClips(PianoRollConfig& config, Bank& bank)
{
    for (int32_t i = 0; i < PianoRollConfig::kNumClips; ++i)
        config.clips[size_t(i)] = bank.clip(i);
}

// Whether the page's selected-clip parameter names the clip's slot now.
bool isShownSlot(vst3::Parameter* selected, const ControllerClipBase* clip)
{
    // Without the parameter slot 0 counts as shown, the same fallback the current clip uses.
    if (!selected)
        return clip->slotIndex() == 0;
    // Rounding matters because the value has been through a normalized 0..1 range: a plain value
    // of 2.9999 must still mean slot 3, where a bare cast would give 2.
    const double plain = selected->toPlain(selected->getNormalized());
    return int32_t(std::round(plain)) == clip->slotIndex();
}

// The region and its offset as they were just before an edit. Compared with the clip afterwards,
// it tells scrollToRegion which of the three values moved.
struct RegionBefore
{
    double start;
    double end;
    double offset;

    static RegionBefore of(const ControllerClipBase& clip)
    {
        return {clip.regionStartBeats, clip.regionEndBeats, clip.effectiveRegionOffset()};
    }
    void scrollToChanges(ControllerClipBase& clip) const
    {
        // The comparison is exact on purpose: untouched values stay bit for bit the same, so a
        // flag is set just for a value the edit really wrote.
        clip.scrollToRegion(clip.regionStartBeats != start, clip.regionEndBeats != end,
                            clip.effectiveRegionOffset() != offset);
    }
};

// A whole-clip action as one undo step; `endRecording` ends a clip recording first both ways.
void entireClipActionAsOneStep(PianoRollControllerBase& page, INorvaController* controller, UndoManager* undo,
                               vst3::Parameter* selected, ControllerClipBase::EntireClipAction action,
                               bool endRecording)
{
    // The clip is looked up once and captured, so undo and redo act on this clip even if the page
    // shows another slot by then. The step holds plain pointers, which must stay valid as long as
    // the step can run.
    auto* clip = page.getCurrentClip();
    if (!clip)
        return;
    // Taken before the step is performed, since undo restores the clip from this copy.
    const ClipSnapshot snapshot = ClipSnapshot::of(*clip);
    LassoSelection* lasso = page.getLassoSelection();
    auto perform = [controller, clip, lasso, selected, action, endRecording] {
        if (endRecording && controller)
            controller->stopClipRecording();
        // Selections go before the action runs, so none is left pointing at notes or points that
        // the action removes or moves.
        clip_time_selection::clearAll(*clip);
        // Asked when the step runs, not when it is built: a redo may come after the user has
        // switched slots, and then the lasso and the scroll position belong to another clip and
        // must be left alone.
        const bool shown = isShownSlot(selected, clip);
        if (shown && lasso)
            lasso->clear();
        const RegionBefore before = RegionBefore::of(*clip);
        clip->processEntireClipAction(action);
        if (shown)
            before.scrollToChanges(*clip);
    };
    auto undoFn = [controller, clip, selected, snapshot, endRecording] {
        if (endRecording && controller)
            controller->stopClipRecording();
        // Undo takes its own record of the region, because the view has to follow the change from
        // the edited region back to the old one.
        const RegionBefore before = RegionBefore::of(*clip);
        snapshot.restoreInto(*clip);
        if (isShownSlot(selected, clip))
            before.scrollToChanges(*clip);
    };
    performAsOneStep(undo, perform, undoFn);
}

// Lane slots may be null, and a lane without points counts as no automation.
bool clipHasAutomation(const ControllerClipBase& clip)
{
    return std::any_of(clip.lanes.begin(), clip.lanes.end(),
                       [](const auto& lane) { return lane && !lane->empty(); });
}

// Turns the notes by the region offset and sets the offset to zero, so the clip begins where the
// offset stood. Undo takes one of two ways, depending on whether the clip has automation when the
// step is made.
template <class Bank>
void wrapClipAsOneStep(PianoRollControllerBase& page, INorvaController* controller, UndoManager* undo,
                       Bank* bank, bool endRecording)
{
    auto* clip = page.getCurrentClip();
    if (!clip)
        return;
    const double off = clip->effectiveRegionOffset();
    // Remembered so that undo can also bring back the bank's modified state: a bank that was
    // unmodified before the wrap reads as unmodified again after undo.
    const bool bankModified = bank && bank->isModified();
    auto restoreBank = [bank, bankModified] {
        // The path is handed back unchanged; the call is made for its second argument, the
        // modified flag.
        if (bank && bank->isModified() != bankModified)
            bank->setFilePath(bank->filePath(), bankModified);
    };
    auto perform = [controller, clip, off, endRecording] {
        if (endRecording && controller)
            controller->stopClipRecording();
        clip->wrapNotesInRegion(off);
        clip->setRegionOffset(0.0, false, true);
    };
    std::function<void()> undoFn;
    // Without automation the wrap can be undone by wrapping further, which needs no copy of the
    // clip.
    if (!clipHasAutomation(*clip)) {
        undoFn = [controller, clip, off, endRecording, restoreBank] {
            if (endRecording && controller)
                controller->stopClipRecording();
            // Completes the full turn. With a region of 16 beats and an offset of 4, the edit
            // wrapped by 4 and this wraps by 12, together 16, so the notes are back where they
            // began. The offset is then set to 4 again.
            clip->wrapNotesInRegion(clip->regionLength() - off);
            clip->setRegionOffset(off, false, true);
            restoreBank();
        };
    } else {
        // With automation the clip is copied before the edit and undo restores the copy, since
        // wrapping the notes again would not bring the lanes back.
        const ClipSnapshot snapshot = ClipSnapshot::of(*clip);
        undoFn = [controller, clip, snapshot, endRecording, restoreBank] {
            if (endRecording && controller)
                controller->stopClipRecording();
            snapshot.restoreInto(*clip);
            restoreBank();
        };
    }
    performAsOneStep(undo, perform, undoFn);
}

using LassoCall = void (IPianoRollController::*)(double, double, double, double);

// Hands a lasso to the sibling page of that name (the note grid's or the lanes' controller)
// when the editor has one of the class wanted.
void forwardLasso(IController* parent, const IPianoRollController* self, const char* name, LassoCall call,
                  double x, double width, double y, double height)
{
    // A parent that is not the editor, or a sibling of another class, ends in a null page, and the
    // lasso is dropped silently.
    auto* editor = dynamic_cast<NorvaEditor*>(parent);
    auto* page =
        editor ? dynamic_cast<IPianoRollController*>(editor->findOrMakeSubController(name)) : nullptr;
    // The sibling may be the caller itself, as it inherits the same forwarding method. Without
    // this test that method would call itself without end.
    if (page && page != self)
        (page->*call)(x, width, y, height);
}

}  // namespace

// --- Clip player -----------------------------------------------------------------------------

PianoRollConfig ClipPlayerPianoRollControllerBase::clipPlayerConfig(INorvaController* controller)
{
    PianoRollConfig config;
    // With another kind of controller the clip pointers stay null, so users of the record must
    // allow for missing clips.
    if (auto* norva = dynamic_cast<NorvaController*>(controller))
        fillClips(config, norva->midiClipBank());
    if (controller)
        config.rowFlags = controller->getControllerContext().clipRowFlags.data();
    config.minRow = 0;
    config.maxRow = 127;
    // The ids stand in the order of ParamRole, not in numeric order: 408000000 lands on
    // kSelectedClip, 408000028 on kShowMacroAutomation and 408000015 on kRecord. A new role needs
    // its id at the matching place here and in arpConfig.
    config.paramIds = {408000000, 408000005, 408000006, 408000007, 408000008, 408000009, 408000010,
                       408000011, 408000012, 408000013, 408000014, 408000028, 408000015};
    return config;
}

double ClipPlayerPianoRollControllerBase::getPlayPosition()
{
    const NorvaDSPSharedData* shared = controller_ ? controller_->getDSPSharedData() : nullptr;
    // -1 stands for no position, which keeps it apart from a clip playing at beat 0.
    if (!shared || !shared->clipSlotPositions)
        return -1.0;
    // Relaxed order is enough, as this one value is read by itself and no other data is reached
    // through it.
    return shared->clipSlotPositions[getCurrentSlot()].load(std::memory_order_relaxed);
}

bool ClipPlayerPianoRollControllerBase::isMacroAutomationShown()
{
    // A missing parameter reads as 0 and so counts as not shown.
    return roleValue(PianoRollConfig::kShowMacroAutomation) == 1.0;
}

// The destructor is pure virtual but still needs this body, because the destructors of derived
// classes call it.
ClipPlayerPianoRollControllerBase::~ClipPlayerPianoRollControllerBase() = default;

void ClipPlayerPianoRollControllerBase::processEntireClipAction(ControllerClipBase::EntireClipAction action)
{
    entireClipActionAsOneStep(*this, controller_, undo_, roleParameter(PianoRollConfig::kSelectedClip),
                              action, stepsEndRecording());
}

void ClipPlayerPianoRollControllerBase::lassoNoteGrid(double x, double width, double y, double height)
{
    forwardLasso(getParentController(), this, "ClipPlayerNoteGridController",
                 &IPianoRollController::lassoNoteGrid, x, width, y, height);
}

void ClipPlayerPianoRollControllerBase::lassoLanes(double x, double width, double y, double height)
{
    forwardLasso(getParentController(), this, "ClipPlayerAutomationLaneController",
                 &IPianoRollController::lassoLanes, x, width, y, height);
}

// The page controller is the most derived class, so it must initialise the virtual base itself.
// The record comes from a static function because the virtual getPianoRollConfig cannot be used
// before the base exists.
ClipPlayerPianoRollController::ClipPlayerPianoRollController(IController* parent,
                                                             INorvaController* controller,
                                                             const UIDescription* description,
                                                             IRunLoopService* runLoop)
    : PianoRollControllerBase(parent, controller, description, runLoop, clipPlayerConfig(controller))
{
    // This id is not among the record's roles, so the page asks for its changes itself;
    // onParameterChanged resizes the container on them.
    listenForParamChanges(nullptr, kShowMacrosId, true);
}

void ClipPlayerPianoRollController::wrapClip()
{
    auto* norva = norvaController();
    wrapClipAsOneStep(*this, controller_, undo_, norva ? &norva->midiClipBank() : nullptr,
                      stepsEndRecording());
}

CView* ClipPlayerPianoRollController::verifyView(CView* view, const UIAttributes& attributes,
                                                 const UIDescription* description)
{
    const auto* name = attributes.getAttributeValue("custom-view-name");
    // Just the first matching container is taken. The view still goes on to the base class, which
    // may have its own use for it.
    if (name && *name == "ClipPlayerMacroContainer" && view->asViewContainer() && !macroContainer_)
        registerView(view, macroContainer_);
    return PianoRollController::verifyView(view, attributes, description);
}

void ClipPlayerPianoRollController::viewAttached(CView* view)
{
    if (view == container_) {
        containerHeight_ = view->getHeight();
        macroContainerHeight_ = 0.0;
        // The macro container counts only when it sits beside the page's container under the same
        // parent. Otherwise its height stays 0, which switches the resizing off.
        if (macroContainer_ && macroContainer_->getParentView() == container_->getParentView() &&
            macroContainer_->getHeight() > 0.0)
            macroContainerHeight_ = macroContainer_->getHeight();
        // Applies the current state at once, as no change message comes for a value that was set
        // before the view was attached.
        if (auto* parameter = controller_ ? controller_->getParameterObject(kShowMacrosId) : nullptr)
            onParameterChanged(int32_t(kShowMacrosId), parameter->getNormalized(), parameter);
    }
    PianoRollController::viewAttached(view);
}

void ClipPlayerPianoRollController::onViewWillDelete(CView* view)
{
    // Clearing the heights makes the test in onParameterChanged fail, so a late parameter change
    // cannot resize a container that is going away.
    if (view == container_) {
        containerHeight_ = 0.0;
        macroContainerHeight_ = 0.0;
    }
    PianoRollController::onViewWillDelete(view);
}

void ClipPlayerPianoRollController::onParameterChanged(int32_t tag, double normalized,
                                                       vst3::Parameter* parameter)
{
    if (tag == int32_t(kShowMacrosId) && container_ && containerHeight_ > 0.0 &&
        macroContainerHeight_ > 0.0) {
        // The bottom edge stays and the top moves. With heights of 400 and 90 the container is 400
        // high while the macros show and 400 + 90 - 2 = 488 when they are hidden; with its bottom
        // at 600, the top goes from 200 to 112. Working from the stored heights keeps repeated
        // changes from adding up.
        CRect size = container_->getViewSize();
        const double height =
            normalized != 0.0 ? containerHeight_ : containerHeight_ + macroContainerHeight_ - 2.0;
        size.top = size.bottom - height;
        container_->setViewSize(size);
        container_->setMouseableArea(size);
    }
    PianoRollController::onParameterChanged(tag, normalized, parameter);
}

void ClipPlayerPianoRollController::animate()
{
    PianoRollController::animate();
    auto* bar = getMarkerBar();
    const NorvaDSPSharedData* shared = controller_ ? controller_->getDSPSharedData() : nullptr;
    if (!bar || !shared || !shared->clipLiveRegionOffsets)
        return;
    const double live = shared->clipLiveRegionOffsets[getCurrentSlot()].load(std::memory_order_relaxed);
    // The marker rectangles are worked out again only when the offset has moved, since this runs
    // on each animation tick.
    if (live != bar->modulatedOffset) {
        bar->modulatedOffset = live;
        bar->updateMarkerRects();
    }
}

COptionMenu* ClipPlayerPianoRollController::createContextMenu(CView* view, const CPoint& where,
                                                              const CButtonState& buttons)
{
    auto* bar = getMarkerBar();
    if (!bar || view != bar)
        return PianoRollController::createContextMenu(view, where, buttons);
    auto* clip = getCurrentClip();
    // On the marker bar, the menu exists just for the offset marker and never during a recording.
    if (!clip || !bar->offsetRect.pointInside(where) || isRecording())
        return nullptr;
    const int32_t slot = clip->slotIndex();
    const int32_t oldTag = bar->getTag();
    // The bar borrows the id of this slot's parameter while the base builds the menu, so the
    // entries act on that slot: slot 3 gives 111000012 + 3000 = 111003012. The old tag returns
    // right after the call.
    bar->setTag(slot >= 0 && slot < PianoRollConfig::kNumClips ? 111000012 + slot * 1000 : -1);
    COptionMenu* menu = NorvaSubController::createContextMenu(view, where, buttons);
    bar->setTag(oldTag);
    if (!menu)
        menu = new VellOptionMenu(1024);
    // Runs from the end because removing an entry shifts the ones after it.
    for (int32_t i = menu->getNbEntries() - 1; i >= 0; --i)
        if (auto* item = menu->getEntry(i); item && item->getTitle() == "Reset Control")
            menu->removeEntry(i);
    if (auto* quantize = controller_ ? controller_->getParameterObject(kOffsetQuantizeId) : nullptr) {
        auto sub = makeOwned<VellOptionMenu>(1024);
        const int32_t steps = quantize->getInfo().stepCount;
        const int32_t current = int32_t(quantize->toPlain(quantize->getNormalized()));
        INorvaController* controller = controller_;
        // stepCount is the number of steps between values, so the loop includes it: 3 steps give 4
        // entries.
        for (int32_t i = 0; i <= steps; ++i) {
            const std::string title =
                getParamStringByValueUtf8(kOffsetQuantizeId, quantize->toNormalized(i), getEditController());
            // The entry looks the parameter up again when chosen, and wraps the change in
            // beginEdit and endEdit so that the host sees one complete gesture.
            auto* item = new LambdaMenuItem(title, [controller, i] {
                auto* parameter = controller->getParameterObject(kOffsetQuantizeId);
                if (!parameter)
                    return;
                const double value = parameter->toNormalized(i);
                controller->beginEdit(kOffsetQuantizeId);
                controller->setParamNormalized(kOffsetQuantizeId, value);
                controller->performEdit(kOffsetQuantizeId, value);
                controller->endEdit(kOffsetQuantizeId);
            });
            item->setChecked(i == current);
            sub->addEntry(item);
        }
        menu->addEntry(new CMenuItem("Quantize", sub), 1);
        menu->addSeparator();
    }
    // Offered only for an offset strictly inside the region. In a region of 16 beats an offset of
    // 4 qualifies; 0 has nothing to turn, and 16 would be a whole turn.
    if (clip->regionOffsetBeats > 0.0 && clip->regionOffsetBeats < clip->regionLength())
        menu->addEntry(new LambdaMenuItem("Wrap Clip to Begin Here", [this] { wrapClip(); }), 1);
    return menu;
}

// --- Arpeggiator -----------------------------------------------------------------------------

PianoRollConfig ArpPianoRollControllerBase::arpConfig(INorvaController* controller)
{
    PianoRollConfig config;
    if (auto* norva = dynamic_cast<NorvaController*>(controller))
        fillClips(config, norva->arpClipBank());
    if (controller)
        config.rowFlags = controller->getControllerContext().arpRowFlags.data();
    // Fifty rows, of which the lowest two, -26 and -25, are the ones the arpeggiator's keyboard
    // labels Strum and Accent.
    config.minRow = -26;
    config.maxRow = 23;
    // Same role order as the clip player's. The three -1 entries are kNoParam: the arpeggiator has
    // no note preview, macro automation or record parameter, and roleValue gives 0 for them.
    config.paramIds = {112000015, 400000002, 400000003, 400000004, 400000005, 400000006, 400000007,
                       -1,        400000015, 400000008, 400000009, -1,        -1};
    return config;
}

double ArpPianoRollControllerBase::getPlayPosition()
{
    const NorvaDSPSharedData* shared = controller_ ? controller_->getDSPSharedData() : nullptr;
    // There is one position for the whole arpeggiator, not one for each slot, so the selected
    // pattern plays no part here.
    return shared && shared->arpPatternPosition ? shared->arpPatternPosition->load(std::memory_order_relaxed)
                                                : -1.0;
}

ArpPianoRollControllerBase::~ArpPianoRollControllerBase() = default;

void ArpPianoRollControllerBase::processEntireClipAction(ControllerClipBase::EntireClipAction action)
{
    // stepsEndRecording keeps its base value of false here, so these steps leave a running clip
    // recording alone.
    entireClipActionAsOneStep(*this, controller_, undo_, roleParameter(PianoRollConfig::kSelectedClip),
                              action, stepsEndRecording());
}

void ArpPianoRollControllerBase::lassoNoteGrid(double x, double width, double y, double height)
{
    forwardLasso(getParentController(), this, "ArpNoteGridController", &IPianoRollController::lassoNoteGrid,
                 x, width, y, height);
}

void ArpPianoRollControllerBase::lassoLanes(double x, double width, double y, double height)
{
    forwardLasso(getParentController(), this, "ArpAutomationLaneController",
                 &IPianoRollController::lassoLanes, x, width, y, height);
}

ArpPianoRollController::ArpPianoRollController(IController* parent, INorvaController* controller,
                                               const UIDescription* description, IRunLoopService* runLoop)
    : PianoRollControllerBase(parent, controller, description, runLoop, arpConfig(controller))
{
    // One parameter for each slot, spaced by 1000: 113000000 for slot 0 up to 113011000 for slot
    // 11.
    for (int32_t slot = 0; slot < PianoRollConfig::kNumClips; ++slot)
        listenForParamChanges(nullptr, uint32_t(113000000 + slot * 1000), true);
}

void ArpPianoRollController::wrapClip()
{
    auto* norva = norvaController();
    wrapClipAsOneStep(*this, controller_, undo_, norva ? &norva->arpClipBank() : nullptr,
                      stepsEndRecording());
}
