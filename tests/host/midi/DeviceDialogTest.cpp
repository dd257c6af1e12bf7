/*
 * Opens the MIDI device dialog modally on a list of ports and checks what its boxes offer, what
 * they show and which names come back. Each test fills the dialog's name fields; a script inside
 * the modal loop then reads and changes the controls and ends the dialog, and the fields are
 * compared once the loop has returned. The ports come from a scripted backend in two tests and
 * from a JACK server started for the purpose in the third.
 */
#include "host/midi/devices/JackMidiBackend.h"
#include "host/midi/dialogs/MidiDeviceDialog.h"
#include "host/resources/HostResources.h"
#include "platform/SettingsStore.h"

#include "DialogScript.h"
#include "support/JackTestServer.h"
#include "TestMidiBackend.h"
#include "support/ScratchDir.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using namespace std::chrono_literals;

class DeviceDialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no dialog is built
        // without a display.
        ASSERT_TRUE(initializeUi()) << "no display";
        registerHostResources();
    }
};

TEST_F(DeviceDialogTest, StoredNamesSelectTheFirstDeviceBeginningWithThemWithoutRegardToCase)
{
    TestMidiBackend backend;
    backend.inputs = {{"Keys 61", "k61"}, {"Keys 49", "k49"}, {"Pads", "p"}};
    backend.outputs = {{"Synth Module", "s"}, {"Synth", "s2"}};
    CMidiDeviceDialog dialog(nullptr, backend);
    // List order decides: "keys" begins both Keys 61 and Keys 49, and the first listed wins. For
    // the same reason "SYNTH" below gives Synth Module although a later device is called exactly
    // Synth.
    dialog.inputNames = {"keys", "Pads", "Gone Device", ""};
    dialog.outputName = "SYNTH";
    dialog.passThrough = 1;
    std::vector<std::string> seen;
    dialogtest::runModal(dialog, [&](CDialog& d) {
        EXPECT_EQ(dialogtest::comboLines(d, IDC_MIDI_INPUT_1),
                  (std::vector<std::string>{"* No MIDI *", "Keys 61", "Keys 49", "Pads"}));
        EXPECT_EQ(dialogtest::comboLines(d, IDC_MIDI_OUTPUT),
                  (std::vector<std::string>{"* No MIDI *", "Synth Module", "Synth"}));
        for (int id : {int(IDC_MIDI_INPUT_1), IDC_MIDI_INPUT_1 + 1, IDC_MIDI_INPUT_1 + 2,
                       IDC_MIDI_INPUT_1 + 3, int(IDC_MIDI_OUTPUT)})
            seen.push_back(dialogtest::comboText(d, id));
        EXPECT_EQ(dialogtest::check(d, IDC_MIDI_PASS_THROUGH), BST_CHECKED);
        d.control<CComboBox>(IDC_MIDI_INPUT_1 + 3)->SetCurSel(2);
        dialogtest::click(d, IDC_MIDI_PASS_THROUGH);
        dialogtest::click(d, IDOK);
    });
    // A device that is away stays chosen under its stored name, so that OK keeps it; an empty
    // choice comes back as "* No MIDI *", which no device is named.
    EXPECT_EQ(seen,
              (std::vector<std::string>{"Keys 61", "Pads", "Gone Device", "* No MIDI *", "Synth Module"}));
    EXPECT_EQ(dialog.inputNames, (std::array<std::string, 4>{"Keys 61", "Pads", "Gone Device", "Keys 49"}));
    EXPECT_EQ(dialog.outputName, "Synth Module");
    EXPECT_EQ(dialog.passThrough, 0);
}

TEST_F(DeviceDialogTest, IgnoredDevicesAreNotOfferedAndCancelKeepsTheNames)
{
    const std::filesystem::path dir = testsupport::scratchDir("norva_midi_dialog_");
    platform::SettingsStore profile("Ignore", dir.string());
    profile.writeInt("MIDIIgnore", "Keys 61", 1);
    profile.writeInt("MIDIIgnore", "Pads", 1);
    profile.writeInt("MIDIInIgnore", "Pads", 0);  // the direction's own value wins
    TestMidiBackend backend;
    backend.inputs = {{"Keys 61", "k61"}, {"Pads", "p"}};
    backend.outputs = {{"Keys 61", "k61"}, {"Pads", "p"}};
    CMidiDeviceDialog dialog(nullptr, backend, &profile);
    // The stored name of an ignored device is not kept on show as that of an absent one is: the
    // box falls back to "* No MIDI *".
    dialog.inputNames[0] = "Keys 61";
    dialogtest::runModal(dialog, [&](CDialog& d) {
        EXPECT_EQ(dialogtest::comboLines(d, IDC_MIDI_INPUT_1),
                  (std::vector<std::string>{"* No MIDI *", "Pads"}));
        EXPECT_EQ(dialogtest::comboLines(d, IDC_MIDI_OUTPUT), (std::vector<std::string>{"* No MIDI *"}));
        EXPECT_EQ(dialogtest::comboText(d, IDC_MIDI_INPUT_1), "* No MIDI *");
        // Pads is chosen first so that a Cancel that wrote the boxes back would change the name.
        d.control<CComboBox>(IDC_MIDI_INPUT_1)->SetCurSel(1);
        dialogtest::click(d, IDCANCEL);
    });
    EXPECT_EQ(dialog.inputNames[0], "Keys 61");
}

// A dummy JACK server with a Python client of two ports: its output is offered as an input, its
// input as the output, under "JACK: ", and a stored prefix picks them.
TEST_F(DeviceDialogTest, JackPortsAreListedAndChosen)
{
    const std::filesystem::path dir = testsupport::scratchDir("norva_midi_dialog_jack_");
    testsupport::JackServer server(dir);
    if (!server.Running())
        GTEST_SKIP() << "jackd could not start a dummy server: " << server.Log();
    ::setenv("JACK_DEFAULT_SERVER", server.Name().c_str(), 1);
    // The temporary stream closes at the end of this statement, so the script is whole on disk
    // before Python starts. Its final sleep keeps the ports registered while the dialog is looked
    // at.
    std::ofstream(dir / "ports.py") << "import time\nimport jack\n"
                                       "client = jack.Client('dialogkeys', no_start_server=True)\n"
                                       "client.midi_inports.register('in')\n"
                                       "client.midi_outports.register('out')\n"
                                       "client.activate()\nprint('ready', flush=True)\ntime.sleep(60)\n";
    testsupport::Child ports({"/usr/bin/python3", (dir / "ports.py").string()}, dir / "ports.txt");
    CJackMidiBackend backend;
    // The client registers its ports in its own time, so the lists are polled for up to five
    // seconds; a failure prints what the client wrote.
    ASSERT_TRUE(testsupport::waitFor(
        [&] { return backend.InputPorts().size() == 1 && backend.OutputPorts().size() == 1; }, 5000ms))
        << ports.Output();

    CMidiDeviceDialog dialog(nullptr, backend);
    dialog.inputNames[1] = "jack: dialogkeys";
    dialogtest::runModal(dialog, [&](CDialog& d) {
        EXPECT_EQ(dialogtest::comboLines(d, IDC_MIDI_INPUT_1),
                  (std::vector<std::string>{"* No MIDI *", "JACK: dialogkeys:out"}));
        EXPECT_EQ(dialogtest::comboLines(d, IDC_MIDI_OUTPUT),
                  (std::vector<std::string>{"* No MIDI *", "JACK: dialogkeys:in"}));
        d.control<CComboBox>(IDC_MIDI_OUTPUT)->SetCurSel(1);
        dialogtest::click(d, IDOK);
    });
    EXPECT_EQ(dialog.inputNames[0], "* No MIDI *");
    EXPECT_EQ(dialog.inputNames[1], "JACK: dialogkeys:out");
    EXPECT_EQ(dialog.outputName, "JACK: dialogkeys:in");
    ::unsetenv("JACK_DEFAULT_SERVER");
}

}  // namespace
