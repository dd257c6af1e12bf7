// The whole-oscillator moves of the page, each one undo step: copy and paste through the module
// clipboard (with the routings aimed at the oscillator when asked), "Init Module", the noise's
// "Copy to", and header drags that swap or copy two oscillators; and the drags of files over the
// oscillator container.
#include "source/GUI/Pages/PageParams.h"
#include "source/GUI/Osc/OscController.h"

#include "sdk/gui/dnd/CDropSource.h"
#include "sdk/gui/draw/CDrawContext.h"
#include "sdk/gui/events/Events.h"
#include "sdk/gui/frame/CFrame.h"
#include "sdk/gui/uidesc/UIDescription.h"
#include "source/Controller/ControllerContext.h"
#include "source/Core/Messages/DSPMessageSender.h"
#include "source/Core/UndoManager.h"
#include "source/DSP/Modulation/LFOCurveData.h"
#include "source/DSP/Modulation/ModMatrix.h"
#include "source/DSP/NorvaDSP.h"
#include "source/GUI/ModulationAssignment.h"
#include "source/GUI/Osc/OscSlots.h"
#include "source/GUI/Osc/OscTypeController.h"
#include "source/GUI/Osc/UnisonOverview.h"
#include "source/GUI/Views/EditorUtilities.h"
#include "source/GUI/Views/VellControl.h"
#include "source/GUI/Views/VellControlBase.h"
#include "source/Modules/Wavetable/WavetableFileKind.h"
#include "source/Parameters/Definitions/UITemplateParams.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

using namespace vgui;

namespace {

using osc_slots::kNoiseIndex;
using osc_slots::kOscillatorModule;
using osc_slots::kSubIndex;

// The module type names whose destinations belong to an oscillator.
bool isOscillatorModuleType(const char* type)
{
    // The limit stops the read at 128 characters, so a type name needs no terminator within them.
    // The terminator takes part in the comparison, so the match is exact: "WTOsc" matches,
    // "WTOsc2" does not.
    for (const char* name : {"Oscillator", "WTOsc", "MultiSampleOsc", "SampleOsc", "GranularOsc",
                             "SpectralOsc", "NoiseOsc", "SubOsc"})
        if (std::strncmp(type, name, 128) == 0)
            return true;
    return false;
}

// The mod slots whose destination is a parameter of oscillator `osc`.
std::vector<int32_t> slotsAimedAt(const NorvaDSPSharedData* shared, int32_t osc)
{
    std::vector<int32_t> slots;
    // Without shared data or a matrix the list is empty. makeClipboardLambda relies on this: it
    // dereferences the shared data only inside its loop over this list, so a null pointer is never
    // reached there.
    if (!shared || !shared->modMatrix)
        return slots;
    const auto& records = shared->modMatrix->destinationList();
    for (int32_t slot = 0; slot < NorvaSubController::kNumModSlots; ++slot) {
        // The position indexes the destination list. A negative one, or one at or past the end of
        // the list, names no record, and the slot is passed over.
        const int32_t position = shared->modMatrix->slotDestinationPosition(slot);
        if (position < 0 || static_cast<size_t>(position) >= records.size())
            continue;
        const auto& record = records[static_cast<size_t>(position)];
        // The instance number alone is not enough, since another module type can have an instance
        // with the same number. Both the instance and the type must match.
        if (record.moduleInstance == osc && isOscillatorModuleType(record.moduleType))
            slots.push_back(slot);
    }
    return slots;
}

std::vector<int32_t> allSlots()
{
    std::vector<int32_t> slots(NorvaSubController::kNumModSlots);
    for (int32_t slot = 0; slot < NorvaSubController::kNumModSlots; ++slot)
        slots[static_cast<size_t>(slot)] = slot;
    return slots;
}

// The id of an editor parameter of a module template by its name, or kNoParamID.
vst3::ParamID templateParamId(const char* templateName, const char* paramName, int32_t instance)
{
    // The template is found by name first, then the parameter within it, and the instance picks
    // the oscillator. Unknown names fall through to kNoParamID, so callers test the id through
    // getParameterObject before they write to it.
    const char* const* names = uiTemplateNames();
    for (int32_t t = 0; t < kNumUITemplates; ++t) {
        if (std::strcmp(names[t], templateName) != 0)
            continue;
        const UITemplateParams* params = getUITemplateParams(t);
        for (int32_t index = 0; params && index < params->paramCount(); ++index)
            if (const char* name = params->paramName(index); name && std::strcmp(name, paramName) == 0)
                return params->paramIDOfIndex(index, instance);
    }
    return kNoParamID;
}

using page_params::normalizedOf;

// One routing copied with its oscillator.
struct ModulationRecord
{
    int32_t source = 0;
    int32_t aux = 0;
    // The destination is kept as type name and parameter index, not as a parameter id, because an
    // id belongs to one oscillator. The paste builds the id again for the oscillator it lands on.
    std::string destinationType;
    int32_t paramIndex = 0;
    std::array<double, kNumModSlotParams> values{};
    // Null where the slot has no curve data of its own to carry. The data is shared and const, so
    // copying the clipboard function copies pointers and not curves.
    std::array<std::shared_ptr<const LFOCurveData>, 2> curves;
};

}  // namespace

// --- Whole oscillators ---------------------------------------------------------------------------

void OscController::withUndo(int32_t index, bool withModMatrix, std::function<void()> action)
{
    // The undo lambda holds these two pointers and plain values instead of the page, so a recorded
    // step can run after the page is gone. The controller and the sender must outlive the undo
    // history.
    INorvaController* controller = controller_;
    const DSPMessageSender* sender = sender_;
    const vst3::ParamID typeId = controller->getParamIDFor(kOscillatorModule, index, kParamType);
    const vst3::ParamID unisonId = controller->getParamIDFor(kOscillatorModule, index, kParamUnison);
    // Type, unison, snapshot and matrix restore are all taken before the action runs. Taken later,
    // they would describe the edited oscillator and undo would change nothing.
    const double type = normalizedOf(controller, typeId);
    const double unison = normalizedOf(controller, unisonId);
    std::vector<uint8_t> snapshot =
        sender ? sender->sendAddToJsonAsCbor(kOscillatorModule, index, false) : std::vector<uint8_t>();
    if (snapshot.empty()) {
        // Nothing to restore from: the edit is made but not recorded.
        action();
        return;
    }
    // The empty lambda stands in when the matrix is not wanted, because calling an std::function
    // that holds nothing throws.
    std::function<void()> matrix = withModMatrix ? makeModMatrixRestoreLambda(controller, sender, allSlots())
                                                 : std::function<void()>([] {});
    performAsOneStep(
        undo_, action,
        [controller, sender, index, typeId, unisonId, type, unison, snapshot = std::move(snapshot), matrix] {
            // Undo puts back the type and the unison first, then loads the snapshot over them,
            // then restores the matrix. The sender needs no null check here: a non-empty snapshot
            // can only have come from a sender.
            if (controller->getParameterObject(typeId))
                controller->setParamAndPerformEdit(typeId, type);
            if (controller->getParameterObject(unisonId))
                controller->setParamAndPerformEdit(unisonId, unison);
            sender->sendLoadJsonFromCbor(kOscillatorModule, index, "json", snapshot, false);
            matrix();
        });
}

std::function<void(int32_t)> OscController::makeClipboardLambda(INorvaController* controller,
                                                                const DSPMessageSender* sender,
                                                                int32_t source, bool withMods)
{
    // The paste is a list of steps that run in the order they are pushed: type and unison, the
    // oscillator's data, display settings, then the clearing of old routings and the copied ones.
    // All source values are read now, so later edits to the source do not change what is pasted.
    std::vector<std::function<void(int32_t)>> steps;
    const double type =
        normalizedOf(controller, controller->getParamIDFor(kOscillatorModule, source, kParamType));
    const double unison =
        normalizedOf(controller, controller->getParamIDFor(kOscillatorModule, source, kParamUnison));
    // Shared, because the returned function is copied into the clipboard, the paste and the undo
    // step, and each copy would otherwise duplicate the bytes. Without a sender it is empty and
    // the paste skips the load.
    auto json = std::make_shared<const std::vector<uint8_t>>(
        sender ? sender->sendAddToJsonAsCbor(kOscillatorModule, source, true) : std::vector<uint8_t>());
    steps.push_back([controller, sender, type, unison, json](int32_t d) {
        // Both are written through parameter edits before the data is loaded, the same order
        // withUndo uses when it restores an oscillator.
        for (const auto& [index, value] : {std::pair{kParamType, type}, std::pair{kParamUnison, unison}}) {
            const vst3::ParamID id = controller->getParamIDFor(kOscillatorModule, d, index);
            if (controller->getParameterObject(id))
                controller->setParamAndPerformEdit(id, value);
        }
        if (sender && !json->empty())
            sender->sendLoadJsonFromCbor(kOscillatorModule, d, "json", *json, false);
    });

    // The display settings of the source's type.
    vst3::Parameter* typeParam =
        controller->getParameterObject(controller->getParamIDFor(kOscillatorModule, source, kParamType));
    // Adding 0.5 before the cast rounds to the nearest whole type: 2.9999 becomes 3.4999 and then
    // 3, where a plain cast would give 2. Without a type parameter the value is -1, which selects
    // no settings.
    const auto plainType = typeParam ? static_cast<int32_t>(typeParam->toPlain(type) + 0.5) : -1;
    std::vector<std::pair<const char*, const char*>> settings;
    // The range test depends on granular lying between sample and spectral in the type numbering.
    // A type added between them would get these two settings as well.
    if (plainType >= kOsc_Sample && plainType <= kOsc_Spectral) {
        settings = {{"Osc", "kUIParamShowMarkerAnimations"}, {"Osc", "kUIParamZoomToStartEnd"}};
        if (plainType == kOsc_Granular)
            settings.emplace_back("GranularOsc", "kUIParamDisplayXYInput");
        if (plainType == kOsc_Spectral)
            settings.emplace_back("SpectralOsc", "kUIParamShowWaveformDisplay");
    } else if (plainType == kOsc_MultiSample) {
        settings = {{"MultiSampleOsc", "kUIParamMultiSampleOverviewMouseTag"}};
    } else if (plainType == kOsc_WT) {
        settings = {{"WTOsc", "kUIParamWTOverviewMouseTag"}};
    }
    for (const auto& [page, name] : settings) {
        const double value = normalizedOf(controller, templateParamId(page, name, source));
        steps.push_back([controller, page = page, name = name, value](int32_t d) {
            const vst3::ParamID id = templateParamId(page, name, d);
            if (controller->getParameterObject(id))
                controller->setParamNormalized(id, value);
        });
    }

    if (withMods) {
        // Runs before the routing steps, so the pasted routings replace those of the destination
        // and do not add to them. The slots are looked up at paste time. Pasting an oscillator
        // onto itself still works, since its routings were recorded when it was copied.
        steps.push_back([controller, sender](int32_t d) {
            for (int32_t slot : slotsAimedAt(controller->getDSPSharedData(), d))
                resetModSlotParams(sender, controller, slot);
        });
        const NorvaDSPSharedData* shared = controller->getDSPSharedData();
        for (int32_t slot : slotsAimedAt(shared, source)) {
            ModulationRecord record;
            const ModSlotRouting routing = modSlotRouting(shared, slot);
            record.source = routing.main;
            record.aux = routing.aux;
            const auto& destination =
                shared->modMatrix->destinationList()[static_cast<size_t>(routing.destination)];
            record.destinationType.assign(destination.moduleType, strnlen(destination.moduleType, 128));
            record.paramIndex = destination.paramIndex;
            for (int32_t k = 0; k < kNumModSlotParams; ++k)
                record.values[static_cast<size_t>(k)] = normalizedOf(controller, modSlotParamID(slot, k));
            for (size_t curve = 0; curve < 2; ++curve) {
                const int32_t flag = curve == 0 ? kModSlotMainCurveData : kModSlotAuxCurveData;
                // The curve is copied by value, and only when the slot's flag parameter says it is
                // in use. Later edits to the source's curve therefore leave the clipboard alone.
                const LFOCurveData* data = shared->modSlotCurves[static_cast<size_t>(slot)][curve];
                if (data && record.values[static_cast<size_t>(flag)] != 0.0)
                    record.curves[curve] = std::make_shared<const LFOCurveData>(*data);
            }
            steps.push_back([controller, sender, record](int32_t d) {
                // Each routing looks for its own free slot when it is pasted. With none left, this
                // routing is dropped and the oscillator itself still stays pasted.
                const int32_t free = controller->findFreeModSlot();
                if (free < 0 || !sender)
                    return;
                const vst3::ParamID target =
                    controller->getParamIDFor(record.destinationType.c_str(), d, record.paramIndex);
                // The matrix message takes a position in this list and not a parameter id, hence
                // the search and the distance from the start. A destination that is not listed
                // ends the step before any slot parameter is written, so the free slot stays
                // untouched.
                const auto& destinations = controller->getModDestinationIDs();
                const auto found = std::find(destinations.begin(), destinations.end(), target);
                if (target == kNoParamID || found == destinations.end())
                    return;
                for (int32_t k = 0; k < kNumModSlotParams; ++k) {
                    const vst3::ParamID id = modSlotParamID(free, k);
                    if (controller->getParameterObject(id))
                        controller->setParamAndPerformEdit(id, record.values[static_cast<size_t>(k)]);
                }
                sender->sendModMatrixAssign(free, record.source, record.aux,
                                            static_cast<int32_t>(found - destinations.begin()));
                for (size_t curve = 0; curve < 2; ++curve)
                    if (record.curves[curve])
                        sender->sendCurveEditData(
                            "ModSlot", free, static_cast<int32_t>(curve),
                            std::as_bytes(std::span<const LFOCurveData, 1>(record.curves[curve].get(), 1)));
            });
        }
    }
    return [steps = std::move(steps)](int32_t destination) {
        for (const auto& step : steps)
            step(destination);
    };
}

void OscController::setClipboardLambda(bool withMods)
{
    // Replaces the clipboard shared through the context, which lets another oscillator's page
    // paste it.
    context_->oscClipboard = makeClipboardLambda(controller_, sender_, getModuleIndex(), withMods);
}

void OscController::paste()
{
    const int32_t index = getModuleIndex();
    // The index test turns away the noise and sub oscillators, which come after the main ones. A
    // locked oscillator refuses the paste too.
    if (!context_->oscClipboard || index >= ControllerContext::kNumMainOscillators ||
        controller_->isModuleLocked(kOscillatorModule, index))
        return;
    // The copy goes into the undo step. After a paste of A and a copy of B, redoing the paste
    // still gives A.
    auto clipboard = context_->oscClipboard;
    // The matrix is always recorded, because the clipboard function does not tell whether it
    // carries routings.
    withUndo(index, true, [clipboard, index] { clipboard(index); });
}

void OscController::initModule()
{
    INorvaController* controller = controller_;
    const int32_t index = getModuleIndex();
    withUndo(index, true, [controller, index] { controller->initModule(kOscillatorModule, index); });
}

void OscController::copyNoiseTo(int32_t destination)
{
    const DSPMessageSender* sender = sender_;
    // Works only from the noise oscillator's page and only onto a main oscillator. Undo is taken
    // on the destination, the one that is overwritten.
    if (getModuleIndex() != kNoiseIndex || destination < 0 ||
        destination >= ControllerContext::kNumMainOscillators)
        return;
    withUndo(destination, false, [sender, destination] {
        if (sender)
            sender->sendCopyOsc(kNoiseIndex, destination, false);
    });
}

int32_t OscController::oscIndexOfDragSource(int32_t source)
{
    // Turns the drag source number carried by a header drag into an oscillator index: 49 to 51
    // give 0 to 2, 20 gives the noise and 52 the sub. Other drags give -1, which the handlers
    // below refuse.
    switch (source) {
    case 49:
    case 50:
    case 51:
        return source - 49;
    case 20:
        return kNoiseIndex;
    case 52:
        return kSubIndex;
    default:
        return -1;
    }
}

int32_t OscController::dragSourceOfOsc(int32_t index)
{
    // The inverse of oscIndexOfDragSource, ordered by oscillator index: index 1 gives 50, and 50
    // gives 1 again. Change both together, or a dragged header arrives as another oscillator.
    static constexpr int32_t kSources[] = {49, 50, 51, 20, 52};
    return index >= 0 && index < 5 ? kSources[index] : -1;
}

// --- Drags ---------------------------------------------------------------------------------------

DragOperation OscController::onDragEnter(CView* view, DragEventData data)
{
    // Only a file the current type can load wakes the page. The overlay is hidden for the length
    // of the drag, and onDragLeave or onDrop sets it again from the enable state.
    if (view && view == oscContainer_) {
        const std::string path = getDropFilePath(data.drag, 0);
        if (!path.empty() && fileHasContentExtension(getOscType(), path)) {
            if (OscTypeController* page = getTypePage(getOscType()))
                page->onFileDragEnter(data.drag);
            if (disabledOverlay_)
                disabledOverlay_->setVisible(false);
        }
    }
    return onDragMove(view, data);
}

DragOperation OscController::onDragMove(CView* view, DragEventData data)
{
    auto* control = dynamic_cast<CControl*>(view);
    if (control && control->getTag() == kParamEnable) {
        // The answer here mirrors the test in onDrop: a main oscillator other than this one is
        // accepted, while noise, sub and foreign drags are refused. Alt shows a copy, otherwise a
        // move, which the drop carries out as a swap.
        const int32_t k = oscIndexOfDragSource(getDraggedModSource(data.drag));
        if (k >= 0 && k < ControllerContext::kNumMainOscillators && k != getModuleIndex())
            return data.modifiers.has(ModifierKey::Alt) ? DragOperation::Copy : DragOperation::Move;
        return DragOperation::None;
    }
    if (view == oscContainer_)
        return DragOperation::None;
    return NorvaModuleSubController::onDragMove(view, data);
}

void OscController::onDragLeave(CView* view, DragEventData data)
{
    if (view && view == oscContainer_) {
        if (OscTypeController* page = getTypePage(getOscType()))
            page->onFileDragLeave();
        applyEnableToOverlay();
    }
    NorvaModuleSubController::onDragLeave(view, data);
}

bool OscController::onDrop(CView* view, DragEventData data)
{
    if (view && view == oscContainer_) {
        // The container's drop only tidies the overlay here. Loading the file is left to the
        // wrapped drop target, so the result is false.
        applyEnableToOverlay();
        return false;
    }
    auto* control = dynamic_cast<CControl*>(view);
    const int32_t self = getModuleIndex();
    const int32_t k = oscIndexOfDragSource(getDraggedModSource(data.drag));
    if (control && control->getTag() == kParamEnable && k >= 0 &&
        k < ControllerContext::kNumMainOscillators && self < ControllerContext::kNumMainOscillators) {
        if (k == self)
            return false;
        if (data.modifiers.has(ModifierKey::Alt)) {
            // Shift counts only together with Alt and brings the routings along. The same flag
            // decides whether undo covers the matrix, as a copy without routings leaves the mod
            // slots alone.
            const bool withMods = data.modifiers.has(ModifierKey::Shift);
            auto copy = makeClipboardLambda(controller_, sender_, k, withMods);
            withUndo(self, withMods, [copy, self] { copy(self); });
        } else {
            INorvaController* controller = controller_;
            // Swapping the same pair twice gives the first arrangement back, so one lambda serves
            // as both action and undo and no snapshot is needed.
            auto swap = [controller, k, self] { controller->swapModules(k, self); };
            performAsOneStep(undo_, swap, swap);
        }
        return true;
    }
    return NorvaModuleSubController::onDrop(view, data);
}

SharedPointer<CBitmap> OscController::headerImage(CView* view)
{
    const int32_t index = getModuleIndex();
    const char* name = index < ControllerContext::kNumMainOscillators ? "panel_osc_headers"
                       : index == kNoiseIndex                         ? "panel_osc_noise"
                                                                      : "panel_osc_sub";
    CBitmap* bitmap = getDescription() ? getDescription()->getBitmap(name) : nullptr;
    if (!bitmap)
        return nullptr;
    double zoom = 1.;
    uint32_t size = 0;
    // The zoom is reset to 1 after a failed read, a wrong size or a value that is not positive.
    // Writing the test as !(zoom > 0.) also catches NaN, which zoom <= 0. would let through.
    if (CFrame* frame = view->getFrame();
        !frame || !frame->getAttribute(kVellZoomFactorAttribute, sizeof(zoom), &zoom, size) ||
        size != sizeof(zoom) || !(zoom > 0.))
        zoom = 1.;
    const CRect rect(0., 0., view->getWidth(), view->getHeight());
    // The main headers share one bitmap, laid side by side kHeaderOffset apart: oscillator 2 is
    // drawn from twice that offset. Noise and sub have bitmaps of their own and start at 0.
    const double offset = index < ControllerContext::kNumMainOscillators ? kHeaderOffset * index : 0.;
    // The target is sized in zoomed pixels while the drawing stays in view units under a scale. A
    // view 100 wide at zoom 1.5 gives an image 150 wide.
    return renderBitmapOffscreen(
        CPoint(rect.getWidth() * zoom, rect.getHeight() * zoom), 1., [&](CDrawContext& context) {
            CDrawContext::Transform scale(context, CGraphicsTransform().scale(zoom, zoom));
            bitmap->draw(&context, rect, CPoint(offset, 0.), 1.f);
        });
}

void OscController::viewOnEvent(CView* view, Event& event)
{
    if (!view)
        return;
    auto* control = dynamic_cast<CControl*>(view);
    if (event.type == EventType::MouseExit && control &&
        (control->getTag() == kParamUnison || control->getTag() == kParamDetune ||
         control->getTag() == kParamDetuneWid) &&
        unisonOverview_) {
        // Unregistering and erasing from eventViews_ go together, so the list keeps matching the
        // views that are really being listened to.
        view->unregisterViewEventListener(this);
        std::erase(eventViews_, view);
        unisonOverview_->setVisible(false);
        return;
    }
    if (!control || control->getTag() != kParamEnable)
        return;
    if (event.type == EventType::MouseDown) {
        // Only the start point is noted and the event is not consumed, so an ordinary click still
        // reaches the enable control.
        if (auto* down = dynamic_cast<MouseDownEvent*>(&event))
            dragStart_ = down->mousePosition;
        return;
    }
    auto* move = dynamic_cast<MouseMoveEvent*>(&event);
    if (!move || !move->buttonState.isLeft())
        return;
    const CPoint delta = move->mousePosition - dragStart_;
    // The drag begins once either axis has moved by kDragThreshold. Smaller movements count as
    // part of a click.
    if (std::abs(delta.x) < kDragThreshold && std::abs(delta.y) < kDragThreshold)
        return;
    // The payload carries the drag source number. The target reads it back with
    // getDraggedModSource and turns it into an index with oscIndexOfDragSource.
    const std::vector<uint8_t> payload = ModSourceDragInfo::encode(dragSourceOfOsc(getModuleIndex()));
    auto package =
        makeOwned<CDropSource>(payload.data(), static_cast<uint32_t>(payload.size()), IDataPackage::kBinary);
    view->doDrag(DragDescription(package, CPoint(0, 0), headerImage(view)));
    event.consumed = true;
}

// --- The container's drop target -----------------------------------------------------------------

DragOperation OscViewContainerDropTarget::onDragEnter(DragEventData data)
{
    // The page's answer is ignored: it is told of the drag only to update its display, and the
    // wrapped target decides the operation.
    page_->onDragEnter(container_, data);
    return wrapped_ ? wrapped_->onDragEnter(data) : DragOperation::None;
}

DragOperation OscViewContainerDropTarget::onDragMove(DragEventData data)
{
    return wrapped_ ? wrapped_->onDragMove(data) : DragOperation::None;
}

void OscViewContainerDropTarget::onDragLeave(DragEventData data)
{
    page_->onDragLeave(container_, data);
    if (wrapped_)
        wrapped_->onDragLeave(data);
}

bool OscViewContainerDropTarget::onDrop(DragEventData data)
{
    // The page goes first, so its overlay is back in its proper state before the wrapped target
    // handles the file. Its result is dropped, and only the wrapped target can report the drop as
    // taken.
    page_->onDrop(container_, data);
    return wrapped_ && wrapped_->onDrop(data);
}
