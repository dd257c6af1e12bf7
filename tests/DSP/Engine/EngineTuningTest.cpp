// The processor's tuning: tuning files through the controller's message, the name and map size
// the editor shows, the microtuning master and tuning messages in the host's events; and the MPE
// output through the test host.
#include "tests/DSP/Engine/ProcessingProcessorFixture.h"
#include "tests/support/ScratchDir.h"
#include "tests/support/BinaryTempHome.h"

#include "platform/MtsEsp.h"
#include "sdk/vst3/hostprocessdata.h"
#include "source/Core/Messages/OutgoingMessage.h"
#include "source/DSP/MidiProcessors/PitchQuantizer.h"
#include "source/DSP/NorvaDSP.h"
#include "source/DSP/Voices/Voice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

using namespace vst3;
using messagetest::Received;
using messagetest::TestSide;

namespace {

// Drives the processor as a host and an editor would, and checks the tuning it ends up with and
// the events it puts out. Tuning files are written to a scratch directory and loaded by a
// controller message, while notes and tuning dumps are queued in the block and take effect when
// run() processes it. Messages back to the editor are gathered with poll(), and the tests poll
// before they read a changed display name. The master is registered outside the fixture, so
// teardown has to remove it.
std::string writeTuning(const std::string& name, const std::string& bytes)
{
    const std::filesystem::path path = testsupport::scratchDir("norva_engine_tuning_") / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
}

class FakeMaster : public MtsEspMaster
{
public:
    // Tunes each note half a semitone flat of equal temperament: note 69 gives 440 × 2^(-0.5/12),
    // about 427.5 Hz. A voice that follows the master therefore shows a retune of -0.5.
    double noteFrequency(int32_t note, int32_t) const override
    {
        return 440.0 * std::exp2((note - 69 - 0.5) / 12.0);
    }
    bool shouldFilterNote(int32_t note, int32_t) const override { return note == 61; }
    int32_t mapSize() const override { return 7; }
    int32_t mapStartKey() const override { return 60; }
    double periodRatio() const override { return 2.0; }
    const char* scaleName() const override { return "Slendro"; }
};

class EngineTuning : public ProcessingProcessorFixture
{
protected:
    // The master goes first, before the base teardown, so that no later test finds one still
    // registered.
    void TearDown() override
    {
        registerMtsEspMaster(nullptr);
        ProcessingProcessorFixture::TearDown();
    }
    void loadTuning(const std::string& path)
    {
        OutgoingMessage message(controller.get(), "Tuning");
        message.setString("FilePath", path.c_str());
        message.send();
    }
    // Processes one block of 64 samples and then empties the input events, or the next run would
    // play the same notes again. A failed assertion in here leaves only this helper, not the
    // calling test.
    void run()
    {
        block.beginBlock(64);
        ASSERT_EQ(dsp->process(block.data()), kResultOk);
        block.inputEvents().clear();
    }
    void noteOn(int16_t pitch, uint16_t flags = 0, int32_t noteId = -1)
    {
        Event e;
        std::memset(&e, 0, sizeof e);
        e.type = Event::kNoteOnEvent;
        e.flags = flags;
        e.noteOn = {0, pitch, 0.0f, 0.8f, 0, noteId};
        block.inputEvents().addEvent(e);
    }
    std::vector<Event> output()
    {
        std::vector<Event> out;
        for (int32 i = 0; i < block.outputEvents().getEventCount(); ++i) {
            Event e;
            block.outputEvents().getEvent(i, e);
            // The top two flag bits must not reach the host. The MPE test feeds notes with 0x8000
            // set, so a flag copied through from input to output would show here.
            EXPECT_EQ(e.flags & 0xC000, 0);
            out.push_back(e);
        }
        return out;
    }

    // No input bus and one stereo output; the 64 samples match the block length run() asks for.
    HostProcessData block{{}, {2}, 64};
};

}  // namespace

TEST_F(EngineTuning, FilesLoadKeepTheirBytesAndFailuresKeepTheTuning)
{
    const std::string text = "[Tuning]\nnote 69 = 6890\n";
    loadTuning(writeTuning("Werckmeister III.tun", text));
    EXPECT_EQ(dsp->tuningName(), "Werckmeister III");
    EXPECT_EQ(dsp->tuningData(), text);
    // Cents count from note 0, so equal temperament puts note 69 at 6900. The file's 6890 is 10
    // cents flat, about 437.5 Hz.
    EXPECT_EQ(dsp->tuning().cents[69], 6890.0);
    EXPECT_NEAR(dsp->noteFrequency(69.0), 440.0 * std::exp2(-10.0 / 1200.0), 1e-9);
    EXPECT_TRUE(poll("TuningMapSizeChanged").empty());
    EXPECT_STREQ(dsp->displayedTuningName(), "Werckmeister III");

    loadTuning(writeTuning("broken.tun", "[Tuning]\nnote 5\n"));
    EXPECT_EQ(dsp->tuningName(), "Werckmeister III");
    EXPECT_EQ(dsp->tuning().cents[69], 6890.0);
    const std::vector<Received> dialogs = poll("Dialog");
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(std::get<std::string>(dialogs[0].attributes.at("Message")),
              "Syntax error: '=' missing! (line 2)");

    // A file of 12 bytes keeps its bytes as any other: a saved state restores this tuning.
    const std::string tiny = "[Tuning]\nx=1";
    ASSERT_EQ(tiny.size(), 12u);
    loadTuning(writeTuning("tiny.tun", tiny));
    EXPECT_EQ(dsp->tuningData(), tiny);
    // The file sets no note, so note 69 is back at the default 6900 and not at the 6890 loaded
    // before: a load starts from the default scale, not from the current one.
    EXPECT_EQ(dsp->tuning().cents[69], 6900.0);

    // Names are cut to 47 bytes without splitting a character.
    loadTuning(writeTuning(std::string(46, 'n') + "\xC3\xA9.tun", text));
    // The é takes two bytes, so the name has 48. A cut at byte 47 would leave half of it, so the
    // whole character goes and 46 bytes remain.
    EXPECT_EQ(dsp->tuningName(), std::string(46, 'n'));

    OutgoingMessage clear(controller.get(), "Tuning");
    clear.setInt("ClearTuning", 1);
    // The lock sent along with the clear does not hold the clear back.
    clear.setInt("LockTuning", 1);
    clear.send();
    EXPECT_EQ(dsp->tuningName(), "(none)");
    EXPECT_TRUE(dsp->tuningData().empty());
    EXPECT_TRUE(dsp->tuningLocked());

    // The lock stops resetTuning() but not an explicit restore, which still replaces the tuning.
    EXPECT_TRUE(dsp->restoreTuning(text, "Stored"));
    dsp->resetTuning();  // locked: kept
    EXPECT_EQ(dsp->tuningName(), "Stored");
    dsp->setTuningLocked(false);
    dsp->resetTuning();
    EXPECT_EQ(dsp->tuningName(), "(none)");
    EXPECT_FALSE(dsp->restoreTuning("nothing", "Bad"));
    EXPECT_EQ(dsp->tuningName(), "(none)");
}

TEST_F(EngineTuning, MasterFiltersRetunesAndNamesItsMap)
{
    dsp->setParamNormalized(NorvaDSP::kParamEnableMTSESP, 1.0, 0);
    FakeMaster master;
    registerMtsEspMaster(&master);
    run();
    EXPECT_TRUE(dsp->mtsMapChanged());
    EXPECT_EQ(dsp->mtsMapInfo().mapSize, 7.0);
    run();
    // The flag tells of a change in the latest block only; the second run sees the same map and
    // drops it.
    EXPECT_FALSE(dsp->mtsMapChanged());

    noteOn(61);  // the master wants it silent
    noteOn(60);
    run();
    ASSERT_EQ(dsp->activeVoices().size(), 1);
    const Voice& voice = *dsp->activeVoices()[0].voice;
    EXPECT_EQ(voice.note.note, 60);
    EXPECT_NEAR(voice.retune[0], -0.5, 1e-9);

    // Three blocks have run since the master was registered, yet only one message waits, because
    // the map changed once.
    EXPECT_EQ(poll("TuningMapSizeChanged").size(), 1u);
    EXPECT_STREQ(dsp->displayedTuningName(), "MTS-ESP: Slendro");
    EXPECT_EQ(dsp->tuningMapSize(), 7);

    // A loaded tuning file wins over the master.
    loadTuning(writeTuning("Just.tun", "[Tuning]\nnote 60 = 6000\n"));
    // The file's note 60 = 6000 is plain equal temperament; what the editor is told about is the
    // change of source.
    EXPECT_EQ(poll("TuningMapSizeChanged").size(), 1u);
    EXPECT_STREQ(dsp->displayedTuningName(), "Just");
}

TEST_F(EngineTuning, TuningMessagesWithoutMasterNameTheClientsTable)
{
    std::vector<uint8_t> dump{0xF0, 0x7E, 0x00, 0x08, 0x01, 0x00};
    for (char c : std::string("Bohlen-Pierce   "))
        dump.push_back(static_cast<uint8_t>(c));
    // Three bytes per note: the semitone, then the fraction in two 7-bit halves, high half first.
    // Note 62 gets 0x20 = 32 of 128, a quarter semitone, which is the 0.25 checked at the end.
    for (uint8_t n = 0; n < 128; ++n)
        dump.insert(dump.end(), {n, static_cast<uint8_t>(n == 62 ? 0x20 : 0), 0});
    dump.push_back(0);
    dump.push_back(0xF7);
    Event data;
    std::memset(&data, 0, sizeof data);
    data.type = Event::kDataEvent;
    // The event holds a pointer to the bytes, so dump must stay alive and unchanged until run() is
    // through.
    data.data = {static_cast<uint32>(dump.size()), DataEvent::kMidiSysEx, dump.data()};
    block.inputEvents().addEvent(data);
    run();
    dsp->setParamNormalized(NorvaDSP::kParamEnableMTSESP, 0.0, 0);
    poll("Dialog");
    EXPECT_STREQ(dsp->displayedTuningName(), "(none)");  // MTS-ESP is off
    dsp->setParamNormalized(NorvaDSP::kParamEnableMTSESP, 1.0, 0);
    EXPECT_TRUE(poll("TuningMapSizeChanged").empty());
    // The table arrived before the switch went off and on again, so it outlives being disabled.
    // The name's padding to 16 characters is trimmed.
    EXPECT_STREQ(dsp->displayedTuningName(), "MTS SysEx: Bohlen-Pierce");
    EXPECT_NEAR(dsp->mtsClient().retuningInSemitones(62, 0), 0.25, 1e-9);
}

TEST_F(EngineTuning, QuantizerLearnsThroughMessagesAndFollowsTranspose)
{
    const auto learn = [&](int64_t learning, int64_t assign) {
        OutgoingMessage message(controller.get(), "PitchQuantizer");
        message.setInt("Learning", learning);
        message.setInt("Assign", assign);
        message.send();
    };
    learn(1, 0);
    noteOn(62);
    noteOn(69);
    run();
    // Drops what came before, so that the single message counted below is the answer to ending the
    // learning.
    controller->received.clear();
    learn(0, 1);
    ASSERT_EQ(controller->received.size(), 1u);
    const auto& notes = std::get<std::vector<uint8_t>>(controller->received[0].attributes.at("LearnNotes"));
    // One byte per MIDI note, 1 where the note was played while learning.
    ASSERT_EQ(notes.size(), 128u);
    for (size_t n = 0; n < 128; ++n)
        EXPECT_EQ(notes[n], n == 62 || n == 69 ? 1 : 0) << n;

    // Without both attributes the message is ignored.
    OutgoingMessage(controller.get(), "PitchQuantizer").setInt("Learning", 1).send();
    EXPECT_FALSE(dsp->pitchQuantizer().learning.load());

    dsp->setParamNormalized(NorvaDSP::kParamTranspose, 1.0, 0);
    // The normalized value spans -24 to 24 semitones: 0.25 × 48 - 24 = -12.
    EXPECT_EQ(dsp->pitchQuantizer().transpose, 24);
    dsp->setParamNormalized(NorvaDSP::kParamTranspose, 0.25, 0);
    EXPECT_EQ(dsp->pitchQuantizer().transpose, -12);
}

TEST_F(EngineTuning, MpeOutputThroughTheHost)
{
    dsp->setParamNormalized(NorvaDSP::kParamMidiOut, 1.0, 0);
    dsp->setMPEEnabled(true);
    run();
    std::vector<Event> out = output();
    ASSERT_EQ(out.size(), 8u);  // the configuration, range 48
    for (int16_t pitch : {60, 62, 64})
        noteOn(pitch, 0x8000, pitch);
    run();
    out = output();
    // Four events per note, only one of them a note-on, hence the filter by type. Channels count
    // from 0, and channel 0, the zone's master, carries no note.
    ASSERT_EQ(out.size(), 12u);
    std::vector<int32_t> channels;
    for (const Event& e : out)
        if (e.type == Event::kNoteOnEvent)
            channels.push_back(e.noteOn.channel);
    EXPECT_EQ(channels, (std::vector<int32_t>{1, 2, 3}));

    dsp->setMPEPitchBendRange(24);
    run();
    // 15 member channels × 4 events = 60; the held notes add none.
    EXPECT_EQ(output().size(), 60u);  // four per member channel
    dsp->setMPEEnabled(false);
    run();
    out = output();
    // The notes on at the output end, the configuration goes back to none.
    ASSERT_EQ(out.size(), 3u + 8u);
    EXPECT_EQ(out[0].type, Event::kNoteOffEvent);
    // The three note-offs fill indices 0 to 2, so the eight configuration events start here.
    EXPECT_EQ(out[3].midiCCOut.controlNumber, 121);
    EXPECT_EQ(out[6].midiCCOut.value, 0);

    noteOn(60, 0x8000, 5);
    noteOn(61, 0x8000, 6);
    run();
    out = output();
    ASSERT_EQ(out.size(), 2u);
    // The host's ids 5 and 6 are not passed on: the output numbers its notes itself, from 0. With
    // MPE off each note is a single event.
    EXPECT_EQ(out[0].noteOn.noteId, 0);
    EXPECT_EQ(out[1].noteOn.noteId, 1);
}
