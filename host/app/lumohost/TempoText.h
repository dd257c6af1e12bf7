// The tempo as the toolbar's field shows it, and the in-place tempo editor's rules: wheel steps and
// the entry the field accepts.
#pragma once

#include <optional>
#include <string>

inline constexpr double kLowestTempo = 1.0;
inline constexpr double kHighestTempo = 280.0;

// "%3.3f" without trailing zeros and then without a trailing point: 120, 92.5, 99.125.
std::string TempoNumberText(double bpm);
// "<tempo> bpm" while the engine runs, "--- bpm" while it is stopped.
std::string TempoFieldText(bool running, double bpm);
// The tempo a committed entry sets: its leading number when it lies in 1..280, else nothing.
std::optional<double> TempoFromEntry(const std::string& text);

// The wheel of the tempo editor: notches of 120 collect until a whole one is there; a notch moves
// the whole tempo by 1, or with Shift the exact tempo by 0.1, within 1..280.
class CTempoWheel
{
public:
    // The editor's new text after a wheel turn, or nothing while less than a notch collected.
    std::optional<std::string> Turn(int delta, bool shift, const std::string& text);

private:
    int remainder_ = 0;
};
