/*
 * Finds a module's display record in the shared meter lists by checked indices, and runs its input
 * and output rings through one spectrum history as separate channels.
 */
#include "source/GUI/FX/FXScopeSpectrum.h"

#include "source/DSP/Effects/VellFX.h"
#include "source/DSP/NorvaDSP.h"

const FXScopeData* fxScopeData(const NorvaDSPSharedData* shared, int32_t bus, int32_t position)
{
    // Negative indices are refused before the casts below, which would turn them into huge
    // unsigned values.
    if (!shared || bus < 0 || bus >= NorvaDSPSharedData::kNumRacks || position < 0)
        return nullptr;
    const auto& meters = shared->rackMeters[static_cast<size_t>(bus)];
    if (static_cast<size_t>(position) >= meters.size())
        return nullptr;
    // The entry itself may be null; the cast keeps it null and analyseFXScope then returns false.
    return static_cast<const FXScopeData*>(meters[static_cast<size_t>(position)]);
}

bool analyseFXScope(const NorvaDSPSharedData* shared, int32_t bus, int32_t position,
                    filter_response::SpectrumHistory& history, SpectrumPair& spectra)
{
    const FXScopeData* scope = fxScopeData(shared, bus, position);
    if (!scope || !shared->status)
        return false;
    const double rate = shared->status->sampleRate.load(std::memory_order_relaxed);
    history.compute(scope->input, scope->inputWrite, 0, rate, spectra[0]);
    history.compute(scope->output, scope->outputWrite, 1, rate, spectra[1]);
    return true;
}
