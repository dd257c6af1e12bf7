// Routing of the voices' sources: the block's routing lists, which voices keep sounding past
// envelope 1, and the order in which the main oscillator slots render.
#include "source/DSP/NorvaDSP.h"

#include "source/DSP/Modulation/ModMatrix.h"
#include "source/DSP/Modulation/SkEnv.h"
#include "source/DSP/Oscillators/OscState.h"
#include "source/DSP/Voices/Voice.h"
#include "source/Modules/Wavetable/WTOscState.h"

#include <algorithm>

namespace {

// Sorts the sources' slots into routing lists, decides which voices go on after envelope 1 has
// ended, and orders the main oscillators so that a slot renders after the ones its warps read.
// buildRoutingLists fills the lists and the unweighted_ marks, derives everySlotCovered_ from them
// and then calls updateVoiceHolds, which reads all three, so that order has to stay.
// computeOscillatorOrder gathers the slots' kinds and warp menus and leaves the sorting to
// oscillatorOrderFor, which works from its arguments alone.
constexpr int32_t kRoutingParamFXBus1Level = 1;
constexpr int32_t kRoutingParamDest = 3;
constexpr int32_t kRoutingParamViaEnv1 = 4;
constexpr int32_t kRoutingDestMaster = 1;
constexpr int32_t kRoutingDestDirect = 2;
constexpr int32_t kKindWavetable = 0;
constexpr int32_t kKindMultisample = 1;
constexpr int32_t kKindSpectral = 4;

// The warp modes that read another main oscillator: which of the two other slots (1 the first,
// 2 the second, 0 none) a menu value of a kind reads.
int32_t warpSource(int32_t kind, int32_t mode)
{
    struct Modes
    {
        std::initializer_list<int32_t> first;
        std::initializer_list<int32_t> second;
    };
    // The position in each pair of lists matters: for a wavetable 51 is in the first list and
    // gives 1, 52 is in the second and gives 2. A value in neither gives 0, no other slot.
    static const Modes wavetable{{33, 51, 58, 64}, {34, 52, 59, 65}};
    static const Modes sampled{{17, 35, 42, 48}, {18, 36, 43, 49}};
    static const Modes spectral{{23, 29, 51, 69, 76, 82}, {24, 30, 52, 70, 77, 83}};
    // Each kind that is neither wavetable nor spectral takes the sampled table, so the caller has
    // to rule out kinds outside the known range first.
    const Modes& modes = kind == kKindWavetable ? wavetable : kind == kKindSpectral ? spectral : sampled;
    if (std::find(modes.first.begin(), modes.first.end(), mode) != modes.first.end())
        return 1;
    if (std::find(modes.second.begin(), modes.second.end(), mode) != modes.second.end())
        return 2;
    return 0;
}

// The highest menu value accepted per kind; larger stored values are clamped to it before the
// lookup.
int32_t warpMenuLimit(int32_t kind)
{
    return kind == kKindWavetable ? 69 : kind == kKindSpectral ? 87 : 53;
}

}  // namespace

// Places a slot once nothing it reads is still waiting. With slot 0 a wavetable at menu 33 and no
// other warps, slot 0 depends on slot 1: the first pass skips 0, places 1 and 2, and the second
// places 0, giving 1, 2, 0.
std::array<int32_t, 3> NorvaDSP::oscillatorOrderFor(const std::array<int32_t, 3>& kinds,
                                                    const std::array<std::array<int32_t, 2>, 3>& menus)
{
    std::array<std::array<int32_t, 2>, 3> depends{};
    for (int32_t j = 0; j < 3; ++j) {
        // The two other slots in ascending order, so for slot 1 a source of 1 means slot 0 and a
        // source of 2 means slot 2.
        const std::array<int32_t, 2> others = j == 0   ? std::array<int32_t, 2>{1, 2}
                                              : j == 1 ? std::array<int32_t, 2>{0, 2}
                                                       : std::array<int32_t, 2>{0, 1};
        for (int32_t w = 0; w < 2; ++w) {
            const int32_t kind = kinds[static_cast<size_t>(j)];
            int32_t& d = depends[static_cast<size_t>(j)][static_cast<size_t>(w)];
            d = -1;
            // A kind outside the range, such as the -1 of a slot without warps to follow, keeps -1
            // as its dependency and so can be placed at once.
            if (kind < kKindWavetable || kind > kKindSpectral)
                continue;
            const int32_t mode =
                std::clamp(menus[static_cast<size_t>(j)][static_cast<size_t>(w)], 0, warpMenuLimit(kind));
            const int32_t source = warpSource(kind, mode);
            if (source != 0)
                d = others[static_cast<size_t>(source - 1)];
        }
    }
    std::array<int32_t, 3> order{};
    std::array<bool, 3> placed{};
    int32_t count = 0;
    // Clearing the slot from every dependency right away lets a higher slot become free within the
    // same pass.
    const auto place = [&](int32_t slot) {
        placed[static_cast<size_t>(slot)] = true;
        order[static_cast<size_t>(count++)] = slot;
        for (auto& d : depends)
            for (int32_t& x : d)
                if (x == slot)
                    x = -1;
    };
    while (count < 3) {
        bool any = false;
        for (int32_t j = 0; j < 3; ++j) {
            const auto& d = depends[static_cast<size_t>(j)];
            if (!placed[static_cast<size_t>(j)] && d[0] == -1 && d[1] == -1) {
                place(j);
                any = true;
            }
        }
        // Slots that read each other never become free. If 0 and 1 do, 2 goes first, then this
        // forces 0 and the next pass finds 1 free: 2, 0, 1. It also guarantees that each pass
        // places a slot, so the loop ends.
        if (!any)
            for (int32_t j = 0; j < 3; ++j)
                if (!placed[static_cast<size_t>(j)]) {
                    place(j);
                    break;
                }
    }
    return order;
}

void NorvaDSP::computeOscillatorOrder()
{
    std::array<int32_t, 3> kinds{};
    std::array<std::array<int32_t, 2>, 3> menus{};
    for (int32_t j = 0; j < OscState::kNumMainSlots; ++j) {
        const OscState& osc = oscillator(j);
        kinds[static_cast<size_t>(j)] = -1;
        const int32_t kind = osc.slotKind();
        // Only the wavetable kind carries its warp menus in this build.
        if (kind != kKindWavetable || osc.wavetable() == nullptr)
            continue;
        kinds[static_cast<size_t>(j)] = kind;
        const WTOscState& table = *osc.wavetable();
        // Adding 0.5 before the cast rounds to the nearest menu entry, so a stored 32.9999 still
        // reads as 33.
        menus[static_cast<size_t>(j)] = {
            static_cast<int32_t>(table.param(WTOscState::kParamWarpMenu).plain + 0.5),
            static_cast<int32_t>(table.param(WTOscState::kParamWarpMenu2).plain + 0.5)};
    }
    oscillatorOrder_ = oscillatorOrderFor(kinds, menus);
}

void NorvaDSP::buildRoutingLists()
{
    for (RenderContext::SlotList* list : {&mainViaEnv_, &mainList_, &directViaEnv_, &directList_})
        *list = RenderContext::SlotList{};
    for (int32_t b = 0; b < 2; ++b) {
        busLists_[static_cast<size_t>(b)] = SendList{};
        busListsViaEnv_[static_cast<size_t>(b)] = SendList{};
    }
    unweighted_.fill(0);

    for (int32_t i = 0; i < kNumRoutingSlots; ++i) {
        // Only the oscillator slots have an enable parameter to test; the slots after them are
        // always considered.
        if (i < OscState::kNumSlots && oscillator(i).param(OscState::kParamEnable).plain < 0.5)
            continue;
        VellModule& routing = routingSlot(i);
        const bool via = routing.param(kRoutingParamViaEnv1).plain >= 0.5;
        const auto d = static_cast<int32_t>(routing.param(kRoutingParamDest).plain);
        // Any other destination joins neither list, but the slot's bus sends are still examined
        // below.
        if (d == kRoutingDestMaster)
            (via ? mainViaEnv_ : mainList_).add(i);
        else if (d == kRoutingDestDirect)
            (via ? directViaEnv_ : directList_).add(i);
        // The mark means that the slot reaches an output without envelope 1 scaling it, which is
        // what can keep a voice audible after that envelope.
        if ((d == kRoutingDestMaster || d == kRoutingDestDirect) && !via)
            unweighted_[static_cast<size_t>(i)] = 1;
        for (int32_t b = 0; b < 2; ++b) {
            const int32_t index = kRoutingParamFXBus1Level + b;
            // A send at zero is left out unless its forced mark is set; the marks lie two per
            // slot, so slot 3's second bus is at 7.
            if (routing.param(index).normalized == 0.0 && sendForced_[static_cast<size_t>(2 * i + b)] == 0)
                continue;
            const int32_t destination = matrix_->flatDestination(&routing, index);
            (via ? busListsViaEnv_ : busLists_)[static_cast<size_t>(b)].add(i, destination);
            if (!via)
                unweighted_[static_cast<size_t>(i)] = 1;
        }
    }

    // Stays true only if each slot is either marked or an enabled oscillator. A disabled
    // oscillator was skipped above and has no mark, so one is enough to clear it.
    everySlotCovered_ = true;
    for (int32_t i = 0; i < kNumRoutingSlots; ++i) {
        const bool enabledOscillator =
            i < OscState::kNumSlots && oscillator(i).param(OscState::kParamEnable).plain >= 0.5;
        if (unweighted_[static_cast<size_t>(i)] == 0 && !enabledOscillator)
            everySlotCovered_ = false;
    }
    updateVoiceHolds(nullptr);
}

void NorvaDSP::updateVoiceHolds(const Voice* keep)
{
    // Takes a voice out of the hold. Only voices that were in it are touched, and one whose
    // envelope 1 has already finished is freed, unless it is the voice the caller asked to keep.
    const auto offer = [this, keep](Voice& voice) {
        if (!voice.envelopeEndMode)
            return;
        voice.envelopeEndMode = false;
        if (&voice != keep && !voice.envelope(0).isSounding())
            deallocateVoice(voice.index());
    };
    // With every list that bypasses envelope 1 empty, nothing could be heard past its end, so no
    // voice is held.
    if (mainList_.count == 0 && directList_.count == 0 && busLists_[0].count == 0 &&
        busLists_[1].count == 0) {
        for (ActiveVoiceEntry& entry : activeVoices_)
            offer(*entry.voice);
        return;
    }
    std::array<bool, OscState::kNumMainSlots> multisample{};
    for (int32_t k = 0; k < OscState::kNumMainSlots; ++k)
        multisample[static_cast<size_t>(k)] = oscillator(k).slotKind() == kKindMultisample &&
                                              oscillator(k).param(OscState::kParamEnable).plain >= 0.5;
    for (ActiveVoiceEntry& entry : activeVoices_) {
        Voice& voice = *entry.voice;
        // A slot is silent when its zone state says outside. A main slot without a current
        // oscillator does not count as silent.
        const auto silent = [&voice](int32_t k) {
            if (k < OscState::kNumMainSlots) {
                const Oscillator* o = voice.holders[static_cast<size_t>(k)].current();
                return o != nullptr && o->zoneState == Oscillator::kZoneOutside;
            }
            return voice.zoneState[static_cast<size_t>(k)] == Oscillator::kZoneOutside;
        };
        bool routed = false;
        // The index test comes first because silent only knows oscillator slots; a later slot
        // counts by its mark alone.
        for (int32_t k = 0; k < kNumRoutingSlots; ++k)
            if (unweighted_[static_cast<size_t>(k)] != 0 && !(k < OscState::kNumSlots && silent(k)))
                routed = true;
        std::array<bool, kNumEnvelopes> held{};
        bool anyHeld = false;
        // Envelope 1, index 0, may hold a voice only while every slot is covered.
        for (int32_t e = 0; e < kNumEnvelopes; ++e) {
            if (e == 0 && !everySlotCovered_)
                continue;
            // A negative slot ties the envelope's hold to no oscillator, so no silent zone can
            // cancel it.
            const int32_t slot = envelopeHoldSlot_[static_cast<size_t>(e)];
            held[static_cast<size_t>(e)] =
                envelopeHold_[static_cast<size_t>(e)] != 0 && !(slot >= 0 && silent(slot));
            anyHeld = anyHeld || held[static_cast<size_t>(e)];
        }
        // An enabled multisample slot that is not silent holds the voice as well, without a flag
        // in held, so the mode can be on with every flag false.
        for (int32_t k = 0; k < OscState::kNumMainSlots; ++k)
            anyHeld = anyHeld || (multisample[static_cast<size_t>(k)] && !silent(k));
        if (routed && anyHeld) {
            voice.envelopeEndFlags = held;
            voice.envelopeEndMode = true;
        } else {
            offer(voice);
        }
    }
}
