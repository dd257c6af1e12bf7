// The audio device dialogs driven on a virtual display, over ALSA PCMs of the test's own
// ~/.asoundrc (under an ALSA configuration of the test's own) and driver hosts of scripted drivers or a JACK server name.
#include "host/audio/asio/AsioHost.h"
#include "host/audio/asio/JackAsioDriver.h"
#include "host/audio/dialogs/AsioChannelSelectDialog.h"
#include "host/audio/dialogs/WaveDeviceDialog.h"
#include "host/resources/HostResources.h"
#include "support/BinaryTempHome.h"
#include "support/OwnAlsaConfiguration.h"

#include "../asio/AsioDriverDouble.h"
#include "host/midi/DialogScript.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

namespace audiodialogtest {

using asiotest::DriverScript;
using asiotest::ScriptedRegistry;

// Gives each dialog test a display, the registered host resources and an ALSA setup of its own
// with one extra PCM, norva_in. SetUp prepares the configuration and then makes ALSA forget what
// it had loaded; TearDown deletes the file and then drops the configuration. The tests run a
// dialog modally with a callback that works its controls and ends it by clicking OK or Cancel, and
// afterwards read the outcome from the dialog object's fields.
class AudioDialogs : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure here keeps the test body from running, but TearDown still runs; it
        // copes, as removing an absent file and resetting an empty optional do nothing.
        ASSERT_TRUE(initializeUi()) << "no display";
        registerHostResources();
        const std::filesystem::path home(std::getenv("HOME"));
        alsa_.emplace(home);
        std::ofstream rc(home / ".asoundrc");
        // The PCM works in both directions without hardware: playback goes to the null slave and
        // /dev/null, and capture reads zeros from /dev/zero. The hint block is what makes ALSA
        // list the PCM when devices are enumerated by their hints.
        rc << "pcm.norva_in {\n type file\n slave.pcm \"null\"\n file \"/dev/null\"\n infile \"/dev/zero\"\n"
              " format \"raw\"\n hint { show on description \"Norva input\" }\n}\n";
        // Closing flushes the stream; until then the text may still sit in its buffer and ALSA
        // could read an incomplete file.
        rc.close();
        // ALSA keeps its parsed configuration in a process-wide cache. Freeing it makes the next
        // lookup parse the files again, so norva_in is found even if an earlier test already used
        // ALSA.
        snd_config_update_free_global();
    }
    void TearDown() override
    {
        std::filesystem::remove(std::filesystem::path(std::getenv("HOME")) / ".asoundrc");
        alsa_.reset();
    }
    // An optional, because the object needs the home path that SetUp reads, and because TearDown
    // must end it at a fixed point.
    std::optional<testsupport::OwnAlsaConfiguration> alsa_;
};

// Finds the index of the line whose whole text matches, starting before the first line (-1). Tests
// use it to choose a line by its text where the position in a long list would be brittle.
int lineOf(CDialog& dialog, int id, const std::string& text)
{
    return dialog.control<CComboBox>(id)->FindStringExact(-1, text);
}

}  // namespace audiodialogtest

using namespace audiodialogtest;

TEST_F(AudioDialogs, ChannelPairsOfferOnlyWholePairs)
{
    // Three channels give one pair; "In 3" has no partner and is dropped.
    EXPECT_EQ(ChannelPairEntries({"In 1", "In 2", "In 3"}),
              (std::vector<std::string>{"* No Channel Selection *", "In 1 + In 2"}));
    EXPECT_EQ(ChannelPairEntries({"Out 1"}), std::vector<std::string>{"* No Channel Selection *"});
    const std::vector<std::string> four = {"A", "B", "Capture 3", "D"};
    // "Capture 3" has index 2 and so opens the second pair, 2 / 2 + 1 = 2. The lower-case spelling
    // shows that case is ignored.
    EXPECT_EQ(ChannelPairSelection(four, "capture 3"), 2);
    EXPECT_EQ(ChannelPairSelection(four, "B"), 0) << "only a pair's first channel is stored";
    EXPECT_EQ(ChannelPairSelection(four, ""), 0);

    // The same choice is made twice, once confirmed and once cancelled, to show that the fields
    // take over the controls' state on OK only.
    for (const bool ok : {true, false}) {
        CAsioChannelSelectDialog dialog;
        dialog.inputEntries = ChannelPairEntries(four);
        dialog.outputEntries = ChannelPairEntries({"Out 1"});
        dialog.inputSelection = 2;
        dialog.outputSelection = 0;
        const INT_PTR result = dialogtest::runModal(dialog, [&](CDialog& d) {
            EXPECT_EQ(dialogtest::comboLines(d, IDC_ASIO_INPUT_CHANNELS),
                      (std::vector<std::string>{"* No Channel Selection *", "A + B", "Capture 3 + D"}));
            EXPECT_EQ(dialogtest::comboText(d, IDC_ASIO_INPUT_CHANNELS), "Capture 3 + D");
            EXPECT_EQ(dialogtest::comboLines(d, IDC_ASIO_OUTPUT_CHANNELS).size(), 1u);
            dialogtest::choose(d, IDC_ASIO_INPUT_CHANNELS, 1);
            dialogtest::click(d, ok ? IDOK : IDCANCEL);
        });
        EXPECT_EQ(result, ok ? IDOK : IDCANCEL);
        EXPECT_EQ(dialog.inputSelection, ok ? 1 : 2);
        EXPECT_EQ(dialog.outputSelection, 0);
    }
}

// The PCMs of both kinds and the JACK server are offered; a JACK output drives its own inputs, so
// the input list is disabled while one is chosen. A server that does not answer offers no rate.
TEST_F(AudioDialogs, TheDevicesOfEveryKindAreOfferedAndJackTakesTheInputs)
{
    ::setenv("JACK_DEFAULT_SERVER", "norva_dialog_nowhere", 1);
    JackDriverRegistry registry;
    CAsioHost host(registry, nullptr);
    CWaveDeviceDialog dialog(nullptr, &host, nullptr);
    // A stored name need not equal a line: this one differs in case and is only the beginning of
    // "ALSA: norva_in", yet that line is selected. The mmap line of the same PCM does not match,
    // as its prefix is different.
    dialog.inputName = "alsa: NORVA";
    dialog.outputName = "JACK: norva_dialog_nowhere";
    dialog.sampleRate = 48000;
    dialogtest::runModal(dialog, [&](CDialog& d) {
        EXPECT_EQ(dialogtest::comboLines(d, IDC_WAVE_INPUT),
                  (std::vector<std::string>{"* No Wave *", "ALSA: null", "ALSA: norva_in", "ALSA mmap: null",
                                            "ALSA mmap: norva_in"}));
        EXPECT_EQ(dialogtest::comboLines(d, IDC_WAVE_OUTPUT),
                  (std::vector<std::string>{"* No Wave *", "ALSA: null", "ALSA: norva_in", "ALSA mmap: null",
                                            "ALSA mmap: norva_in", "JACK: norva_dialog_nowhere"}));
        EXPECT_EQ(dialogtest::comboText(d, IDC_WAVE_INPUT), "ALSA: norva_in");
        EXPECT_FALSE(d.control<CComboBox>(IDC_WAVE_INPUT)->IsWindowEnabled());
        EXPECT_TRUE(dialogtest::comboLines(d, IDC_WAVE_SAMPLE_RATE).empty());
        dialogtest::choose(d, IDC_WAVE_OUTPUT, 1);
        EXPECT_TRUE(d.control<CComboBox>(IDC_WAVE_INPUT)->IsWindowEnabled());
        EXPECT_EQ(dialogtest::comboLines(d, IDC_WAVE_SAMPLE_RATE),
                  (std::vector<std::string>{"44100", "48000", "88200", "96000", "176400", "192000"}));
        EXPECT_EQ(dialogtest::comboText(d, IDC_WAVE_SAMPLE_RATE), "48000");
        // With no output there is no device to ask, and 44100 is the one rate left.
        dialogtest::choose(d, IDC_WAVE_OUTPUT, 0);
        EXPECT_EQ(dialogtest::comboLines(d, IDC_WAVE_SAMPLE_RATE), std::vector<std::string>{"44100"});
        dialogtest::click(d, IDCANCEL);
    });
    ::unsetenv("JACK_DEFAULT_SERVER");
}

// Other outputs offer the divisors of the rate from a quarter second down to 64 frames.
TEST_F(AudioDialogs, BufferSizesAreTheDivisorsOfTheRate)
{
    CWaveDeviceDialog dialog(nullptr, nullptr, nullptr, true, false);
    dialog.outputName = "ALSA: null";
    // The lists are copied out and checked after the dialog has closed. A failing ASSERT inside
    // the callback would return from the callback alone and skip the click that ends the modal
    // dialog.
    std::vector<std::string> at44100, at48000;
    std::string selected, nonstandard;
    dialogtest::runModal(dialog, [&](CDialog& d) {
        at44100 = dialogtest::comboLines(d, IDC_WAVE_BUFFER_SIZE);
        selected = dialogtest::comboText(d, IDC_WAVE_BUFFER_SIZE);
        // Changing the rate rebuilds the size list, so it is read again afterwards.
        dialogtest::choose(d, IDC_WAVE_SAMPLE_RATE, lineOf(d, IDC_WAVE_SAMPLE_RATE, "48000"));
        at48000 = dialogtest::comboLines(d, IDC_WAVE_BUFFER_SIZE);
        nonstandard = dialogtest::comboText(d, IDC_WAVE_BUFFER_SIZE);
        dialogtest::click(d, IDCANCEL);
    });
    // 44100 has 81 divisors. 26 of them are below 64 frames, and 44100, 22050 and 14700 are longer
    // than a quarter second, which leaves 52.
    ASSERT_EQ(at44100.size(), 52u);
    EXPECT_EQ(at44100.front(), "11025 samples    (4 b/s)");
    EXPECT_EQ(at44100[1], "8820 samples    (5 b/s)");
    EXPECT_EQ(at44100.back(), "70 samples    (630 b/s)");
    // The default is a twentieth of a second, 44100 / 20 = 2205.
    EXPECT_EQ(selected, "2205 samples    (20 b/s)");
    // 48000 has 64 divisors; 20 are below 64 frames and three are above 12000, which leaves 41.
    ASSERT_EQ(at48000.size(), 41u);
    EXPECT_EQ(at48000.front(), "12000 samples    (4 b/s)");
    EXPECT_EQ(at48000.back(), "64 samples    (750 b/s)");
    // The size is kept over the change of rate. 2205 does not divide 48000, so it is shown as
    // nonstandard instead of being replaced by a listed size.
    EXPECT_EQ(nonstandard, "2205 samples (nonstandard)");
}

// A driver's sizes follow its granularity; the rate nearest to the last one is chosen, the later
// one on a tie.
TEST_F(AudioDialogs, DriverOutputsOfferTheirSizesAndNearestRate)
{
    struct Case
    {
        int minimum;
        int maximum;
        int granularity;
        int previousRate;
        std::vector<std::string> sizes;
        std::string rate;
    };
    // Granularity -1 halves from the maximum down to the minimum. A positive one steps up from the
    // minimum: 96 + 14 * 64 = 992 is the last size within 1000. Zero leaves one fixed size. For
    // the rates, 46000 is 1900 from 44100 and 2000 from 48000, so the lower wins; 46050 is 1950
    // from both, and the later entry wins.
    const Case cases[] = {
        {64,
         2048,
         -1,
         46000,
         {"2048 samples", "1024 samples", "512 samples", "256 samples", "128 samples", "64 samples"},
         "44100"},
        {96,
         1000,
         64,
         46050,
         {"992 samples", "928 samples", "864 samples", "800 samples", "736 samples", "672 samples",
          "608 samples", "544 samples", "480 samples", "416 samples", "352 samples", "288 samples",
          "224 samples", "160 samples", "96 samples"},
         "48000"},
        {64, 2048, 0, 44100, {"256 samples (fixed)"}, "44100"},
    };
    for (const Case& c : cases) {
        ScriptedRegistry registry;
        DriverScript script;
        script.minimum = c.minimum;
        script.maximum = c.maximum;
        script.granularity = c.granularity;
        script.rates = {44100, 48000};
        registry.Add("Card", script);
        CAsioHost host(registry, nullptr);
        CWaveDeviceDialog dialog(nullptr, &host, nullptr, false, false);
        // Drivers of the host are listed under the "JACK: " prefix whatever their registry, so the
        // scripted driver "Card" needs it too.
        dialog.outputName = "JACK: Card";
        dialog.sampleRate = c.previousRate;
        dialogtest::runModal(dialog, [&](CDialog& d) {
            EXPECT_EQ(dialogtest::comboLines(d, IDC_WAVE_BUFFER_SIZE), c.sizes)
                << "granularity " << c.granularity;
            EXPECT_EQ(dialogtest::comboText(d, IDC_WAVE_SAMPLE_RATE), c.rate) << "from " << c.previousRate;
            dialogtest::click(d, IDCANCEL);
        });
    }
}

// OK takes the leading number of the size's text, raised to 16 and cut to a quarter second.
TEST_F(AudioDialogs, OkTakesTheTypedBufferSizeWithinItsBounds)
{
    struct Case
    {
        std::string typed;
        int size;
    };
    // 8 is raised to 16, and 20000 is cut to 44100 / 4 = 11025. The third text yields 512 because
    // reading stops after the digits, and "abc" holds no number and ends at the lower bound.
    const Case cases[] = {{"8", 16}, {"20000", 11025}, {"512 samples (nonstandard)", 512}, {"abc", 16}};
    for (const Case& c : cases) {
        CWaveDeviceDialog dialog(nullptr, nullptr, nullptr, false, false);
        const INT_PTR result = dialogtest::runModal(dialog, [&](CDialog& d) {
            // Without a driver host and with both flags false, no device is listed.
            EXPECT_EQ(dialogtest::comboLines(d, IDC_WAVE_OUTPUT), std::vector<std::string>{"* No Wave *"});
            // Sets the text of the edit part without choosing a line, as typing would.
            d.control<CComboBox>(IDC_WAVE_BUFFER_SIZE)->SetWindowText(c.typed);
            dialogtest::click(d, IDOK);
        });
        EXPECT_EQ(result, IDOK);
        EXPECT_EQ(dialog.bufferSize, c.size) << c.typed;
        EXPECT_EQ(dialog.sampleRate, 44100);
        EXPECT_EQ(dialog.outputName, "* No Wave *");
    }
}
