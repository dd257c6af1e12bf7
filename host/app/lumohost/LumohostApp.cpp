/*
 * Starts the host, holds its parts together and takes them down again. InitInstance reads settings
 * and the command line, builds engine and audio, loads the plug-in, shows the frame, then opens
 * the devices and may start the engine; later steps depend on this order. Run enters the main loop
 * unless EndSession has already ended the session, and ExitInstance releases the parts, users
 * before what they use. PostToMainWindow and PostCommand queue work for the main window and answer
 * false while there is none.
 */
#include "host/app/lumohost/LumohostApp.h"

#include "host/app/ColorWnd.h"
#include "host/app/KnobWnd.h"
#include "host/app/MidiKeyWnd.h"
#include "host/app/lumohost/FatalErrors.h"
#include "host/app/lumohost/MainFrame.h"
#include "host/app/lumohost/PlugInPath.h"
#include "host/app/lumohost/PlugInState.h"
#include "host/app/lumohost/Priorities.h"
#include "host/app/lumohost/ShellSelDlg.h"
#include "host/app/lumohost/StartupSettings.h"
#include "host/audio/WorkThread.h"
#include "host/audio/asio/JackAsioDriver.h"
#include "host/audio/asio/SpecAsioHost.h"
#include "host/audio/converters/ConverterTable.h"
#include "host/audio/guard/SEHandler.h"
#include "host/audio/threads/AudioThreadRecords.h"
#include "host/audio/threads/Mmcss.h"
#include "host/audio/threads/ThreadPriority.h"
#include "host/audio/wave/SpecDSoundDevices.h"
#include "host/audio/wave/SpecWaveDevices.h"
#include "host/binding/ClassIdText.h"
#include "host/binding/PlugIn.h"
#include "host/binding/UniqueId.h"
#include "host/binding/engine/SpecPlugIF.h"
#include "host/binding/engine/SpecPlugInHost.h"
#include "host/midi/devices/MidiDeviceNotification.h"
#include "host/midi/devices/SpecMidiOutDevice.h"
#include "host/resources/HostResources.h"
#include "host/ui/CommonDialogs.h"
#include "host/ui/Message.h"
#include "host/ui/Resources.h"

#include <cfenv>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

CLumohostApp* theApp = nullptr;

gboolean onEndSignal(gpointer data)
{
    // GLib calls this from the main loop, not inside the signal handler, so EndSession may
    // allocate and close windows. The source stays installed until the destructor removes it, and
    // EndSession ignores repeats.
    static_cast<CLumohostApp*>(data)->EndSession();
    return G_SOURCE_CONTINUE;
}

}  // namespace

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

// FALSE ends the start when the user interface, the engine, the plug-in or the frame cannot be set
// up. Parts built until then stay in their members, so the code that takes them down has to cope
// with null ones.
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
    commandLine_.skipMmcss = settings().getInt(kHostSettings, "Avrt", 1) == 0;
    // The program's own name in front is skipped, and an empty list is not stepped past its end.
    // The stored Avrt setting goes in before parsing, so the parser starts from it.
    commandLine_.ParseArguments(
        std::vector<std::string>(arguments_.begin() + (arguments_.empty() ? 0 : 1), arguments_.end()));
    if (!commandLine_.skipExceptionFilter) {
        // Everything up to the last slash is kept as the folder. Without a slash rfind gives npos,
        // npos + 1 wraps to 0 and the report's name stays relative.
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
    // With the traps masked, a floating-point division by zero yields infinity or NaN instead of
    // raising SIGFPE.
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
    // From here on settings are read under the plug-in's own profile name; the Avrt value above
    // came from the host-wide one.
    setProfileName(plugInBaseName(plugInPath_));
    m_pszAppName = profileName();

    const SStartupSettings startup = ReadStartupSettings(settings(), commandLine_.maxChannels);
    CMidiMessage::SetKeepNoteOnZeroDefault(!startup.translateNoteOff);
    // A packed note-off: status 0x80 in the low byte, velocity in the third; velocity 64 gives
    // 0x400080.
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
        // A stored class id in text form wins; when it does not parse, the numeric FX_ID is used.
        // With skipLoad the id stays that of number 0, which LoadPlugIn takes as no class chosen.
        const std::string stored = settings().getString(kHostSettings, "FX_GUID", "");
        if (!TextToGuid(stored.c_str(), classId))
            UniqueIdToGuid(static_cast<uint32_t>(settings().getInt(kHostSettings, "FX_ID", 0)), classId);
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
    useMmcss_ = settings().getInt(kHostSettings, "PriorityMMCSS", 1) != 0 && Avrt().IsLoaded();
    SetPriorities(settings().getInt(kHostSettings, "Priority", 1),
                  settings().getInt(kHostSettings, "PriorityThread", 3),
                  settings().getInt(kHostSettings, "PriorityAudio", 5));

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
    workerSettings.priorityAudio = settings().getInt(kHostSettings, "PriorityAudio", 5);
    workerSettings.useMmcss = useMmcss_;
    worker_ = std::make_unique<CWorkThread>(audio_.get(), workerSettings);
    audio_->SetWorker(worker_.get());

    openMidiOutput();
    sampleRate_ = settings().getInt(kHostSettings, "SampleRate", 44100);
    blockSize_ = settings().getInt(kHostSettings, "WaveOutBufSize", 1764);
    OpenWaveOut(outputDeviceName_, sampleRate_, blockSize_);
    if (asioHost_)
        asioHost_->SetWorker(worker_.get());
    openMidiInputs();
    if (DeviceKindOf(outputDeviceName_) != EDeviceKind::Driver)
        OpenWaveIn(inputDeviceName_, sampleRate_, blockSize_);
    watchMidiDevices();

    applyEngineSettings();
    registerCommands();

    if (settings().getInt(kHostSettings, "Engine", 1) != 0)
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
        // The program's own path is the starting choice. If no bundle lies beside it the dialog
        // asks, and cancelling leaves this path in place for the start to go on with.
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

// Loads a plug-in with the engine stopped and starts the engine again if it ran. A shell holds
// several plug-ins: when no class is named, the first load serves only to list them, and the one
// picked in the dialog is loaded in a second pass and, unless saving is off, stored for the next
// start. Answers null when loading fails or the dialog is cancelled.
CSpecPlugIF* CLumohostApp::LoadPlugIn(const std::string& path, const char* classId)
{
    const bool wasRunning = running_;
    StopEngine();
    char used[16];
    std::memcpy(used, classId, sizeof used);
    char previous[16] = {};
    bool hadPrevious = false;
    // Passing id 0 makes a shell offer its list again; the class asked for is kept to tell later
    // whether the choice changed.
    if (commandLine_.forceShellChoice) {
        std::memcpy(previous, classId, sizeof previous);
        hadPrevious = true;
        UniqueIdToGuid(0, used);
    }
    auto* plugIF = static_cast<CSpecPlugIF*>(engine_->Load(path.c_str(), used));
    std::string shellName;
    uint32_t unusedId = 0;
    // Only an id that converts to the number 0 counts as no choice; a class id without a number
    // does not.
    const bool noClassChosen = GuidToUniqueId(used, &unusedId) && unusedId == 0;
    if (plugIF != nullptr && plugIF->GetPlugCategory() == kPlugCategShell && noClassChosen) {
        std::vector<std::string> names;
        std::vector<std::array<char, 16>> ids;
        char name[72] = {};
        // Names and ids grow together, so the dialog's index fits both. The 16 id bytes are copied
        // at once and the name buffer is cleared for the next call.
        while (const void* info = plugIF->GetPlugIn()->ShellGetNextPlugin(name)) {
            names.emplace_back(name);
            std::array<char, 16> id{};
            std::memcpy(id.data(), info, id.size());
            ids.push_back(id);
            std::memset(name, 0, sizeof name);
        }
        // The listing instance goes before the dialog opens; null is then the answer if the dialog
        // is cancelled.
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
                // One form is written and the other removed, because start-up looks at FX_GUID
                // first and an old one would hide a new FX_ID.
                if (GuidToUniqueId(chosenId, &uniqueId)) {
                    settings().writeInt(kHostSettings, "FX_ID", static_cast<int>(uniqueId));
                    settings().remove(kHostSettings, "FX_GUID");
                } else {
                    std::string text;
                    GuidToDisplayString(chosenId, text);
                    settings().writeString(kHostSettings, "FX_GUID", text);
                    settings().remove(kHostSettings, "FX_ID");
                }
                settings().writeString(kHostSettings, "FX_ShellName", shellName);
                // The stored bank and program belong to the earlier class, so a different choice
                // resets both, the program to -1.
                if (hadPrevious && std::memcmp(previous, chosenId, sizeof previous) != 0) {
                    settings().writeString("Load", "FX_Bank", "");
                    settings().writeInt("Load", "FX_Program", -1);
                }
            }
        }
    } else {
        shellName = settings().getString(kHostSettings, "FX_ShellName", "");
    }
    if (plugIF != nullptr && !shellName.empty())
        plugIF->SetDisplayName(shellName);
    if (wasRunning)
        StartEngine();
    return plugIF;
}

// Takes the parts down by dependence: the window and the device notices first, then the devices,
// the plug-ins, the MIDI and wave objects and the worker, and last audio_ and engine_. Members may
// be null when the start stopped halfway.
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
    // The engine lets go of each input before the next loop deletes it. The slot number is the
    // element's distance from the start of the array.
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
    // Cleared first, so that the base class is not left with a pointer to a deleted frame.
    m_pMainWnd = nullptr;
    mainFrame_.reset();
    // The clock was given audio_ and audio_ was given engine_, so they go in that order.
    waveInClock_.reset();
    audio_.reset();
    engine_.reset();
    // The shutdown function captured this object and must not be called once the object is gone.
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
    // Published without a plug-in too, so the audio side gets the map in either case.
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
    // Set before saving, so that a second request during the work below returns at once.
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
    // The keys Color0 to Color27 are read together at the first request, each falling back to its
    // default.
    if (!colorsRead_) {
        for (int n = 0; n < 28; ++n)
            colors_[static_cast<size_t>(n)] = static_cast<COLORREF>(settings().getInt(
                kHostSettings, ("Color" + std::to_string(n)).c_str(), static_cast<int>(defaults[n])));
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
        // The id is read only after the active flag, whose acquire ordering keeps it from being
        // taken ahead of the flag. Linux lets setpriority act on a single thread when given its
        // id.
        SAudioThreadRecord& thread = AudioThreadRecord(record);
        if (thread.active.load(std::memory_order_acquire))
            setpriority(PRIO_PROCESS, static_cast<id_t>(thread.threadId.load()),
                        NiceForThreadPriority(audio));
    }
}

bool CLumohostApp::PumpMessages()
{
    // Handles at most 200 waiting events without blocking, so a steady stream cannot hold the
    // caller. The answer is false when no GTK main loop runs, and then nothing is dispatched.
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
    // A name registers to the same message number each time, so a receiver recognises the message
    // by registering the same name.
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
