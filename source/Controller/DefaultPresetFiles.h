// Where the default presets live below the presets folder: "Save as Default Preset" writes the
// variant's own file there, and the init preset loads the first of them that loads.
#pragma once

namespace default_presets {

inline constexpr const char* kFolder = "Presets/User/";
inline constexpr const char* kSynthFile = "Default.NorvaPreset";
inline constexpr const char* kEffectFile = "DefaultFX.NorvaPreset";
// A default the presets folder may carry, tried after the musician's own.
inline constexpr const char* kInitFile = "Init.NorvaPreset";

}  // namespace default_presets
