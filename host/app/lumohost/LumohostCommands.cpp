// The application's menu commands and the dialogs they open.
#include "host/app/lumohost/LumohostApp.h"

#include "host/app/lumohost/CommandIds.h"

#include "host/app/lumohost/AboutDlg.h"
#include "host/app/lumohost/DonateDlg.h"
#include "host/app/lumohost/MainFrame.h"
#include "host/app/lumohost/MidiPanic.h"
#include "host/audio/asio/SpecAsioHost.h"
#include "host/audio/dialogs/AsioChannelSelectDialog.h"
#include "host/audio/dialogs/WaveDeviceDialog.h"
#include "host/audio/wave/SpecDSoundDevices.h"
#include "host/audio/wave/SpecWaveDevices.h"
#include "host/binding/engine/SpecPlugInHost.h"
#include "host/midi/devices/SpecMidiOutDevice.h"
#include "host/midi/dialogs/MidiDeviceDialog.h"
#include "host/midi/messages/MidiMessage.h"
#include "host/ui/CommonDialogs.h"
#include "host/ui/Message.h"
#include "host/ui/Resources.h"

#include <chrono>
#include <thread>

// Ties each command id to its handler, and where a menu item shows a state, to an update handler.
// The lambdas capture this and read the members when they are called, not here, so a check mark or
// an enabled state follows the current value. The knob handlers use engine_ without a null test,
// so the engine must exist before they can run.
void CLumohostApp::registerCommands()
{
    onCommand(kRunCommand, [this] { onRun(); });
    onUpdate(kRunCommand, [this](CCmdUI* ui) { ui->SetCheck(running_ ? 1 : 0); });
    onCommand(kRestartCommand, [this] { onRestart(); });
    onUpdate(kRestartCommand, [this](CCmdUI* ui) { ui->Enable(running_); });
    onCommand(kWaveErrorCommand, [this] { onWaveError(); });
    onCommand(kReopenWaveCommand, [this] { onReopenWaveDevices(); });
    onCommand(kMidiDevicesCommand, [this] { onMidiDevices(); });
    onCommand(kWaveDevicesCommand, [this] { onWaveDevices(); });
    onCommand(kAsioChannelsCommand, [this] { onAsioChannels(); });
    onCommand(kAsioControlPanelCommand, [this] { onAsioControlPanel(); });
    // The two driver items need different stages: the control panel only a loaded driver, the
    // channel choice also its created buffers. The handlers test the same conditions again, as a
    // command can arrive without its menu item having been updated.
    onUpdate(kAsioControlPanelCommand,
             [this](CCmdUI* ui) { ui->Enable(asioHost_ && asioHost_->Driver().IsLoaded()); });
    onUpdate(kAsioChannelsCommand,
             [this](CCmdUI* ui) { ui->Enable(asioHost_ && asioHost_->BuffersCreated()); });
    onCommand(kCaptureKeyboardCommand, [this] {
        captureKeyboard_ = !captureKeyboard_;
        settings().writeInt(kHostSettings, "CaptureKeyboard", captureKeyboard_ ? 1 : 0);
    });
    onUpdate(kCaptureKeyboardCommand, [this](CCmdUI* ui) { ui->SetCheck(captureKeyboard_ ? 1 : 0); });
    onCommand(kAutoSaveBankCommand, [this] {
        autoSaveBank_ = !autoSaveBank_;
        settings().writeInt(kHostSettings, "AutoSaveFXB", autoSaveBank_ ? 1 : 0);
    });
    onUpdate(kAutoSaveBankCommand, [this](CCmdUI* ui) { ui->SetCheck(autoSaveBank_ ? 1 : 0); });
    // The mode is read back from the engine before it is stored, so the settings hold what the
    // engine took and not what was asked for.
    onCommand(kLinearKnobsCommand, [this] {
        SetKnobMode(NextLinearKnobMode(engine_->GetKnobMode()));
        settings().writeInt(kHostSettings, "KnobMode", engine_->GetKnobMode());
    });
    onUpdate(kLinearKnobsCommand,
             [this](CCmdUI* ui) { ui->SetCheck(LinearKnobsChecked(engine_->GetKnobMode()) ? 1 : 0); });
    onCommand(kMidiPanicCommand, [this] { onMidiPanic(); });
    onCommand(kAboutCommand, [this] {
        CAboutDlg about(m_pMainWnd);
        about.DoModal();
    });
    onCommand(kDonateCommand, [this] {
        CDonateDlg donate(m_pMainWnd);
        donate.DoModal();
    });
    onCommand(kConfigureCommand, [this] { ConfigureEngine(-1); });
    onCommand(kTempoCommand, [this] { ConfigureEngine(3); });
    onCommand(kConfigureRecorderCommand, [this] { ConfigureRecorder(); });
}

// A toggle: whoever posts kRunCommand to start the engine must have it stopped first, or the
// command stops it.
void CLumohostApp::onRun()
{
    if (running_)
        StopEngine();
    else
        StartEngine();
    // Written after the switch, from running_ itself: a start that leaves the engine stopped is
    // stored as 0.
    settings().writeInt(kHostSettings, "Engine", running_ ? 1 : 0);
    if (mainFrame_)
        mainFrame_->UpdateTempoDisplay();
}

// Stops at once and leaves the start to a posted kRunCommand, which onRun takes as a start because
// the engine is stopped by then. When it is not running nothing is posted, since the toggle would
// start an engine that was off.
void CLumohostApp::onRestart()
{
    if (!running_)
        return;
    StopEngine();
    PostCommand(kRunCommand);
}

// First half of the recovery from a device error; onReopenWaveDevices is the second. The engine
// stops before its devices are closed, and waveErrorPending_ carries the state between the two. An
// error reported again after the stop finds running_ false and is ignored.
void CLumohostApp::onWaveError()
{
    if (!running_)
        return;
    StopEngine();
    closeWaveDevices();
    waveErrorPending_ = true;
    if (mainFrame_) {
        mainFrame_->SetTimer(
            CMainFrame::kReopenTimer,
            static_cast<UINT>(ReloadWaveDelay(settings().getInt(kHostSettings, "ReloadWaveDelay", 1000))));
        mainFrame_->SetMessageText("Wave Engine Error! Restarting ...");
    }
}

void CLumohostApp::onReopenWaveDevices()
{
    // Without a pending error there is nothing to reopen. This also drops a late command after
    // onWaveDevices has ended the recovery, which would otherwise reach the toggle below and stop
    // a running engine.
    if (!waveErrorPending_)
        return;
    // Rate and block size go in by reference, so the output may change both members; the input
    // below is then opened with the resulting values.
    const bool opened = OpenWaveOut(outputDeviceName_, sampleRate_, blockSize_);
    // Another try is made only for an output that has a name. With an empty name no device can
    // come back, so the recovery ends here even though nothing opened.
    if (!opened && !DeviceNameOf(outputDeviceName_).empty() && mainFrame_) {
        // The device is not back yet (a JACK server that went and restarts): the engine stays
        // stopped, the message stays, and the device is tried again.
        mainFrame_->SetTimer(
            CMainFrame::kReopenTimer,
            static_cast<UINT>(ReloadWaveDelay(settings().getInt(kHostSettings, "ReloadWaveDelay", 1000))));
        return;
    }
    // With a driver as output no separate input device is opened; onWaveDevices keeps the same
    // rule.
    if (DeviceKindOf(outputDeviceName_) != EDeviceKind::Driver)
        OpenWaveIn(inputDeviceName_, sampleRate_, blockSize_);
    waveErrorPending_ = false;
    if (opened && mainFrame_)
        mainFrame_->SetMessageText("");
    // The engine is still stopped from the error, so the toggle in onRun starts it and refreshes
    // the tempo display.
    PostCommand(kRunCommand);
}

void CLumohostApp::onMidiDevices()
{
    CMidiDeviceDialog dialog(m_pMainWnd, SystemMidiBackend(), &settings());
    dialog.inputNames[0] = settings().getString(kHostSettings, "MidiIn", "");
    // The first input's key has no number, the others count from 2: n = 2 reads "MidiIn2" into
    // inputNames[1], n = 4 reads "MidiIn4" into inputNames[3]. The writing loop below must keep
    // the same mapping.
    for (int n = 2; n <= kMidiInputs; ++n)
        dialog.inputNames[static_cast<size_t>(n - 1)] =
            settings().getString(kHostSettings, ("MidiIn" + std::to_string(n)).c_str(), "");
    dialog.outputName = settings().getString(kHostSettings, "MidiOut", "");
    dialog.passThrough = settings().getInt(kHostSettings, "MidiThru", 0);
    if (dialog.DoModal() != IDOK)
        return;
    CWaitCursor wait;
    // Taken before StopEngine, as running_ no longer tells afterwards whether the engine has to be
    // started again.
    const bool wasRunning = running_;
    StopEngine();
    // A port that is away keeps its name, and is opened when it comes back.
    const std::string noPort = loadString(200);
    for (int n = 0; n < kMidiInputs; ++n) {
        std::string& name = dialog.inputNames[static_cast<size_t>(n)];
        // The dialog's entry for no port is a text from the resources. It becomes an empty name,
        // so the settings never hold that text as if it were a port.
        if (name == noPort)
            name.clear();
        auto& input = midiIn_[static_cast<size_t>(n)];
        input->Close();
        input->OpenByName(name.c_str(), kMidiDefaultCallback, kMidiDefaultInstance,
                          kMidiCallbackFunction | kMidiIoStatus);
        input->SetThru(dialog.passThrough != 0);
    }
    if (dialog.outputName == noPort)
        dialog.outputName.clear();
    midiOut_->Close();
    midiOut_->OpenByName(dialog.outputName.c_str(), kMidiDefaultCallback, kMidiDefaultInstance,
                         kMidiCallbackFunction);
    settings().writeString(kHostSettings, "MidiIn", dialog.inputNames[0]);
    for (int n = 2; n <= kMidiInputs; ++n)
        settings().writeString(kHostSettings, "MidiIn" + std::to_string(n),
                               dialog.inputNames[static_cast<size_t>(n - 1)]);
    settings().writeString(kHostSettings, "MidiOut", dialog.outputName);
    settings().writeInt(kHostSettings, "MidiThru", dialog.passThrough);
    if (wasRunning)
        StartEngine();
}

// Changes the devices with the engine stopped. Unlike a MIDI port, a wave device that fails to
// open loses its name: the empty name is stored.
void CLumohostApp::onWaveDevices()
{
    CWaveDeviceDialog dialog(m_pMainWnd, asioHost_.get(), &settings(), !commandLine_.skipWaveDevices,
                             !commandLine_.skipMappedDevices);
    dialog.inputName = settings().getString(kHostSettings, "WaveIn", defaultOutputDevice_.c_str());
    dialog.outputName = settings().getString(kHostSettings, "WaveOut", defaultOutputDevice_.c_str());
    dialog.sampleRate = sampleRate_;
    dialog.bufferSize = blockSize_;
    if (dialog.DoModal() != IDOK)
        return;
    CWaitCursor wait;
    const bool wasRunning = running_;
    StopEngine();
    sampleRate_ = dialog.sampleRate;
    blockSize_ = dialog.bufferSize;
    if (DeviceKindOf(dialog.outputName) != EDeviceKind::Driver) {
        if (!OpenWaveIn(dialog.inputName, sampleRate_, blockSize_))
            dialog.inputName.clear();
    } else {
        // A driver output leaves no use for a separate input device, so one still open from an
        // earlier choice is closed.
        if (waveIn_)
            waveIn_->Close();
        if (mappedIn_)
            mappedIn_->Close();
    }
    settings().writeString(kHostSettings, "WaveIn", dialog.inputName);
    const bool opened = OpenWaveOut(dialog.outputName, sampleRate_, blockSize_);
    if (!opened)
        dialog.outputName.clear();
    settings().writeString(kHostSettings, "WaveOut", dialog.outputName);
    // Stored after OpenWaveOut, which can change both values through its reference parameters; the
    // settings get what the output really uses.
    settings().writeInt(kHostSettings, "SampleRate", sampleRate_);
    settings().writeInt(kHostSettings, "WaveOutBufSize", blockSize_);
    // Devices opened by hand end a wave engine error's restart: its message goes, and the engine
    // it stopped runs again.
    const bool restarting = waveErrorPending_ && opened;
    if (restarting) {
        // Cleared before the engine starts: a reopen command that found the flag still set would
        // post kRunCommand and switch the engine off again.
        waveErrorPending_ = false;
        if (mainFrame_) {
            mainFrame_->KillTimer(CMainFrame::kReopenTimer);
            mainFrame_->SetMessageText("");
        }
    }
    if (wasRunning || restarting)
        StartEngine();
}

void CLumohostApp::onAsioChannels()
{
    if (!asioHost_ || !asioHost_->BuffersCreated())
        return;
    const std::vector<std::string> inputs = driverChannelNames(true);
    const std::vector<std::string> outputs = driverChannelNames(false);
    CAsioChannelSelectDialog dialog(m_pMainWnd);
    dialog.inputEntries = ChannelPairEntries(inputs);
    dialog.outputEntries = ChannelPairEntries(outputs);
    dialog.inputSelection =
        ChannelPairSelection(inputs, settings().getString(kHostSettings, "AsioChnIn", ""));
    dialog.outputSelection =
        ChannelPairSelection(outputs, settings().getString(kHostSettings, "AsioChnOut", ""));
    if (dialog.DoModal() != IDOK)
        return;
    // Selection 0 means no pair and removes the key; selection s stands for the pair starting at
    // channel 2 * (s - 1), stored by that channel's name. With six channels, selection 3 stores
    // channels[4], while 4 gives index 6, past the end, and removes the key. The test for 0 or
    // less comes first, so a negative index is never cast to size_t.
    auto store = [this](const char* key, const std::vector<std::string>& channels, int selection) {
        if (selection <= 0 || static_cast<size_t>(2 * (selection - 1)) >= channels.size())
            settings().remove(kHostSettings, key);
        else
            settings().writeString(kHostSettings, key, channels[static_cast<size_t>(2 * (selection - 1))]);
    };
    store("AsioChnIn", inputs, dialog.inputSelection);
    store("AsioChnOut", outputs, dialog.outputSelection);
    const bool wasRunning = running_;
    StopEngine();
    SetAsioChannels(settings().getString(kHostSettings, "AsioChnIn", ""),
                    settings().getString(kHostSettings, "AsioChnOut", ""));
    // The old buffers go before new ones are made from the current masks, and the output map is
    // published after that. All of it happens while the engine is stopped.
    asioHost_->DisposeBuffers();
    asioHost_->CreateBuffers(blockSize_, inputMask_.data(), outputMask_.data());
    publishOutputMap();
    if (wasRunning)
        StartEngine();
}

// The driver's own settings may change its rate: the engine takes the rate the driver reports.
void CLumohostApp::onAsioControlPanel()
{
    if (!asioHost_ || !asioHost_->Driver().IsLoaded())
        return;
    const bool wasRunning = running_;
    StopEngine();
    asioHost_->ControlPanel();
    double rate = 0;
    // A failed query or a rate of 0 leaves the old rate in place. The member takes the whole
    // number, the engine the exact value.
    if (asioHost_->GetSampleRate(&rate) && rate > 0) {
        sampleRate_ = static_cast<int>(rate);
        engine_->SetSampleRate(rate);
    }
    if (wasRunning)
        StartEngine();
}

namespace {

// The panic's messages go to the plug-in and to the MIDI output; the pauses keep the window alive.
class CAppPanicOutput : public IMidiPanicOutput
{
public:
    CAppPanicOutput(CLumohostApp& app, CSpecMidiOutDevice* output, CFrameWnd* frame)
        : app_(app), output_(output), frame_(frame)
    {}
    void Send(uint8_t status, uint8_t data1, uint8_t data2) override
    {
        CMidiMessage message(status, data1, data2);
        app_.QueueMidiMessage(message);
        if (output_ != nullptr && output_->IsOpen()) {
            // A second message is built because QueueMidiMessage takes the first by non-const
            // reference and may change it.
            CMidiMessage sent(status, data1, data2);
            output_->Send(sent, true);
        }
    }
    void Pause(int milliseconds) override
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    }
    // Passes on the false that PumpMessages gives when the program is quitting, so the panic's
    // sender can learn of it between messages.
    bool DispatchWaiting() override { return app_.PumpMessages(); }
    void ShowStatus(const std::string& text) override
    {
        if (frame_ != nullptr)
            frame_->SetMessageText(text);
    }

private:
    CLumohostApp& app_;
    CSpecMidiOutDevice* output_;
    CFrameWnd* frame_;
};

}  // namespace

// Runs on the calling thread until the whole panic is sent, so the adapter can live on the stack.
// The engine is not stopped for it, as the plug-in gets the messages through QueueMidiMessage.
void CLumohostApp::onMidiPanic()
{
    CWaitCursor wait;
    CAppPanicOutput output(*this, midiOut_.get(), mainFrame_.get());
    SendMidiPanic(output);
}
