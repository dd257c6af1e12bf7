/*
 * Keeps the list that ties LFO points to modulation buses, and mirrors edits of it through the
 * message sender. An edit changes the list, sends either one small action or a copy of the whole
 * list, and ends by calling changed(). Each entry also carries two playback numbers, span and
 * offset, which refreshBus() derives from the mod slots feeding its bus. watchModSlots() registers
 * for the slots' amount and polarity parameters, whose changes arrive in update() and refresh the
 * bus concerned. A restore function captures the list for a later return to it.
 */
#include "source/Controller/ControllerLFOPointModAssignments.h"

#include "source/Controller/INorvaController.h"
#include "source/Core/Messages/DSPMessageSender.h"
#include "source/DSP/SoundJsonKeys.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

using namespace vst3;

namespace {

using Values = LFOPointModAssignmentAction::Values;

// Only the five values are set. The playback numbers keep their defaults until refreshBus() fills
// them, so callers refresh the bus after storing the entry.
LFOPointModAssignment makeEntry(const Values& values)
{
    LFOPointModAssignment entry;
    entry.values = values;
    return entry;
}

// The action travels as raw bytes, so its size must agree with the record size named in the type.
RecordBytes<record_size::kLFOPointModAssignmentAction> bytesOf(const LFOPointModAssignmentAction& action)
{
    return RecordBytes<record_size::kLFOPointModAssignmentAction>(reinterpret_cast<const std::byte*>(&action),
                                                                  sizeof action);
}

}  // namespace

ControllerLFOPointModAssignments::ControllerLFOPointModAssignments(INorvaController* controller,
                                                                   const DSPMessageSender* sender)
    : controller_(controller), sender_(sender)
{}

ControllerLFOPointModAssignments::~ControllerLFOPointModAssignments()
{
    stopWatching();
}

void ControllerLFOPointModAssignments::sendAction(const LFOPointModAssignmentAction& action)
{
    if (sender_)
        sender_->sendLFOPointModAssignmentAction(bytesOf(action));
}

void ControllerLFOPointModAssignments::sendWholeList()
{
    if (!sender_)
        return;
    auto copy = std::make_unique<LFOPointModList>();
    // The copy gets at least the capacity of list_, not just its size. It thus has room for the
    // entries that assign() sends one by one before list_ next has to grow.
    copy->reserve(list_.capacity());
    copy->assign(list_.begin(), list_.end());
    sender_->sendLFOPointModList(makeHandOver(std::move(copy)));
}

void ControllerLFOPointModAssignments::assign(int32_t busID, int32_t lfoID, int32_t lfoType, int32_t pointID,
                                              int32_t target)
{
    // This one combination is ignored: nothing is stored, sent or reported.
    if (lfoType == 0 && pointID == 0 && target == 0)
        return;
    // LFO, type, point and target identify an entry; the bus does not. Assigning the same target
    // from bus 2 when bus 1 already holds it therefore replaces the entry instead of adding a
    // second one.
    for (size_t n = 0; n < list_.size(); ++n) {
        const Values& v = list_[n].values;
        if (v[soundjson::kPointModLfo] == lfoID && v[soundjson::kPointModType] == lfoType &&
            v[soundjson::kPointModPoint] == pointID && v[soundjson::kPointModTarget] == target) {
            setAt(static_cast<int32_t>(n), busID, lfoID, lfoType, pointID, target);
            return;
        }
    }
    const Values values = {busID, lfoID, lfoType, pointID, target};
    // A changed capacity shows that the push made the list grow. With room for four and four
    // entries, the fifth grows it and the whole list is sent with its new capacity; while there is
    // room, a single append is enough.
    const size_t capacity = list_.capacity();
    list_.push_back(makeEntry(values));
    if (list_.capacity() != capacity)
        sendWholeList();
    else
        sendAction(LFOPointModAssignmentAction::append(values));
    refreshBus(busID);
    changed();
}

void ControllerLFOPointModAssignments::assignMany(int32_t busID, int32_t lfoID, int32_t lfoType,
                                                  const std::vector<int32_t>& pointIDs, int32_t target)
{
    // Each point goes through assign() by itself, so each sends its own message and calls
    // changed() separately.
    for (int32_t pointID : pointIDs)
        assign(busID, lfoID, lfoType, pointID, target);
}

void ControllerLFOPointModAssignments::setAt(int32_t index, int32_t busID, int32_t lfoID, int32_t lfoType,
                                             int32_t pointID, int32_t target)
{
    if (index < 0 || static_cast<size_t>(index) >= list_.size())
        return;
    const Values values = {busID, lfoID, lfoType, pointID, target};
    list_[static_cast<size_t>(index)] = makeEntry(values);
    sendAction(LFOPointModAssignmentAction::replace(index, values));
    // Only the new bus needs a refresh. Span and offset depend on the mod slots, not on how many
    // entries use a bus, so the entries left on the old bus keep correct numbers.
    refreshBus(busID);
    changed();
}

void ControllerLFOPointModAssignments::removeAt(const std::vector<int32_t>& indexes)
{
    // Indexes out of range and duplicates are dropped first. With four entries, {5, 2, 2, -1}
    // comes down to {2}, which then counts as a single removal.
    std::vector<int32_t> valid;
    for (int32_t index : indexes)
        if (index >= 0 && static_cast<size_t>(index) < list_.size())
            valid.push_back(index);
    std::sort(valid.begin(), valid.end());
    valid.erase(std::unique(valid.begin(), valid.end()), valid.end());
    if (valid.empty())
        return;
    if (valid.size() == 1) {
        list_.erase(list_.begin() + valid.front());
        sendAction(LFOPointModAssignmentAction::remove(valid.front()));
    } else {
        // Erasing from the highest index down keeps the remaining indexes valid: for {1, 3},
        // removing 3 first leaves entry 1 in its place. The result goes out as one list instead of
        // a chain of removals whose indexes would shift.
        for (auto it = valid.rbegin(); it != valid.rend(); ++it)
            list_.erase(list_.begin() + *it);
        sendWholeList();
    }
    changed();
}

void ControllerLFOPointModAssignments::removeMatching(const std::vector<LFOPointModAssignment>& entries)
{
    std::vector<int32_t> indexes;
    // Entries are compared by their five values alone, as the playback numbers may differ for the
    // same assignment. If nothing matches, removeAt() gets an empty list and returns without a
    // message.
    for (size_t n = 0; n < list_.size(); ++n)
        if (std::any_of(entries.begin(), entries.end(),
                        [&](const LFOPointModAssignment& e) { return e.values == list_[n].values; }))
            indexes.push_back(static_cast<int32_t>(n));
    removeAt(indexes);
}

void ControllerLFOPointModAssignments::clearAll()
{
    // clear() keeps the vector's capacity, so assignments that follow can still go out as single
    // appends.
    list_.clear();
    sendAction(LFOPointModAssignmentAction::clear());
    changed();
}

void ControllerLFOPointModAssignments::refreshBus(int32_t busID)
{
    if (!controller_ || busID < 0 || busID >= kNumBuses)
        return;
    // The scan over the slots is skipped when no entry would take its result.
    const bool used = std::any_of(list_.begin(), list_.end(), [busID](const LFOPointModAssignment& a) {
        return a.values[soundjson::kPointModBus] == busID;
    });
    if (!used)
        return;
    const ParamID busValue = kBusValueBase + static_cast<ParamID>(busID) * 1000;
    double low = 0.0;
    double high = 0.0;
    for (int32_t slot = 0; slot < kNumModSlots; ++slot) {
        if (controller_->getModSlotDestinationID(slot) != busValue)
            continue;
        Parameter* amount =
            controller_->getParameterObject(kSlotAmountBase + static_cast<ParamID>(slot) * 1000);
        Parameter* bipolar =
            controller_->getParameterObject(kSlotBipolarBase + static_cast<ParamID>(slot) * 1000);
        if (!amount)
            continue;
        // Maps the stored 0..1 to a depth of -1..1: 0.75 becomes 0.5, and 0.5 becomes 0.
        const double d = 2.0 * amount->getNormalized() - 1.0;
        // A bipolar slot swings half its depth to each side, whatever the sign. A one-sided slot
        // widens only the side its sign points to.
        if (bipolar && bipolar->getNormalized() >= 0.5) {
            const double g = std::fabs(d * 0.5);
            low -= g;
            high += g;
        } else if (d >= 0.0) {
            high += d;
        } else {
            low += d;
        }
    }
    // The offset is where zero lies within the range, as a fraction of the span. A one-sided and a
    // bipolar slot, both with depth 0.5, give low -0.25 and high 0.5 + 0.25 = 0.75, so the span is
    // 1 and the offset 0.25.
    const auto span = static_cast<float>(high - low);
    // A bus that no slot feeds has no span; its entries then keep the point where it is.
    const float offset = span == 0.0f ? 0.0f : -1.0f / span * static_cast<float>(low);
    for (LFOPointModAssignment& a : list_)
        if (a.values[soundjson::kPointModBus] == busID) {
            a.playback[0] = span;
            a.playback[1] = offset;
        }
}

void ControllerLFOPointModAssignments::update(FUnknown* changedUnknown, int32 message)
{
    auto* parameter = dynamic_cast<Parameter*>(FObject::unknownToObject(changedUnknown));
    if (!parameter)
        return;
    // A parameter about to go must leave watched_ now, or stopWatching() would later call into a
    // destroyed object.
    if (message == IDependent::kWillDestroy) {
        parameter->removeDependent(this);
        watched_.erase(std::remove(watched_.begin(), watched_.end(), parameter), watched_.end());
        return;
    }
    if (message != IDependent::kChanged || !controller_)
        return;
    const ParamID id = parameter->getInfo().id;
    int32_t slot = -1;
    // A slot's parameters lie 1000 apart, so only exact multiples above a base count: base + 3000
    // is slot 3, while base + 3001 is another parameter and leaves the slot at -1.
    for (ParamID base : {kSlotAmountBase, kSlotBipolarBase})
        if (id >= base && id < base + kNumModSlots * 1000 && (id - base) % 1000 == 0)
            slot = static_cast<int32_t>((id - base) / 1000);
    if (slot < 0)
        return;
    // The change matters only if the slot feeds an LFO point bus. A slot without a destination
    // gives a null type, which must be caught before strcmp().
    const ParamID destination = controller_->getModSlotDestinationID(slot);
    const char* type = destination == kNoParamID ? nullptr : controller_->getModuleTypeName(destination);
    if (!type || std::strcmp(type, "LFOPointModBus") != 0)
        return;
    refreshBus(controller_->getModuleIndex(destination));
    changed();
}

std::function<void()> ControllerLFOPointModAssignments::makeRestoreLambda()
{
    // The shared reference keeps this object alive for as long as the returned function exists.
    // The list is copied at the time of this call, so the function must be made before the edit it
    // is to take back.
    IPtr<ControllerLFOPointModAssignments> self = IPtr<ControllerLFOPointModAssignments>::share(this);
    return [self, saved = list_]() {
        // Only the assignments are compared. If they already match, the function sends nothing and
        // reports no change.
        const bool same = std::equal(saved.begin(), saved.end(), self->list_.begin(), self->list_.end(),
                                     [](const LFOPointModAssignment& a, const LFOPointModAssignment& b) {
                                         return a.values == b.values;
                                     });
        if (same)
            return;
        self->list_ = saved;
        self->sendWholeList();
        self->changed();
    };
}

void ControllerLFOPointModAssignments::loadFromJson(const nlohmann::json& state,
                                                    const std::array<bool, kNumLFOs>& lockedLFOs)
{
    // This changes only the controller's list; no action or list is sent from here. All buses are
    // then refreshed, since entries of any of them may have been read.
    soundjson::readPointModAssignments(state, lockedLFOs, list_);
    for (int32_t bus = 0; bus < kNumBuses; ++bus)
        refreshBus(bus);
    changed();
}

void ControllerLFOPointModAssignments::watchModSlots()
{
    if (!controller_)
        return;
    for (int32_t slot = 0; slot < kNumModSlots; ++slot)
        for (ParamID base : {kSlotAmountBase, kSlotBipolarBase}) {
            Parameter* parameter = controller_->getParameterObject(base + static_cast<ParamID>(slot) * 1000);
            // Skipping parameters already watched lets this run more than once without registering
            // twice or adding duplicates to watched_.
            if (!parameter || parameter->hasDependent(this))
                continue;
            parameter->addDependent(this);
            watched_.push_back(parameter);
        }
}

void ControllerLFOPointModAssignments::stopWatching()
{
    // The plain pointers are still valid here because update() takes out each parameter that
    // announces its destruction. The destructor relies on this call, so that no parameter goes on
    // notifying an object that is gone.
    for (Parameter* parameter : watched_)
        parameter->removeDependent(this);
    watched_.clear();
}
