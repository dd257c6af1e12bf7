#pragma once

#include "source/GUI/Views/FilterResponse.h"
#include "source/GUI/Views/SpectrumOverlay.h"

#include <cstdint>

struct FXScopeData;
struct NorvaDSPSharedData;

// The display record an effect module publishes (its input and output capture rings), found by
// the module's bus and position; null while the processor publishes none there.
const FXScopeData* fxScopeData(const NorvaDSPSharedData* shared, int32_t bus, int32_t position);

// The live spectra of an effect module's capture rings (input into channel 0, output into 1) at
// the processor's rate; false, with the spectra untouched, without a display record.
bool analyseFXScope(const NorvaDSPSharedData* shared, int32_t bus, int32_t position,
                    filter_response::SpectrumHistory& history, SpectrumPair& spectra);
