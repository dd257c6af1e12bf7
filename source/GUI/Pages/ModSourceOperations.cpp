// Copies and swaps between modulation sources of one kind (envelopes, LFOs, macros), each one undo
// step whose redo runs the whole operation again.
#include "source/Controller/ControllerContext.h"
#include "source/Controller/ControllerLFOPointModAssignments.h"
#include "source/Controller/INorvaController.h"
#include "source/Controller/NorvaController.h"
#include "source/Core/Messages/DSPMessageSender.h"
#include "source/Core/UndoManager.h"
#include "source/DSP/Modulation/LFOCurveData.h"
#include "source/DSP/Modulation/LFOState.h"
#include "source/DSP/NorvaDSP.h"
#include "source/GUI/ModulationAssignment.h"
#include "source/GUI/Pages/LFOShapeFiles.h"
#include "source/GUI/Pages/ModSourceController.h"
#include "source/GUI/Pages/PageParams.h"
#include "source/Parameters/NorvaParameter.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <span>

using lfo_shapes::sendCurve;
using lfo_shapes::sendPath;
using page_params::destinationIndexOf;
using page_params::normalizedOf;
using page_params::titleOf;

namespace {

// Envelopes start at source 2, LFOs at 6 and macros at 25. The copy and swap methods take source
// numbers and subtract these to get the zero-based instance.
constexpr int32_t kFirstEnvSource = 2;
constexpr int32_t kFirstLFOSource = 6;
constexpr int32_t kFirstMacroSource = 25;
// The second source of an LFO lies 33 above its first: LFO index 1 is source 7 and source 40, and
// both have to be handled when an LFO is copied or swapped.
constexpr int32_t kYSourceOffset = 33;
constexpr int32_t kNumEnvParams = 13;
constexpr int32_t kNumEnvDestinations = 10;
constexpr int32_t kNumLFOParams = 21;
constexpr int32_t kNumSlots = NorvaSubController::kNumModSlots;

// A parameter set and reported to the host when the controller takes it.
void setAndPerform(INorvaController* controller, vst3::ParamID id, double normalized)
{
    // The value is read back after the set, so the host receives what the controller stored and
    // not what was asked for; a refused set reports nothing.
    if (controller->setParamNormalized(id, normalized) == vst3::kResultOk)
        controller->performEdit(id, controller->getParamNormalized(id));
}

// Exchanges the values of the first `count` parameters of two instances of a module.
void swapModuleParams(INorvaController* controller, const char* type, int32_t a, int32_t b, int32_t count)
{
    for (int32_t index = 0; index < count; ++index) {
        const vst3::ParamID idA = controller->getParamIDFor(type, a, index);
        const vst3::ParamID idB = controller->getParamIDFor(type, b, index);
        // Both values are read before either is written; writing A first would lose the value B
        // needs.
        const double valueA = normalizedOf(controller, idA);
        const double valueB = normalizedOf(controller, idB);
        setAndPerform(controller, idA, valueB);
        setAndPerform(controller, idB, valueA);
    }
}

// An inclusive span of positions in the destination list. The -1 defaults stand for an empty
// range, which contains nothing, not even a slot destination of -1.
struct DestinationRange
{
    int32_t first = -1;
    int32_t last = -1;
    bool contains(int32_t index) const { return first >= 0 && index >= first && index <= last; }
};

// The destination indices of a module's parameters that are in the destination list.
DestinationRange destinationRange(INorvaController* controller, const char* type, int32_t instance,
                                  int32_t numParams)
{
    DestinationRange range;
    for (int32_t index = 0; index < numParams; ++index) {
        const int32_t position =
            destinationIndexOf(controller, controller->getParamIDFor(type, instance, index));
        if (position < 0)
            continue;
        // The first hit replaces -1 outright, since std::min would keep it. Positions 12, 10 and
        // 11 give first 10 and last 12.
        range.first = range.first < 0 ? position : std::min(range.first, position);
        range.last = std::max(range.last, position);
    }
    return range;
}

// Adds a step that the operation already performed: its redo runs the operation again.
void addStep(UndoManager* undo, std::function<void()> perform, std::function<void()> undoFn)
{
    // The work is already done when this runs, so a null undo manager costs the undo step and not
    // the operation.
    if (undo)
        undo->addLambdaAction(std::move(perform), std::move(undoFn));
}

std::function<void()> restoreWholeMatrix(INorvaController* controller, const DSPMessageSender* dsp)
{
    std::vector<int32_t> all(kNumSlots);
    for (int32_t slot = 0; slot < kNumSlots; ++slot)
        all[static_cast<size_t>(slot)] = slot;
    return NorvaSubController::makeModMatrixRestoreLambda(controller, dsp, all);
}

// Null when there is no shared data, the index is out of range or the module is missing; callers
// check before they read the shape.
const LFOState* lfoState(INorvaController* controller, int32_t lfo)
{
    const NorvaDSPSharedData* shared = controller->getDSPSharedData();
    return shared && lfo >= 0 && lfo < NorvaDSPSharedData::kNumLFOs
               ? shared->lfoModules[static_cast<size_t>(lfo)]
               : nullptr;
}

// Returns a view and not a copy, so the record has to outlive the span. The record's size is part
// of the span's type.
template <class Record>
std::span<const std::byte, sizeof(Record)> bytesOf(const Record& record)
{
    return std::as_bytes(std::span<const Record, 1>(&record, 1));
}

// The shape and path names of an LFO with the selections of its two file menus.
struct LFOFileNames
{
    std::string shapeName;
    std::string shapePath;
    std::string pathName;
    std::string pathPath;

    // The paths stay empty where a file menu doesn't exist. The strings are copies, so a result
    // taken before a change can be put back later through applyTo.
    static LFOFileNames of(const ControllerContext& context, int32_t lfo)
    {
        const auto n = static_cast<size_t>(lfo);
        LFOFileNames names{context.lfoCurveNames[n], {}, context.lfoPathNames[n], {}};
        if (auto* menu = context.fileMenus.shapes[n].get())
            names.shapePath = menu->getSelectedRelativePath();
        if (auto* menu = context.fileMenus.lfoPaths[n].get())
            names.pathPath = menu->getSelectedRelativePath();
        return names;
    }
    // The names are set even where the menus don't exist. The target LFO may differ from the one
    // the names were read from; copyLFO and swapLFOs use that to move names and selections between
    // LFOs.
    void applyTo(ControllerContext& context, int32_t lfo) const
    {
        const auto n = static_cast<size_t>(lfo);
        context.lfoCurveNames[n] = shapeName;
        context.lfoPathNames[n] = pathName;
        if (auto* menu = context.fileMenus.shapes[n].get())
            menu->selectPath(nullptr, shapePath.c_str(), true, false);
        if (auto* menu = context.fileMenus.lfoPaths[n].get())
            menu->selectPath(nullptr, pathPath.c_str(), true, false);
    }
};

// Swaps the routing fields as the pairs say, at most one field per slot, in the order given.
struct RoutingSwap
{
    // Pairs of source numbers; an LFO swap passes two, one for each of its sources.
    std::vector<std::pair<int32_t, int32_t>> mains;
    std::vector<std::pair<int32_t, int32_t>> auxes;
    DestinationRange first;
    DestinationRange second;
};

// Tries main, aux and destination in that order and stops after the first change, so a slot is
// sent at most once and an unaffected slot not at all. As the changed field stays within its pair
// or the two ranges, a second run finds the same field and turns it back; swapEnvs, swapLFOs and
// swapMacros rely on this to use the swap as its own undo.
void swapRouting(const DSPMessageSender* dsp, INorvaController* controller, const RoutingSwap& swap)
{
    const NorvaDSPSharedData* shared = controller->getDSPSharedData();
    for (int32_t slot = 0; slot < kNumSlots; ++slot) {
        ModSlotRouting routing = modSlotRouting(shared, slot);
        bool changed = false;
        for (const auto& [a, b] : swap.mains) {
            if (changed)
                break;
            if (routing.main == a)
                routing.main = b, changed = true;
            else if (routing.main == b)
                routing.main = a, changed = true;
        }
        for (const auto& [a, b] : swap.auxes) {
            if (changed)
                break;
            if (routing.aux == a)
                routing.aux = b, changed = true;
            else if (routing.aux == b)
                routing.aux = a, changed = true;
        }
        // Shifting by the distance between the range starts keeps the parameter's place within the
        // module: with ranges 40 to 49 and 50 to 59, destination 43 becomes 43 + 50 - 40 = 53. If
        // the other module has no range, the destination stays.
        if (!changed && swap.first.contains(routing.destination) && swap.second.first >= 0) {
            routing.destination += swap.second.first - swap.first.first;
            changed = true;
        } else if (!changed && swap.second.contains(routing.destination) && swap.first.first >= 0) {
            routing.destination += swap.first.first - swap.second.first;
            changed = true;
        }
        if (changed && dsp)
            dsp->sendModMatrixAssign(slot, routing.main, routing.aux, routing.destination);
    }
}

}  // namespace

// Works from the routing in the shared data, where main source 0 marks a slot as free. Filled
// slots are appended to created, so one list can collect several calls and the callers' undo knows
// which slots to reset. When no free slot is left, the remaining modulations aren't copied and
// nothing is reported.
void ModSourceController::copyModulations(const DSPMessageSender* dsp, INorvaController* controller,
                                          int32_t from, int32_t to, std::vector<int32_t>& created)
{
    const NorvaDSPSharedData* shared = controller->getDSPSharedData();
    const auto nextFree = [shared](int32_t after) {
        for (int32_t slot = after; slot < kNumSlots; ++slot)
            if (modSlotRouting(shared, slot).main == 0)
                return slot;
        return kNumSlots;
    };
    int32_t free = nextFree(0);
    for (int32_t slot = 0; slot < kNumSlots && free < kNumSlots; ++slot) {
        const ModSlotRouting routing = modSlotRouting(shared, slot);
        if (routing.main != from)
            continue;
        for (int32_t index = 0; index < kNumModSlotParams; ++index)
            setAndPerform(controller, modSlotParamID(free, index),
                          normalizedOf(controller, modSlotParamID(slot, index)));
        if (dsp)
            dsp->sendModMatrixAssign(free, to, routing.aux, routing.destination);
        created.push_back(free);
        // The search goes on above the slot just filled, so this call doesn't choose it twice even
        // if the shared data still shows it as free. With source 6 in slots 0 and 2 and slots 1
        // and 3 free, slot 0 is copied to 1 and slot 2 to 3.
        free = nextFree(free + 1);
    }
}

// --- Envelopes -----------------------------------------------------------------------------------

void ModSourceController::copyEnv(UndoManager* undo, const DSPMessageSender* dsp,
                                  INorvaController* controller, int32_t from, int32_t to,
                                  bool withModulations)
{
    std::vector<std::pair<vst3::ParamID, double>> previous;
    for (int32_t index = 0; index < kNumEnvParams; ++index) {
        const vst3::ParamID source = controller->getParamIDFor("Env", from - kFirstEnvSource, index);
        const vst3::ParamID target = controller->getParamIDFor("Env", to - kFirstEnvSource, index);
        // The target's old value is stored for the undo before the next line overwrites it.
        previous.emplace_back(target, normalizedOf(controller, target));
        setAndPerform(controller, target, normalizedOf(controller, source));
    }
    std::vector<int32_t> created;
    if (withModulations)
        copyModulations(dsp, controller, from, to, created);
    addStep(
        undo,
        [undo, dsp, controller, from, to, withModulations] {
            copyEnv(undo, dsp, controller, from, to, withModulations);
        },
        [dsp, controller, previous, created] {
            for (const auto& [id, value] : previous)
                setAndPerform(controller, id, value);
            // These slots were free when the copy took them, so the undo resets them and needs no
            // saved contents.
            for (int32_t slot : created)
                resetModSlotParams(dsp, controller, slot);
        });
}

// Exchanges the 13 parameters, then the routing that refers to the two envelopes as main source,
// aux source or destination. Done twice it restores the start, so one function serves as both redo
// and undo and no old values are saved.
void ModSourceController::swapEnvs(UndoManager* undo, const DSPMessageSender* dsp,
                                   INorvaController* controller, int32_t a, int32_t b)
{
    const int32_t ea = a - kFirstEnvSource;
    const int32_t eb = b - kFirstEnvSource;
    swapModuleParams(controller, "Env", ea, eb, kNumEnvParams);
    RoutingSwap swap;
    swap.mains = {{a, b}};
    swap.auxes = {{a, b}};
    swap.first = destinationRange(controller, "Env", ea, kNumEnvDestinations);
    swap.second = destinationRange(controller, "Env", eb, kNumEnvDestinations);
    swapRouting(dsp, controller, swap);
    const auto again = [undo, dsp, controller, a, b] { swapEnvs(undo, dsp, controller, a, b); };
    addStep(undo, again, again);
}

// --- LFOs ----------------------------------------------------------------------------------------

void ModSourceController::copyLFO(ControllerContext& context, UndoManager* undo, const DSPMessageSender* dsp,
                                  INorvaController* controller, int32_t from, int32_t to,
                                  bool withModulations)
{
    const int32_t f = from - kFirstLFOSource;
    const int32_t t = to - kFirstLFOSource;
    const LFOState* source = lfoState(controller, f);
    const LFOState* target = lfoState(controller, t);
    // The old curve and path are copied before the new ones are sent, since target points into
    // shared data. They stay null when there is no state, and the undo then leaves the shape
    // alone. Shared pointers let the undo function be copied without copying the shape data.
    auto oldCurve = target ? std::make_shared<const LFOCurveData>(target->curve) : nullptr;
    auto oldPath = target ? std::make_shared<const LFOPathData>(target->path) : nullptr;
    std::vector<std::pair<vst3::ParamID, double>> previous;
    for (int32_t index = 0; index < kNumLFOParams; ++index) {
        const vst3::ParamID sourceId = controller->getParamIDFor("LFO", f, index);
        const vst3::ParamID targetId = controller->getParamIDFor("LFO", t, index);
        previous.emplace_back(targetId, normalizedOf(controller, targetId));
        setAndPerform(controller, targetId, normalizedOf(controller, sourceId));
    }
    if (source) {
        sendCurve(dsp, t, source->curve);
        sendPath(dsp, t, source->path);
    }
    // The target's names have to be saved before applyTo overwrites them on the next line.
    const LFOFileNames oldNames = LFOFileNames::of(context, t);
    LFOFileNames::of(context, f).applyTo(context, t);
    std::vector<int32_t> created;
    if (withModulations) {
        // An LFO drives slots under two source numbers: copying source 6 to 7 also copies the
        // slots of source 39 to 40. Both calls append to the same list for the undo.
        copyModulations(dsp, controller, from, to, created);
        copyModulations(dsp, controller, from + kYSourceOffset, to + kYSourceOffset, created);
    }
    // A pointer is captured because capturing the reference by value would copy the context. The
    // context therefore has to outlive the undo step.
    ControllerContext* shared = &context;
    addStep(
        undo,
        [shared, undo, dsp, controller, from, to, withModulations] {
            copyLFO(*shared, undo, dsp, controller, from, to, withModulations);
        },
        [shared, dsp, controller, t, previous, created, oldCurve, oldPath, oldNames] {
            for (const auto& [id, value] : previous)
                setAndPerform(controller, id, value);
            for (int32_t slot : created)
                resetModSlotParams(dsp, controller, slot);
            if (oldCurve)
                sendCurve(dsp, t, *oldCurve);
            if (oldPath)
                sendPath(dsp, t, *oldPath);
            oldNames.applyTo(*shared, t);
        });
}

void ModSourceController::swapLFOs(ControllerContext& context, UndoManager* undo, const DSPMessageSender* dsp,
                                   INorvaController* controller, int32_t a, int32_t b)
{
    const int32_t la = a - kFirstLFOSource;
    const int32_t lb = b - kFirstLFOSource;
    swapModuleParams(controller, "LFO", la, lb, kNumLFOParams);
    const LFOState* stateA = lfoState(controller, la);
    const LFOState* stateB = lfoState(controller, lb);
    // The four copies are made before the first send, because the state pointers refer to shared
    // data and a send to one LFO must not alter what the other is to receive. If either state is
    // missing, neither shape is sent.
    if (stateA && stateB) {
        const auto curveA = std::make_unique<LFOCurveData>(stateA->curve);
        const auto pathA = std::make_unique<LFOPathData>(stateA->path);
        const auto curveB = std::make_unique<LFOCurveData>(stateB->curve);
        const auto pathB = std::make_unique<LFOPathData>(stateB->path);
        sendCurve(dsp, la, *curveB);
        sendCurve(dsp, lb, *curveA);
        sendPath(dsp, la, *pathB);
        sendPath(dsp, lb, *pathA);
    }
    // A's names have to be saved first; B's can be read directly because they are still intact
    // when A is overwritten.
    const LFOFileNames namesA = LFOFileNames::of(context, la);
    LFOFileNames::of(context, lb).applyTo(context, la);
    namesA.applyTo(context, lb);

    // The modulatable parameters of an LFO lie at consecutive destination indices.
    const auto modulatableRange = [controller](int32_t lfo) {
        // Narrower than destinationRange: a parameter that isn't modulatable is left out even if
        // it is in the destination list, and so doesn't stretch the range.
        DestinationRange range;
        for (int32_t index = 0; index < kNumLFOParams; ++index) {
            const vst3::ParamID id = controller->getParamIDFor("LFO", lfo, index);
            auto* parameter = dynamic_cast<NorvaParameter*>(controller->getParameterObject(id));
            const int32_t position =
                parameter && parameter->isModulatable() ? destinationIndexOf(controller, id) : -1;
            if (position < 0)
                continue;
            range.first = range.first < 0 ? position : std::min(range.first, position);
            range.last = std::max(range.last, position);
        }
        return range;
    };
    RoutingSwap swap;
    swap.mains = {{a, b}, {a + kYSourceOffset, b + kYSourceOffset}};
    swap.auxes = {{a, b}, {a + kYSourceOffset, b + kYSourceOffset}};
    swap.first = modulatableRange(la);
    swap.second = modulatableRange(lb);
    swapRouting(dsp, controller, swap);

    if (auto* norva = dynamic_cast<NorvaController*>(controller))
        if (ControllerLFOPointModAssignments* points = norva->getLFOPointModAssignments()) {
            const auto entries = points->entries();
            for (size_t n = 0; n < entries.size(); ++n) {
                const auto& v = entries[n].values;
                // Point assignments name their LFO in v[1] by zero-based index and not by source
                // number, hence the comparison with la and lb. Swapping sources 6 and 8 turns
                // index 0 into 2 and 2 into 0; the other four values are passed on unchanged.
                if (v[1] == la || v[1] == lb)
                    points->setAt(static_cast<int32_t>(n), v[0], v[1] == la ? lb : la, v[2], v[3], v[4]);
            }
        }
    ControllerContext* shared = &context;
    const auto again = [shared, undo, dsp, controller, a, b] {
        swapLFOs(*shared, undo, dsp, controller, a, b);
    };
    addStep(undo, again, again);
}

// --- Macros --------------------------------------------------------------------------------------

void ModSourceController::swapMacros(UndoManager* undo, const DSPMessageSender* dsp,
                                     INorvaController* controller, int32_t a, int32_t b)
{
    const vst3::ParamID idA = page_params::macroValueID(a - kFirstMacroSource);
    const vst3::ParamID idB = page_params::macroValueID(b - kFirstMacroSource);
    vst3::Parameter* parameterA = controller->getParameterObject(idA);
    vst3::Parameter* parameterB = controller->getParameterObject(idB);
    // A missing parameter ends the swap before anything has changed and without an undo step.
    if (!parameterA || !parameterB)
        return;
    // Names and values of both macros are read before the first write, because the steps below
    // need the old ones.
    const std::string nameA = titleOf(controller, idA);
    const std::string nameB = titleOf(controller, idB);
    const double valueA = parameterA->getNormalized();
    const double valueB = parameterB->getNormalized();
    controller->setParamAndPerformEdit(idA, valueB);
    controller->setParamAndPerformEdit(idB, valueA);
    std::swap(parameterA->getInfo().defaultNormalizedValue, parameterB->getInfo().defaultNormalizedValue);
    RoutingSwap swap;
    swap.mains = {{a, b}};
    swap.auxes = {{a, b}};
    const int32_t va = destinationIndexOf(controller, idA);
    const int32_t vb = destinationIndexOf(controller, idB);
    // A macro has a single destination, its value, so a range has one entry and the shift maps va
    // to vb. A value missing from the list gives {-1, -1}, which contains nothing and also stops
    // moves toward it.
    swap.first = {va, va};
    swap.second = {vb, vb};
    swapRouting(dsp, controller, swap);
    controller->setMacroName(a - kFirstMacroSource, nameB.c_str(), false);
    controller->setMacroName(b - kFirstMacroSource, nameA.c_str(), true);
    const auto again = [undo, dsp, controller, a, b] { swapMacros(undo, dsp, controller, a, b); };
    addStep(undo, again, again);
}

void ModSourceController::copyMacro(UndoManager* undo, const DSPMessageSender* dsp,
                                    INorvaController* controller, int32_t from, int32_t to,
                                    bool withModulations)
{
    const vst3::ParamID source = page_params::macroValueID(from - kFirstMacroSource);
    const vst3::ParamID target = page_params::macroValueID(to - kFirstMacroSource);
    if (!controller->getParameterObject(source) || !controller->getParameterObject(target))
        return;
    // The undo restores the whole matrix as it was, then the target's value and name: a slot
    // cleared here and taken again by the copy ends as it was before.
    auto restoreMatrix = restoreWholeMatrix(controller, dsp);
    const std::string oldName = titleOf(controller, target);
    const double oldValue = normalizedOf(controller, target);
    controller->setParamAndPerformEdit(target, normalizedOf(controller, source));
    // Without modulations the matrix isn't touched, which is why the undo restores it just when
    // this flag was set.
    if (withModulations) {
        const NorvaDSPSharedData* shared = controller->getDSPSharedData();
        const int32_t w = destinationIndexOf(controller, target);
        const int32_t v = destinationIndexOf(controller, source);
        for (int32_t slot = 0; slot < kNumSlots; ++slot) {
            const ModSlotRouting routing = modSlotRouting(shared, slot);
            // The target's old modulations go first, which makes room for the copies below. A slot
            // that has the target as aux source keeps its main source and destination and loses
            // just the aux.
            if (routing.main == to || (w >= 0 && routing.destination == w))
                resetModSlotParams(dsp, controller, slot);
            else if (routing.aux == to && dsp)
                dsp->sendModMatrixValue(slot, DSPMessageSender::ModMatrixField::AuxSource, 0);
        }
        // Slots this copy fills are not read again as sources of the copy.
        std::vector<int32_t> filled;
        for (int32_t slot = 0; slot < kNumSlots; ++slot) {
            if (std::find(filled.begin(), filled.end(), slot) != filled.end())
                continue;
            ModSlotRouting routing = modSlotRouting(shared, slot);
            // The copy keeps the other routing fields. Copying source 25 to 27, a slot with main
            // 4, aux 25 and destination 80 gives a new slot with main 4, aux 27 and destination
            // 80, and the original stays as it is.
            if (routing.main == from)
                routing.main = to;
            else if (routing.aux == from)
                routing.aux = to;
            else if (v >= 0 && routing.destination == v)
                routing.destination = w;
            else
                continue;
            const int32_t free = controller->findFreeModSlot();
            if (free < 0) {
                controller->alert(
                    "The Mod Matrix is Full",
                    "Some of the modulations could not be copied because all mod matrix slots are in "
                    "use.");
                break;
            }
            filled.push_back(free);
            for (int32_t index = 0; index < kNumModSlotParams; ++index)
                setAndPerform(controller, modSlotParamID(free, index),
                              normalizedOf(controller, modSlotParamID(slot, index)));
            if (dsp) {
                dsp->sendModMatrixAssign(free, routing.main, routing.aux, routing.destination);
                for (size_t curve = 0; curve < 2; ++curve) {
                    const int32_t flag = curve == 0 ? kModSlotMainCurveData : kModSlotAuxCurveData;
                    const LFOCurveData* data =
                        shared ? shared->modSlotCurves[static_cast<size_t>(slot)][curve] : nullptr;
                    // Curve data goes along just when the source slot's flag parameter is set, and
                    // it is sent to the free slot under the same curve index, 0 for main and 1 for
                    // aux.
                    if (data && normalizedOf(controller, modSlotParamID(slot, flag)) != 0.0)
                        dsp->sendCurveEditData("ModSlot", free, static_cast<int32_t>(curve), bytesOf(*data));
                }
            }
        }
    }
    const std::string newName = titleOf(controller, source);
    controller->setMacroName(to - kFirstMacroSource, newName.c_str(), true);
    addStep(
        undo,
        [undo, dsp, controller, from, to, withModulations] {
            copyMacro(undo, dsp, controller, from, to, withModulations);
        },
        [controller, restoreMatrix, target, to, oldValue, oldName, withModulations] {
            if (withModulations)
                restoreMatrix();
            controller->setParamAndPerformEdit(target, oldValue);
            controller->setMacroName(to - kFirstMacroSource, oldName.c_str(), true);
        });
}
