// The recorder toolbar's commands: the engine's player (the file "RecFile") and its temporary
// recorder, the flags the profile keeps for them, their command states and the time field's text.
#pragma once

#include "host/app/lumohost/FrameCommandStates.h"
#include "host/binding/engine/SpecPlugInHost.h"
#include "host/ui/WinTypes.h"

#include <span>
#include <string>

namespace platform {
class SettingsStore;
}

// The questions and file choices the commands need of the user.
class IRecorderCommandDialogs : public IRecordingSaveDialog
{
public:
    // A new recording would replace one the temporary file holds: answer true to go on.
    virtual bool ConfirmOverwriteRecording() = 0;
    // An existing audio file for the player; false when cancelled.
    virtual bool ChoosePlayerFile(const std::string& current, const std::string& defaultExtension,
                                  const std::string& filter, std::string& chosen) = 0;
    // The player file choice was cancelled while a file is loaded: answer true to unload it.
    virtual bool ConfirmUnloadPlayerFile() = 0;
    // The chosen file could not be played.
    virtual void ReportPlayerFileError(const std::string& text) = 0;
};

class CRecorderCommands
{
public:
    CRecorderCommands(CSpecPlugInHost& engine, platform::SettingsStore& settings,
                      IRecorderCommandDialogs& dialogs)
        : engine_(engine), settings_(settings), dialogs_(dialogs)
    {}

    // The toolbar's commands `Execute` takes.
    static std::span<const UINT> Ids();
    void Execute(UINT id);

private:
    void record();
    void choosePlayerFile();
    bool flip(bool on, const char* key);

    CSpecPlugInHost& engine_;
    platform::SettingsStore& settings_;
    IRecorderCommandDialogs& dialogs_;
};

// The player's and the recorder's part of the command states.
void FillRecorderCommandInputs(CSpecPlugInHost& engine, FrameCommandInputs& in);
// The time field: "- / -" without a player file, else the player's position and length.
std::string PlayerTimeText(CRecorder& player);

// The default extension of the player's file dialog: the file name's extension, else "wav".
std::string PlayerFileExtension(const std::string& path);

// Start-up: the player's flags and file, the formats and levels from the profile.
void ApplyRecorderSettings(platform::SettingsStore& settings, CSpecPlugInHost& engine);

// The recorder configuration's choices applied to the player and the recorder.
struct SRecorderConfiguration
{
    int channels = 2;
    int bits = 16;
    bool floatingPoint = false;
    double windGain = 0.031623;
    double playGain = 1.0;
    double recordGain = 1.0;
};
void ApplyRecorderConfiguration(const SRecorderConfiguration& configuration, CSpecPlugInHost& engine);
