// What changes the matrix from outside its evaluation: module parameters and slots it listens to,
// slots moved and sorted as one batch, locks, automation values and the change messages.
#include "source/DSP/Modulation/ModMatrix.h"

#include "source/Core/Messages/OutgoingMessage.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <tuple>

namespace {

// The & 63 keeps the shift defined for whatever n comes in, but it also wraps: bit(64) equals
// bit(0). A caller whose index can leave 0 to 63 has to check the range first.
constexpr uint64_t bit(int32_t n)
{
    return uint64_t{1} << (n & 63);
}

}  // namespace

// --- listeners ----------------------------------------------------------------------------------------

void ModMatrix::bindUnlisted(const PublisherEntry& entry)
{
    auto at = std::find(unlisted_.begin(), unlisted_.end(), entry.module);
    if (at == unlisted_.end()) {
        entry.module->moduleListener = this;
        // Has to be taken before the push_back below, while the size is still the new module's
        // index.
        entry.module->listenerTag = -1 - static_cast<int32_t>(unlisted_.size());
        unlisted_.push_back(entry.module);
        // unlistedMasks_ may already be longer than unlisted_, in which case the vector at this
        // index is reused.
        if (unlistedMasks_.size() < unlisted_.size())
            unlistedMasks_.emplace_back();
        // The push_back may have moved the storage, so the iterator is taken afresh.
        at = unlisted_.end() - 1;
    }
    unlistedMasks_[static_cast<size_t>(at - unlisted_.begin())].push_back(&entry.record->changedMask);
}

// Shifts each voice by the change in the global value instead of overwriting it, which keeps
// whatever offset the voice had. With the global value going from 0.4 to 0.5, a voice whose
// modulated value was 0.6 ends at 0.7.
void ModMatrix::paramChanged(double value, int32_t moduleIndex, int32_t k)
{
    if (moduleIndex < 0) {
        const auto u = static_cast<size_t>(-1 - moduleIndex);
        // A mask has 64 bits, so a parameter index beyond them is dropped here and not wrapped
        // onto another parameter's bit.
        if (u < unlisted_.size() && k >= 0 && k < 64)
            for (uint64_t* mask : unlistedMasks_[u])
                *mask |= bit(k);
        return;
    }
    if (moduleIndex < 0 || moduleIndex >= static_cast<int32_t>(modules_.size()) || k < 0)
        return;
    VellModule* module = modules_[static_cast<size_t>(moduleIndex)];
    if (k >= module->numParams())
        return;
    const auto idx = static_cast<size_t>(moduleBase_[static_cast<size_t>(moduleIndex)] + k);
    const double previous = globalBase_[idx];
    const double delta = value - previous;
    globalBase_[idx] = value;
    // A voice's entry that held the global value holds it still when the value is the same to the
    // bit and adding 0 keeps it (neither -0 nor NaN); otherwise it now differs (by the voice's own
    // rounding of the sum below, or until a deferred reset takes the new value).
    if (std::bit_cast<uint64_t>(value) != std::bit_cast<uint64_t>(previous) || std::isnan(previous) ||
        (previous == 0.0 && std::signbit(previous)))
        for (auto& vp : voices_)
            markDiffering(*vp, idx);
    // globalBase_ already holds the new value, so the voices can be left behind here;
    // endBatchChange resets their destinations once for the whole batch.
    if (deferVoices_) {
        voicesStale_ = true;
        if (moduleKinds_[static_cast<size_t>(moduleIndex)] == Kind::Macro && module->instanceIndex >= 0)
            staleMacros_ |= bit(module->instanceIndex);
        return;
    }
    for (auto& vp : voices_) {
        if (uint64_t* mask = vp->moduleMasks[static_cast<size_t>(moduleIndex)])
            *mask |= bit(k);
        vp->base[idx] += delta;
        vp->modulated[idx] += delta;
    }
    // A macro is also a source for connections, so its new value has to reach the voices' source
    // tables and mark the slots that depend on it.
    if (moduleKinds_[static_cast<size_t>(moduleIndex)] == Kind::Macro)
        updateSourceForAllVoices(module->instanceIndex);
}

// Marks everything that depends on the slot's source or aux, which may include other slots reading
// the same ones. Evaluating those again costs a little time but gives the value they already had.
// The work itself happens in the next evaluateConnections.
void ModMatrix::slotParamChanged(int32_t s)
{
    if (s < 0 || s >= kNumSlots)
        return;
    if (deferVoices_) {
        voicesStale_ = true;
        return;
    }
    const int32_t src = slotSource_[static_cast<size_t>(s)];
    const int32_t aux = slotAux_[static_cast<size_t>(s)];
    for (auto& vp : voices_)
        vp->dirty |= vp->dependents[static_cast<size_t>(src)] | vp->dependents[static_cast<size_t>(aux)];
}

// Puts the slot's destination back to its unmodulated base while the records still point at it.
// Once the slot aims elsewhere nothing would rewrite the old destination, and it would keep its
// last modulated value.
void ModMatrix::slotWillChange(int32_t s)
{
    if (s < 0 || s >= kNumSlots)
        return;
    if (deferVoices_) {
        voicesStale_ = true;
        if (kindOfSlotDestination(s) == Kind::Macro)
            staleMacros_ |= bit(slot(s).destinationModule()->instanceIndex);
        return;
    }
    for (auto& vp : voices_) {
        const SlotRecord& r = vp->records[static_cast<size_t>(s)];
        // A null base means there is nothing to restore, and a base that is the destination itself
        // would only be copied onto itself.
        if (r.base != nullptr && r.base != r.destination) {
            *r.destination = *r.base;
            *r.changedMask |= r.changedBit;
        }
    }
    // The macro's own value was just put back, so what it delivers as a source has to be read
    // again.
    if (kindOfSlotDestination(s) == Kind::Macro)
        updateSourceForAllVoices(slot(s).destinationModule()->instanceIndex);
}

void ModMatrix::slotDidChange(int32_t s)
{
    if (s < 0 || s >= kNumSlots)
        return;
    // The summary is refreshed even inside a batch; only the two passes over the whole matrix
    // below wait for endBatchChange.
    updateSlotSummary(s);
    if (batch_)
        return;
    computeDependencyMasks();
    countSlotDestinations();
}

// Only leaves a bit for refreshSlotTimings, which takes the whole set with one exchange. The
// release half of this operation pairs with the acquire there, so curve data written before this
// call is visible to the thread that takes the bit.
void ModMatrix::slotCurveRendered(int32_t s)
{
    if (s >= 0 && s < kNumSlots)
        renderedCurves_.fetch_or(bit(s), std::memory_order_acq_rel);
}

// --- moving and sorting -------------------------------------------------------------------------------

void ModMatrix::beginBatchChange(bool deferVoices)
{
    // Runs before the two flags are set, so every destination is restored at once and while the
    // slots still have their old contents, even when the voices are to be deferred.
    for (int32_t s = 0; s < kNumSlots; ++s)
        slotWillChange(s);
    batch_ = true;
    deferVoices_ = deferVoices;
}

void ModMatrix::endBatchChange()
{
    batch_ = false;
    for (int32_t s = 0; s < kNumSlots; ++s)
        updateSlotSummary(s);
    // These passes work over all slots, so they follow the loop that brings every summary up to
    // date.
    computeDependencyMasks();
    countSlotDestinations();
    markChanged();
    if (!deferVoices_)
        return;
    deferVoices_ = false;
    // One reset per voice stands in for all the deferred changes, however many there were.
    if (voicesStale_)
        for (int32_t v = 0; v < kNumVoices; ++v)
            resetVoiceDestinations(v);
    voicesStale_ = false;
    // Walks the set from bit 0 and stops when no bits remain: binary 101 refreshes macros 0 and 2
    // and leaves the mask at zero for the next batch.
    for (int32_t k = 0; staleMacros_ != 0; ++k, staleMacros_ >>= 1)
        if (staleMacros_ & 1)
            updateSourceForAllVoices(k);
}

// Swaps neighbours along the way, so the slots in between keep their order and shift by one.
// Moving 2 to 5 swaps 2 with 3, 3 with 4 and 4 with 5: the old slot 2 ends at 5 and the old 3, 4
// and 5 sit at 2, 3 and 4.
void ModMatrix::moveSlot(int32_t from, int32_t to)
{
    if (from < 0 || from >= kNumSlots || to < 0 || to >= kNumSlots || from == to)
        return;
    beginBatchChange();
    const int32_t step = from < to ? 1 : -1;
    for (int32_t i = from; i != to; i += step)
        slot(i).swapContents(slot(i + step));
    endBatchChange();
}

// Mode 0 orders by source first, mode 1 by destination first. The order is worked out completely
// from keys read before the batch begins, since the swaps move the contents that those keys
// describe.
void ModMatrix::sortSlots(int32_t mode)
{
    if (mode != 0 && mode != 1)
        return;
    struct Key
    {
        int32_t source;
        int32_t aux;
        int32_t group;  // 0 any destination, 1 "Global", 2 "VoicePanel"
        uint32_t flat;  // none sorts last
        double amount;
        double out;
    };
    std::array<Key, kNumSlots> keys{};
    // Source 0 gets key 60 so that it follows the sources with lower keys. Sources above
    // kDiscreteRandomSource share its key and are then ordered by the remaining fields.
    const auto sourceKey = [](int32_t x) { return x == 0 ? 60 : std::min(x, kDiscreteRandomSource); };
    for (int32_t s = 0; s < kNumSlots; ++s) {
        const ModSlot& sl = slot(s);
        const Kind kind = kindOfSlotDestination(s);
        keys[static_cast<size_t>(s)] = {sourceKey(sl.source()),
                                        sourceKey(sl.aux()),
                                        kind == Kind::VoicePanel ? 2 : (kind == Kind::Global ? 1 : 0),
                                        static_cast<uint32_t>(slotFlat_[static_cast<size_t>(s)]),
                                        sl.param(ModSlot::kParamAmount).normalized * 2.0 - 1.0,
                                        sl.param(ModSlot::kParamOut).normalized};
    }
    const auto bySource = [](const Key& a, const Key& b) {
        return std::tie(a.source, a.aux, a.group, a.flat, a.amount, a.out) <
               std::tie(b.source, b.aux, b.group, b.flat, b.amount, b.out);
    };
    const auto byDestination = [](const Key& a, const Key& b) {
        return std::tie(a.group, a.flat, a.source, a.aux, a.amount, a.out) <
               std::tie(b.group, b.flat, b.source, b.aux, b.amount, b.out);
    };
    std::array<int32_t, kNumSlots> wanted{};
    for (int32_t i = 0; i < kNumSlots; ++i)
        wanted[static_cast<size_t>(i)] = i;
    // Sorts slot numbers, not slots. std::sort is not stable, so slots equal in every key field
    // may come out in either order.
    std::sort(wanted.begin(), wanted.end(), [&](int32_t a, int32_t b) {
        const Key& ka = keys[static_cast<size_t>(a)];
        const Key& kb = keys[static_cast<size_t>(b)];
        return mode == 0 ? bySource(ka, kb) : byDestination(ka, kb);
    });

    beginBatchChange();
    // Place slot wanted[i] at position i by swaps; track where every original slot is now.
    std::array<int32_t, kNumSlots> where{};
    // holds is the inverse of where: holds[position] is the original slot now there,
    // where[original] its position. Both must be updated with each swap.
    std::array<int32_t, kNumSlots> holds{};
    for (int32_t i = 0; i < kNumSlots; ++i)
        where[static_cast<size_t>(i)] = holds[static_cast<size_t>(i)] = i;
    // With wanted = {2, 0, 1}, step 0 swaps slots 0 and 2, leaving holds = {2, 1, 0}. Step 1 finds
    // original 0 at position 2 and swaps 1 with 2, and step 2 finds everything in place. Positions
    // below i are final, so j is never less than i.
    for (int32_t i = 0; i < kNumSlots; ++i) {
        const int32_t original = wanted[static_cast<size_t>(i)];
        const int32_t j = where[static_cast<size_t>(original)];
        if (j == i)
            continue;
        slot(i).swapContents(slot(j));
        const int32_t displaced = holds[static_cast<size_t>(i)];
        holds[static_cast<size_t>(j)] = displaced;
        where[static_cast<size_t>(displaced)] = j;
        holds[static_cast<size_t>(i)] = original;
        where[static_cast<size_t>(original)] = i;
    }
    endBatchChange();
}

// --- locks, automation, messages ----------------------------------------------------------------------

void ModMatrix::resetSlots()
{
    if (locked)
        return;
    for (auto& s : slots_) {
        s->resetToDefaults(0);
        markChanged();
    }
}

void ModMatrix::setAllModSlotsFlag(uint8_t id)
{
    owner_ = id;
    for (auto& s : slots_)
        s->setLocked(id, false);
}

void ModMatrix::setAutomationValue(int32_t index, double value)
{
    if (index >= 0 && index < kNumAutomationValues)
        automation_[static_cast<size_t>(index)] = value;
}

void ModMatrix::setAutomationBipolar(int32_t index, bool bipolar)
{
    if (index >= 0 && index < kNumAutomationValues)
        automationBipolar_[static_cast<size_t>(index)] = bipolar ? 1 : 0;
}

// Each flag is read and cleared in one atomic step before its message goes out. Several changes
// since the last call thus give one message, and a change marked during the send is kept for the
// next call.
void ModMatrix::sendChangeMessages(vst3::ComponentBase* sender)
{
    if (matrixChanged_.exchange(0) != 0)
        OutgoingMessage(sender, "ModMatrixChanged").send();
    if (destsChanged_.exchange(0) != 0)
        OutgoingMessage(sender, "ModDestsChanged").send();
}
