// The FX rack page's editing operations: each change of a rack is one undo step (or one group)
// whose undo brings back the rack, the parameters' default values, the routings and the
// automation slots it touched.
#include "source/GUI/FX/FXRackController.h"

#include "source/Controller/ControllerContext.h"
#include "source/Core/Messages/DSPMessageSender.h"
#include "source/Core/State/TypedFileWriter.h"
#include "source/Core/UndoManager.h"
#include "source/GUI/FX/FXModuleFactory.h"
#include "source/DSP/NorvaDSP.h"
#include "source/GUI/FX/FXModulePages.h"
#include "source/GUI/FX/FXModuleSubController.h"
#include "source/GUI/ModulationAssignment.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Start of the FX parameter IDs; isKnownBand subtracts it again to find the module and index
// behind an ID.
constexpr vst3::ParamID kFXParamBase = 300000000;
constexpr const char* kFXPresetFileType = "NorvaFX";

// A module ID is bus * 100 + position, and each module owns 1000 IDs. Bus 1, position 2 is module
// 102, and its parameter 5 has the ID 300102005. An index of 1000 or more would run into the next
// module's IDs.
vst3::ParamID fxParamId(int32_t moduleId, int32_t index)
{
    return kFXParamBase + static_cast<vst3::ParamID>(moduleId) * 1000u + static_cast<vst3::ParamID>(index);
}

// Per module of a run, its parameters' default normalised values (NaN where there is none).
using FXDefaultsSnapshot = std::vector<std::vector<double>>;

// Splits the module ID again: 102 is position 2 of bus 1.
int32_t fxTypeOfModule(INorvaController* controller, int32_t moduleId)
{
    return controller->getFXModuleType(moduleId / 100, moduleId % 100);
}

// Reads the defaults of `count` consecutive modules by the types now in the rack, so it has to run
// before those modules are removed or replaced.
FXDefaultsSnapshot captureFXDefaults(INorvaController* controller, int32_t firstModule, int32_t count)
{
    FXDefaultsSnapshot snapshot;
    for (int32_t k = 0; k < count; ++k) {
        const int32_t moduleId = firstModule + k;
        std::vector<double> values;
        for (int32_t j = 0; j < fxModuleParamCount(fxTypeOfModule(controller, moduleId)); ++j) {
            vst3::Parameter* parameter = controller->getParameterObject(fxParamId(moduleId, j));
            // A missing parameter still takes a place in the list, so that entry j stays parameter
            // j when the snapshot is restored.
            values.push_back(parameter ? parameter->getInfo().defaultNormalizedValue
                                       : std::numeric_limits<double>::quiet_NaN());
        }
        snapshot.push_back(std::move(values));
    }
    return snapshot;
}

// Counterpart of captureFXDefaults. The modules must already be in place, since their present
// types decide how many values are written; firstModule may differ from the one captured, which
// lets a snapshot go to another bus.
void restoreFXDefaults(INorvaController* controller, int32_t firstModule, const FXDefaultsSnapshot& snapshot)
{
    for (size_t k = 0; k < snapshot.size(); ++k) {
        const int32_t moduleId = firstModule + static_cast<int32_t>(k);
        // The smaller of the stored and the present count, so a different module type at that
        // position neither reads past the snapshot nor writes past its own parameters. A negative
        // count becomes 0 before the cast to an unsigned type.
        const auto count = std::min<size_t>(
            snapshot[k].size(),
            static_cast<size_t>(std::max(0, fxModuleParamCount(fxTypeOfModule(controller, moduleId)))));
        for (size_t j = 0; j < count; ++j) {
            vst3::Parameter* parameter =
                controller->getParameterObject(fxParamId(moduleId, static_cast<int32_t>(j)));
            if (!parameter || std::isnan(snapshot[k][j]))
                continue;
            parameter->getInfo().defaultNormalizedValue = snapshot[k][j];
            // The default is written straight into the parameter's info, so its dependents have to
            // be told separately.
            parameter->changed();
        }
    }
}

// The source's type sets the number of parameters, so both IDs should name modules of the same
// type.
void copyFXDefaults(INorvaController* controller, int32_t source, int32_t target)
{
    for (int32_t j = 0; j < fxModuleParamCount(fxTypeOfModule(controller, source)); ++j) {
        vst3::Parameter* from = controller->getParameterObject(fxParamId(source, j));
        vst3::Parameter* to = controller->getParameterObject(fxParamId(target, j));
        if (!from || !to)
            continue;
        to->getInfo().defaultNormalizedValue = from->getInfo().defaultNormalizedValue;
        to->changed();
    }
}

// The module's parameters keep their present values as their defaults.
void makeFXValuesDefaults(INorvaController* controller, int32_t moduleId, int32_t fxType)
{
    for (int32_t j = 0; j < fxModuleParamCount(fxType); ++j)
        if (vst3::Parameter* parameter = controller->getParameterObject(fxParamId(moduleId, j))) {
            parameter->getInfo().defaultNormalizedValue = parameter->getNormalized();
            parameter->changed();
        }
}

// The whole input must be one CBOR value. The last argument turns exceptions off: bad bytes give a
// discarded value, which callers have to test with is_discarded() before use.
nlohmann::json decodeFXCbor(const std::vector<uint8_t>& bytes)
{
    return nlohmann::json::from_cbor(bytes, true, false);
}

// The position in the destination list of each mod slot that modulates one of the ids.
std::vector<std::pair<int32_t, int32_t>> routingsInto(INorvaController* controller, vst3::ParamID first,
                                                      vst3::ParamID last)
{
    std::vector<std::pair<int32_t, int32_t>> found;
    // A slot stores a position in this list and not a parameter ID, so the position is checked
    // against the list's size before it is looked up. Both ends of the ID range count as inside.
    const auto& ids = controller->getModDestinationIDs();
    for (int32_t slot = 0; slot < NorvaDSPSharedData::kNumModSlots; ++slot) {
        const int32_t d = modSlotRouting(controller->getDSPSharedData(), slot).destination;
        if (d >= 0 && static_cast<size_t>(d) < ids.size() && ids[static_cast<size_t>(d)] >= first &&
            ids[static_cast<size_t>(d)] <= last)
            found.emplace_back(slot, d);
    }
    return found;
}

}  // namespace

// --- Groups and steps ------------------------------------------------------------------------------

bool FXRackController::beginGroupWithRefresh(int32_t bus)
{
    // Groups do not nest here: inside a group that is already open nothing is opened, and the
    // returned false tells endGroup to leave closing to whoever opened it.
    const bool opened = !undo_->hasOpenGroup();
    if (opened)
        undo_->beginUndoGroup();
    const DSPMessageSender* sender = sender_;
    // A step that does nothing when performed and sends the rack message when undone. The single
    // steps of these groups leave that message out of their undo. As the first step of the group
    // it is the last to run when the group is undone backwards, after the modules are back.
    undo_->addLambdaAction([] {}, [sender, bus] { sender->sendFXRackMessageKind3(bus); });
    return opened;
}

// Takes the result of beginGroupWithRefresh, so only the call that opened the group closes it.
void FXRackController::endGroup(bool opened)
{
    if (opened && undo_->hasOpenGroup())
        undo_->endUndoGroup();
}

// The path that the single edits share: runs the change once, then records it as a step. Both
// functions may run long after this page is gone, so callers capture the controller and sender and
// not `this`.
void FXRackController::performChange(std::function<void()> perform, std::function<void()> undo)
{
    const int32_t bus = getBus();
    ControllerContext* context = context_;
    // The list, its selection and the rack's name are taken before the change, since performing it
    // clears them.
    vst3::IPtr<FXRackMenuData> list = context->fileMenus.fxRacks[static_cast<size_t>(bus)];
    const std::string selectedPath = list ? list->getSelectedRelativePath() : std::string();
    const std::string name = context->fxRackNames[static_cast<size_t>(bus)];
    // An edited rack no longer matches the file it came from, so its name and the menu's selection
    // are cleared. Redo runs the same function and clears them again; a rack without a name is
    // left alone.
    auto doPerform = [perform, context, list, bus] {
        perform();
        std::string& current = context->fxRackNames[static_cast<size_t>(bus)];
        if (!current.empty()) {
            current.clear();
            if (list)
                list->clearSelection(false);
        }
    };
    // The rack is restored before its name, which then names the file whose content is back.
    auto doUndo = [undo, context, list, bus, name, selectedPath] {
        undo();
        context->fxRackNames[static_cast<size_t>(bus)] = name;
        if (list && !selectedPath.empty())
            list->selectPath(nullptr, selectedPath.c_str(), true, false);
    };
    {
        UndoManager::BusyScope busy(*undo_);
        doPerform();
    }
    // The change has already run by now; the pair is kept for later undo and redo.
    undo_->addLambdaAction(doPerform, doUndo);
}

// Takes a snapshot of the bus now and returns a function that applies it to any bus. The same
// function thus serves as undo, as clipboard content and for copying one bus to another. Later
// edits of the bus do not reach the captured bytes.
FXRackController::RestoreFunction FXRackController::makeRestoreLambda(int32_t bus)
{
    const std::vector<uint8_t> bytes = sender_->sendAddToJsonAsCbor(kModuleType, bus, true);
    const FXDefaultsSnapshot defaults =
        captureFXDefaults(controller_, bus * 100, controller_->getNumFXModules(bus));
    INorvaController* controller = controller_;
    return [controller, bytes, defaults](int32_t target) {
        // Decoded at each call, so the function can be used many times. Bytes that do not decode,
        // or a bus out of range, leave the target untouched.
        const nlohmann::json rack = decodeFXCbor(bytes);
        if (rack.is_discarded() || target < 0 || target >= kNumBuses)
            return;
        controller->applyFXRackJson(rack, target);
        // Comes after the rack, because the defaults are matched to the types then on the target.
        // They are stored relative to the first module, so for target 2 they start at module 200.
        restoreFXDefaults(controller, target * 100, defaults);
    };
}

// bandId is the ID of the parameter that holds a band's module count, or -1 for a module in no
// band, which makes this a no-op. Callers pass a step of 1 or -1.
void FXRackController::nudgeBandModuleCount(int32_t bandId, int32_t step)
{
    if (bandId < 0)
        return;
    const auto id = static_cast<vst3::ParamID>(bandId);
    vst3::Parameter* parameter = controller_->getParameterObject(id);
    if (!parameter)
        return;
    // The count is decoded from the normalised value, changed and encoded again; going from 2 with
    // step -1 writes the value for 1. Begin and end frame the write as one edit gesture for the
    // host.
    const int32_t count = FXSplitControllerBase::moduleCountOf(parameter, parameter->getNormalized()) + step;
    controller_->beginEdit(id);
    controller_->setParamAndPerformEdit(id, FXSplitControllerBase::normalizedModuleCount(parameter, count));
    controller_->endEdit(id);
}

// Tells whether a drag record's band still exists in the rack as it is now; -1 stands for no band
// and is accepted.
bool FXRackController::isKnownBand(const FXDrag& record)
{
    if (record.bandId == -1)
        return true;
    const auto id = static_cast<vst3::ParamID>(record.bandId);
    // Has to come before the subtractions, which would wrap around in unsigned arithmetic. Other
    // negative band IDs turn into very large numbers and fail the bus test below.
    if (id < kFXParamBase)
        return false;
    // Reverses fxParamId: 300102005 gives module 102 and index 5, thus bus 1 and position 2.
    const auto moduleId = static_cast<int32_t>((id - kFXParamBase) / 1000u);
    const auto index = static_cast<int32_t>((id - kFXParamBase) % 1000u);
    const int32_t position = moduleId % 100;
    if (moduleId / 100 != record.bus || position >= controller_->getNumFXModules(record.bus))
        return false;
    // The module now at that position must have this index among its module count parameters, so a
    // position since taken by another kind of module is refused.
    const auto tags =
        FXSplitControllerBase::moduleCountTagsOf(controller_->getFXModuleType(record.bus, position));
    return std::find(tags.begin(), tags.end(), index) != tags.end();
}

// --- Adding and copying ----------------------------------------------------------------------------

void FXRackController::addFX(int32_t fxType, int32_t position, bool refreshOnUndo,
                             const std::vector<uint8_t>& cbor)
{
    const int32_t bus = getBus();
    // Resolved to a number before it is captured, so that redo inserts at the same place and undo
    // removes that module.
    if (position == -1)
        position = controller_->getNumFXModules(bus);
    // Empty bytes choose the default preset, other bytes are the state to use. The two fail
    // differently: without a readable preset the module is still added with no state, while bytes
    // that do not decode add nothing.
    const bool fromDefaultPreset = cbor.empty();
    // Shared, so that the copies of the perform function refer to one JSON value instead of each
    // copying it.
    auto state = std::make_shared<nlohmann::json>();
    bool hasState = false;
    if (fromDefaultPreset) {
        nlohmann::json body;
        const std::string path = FXModuleSubController::defaultPresetPath(controller_, fxType);
        hasState = !path.empty() && readTypedContainerFile(path, kFXPresetFileType, body) && body.is_object();
        if (hasState)
            *state = std::move(body);
    } else {
        *state = decodeFXCbor(cbor);
        if (state->is_discarded())
            return;
        hasState = true;
    }
    // Both are set before the insertion, which changes the module count that the append test
    // compares with. pendingAppend_ stays -1 unless the module goes to the end.
    pendingScrollPosition_ = position;
    pendingAppend_ = position == controller_->getNumFXModules(bus) ? position : -1;
    INorvaController* controller = controller_;
    performChange(
        [controller, bus, position, fxType, state, hasState, fromDefaultPreset] {
            controller->insertFXModule(bus, position, fxType, true, hasState ? state.get() : nullptr);
            // Has to follow the insertion, as it takes the values the new module now has. For a
            // state passed in as bytes the defaults are left to the caller; duplicateFX copies
            // them from its source.
            if (fromDefaultPreset)
                makeFXValuesDefaults(controller, bus * 100 + position, fxType);
        },
        [controller, bus, position, refreshOnUndo] {
            controller->removeFXModule(bus, position, refreshOnUndo);
        });
}

// Returns a function that copies one fixed module to a position given later. The source's state is
// read when the function is called and not when it is made, so the module must still have this ID
// then.
FXRackController::DragInsertFunction
FXRackController::makeModuleCopyFunction(int32_t fxType, const std::string& typeName, int32_t moduleId)
{
    INorvaController* controller = controller_;
    const DSPMessageSender* sender = sender_;
    return
        [controller, sender, fxType, typeName, moduleId](int32_t bus, int32_t position, bool withModulation) {
            const nlohmann::json state = decodeFXCbor(sender->sendAddToJsonAsCbor(typeName, moduleId, false));
            controller->insertFXModule(bus, position, fxType, true, state.is_discarded() ? nullptr : &state);
            const int32_t copy = bus * 100 + position;
            copyFXDefaults(controller, moduleId, copy);
            if (!withModulation)
                return;
            // The processor names the new module's parameters as destinations at its next poll.
            sender->sendPollForMessages();
            // The list is complete before the first assignment, so the slots added in the loop are
            // not copied in turn.
            const auto routings = routingsInto(controller, fxParamId(moduleId, 0), fxParamId(moduleId, 999));
            const NorvaDSPSharedData* shared = controller->getDSPSharedData();
            for (const auto& [slot, d] : routings) {
                // When the slots run out, the copy keeps the routings made so far and the rest are
                // left out.
                const int32_t free = controller->findFreeModSlot();
                if (free < 0)
                    return;
                const auto& ids = controller->getModDestinationIDs();
                // The ID's last three digits are the parameter's index in its module: 300102005
                // gives 5. The same index is then looked up on the copy.
                const vst3::ParamID target = controller->getParamIDFor(
                    typeName.c_str(), copy, static_cast<int32_t>(ids[static_cast<size_t>(d)] % 1000));
                // The matrix wants a list position, so the ID is searched among the destinations.
                // If it is not listed, the remaining routings are dropped too.
                const auto found = std::find(ids.begin(), ids.end(), target);
                if (found == ids.end())
                    return;
                const ModSlotRouting routing = modSlotRouting(shared, slot);
                // The assignment carries main, aux and destination only; the slot's other
                // parameters and its curves are copied separately below.
                sender->sendModMatrixAssign(free, routing.main, routing.aux,
                                            static_cast<int32_t>(found - ids.begin()));
                for (int32_t k = 0; k < kNumModSlotParams; ++k)
                    if (vst3::Parameter* from = controller->getParameterObject(modSlotParamID(slot, k)))
                        controller->setParamAndPerformEdit(modSlotParamID(free, k), from->getNormalized());
                for (int32_t shape = 0; shape < 2; ++shape) {
                    vst3::Parameter* flag = controller->getParameterObject(
                        modSlotParamID(slot, shape == 0 ? kModSlotMainCurveData : kModSlotAuxCurveData));
                    const LFOCurveData* curve =
                        shared ? shared->modSlotCurves[static_cast<size_t>(slot)][shape] : nullptr;
                    // Curve data is sent only where the slot's flag says it has some and the
                    // shared data holds a curve; shape 0 is the main curve and 1 the aux curve.
                    if (flag && flag->getNormalized() != 0. && curve)
                        sender->sendCurveEditData("ModSlot", free, shape, curveBytes(*curve));
                }
            }
        };
}

// Records a copy made by pendingDragInsert_, which has to be set beforehand. Returns false and
// changes nothing if it is empty or the target bus does not accept the type.
bool FXRackController::copyFX(int32_t sourceBus, int32_t sourcePosition, int32_t targetBus,
                              int32_t targetPosition, bool withModulation, bool refreshOnUndo)
{
    const int32_t type = controller_->getFXModuleType(sourceBus, sourcePosition);
    if (!controller_->canAddFXModule(targetBus, type) || !pendingDragInsert_)
        return false;
    // A copy of the function goes into the step, so redo does not depend on the member, which may
    // hold something else by then.
    DragInsertFunction insert = pendingDragInsert_;
    INorvaController* controller = controller_;
    const DSPMessageSender* sender = sender_;
    performChange([insert, targetBus, targetPosition,
                   withModulation] { insert(targetBus, targetPosition, withModulation); },
                  [controller, sender, targetBus, targetPosition, withModulation, refreshOnUndo] {
                      // The slots are looked up at undo time and reset before the module goes,
                      // while its parameters can still be found as destinations. 0 to 999 spans
                      // the module's whole ID block.
                      if (withModulation) {
                          const int32_t moduleId = targetBus * 100 + targetPosition;
                          for (const auto& routing :
                               routingsInto(controller, fxParamId(moduleId, 0), fxParamId(moduleId, 999)))
                              resetModSlotParams(sender, controller, routing.first);
                      }
                      controller->removeFXModule(targetBus, targetPosition, refreshOnUndo);
                  });
    return true;
}

void FXRackController::duplicateFX(FXModuleSubController* page)
{
    // The pointer is compared with the known pages before it is used, so a page that has gone is
    // ignored.
    const auto found = std::find_if(modulePages_.begin(), modulePages_.end(),
                                    [page](const auto& known) { return known.get() == page; });
    if (!page || found == modulePages_.end() || !controller_->canAddFXModule(getBus(), page->getFXType()))
        return;
    // The steps below change the rack while the page is still being read, so a reference keeps it
    // alive.
    vst3::IPtr<FXModuleSubController> keep = vst3::IPtr<FXModuleSubController>::share(page);
    const bool opened = beginGroupWithRefresh(getBus());
    // The band's count grows before the copy goes in right behind the original, so the copy falls
    // into the same band. Both changes share one group, so one undo takes both back.
    if (page->getBandIndex() != -1)
        nudgeBandModuleCount(page->getBandIndex(), 1);
    const int32_t position = page->getPosition();
    addFX(page->getFXType(), position + 1, false,
          sender_->sendAddToJsonAsCbor(page->getModuleTypeName(), page->getModuleId(), false));
    // The copy sits one position later, so its module ID is one higher: 102 is duplicated to 103.
    // addFX was given a state and did not set the defaults itself.
    copyFXDefaults(controller_, page->getModuleId(), page->getModuleId() + 1);
    endGroup(opened);
}

// Adds a module inside a splitter's band: the count and the insertion form one group, since either
// alone would shift modules across band borders. The caller supplies the rack position that
// matches the band; createSplitterAddModuleMenu works it out. Refusals come before the group
// opens.
void FXRackController::addFXToBand(FXSplitControllerBase* splitter, int32_t band, int32_t fxType,
                                   int32_t position)
{
    if (!splitter || band < 0 || band >= splitter->getNumBands() ||
        !controller_->canAddFXModule(getBus(), fxType))
        return;
    const bool opened = beginGroupWithRefresh(getBus());
    nudgeBandModuleCount(static_cast<int32_t>(bandIdOf(splitter, band)), 1);
    addFX(fxType, position, false, {});
    endGroup(opened);
}

// --- Moving ----------------------------------------------------------------------------------------

bool FXRackController::moveFX(int32_t sourceBus, int32_t sourcePosition, int32_t targetBus,
                              int32_t targetPosition)
{
    // Dropping a module where it already is records no step.
    if (sourceBus == targetBus && sourcePosition == targetPosition)
        return false;
    // Only a move to another bus adds a module there; within one bus the count stays the same and
    // needs no test.
    if (sourceBus != targetBus &&
        !controller_->canAddFXModule(targetBus, controller_->getFXModuleType(sourceBus, sourcePosition)))
        return false;
    INorvaController* controller = controller_;
    // Undo is the same move with source and target exchanged.
    performChange(
        [controller, sourceBus, sourcePosition, targetBus, targetPosition] {
            controller->moveFXModule(sourceBus, sourcePosition, targetBus, targetPosition, true);
        },
        [controller, sourceBus, sourcePosition, targetBus, targetPosition] {
            controller->moveFXModule(targetBus, targetPosition, sourceBus, sourcePosition, false);
        });
    return true;
}

// Drops a module on another bus. The requested target position is ignored and the module goes to
// the front of the target. The tests stand before the group, so a refused drop leaves no empty
// group behind.
bool FXRackController::moveFXBusDrop(int32_t sourceBus, int32_t sourcePosition, int32_t targetBus, int32_t,
                                     int32_t sourceBand)
{
    if (sourceBus == targetBus ||
        !controller_->canAddFXModule(targetBus, controller_->getFXModuleType(sourceBus, sourcePosition)))
        return false;
    // The move touches two buses, so the refresh on undo is sent with -1 and not with a single
    // bus.
    const bool opened = beginGroupWithRefresh(-1);
    // The module leaves its band, so the source splitter's count drops by one within the same
    // group.
    if (sourceBand != -1)
        nudgeBandModuleCount(sourceBand, -1);
    const bool moved = moveFX(sourceBus, sourcePosition, targetBus, 0);
    endGroup(opened);
    return moved;
}

// --- Removing --------------------------------------------------------------------------------------

void FXRackController::removeFX(int32_t p)
{
    const int32_t bus = getBus();
    const int32_t total = controller_->getNumFXModules(bus);
    // The page is looked up by position as well, so p has to be inside both the rack and the list
    // of pages.
    if (p < 0 || p >= total || p >= static_cast<int32_t>(modulePages_.size()))
        return;
    // Keeps the page alive while its splitter data is read and the band count changes.
    vst3::IPtr<FXModuleSubController> page = modulePages_[static_cast<size_t>(p)];
    const bool opened = beginGroupWithRefresh(bus);
    // Removing a splitter takes the modules of its bands along. With band counts 2 and 1 that is 1
    // + 3 = 4 modules, but for a splitter at position 3 of a bus of 5 it is cut to 2.
    int32_t count = 1;
    if (auto* splitter = dynamic_cast<FXSplitControllerBase*>(page.get())) {
        for (const int32_t bandCount : splitter->getModuleCounts())
            count += std::max(0, bandCount);
        // At most the modules the bus holds after the splitter.
        count = std::min(count, total - p);
    } else if (page->getBandIndex() != -1) {
        nudgeBandModuleCount(page->getBandIndex(), -1);
    }
    // Inclusive ID range of the whole run: for module 102 and a count of 2 it is 300102000 to
    // 300103999.
    const vst3::ParamID first = fxParamId(bus * 100 + p, 0);
    const vst3::ParamID last = first + static_cast<vst3::ParamID>(count) * 1000u - 1u;
    // What undo needs for one module: its type, its state and its parameters' mappings to
    // automation slots.
    struct RemovedModule
    {
        int32_t type;
        std::vector<std::pair<ParamID, int32_t>> proxies;
        std::shared_ptr<nlohmann::json> state;
    };
    std::vector<RemovedModule> removed;
    // Gathered in rack order, and before performChange, since none of it can be read from the rack
    // after the removal.
    for (int32_t k = 0; k < count; ++k) {
        const int32_t type = controller_->getFXModuleType(bus, p + k);
        const FXModuleKind* kind = fxModuleKind(type);
        const char* typeName = kind ? kind->typeName : nullptr;
        auto state = std::make_shared<nlohmann::json>(
            decodeFXCbor(sender_->sendAddToJsonAsCbor(typeName ? typeName : "", bus * 100 + p + k, false)));
        removed.push_back({type, controller_->getFXModuleProxyMappings(bus, p + k), std::move(state)});
    }
    const auto routings = routingsInto(controller_, first, last);
    const FXDefaultsSnapshot defaults = captureFXDefaults(controller_, bus * 100 + p, count);
    INorvaController* controller = controller_;
    const DSPMessageSender* sender = sender_;
    performChange(
        [controller, sender, bus, p, count] {
            // Position p each time, because the following modules move up after each removal. The
            // message is sent once after the last one.
            for (int32_t k = 0; k < count; ++k)
                controller->removeFXModule(bus, p, false);
            sender->sendFXRackMessageKind3(bus);
        },
        [controller, sender, bus, p, removed, routings, defaults] {
            // Inserted in ascending order, so each position exists when its turn comes. A state
            // that did not decode is passed as null.
            for (size_t k = 0; k < removed.size(); ++k) {
                const nlohmann::json* state =
                    removed[k].state->is_discarded() ? nullptr : removed[k].state.get();
                controller->insertFXModule(bus, p + static_cast<int32_t>(k), removed[k].type, false, state);
            }
            // Defaults, destinations and automation slots refer to the modules' parameters, so
            // they follow only after the whole run is back in place.
            restoreFXDefaults(controller, bus * 100 + p, defaults);
            for (const auto& [slot, d] : routings)
                sender->sendModMatrixValue(slot, DSPMessageSender::ModMatrixField::Destination, d);
            for (const auto& module : removed)
                for (const auto& [id, proxy] : module.proxies)
                    controller->mapFXParamToProxy(id, proxy);
        });
    rebuildFXRack();
    endGroup(opened);
}

void FXRackController::removeAllFX()
{
    const int32_t bus = getBus();
    RestoreFunction restore = makeRestoreLambda(bus);
    // A full rack can be modulated from any slot, so the whole matrix is captured instead of
    // searching for the slots concerned.
    std::vector<int32_t> slots(NorvaDSPSharedData::kNumModSlots);
    for (int32_t slot = 0; slot < NorvaDSPSharedData::kNumModSlots; ++slot)
        slots[static_cast<size_t>(slot)] = slot;
    std::function<void()> matrix = makeModMatrixRestoreLambda(controller_, sender_, slots);
    INorvaController* controller = controller_;
    const DSPMessageSender* sender = sender_;
    performChange(
        [controller, sender, bus] {
            // From the last to the first, so that no removal shifts a module still to be removed.
            for (int32_t p = controller->getNumFXModules(bus) - 1; p >= 0; --p)
                controller->removeFXModule(bus, p, false);
            sender->sendFXRackMessageKind3(bus);
        },
        [restore, matrix, bus] {
            // The rack has to be back before the matrix, whose destinations are parameters of its
            // modules.
            restore(bus);
            matrix();
        });
    rebuildFXRack();
}

// --- Whole buses -----------------------------------------------------------------------------------

void FXRackController::copyFXBus()
{
    // The clipboard is a restore function and not a reference to the bus: it keeps the rack as it
    // is now, can be pasted many times and can go to another bus.
    context_->fxBusClipboard = makeRestoreLambda(getBus());
}

void FXRackController::pasteFXBus()
{
    // Copied into a local, so that a later copy to the clipboard does not change what redo of this
    // step pastes.
    std::function<void(int32_t)> paste = context_->fxBusClipboard;
    if (!paste)
        return;
    const int32_t bus = getBus();
    // Captures the target before the paste overwrites it.
    RestoreFunction before = makeRestoreLambda(bus);
    performChange([paste, bus] { paste(bus); }, [before, bus] { before(bus); });
}

// Applies a snapshot of the source to the target. Both snapshots are taken before the change, so
// redo brings the source's rack as it was at the time of copying, whatever happened to it since.
bool FXRackController::copyAllFX(int32_t sourceBus, int32_t targetBus)
{
    RestoreFunction source = makeRestoreLambda(sourceBus);
    RestoreFunction before = makeRestoreLambda(targetBus);
    performChange([source, targetBus] { source(targetBus); }, [before, targetBus] { before(targetBus); });
    return true;
}

bool FXRackController::moveAllFX(int32_t sourceBus, int32_t targetBus)
{
    // Both buses are captured, since the move empties one and replaces the other; undo applies the
    // two snapshots instead of moving modules back.
    RestoreFunction sourceBefore = makeRestoreLambda(sourceBus);
    RestoreFunction targetBefore = makeRestoreLambda(targetBus);
    INorvaController* controller = controller_;
    const DSPMessageSender* sender = sender_;
    performChange(
        [controller, sender, sourceBus, targetBus] {
            // The target is cleared first, so the moved modules can be placed from position 0.
            for (int32_t p = controller->getNumFXModules(targetBus) - 1; p >= 0; --p)
                controller->removeFXModule(targetBus, p, false);
            // The source's first module is taken each time, as the rest move up, while `next`
            // counts up on the target: A, B arrive as A at 0 and B at 1. The break on a refused
            // move is needed, because the source would then never become empty and the loop would
            // not end.
            for (int32_t next = 0; controller->getNumFXModules(sourceBus) > 0; ++next)
                if (!controller->moveFXModule(sourceBus, 0, targetBus, next, false))
                    break;
            // Sent once for both buses with -1, after the last move.
            sender->sendFXRackMessageKind3(-1);
        },
        [sourceBefore, targetBefore, sourceBus, targetBus] {
            targetBefore(targetBus);
            sourceBefore(sourceBus);
        });
    // performChange clears the name and selection of the selected bus; the emptied source is
    // cleared by its own index, as it need not be that bus.
    context_->fxRackNames[static_cast<size_t>(sourceBus)].clear();
    if (auto& list = context_->fileMenus.fxRacks[static_cast<size_t>(sourceBus)])
        list->clearSelection(false);
    return true;
}
