// The host's application object: it owns the engine and the plug-in, the audio and MIDI devices,
// the engine worker and the block clock, and the settings. It starts the program (InitInstance),
// handles the engine and device commands and ends the session in order (ExitInstance).
#pragma once

#include "host/app/lumohost/CommandLine.h"
#include "host/app/lumohost/EngineCommandRules.h"
#include "host/audio/AudioBlockEngine.h"
#include "host/audio/HostAppLink.h"
#include "host/binding/engine/LumohostAudio.h"
#include "host/midi/clocks/HRClock.h"
#include "host/midi/devices/SpecMidiInDevice.h"
#include "host/ui/App.h"

#include <array>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

class CMainFrame;
class CMidiDeviceNotification;
class CSpecAsioHost;
class CSpecDSoundInDevice;
class CSpecDSoundOutDevice;
class CSpecMidiOutDevice;
class CSpecPlugIF;
class CSpecPlugInHost;
class CSpecWaveInDevice;
class CSpecWaveOutDevice;
class CWorkThread;
class JackDriverRegistry;

// The section of the settings file that holds the host's own settings.
inline constexpr const char* kHostSettings = "Settings";

// Device names carry the kind of their driver as a prefix.
enum class EDeviceKind
{
    None = -1,
    Wave = 0,    // "ALSA: " and names without a prefix
    Mapped = 1,  // "ALSA mmap: "
    Driver = 2,  // "JACK: "
};
EDeviceKind DeviceKindOf(const std::string& name);
// The device's own name, after its prefix.
std::string DeviceNameOf(const std::string& name);

class CLumohostApp : public CWinApp, public IHostAppLink, public IMidiInputTarget
{
public:
    static constexpr int kMidiInputs = 4;
    static constexpr int kMaxOutputs = CLumohostAudio::kMaxOutputs;

    // `arguments` as main got them, the program's name first.
    explicit CLumohostApp(std::vector<std::string> arguments);
    ~CLumohostApp() override;

    BOOL InitInstance() override;
    int ExitInstance() override;
    int Run() override;

    void StartEngine();
    void StopEngine();
    bool IsRunning() const { return running_; }
    void ShutdownDevices();
    // A MIDI port that came back: input 0 to 3, or the output for -1; reopened by its stored name.
    // False when it did not open (yet).
    bool ReopenMidiPort(int input);
    // Whether the port (an input, or -1 for the output) was chosen but is not open: it went away,
    // or was away when it was chosen.
    bool MidiPortAway(int input) const;
    // Ends the notes held on an input (0 to 3) whose port went away.
    void ReleaseHeldMidiNotes(int input);
    CSpecPlugIF* LoadPlugIn(const std::string& path, const char* classId);
    bool OpenWaveIn(const std::string& name, int rate, int blockSize);
    bool OpenWaveOut(const std::string& name, int& rate, int& blockSize);
    bool SetAsioChannels(const std::string& inputName, const std::string& outputName);
    void RunWaveInClock(bool on);

    void RestorePlugInState();
    void SaveSettings();
    COLORREF GetColor(int index, bool defaultColor = false);
    void SetKnobMode(int mode);
    void SetPriorities(int processLevel, int uiLevel, int audioLevel);
    // The engine configuration sheet (page 0 inputs, 1 outputs, 2 priorities, 3 tempo; -1 the
    // first) and the recorder configuration.
    void ConfigureEngine(int page);
    void ConfigureRecorder();
    int GetInputChannelCount() const override;
    int GetOutputChannelCount() const override;
    // A device channel's name for the assignment pages.
    std::string DeviceChannelName(bool input, int channel) const;
    // Dispatches the waiting window messages; false when the program is quitting.
    bool PumpMessages() override;
    // The end of the session (the window closed, or a signal asked for it): the settings are saved
    // unless "save" is off, and the main loop ends.
    void EndSession();

    // The processing load of the audio callbacks, for the load display.
    float GetCpuLoad() { return audio_ ? audio_->GetCpuLoad() : 0.0f; }
    // 1 on the user-interface thread, 2 on an audio thread, 0 elsewhere.
    int GetProcessLevel() const { return CLumohostAudio::GetProcessLevel(); }
    // The audio half: the block path from the devices through the engine to the output.
    CLumohostAudio* audio() const { return audio_.get(); }

    const CSpecCommandLineInfo& commandLine() const { return commandLine_; }
    CSpecPlugInHost* engine() const { return engine_.get(); }
    CSpecPlugIF* plugIn() const { return plugIn_; }
    const std::string& plugInPath() const { return plugInPath_; }
    int sampleRate() const { return sampleRate_; }
    int blockSize() const { return blockSize_; }
    bool captureKeyboard() const { return captureKeyboard_; }
    // The main window's idle period and the level meter's fall in idle ticks.
    unsigned idleMilliseconds() const { return idleMs_; }
    unsigned vuFadeTicks() const { return vuFadeTicks_; }
    const std::string& outputDeviceName() const { return outputDeviceName_; }
    EDeviceKind outputKind() const { return outputKind_; }
    std::vector<uint32_t>& outputMap() { return outputMap_; }

    // IHostAppLink
    IAudioBlockEngine* Engine() override { return audio_.get(); }
    bool PostToMainWindow(const char* registeredName, uint64_t wParam, intptr_t lParam) override;
    bool SetClipboardText(const char* text) override;
    bool PostCommand(uint32_t command) override;
    void ShowError(const char* text) override;

    // IMidiInputTarget
    void PostKeyboardMessage(uint32_t packed) override;
    bool QueueMidiMessage(CMidiMessage& message) override;

private:
    bool findPlugInFile();
    void readDeviceNames();
    void openMidiOutput();
    void openMidiInputs();
    void watchMidiDevices();
    void applyEngineSettings();
    void registerCommands();
    void publishOutputMap();
    // The names of the open driver's channels of one direction.
    std::vector<std::string> driverChannelNames(bool input) const;
    std::string defaultOutputDevice();
    void closeWaveDevices();
    void onRun();
    void onRestart();
    void onWaveError();
    void onReopenWaveDevices();
    void onMidiPanic();
    void onMidiDevices();
    void onWaveDevices();
    void onAsioChannels();
    void onAsioControlPanel();

    std::vector<std::string> arguments_;
    CSpecCommandLineInfo commandLine_;
    std::string plugInPath_;
    std::unique_ptr<CSpecPlugInHost> engine_;
    std::unique_ptr<CLumohostAudio> audio_;
    CSpecPlugIF* plugIn_ = nullptr;
    std::unique_ptr<JackDriverRegistry> driverRegistry_;
    std::unique_ptr<CSpecAsioHost> asioHost_;
    std::unique_ptr<CWorkThread> worker_;
    std::unique_ptr<CMainFrame> mainFrame_;
    std::unique_ptr<CSpecWaveInDevice> waveIn_;
    std::unique_ptr<CSpecWaveOutDevice> waveOut_;
    std::unique_ptr<CSpecDSoundInDevice> mappedIn_;
    std::unique_ptr<CSpecDSoundOutDevice> mappedOut_;
    std::unique_ptr<CSpecMidiOutDevice> midiOut_;
    std::array<std::unique_ptr<CSpecMidiInDevice>, kMidiInputs> midiIn_;
    std::array<std::string, kMidiInputs> midiInNames_;
    std::string midiOutName_;
    std::unique_ptr<CMidiDeviceNotification> midiNotification_;

    std::unique_ptr<CWaveInClock> waveInClock_;
    double clockInterval_ = 0;
    EDeviceKind inputKind_ = EDeviceKind::None;
    EDeviceKind outputKind_ = EDeviceKind::None;
    unsigned idleMs_ = 50;
    unsigned vuHoldTicks_ = 0;
    unsigned vuFadeTicks_ = 0;
    std::string inputDeviceName_;
    std::string outputDeviceName_;
    std::string defaultOutputDevice_;
    int sampleRate_ = 44100;
    int blockSize_ = 1764;
    bool running_ = false;
    // A wave engine error stopped the engine; the devices are tried again until they open.
    bool waveErrorPending_ = false;
    bool autoSaveBank_ = false;
    bool useMmcss_ = false;
    bool captureKeyboard_ = false;
    ChannelMask inputMask_{};
    ChannelMask outputMask_{};
    std::vector<uint32_t> outputMap_;
    std::array<COLORREF, 28> colors_{};
    bool colorsRead_ = false;
    unsigned signalSources_[3] = {};
    bool sessionEnded_ = false;
};

CLumohostApp* LumohostApp();
