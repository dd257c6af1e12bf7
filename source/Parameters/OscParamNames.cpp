/*
 * Turns constant lists of mode names into the texts that one oscillator shows. The warp lists
 * build on each other: the wavetable texts get their oscillator letters first, the sample list
 * cuts a stretch out of that result, and the spectral list appends the sample list to its own
 * modes. The cuts are made by position, so moving an entry in the wavetable table also shifts the
 * lists derived from it. Nothing is cached; each call builds a new vector.
 */
#include "source/Parameters/OscParamNames.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace {

constexpr std::array<const char*, 70> kWTWarpModeTexts = {
    "Off",         "Sync",           "Bend +",         "Bend -",        "Bend +/-", "PWM",
    "Asym +",      "Asym -",         "Asym +/-",       "Flip",          "Mirror",   "Remap 1",
    "Remap 2",     "Remap 3",        "Remap 4",        "Quantize",      "Odd/Even", "LPF",
    "HPF",         "Tube",           "Soft Clip",      "Hard Clip",     "Diode 1",  "Diode 2",
    "Linear Fold", "Sine Fold",      "Zero-Square",    "Asym",          "Rectify",  "Sine Shaper",
    "Stomp Box",   "Tape Sat.",      "Soft Sat.",      "FM (?)",        "FM (?)",   "FM (Noise)",
    "FM (Sub)",    "FM (Filter 1)",  "FM (Filter 2)",  "FME (?)",       "FME (?)",  "FME (Noise)",
    "FME (Sub)",   "FME (Filter 1)", "FME (Filter 2)", "FML (?)",       "FML (?)",  "FML (Noise)",
    "FML (Sub)",   "FML (Filter 1)", "FML (Filter 2)", "PD (?)",        "PD (?)",   "PD (Noise)",
    "PD (Sub)",    "PD (Filter 1)",  "PD (Filter 2)",  "PD (Self)",     "AM (?)",   "AM (?)",
    "AM (Noise)",  "AM (Sub)",       "AM (Filter 1)",  "AM (Filter 2)", "RM (?)",   "RM (?)",
    "RM (Noise)",  "RM (Sub)",       "RM (Filter 1)",  "RM (Filter 2)",
};

constexpr std::array<const char*, 35> kSpectralWarpModeTexts = {
    "Off",          "Detune +/-",   "Smear",        "Spread +/-",      "Harmonics",       "Subharm",
    "Gate",         "Robotize",     "Shift",        "Mirror",          "Peak Follow",     "Peak Oct +12",
    "Peak Oct -12", "Peak Hmx +12", "Peak Hmx -12", "Harm Sweep",      "Shepard",         "Shepard W",
    "Comb",         "Pitch Blend",  "Pitch Shift",  "Phase Twist",     "Formant",         "Mask (?)",
    "Mask (?)",     "Mask (Noise)", "Mask (Sub)",   "Mask (Filter 1)", "Mask (Filter 2)", "Voc (?)",
    "Voc (?)",      "Voc (Noise)",  "Voc (Sub)",    "Voc (Filter 1)",  "Voc (Filter 2)",
};

// Replaces the "(?)" of each pair of texts by the letters of the other two main oscillators:
// the first of a pair names the lower one.
template <size_t N>
std::vector<std::string> withOtherOscLetters(const std::array<const char*, N>& source, int32_t osc)
{
    // An osc below 0 is treated as A and one above 2 as C.
    const int32_t slot = std::clamp(osc, 0, 2);
    // A gets B and C, B gets A and C, C gets A and B.
    const char others[2] = {slot == 0 ? 'B' : 'A', slot == 2 ? 'B' : 'C'};
    std::vector<std::string> texts(source.begin(), source.end());
    for (size_t i = 0; i < texts.size(); ++i) {
        const size_t mark = texts[i].find("(?)");
        if (mark == std::string::npos)
            continue;
        // Compares with source, not texts, because the previous text already has its letter: for
        // oscillator B the two "FM (?)" become "FM (A)" and "FM (C)".
        const bool second = i > 0 && std::string_view(source[i - 1]) == source[i];
        texts[i][mark + 1] = others[second ? 1 : 0];
    }
    return texts;
}

}  // namespace

std::string makeOscParamName(int32_t osc, std::string_view name)
{
    std::string title(1, char('A' + osc));
    title += ' ';
    title += name;
    return title;
}

const char* oscSlotName(int32_t osc)
{
    static constexpr const char* kNames[] = {"A", "B", "C", "Noise", "Sub"};
    // The bound 5 is the length of kNames and must change with it.
    return osc >= 0 && osc < 5 ? kNames[osc] : "";
}

std::vector<std::string> wtWarpModeTexts(int32_t osc)
{
    return withOtherOscLetters(kWTWarpModeTexts, osc);
}

std::vector<std::string> sampleWarpModeTexts(int32_t osc)
{
    constexpr size_t kFirstSharedMode = 17;  // "LPF" in the wavetable list
    std::vector<std::string> texts = wtWarpModeTexts(osc);
    // Removes entries 1 to 16 and keeps "Off", so "LPF" moves from 17 to 1 and 70 texts become 54.
    texts.erase(texts.begin() + 1, texts.begin() + kFirstSharedMode);
    return texts;
}

std::vector<std::string> spectralWarpModeTexts(int32_t osc)
{
    std::vector<std::string> texts = withOtherOscLetters(kSpectralWarpModeTexts, osc);
    const std::vector<std::string> shared = sampleWarpModeTexts(osc);
    // Starts at 1 to leave out a second "Off"; "LPF" lands at 35 and the total is 35 + 53 = 88.
    texts.insert(texts.end(), shared.begin() + 1, shared.end());
    return texts;
}

PitchModeUnits pitchModeUnits(int32_t mode, int32_t tuningMapSize)
{
    switch (mode) {
    case 1:
        // A map of 19 notes shows "/19"; a size of zero or less shows "steps".
        return {"oct", tuningMapSize > 0 ? "/" + std::to_string(tuningMapSize) : std::string("steps")};
    case 2:
        return {"oct", "harm"};
    case 3:
        return {"oct", "x"};
    default:
        // Mode 0 and unknown modes both read as semitones.
        return {"oct", "st"};
    }
}
