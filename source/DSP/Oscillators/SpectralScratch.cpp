#include "source/DSP/Oscillators/SpectralScratch.h"

// Static storage: the values start at zero.
SpectralScratchArray spectralScratch[2];
