#pragma once
// Parameter tables of the rack's modulation and delay effects (normalised defaults and plain
// ranges): flanger, phaser, chorus, delay, hyper/dimension (with the tables its two stages
// declare), frequency shifter and reverb.
#include "source/Core/State/ModuleParam.h"

#include <vector>

// "FXFlanger": 9 rows, "FXPhaser": 12 rows, "FXChorus": 12 rows.
const std::vector<ModuleParamSpec>& fxFlangerParamSpecs();
const std::vector<ModuleParamSpec>& fxPhaserParamSpecs();
const std::vector<ModuleParamSpec>& fxChorusParamSpecs();

// "FXDelay": 14 rows.
const std::vector<ModuleParamSpec>& fxDelayParamSpecs();

// "FXHyperD": 10 rows; its stages "FXHyper" (7 rows, Unison in 7 steps) and "FXDimE" (4 rows).
const std::vector<ModuleParamSpec>& fxHyperDParamSpecs();
const std::vector<ModuleParamSpec>& fxHyperParamSpecs();
const std::vector<ModuleParamSpec>& fxDimEParamSpecs();

// "FXReverb": 16 rows (the last, the reverb type, private).
const std::vector<ModuleParamSpec>& fxReverbParamSpecs();

// "FXBode": 15 rows.
const std::vector<ModuleParamSpec>& fxBodeParamSpecs();
