// What the stages of one output sample's voice render share (see NorvaDSP::renderVoices): worked
// out once by the sample's set-up, before the walk over the voices, and only read after it.
#pragma once

#include "source/DSP/Oscillators/OscState.h"

#include <array>
#include <cstdint>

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
