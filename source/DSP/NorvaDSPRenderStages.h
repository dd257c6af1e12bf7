// The render's own records (NorvaDSPRender.cpp): the mix streams a sample's voices sum into, what
// the stages of one sample's voice render share, the voices' filter steps kept to run side by
// side, the routing lists' sends and a steady run's samples rendered ahead.
#pragma once

#include "source/Core/Math/TransportState.h"
#include "source/DSP/Oscillators/LanePack.h"
#include "source/DSP/Oscillators/OscState.h"
#include "source/DSP/Oscillators/Oscillator.h"
#include "source/DSP/RenderContext.h"

#include <array>
#include <cstddef>
#include <cstdint>

class Voice;

// One voice-rate sample per sub-sample (up to 4) and channel of one output sample; the effect
// racks and bus steps work on element 0 after decimation.
struct alignas(16) MixStream
{
    float L[4] = {};
    float R[4] = {};
};

// What the stages of one output sample's voice render share (see NorvaDSP::renderVoices): worked
// out once by the sample's set-up, before the walk over the voices, and only read after it.
struct VoiceSampleSetup
{
    // The routing lists that hold entries, as bits (bus lists: bus 1 at the bit, bus 2 above it).
    static constexpr uint32_t kMainViaEnv = 1u;
    static constexpr uint32_t kDirectViaEnv = 2u;
    static constexpr uint32_t kBusViaEnv = 4u;
    static constexpr uint32_t kMainDirect = 16u;
    static constexpr uint32_t kDirectDirect = 32u;
    static constexpr uint32_t kBusDirect = 64u;
    static constexpr uint32_t kViaEnvelopeRoutes =
        kMainViaEnv | kDirectViaEnv | kBusViaEnv | (kBusViaEnv << 1);

    int32_t n = 1;             // the voices' sub-samples of this output sample (1 or 2)
    double bend = 0.0;         // the pitch bend, in semitones
    uint64_t usedSources = 0;  // the matrix's sources that connections read, as bits
    bool meters = false;       // the source meters run
    int32_t firstFilter = 0;   // the filter that runs first (1 when filter 2 feeds filter 1)
    int32_t curve = 0;         // the glide curve
    uint32_t routes = 0;       // the routing lists that hold entries (the bits above)

    // Oscillator slots as bits: the enabled ones, those that feed the filters, those whose
    // output a matrix source reads (the noise always) and those a steady voice may play.
    uint32_t enabledSlots = 0;
    uint32_t filterFed = 0;
    uint32_t reported = 0;
    uint32_t steadySlots = 0;
    // The enabled slots in render order: noise and sub first, then the main oscillators.
    std::array<int32_t, OscState::kNumSlots> renderOrder{};
    int32_t renderCount = 0;

    bool filterWork = false;         // a filter runs, is metered or feeds the other
    bool usualRouting = false;       // filters idle, only "Main" through envelope 1 from them
    bool filtersSideBySide = false;  // the voices' filters run side by side after the walk
    bool noiseTakesInput = false;    // the effect variant's input plays in the noise slot
    bool steadyWalk = false;         // settled voices may skip the full walk
    // The voices with a pitch update due as the sample begins, as bits of their slots.
    uint64_t pitchDue = 0;
};

// A voice's filter step of one sample when the voices' filters run side by side after every
// voice's sources: the voice's source slots ([slot][sub-sample]) and envelope 1's level.
struct VoiceFilterStep
{
    Voice* voice = nullptr;
    int32_t walkIndex = 0;
    int32_t slot = 0;
    float g = 0.0f;
    // Per slot its sub-samples as the slot holds them: L[0], L[1], R[0], R[1].
    std::array<std::array<float, 2 * VoiceSourceSlot::kMaxSubSamples>, VoiceSourceSlots::kCount> slots{};
};

// A bus routing list of the block: its slots, each with its send level's flat destination.
struct SendEntry
{
    int32_t slot;
    int32_t destination;
};
struct SendList
{
    std::array<SendEntry, RenderContext::kMaxRoutedSlots> entries{};
    int32_t count = 0;
    void add(int32_t slot, int32_t destination)
    {
        if (count < RenderContext::kMaxRoutedSlots)
            entries[static_cast<size_t>(count++)] = {slot, destination};
    }
};

// The main stream of the samples a steady run rendered ahead, lanes {L0, L1, R0, R1}: sample next
// is the one after the last taken; count of them were rendered.
struct SteadyRun
{
    static constexpr int32_t kMaxSamples = 32;
    static_assert(kMaxSamples <= LanePack::kMaxRenders, "a run's renders fit the pack's reads");

    int32_t count = 0;
    int32_t next = 0;
    uint64_t samples = 0;  // rendered ahead since the processor was made
    alignas(16) std::array<std::array<float, 4>, kMaxSamples> main{};
    alignas(16) std::array<std::array<float, 4>, kMaxSamples> pairs{};  // one voice's
    std::array<float, kMaxSamples> levels{};                            // its envelope 1's
    // A moving voice's fine values, and the transport of each sample (planRunTransport).
    std::array<double, kMaxSamples> fines{};
    std::array<double, kMaxSamples> positions{};
    std::array<double, kMaxSamples> swungPositions{};
    TransportState transport;
    // The runs of voices next to each other in the walk's order read side by side.
    LanePack pack;
};
