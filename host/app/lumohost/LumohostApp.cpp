#include "host/app/lumohost/LumohostApp.h"

#include "host/app/lumohost/CommandIds.h"

#include "host/app/ColorWnd.h"
#include "host/app/KnobWnd.h"
#include "host/app/MidiKeyWnd.h"
#include "host/app/lumohost/AboutDlg.h"
#include "host/app/lumohost/DonateDlg.h"
#include "host/app/lumohost/FatalErrors.h"
#include "host/app/lumohost/MainFrame.h"
#include "host/app/lumohost/RecorderCommands.h"
#include "host/app/lumohost/MidiPanic.h"
#include "host/app/lumohost/PlugInPath.h"
#include "host/app/lumohost/PlugInState.h"
#include "host/app/lumohost/Priorities.h"
#include "host/app/lumohost/ShellSelDlg.h"
#include "host/app/lumohost/StartupSettings.h"
#include "host/audio/JackClientShare.h"
#include "host/audio/WorkThread.h"
#include "host/audio/asio/JackAsioDriver.h"
#include "host/audio/asio/SpecAsioHost.h"
#include "host/audio/converters/ConverterTable.h"
#include "host/audio/dialogs/AsioChannelSelectDialog.h"
#include "host/audio/dialogs/WaveDeviceDialog.h"
#include "host/audio/guard/SEHandler.h"
#include "host/audio/threads/AudioThreadRecords.h"
#include "host/audio/threads/Mmcss.h"
#include "host/audio/threads/ThreadPriority.h"
#include "host/audio/wave/SpecDSoundDevices.h"
#include "host/audio/wave/SpecWaveDevices.h"
#include "host/audio/wave/WaveDeviceList.h"
#include "host/binding/ClassIdText.h"
#include "host/binding/PlugIn.h"
#include "host/binding/UniqueId.h"
#include "host/binding/engine/SpecPlugIF.h"
#include "host/binding/engine/SpecPlugInHost.h"
#include "host/midi/devices/MidiDeviceNotification.h"
#include "host/midi/devices/SpecMidiOutDevice.h"
#include "host/midi/dialogs/MidiDeviceDialog.h"
#include "host/midi/messages/MidiMessage.h"
#include "host/resources/HostResources.h"
#include "host/ui/CommonDialogs.h"
#include "host/ui/Message.h"
#include "host/ui/Resources.h"

#include <algorithm>
#include <cfenv>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <strings.h>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr const char* kSettings = "Settings";
constexpr const char* kWavePrefix = "ALSA: ";
constexpr const char* kMappedPrefix = "ALSA mmap: ";
constexpr const char* kDriverPrefix = "JACK: ";

CLumohostApp* theApp = nullptr;

bool hasPrefix(const std::string& name, const char* prefix)
{
    return name.compare(0, std::strlen(prefix), prefix) == 0;
}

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
    bytes.resize(profile.getBinary(kSettings, "MidiInit", bytes.data(), bytes.size()));
    return bytes;
}

gboolean onEndSignal(gpointer data)
{
    static_cast<CLumohostApp*>(data)->EndSession();
    return G_SOURCE_CONTINUE;
}

}  // namespace

EDeviceKind DeviceKindOf(const std::string& name)
{
    if (hasPrefix(name, kMappedPrefix))
        return EDeviceKind::Mapped;
    if (hasPrefix(name, kDriverPrefix))
        return EDeviceKind::Driver;
    return EDeviceKind::Wave;
}

std::string DeviceNameOf(const std::string& name)
{
    for (const char* prefix : {kMappedPrefix, kDriverPrefix, kWavePrefix})
        if (hasPrefix(name, prefix))
            return name.substr(std::strlen(prefix));
    return name;
}

CLumohostApp* LumohostApp()
{
    return theApp;
}

CLumohostApp::CLumohostApp(std::vector<std::string> arguments) : arguments_(std::move(arguments))
{
    theApp = this;
    colors_.fill(static_cast<COLORREF>(-1));
    SetHostAppLink(this);
}

CLumohostApp::~CLumohostApp()
{
    for (unsigned& source : signalSources_)
        if (source != 0)
            g_source_remove(source);
    if (HostAppLink() == this)
        SetHostAppLink(nullptr);
    if (theApp == this)
        theApp = nullptr;
}

BOOL CLumohostApp::InitInstance()
{
    if (!initializeUi())
        return FALSE;
    registerHostResources();
    // A signal that asks the program to end ends the session on the main loop, from the start on.
    signalSources_[0] = g_unix_signal_add(SIGTERM, onEndSignal, this);
    signalSources_[1] = g_unix_signal_add(SIGINT, onEndSignal, this);
    signalSources_[2] = g_unix_signal_add(SIGHUP, onEndSignal, this);
    // Start-up reads the host-wide profile until the plug-in is known. The command line comes
    // first here so that the fault report is in place before any guard of the engine.
    commandLine_.skipMmcss = settings().getInt(kSettings, "Avrt", 1) == 0;
    commandLine_.ParseArguments(
        std::vector<std::string>(arguments_.begin() + (arguments_.empty() ? 0 : 1), arguments_.end()));
    if (!commandLine_.skipExceptionFilter) {
        const std::string settingsFile = settings().profilePath();
        InstallFatalErrorHandlers(settingsFile.substr(0, settingsFile.rfind('/') + 1) +
                                  "LumoHost crash report.txt");
    }
    SetPureCallHandlerEnabled(commandLine_.pureCallHandler);
    SetFatalErrorShutdown([this] { ShutdownDevices(); });
    try {
        engine_ = std::make_unique<CSpecPlugInHost>(&settings());
        audio_ = std::make_unique<CLumohostAudio>(*engine_);
        waveInClock_ = std::make_unique<CWaveInClock>(audio_.get());
    } catch (...) {
        return FALSE;
    }
    SetRegistryKey("Tarn");
    CMidiKeyWnd::RegisterWndClass();
    CColorWnd::RegisterWndClass();
    CKnobWnd::RegisterWndClass();

    if (!commandLine_.skipMmcss)
        Avrt().Load();
    CSEHandler::SetTranslationEnabled(!commandLine_.skipFaultTrapping);
    if (!commandLine_.skipFaultTrapping)
        fedisableexcept(FE_ALL_EXCEPT);
    if (!commandLine_.skipSse) {
        InstallSseConverters();
        if (!commandLine_.skipSse2)
            InstallSse2Converters();
    }
    CXPToolBarStatic::SetThemed(!commandLine_.skipThemes);

    if (!findPlugInFile())
        return FALSE;
    setProfileName(plugInBaseName(plugInPath_));
    m_pszAppName = profileName();

    const SStartupSettings startup = ReadStartupSettings(settings(), commandLine_.maxChannels);
    CMidiMessage::SetKeepNoteOnZeroDefault(!startup.translateNoteOff);
    CMidiMessage::SetDefaultNoteOff(0x80u | (static_cast<uint32_t>(startup.noteOffVelocity) << 16));
    commandLine_.maxChannels = startup.maxChannels;
    captureKeyboard_ = startup.captureKeyboard;
    idleMs_ = startup.idleMs;
    vuHoldTicks_ = startup.vuHoldTicks;
    vuFadeTicks_ = startup.vuFadeTicks;
    SetKnobMode(startup.knobMode);

    char classId[16] = {};
    UniqueIdToGuid(0, classId);
    if (!commandLine_.skipLoad) {
        const std::string stored = settings().getString(kSettings, "FX_GUID", "");
        if (!TextToGuid(stored.c_str(), classId))
            UniqueIdToGuid(static_cast<uint32_t>(settings().getInt(kSettings, "FX_ID", 0)), classId);
    }
    plugIn_ = LoadPlugIn(plugInPath_, classId);
    if (plugIn_ == nullptr) {
        char text[2048];
        std::snprintf(text, sizeof text, loadString(132).c_str(), plugInPath_.c_str());
        AfxMessageBox(text, MB_OK);
        return FALSE;
    }

    defaultOutputDevice_ = defaultOutputDevice();
    readDeviceNames();
    useMmcss_ = settings().getInt(kSettings, "PriorityMMCSS", 1) != 0 && Avrt().IsLoaded();
    SetPriorities(settings().getInt(kSettings, "Priority", 1),
                  settings().getInt(kSettings, "PriorityThread", 3),
                  settings().getInt(kSettings, "PriorityAudio", 5));

    RestorePlugInState();

    mainFrame_ = std::make_unique<CMainFrame>(*this);
    mainFrame_->SetPlugIn(plugIn_);
    if (!mainFrame_->LoadFrame())
        return FALSE;
    m_pMainWnd = mainFrame_.get();
    mainFrame_->ShowWindow(SW_SHOW);
    mainFrame_->UpdateWindow();

    if (!commandLine_.skipDriverHost) {
        driverRegistry_ = std::make_unique<JackDriverRegistry>();
        asioHost_ = std::make_unique<CSpecAsioHost>(*driverRegistry_, &settings());
        asioHost_->LoadDriverList(false);
    }
    SWorkerSettings workerSettings;
    workerSettings.priorityAudio = settings().getInt(kSettings, "PriorityAudio", 5);
    workerSettings.useMmcss = useMmcss_;
    worker_ = std::make_unique<CWorkThread>(audio_.get(), workerSettings);
    audio_->SetWorker(worker_.get());

    openMidiOutput();
    sampleRate_ = settings().getInt(kSettings, "SampleRate", 44100);
    blockSize_ = settings().getInt(kSettings, "WaveOutBufSize", 1764);
    OpenWaveOut(outputDeviceName_, sampleRate_, blockSize_);
    if (asioHost_)
        asioHost_->SetWorker(worker_.get());
    openMidiInputs();
    if (DeviceKindOf(outputDeviceName_) != EDeviceKind::Driver)
        OpenWaveIn(inputDeviceName_, sampleRate_, blockSize_);
    watchMidiDevices();

    applyEngineSettings();
    registerCommands();

    if (settings().getInt(kSettings, "Engine", 1) != 0)
        StartEngine();
    mainFrame_->UpdateTempoDisplay();
    return TRUE;
}

bool CLumohostApp::findPlugInFile()
{
    std::string chosen = commandLine_.m_strFileName;
    if (chosen.empty()) {
        char folder[4096] = {};
        const char* path = std::getenv("PATH");
        const std::string program =
            startedProgramPath(arguments_.empty() ? std::string() : arguments_[0],
                               path != nullptr ? path : "", ::getcwd(folder, sizeof folder) ? folder : "");
        chosen = program;
        if (::access(bundleBesideProgram(program).c_str(), F_OK) != 0) {
            const std::string programFolder = program.substr(0, program.rfind('/') + 1);
            CFileDialog dialog(TRUE, nullptr, "*.vst3",
                               OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_NOCHANGEDIR,
                               loadString(68).c_str());
            dialog.m_initialDir = programFolder;
            if (dialog.DoModal() == IDOK)
                chosen = dialog.GetPathName();
        }
    }
    plugInPath_ = plugInPathOf(chosen);
    return true;
}

CSpecPlugIF* CLumohostApp::LoadPlugIn(const std::string& path, const char* classId)
{
    const bool wasRunning = running_;
    StopEngine();
    char used[16];
    std::memcpy(used, classId, sizeof used);
    char previous[16] = {};
    bool hadPrevious = false;
    if (commandLine_.forceShellChoice) {
        std::memcpy(previous, classId, sizeof previous);
        hadPrevious = true;
        UniqueIdToGuid(0, used);
    }
    auto* plugIF = static_cast<CSpecPlugIF*>(engine_->Load(path.c_str(), used));
    std::string shellName;
    uint32_t unusedId = 0;
    const bool noClassChosen = GuidToUniqueId(used, &unusedId) && unusedId == 0;
    if (plugIF != nullptr && plugIF->GetPlugCategory() == kPlugCategShell && noClassChosen) {
        std::vector<std::string> names;
        std::vector<std::array<char, 16>> ids;
        char name[72] = {};
        while (const void* info = plugIF->GetPlugIn()->ShellGetNextPlugin(name)) {
            names.emplace_back(name);
            std::array<char, 16> id{};
            std::memcpy(id.data(), info, id.size());
            ids.push_back(id);
            std::memset(name, 0, sizeof name);
        }
        engine_->Remove(plugIF->GetIndex());
        plugIF = nullptr;
        CShellSelDlg dialog(m_pMainWnd);
        dialog.names = names;
        if (dialog.DoModal() == IDOK && dialog.chosenIndex >= 0) {
            const char* chosenId = ids[static_cast<size_t>(dialog.chosenIndex)].data();
            plugIF = static_cast<CSpecPlugIF*>(engine_->Load(path.c_str(), chosenId));
            shellName = dialog.chosenName;
            if (plugIF != nullptr && !commandLine_.skipSave) {
                uint32_t uniqueId = 0;
                if (GuidToUniqueId(chosenId, &uniqueId)) {
                    settings().writeInt(kSettings, "FX_ID", static_cast<int>(uniqueId));
                    settings().remove(kSettings, "FX_GUID");
                } else {
                    std::string text;
                    GuidToDisplayString(chosenId, text);
                    settings().writeString(kSettings, "FX_GUID", text);
                    settings().remove(kSettings, "FX_ID");
                }
                settings().writeString(kSettings, "FX_ShellName", shellName);
                if (hadPrevious && std::memcmp(previous, chosenId, sizeof previous) != 0) {
                    settings().writeString("Load", "FX_Bank", "");
                    settings().writeInt("Load", "FX_Program", -1);
                }
            }
        }
    } else {
        shellName = settings().getString(kSettings, "FX_ShellName", "");
    }
    if (plugIF != nullptr && !shellName.empty())
        plugIF->SetDisplayName(shellName);
    if (wasRunning)
        StartEngine();
    return plugIF;
}

std::string CLumohostApp::defaultOutputDevice()
{
    CWaveOutDeviceList outputs;
    outputs.Enumerate(&settings());
    return outputs.GetSize() > 0 ? kWavePrefix + outputs.GetName(0) : std::string();
}

void CLumohostApp::readDeviceNames()
{
    if (!commandLine_.skipAudio) {
        inputDeviceName_ = trimmedRight(settings().getString(kSettings, "WaveIn", ""));
        outputDeviceName_ =
            trimmedRight(settings().getString(kSettings, "WaveOut", defaultOutputDevice_.c_str()));
    }
    if (!commandLine_.skipMidi) {
        midiInNames_[0] = settings().getString(kSettings, "MidiIn", "");
        for (int n = 2; n <= kMidiInputs; ++n)
            midiInNames_[static_cast<size_t>(n - 1)] =
                settings().getString(kSettings, ("MidiIn" + std::to_string(n)).c_str(), "");
        midiOutName_ = settings().getString(kSettings, "MidiOut", "");
    }
}

void CLumohostApp::openMidiOutput()
{
    midiOut_ = std::make_unique<CSpecMidiOutDevice>();
    midiOut_->SetRunningStatus(settings().getInt(kSettings, "OptRunningStatus", 1) != 0);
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
    const bool thru = settings().getInt(kSettings, "MidiThru", 0) != 0;
    try {
        CSEHandler guard;
        for (int n = 0; n < kMidiInputs; ++n) {
            auto& input = midiIn_[static_cast<size_t>(n)];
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
    autoSaveBank_ = settings().getInt(kSettings, "AutoSaveFXB", 0) != 0;
    engine_->SetTempo(settings().getDecimal(kSettings, "BPM", 120.0));
    engine_->SetCalcBPM(settings().getInt(kSettings, "CalcBPM", 1) != 0);
    engine_->SetSoftClip(settings().getInt(kSettings, "SoftClip", 0) != 0);
    engine_->SetRecInput(settings().getInt(kSettings, "RecInput", 0) != 0);
    ApplyRecorderSettings(settings(), *engine_);
}

bool CLumohostApp::OpenWaveOut(const std::string& name, int& rate, int& blockSize)
{
    outputDeviceName_ = name;
    outputKind_ = DeviceKindOf(name);
    // Audio on JACK carries the JACK MIDI ports on its client: the MIDI side is there to join it
    // before the driver opens, and opens no client of its own meanwhile.
    SystemMidiBackend();
    CJackClientShare::Instance().SetAudioOnJack(outputKind_ == EDeviceKind::Driver && asioHost_ != nullptr);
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
            asioHost_->SetOutputReady(settings().getInt(kSettings, "ASIOOutputReady", 0) != 0);
            asioHost_->SetSupportsTimeInfo(settings().getInt(kSettings, "ASIOSupportsTimeInfo", 1));
            asioHost_->SetSupportsTimeCode(settings().getInt(kSettings, "ASIOSupportsTimeCode", 1));
            int32_t size = blockSize;
            int32_t driverRate = rate;
            if (asioHost_->Open(device.c_str(), &size, &driverRate, nullptr, nullptr, false)) {
                blockSize = size;
                rate = driverRate;
                SetAsioChannels(settings().getString(kSettings, "AsioChnIn", ""),
                                settings().getString(kSettings, "AsioChnOut", ""));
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
    engine_->SetPosition(0);
    engine_->StartAll();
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

int CLumohostApp::ExitInstance()
{
    if (mainFrame_ && mainFrame_->GetSafeHwnd() != 0)
        mainFrame_->DestroyWindow();
    if (midiNotification_) {
        SystemMidiBackend().SetDeviceChangeClient(nullptr);
        midiNotification_.reset();
    }
    ShutdownDevices();
    if (audio_)
        audio_->SetOutput(nullptr);
    if (engine_)
        engine_->RemoveAll();
    plugIn_ = nullptr;
    for (auto& input : midiIn_)
        if (input)
            engine_->SetMidiInput(static_cast<int>(&input - midiIn_.data()), nullptr);
    for (auto& input : midiIn_)
        input.reset();
    if (engine_)
        engine_->SetMidiOutput(nullptr);
    midiOut_.reset();
    waveIn_.reset();
    waveOut_.reset();
    mappedIn_.reset();
    mappedOut_.reset();
    if (asioHost_)
        asioHost_->Close();
    asioHost_.reset();
    worker_.reset();
    m_pMainWnd = nullptr;
    mainFrame_.reset();
    waveInClock_.reset();
    audio_.reset();
    engine_.reset();
    SetFatalErrorShutdown(nullptr);
    CMidiKeyWnd::UnregisterWndClass();
    CColorWnd::UnregisterWndClass();
    CKnobWnd::UnregisterWndClass();
    return CWinApp::ExitInstance();
}

void CLumohostApp::RestorePlugInState()
{
    if (plugIn_ != nullptr)
        ::RestorePlugInState(settings(), *engine_, *plugIn_, outputMap_);
    publishOutputMap();
}

void CLumohostApp::SaveSettings()
{
    if (plugIn_ != nullptr)
        SavePlugInState(settings(), *engine_, *plugIn_, outputMap_);
}

int CLumohostApp::Run()
{
    // A session ended while start-up still ran (a signal during a dialog) ends here.
    if (sessionEnded_)
        return ExitInstance();
    return CWinApp::Run();
}

void CLumohostApp::EndSession()
{
    if (sessionEnded_)
        return;
    sessionEnded_ = true;
    if (!commandLine_.skipSave)
        SaveSettings();
    if (mainFrame_ && mainFrame_->GetSafeHwnd() != 0) {
        mainFrame_->SaveWindowState();
        // A modal dialog of the frame's handlers ends with the quit, and its handler returns into
        // the frame: the frame goes once the loops are left (ExitInstance).
        if (ModalLoop::count() == 0)
            mainFrame_->DestroyWindow();
    }
    PostQuitMessage(0);
}

COLORREF CLumohostApp::GetColor(int index, bool defaultColor)
{
    static constexpr COLORREF defaults[28] = {
        0x808080, 0xE1F0F0, 0xF0FFFF, 0x000000, 0x006000, 0xFFFFFF, 0x80C0C0, 0xF0F0F0, 0x000000, 0xF0F0F0,
        0x9BC0C0, 0xDCDCDC, 0x000000, 0x3F3F3F, 0xF0FFFF, 0x000000, 0x5F5F5F, 0x80FFFF, 0xFFFFFF, 0xC0FFFF,
        0xA0FFA0, 0x6060FF, 0xF0FFFF, 0x000F0F, 0xBFDFDF, 0xA0A0A0, 0xBFBF00, 0x0000FF};
    if (index < 0 || index > 27)
        return 0;
    if (defaultColor)
        return defaults[index];
    if (!colorsRead_) {
        for (int n = 0; n < 28; ++n)
            colors_[static_cast<size_t>(n)] = static_cast<COLORREF>(settings().getInt(
                kSettings, ("Color" + std::to_string(n)).c_str(), static_cast<int>(defaults[n])));
        colorsRead_ = true;
    }
    return colors_[static_cast<size_t>(index)];
}

void CLumohostApp::SetKnobMode(int mode)
{
    CKnobWnd::SetKnobMode(mode);
    if (engine_)
        engine_->SetKnobMode(mode);
}

void CLumohostApp::SetPriorities(int processLevel, int uiLevel, int audioLevel)
{
    ApplyProcessPriority(processLevel);
    SetCurrentThreadPriority(GetPriorityValue(uiLevel, false));
    const int audio = GetPriorityValue(audioLevel, false);
    for (int record = 0; record < 2; ++record) {
        SAudioThreadRecord& thread = AudioThreadRecord(record);
        if (thread.active.load(std::memory_order_acquire))
            setpriority(PRIO_PROCESS, static_cast<id_t>(thread.threadId.load()),
                        NiceForThreadPriority(audio));
    }
}

bool CLumohostApp::PumpMessages()
{
    for (int n = 0; n < 200 && gtk_main_level() > 0 && g_main_context_iteration(nullptr, FALSE); ++n) {
    }
    return gtk_main_level() > 0;
}

void CLumohostApp::publishOutputMap()
{
    audio_->PublishOutputMap(outputMap_);
}

void CLumohostApp::PostKeyboardMessage(uint32_t packed)
{
    PostToMainWindow("MidiKbd", 1, static_cast<intptr_t>(packed));
}

bool CLumohostApp::QueueMidiMessage(CMidiMessage& message)
{
    return engine_ && engine_->QueueMidiMessage(message);
}

bool CLumohostApp::PostToMainWindow(const char* registeredName, uint64_t wParam, intptr_t lParam)
{
    if (!mainFrame_ || mainFrame_->GetSafeHwnd() == 0)
        return false;
    return ::PostMessage(mainFrame_->GetSafeHwnd(), RegisterWindowMessage(registeredName),
                         static_cast<WPARAM>(wParam), static_cast<LPARAM>(lParam)) != 0;
}

bool CLumohostApp::SetClipboardText(const char* text)
{
    return setClipboardText(text);
}

bool CLumohostApp::PostCommand(uint32_t command)
{
    if (!mainFrame_ || mainFrame_->GetSafeHwnd() == 0)
        return false;
    return ::PostMessage(mainFrame_->GetSafeHwnd(), WM_COMMAND, command, 0) != 0;
}

void CLumohostApp::ShowError(const char* text)
{
    MessageBox(mainFrame_.get(), text, loadString(57344), MB_OK | MB_ICONERROR);
}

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
    onUpdate(kAsioControlPanelCommand,
             [this](CCmdUI* ui) { ui->Enable(asioHost_ && asioHost_->Driver().IsLoaded()); });
    onUpdate(kAsioChannelsCommand,
             [this](CCmdUI* ui) { ui->Enable(asioHost_ && asioHost_->BuffersCreated()); });
    onCommand(kCaptureKeyboardCommand, [this] {
        captureKeyboard_ = !captureKeyboard_;
        settings().writeInt(kSettings, "CaptureKeyboard", captureKeyboard_ ? 1 : 0);
    });
    onUpdate(kCaptureKeyboardCommand, [this](CCmdUI* ui) { ui->SetCheck(captureKeyboard_ ? 1 : 0); });
    onCommand(kAutoSaveBankCommand, [this] {
        autoSaveBank_ = !autoSaveBank_;
        settings().writeInt(kSettings, "AutoSaveFXB", autoSaveBank_ ? 1 : 0);
    });
    onUpdate(kAutoSaveBankCommand, [this](CCmdUI* ui) { ui->SetCheck(autoSaveBank_ ? 1 : 0); });
    onCommand(kLinearKnobsCommand, [this] {
        SetKnobMode(NextLinearKnobMode(engine_->GetKnobMode()));
        settings().writeInt(kSettings, "KnobMode", engine_->GetKnobMode());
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

void CLumohostApp::onRun()
{
    if (running_)
        StopEngine();
    else
        StartEngine();
    settings().writeInt(kSettings, "Engine", running_ ? 1 : 0);
    if (mainFrame_)
        mainFrame_->UpdateTempoDisplay();
}

void CLumohostApp::onRestart()
{
    if (!running_)
        return;
    StopEngine();
    PostCommand(kRunCommand);
}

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
            static_cast<UINT>(ReloadWaveDelay(settings().getInt(kSettings, "ReloadWaveDelay", 1000))));
        mainFrame_->SetMessageText("Wave Engine Error! Restarting ...");
    }
}

void CLumohostApp::onReopenWaveDevices()
{
    if (!waveErrorPending_)
        return;
    const bool opened = OpenWaveOut(outputDeviceName_, sampleRate_, blockSize_);
    if (!opened && !DeviceNameOf(outputDeviceName_).empty() && mainFrame_) {
        // The device is not back yet (a JACK server that went and restarts): the engine stays
        // stopped, the message stays, and the device is tried again.
        mainFrame_->SetTimer(
            CMainFrame::kReopenTimer,
            static_cast<UINT>(ReloadWaveDelay(settings().getInt(kSettings, "ReloadWaveDelay", 1000))));
        return;
    }
    if (DeviceKindOf(outputDeviceName_) != EDeviceKind::Driver)
        OpenWaveIn(inputDeviceName_, sampleRate_, blockSize_);
    waveErrorPending_ = false;
    if (opened && mainFrame_)
        mainFrame_->SetMessageText("");
    PostCommand(kRunCommand);
}

void CLumohostApp::onMidiDevices()
{
    CMidiDeviceDialog dialog(m_pMainWnd, SystemMidiBackend(), &settings());
    dialog.inputNames[0] = settings().getString(kSettings, "MidiIn", "");
    for (int n = 2; n <= kMidiInputs; ++n)
        dialog.inputNames[static_cast<size_t>(n - 1)] =
            settings().getString(kSettings, ("MidiIn" + std::to_string(n)).c_str(), "");
    dialog.outputName = settings().getString(kSettings, "MidiOut", "");
    dialog.passThrough = settings().getInt(kSettings, "MidiThru", 0);
    if (dialog.DoModal() != IDOK)
        return;
    CWaitCursor wait;
    const bool wasRunning = running_;
    StopEngine();
    // A port that is away keeps its name, and is opened when it comes back.
    const std::string noPort = loadString(200);
    for (int n = 0; n < kMidiInputs; ++n) {
        std::string& name = dialog.inputNames[static_cast<size_t>(n)];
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
    settings().writeString(kSettings, "MidiIn", dialog.inputNames[0]);
    for (int n = 2; n <= kMidiInputs; ++n)
        settings().writeString(kSettings, "MidiIn" + std::to_string(n),
                               dialog.inputNames[static_cast<size_t>(n - 1)]);
    settings().writeString(kSettings, "MidiOut", dialog.outputName);
    settings().writeInt(kSettings, "MidiThru", dialog.passThrough);
    if (wasRunning)
        StartEngine();
}

void CLumohostApp::onWaveDevices()
{
    CWaveDeviceDialog dialog(m_pMainWnd, asioHost_.get(), &settings(), !commandLine_.skipWaveDevices,
                             !commandLine_.skipMappedDevices);
    dialog.inputName = settings().getString(kSettings, "WaveIn", defaultOutputDevice_.c_str());
    dialog.outputName = settings().getString(kSettings, "WaveOut", defaultOutputDevice_.c_str());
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
        if (waveIn_)
            waveIn_->Close();
        if (mappedIn_)
            mappedIn_->Close();
    }
    settings().writeString(kSettings, "WaveIn", dialog.inputName);
    const bool opened = OpenWaveOut(dialog.outputName, sampleRate_, blockSize_);
    if (!opened)
        dialog.outputName.clear();
    settings().writeString(kSettings, "WaveOut", dialog.outputName);
    settings().writeInt(kSettings, "SampleRate", sampleRate_);
    settings().writeInt(kSettings, "WaveOutBufSize", blockSize_);
    // Devices opened by hand end a wave engine error's restart: its message goes, and the engine
    // it stopped runs again.
    const bool restarting = waveErrorPending_ && opened;
    if (restarting) {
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
    dialog.inputSelection = ChannelPairSelection(inputs, settings().getString(kSettings, "AsioChnIn", ""));
    dialog.outputSelection = ChannelPairSelection(outputs, settings().getString(kSettings, "AsioChnOut", ""));
    if (dialog.DoModal() != IDOK)
        return;
    auto store = [this](const char* key, const std::vector<std::string>& channels, int selection) {
        if (selection <= 0 || static_cast<size_t>(2 * (selection - 1)) >= channels.size())
            settings().remove(kSettings, key);
        else
            settings().writeString(kSettings, key, channels[static_cast<size_t>(2 * (selection - 1))]);
    };
    store("AsioChnIn", inputs, dialog.inputSelection);
    store("AsioChnOut", outputs, dialog.outputSelection);
    const bool wasRunning = running_;
    StopEngine();
    SetAsioChannels(settings().getString(kSettings, "AsioChnIn", ""),
                    settings().getString(kSettings, "AsioChnOut", ""));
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
            CMidiMessage sent(status, data1, data2);
            output_->Send(sent, true);
        }
    }
    void Pause(int milliseconds) override
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    }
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

void CLumohostApp::onMidiPanic()
{
    CWaitCursor wait;
    CAppPanicOutput output(*this, midiOut_.get(), mainFrame_.get());
    SendMidiPanic(output);
}
