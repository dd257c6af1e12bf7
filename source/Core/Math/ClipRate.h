#pragma once

#include <string_view>

// Playback rates of MIDI clips: tempo-synced divisions (index 0 "1/128x" to 42 "fast") and free
// speeds in percent (1000 at 0, 100 at 0.5, 0.1 at 1 on the normalised scale).

inline constexpr int kClipRateDivisionCount = 43;

// The name of a clip rate division; empty outside 0..42.
std::string_view clipRateName(int index);

// The step length in beats of a division: 2^(index div 3) / 128, times 1.5 for a triplet index
// when triplets are allowed (else the index counts as the dotted one below it), times 4/3 for a
// dotted index when dotted lengths are allowed.
double clipRateToBeats(int index, bool dottedAllowed, bool tripletsAllowed);

// The free speed in percent of a normalised value, and its inverse.
double clipRateToPercent(double x);
double clipRateFromPercent(double v);
