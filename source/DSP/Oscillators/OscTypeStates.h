// The type states of an oscillator slot that this engine builds: the wavetable, multisample,
// sample, granular and spectral states of the main slots, the noise slot's and the sub slot's
// states.
#pragma once

#include "source/Modules/Wavetable/GranularOscState.h"
#include "source/Modules/Wavetable/MultiSampleOscState.h"
#include "source/Modules/Wavetable/NoiseOscState.h"
#include "source/Modules/Wavetable/SampleOscState.h"
#include "source/Modules/Wavetable/SpectralOscState.h"
#include "source/Modules/Wavetable/SubOscState.h"
#include "source/Modules/Wavetable/WTOscState.h"
