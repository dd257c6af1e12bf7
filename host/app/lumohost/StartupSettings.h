// The host's own settings that start-up reads from the plug-in's "Settings" section, with the
// repairs of values out of their range.
#pragma once

namespace platform {
class SettingsStore;
}

struct SStartupSettings
{
    bool translateNoteOff = true;
    int noteOffVelocity = 64;
    bool runningStatus = true;
    int maxChannels = 32;  // 2..256
    bool captureKeyboard = false;
    int knobMode = 0;      // 0..5
    unsigned idleMs = 50;  // at least 5
    unsigned vuHoldTicks = 20;
    unsigned vuFadeTicks = 34;
};

// `commandLineMaxChannels` is the default of "MaxChannels" (the "maxchn=" switch).
SStartupSettings ReadStartupSettings(platform::SettingsStore& profile, int commandLineMaxChannels);
