/*
 * Carries out the recorder toolbar's commands on the engine's player and recorder, and moves
 * flags, file name, formats and levels from the settings store into the engine. Execute picks the
 * action by id: transport commands go to the engine, toggles pass through flip, which stores the
 * new value before the engine gets it, and recording or choosing a file may first ask the user
 * through the dialogs. At start-up ApplyRecorderSettings reads the same keys back and hands
 * formats and gains to ApplyRecorderConfiguration. The remaining functions report state for the
 * command buttons and the time field.
 */
#include "host/app/lumohost/RecorderCommands.h"

#include "host/app/lumohost/CommandIds.h"
#include "host/audio/dll/Mpg123.h"
#include "host/ui/Resources.h"
#include "platform/SettingsStore.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// ReadStartupSettings reads from a section of the same name, so a new key here must not clash with
// the keys used there.
constexpr const char* kRecorderSettings = "Settings";
constexpr double kWindSpeed = 8;

// A new command needs an entry here and a case in Execute, whose default branch ignores unknown
// ids.
constexpr UINT kRecorderCommandIds[] = {kFullRewindCommand, kRewindCommand,      kPlayBackwardsCommand,
                                        kStopCommand,       kRecordCommand,      kPlayCommand,
                                        kPauseCommand,      kFastForwardCommand, kFullForwardCommand,
                                        kAutoRepeatCommand, kAddToInputCommand,  kAutoRepeatWindingCommand,
                                        kPlayerSyncCommand, kRecorderFileCommand};

// Clears the pause bit, so that a paused recording still compares equal to kRecording.
int withoutPause(int state)
{
    return state & ~CRecorder::kPaused;
}

// A stored gain ("%f" text); text that is no finite gain gives the default.
double storedGain(platform::SettingsStore& settings, const char* key, double fallback)
{
    const std::string text = settings.getString(kRecorderSettings, key, "");
    // strtod stops at the first character it can't use: "0.5x" gives 0.5, while "abc" leaves `end`
    // at the start and so gives the default.
    char* end = nullptr;
    const double gain = std::strtod(text.c_str(), &end);
    // The finite test is needed because strtod accepts "inf" and "nan" as numbers.
    if (text.empty() || end == text.c_str() || !std::isfinite(gain))
        return fallback;
    // A negative gain becomes silence, not the default: "-0.5" gives 0.
    return std::max(0.0, gain);
}

// Keeps the sample rate the recorder already has and forces the rest into range: 0 channels become
// 1, and 64 bits become 32. A width inside the range, even an odd one such as 17, is passed on as
// it is.
void setFormat(CRecorder& recorder, int channels, int bits, bool isFloat)
{
    recorder.SetFormat(recorder.Format().samplesPerSec, std::clamp(channels, 1, CRecorder::kMaxChannels),
                       std::clamp(bits, 8, 32), isFloat);
}

}  // namespace

std::span<const UINT> CRecorderCommands::Ids()
{
    return kRecorderCommandIds;
}

void CRecorderCommands::Execute(UINT id)
{
    CRecorder& player = engine_.Player();
    CRecorder& recorder = engine_.Recorder();
    switch (id) {
    case kFullRewindCommand:
        // Full winding passes -1 where plain winding passes the speed kWindSpeed.
        player.Rewind(-1);
        break;
    case kRewindCommand:
        player.Rewind(kWindSpeed);
        break;
    case kPlayBackwardsCommand:
        player.Play(-1, false);
        break;
    case kStopCommand:
        // The dialogs go along because they also implement IRecordingSaveDialog, the questions
        // about keeping a recording.
        engine_.StopTransport(dialogs_);
        break;
    case kRecordCommand:
        record();
        break;
    case kPlayCommand:
        player.Play(1, false);
        break;
    case kPauseCommand:
        // One command toggles the pause of both the player and the recorder.
        player.TogglePause();
        recorder.TogglePause();
        break;
    case kFastForwardCommand:
        player.Forward(kWindSpeed);
        break;
    case kFullForwardCommand:
        player.Forward(-1);
        break;
    case kAutoRepeatCommand:
        player.SetAutoRepeat(flip(player.AutoRepeat(), "RecAutoRepeat"));
        break;
    case kAddToInputCommand:
        engine_.SetRecInput(flip(engine_.GetRecInput(), "RecInput"));
        break;
    case kAutoRepeatWindingCommand:
        player.SetAutoRepeatWind(flip(player.AutoRepeatWind(), "RecAutoRepeatWind"));
        break;
    case kPlayerSyncCommand:
        player.SetPlayerSync(flip(player.PlayerSync(), "PlayerSync"));
        break;
    case kRecorderFileCommand:
        choosePlayerFile();
        break;
    default:
        break;
    }
}

// Stores the opposite of `on` and returns it, so the caller can hand the result straight to the
// engine: true stores 0 and returns false.
bool CRecorderCommands::flip(bool on, const char* key)
{
    settings_.writeInt(kRecorderSettings, key, on ? 0 : 1);
    return !on;
}

void CRecorderCommands::record()
{
    CRecorder& recorder = engine_.Recorder();
    // A running or paused recording is left alone, so a second press neither restarts it nor asks
    // about overwriting.
    if (withoutPause(recorder.GetState()) == CRecorder::kRecording)
        return;
    // The question is asked only when there is something to lose; an empty recording is replaced
    // silently.
    if (recorder.GetLength() != 0 && !dialogs_.ConfirmOverwriteRecording())
        return;
    // Without an error text from the recorder, the message falls back to the file name.
    if (!recorder.Record(false))
        dialogs_.ReportPlayerFileError(recorder.LastError().empty() ? recorder.FileName()
                                                                    : recorder.LastError());
}

void CRecorderCommands::choosePlayerFile()
{
    CRecorder& player = engine_.Player();
    const std::string current = player.FileName();
    // The file filter offered depends on whether mpg123 is ready.
    const std::string filter = loadString(CMpg123::IsReady() ? 112 : 106);
    std::string name;
    // After a cancel, a loaded file stays unless the user agrees to unload it, which leaves `name`
    // empty. With no file loaded the question is skipped and `name` is empty as well.
    if (!dialogs_.ChoosePlayerFile(current, PlayerFileExtension(current), filter, name))
        name = !current.empty() && !dialogs_.ConfirmUnloadPlayerFile() ? current : std::string();
    if (!player.SetFileName(name)) {
        // A file that does not play leaves the player with the file it had.
        const std::string error = player.LastError();
        // The error text is copied before this call, so the message describes the chosen file and
        // not the restored one.
        player.SetFileName(current);
        dialogs_.ReportPlayerFileError(error.empty() ? name : error);
        return;
    }
    // Reached only when the player took the name, so a failed choice leaves the stored "RecFile"
    // unchanged. After an unload an empty name is stored, and the next start loads no file.
    settings_.writeString(kRecorderSettings, "RecFile", name);
}

void FillRecorderCommandInputs(CSpecPlugInHost& engine, FrameCommandInputs& in)
{
    const CRecorder& player = engine.Player();
    const CRecorder& recorder = engine.Recorder();
    in.playerHasFile = !player.FileName().empty();
    // The file pointer is tested first, so the length is asked for only while the player has a
    // file.
    in.playerHasLength = player.File() != nullptr && player.GetLength() > 0;
    in.playerState = player.GetState();
    in.playerSpeed = player.GetSpeed();
    in.playerSync = player.PlayerSync();
    in.autoRepeat = player.AutoRepeat();
    in.autoRepeatWinding = player.AutoRepeatWind();
    in.addToInput = engine.GetRecInput();
    in.recorderHasFile = !recorder.FileName().empty();
    in.recorderState = recorder.GetState();
}

std::string PlayerTimeText(CRecorder& player)
{
    if (player.FileName().empty())
        return "- / -";
    return player.FormatTime(false) + " / " + player.FormatTime(true);
}

std::string PlayerFileExtension(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const size_t dot = path.rfind('.');
    // The dot must lie within the file name and have text after it: "/a.b/take" and "take." both
    // give "wav", while "/a.b/take.aiff" gives "aiff".
    if (dot == std::string::npos || dot < nameStart || dot + 1 == path.size())
        return "wav";
    return path.substr(dot + 1);
}

void ApplyRecorderSettings(platform::SettingsStore& settings, CSpecPlugInHost& engine)
{
    CRecorder& player = engine.Player();
    player.SetPlayerSync(settings.getInt(kRecorderSettings, "PlayerSync", 0) != 0);
    player.SetAutoRepeat(settings.getInt(kRecorderSettings, "RecAutoRepeat", 0) != 0);
    player.SetAutoRepeatWind(settings.getInt(kRecorderSettings, "RecAutoRepeatWind", 0) != 0);
    // A stored file that no longer plays leaves the player without one.
    if (!player.SetFileName(settings.getString(kRecorderSettings, "RecFile", "")))
        player.SetFileName("");
    SRecorderConfiguration configuration;
    configuration.floatingPoint = settings.getInt(kRecorderSettings, "RecFloat", 0) != 0;
    configuration.bits = settings.getInt(kRecorderSettings, "RecBits", 16);
    configuration.channels = settings.getInt(kRecorderSettings, "RecChannels", 2);
    // The default 0.031623 is -30 dB, since 10^(-30/20) is about 0.031623; the default 1.0 of the
    // other two levels is 0 dB.
    configuration.windGain = storedGain(settings, "RecWindLevel", 0.031623);
    configuration.playGain = storedGain(settings, "RecPlayLevel", 1.0);
    configuration.recordGain = storedGain(settings, "RecRecLevel", 1.0);
    ApplyRecorderConfiguration(configuration, engine);
}

void ApplyRecorderConfiguration(const SRecorderConfiguration& configuration, CSpecPlugInHost& engine)
{
    CRecorder& player = engine.Player();
    CRecorder& recorder = engine.Recorder();
    const WaveFormat& playerFormat = player.Format();
    setFormat(recorder, configuration.channels, configuration.bits, configuration.floatingPoint);
    // The player takes over just the channel count and keeps its own sample width and type:
    // choosing 24 bits changes the recorder, while a 16-bit player stays at 16.
    setFormat(player, configuration.channels, playerFormat.bitsPerSample,
              playerFormat.formatTag == WaveFormat::kFloat);
    player.SetWindLevel(-1, configuration.windGain);
    player.SetPlayLevel(-1, configuration.playGain);
    recorder.SetRecordLevel(-1, configuration.recordGain);
}
