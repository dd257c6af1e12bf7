// When the main window's commands are enabled and checked, from what the frame knows of the
// plug-in, its own settings and the recorder.
#pragma once

#include "host/ui/WinTypes.h"

#include <optional>

struct FrameCommandInputs
{
    bool plugIn = false;
    int programs = 0;
    int parameters = 0;
    bool levelMeter = false;
    bool minimizeToTray = false;
    bool checkMaxSize = false;
    bool menuBarShown = false;
    bool recorderBarVisible = false;
    bool keyboardBarVisible = false;
    bool softClip = false;
    // The player.
    bool playerHasFile = false;
    bool playerHasLength = false;
    int playerState = 0;  // 1 records, 2 plays; bit 0x80 paused
    double playerSpeed = 0;
    bool playerSync = false;
    bool autoRepeat = false;
    bool autoRepeatWinding = false;
    bool addToInput = false;
    // The temporary recorder.
    bool recorderHasFile = false;
    int recorderState = 0;
};

struct FrameCommandState
{
    bool enabled = true;
    int checked = 0;
};

// The state of a command the frame answers for; nothing for commands it leaves alone (they stay
// enabled).
std::optional<FrameCommandState> FrameCommandStateOf(UINT id, const FrameCommandInputs& in);
