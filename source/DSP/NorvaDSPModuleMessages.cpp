// Messages about whole modules: resets to defaults, owners (locks), swapping oscillator slots, the
// structure of the FX racks, pole-zero sets of the filters and the files that presets embed.
#include "source/DSP/NorvaDSP.h"

#include "source/Core/Messages/DSPMessageSender.h"
#include "source/Core/Messages/MessageIds.h"
#include "source/Core/Messages/OutgoingMessage.h"
#include "source/Core/Messages/VstMessage.h"
#include "source/DSP/Effects/FXRack.h"
#include "source/DSP/Effects/VellConv.h"
#include "source/DSP/Filters/VellFilter.h"
#include "source/DSP/MidiProcessors/Arp.h"
#include "source/DSP/MidiProcessors/ClipPlayer.h"
#include "source/DSP/Modulation/LFOState.h"
#include "source/DSP/Modulation/ModMatrix.h"
#include "source/DSP/Modulation/ModSlot.h"
#include "source/Modules/Wavetable/ContentPath.h"
#include "source/DSP/ModuleValueWatch.h"

#include <array>
#include <atomic>
#include <climits>
#include <string>
#include <utility>

using namespace vst3;

namespace {

bool isLFOSource(int32_t source)
{
    // A half-open range: the source right after the last LFO is already outside.
    return source >= ModMatrix::kFirstLFOSource && source < ModMatrix::kFirstLFOSource + ModMatrix::kNumLFOs;
}

bool isType(const VellModule* module, std::string_view name)
{
    // A null module or a null type name counts as no match; the name is tested first because
    // comparing a string view with a null pointer is undefined.
    return module && module->typeName && name == module->typeName;
}

bool isMainSlot(int32_t id)
{
    return id >= 0 && id < OscState::kNumMainSlots;
}

// What a modulation of a main slot can aim at: the slot module and its type states, in an order
// shared by every slot so that the same index names the same kind of module.
std::array<VellModule*, 6> modulationTargets(OscState& slot)
{
    // Entries can be null, so callers that follow a pointer from here have to test it first.
    return {&slot,
            slot.wavetable(),
            slot.multiSample(),
            slot.sampleState(),
            slot.granularState(),
            slot.spectralState()};
}

}  // namespace

// --- "InitModule" ----------------------------------------------------------------------------------

void NorvaDSP::onInitModule(const VstMessage& message, MessageOutcome& outcome)
{
    // The start value must differ from -1, which is a real request below (all LFOs). With INT_MIN
    // a message without an id matches none of the branches.
    int32_t id = INT_MIN;
    message.getInt32(msg::kModuleID, id);
    std::string type;
    message.getString(msg::kModuleTypeString, type);

    const bool oscillator = type == "Oscillator" && id >= 0 && id < OscState::kNumSlots;
    // Kept for the whole method: its loading is stopped before the lock is taken and its retired
    // instruments are released after the lock is gone. For other module types it stays null and
    // both steps are skipped.
    MultiSampleOscState* multiSample =
        oscillator ? oscillators_[static_cast<size_t>(id)]->multiSample() : nullptr;
    // The reset cancels the slot's sample load: it is waited for before the lock.
    if (multiSample)
        multiSample->stopBackgroundLoading();
    processMessagesLocked();
    // Raised and cleared inside the lock, so the flag covers exactly the reset and is down again
    // before the lock is released.
    presetLoading_ = true;
    if (type == "Global" && id == 0) {
        resetToDefaults(1);
    } else if (type == "LFO" && id == -1) {
        // Only the id -1 is handled for LFOs here, and it resets all of them together with the
        // matrix slots that use them.
        resetAllLFOs();
        outcome.edited = true;
    } else if (oscillator) {
        OscState& slot = *oscillators_[static_cast<size_t>(id)];
        resetZonePlayers(id);
        slot.resetToDefaults(1);
        slot.notifyAllParams();
        queueModuleParams(&slot);
        outcome.edited = true;
    } else if (type == "VoiceFilter" && id >= 0 && id < kNumFilters) {
        // Parameters, cached coefficient inputs and the four pole-zero sets back to their defaults.
        VellFilter& filter = *filters_[static_cast<size_t>(id)];
        filter.resetToDefaults(1);
        filter.notifyAllParams();
        queueModuleParams(&filter);
        outcome.edited = true;
    }
    presetLoading_ = false;
    releaseMessageLock();
    // Done off the lock, so that giving up the old instruments does not hold up the audio thread.
    if (multiSample)
        multiSample->releaseRetiredInstruments();
}

void NorvaDSP::resetAllLFOs()
{
    // Takes no lock itself: the caller must hold it, as onInitModule does. The shape is reset
    // before the sync, so that the playback curve follows the default shape.
    for (auto& lfo : lfos_) {
        lfo->resetShape();
        lfo->syncPlaybackCurve();
        lfo->setAllToDefault(1);
        lfo->notifyAllParams();
        queueModuleParams(lfo.get());
    }
    bool routingChanged = false;
    for (int32_t k = 0; k < ModMatrix::kNumSlots; ++k) {
        ModSlot& slot = matrix_->slot(k);
        // A slot is reset as a whole when an LFO drives it or when it aims at LFO points. If an
        // LFO is only its aux source, just the aux is cleared, and the main source and destination
        // stay.
        if (isLFOSource(slot.source()) || isType(slot.destinationModule(), "LFOPointModBus")) {
            // With an owner set on the matrix such a slot is passed over entirely, its aux source
            // included.
            if (matrix_->owner() != 0)
                continue;
            slot.resetToDefaults(0);
            matrix_->markChanged();
            queueModuleParams(&slot);
            routingChanged = true;
        } else if (isLFOSource(slot.aux())) {
            slot.setAux(0);
            routingChanged = true;
        }
    }
    // The routing is worked out once after the loop instead of per slot, and not at all if no slot
    // used an LFO.
    if (routingChanged)
        updateRouting();
}

// --- "LockMessage" ---------------------------------------------------------------------------------

void NorvaDSP::onLockMessage(const VstMessage& message, MessageOutcome& outcome)
{
    LockMessageRecord lock;
    if (!message.readRecord(msg::kLockMessage, lock)) {
        outcome.ignored = true;
        return;
    }
    // The name comes from the message and may fill its whole array; the forced final zero keeps
    // the lookup by name from reading past the end.
    lock.moduleType[kRecordNameSize - 1] = 0;
    switch (lock.kind) {
    case LockMessageRecord::kModMatrix:
        matrix_->setAllModSlotsFlag(lock.owner);
        break;
    case LockMessageRecord::kEveryModule:
    case LockMessageRecord::kEveryModuleButClips:
        for (VellModule* module : modules_) {
            // The clip player and the arpeggiator are the two modules that kEveryModuleButClips
            // leaves out. For kEveryModule the result of this test has no effect.
            const bool clip = module == clipPlayer_.get() || module == arp_.get();
            if (lock.kind == LockMessageRecord::kEveryModuleButClips && clip)
                continue;
            module->setParamOwner(lock.owner, true);
        }
        // Runs for both kinds, after the module loop, so the mod slots get the same owner as the
        // modules.
        matrix_->setAllModSlotsFlag(lock.owner);
        break;
    case LockMessageRecord::kOneParameter:
        if (VellModule* module = findModule(lock.moduleType, lock.moduleIndex);
            module && lock.paramIndex >= 0 && lock.paramIndex < module->numParams()) {
            ModuleParam& p = module->param(lock.paramIndex);
            // A parameter whose ownerLock is 0 keeps its owner. The owner byte is written
            // atomically, but the relaxed order publishes no other data along with it.
            if (p.ownerLock != 0)
                std::atomic_ref<uint8_t>(p.owner).store(lock.owner, std::memory_order_relaxed);
        }
        break;
    default:
        // Kinds 1 and 2 and unknown kinds: the module's own owner; kind 2 also its parameters.
        if (VellModule* module = findModule(lock.moduleType, lock.moduleIndex))
            module->setParamOwner(lock.owner, lock.kind == LockMessageRecord::kModuleAndClaimableParameters);
        break;
    }
}

// --- "SwapModules" ---------------------------------------------------------------------------------

void NorvaDSP::onSwapModules(const VstMessage& message, MessageOutcome& outcome)
{
    int32_t first = 0;
    int32_t second = 0;
    // A missing id is an invalid argument, while ids that are present but cannot be swapped only
    // mark the message as ignored.
    if (!message.getInt32(msg::kModuleID, first) || !message.getInt32(msg::kOtherID, second)) {
        outcome.result = kInvalidArgument;
        return;
    }
    if (!swapModules(first, second))
        outcome.ignored = true;
}

bool NorvaDSP::swapModules(int32_t first, int32_t second)
{
    // Swapping a slot with itself is refused here, before any waiting or locking.
    if (!isMainSlot(first) || !isMainSlot(second) || first == second)
        return false;
    OscState& a = *oscillators_[static_cast<size_t>(first)];
    OscState& b = *oscillators_[static_cast<size_t>(second)];
    // Everything the swap changes is reported through the poll answer.
    ModuleValueWatch watch(true);
    for (OscState* slot : {&a, &b}) {
        for (VellModule* module : modulationTargets(*slot))
            watch.add(module);
        // The instruments change hands once their samples have loaded, not under the lock.
        slot->multiSample()->waitForLoading();
    }
    processMessagesLocked();
    OscState::swapOscillators(a, b);
    // Modulations follow the sound they were made for; the matrix recomputes once at the end.
    const auto fromA = modulationTargets(a);
    // Both lists are taken after the swap, so they hold the type states each slot has now. Equal
    // indices name equal kinds, which is what lets one pointer be exchanged for the other below.
    const auto fromB = modulationTargets(b);
    {
        // The enclosing braces end the batch before the parameters are notified and the routing is
        // updated.
        ModMatrix::BatchScope batch(*matrix_);
        for (int32_t k = 0; k < ModMatrix::kNumSlots; ++k) {
            ModSlot& slot = matrix_->slot(k);
            for (size_t j = 0; j < fromA.size(); ++j) {
                // A mod slot aimed at the wavetable state of a (j = 1) is pointed at the wavetable
                // state of b, and the other way round. Slots aimed elsewhere get null and stay as
                // they are.
                VellModule* other = slot.destinationModule() == fromA[j]   ? fromB[j]
                                    : slot.destinationModule() == fromB[j] ? fromA[j]
                                                                           : nullptr;
                // A mod slot without a destination equals a null entry in the lists and could pick
                // up the other slot's module that way. Testing both entries rules that out. The
                // parameter index is kept, since both modules are of the same kind.
                if (other != nullptr && fromA[j] != nullptr && fromB[j] != nullptr) {
                    slot.setDestination(other, slot.destinationParam());
                    break;
                }
            }
        }
    }
    for (OscState* slot : {&a, &b})
        slot->notifyAllParams();
    // Reported while the lock is still held, so the values compared are the ones the swap left
    // behind.
    watch.reportChanges(*this);
    updateRouting();
    releaseMessageLock();
    return true;
}

void NorvaDSP::onCopyOsc(const VstMessage& message, MessageOutcome& outcome)
{
    int32_t source = 0;
    int32_t destination = 0;
    int32_t duplicate = 0;
    // The conditions run left to right, so the copy starts only once all three values have been
    // read. Any duplicate value other than 0 asks for the modulations as well.
    if (!message.getInt32(msg::kSrcOsc, source) || !message.getInt32(msg::kDestOsc, destination) ||
        !message.getInt32(msg::kDuplicateMods, duplicate) ||
        !copyOscillator(source, destination, duplicate != 0))
        outcome.ignored = true;
}

bool NorvaDSP::copyOscillator(int32_t source, int32_t destination, bool duplicate)
{
    if (!isMainSlot(source) || !isMainSlot(destination) || source == destination)
        return false;
    OscState& from = *oscillators_[static_cast<size_t>(source)];
    OscState& to = *oscillators_[static_cast<size_t>(destination)];
    // The instrument is read from its SFZ file before the lock; the parameters copied under it
    // replace the envelope it brings.
    to.multiSample()->copyInstrumentFrom(*from.multiSample(), &processFlag_);
    // Taken only after the instrument has been copied above, so the file access does not hold up
    // the audio thread.
    processMessagesLocked();
    to.copyFrom(from);
    if (duplicate) {
        // The batch lasts for this block only and has ended before the destination's parameters
        // are sent out.
        ModMatrix::BatchScope batch(*matrix_);
        duplicateModulations(from, to);
    }
    // Only the destination is reported, with all its type states and not just the active one; the
    // source slot has not changed.
    for (VellModule* module : modulationTargets(to)) {
        if (module == nullptr)
            continue;
        module->notifyAllParams();
        queueModuleParams(module);
    }
    matrix_->markChanged();
    updateRouting();
    releaseMessageLock();
    // Waits until the lock is released, because dropping the instruments that were replaced needs
    // no hold on the audio thread.
    to.multiSample()->releaseRetiredInstruments();
    return true;
}

void NorvaDSP::duplicateModulations(OscState& from, OscState& to)
{
    const auto sources = modulationTargets(from);
    const auto targets = modulationTargets(to);
    // Found first, so that a copy made here is not copied again.
    std::array<std::pair<int32_t, size_t>, ModMatrix::kNumSlots> aimed{};
    // Stays within the array as long as no module appears twice in the source list, because each
    // mod slot then matches one index at most.
    size_t count = 0;
    for (int32_t k = 0; k < ModMatrix::kNumSlots; ++k)
        for (size_t j = 0; j < sources.size(); ++j)
            if (sources[j] != nullptr && targets[j] != nullptr &&
                matrix_->slot(k).destinationModule() == sources[j])
                aimed[count++] = {k, j};
    // The search never goes back. With slots 0 to 2 and 4 in use, the first copy goes to slot 3,
    // which is then no longer empty, and the second goes to slot 5.
    int32_t free = 0;
    for (size_t n = 0; n < count; ++n) {
        while (free < ModMatrix::kNumSlots && !matrix_->slot(free).isEmpty())
            ++free;
        // When the matrix is full, the copies already made stay and the remaining ones are dropped
        // without notice.
        if (free == ModMatrix::kNumSlots)
            return;
        const ModSlot& original = matrix_->slot(aimed[n].first);
        ModSlot& copy = matrix_->slot(free);
        copy.assignFrom(original);
        // The new aim is set after the assignment, so the original's destination cannot overwrite
        // it. The stored index picks the same kind of module in the target slot.
        copy.setDestination(targets[aimed[n].second], original.destinationParam());
        queueModuleParams(&copy);
    }
}

// --- "FXRackMessage" -------------------------------------------------------------------------------

void NorvaDSP::onLoadIR(const VstMessage& message, MessageOutcome& outcome)
{
    std::string path;
    int32_t id = -1;
    int64_t embed = 0;
    if (!message.getPath(msg::kFilePath, path) || !message.getInt32(msg::kModuleID, id) ||
        !message.getInt(msg::kEmbedContent, embed)) {
        outcome.result = kInvalidArgument;
        return;
    }
    // The effect reads and shapes the impulse here and swaps it in under its own flag; the audio
    // thread plays the old one meanwhile. Racks change only on this thread.
    VellFX* effect = FXRack::moduleById({racks_[0].get(), racks_[1].get(), racks_[2].get()}, id);
    // The cast gives null both for an id without an effect and for an effect of another type, and
    // nothing is loaded then. The answer below goes out in either case.
    if (auto* convolution = dynamic_cast<VellConv*>(effect))
        convolution->loadImpulse(path, embed != 0);
    OutgoingMessage(this, msg::kLoadIR)
        .setCString(msg::kModuleTypeString, "FXConv")
        .setInt(msg::kModuleID, id)
        .send();
}

void NorvaDSP::onFXRackMessage(const VstMessage& message, MessageOutcome& outcome)
{
    FXRackMessageRecord record;
    if (!message.readRecord(msg::kFXRackMessage, record)) {
        outcome.ignored = true;
        return;
    }
    // The state is passed on for insertions only; the other kinds of rack message do not look at
    // it.
    const auto* state = message.claimAs<nlohmann::json>(msg::kJsonPtr, AddressKind::Json);
    if (!updateFXRack(record, state))
        outcome.ignored = true;
}

bool NorvaDSP::updateFXRack(const FXRackMessageRecord& record, const nlohmann::json* state)
{
    const auto validRack = [](int32_t rack) { return rack >= 0 && rack < kNumRacks; };
    // Collects the racks to announce at the end. The rejected cases return early, so no rack is
    // announced for them.
    std::array<bool, kNumRacks> touched{};
    switch (record.kind) {
    case FXRackMessageRecord::kRefresh: {
        // A negative rack index refreshes all three racks.
        if (record.rack >= kNumRacks)
            return false;
        processMessagesLocked();
        for (int32_t r = 0; r < kNumRacks; ++r) {
            if (record.rack >= 0 && r != record.rack)
                continue;
            racks_[static_cast<size_t>(r)]->updateLatency();
            touched[static_cast<size_t>(r)] = true;
        }
        // Comes after the loop, so that it sees the new latency of each refreshed rack.
        updateLatencyCompensation();
        releaseMessageLock();
        break;
    }
    case FXRackMessageRecord::kInsert: {
        if (!validRack(record.rack))
            return false;
        FXRack& rack = *racks_[static_cast<size_t>(record.rack)];
        // The position may equal the entry count, which appends: a rack with three entries accepts
        // 0 to 3. A full rack is refused before anything is built.
        if (record.a < 0 || record.a > rack.entryCount() || rack.entryCount() >= FXRack::kMaxEntries)
            return false;
        // Built and read off the lock: only the insertion holds the audio thread off. In real time
        // the worker takes the pages of the effect's rings (tens of megabytes for a delay) and the
        // effect passes the signal until then; offline they are taken here, so that a render is
        // the same every time.
        RingPageQueue* pagesLater = offline_ || !storageWorker_ ? nullptr : &ringPages_;
        std::unique_ptr<VellFX> module = rack.createModule(record.b, record.a, state, pagesLater);
        if (!module)
            return false;
        processMessagesLocked();
        // The result is looked at only after the lock has been released, since returning here
        // would leave it held.
        const bool inserted = rack.insertModule(std::move(module), record.b, record.a, allModules_);
        finishRackChange(record.rack, record.update != 0);
        releaseMessageLock();
        if (!inserted)
            return false;
        if (pagesLater && !pagesLater->empty()) {
            std::atomic<uint32_t>& flag = storageWorker_->requestFlag();
            // The release store comes before the notification, so that a worker reading the flag
            // with acquire order also sees the pages queued before it.
            flag.store(1, std::memory_order_release);
            flag.notify_one();
        }
        touched[static_cast<size_t>(record.rack)] = true;
        break;
    }
    case FXRackMessageRecord::kRemove: {
        if (!validRack(record.rack))
            return false;
        FXRack& rack = *racks_[static_cast<size_t>(record.rack)];
        // Unlike an insertion, the position must name an existing entry, so the entry count itself
        // is refused.
        if (record.a < 0 || record.a >= rack.entryCount())
            return false;
        processMessagesLocked();
        // The effect leaves the rack but lives on in this local pointer, so that detachModule can
        // still compare its address and clear the plain pointers that refer to it.
        std::unique_ptr<VellFX> removed = rack.removeModule(record.a, allModules_);
        detachModule(removed.get());
        // Removing an entry shifts the ones behind it, so a watch anywhere in this rack is
        // dropped. Without a watch, -1 / 100 is 0 and rack 0 matches, which merely writes -1
        // again.
        if (watchedDistortion_ / 100 == record.rack)
            watchedDistortion_ = watchedDistortionCurve_ = -1;
        finishRackChange(record.rack, record.update != 0);
        releaseMessageLock();
        // Deleted here, after the audio thread was let go.
        removed.reset();
        touched[static_cast<size_t>(record.rack)] = true;
        break;
    }
    case FXRackMessageRecord::kMove: {
        if (!validRack(record.rack) || !validRack(record.b))
            return false;
        FXRack& from = *racks_[static_cast<size_t>(record.rack)];
        FXRack& to = *racks_[static_cast<size_t>(record.b)];
        const bool sameRack = record.rack == record.b;
        // The highest target position. Within one rack the moved effect leaves its place first, so
        // four entries allow 0 to 3; another rack with four entries allows 0 to 4.
        const int32_t room = sameRack ? to.entryCount() - 1 : to.entryCount();
        if (record.a < 0 || record.a >= from.entryCount() || record.c < 0 || record.c > room ||
            (!sameRack && to.entryCount() >= FXRack::kMaxEntries))
            return false;
        processMessagesLocked();
        if (sameRack)
            from.moveModule(record.a, record.c);
        else
            FXRack::moveModuleBetweenRacks({racks_[0].get(), racks_[1].get(), racks_[2].get()}, record.rack,
                                           record.a, record.b, record.c);
        // The watch is stored as rack and position, and a move can change either, so it is dropped
        // whichever effect was moved.
        watchedDistortion_ = watchedDistortionCurve_ = -1;
        finishRackChange(record.rack, record.update != 0);
        // A move inside one rack was already finished by the call above.
        if (!sameRack)
            finishRackChange(record.b, record.update != 0);
        releaseMessageLock();
        touched[static_cast<size_t>(record.rack)] = true;
        touched[static_cast<size_t>(record.b)] = true;
        break;
    }
    default:
        return false;
    }
    // Sent after the lock is released, one message for each touched rack. A move inside one rack
    // marks the same entry twice and is announced once.
    for (int32_t r = 0; r < kNumRacks; ++r)
        if (touched[static_cast<size_t>(r)])
            OutgoingMessage(this, "UpdateFXRack").setInt(msg::kModuleID, r).send();
    return true;
}

void NorvaDSP::finishRackChange(int32_t rack, bool refreshLatency)
{
    FXRack& r = *racks_[static_cast<size_t>(rack)];
    // The caller must hold the lock, as the insert, remove and move cases do. The meter pointers
    // are fetched again because the rack's entries have changed.
    r.getMeterDataPointers(shared_.rackMeters[static_cast<size_t>(rack)]);
    // When false, the latency stays as it was until another change or a refresh message updates
    // it; the matrix is rebuilt regardless.
    if (refreshLatency) {
        r.updateLatency();
        updateLatencyCompensation();
    }
    rebuildModMatrix(false, true);
}

void NorvaDSP::detachModule(const VellModule* module)
{
    if (!module)
        return;
    // Must run before the module is deleted: mod slots and host parameter entries refer to it by
    // plain pointer. A slot loses only its destination, so its source and other settings remain.
    for (int32_t k = 0; k < ModMatrix::kNumSlots; ++k) {
        ModSlot& slot = matrix_->slot(k);
        if (slot.destinationModule() == module) {
            slot.setDestination(nullptr, -1);
            matrix_->markChanged();
        }
    }
    for (HostParamEntry& entry : hostParams_.entries()) {
        // The entry itself stays in the table with no module and index -1, so the other host
        // parameters keep their places.
        if (entry.module == module) {
            entry.module = nullptr;
            entry.paramIndex = -1;
        }
    }
}

// --- "FilterPZs" -----------------------------------------------------------------------------------

void NorvaDSP::onFilterPZs(const VstMessage& message, MessageOutcome& outcome)
{
    std::string type;
    int32_t id = 0;
    int32_t set = 0;
    // The set number is checked before either path, because both storing and reading a set use it
    // as an index.
    if (!message.getString(msg::kModuleTypeString, type) || !message.getInt32(msg::kModuleID, id) ||
        !message.getInt32(msg::kShapeID, set) || set < 0 || set >= VellFilterPZData::kNumSets) {
        outcome.ignored = true;
        return;
    }
    VellFilter* filter = nullptr;
    if (type == "VoiceFilter" && id >= 0 && id < kNumFilters)
        filter = filters_[static_cast<size_t>(id)].get();
    // Effect ids can name any kind of effect, so the cast turns everything but a filter into null.
    if (type == "FXFilter")
        filter = dynamic_cast<VellFilter*>(
            FXRack::moduleById({racks_[0].get(), racks_[1].get(), racks_[2].get()}, id));
    // Shared by both paths below. The size of data is that of the whole structure, not of a
    // pointer, because it is a reference.
    const auto reply = [&](const VellFilterPZData& data) {
        OutgoingMessage out(this, msg::kFilterPZs);
        out.setString(msg::kModuleTypeString, type.c_str());
        out.setInt(msg::kModuleID, id)
            .setInt(msg::kShapeID, set)
            .setBinary(msg::kData, &data, sizeof data)
            .send();
    };
    VellFilterPZData data;
    // A record makes this a write, and the received set is sent back. Without one the message is a
    // query, which gets an answer only if the filter exists.
    if (message.readRecord(msg::kData, data)) {
        // The filters take the set through their own hand-over; the voices read it from there.
        if (filter)
            filter->setPZData(set, data);
        reply(data);
        return;
    }
    if (filter)
        reply(filter->pzSet(set));
}

// --- embedded content ------------------------------------------------------------------------------

void NorvaDSP::onGetEmbedInfo(const VstMessage& message, MessageOutcome& outcome)
{
    auto* list = message.claimAs<EmbedInfoList>(msg::kData, AddressKind::EmbedInfoList);
    if (!list) {
        outcome.ignored = true;
        return;
    }
    // Results are appended to the sender's list in place: first the oscillators, then the impulses
    // of the racks in rack order.
    for (const auto& slot : oscillators_)
        slot->getEmbedInfo(*list);
    // Effects whose impulse has no bytes are left out of the list.
    for (const auto& [convolution, id] : convolutionEffects())
        if (const VellConv::DisplayRecord& impulse = convolution->display(); impulse.byteSize > 0)
            list->emplace_back(impulse.byteSize, impulse.embedded);
}

void NorvaDSP::onConsolidateContent(const VstMessage&, MessageOutcome&)
{
    for (const auto& slot : oscillators_)
        slot->consolidateContent();
    const std::string impulses = getImpulsesFolder();
    for (const auto& [convolution, id] : convolutionEffects()) {
        convolution->consolidateImpulse(impulses);
        // Sent once per effect, after its impulse has been consolidated. It names the effect only
        // and carries no flag value.
        OutgoingMessage(this, msg::kSetEmbedContent)
            .setCString(msg::kModuleTypeString, "FXConv")
            .setInt(msg::kModuleID, id)
            .send();
    }
}

std::vector<std::pair<VellConv*, int32_t>> NorvaDSP::convolutionEffects() const
{
    // The second value is the id that module messages use, rack times 100 plus position: position
    // 4 in rack 1 gives 104. The pointers are not owned and hold only until the racks change.
    std::vector<std::pair<VellConv*, int32_t>> found;
    for (int32_t rack = 0; rack < kNumRacks; ++rack)
        for (int32_t position = 0; position < racks_[size_t(rack)]->entryCount(); ++position)
            if (auto* convolution = dynamic_cast<VellConv*>(racks_[size_t(rack)]->module(position)))
                found.emplace_back(convolution, rack * 100 + position);
    return found;
}

void NorvaDSP::onSetEmbedContent(const VstMessage& message, MessageOutcome& outcome)
{
    std::string type;
    int32_t id = -1;
    int64_t embed = -1;
    VellModule* module = nullptr;
    // The order matters: the lookup comes last, so it runs only with a type, an id of at least 0
    // and a flag of exactly 0 or 1. It also assigns the module used below.
    if (!message.getString(msg::kModuleTypeString, type) || !message.getInt32(msg::kModuleID, id) || id < 0 ||
        !message.getInt(msg::kEmbedContent, embed) || (embed != 0 && embed != 1) ||
        (module = findModule(type.c_str(), id)) == nullptr) {
        outcome.result = kInvalidArgument;
        return;
    }
    const auto tell = [this](std::string_view typeName, int32_t instance) {
        OutgoingMessage(this, msg::kSetEmbedContent)
            .setModuleTypeString(typeName)
            .setInt(msg::kModuleID, instance)
            .send();
    };
    // When the lookup returns this object itself, the request is for all modules at once.
    if (module == this) {
        // Every module of the full list: the oscillators' type states and the racks' effects hold
        // the content.
        for (VellModule* each : allModules_) {
            each->setContentFlag(embed != 0);
            // A module without a type name is announced with an empty one, because a string view
            // must not be built from a null pointer.
            tell(each->typeName ? each->typeName : "", each->instanceIndex);
        }
        return;
    }
    // For a single module the answer repeats the type and id of the request.
    module->setContentFlag(embed != 0);
    tell(type, id);
}
