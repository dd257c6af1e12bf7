// The recorder toolbar's commands on a real engine: the player's file, its transport and flags,
// the temporary recorder's overwrite question, the command states, the time field and the
// profile's recorder settings.

#include "host/app/lumohost/CommandIds.h"
#include "host/app/lumohost/RecorderCommands.h"
#include "host/binding/engine/SpecPlugInHost.h"
#include "host/resources/HostResources.h"
#include "platform/SettingsStore.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace recorder_commands_test {

// Stands in for the user during the tests: the fields overwrite, unload and choice are the
// answers, set before a command runs. The counters tell whether a question came up at all, and
// they are not reset, so a test compares running totals.
class ScriptedRecorderDialogs : public IRecorderCommandDialogs
{
public:
    // Answers No after counting, so a finished take is not moved and ChooseRecordingName has
    // nothing to contribute.
    bool AskToSaveRecording() override
    {
        ++saveQuestions;
        return false;
    }
    bool ChooseRecordingName(const std::string&, std::string&) override { return false; }
    void ReportMoveFailure(const std::string&, const std::string&) override {}
    bool ConfirmOverwriteRecording() override
    {
        ++overwriteQuestions;
        return overwrite;
    }
    // Keeps what the command passed in, so that a test can check the suggested name, the extension
    // and the filter afterwards. An empty choice returns false and so plays the part of Cancel.
    bool ChoosePlayerFile(const std::string& current, const std::string& extension,
                          const std::string& filterText, std::string& chosen) override
    {
        shownName = current;
        defaultExtension = extension;
        filter = filterText;
        chosen = choice;
        return !choice.empty();
    }
    bool ConfirmUnloadPlayerFile() override
    {
        ++unloadQuestions;
        return unload;
    }
    // Holds the last reported text; nothing clears it, so a non-empty value only proves that some
    // error was reported since the fixture was built.
    void ReportPlayerFileError(const std::string& text) override { error = text; }

    bool overwrite = false;
    bool unload = false;
    std::string choice;
    std::string shownName, defaultExtension, filter, error;
    int saveQuestions = 0, overwriteQuestions = 0, unloadQuestions = 0;
};

// The engine's temporary recording stays in the test's own folder (the runtime folder).
class RecorderCommandsTest : public ::testing::Test
{
protected:
    // The engine is created in the body, after all members exist, so home_ is already in place
    // when the engine needs a folder for its temporary recording.
    RecorderCommandsTest()
    {
        registerHostResources();
        engine_ = std::make_unique<CSpecPlugInHost>(nullptr);
    }

    std::string file(const std::string& name) const { return (home_.path() / name).string(); }
    // One second of a stereo sine at 44.1 kHz.
    std::string tone(const std::string& name) const
    {
        // The single quotes keep a folder name with spaces together in the shell. The file holds
        // 44,100 frames, the number the time and position checks build on.
        const std::string path = file(name);
        const std::string command = "sox -n -r 44100 -c 2 -b 16 '" + path + "' synth 1 sine 441 vol 0.5";
        // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value; after a failure the path is still returned and later checks fail as
        // well.
        EXPECT_EQ(std::system(command.c_str()), 0);
        return path;
    }
    // Each command gets a new CRecorderCommands, so whatever has to last from one command to the
    // next must live in the engine, the settings or the dialogs.
    void run(UINT id) { CRecorderCommands(*engine_, settings_, dialogs_).Execute(id); }
    // Reads the engine anew on each call, so it shows the effect of the command just run. An id
    // without a state of its own gives a default FrameCommandState instead of failing here.
    FrameCommandState state(UINT id)
    {
        FrameCommandInputs in;
        FillRecorderCommandInputs(*engine_, in);
        return FrameCommandStateOf(id, in).value_or(FrameCommandState{});
    }

    // The order of these members matters: settings_ takes its folder from home_, and since
    // destruction runs backwards, the engine goes first, while the folder and the dialogs still
    // exist.
    testsupport::TempHome home_;
    platform::SettingsStore settings_{"Recorder", (home_.path() / "profiles").string()};
    ScriptedRecorderDialogs dialogs_;
    std::unique_ptr<CSpecPlugInHost> engine_;
};

}  // namespace recorder_commands_test

using recorder_commands_test::RecorderCommandsTest;

// Every flag is run twice, so both directions are seen in the settings and in the check mark, and
// each case leaves its flag as it found it.
TEST_F(RecorderCommandsTest, FlagsFlipAndAreStored)
{
    struct Case
    {
        UINT id;
        const char* key;
    };
    for (const Case& c :
         {Case{kAutoRepeatCommand, "RecAutoRepeat"}, Case{kAddToInputCommand, "RecInput"},
          Case{kAutoRepeatWindingCommand, "RecAutoRepeatWind"}, Case{kPlayerSyncCommand, "PlayerSync"}}) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(state(c.id).checked, 0);
        run(c.id);
        // The fallback of -1 is neither of the two stored values, so a key that was not written
        // cannot pass for a flag that is off.
        EXPECT_EQ(settings_.getInt("Settings", c.key, -1), 1);
        EXPECT_EQ(state(c.id).checked, 1);
        run(c.id);
        EXPECT_EQ(settings_.getInt("Settings", c.key, -1), 0);
        EXPECT_EQ(state(c.id).checked, 0);
    }
    EXPECT_EQ(engine_->GetRecInput(), false);
}

// One player goes through the whole sequence, so each step starts from the file the step before
// left; the order of the blocks cannot be changed freely.
TEST_F(RecorderCommandsTest, PlayerFileIsChosenKeptOrUnloaded)
{
    EXPECT_EQ(PlayerTimeText(engine_->Player()), "- / -");
    EXPECT_FALSE(state(kPlayCommand).enabled);
    const std::string first = tone("first.wav");
    dialogs_.choice = first;
    run(kRecorderFileCommand);
    EXPECT_EQ(dialogs_.defaultExtension, "wav");
    // Two filter texts are accepted, one with mp3 and one without. Searching backwards from
    // position 0 can match only at the start, so this is a test for a prefix.
    EXPECT_EQ(dialogs_.filter.rfind("Audio Files (*.wav; *.mp3)", 0) == 0 ||
                  dialogs_.filter.rfind("Wave Files (*.wav)", 0) == 0,
              true)
        << dialogs_.filter;
    EXPECT_EQ(engine_->Player().FileName(), first);
    EXPECT_EQ(settings_.getString("Settings", "RecFile", "?"), first);
    EXPECT_EQ(state(kRecorderFileCommand).checked, 1);
    // 44,100 frames at 44,100 Hz make 1.000 second, and a newly set file stands at its start.
    EXPECT_EQ(PlayerTimeText(engine_->Player()), "0.000 / 1.000");

    // A file that does not play: the error is shown and the player keeps its file.
    const std::string text = file("notes.wav");
    // The unnamed stream is destroyed at the end of the statement, so the text is flushed and the
    // file closed before the command tries to open it.
    std::ofstream(text) << "not a wave file";
    dialogs_.choice = text;
    run(kRecorderFileCommand);
    EXPECT_FALSE(dialogs_.error.empty());
    // The dialog was offered the file the player held when the command began, not the one chosen
    // in it.
    EXPECT_EQ(dialogs_.shownName, first);
    EXPECT_EQ(engine_->Player().FileName(), first);
    // The name alone would not prove it: the open file must survive the failed attempt too.
    EXPECT_NE(engine_->Player().File(), nullptr);
    EXPECT_EQ(settings_.getString("Settings", "RecFile", "?"), first);

    // Cancelled: No keeps the file, Yes unloads it.
    dialogs_.choice.clear();
    run(kRecorderFileCommand);
    EXPECT_EQ(dialogs_.unloadQuestions, 1);
    EXPECT_EQ(engine_->Player().FileName(), first);
    dialogs_.unload = true;
    // The choice is still empty, so this is a second cancel; only the answer to the unload
    // question has changed.
    run(kRecorderFileCommand);
    EXPECT_EQ(dialogs_.unloadQuestions, 2);
    EXPECT_EQ(engine_->Player().FileName(), "");
    EXPECT_EQ(settings_.getString("Settings", "RecFile", "?"), "");
    EXPECT_EQ(PlayerTimeText(engine_->Player()), "- / -");
    // Without a file nothing is asked.
    run(kRecorderFileCommand);
    EXPECT_EQ(dialogs_.unloadQuestions, 2);
}

// Only a non-empty extension of the last path component counts: the dot in "/a.b/take" belongs to
// the folder and "take." has nothing after its dot, so both fall back to wav. The case is kept, as
// "x.WAV" shows.
TEST_F(RecorderCommandsTest, DefaultExtensionOfThePlayerDialog)
{
    for (const auto& [path, extension] : std::vector<std::pair<std::string, std::string>>{
             {"", "wav"}, {"/a/take.mp3", "mp3"}, {"/a.b/take", "wav"}, {"take.", "wav"}, {"x.WAV", "WAV"}})
        EXPECT_EQ(PlayerFileExtension(path), extension) << path;
}

TEST_F(RecorderCommandsTest, TransportCommandsAndTheirStates)
{
    // Sets the file directly on the player, so no dialog takes part and nothing is stored in the
    // settings.
    engine_->Player().SetFileName(tone("tone.wav"));
    EXPECT_TRUE(state(kPlayCommand).enabled);
    EXPECT_FALSE(state(kPauseCommand).enabled);
    run(kPlayCommand);
    EXPECT_EQ(state(kPlayCommand).checked, 1);
    EXPECT_EQ(state(kPlayBackwardsCommand).checked, 0);
    EXPECT_TRUE(state(kPauseCommand).enabled);
    run(kPauseCommand);
    EXPECT_EQ(state(kPauseCommand).checked, 1);
    // The same command pauses and resumes; the check mark shows which of the two states holds.
    run(kPauseCommand);
    EXPECT_EQ(state(kPauseCommand).checked, 0);
    run(kFullForwardCommand);
    // The last of the 44,100 frames has index 44,099, so the bound accepts both a stop on the last
    // frame and one just past it.
    EXPECT_GE(engine_->Player().GetPosition(), 44099);
    run(kPlayBackwardsCommand);
    EXPECT_EQ(state(kPlayBackwardsCommand).checked, 1);
    EXPECT_EQ(state(kPlayCommand).checked, 0);
    run(kFullRewindCommand);
    EXPECT_EQ(engine_->Player().GetPosition(), 0);
    run(kStopCommand);
    EXPECT_EQ(engine_->Player().GetState(), CRecorder::kStopped);
    // The stop command asks about saving after a recording; stopping the player alone must not
    // raise that question.
    EXPECT_EQ(dialogs_.saveQuestions, 0);
}

// A new recording over one the temporary file holds asks first; while recording nothing happens.
TEST_F(RecorderCommandsTest, RecordAsksBeforeReplacingARecording)
{
    CRecorder& recorder = engine_->Recorder();
    // The engine names its temporary file itself; the test sets no name, and the rest depends on
    // there being one.
    ASSERT_FALSE(recorder.FileName().empty());
    EXPECT_TRUE(state(kRecordCommand).enabled);
    run(kRecordCommand);
    EXPECT_EQ(dialogs_.overwriteQuestions, 0);
    EXPECT_EQ(state(kRecordCommand).checked, 1);
    std::vector<float> left(512, 0.25f), right(512, 0.25f);
    float* channels[] = {left.data(), right.data()};
    // Feeds 4 blocks of 512 frames, 2,048 in all, so that the take has a length and the next
    // record command has something to lose.
    for (int block = 0; block < 4; ++block)
        recorder.ProcessAdd(channels, 2, 512);
    run(kRecordCommand);
    EXPECT_EQ(dialogs_.overwriteQuestions, 0);
    // Stops the recorder directly instead of through the stop command, which would ask about
    // saving and raise the count checked at the end.
    ASSERT_TRUE(recorder.Stop());
    ASSERT_NE(recorder.GetLength(), 0);
    dialogs_.overwrite = false;
    // Refused: the question is counted but no take starts, so the record command stays unchecked.
    run(kRecordCommand);
    EXPECT_EQ(dialogs_.overwriteQuestions, 1);
    EXPECT_EQ(state(kRecordCommand).checked, 0);
    dialogs_.overwrite = true;
    run(kRecordCommand);
    EXPECT_EQ(dialogs_.overwriteQuestions, 2);
    EXPECT_EQ(state(kRecordCommand).checked, 1);
    run(kStopCommand);
    // Exactly one question, from the stop command just run, although no block was fed to this
    // second take.
    EXPECT_EQ(dialogs_.saveQuestions, 1);
}

// Writes the profile first and applies it in one call, mixing valid, unreadable and out-of-range
// values to show which are taken over and which are replaced.
TEST_F(RecorderCommandsTest, ProfileSettingsReachThePlayerAndTheRecorder)
{
    const std::string path = tone("stored.wav");
    settings_.writeInt("Settings", "PlayerSync", 1);
    settings_.writeInt("Settings", "RecAutoRepeat", 1);
    settings_.writeString("Settings", "RecFile", path);
    settings_.writeInt("Settings", "RecFloat", 1);
    settings_.writeInt("Settings", "RecChannels", 4);
    settings_.writeString("Settings", "RecWindLevel", "abc");
    settings_.writeString("Settings", "RecPlayLevel", "0.500000");
    settings_.writeString("Settings", "RecRecLevel", "-1");
    ApplyRecorderSettings(settings_, *engine_);
    CRecorder& player = engine_->Player();
    CRecorder& recorder = engine_->Recorder();
    EXPECT_TRUE(player.PlayerSync());
    EXPECT_TRUE(player.AutoRepeat());
    EXPECT_FALSE(player.AutoRepeatWind());
    EXPECT_EQ(player.FileName(), path);
    // RecFloat decides the format of the recorder alone and brings 32 bits with it, while the
    // channel count reaches the player as well.
    EXPECT_EQ(recorder.Format().formatTag, WaveFormat::kFloat);
    EXPECT_EQ(recorder.Format().bitsPerSample, 32);
    EXPECT_EQ(recorder.Format().channels, 4);
    EXPECT_EQ(player.Format().channels, 4);
    EXPECT_NE(player.Format().formatTag, WaveFormat::kFloat);
    // "abc" is no number, so the winding level takes its default, a gain of 0.031623 or about -30
    // dB. The stored -1 for recording is instead raised to 0.
    EXPECT_DOUBLE_EQ(player.WindLevel(), 0.031623);
    EXPECT_DOUBLE_EQ(player.PlayLevel(), 0.5);
    EXPECT_DOUBLE_EQ(recorder.RecordLevel(), 0.0);

    // A stored file that is gone leaves the player without one; 24 bits without float.
    settings_.writeString("Settings", "RecFile", file("gone.wav"));
    // The flag stored above has to be cleared, as the profile still holds it and float would
    // decide the bit depth.
    settings_.writeInt("Settings", "RecFloat", 0);
    settings_.writeInt("Settings", "RecBits", 24);
    ApplyRecorderSettings(settings_, *engine_);
    EXPECT_EQ(player.FileName(), "");
    EXPECT_EQ(recorder.Format().formatTag, WaveFormat::kPcm);
    EXPECT_EQ(recorder.Format().bitsPerSample, 24);
}
