// The application's audio and MIDI devices: opening, starting, stopping and closing them.
#include "host/app/lumohost/LumohostApp.h"

#include "host/app/lumohost/RecorderCommands.h"
#include "host/audio/JackClientShare.h"
#include "host/audio/WorkThread.h"
#include "host/audio/asio/JackAsioDriver.h"
#include "host/audio/asio/SpecAsioHost.h"
#include "host/audio/guard/SEHandler.h"
#include "host/audio/wave/SpecDSoundDevices.h"
#include "host/audio/wave/SpecWaveDevices.h"
#include "host/audio/wave/WaveDeviceList.h"
#include "host/binding/engine/SpecPlugInHost.h"
#include "host/midi/devices/MidiDeviceNotification.h"
#include "host/midi/devices/SpecMidiOutDevice.h"
#include "host/midi/messages/MidiMessage.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

namespace {

// Stored device names carry one of these prefixes, and DeviceKindOf and DeviceNameOf split the
// name on exactly this text, the space at the end included.
constexpr const char* kWavePrefix = "ALSA: ";
constexpr const char* kMappedPrefix = "ALSA mmap: ";
constexpr const char* kDriverPrefix = "JACK: ";

// A name shorter than the prefix does not match: compare() clips the range to the name, so an
// empty name is no error either.
bool hasPrefix(const std::string& name, const char* prefix)
{
    return name.compare(0, std::strlen(prefix), prefix) == 0;
}

// Takes spaces and tabs off the end. A text of blanks alone becomes empty, which OpenWaveOut and
// OpenWaveIn take as no device.
std::string trimmedRight(std::string text)
{
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.pop_back();
    return text;
}

// The hexadecimal text of "MidiInit": at most 2048 bytes.
std::vector<uint8_t> midiInitBytes(platform::SettingsStore& profile)
{
    std::vector<uint8_t> bytes(2048);
    bytes.resize(profile.getBinary(kHostSettings, "MidiInit", bytes.data(), bytes.size()));
    return bytes;
}

}  // namespace

// The prefix alone decides the kind, and a name with no known prefix is Wave: "JACK: system" gives
// Driver, while "ALSA: hw" and a plain "hw" both give Wave. An empty name is Wave too, so callers
// test the bare name before they open it.
EDeviceKind DeviceKindOf(const std::string& name)
{
    if (hasPrefix(name, kMappedPrefix))
        return EDeviceKind::Mapped;
    if (hasPrefix(name, kDriverPrefix))
        return EDeviceKind::Driver;
    return EDeviceKind::Wave;
}

// Takes one prefix off at most: "ALSA mmap: hw" gives "hw", and a name without a prefix comes back
// whole.
std::string DeviceNameOf(const std::string& name)
{
    for (const char* prefix : {kMappedPrefix, kDriverPrefix, kWavePrefix})
        if (hasPrefix(name, prefix))
            return name.substr(std::strlen(prefix));
    return name;
}

// The first output of the list gets the wave prefix, so it can stand in for a stored "WaveOut"
// name and pass through DeviceKindOf and DeviceNameOf like one. Empty when there is no output.
std::string CLumohostApp::defaultOutputDevice()
{
    CWaveOutDeviceList outputs;
    outputs.Enumerate(&settings());
    return outputs.GetSize() > 0 ? kWavePrefix + outputs.GetName(0) : std::string();
}

void CLumohostApp::readDeviceNames()
{
    // With audio or MIDI skipped, the names of that side keep what they held.
    if (!commandLine_.skipAudio) {
        inputDeviceName_ = trimmedRight(settings().getString(kHostSettings, "WaveIn", ""));
        outputDeviceName_ =
            trimmedRight(settings().getString(kHostSettings, "WaveOut", defaultOutputDevice_.c_str()));
    }
    if (!commandLine_.skipMidi) {
        midiInNames_[0] = settings().getString(kHostSettings, "MidiIn", "");
        // The first input's key has no number and the later ones start at 2, so "MidiIn2" fills
        // index 1.
        for (int n = 2; n <= kMidiInputs; ++n)
            midiInNames_[static_cast<size_t>(n - 1)] =
                settings().getString(kHostSettings, ("MidiIn" + std::to_string(n)).c_str(), "");
        midiOutName_ = settings().getString(kHostSettings, "MidiOut", "");
    }
}

// The device object is made and given to the engine even when no port opens, so ReopenMidiPort can
// open it later. openMidiInputs hands the same object to the inputs, so this method has to run
// first.
void CLumohostApp::openMidiOutput()
{
    midiOut_ = std::make_unique<CSpecMidiOutDevice>();
    midiOut_->SetRunningStatus(settings().getInt(kHostSettings, "OptRunningStatus", 1) != 0);
    engine_->SetMidiOutput(midiOut_.get());
    try {
        CSEHandler guard;
        guard.Call([&] {
            if (midiOutName_.empty() || !midiOut_->OpenByName(midiOutName_.c_str(), kMidiDefaultCallback,
                                                              kMidiDefaultInstance, kMidiCallbackFunction))
                return;
            const std::vector<uint8_t> init = midiInitBytes(settings());
            if (!init.empty()) {
                CMidiMessage message(init.data(), static_cast<int>(init.size()), true);
                midiOut_->Send(message, true);
            }
        });
    } catch (...) {
    }
}

void CLumohostApp::openMidiInputs()
{
    const bool thru = settings().getInt(kHostSettings, "MidiThru", 0) != 0;
    try {
        CSEHandler guard;
        for (int n = 0; n < kMidiInputs; ++n) {
            auto& input = midiIn_[static_cast<size_t>(n)];
            // An input without a name is created and connected as well but is not opened; its
            // place in the array keeps the number by which the engine and ReopenMidiPort address
            // it.
            input = std::make_unique<CSpecMidiInDevice>();
            input->SetOutput(midiOut_.get());
            input->SetTarget(this);
            engine_->SetMidiInput(n, input.get());
            const std::string& name = midiInNames_[static_cast<size_t>(n)];
            guard.Call([&] {
                if (!name.empty())
                    input->OpenByName(name.c_str(), kMidiDefaultCallback, kMidiDefaultInstance,
                                      kMidiCallbackFunction | kMidiIoStatus);
            });
            input->SetThru(thru);
        }
    } catch (...) {
    }
}

// A negative number means the output, 0 and up the inputs. False covers a number out of range, a
// device not yet made, and a port that fails to open or throws.
bool CLumohostApp::ReopenMidiPort(int input)
{
    CMidiDevice* device = nullptr;
    if (input < 0)
        device = midiOut_.get();
    else if (input < kMidiInputs)
        device = midiIn_[static_cast<size_t>(input)].get();
    if (device == nullptr)
        return false;
    bool opened = false;
    try {
        CSEHandler guard;
        guard.Call([&] { opened = device->Reopen(); });
    } catch (...) {
    }
    return opened;
}

// Away means wanted but not open: a device with no requested name is unused, and the frame must
// not try to reopen it.
bool CLumohostApp::MidiPortAway(int input) const
{
    const CMidiDevice* device = nullptr;
    if (input < 0)
        device = midiOut_.get();
    else if (input < kMidiInputs)
        device = midiIn_[static_cast<size_t>(input)].get();
    return device != nullptr && !device->IsOpen() && !device->RequestedName().empty();
}

void CLumohostApp::ReleaseHeldMidiNotes(int input)
{
    if (input >= 0 && input < kMidiInputs && midiIn_[static_cast<size_t>(input)])
        midiIn_[static_cast<size_t>(input)]->ReleaseHeldNotes();
}

void CLumohostApp::watchMidiDevices()
{
    // Ports that come and go are reported to the main window, which decides what to reopen.
    std::array<CMidiDevice*, kMidiInputs> inputs{};
    // The notification gets the addresses of the devices as they are now, so openMidiOutput and
    // openMidiInputs must have run before; a device object made later would be unknown to it.
    for (int n = 0; n < kMidiInputs; ++n)
        inputs[static_cast<size_t>(n)] = midiIn_[static_cast<size_t>(n)].get();
    midiNotification_ =
        std::make_unique<CMidiDeviceNotification>(inputs, midiOut_.get(), [this](int kind, uint32_t value) {
            PostToMainWindow("MidiKbd", kind, value);
        });
    SystemMidiBackend().SetDeviceChangeClient(midiNotification_.get());
}

void CLumohostApp::applyEngineSettings()
{
    autoSaveBank_ = settings().getInt(kHostSettings, "AutoSaveFXB", 0) != 0;
    engine_->SetTempo(settings().getDecimal(kHostSettings, "BPM", 120.0));
    engine_->SetCalcBPM(settings().getInt(kHostSettings, "CalcBPM", 1) != 0);
    engine_->SetSoftClip(settings().getInt(kHostSettings, "SoftClip", 0) != 0);
    engine_->SetRecInput(settings().getInt(kHostSettings, "RecInput", 0) != 0);
    ApplyRecorderSettings(settings(), *engine_);
}

// rate and blockSize go in as wishes, and the driver may replace them with its own; the wave and
// mapped kinds leave them as they are. The engine gets both at the end whether a device opened or
// not. After a failure it has no output.
bool CLumohostApp::OpenWaveOut(const std::string& name, int& rate, int& blockSize)
{
    outputDeviceName_ = name;
    outputKind_ = DeviceKindOf(name);
    // Audio on JACK carries the JACK MIDI ports on its client: the MIDI side is there to join it
    // before the driver opens, and opens no client of its own meanwhile.
    SystemMidiBackend();
    CJackClientShare::Instance().SetAudioOnJack(outputKind_ == EDeviceKind::Driver && asioHost_ != nullptr);
    // The output is taken away before the devices close, so that no block goes to a device on its
    // way out.
    audio_->SetOutput(nullptr);
    publishOutputMap();
    bool opened = false;
    const SWaveFormat format{static_cast<unsigned>(rate > 0 ? rate : 44100), 16, 2};
    // One kind of output at a time: the others close.
    if (waveOut_)
        waveOut_->Close();
    if (mappedOut_)
        mappedOut_->Close();
    if (asioHost_)
        asioHost_->Close();
    // Without a name ("-noaudio", "* No Wave *") no output is opened.
    const std::string device = DeviceNameOf(name);
    switch (outputKind_) {
    case EDeviceKind::Wave:
    case EDeviceKind::None:
        if (!commandLine_.skipWaveDevices && !device.empty()) {
            if (!waveOut_)
                waveOut_ = std::make_unique<CSpecWaveOutDevice>();
            waveOut_->SetBufferLayout(4, blockSize);
            opened = waveOut_->OpenByName(device.c_str(), format) && waveOut_->AllocateBuffers(blockSize);
        }
        break;
    case EDeviceKind::Mapped:
        if (!commandLine_.skipMappedDevices && !device.empty()) {
            if (!mappedOut_)
                mappedOut_ = std::make_unique<CSpecDSoundOutDevice>();
            opened = mappedOut_->OpenByName(device.c_str(), blockSize, format, &settings());
        }
        break;
    case EDeviceKind::Driver:
        if (asioHost_) {
            asioHost_->SetOutputReady(settings().getInt(kHostSettings, "ASIOOutputReady", 0) != 0);
            asioHost_->SetSupportsTimeInfo(settings().getInt(kHostSettings, "ASIOSupportsTimeInfo", 1));
            asioHost_->SetSupportsTimeCode(settings().getInt(kHostSettings, "ASIOSupportsTimeCode", 1));
            int32_t size = blockSize;
            int32_t driverRate = rate;
            if (asioHost_->Open(device.c_str(), &size, &driverRate, nullptr, nullptr, false)) {
                blockSize = size;
                rate = driverRate;
                // The channel masks need the driver's channel counts, hence after Open(), and
                // CreateBuffers() takes the masks, hence before it.
                SetAsioChannels(settings().getString(kHostSettings, "AsioChnIn", ""),
                                settings().getString(kHostSettings, "AsioChnOut", ""));
                opened = asioHost_->CreateBuffers(size, inputMask_.data(), outputMask_.data());
                if (opened)
                    asioHost_->ClearOutputBuffers();
            }
        }
        break;
    }
    if (opened) {
        IEngineOutput* output =
            outputKind_ == EDeviceKind::Driver   ? static_cast<IEngineOutput*>(asioHost_.get())
            : outputKind_ == EDeviceKind::Mapped ? static_cast<IEngineOutput*>(mappedOut_.get())
                                                 : static_cast<IEngineOutput*>(waveOut_.get());
        audio_->SetOutput(output);
    }
    engine_->SetSampleRate(rate);
    engine_->SetBlockSize(blockSize);
    publishOutputMap();
    return opened;
}

// Takes rate and block size by value, so pass the ones that came back from OpenWaveOut. A name of
// the Driver kind opens nothing here and returns false.
bool CLumohostApp::OpenWaveIn(const std::string& name, int rate, int blockSize)
{
    inputDeviceName_ = name;
    inputKind_ = DeviceKindOf(name);
    const SWaveFormat format{static_cast<unsigned>(rate > 0 ? rate : 44100), 16, 2};
    bool opened = false;
    if (waveIn_)
        waveIn_->Close();
    if (mappedIn_)
        mappedIn_->Close();
    // Without a name no input is opened: the block clock drives the engine.
    const std::string device = DeviceNameOf(name);
    if (inputKind_ == EDeviceKind::Wave && !commandLine_.skipWaveDevices && !device.empty()) {
        if (!waveIn_)
            waveIn_ = std::make_unique<CSpecWaveInDevice>();
        // About one second of buffers, and two at least: 44100 Hz with blocks of 512 gives 86
        // buffers, while blocks of 44100 give 1, which is raised to 2. The inner max keeps a block
        // size of 0 from dividing.
        waveIn_->SetBufferLayout(std::max(2, static_cast<int>(format.rate) / std::max(1, blockSize)),
                                 blockSize);
        opened = waveIn_->OpenByName(device.c_str(), format);
        waveIn_->SetWorker(worker_.get());
    } else if (inputKind_ == EDeviceKind::Mapped && !commandLine_.skipMappedDevices && !device.empty()) {
        if (!mappedIn_)
            mappedIn_ = std::make_unique<CSpecDSoundInDevice>();
        opened = mappedIn_->OpenByName(device.c_str(), blockSize, format, &settings());
        mappedIn_->SetWorker(worker_.get());
    }
    return opened;
}

bool CLumohostApp::SetAsioChannels(const std::string& inputName, const std::string& outputName)
{
    // Cleared first, so a call without a driver or without channels leaves both masks empty.
    inputMask_.fill(0);
    outputMask_.fill(0);
    if (!asioHost_ || asioHost_->Inputs() + asioHost_->Outputs() == 0)
        return false;
    inputMask_ = DriverChannelMask(driverChannelNames(true), inputName);
    outputMask_ = DriverChannelMask(driverChannelNames(false), outputName);
    return true;
}

std::vector<std::string> CLumohostApp::driverChannelNames(bool input) const
{
    std::vector<std::string> names;
    const int count = asioHost_ ? (input ? asioHost_->Inputs() : asioHost_->Outputs()) : 0;
    for (int n = 0; n < count; ++n) {
        AsioChannelInfo info{};
        info.channel = n;
        info.isInput = input ? 1 : 0;
        // A channel that gives no information still gets an entry, an empty one, so that a name's
        // index stays the channel number.
        names.emplace_back(asioHost_->GetChannelInfo(&info) ? info.name : "");
    }
    return names;
}

void CLumohostApp::RunWaveInClock(bool on)
{
    if (!on) {
        waveInClock_->Stop();
        return;
    }
    // The length of one block in microseconds: 441 samples at 44100 Hz give 10000. A rate or block
    // size of 0 gives 0, and the clock is not started.
    clockInterval_ = sampleRate_ > 0 ? blockSize_ * 1000000.0 / sampleRate_ : 0;
    if (clockInterval_ > 0) {
        audio_->SetClockBlock(blockSize_, CHRClock::GetTime());
        waveInClock_->SetInterval(clockInterval_);
        waveInClock_->Start();
    }
}

void CLumohostApp::StartEngine()
{
    if (running_)
        return;
    // The engine starts before the devices, as these may ask for blocks as soon as they run.
    engine_->SetPosition(0);
    engine_->StartAll();
    // One source drives the engine: the driver when the output is one, else the input device. The
    // block clock steps in when that source is missing or does not start.
    if (outputKind_ == EDeviceKind::Driver) {
        if (!asioHost_ || !asioHost_->BuffersCreated() || !asioHost_->Start())
            RunWaveInClock(true);
    } else {
        if (inputKind_ == EDeviceKind::Mapped) {
            if (!mappedIn_ || !mappedIn_->Start())
                RunWaveInClock(true);
        } else if (!waveIn_ || !waveIn_->IsOpen() || !waveIn_->Start()) {
            RunWaveInClock(true);
        }
        if (outputKind_ == EDeviceKind::Mapped && mappedOut_)
            mappedOut_->Start();
    }
    for (auto& input : midiIn_)
        if (input)
            input->Start();
    running_ = true;
}

void CLumohostApp::StopEngine()
{
    if (!running_)
        return;
    // The sources of blocks and notes stop first, the waits then let work already under way
    // finish, and the engine stops last.
    RunWaveInClock(false);
    if (waveIn_)
        waveIn_->Stop();
    if (mappedIn_)
        mappedIn_->Stop();
    if (mappedOut_)
        mappedOut_->Stop();
    for (auto& input : midiIn_)
        if (input)
            input->Stop();
    for (auto& input : midiIn_)
        if (input)
            input->Reset();
    if (asioHost_)
        asioHost_->Stop();
    // At most 21 waits of 50 ms, about one second, so a worker that stays busy cannot hold up the
    // stop for good. The wait for the output's pending buffers has the same limit.
    for (int tries = 0; tries < 21 && worker_ && worker_->IsBusy(); ++tries)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    for (int tries = 0; tries < 21 && waveOut_ && waveOut_->Pending() > 0; ++tries)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    engine_->StopAll();
    running_ = false;
}

void CLumohostApp::closeWaveDevices()
{
    if (waveIn_)
        waveIn_->Close();
    if (waveOut_)
        waveOut_->Close();
    if (mappedIn_)
        mappedIn_->Close();
    if (mappedOut_)
        mappedOut_->Close();
    if (asioHost_)
        asioHost_->DisposeBuffers();
}

// The engine stops before the devices close, and the MIDI inputs close before the output that they
// were given. Without an engine nothing is done.
void CLumohostApp::ShutdownDevices()
{
    if (!engine_)
        return;
    StopEngine();
    for (auto& input : midiIn_)
        if (input)
            input->Close();
    if (midiOut_)
        midiOut_->Close();
    closeWaveDevices();
}
