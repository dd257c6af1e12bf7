/*
 * Reads the start-up settings, using a default for a missing key and repairing several values that
 * are out of range. The idle time has to be settled before the two VU times, which are divided by
 * it to become ticks.
 */
#include "host/app/lumohost/StartupSettings.h"

#include "platform/SettingsStore.h"

#include <algorithm>

SStartupSettings ReadStartupSettings(platform::SettingsStore& profile, int commandLineMaxChannels)
{
    constexpr const char* kSettings = "Settings";
    SStartupSettings settings;
    settings.translateNoteOff = profile.getInt(kSettings, "TranslateNoteOff", 1) != 0;
    // Keeps the low seven bits, so a large value wraps and is not clamped: 130 becomes 2.
    settings.noteOffVelocity = profile.getInt(kSettings, "NoteOffVel", 64) & 0x7F;
    settings.runningStatus = profile.getInt(kSettings, "OptRunningStatus", 1) != 0;
    settings.maxChannels =
        std::clamp(profile.getInt(kSettings, "MaxChannels", commandLineMaxChannels), 2, 256);
    settings.captureKeyboard = profile.getInt(kSettings, "CaptureKeyboard", 0) != 0;
    const int knobMode = profile.getInt(kSettings, "KnobMode", 0);
    // An unknown mode falls back to 0, not to the nearest valid one.
    settings.knobMode = knobMode >= 0 && knobMode <= 5 ? knobMode : 0;
    const int idle = profile.getInt(kSettings, "IdleMSecs", 50);
    // The lower bound of 5 also keeps the divisions below from dividing by zero.
    settings.idleMs = idle <= 5 ? 5u : static_cast<unsigned>(idle);
    // With the defaults, 1000 / 50 gives 20 ticks.
    settings.vuHoldTicks =
        static_cast<unsigned>(profile.getInt(kSettings, "VUMaxMSecs", 1000)) / settings.idleMs;
    settings.vuFadeTicks =
        static_cast<unsigned>(profile.getInt(kSettings, "VUFadeMSecs", 1700)) / settings.idleMs;
    return settings;
}
