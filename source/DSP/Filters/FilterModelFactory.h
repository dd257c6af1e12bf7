#pragma once
#include "VellFilterBase.h"

#include <memory>

// The model of a filter type (0..106), set up at 48 kHz with default knobs; nullptr for -1 and any
// other type outside the table, which take the no-model path (the drive stage alone). Allocates: call it
// off the audio thread.
std::unique_ptr<VellFilterBase> makeFilterModel(int type);

// Whether makeFilterModel gives a model for the type.
bool filterTypeHasModel(int type);
