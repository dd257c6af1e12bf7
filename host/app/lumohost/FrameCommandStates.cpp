/*
 * Maps one command id to its enabled and checked state from a snapshot of the frame, the player
 * and the recorder. It keeps no state: the helpers cover commands that are only enabled or only
 * checked, and the transport commands build both from the mode and the pause bit.
 */
#include "host/app/lumohost/FrameCommandStates.h"

#include "host/app/lumohost/CommandIds.h"

namespace {

constexpr int kPausedBit = 0x80;
constexpr int kRecording = 1;
constexpr int kPlaying = 2;

FrameCommandState enabledWhen(bool enabled)
{
    return {enabled, 0};
}

FrameCommandState checkedWhen(bool checked)
{
    return {true, checked ? 1 : 0};
}

}  // namespace

std::optional<FrameCommandState> FrameCommandStateOf(UINT id, const FrameCommandInputs& in)
{
    const bool playable = in.playerHasLength;
    // Drops the pause bit, so a paused player still counts as playing: 0x82 gives 2.
    const int playerMode = in.playerState & ~kPausedBit;
    switch (id) {
    case kSelectProgramCommand:
    case kNextProgramCommand:
    case kPreviousProgramCommand:
        // With a single program there is nothing to select or step to.
        return enabledWhen(in.plugIn && in.programs > 1);
    case kLoadProgramCommand:
    case kSaveProgramCommand:
        return enabledWhen(in.plugIn);
    case kMidiToParameterCommand:
    case kParameterToMidiCommand:
        return enabledWhen(in.plugIn && in.parameters > 0);
    case kLevelMeterCommand:
        return checkedWhen(in.levelMeter);
    case kMinimizeToTrayCommand:
        return checkedWhen(in.minimizeToTray);
    case kCheckMaxSizeCommand:
        return checkedWhen(in.checkMaxSize);
    case kMenuBarCommand:
        return checkedWhen(in.menuBarShown);
    case kRecorderBarCommand:
        return checkedWhen(in.recorderBarVisible);
    case kKeyboardBarCommand:
        return checkedWhen(in.keyboardBarVisible);
    case kRecorderFileCommand:
        return checkedWhen(in.playerHasFile);
    case kFullRewindCommand:
    case kRewindCommand:
    case kFastForwardCommand:
        // A synced player enables winding without a length of its own; full forward below needs
        // the length.
        return enabledWhen(playable || in.playerSync);
    case kFullForwardCommand:
        return enabledWhen(playable);
    case kStopCommand:
        return enabledWhen(true);  // stops whatever runs, and harms nothing when nothing does
    case kPlayBackwardsCommand:
        // The sign of the speed tells the two play commands apart; at speed 0 neither is checked.
        return FrameCommandState{playable, playerMode == kPlaying && in.playerSpeed < 0 ? 1 : 0};
    case kPlayCommand:
        return FrameCommandState{playable || in.playerSync,
                                 playerMode == kPlaying && in.playerSpeed > 0 ? 1 : 0};
    case kRecordCommand:
        // Reads the temporary recorder's state, not the player's as the commands around it do.
        return FrameCommandState{in.recorderHasFile, (in.recorderState & ~kPausedBit) == kRecording ? 1 : 0};
    case kPauseCommand:
        // State 0x82 leaves the command both enabled and checked, so it stays available during a
        // pause.
        return FrameCommandState{playerMode == kRecording || playerMode == kPlaying,
                                 (in.playerState & kPausedBit) != 0 ? 1 : 0};
    case kAutoRepeatCommand:
        return checkedWhen(in.autoRepeat);
    case kAddToInputCommand:
        return checkedWhen(in.addToInput);
    case kAutoRepeatWindingCommand:
        return checkedWhen(in.autoRepeatWinding);
    case kPlayerSyncCommand:
        return checkedWhen(in.playerSync);
    case kSoftClipCommand:
        return checkedWhen(in.softClip);
    default:
        return std::nullopt;
    }
}
