// The context menus of the modulation-source tabs: the source's destinations with a bypass each,
// bypassing, activating or removing all of them, the scalar curves' legato and init, and the macro
// commands (init, copy, paste) that the macros page offers as well.
#include "source/Controller/ControllerContext.h"
#include "source/Controller/INorvaController.h"
#include "source/Controller/NorvaController.h"
#include "source/Core/Messages/DSPMessageSender.h"
#include "source/Core/UndoManager.h"
#include "source/DSP/Modulation/LFOCurveData.h"
#include "source/DSP/Modulation/ScalarCurve.h"
#include "source/DSP/NorvaDSP.h"
#include "source/GUI/ModulationAssignment.h"
#include "source/GUI/Pages/ModSourceController.h"
#include "source/GUI/Pages/PageParams.h"
#include "source/GUI/Views/ModSourceView.h"
#include "source/GUI/Views/VellOptionMenu.h"

#include <array>
#include <memory>
#include <span>

using namespace vgui;
using page_params::destinationIndexOf;
using page_params::macroValueID;
using page_params::normalizedOf;
using page_params::titleOf;

namespace {

// Macro n is source 25 + n, so the eight macros cover 25 to 32; subtracting the constant and
// checking for 0 to 7 is how a source is recognised as a macro.
constexpr int32_t kFirstMacroSource = 25;
constexpr int32_t kNumMacros = 8;
constexpr int32_t kFirstCurveSource = 16;
constexpr int32_t kNumSlots = NorvaSubController::kNumModSlots;
// A copied macro's routing field that named it.
constexpr int32_t kPlaceholder = -1;

// Clears the macro's modulation: slots aimed at its value or driven by it are reset, slots that
// use it as aux source lose the aux source.
void clearMacroModulation(const DSPMessageSender* dsp, INorvaController* controller, int32_t macro)
{
    const NorvaDSPSharedData* shared = controller->getDSPSharedData();
    const int32_t destination = destinationIndexOf(controller, macroValueID(macro));
    const int32_t source = kFirstMacroSource + macro;
    for (int32_t slot = 0; slot < kNumSlots; ++slot) {
        const ModSlotRouting routing = modSlotRouting(shared, slot);
        // A macro whose value isn't in the destination list gives destination -1; the check keeps
        // that from matching a slot whose own destination is negative. A slot matched here is
        // reset as a whole, so its aux source needs no separate clearing.
        if ((destination >= 0 && routing.destination == destination) || routing.main == source)
            resetModSlotParams(dsp, controller, slot);
        else if (routing.aux == source && dsp)
            dsp->sendModMatrixValue(slot, DSPMessageSender::ModMatrixField::AuxSource, 0);
    }
}

// One slot of a copied macro, with the field that named the macro replaced by the placeholder.
struct CopiedSlot
{
    std::array<double, kNumModSlotParams> values{};
    // copyOf replaces exactly one field with kPlaceholder before it stores the record, and paste
    // tests main, then aux, and takes the destination as the remaining case.
    ModSlotRouting routing;
    // Index 0 is the main curve and 1 the aux curve; null where the slot had no curve data or its
    // flag parameter was 0.
    std::array<std::shared_ptr<const LFOCurveData>, 2> curves;
};

struct CopiedMacro
{
    double value = 0.;
    double defaultValue = 0.;
    std::string name;
    std::vector<CopiedSlot> slots;
};

// Takes a snapshot by value of the macro and the slots that name it, so later edits to the macro
// or the matrix don't reach the clipboard. A macro without a parameter object is recorded with
// value and default 0.
CopiedMacro copyOf(INorvaController* controller, int32_t macro)
{
    const vst3::ParamID id = macroValueID(macro);
    CopiedMacro copy;
    vst3::Parameter* parameter = controller->getParameterObject(id);
    copy.value = parameter ? parameter->getNormalized() : 0.;
    copy.defaultValue = parameter ? parameter->getInfo().defaultNormalizedValue : 0.;
    copy.name = titleOf(controller, id);
    const NorvaDSPSharedData* shared = controller->getDSPSharedData();
    const int32_t destination = destinationIndexOf(controller, id);
    const int32_t source = kFirstMacroSource + macro;
    for (int32_t slot = 0; slot < kNumSlots; ++slot) {
        CopiedSlot record;
        record.routing = modSlotRouting(shared, slot);
        // Slots that don't name the macro are skipped; in the others one field is replaced, so the
        // record can be aimed at whichever macro it is pasted onto. For macro 2, a slot with main
        // 27 is stored with main -1 and pasted onto macro 4 as main 29.
        if (record.routing.main == source)
            record.routing.main = kPlaceholder;
        else if (record.routing.aux == source)
            record.routing.aux = kPlaceholder;
        else if (destination >= 0 && record.routing.destination == destination)
            record.routing.destination = kPlaceholder;
        else
            continue;
        for (int32_t index = 0; index < kNumModSlotParams; ++index)
            record.values[static_cast<size_t>(index)] = normalizedOf(controller, modSlotParamID(slot, index));
        for (size_t curve = 0; curve < 2; ++curve) {
            const int32_t flag = curve == 0 ? kModSlotMainCurveData : kModSlotAuxCurveData;
            const LFOCurveData* data =
                shared ? shared->modSlotCurves[static_cast<size_t>(slot)][curve] : nullptr;
            if (data && record.values[static_cast<size_t>(flag)] != 0.)
                record.curves[curve] = std::make_shared<const LFOCurveData>(*data);
        }
        copy.slots.push_back(std::move(record));
    }
    return copy;
}

// Overwrites the target macro from the snapshot: value and default first, then its old slots are
// cleared to make room for the copied ones, then come the slots and the name. It adds no undo step
// itself; the Paste menu item wraps it in runMacroEdit.
void paste(const DSPMessageSender* dsp, INorvaController* controller, const CopiedMacro& copy, int32_t macro)
{
    const vst3::ParamID id = macroValueID(macro);
    vst3::Parameter* parameter = controller->getParameterObject(id);
    if (!parameter)
        return;
    controller->beginEdit(id);
    controller->setParamAndPerformEdit(id, copy.value);
    controller->endEdit(id);
    parameter->getInfo().defaultNormalizedValue = copy.defaultValue;
    clearMacroModulation(dsp, controller, macro);
    const int32_t destination = destinationIndexOf(controller, id);
    for (const CopiedSlot& record : copy.slots) {
        // When the matrix is full the remaining records are dropped, while the value, the name and
        // the slots already placed stay.
        const int32_t free = controller->findFreeModSlot();
        if (free < 0)
            break;
        ModSlotRouting routing = record.routing;
        if (routing.main == kPlaceholder)
            routing.main = kFirstMacroSource + macro;
        else if (routing.aux == kPlaceholder)
            routing.aux = kFirstMacroSource + macro;
        else
            routing.destination = destination;
        // A destination is still negative here when the target's value isn't in the destination
        // list. The record is skipped before anything is written, so the slot found stays free for
        // the next one.
        if (routing.main < 0 || routing.aux < 0 || routing.destination < 0)
            continue;
        for (int32_t index = 0; index < kNumModSlotParams; ++index)
            controller->setParamAndPerformEdit(modSlotParamID(free, index),
                                               record.values[static_cast<size_t>(index)]);
        // Routing goes by message and not by parameter, so without a sender the slot gets its
        // parameter values but no sources or destination.
        if (!dsp)
            continue;
        dsp->sendModMatrixAssign(free, routing.main, routing.aux, routing.destination);
        for (size_t curve = 0; curve < 2; ++curve)
            if (record.curves[curve])
                dsp->sendCurveEditData("ModSlot", free, static_cast<int32_t>(curve),
                                       curveBytes(*record.curves[curve]));
    }
    controller->setMacroName(macro, copy.name.c_str(), false);
}

// Runs a macro edit once as one undo step that restores the macro's value, default and name and the
// whole mod matrix.
void runMacroEdit(const DSPMessageSender* dsp, INorvaController* controller, UndoManager* undo, int32_t macro,
                  std::function<void()> action)
{
    const vst3::ParamID id = macroValueID(macro);
    vst3::Parameter* parameter = controller->getParameterObject(id);
    if (!parameter)
        return;
    // The state is read before performAsOneStep runs the action; taken any later, the undo would
    // restore the edited macro.
    const double value = parameter->getNormalized();
    const double defaultValue = parameter->getInfo().defaultNormalizedValue;
    const std::string title = titleOf(controller, id);
    std::vector<int32_t> all(kNumSlots);
    for (int32_t slot = 0; slot < kNumSlots; ++slot)
        all[static_cast<size_t>(slot)] = slot;
    // The whole matrix is saved and not just the macro's slots, because a paste also fills free
    // slots elsewhere, and the undo has to empty these again.
    auto restoreMatrix = NorvaSubController::makeModMatrixRestoreLambda(controller, dsp, all);
    performAsOneStep(undo, action, [controller, id, macro, value, defaultValue, title, restoreMatrix] {
        controller->beginEdit(id);
        controller->setParamAndPerformEdit(id, value);
        controller->endEdit(id);
        if (vst3::Parameter* restored = controller->getParameterObject(id))
            restored->getInfo().defaultNormalizedValue = defaultValue;
        restoreMatrix();
        controller->setMacroName(macro, title.c_str(), true);
    });
}

}  // namespace

// Adds items whose lambdas capture the controller, sender and undo manager instead of the page, so
// they don't depend on the page object. A null page or menu, or a macro outside 0 to 7, adds
// nothing.
void ModSourceController::addMacroContextMenuItems(NorvaSubController* page, COptionMenu* menu, int32_t macro)
{
    if (!page || !menu || macro < 0 || macro >= kNumMacros)
        return;
    INorvaController* controller = page->getController();
    // The sender and the undo manager come from the concrete controller; with another
    // implementation both are null, and clearMacroModulation and paste then skip the messages they
    // send themselves.
    auto* norva = dynamic_cast<NorvaController*>(controller);
    const DSPMessageSender* dsp = norva ? &norva->messageSender() : nullptr;
    UndoManager* undo = norva ? &norva->getUndoManager() : nullptr;
    ControllerContext* context = &controller->getControllerContext();

    page_params::addLambdaItem(menu, "Init Module", [dsp, controller, undo, macro] {
        runMacroEdit(dsp, controller, undo, macro, [dsp, controller, macro] {
            const vst3::ParamID id = macroValueID(macro);
            // Init sets value and default to 0, clears the macro's modulation and names it by its
            // one-based number: index 0 becomes "Macro1".
            controller->setParamAndPerformEdit(id, 0.);
            if (vst3::Parameter* parameter = controller->getParameterObject(id))
                parameter->getInfo().defaultNormalizedValue = 0.;
            clearMacroModulation(dsp, controller, macro);
            const std::string name = "Macro" + std::to_string(macro + 1);
            controller->setMacroName(macro, name.c_str(), true);
        });
    });
    menu->addSeparator();
    page_params::addLambdaItem(menu, "Copy", [dsp, controller, context, macro] {
        // The snapshot is taken when the item is chosen, and the stored function keeps it alive
        // through the shared pointer. The target macro is a parameter, so one copy can be pasted
        // onto several macros.
        auto copy = std::make_shared<const CopiedMacro>(copyOf(controller, macro));
        context->macroClipboard = [dsp, controller, copy](int32_t target) {
            paste(dsp, controller, *copy, target);
        };
    });
    page_params::addLambdaItem(
        menu, "Paste",
        [dsp, controller, undo, context, macro] {
            if (!context->macroClipboard)
                return;
            // The undo step holds its own copy of the function, so a later Copy that replaces the
            // context's clipboard doesn't change what this step pastes.
            auto clipboard = context->macroClipboard;
            runMacroEdit(dsp, controller, undo, macro, [clipboard, macro] { clipboard(macro); });
        },
        static_cast<bool>(context->macroClipboard));
}

COptionMenu* ModSourceController::createContextMenu(CView* view, const CPoint& where,
                                                    const CButtonState& buttons)
{
    auto* tab = dynamic_cast<ModSourceView*>(view);
    if (!tab)
        return NorvaSubController::createContextMenu(view, where, buttons);
    const int32_t source = tab->getEffectiveSource();
    setParamPlainValue(static_cast<int32_t>(kSelectedModSourceID), source);
    auto* menu = new VellOptionMenu();
    const NorvaDSPSharedData* shared = controller_->getDSPSharedData();
    std::vector<int32_t> mains;
    std::vector<int32_t> auxes;
    std::vector<int32_t> used;
    bool lastBypassed = false;
    for (int32_t slot = 0; slot < kNumSlots; ++slot) {
        const ModSlotRouting routing = modSlotRouting(shared, slot);
        if (routing.main != source && routing.aux != source)
            continue;
        // A slot that has the source in both roles counts as main, so Remove All resets it whole.
        // The auxes list holds just slots whose main source is another one.
        used.push_back(slot);
        (routing.main == source ? mains : auxes).push_back(slot);
        const vst3::ParamID destination = controller_->getModSlotDestinationID(slot);
        std::string title = "Bypass: ";
        if (destination != kNoParamID)
            title += getParamTitle(static_cast<int32_t>(destination));
        if (routing.aux == source && routing.main != source)
            title += "*";
        const vst3::ParamID bypass = modSlotParamID(slot, kModSlotBypass);
        addToggleMenuItem(menu, title, static_cast<int32_t>(bypass), -1, {});
        lastBypassed = normalizedOf(controller_, bypass) != 0.;
    }
    INorvaController* controller = controller_;
    const DSPMessageSender* dsp = sender_;
    UndoManager* undo = undo_;
    if (!used.empty()) {
        std::vector<int32_t> toggled;
        // Just the slots in the same state as the last one are toggled, which brings the whole
        // list to the opposite state. With bypass states 0, 1, 1 the last is bypassed, the item
        // reads "Activate All Destinations", and toggling the second and third leaves 0, 0, 0. The
        // same toggle run again gives 0, 1, 1, so it serves as its own undo.
        for (int32_t slot : used)
            if ((normalizedOf(controller_, modSlotParamID(slot, kModSlotBypass)) != 0.) == lastBypassed)
                toggled.push_back(slot);
        page_params::addLambdaItem(
            menu, lastBypassed ? "Activate All Destinations" : "Bypass All Destinations",
            [controller, undo, toggled] {
                const auto toggle = [controller, toggled] {
                    for (int32_t slot : toggled)
                        toggleModSlotBypassParam(controller, modSlotParamID(slot, kModSlotBypass));
                };
                performAsOneStep(undo, toggle, toggle);
            });
        menu->addSeparator();
        page_params::addLambdaItem(
            menu, "Remove All Destinations", [controller, dsp, undo, mains, auxes, source] {
                // The group makes the separate steps below undo together as one.
                if (undo)
                    undo->beginUndoGroup();
                for (int32_t slot : mains) {
                    // Made before the reset, while the slot still has its routing and values to
                    // restore.
                    auto restore = makeModMatrixRestoreLambda(controller, dsp, {slot});
                    performAsOneStep(
                        undo, [dsp, controller, slot] { resetModSlotParams(dsp, controller, slot); },
                        restore);
                }
                // These slots belong to another main source, so they keep their modulation and
                // lose the aux source alone; the undo sends the source number back.
                for (int32_t slot : auxes)
                    if (dsp)
                        performAsOneStep(
                            undo,
                            [dsp, slot] {
                                dsp->sendModMatrixValue(slot, DSPMessageSender::ModMatrixField::AuxSource, 0);
                            },
                            [dsp, slot, source] {
                                dsp->sendModMatrixValue(slot, DSPMessageSender::ModMatrixField::AuxSource,
                                                        source);
                            });
                if (undo)
                    undo->endUndoGroup();
            });
        const int32_t macro = source - kFirstMacroSource;
        if (macro >= 0 && macro < kNumMacros && isModSourceInUse(macro)) {
            menu->addSeparator();
            page_params::addLambdaItem(menu, "Apply and Delete Macro",
                                       [this, macro] { consolidateMacros({macro}); });
        }
    } else {
        page_params::addLambdaItem(menu, "No Mod Destinations", {}, false);
    }
    if (source == kFirstCurveSource || source == kFirstCurveSource + 1) {
        const int32_t curve = source - kFirstCurveSource;
        const ScalarCurve* scalar = shared ? shared->scalarCurves[static_cast<size_t>(curve)] : nullptr;
        menu->addSeparator();
        page_params::addLambdaItem(
            menu, "Legato (Portamento Time)",
            [controller, dsp, undo, curve] {
                const auto flip = [controller, dsp, curve] {
                    // The state is read when the function runs, not when the menu opened. That
                    // makes flip its own inverse: undo and redo both send the opposite of the
                    // current state.
                    const NorvaDSPSharedData* data = controller->getDSPSharedData();
                    const ScalarCurve* current =
                        data ? data->scalarCurves[static_cast<size_t>(curve)] : nullptr;
                    if (current && dsp)
                        dsp->sendScalarCurveLegato(curve, !current->legato);
                };
                performAsOneStep(undo, flip, flip);
            },
            true, scalar && scalar->legato);
        page_params::addLambdaItem(menu, "Init Graph", [controller, dsp, undo, curve] {
            const NorvaDSPSharedData* data = controller->getDSPSharedData();
            const ScalarCurve* current = data ? data->scalarCurves[static_cast<size_t>(curve)] : nullptr;
            if (!current || !dsp)
                return;
            // The curve's bytes are saved before the init message goes out. Shared ownership keeps
            // them valid for as long as the undo step holds them, since the span passed on is just
            // a view.
            const auto bytes =
                std::make_shared<const std::array<uint8_t, ScalarCurve::kRecordSize>>(current->toBytes());
            performAsOneStep(
                undo, [dsp, curve] { dsp->sendScalarCurveInit(curve, 1); },
                [dsp, curve, bytes] { dsp->sendScalarCurve(curve, std::as_bytes(std::span(*bytes))); });
        });
    }
    const int32_t macro = source - kFirstMacroSource;
    if (macro >= 0 && macro < kNumMacros)
        addMacroContextMenuItems(this, menu, macro);
    return menu;
}
