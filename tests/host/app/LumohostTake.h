// A recording of the program's own recorder, taken and read as a musician would: started and
// stopped from the window's menus, saved through the save dialog, its notes found by level and
// measured for pitch.
#pragma once

#include "LumohostProgramRun.h"
#include "support/PhasePitch.h"
#include "support/SoxRead.h"
#include "support/ZeroCrossingPitch.h"

#include <cmath>
#include <filesystem>
#include <string>
#include <thread>

namespace lumohosttake {

// Engine > Recorder > Record, the second item the menu offers without a player file (Alt+N is the
// next program's key).
inline void startRecording(const std::string& window)
{
    using namespace std::chrono_literals;
    lumohostrun::menuKeys(window, "alt+f Right Right o Down Return");
    std::this_thread::sleep_for(500ms);
}

// Stop, keep the take and save it under `take`; false when a dialog did not come or the file was
// not written.
inline bool stopAndSave(const std::string& window, const std::filesystem::path& take)
{
    using namespace std::chrono_literals;
    namespace run = lumohostrun;
    run::menuKeys(window, "alt+f Right Right o Return");
    const std::string question = run::waitForWindow("^LumoHost$", 20s);
    if (question.empty())
        return false;
    testsupport::commandOutput("xdotool windowfocus --sync " + question + " 2>/dev/null; xdotool key Return");
    const std::string saveDialog = run::waitForWindow("^Save As$", 20s);
    if (saveDialog.empty())
        return false;
    testsupport::commandOutput("xdotool windowfocus --sync " + saveDialog +
                               " 2>/dev/null; xdotool key ctrl+a; xdotool type --delay 20 '" + take.string() +
                               "'; xdotool key Return");
    return testsupport::waitFor([&] { return std::filesystem::exists(take); }, 20s);
}

// The frames of the first sound at or after `from` and of the silence after it (at most `end`).
struct Note
{
    int64_t begin = 0, end = 0;
};

inline Note noteFrom(const testsupport::SoxStereo& sound, int64_t from, int rate)
{
    const auto size = static_cast<int64_t>(sound.left.size());
    Note note;
    note.begin = from;
    while (note.begin < size && std::abs(sound.left[size_t(note.begin)]) < 0.01f)
        ++note.begin;
    // The note ends where a tenth of a second passes below the level.
    int64_t quiet = 0;
    note.end = note.begin;
    while (note.end < size && quiet < rate / 10) {
        quiet = std::abs(sound.left[size_t(note.end)]) < 0.002f ? quiet + 1 : 0;
        ++note.end;
    }
    note.end -= quiet;
    return note;
}

inline double pitchOf(const testsupport::SoxStereo& sound, const Note& note, int rate)
{
    const int64_t begin = note.begin + rate / 5;
    const int64_t end = note.end - rate / 20;
    std::vector<float> mono(sound.left.size());
    for (size_t i = 0; i < mono.size(); ++i)
        mono[i] = sound.left[i] + sound.right[i];
    const double guess = testsupport::zeroCrossingFrequency(sound.left, sound.right, begin, end, rate);
    return guess > 0 ? testsupport::phaseFrequency(mono, begin, end, guess, rate) : 0.0;
}

inline double centsFrom(double frequency, double reference)
{
    return 1200.0 * std::log2(frequency / reference);
}

}  // namespace lumohosttake
