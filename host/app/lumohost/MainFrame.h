// The host's main window: the plug-in's editor (or the generic parameter view) with the toolbar
// and its tempo field, the recorder toolbar with its time field, the on-screen keyboard bar and the
// status bar with the processing load and the output level meter. The frame fits itself to the
// editor, follows the editor's resize requests, drives the idle, load and level timers, forwards
// keys to the plug-in, hides its menu bar on request and keeps its layout and place in the
// profile.
#pragma once

#include "host/app/MidiKeyBar.h"
#include "host/app/lumohost/FrameBars.h"
#include "host/binding/engine/PlugInWindows.h"
#include "host/midi/KbdSettings.h"
#include "host/ui/Frame.h"
#include "host/ui/TrayIcon.h"

#include <memory>
#include <optional>
#include <set>
#include <string>

class CEffectGuiView;
class CSEHException;
class CEffectParmView;
class CLevelHold;
class CRecorder;
class CLumohostApp;
class CSpecPlugIF;
class SleepNotifier;
struct FrameCommandInputs;

class CMainFrame : public CFrameWnd, public IPlugInWindows
{
public:
    // Timer 6 reopens the wave devices after a wave engine error.
    static constexpr UINT_PTR kReopenTimer = 6;
    static constexpr UINT_PTR kIdleTimer = 1;
    static constexpr UINT_PTR kPercentTimer = 2;
    static constexpr UINT_PTR kLevelTimer = 3;
    static constexpr UINT_PTR kTickTimer = 4;
    // Whether a tray took the icon is known a moment after it was offered.
    static constexpr UINT_PTR kTrayTimer = 7;
    // MIDI ports that came back but did not open yet are tried again on timer 8.
    static constexpr UINT_PTR kMidiReopenTimer = 8;
    static constexpr UINT kTrayMessage = 2953;
    static constexpr UINT kHideMessage = 2954;
    static constexpr UINT kTrayIconId = 128;
    // The size an editor without a rectangle is fitted at until it asks for one.
    static constexpr CSize kEditorWithoutSize{300, 200};

    explicit CMainFrame(CLumohostApp& app);
    ~CMainFrame() override;

    void SetPlugIn(CSpecPlugIF* plugIF) { plugIF_ = plugIF; }
    BOOL LoadFrame();
    // The tempo field: the engine's tempo while it runs, "--- bpm" while it is stopped.
    void UpdateTempoDisplay();
    void UpdateTitle();
    void RefreshPlugInDisplay();
    // The frame and the view sized to an editor size (none: the plug-in's).
    void FitToEditor(std::optional<CSize> editor = std::nullopt);
    // A key offered to the plug-in's editor; true when the editor used it.
    bool PlugInKeyDown(UINT virtualKey);
    bool PlugInKeyUp(UINT virtualKey);
    // The layout of the bars, the keyboard bar's size and the window's place, in the profile.
    void SaveWindowState();
    // The interface's display name, else its product or effect name, else its file's base name.
    static std::string GetPlugInName(CSpecPlugIF* plugIF);
    // The caption: the display name, then the current program's number and name.
    static std::string TitleOf(CSpecPlugIF* plugIF);
    bool MenuBarShown() const { return menuBarShown_; }
    CWnd* view() const { return view_.get(); }

    // IPlugInWindows
    void ResizeToEditor(int width, int height) override;
    void PostUpdateDisplay() override;
    void ParameterChanged(int index) override;
    bool PopupMenu(CVstContextMenu* menu, int x, int y) override;

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    // Keys of the frame's windows: with keyboard capture on, the keys the on-screen keyboard
    // plays go to it; keys in the editor view are offered to the plug-in first.
    bool PreTranslateMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

protected:
    int OnCreate() override;
    void OnClose() override;
    void OnDestroy() override;
    void OnTimer(UINT_PTR id) override;
    void OnKeyDown(UINT key, UINT repeat, UINT flags) override;
    void OnKeyUp(UINT key, UINT repeat, UINT flags) override;
    void OnSysKeyDown(UINT key, UINT repeat, UINT flags) override;
    void OnSysKeyUp(UINT key, UINT repeat, UINT flags) override;
    void OnContextMenu(CWnd* window, CPoint screenPoint) override;
    void OnInitMenuPopup(CMenu* popup, UINT index, BOOL systemMenu) override;
    void placeChild(CWnd* child, const CRect& rect) override;

private:
    bool createClient();
    bool createBars();
    void openEditor();
    CSize editorSize();
    bool parameterViewForced() const;
    void onResize();
    void onIdleTick();
    void reportFailedRecording(CRecorder& recorder);
    void onLevelTick();
    void placeFromProfile();
    void offerDonation();
    void hideMenuBar();
    void showMenuBar();
    void onMidiKbd(WPARAM code, LPARAM value);
    void reopenMidiPort(int port);
    void onMidiReopenTick();
    void onPowerBroadcast(UINT event);
    // Minimise to the notification area: the icon, then (once a tray shows it) the window hidden.
    void OnSize(UINT type, int cx, int cy) override;
    void onTrayMouse(LPARAM mouse);
    // The fault the engine worker caught on the audio path, shown once; the window then closes.
    void reportException(const CSEHException* fault);
    void registerCommands();
    void registerPlugInCommands();
    void registerViewCommands();
    FrameCommandInputs commandInputs() const;
    void selectProgram(int program);
    void nameProgram();
    void loadBank();
    void saveBankAs();
    void loadProgram();
    void saveProgram();
    void configureKeyboardBar();
    void registerMidiCommands();
    void editMidiFilter();
    void editTransformations();
    // 0: MIDI to parameters, 1: parameters to MIDI.
    void editMappings(int direction);
    // Flips a stored 0/1 setting and answers the new value.
    bool flipSetting(const char* name, int defaultValue);
    std::string fileFilter(UINT stringId) const;
    // A bank or program file from the file selector (open or save); nothing when cancelled.
    std::optional<std::string> chooseFile(bool open, bool bank, const std::string& initial) const;
    std::string fileExtension(bool bank) const;

    CLumohostApp& app_;
    CSpecPlugIF* plugIF_ = nullptr;
    std::unique_ptr<CMenu> menu_;
    CMyStatusBar statusBar_;
    CXPToolBar toolBar_;
    CXPToolBar recorderBar_;
    CMidiKeyBar keyboardBar_;
    CClockDisp tempoField_;
    CFont barFont_;
    CXPToolBarStatic timeField_;
    std::string statePrefix_;
    std::unique_ptr<CWnd> view_;
    CEffectGuiView* editorView_ = nullptr;
    CEffectParmView* parmView_ = nullptr;
    CSize idealWindow_;
    unsigned lastIdleTick_ = 0;
    bool firstFit_ = true;
    bool checkMaxSize_ = true;
    SKbdSettings keyboardSettings_;
    bool levelMeter_ = true;
    std::unique_ptr<CLevelHold> levelHold_;
    bool menuBarShown_ = true;
    bool minimizeToTray_ = false;
    CTrayIcon trayIcon_;
    // A left double-click on the icon waits for the button's release.
    bool trayDoubleClick_ = false;
    std::unique_ptr<SleepNotifier> sleepNotifier_;
    bool engineRanBeforeSleep_ = false;
    // Ports (input 0 to 3, the output -1) to open again, and the tries left.
    std::set<int> midiReopens_;
    int midiReopenTries_ = 0;
    bool fullScreen_ = false;
};
