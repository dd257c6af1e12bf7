// The LFO page's side of the 16 LFO point-modulation buses: which buses are in use, the bus
// submenus, making a bus from a source, adding and removing points, and keeping the assignments
// in step when the views insert or remove points. Every change is one undo step.
#include "source/GUI/Pages/LFOController.h"

#include "source/Controller/ControllerLFOPointModAssignments.h"
#include "source/Controller/NorvaController.h"
#include "source/GUI/ModulationAssignment.h"
#include "source/GUI/Pages/PageParams.h"
#include "source/GUI/Views/VellOptionMenu.h"

#include <algorithm>
#include <set>

using namespace vgui;

namespace {

constexpr int32_t kNoSource = 0;
constexpr int32_t kFixedSource = 38;
constexpr const char* kMatrixFullTitle = "The Mod Matrix is Full";
constexpr const char* kMatrixFullMessage =
    "Assignment cannot be made because all mod matrix slots are in use.";

vst3::ParamID busID(int32_t bus)
{
    // Bus parameters lie 1,000 apart, so bus 3, titled "LFO Bus 4", is kFirstBusID + 3000.
    return LFOController::kFirstBusID + 1000 * static_cast<vst3::ParamID>(bus);
}

bool holds(const std::vector<int32_t>& list, int32_t value)
{
    return std::find(list.begin(), list.end(), value) != list.end();
}

}  // namespace

void LFOController::getUsedLFOBuses(std::array<bool, kNumBuses>& used, bool includeAssignments)
{
    used.fill(false);
    // The store is consulted only on request. The bus number is checked before it becomes an array
    // index, so an entry outside the range is passed over.
    if (includeAssignments)
        if (const auto* store = pointMods())
            for (const auto& entry : store->entries())
                if (entry.values[0] >= 0 && entry.values[0] < kNumBuses)
                    used[static_cast<size_t>(entry.values[0])] = true;
    // The buses are taken to be consecutive destinations starting at that of bus 0, so destination
    // base + 5 marks bus 5. If bus 0 has no destination, only the marks from the assignments
    // remain.
    const int32_t base = page_params::destinationIndexOf(controller_, busID(0));
    if (base < 0)
        return;
    const NorvaDSPSharedData* shared = controller_->getDSPSharedData();
    for (int32_t slot = 0; slot < kNumModSlots; ++slot) {
        const int32_t d = modSlotRouting(shared, slot).destination;
        if (d >= base && d < base + kNumBuses)
            used[static_cast<size_t>(d - base)] = true;
    }
}

SharedPointer<VellOptionMenu>
LFOController::createLFOBusMenu(int32_t target, const std::array<bool, kNumBuses>& used,
                                std::vector<int32_t> points,
                                const std::vector<LFOPointModAssignment>& existing, bool& anyAssigned)
{
    std::sort(points.begin(), points.end());
    auto menu = makeOwned<VellOptionMenu>(vgui::kMultipleCheckStyle);
    auto self = vst3::IPtr<LFOController>::share(this);
    // Used buses are listed as direct entries, but only the first unused one is offered. With
    // buses 0 and 2 in use, the menu shows LFO Bus 1, LFO Bus 2 with a submenu of sources, and LFO
    // Bus 3; later free buses are left out.
    bool newBusOffered = false;
    for (int32_t bus = 0; bus < kNumBuses; ++bus) {
        const std::string title = "LFO Bus " + std::to_string(bus + 1);
        if (used[static_cast<size_t>(bus)]) {
            bool hit = false;
            // One assigned point is enough to tick the bus. If 2 and 5 are selected and only 5 is
            // on this bus for this target, the entry is ticked and choosing it removes 5; point 2
            // is not added.
            for (const auto& entry : existing)
                if (entry.values[4] == target && entry.values[0] == bus && holds(points, entry.values[3]))
                    hit = true;
            anyAssigned = anyAssigned || hit;
            if (hit)
                page_params::addLambdaItem(
                    menu.get(), title,
                    [self, bus, target, points] { self->removePointsFromBus(bus, target, points); }, true,
                    true);
            else
                page_params::addLambdaItem(menu.get(), title, [self, bus, target, points] {
                    self->addPointsToBus(bus, target, points);
                });
        } else if (!newBusOffered) {
            newBusOffered = true;
            auto sources = makeOwned<VellOptionMenu>(vgui::kMultipleCheckStyle);
            // Choosing a source does both jobs at once: it routes the source to the free bus and
            // puts the selected points on that bus.
            createModSourceMenu(sources.get(), busID(bus), {}, {}, {kNoSource, kFixedSource},
                                [self, bus, target, points](int32_t source) {
                                    self->makeBusAndAssignPoints(bus, source, target, points);
                                });
            menu->addEntry(sources.get(), title);
        }
    }
    return menu;
}

void LFOController::makeBusAndAssignPoints(int32_t bus, int32_t source, int32_t target,
                                           const std::vector<int32_t>& points)
{
    // The free slot is checked before anything changes, so a full matrix leads to a message and
    // leaves neither assignments nor an undo step behind.
    if (controller_->findFreeModSlot() == -1) {
        controller_->alert(kMatrixFullTitle, "%s", kMatrixFullMessage);
        return;
    }
    auto* store = pointMods();
    if (!store)
        return;
    const DSPMessageSender* dsp = sender_;
    INorvaController* controller = controller_;
    const int32_t lfo = getModuleIndex();
    const int32_t type = lfoType_;
    // The restore function is made before the action runs, so it holds the store without the new
    // points.
    std::function<void()> restore = store->makeRestoreLambda();
    performAndAdd(
        [=] {
            assignModSource(dsp, controller, source, busID(bus), nullptr, false);
            store->assignMany(bus, lfo, type, points, target);
        },
        [=] {
            restore();
            // The bus offered for this was not in use, so on undo every matrix slot routed to it
            // can be reset without losing an older routing.
            removeBusModulations(dsp, controller, bus);
        });
}

void LFOController::addPointsToBus(int32_t bus, int32_t target, const std::vector<int32_t>& points)
{
    auto* store = pointMods();
    if (!store)
        return;
    const int32_t lfo = getModuleIndex();
    const int32_t type = lfoType_;
    // makeRestoreLambda is evaluated as an argument, before performAndAdd starts, so undo goes
    // back to the assignments as they were before this call.
    performAndAdd([=] { store->assignMany(bus, lfo, type, points, target); }, store->makeRestoreLambda());
}

void LFOController::removePointsFromBus(int32_t bus, int32_t target, const std::vector<int32_t>& points)
{
    auto* store = pointMods();
    if (!store)
        return;
    const int32_t lfo = getModuleIndex();
    const int32_t type = lfoType_;
    performAndAdd(
        [=] {
            // The positions are looked up inside the action, each time it runs, because stored
            // positions could be out of date on a redo. An entry must match in bus, LFO, type,
            // target and point; the same point on another bus or target stays.
            std::vector<int32_t> positions;
            const auto& entries = store->entries();
            for (size_t i = 0; i < entries.size(); ++i) {
                const auto& v = entries[i].values;
                if (v[0] == bus && v[1] == lfo && v[2] == type && v[4] == target && holds(points, v[3]))
                    positions.push_back(static_cast<int32_t>(i));
            }
            store->removeAt(positions);
        },
        store->makeRestoreLambda());
}

void LFOController::removeBusModulations(const DSPMessageSender* dsp, INorvaController* controller,
                                         int32_t bus)
{
    // A bus number out of range, or one without a destination, gives -1 and nothing is reset.
    // Otherwise every slot routed to the bus is cleared, not just the first.
    const int32_t d =
        bus >= 0 && bus < kNumBuses ? page_params::destinationIndexOf(controller, busID(bus)) : -1;
    if (d < 0)
        return;
    const NorvaDSPSharedData* shared = controller->getDSPSharedData();
    for (int32_t slot = 0; slot < kNumModSlots; ++slot)
        if (modSlotRouting(shared, slot).destination == d)
            resetModSlotParams(dsp, controller, slot);
}

void LFOController::removeAllModulations(const std::vector<int32_t>& points,
                                         const std::vector<int32_t>& curves)
{
    auto* store = pointMods();
    if (!store)
        return;
    std::vector<LFOPointModAssignment> removed;
    std::set<int32_t> removedBuses;
    std::set<int32_t> keptBuses;
    for (const auto& entry : store->entries()) {
        const auto& v = entry.values;
        // The points list covers both X and Y assignments, and the curves list only those with the
        // curve target, because point 2 and curve 2 share an index but are different things.
        const bool match = v[1] == getModuleIndex() && v[2] == lfoType_ &&
                           (v[4] == kTargetCurve ? holds(curves, v[3]) : holds(points, v[3]));
        if (match) {
            removed.push_back(entry);
            removedBuses.insert(v[0]);
        } else {
            // Entries of other LFOs and types count as kept too. A bus they still use must not
            // lose its source, so only buses found in removedBuses alone have their matrix slots
            // cleared.
            keptBuses.insert(v[0]);
        }
    }
    std::vector<int32_t> slots;
    const NorvaDSPSharedData* shared = controller_->getDSPSharedData();
    for (const int32_t bus : removedBuses) {
        if (keptBuses.count(bus) != 0)
            continue;
        const int32_t d = page_params::destinationIndexOf(controller_, busID(bus));
        for (int32_t slot = 0; slot < kNumModSlots && d >= 0; ++slot)
            if (modSlotRouting(shared, slot).destination == d)
                slots.push_back(slot);
    }
    const DSPMessageSender* dsp = sender_;
    INorvaController* controller = controller_;
    // Both restore functions are made before the action. The slot list is fixed at this point as
    // well, so action and undo work on the same slots.
    std::function<void()> restoreSlots = makeModMatrixRestoreLambda(controller_, sender_, slots);
    std::function<void()> restoreStore = store->makeRestoreLambda();
    performAndAdd(
        [=] {
            store->removeMatching(removed);
            for (const int32_t slot : slots)
                resetModSlotParams(dsp, controller, slot);
        },
        [=] {
            restoreSlots();
            restoreStore();
        });
}

// --- Point insertions and removals during an edit ------------------------------------------------

void LFOController::beginPointModEdit()
{
    // The first call in an edit takes the snapshots and later calls return at once. Taking them
    // again would replace the state before the edit with one already changed.
    if (pointModEditOpen_)
        return;
    oldAssignments_ = ownAssignments();
    // Every matrix slot is included because it is not yet known which buses the edit will empty.
    std::vector<int32_t> all(kNumModSlots);
    for (int32_t slot = 0; slot < kNumModSlots; ++slot)
        all[static_cast<size_t>(slot)] = slot;
    modMatrixRestore_ = makeModMatrixRestoreLambda(controller_, sender_, all);
    pointModEditOpen_ = true;
}

void LFOController::pointInserted(int32_t k)
{
    auto* store = pointMods();
    if (!store)
        return;
    // A copy is walked because setAt writes to the store. Inserting at 2 moves assignments on 2 to
    // 3 and on 5 to 6, while those on 1 stay. The edit is opened only when an entry really moves.
    const LFOPointModList entries = store->entries();
    for (size_t i = 0; i < entries.size(); ++i) {
        const auto& v = entries[i].values;
        if (v[1] != getModuleIndex() || v[2] != lfoType_ || v[3] < k)
            continue;
        beginPointModEdit();
        store->setAt(static_cast<int32_t>(i), v[0], v[1], v[2], v[3] + 1, v[4]);
    }
}

void LFOController::pointRemoved(int32_t k)
{
    auto* store = pointMods();
    if (!store)
        return;
    beginPointModEdit();
    const LFOPointModList entries = store->entries();
    std::vector<int32_t> positions;
    std::set<int32_t> removedBuses;
    std::set<int32_t> keptBuses;
    for (size_t i = 0; i < entries.size(); ++i) {
        const auto& v = entries[i].values;
        // No target is compared here, so X, Y and curve assignments at index k all go together.
        if (v[1] == getModuleIndex() && v[2] == lfoType_ && v[3] == k) {
            positions.push_back(static_cast<int32_t>(i));
            removedBuses.insert(v[0]);
        } else {
            keptBuses.insert(v[0]);
        }
    }
    // Later entries are renumbered before the removal, since setAt uses positions that removeAt
    // would shift. Removing point 2 turns 3 into 2 and 5 into 4. The lower bound of 2 means that
    // no entry is moved onto point 0.
    for (size_t i = 0; i < entries.size(); ++i) {
        const auto& v = entries[i].values;
        if (v[1] == getModuleIndex() && v[2] == lfoType_ && v[3] > k && v[3] >= 2)
            store->setAt(static_cast<int32_t>(i), v[0], v[1], v[2], v[3] - 1, v[4]);
    }
    store->removeAt(positions);
    for (const int32_t bus : removedBuses)
        if (keptBuses.count(bus) == 0) {
            // A bus whose last assignment has gone loses its matrix routing at once. This happens
            // outside performAndAdd, so the matrix snapshot from beginPointModEdit must exist
            // already; the bus is also noted in clearedBuses_.
            removeBusModulations(sender_, controller_, bus);
            clearedBuses_.push_back(bus);
        }
}
