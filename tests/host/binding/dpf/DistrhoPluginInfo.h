// What DPF needs to know of the test gain at compile time.
#pragma once

#define DISTRHO_PLUGIN_BRAND "Test Maker"
#define DISTRHO_PLUGIN_NAME "DPF Gain"
#define DISTRHO_PLUGIN_URI "urn:test-maker:dpf-gain"
#define DISTRHO_PLUGIN_BRAND_ID TstM
#define DISTRHO_PLUGIN_UNIQUE_ID DGan

#define DISTRHO_PLUGIN_HAS_UI 0
#define DISTRHO_PLUGIN_IS_RT_SAFE 1
#define DISTRHO_PLUGIN_IS_SYNTH 0
#define DISTRHO_PLUGIN_NUM_INPUTS 2
#define DISTRHO_PLUGIN_NUM_OUTPUTS 2
#define DISTRHO_PLUGIN_WANT_STATE 0
#define DISTRHO_PLUGIN_VST3_CATEGORIES "Fx|Dynamics"
