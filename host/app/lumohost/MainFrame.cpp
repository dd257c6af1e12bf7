/*
 * Runs the main window around one plug-in, showing its editor or a parameter view with the bars,
 * menus and dialogs. LoadFrame needs plugIF_ set; creating the frame leads to OnCreate, which
 * builds view and bars, starts the timers and opens the editor, and a posted command then does the
 * first fit and placement. From there timers refresh the displays, registered commands act on the
 * plug-in and the engine, and "MidiKbd" messages bring notes and port changes. FitToEditor
 * computes the window size from the editor and the visible bars, so code that changes either calls
 * it again.
 */
#include "host/app/lumohost/MainFrame.h"

#include "host/app/KbdPages.h"
#include "host/app/MidiKeyWnd.h"
#include "host/app/lumohost/CommandIds.h"
#include "host/app/lumohost/EffectViews.h"
#include "host/app/lumohost/EngineCommandRules.h"
#include "host/app/lumohost/FrameCommandStates.h"
#include "host/app/lumohost/RecorderDialogs.h"
#include "host/app/lumohost/LumohostApp.h"
#include "host/app/lumohost/PlugInMenu.h"
#include "host/app/lumohost/PlugInPath.h"
#include "host/app/lumohost/ProgNameDlg.h"
#include "host/app/lumohost/ProgramFiles.h"
#include "host/app/lumohost/ProgramMenu.h"
#include "host/app/lumohost/TempoText.h"
#include "host/app/lumohost/VstKeys.h"
#include "host/app/lumohost/WindowPlacement.h"
#include "host/audio/guard/SEHException.h"
#include "host/binding/PlugIn.h"
#include "host/binding/engine/SpecPlugIF.h"
#include "host/binding/engine/SpecPlugInHost.h"
#include "host/binding/vst3/Vst3ContextMenu.h"
#include "host/midi/messages/MidiMessage.h"
#include "host/resources/HostResources.h"
#include "host/ui/CommonDialogs.h"
#include "host/ui/Message.h"
#include "host/ui/Resources.h"
#include "host/ui/SleepNotifier.h"

#include <gtk/gtk.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The program commands reach up to 33999.
constexpr UINT kLastProgram = 999;
constexpr const char* kFrameSettings = "Settings";
constexpr const char* kLoadSection = "Load";
constexpr UINT kDonateVersionString = 66;
constexpr UINT kStoppingString = 100;
constexpr UINT kKeyboardCaptionString = 152;
constexpr UINT kProgramFilterString = 90;
constexpr UINT kBankFilterString = 91;
constexpr UINT kPresetFilterString = 92;
// "MidiKbd" codes of ports that came back.
constexpr WPARAM kMidiInputRemoved = 11;
constexpr WPARAM kMidiInputArrived = 12;
constexpr WPARAM kMidiOutputRemoved = 13;
constexpr WPARAM kMidiOutputArrived = 14;
constexpr WPARAM kOtherMidiPortArrived = 16;
// Ten tries, half a second apart: a port that does not open is given up after about five seconds.
constexpr int kMidiReopenTries = 10;
constexpr UINT kMidiReopenMilliseconds = 500;
// The kind of a VST 3 plug-in.
constexpr int kVst3Kind = 4;

// Milliseconds from a clock that does not jump when the system time is set. The value wraps at 32
// bits, but an unsigned difference survives that: from 4294967290 to 10 is 16.
unsigned tickCount()
{
    return static_cast<unsigned>(g_get_monotonic_time() / 1000);
}

// The monitors' rectangles of the display the window is on.
std::vector<CRect> monitorRects()
{
    std::vector<CRect> rects;
    GdkDisplay* display = gdk_display_get_default();
    // An empty list means that the monitors are unknown, and FitToEditor then sets no limit by
    // monitor.
    if (display == nullptr)
        return rects;
    for (int n = 0; n < gdk_display_get_n_monitors(display); ++n) {
        GdkRectangle area;
        gdk_monitor_get_workarea(gdk_display_get_monitor(display, n), &area);
        // GDK gives a width and height, CRect holds edges: x 1920 with width 1920 becomes left
        // 1920, right 3840.
        rects.push_back({area.x, area.y, area.x + area.width, area.y + area.height});
    }
    return rects;
}

}  // namespace

CMainFrame::CMainFrame(CLumohostApp& app) : app_(app)
{
    keyboardSettings_.SetDefaults();
    // The handlers are registered before there is a window or a plug-in, so they look up plugIF_
    // and the engine when they run and test them for null.
    registerCommands();
}

CMainFrame::~CMainFrame()
{
    // Destroyed here, while the object is still a CMainFrame: in the base class's destructor the
    // call would no longer reach this class's OnDestroy.
    if (GetSafeHwnd() != 0)
        DestroyWindow();
}

// Tries the display name, the product string, the effect name and at last the file name, and takes
// the first that is not empty. A file name gets a capital first letter, so "reverb" becomes
// "Reverb". Null gives an empty name.
std::string CMainFrame::GetPlugInName(CSpecPlugIF* plugIF)
{
    if (plugIF == nullptr)
        return {};
    if (!plugIF->GetDisplayName().empty())
        return plugIF->GetDisplayName();
    char text[256] = {};
    if (plugIF->GetProductString(text) && text[0] != '\0')
        return text;
    // The failed call may have left something in the buffer, so it is emptied before the next one.
    text[0] = '\0';
    if (plugIF->GetEffectName(text) && text[0] != '\0')
        return text;
    std::string name = plugInBaseName(plugIF->GetFileName());
    // toupper() is undefined for negative values, which a plain char of a non-ASCII name can have;
    // hence the cast to unsigned char.
    if (!name.empty())
        name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
    return name;
}

std::string CMainFrame::TitleOf(CSpecPlugIF* plugIF)
{
    std::string title = GetPlugInName(plugIF);
    if (plugIF == nullptr)
        return title;
    char name[256] = {};
    plugIF->GetProgramName(name);
    // Large enough for a program name of 255 characters with the fixed text and the longest
    // number, 277 characters together. A result looks like "Reverb Program 3: Hall".
    char program[300];
    std::snprintf(program, sizeof program, " Program %d: %s", plugIF->GetProgram(), name);
    return title + program;
}

// Asked by createClient and by editorSize, so that the view and its size follow the same choice.
bool CMainFrame::parameterViewForced() const
{
    return app_.commandLine().parameterView;
}

BOOL CMainFrame::LoadFrame()
{
    fullScreen_ = app_.commandLine().fullScreen;
    // The prefix keeps the stored state of the full-screen window apart from the normal one:
    // "FSMainPos" beside "MainPos".
    statePrefix_ = fullScreen_ ? "FS" : "";
    menuBarShown_ = !fullScreen_;
    menu_ = buildMainMenu();
    if (plugIF_ == nullptr)
        return FALSE;
    // The size here is provisional; the first FitToEditor replaces it.
    if (!CreateFrame(TitleOf(plugIF_), CRect(0, 0, 640, 360), menu_.get()))
        return FALSE;
    setAccelerators(hostAccelerators());
    // Posted, not sent: onResize runs from the message loop, after the frame has been created.
    PostMessage(WM_COMMAND, kResizeCommand, 0);
    return TRUE;
}

void CMainFrame::placeChild(CWnd* child, const CRect& rect)
{
    if (child->GetDlgCtrlID() != static_cast<int>(AFX_IDW_PANE_FIRST) || container_ == nullptr) {
        CFrameWnd::placeChild(child, rect);
        return;
    }
    // The view takes the client's place in the frame's box, so the window can be made smaller
    // than the editor (the view then scrolls) and grows with the window.
    GtkWidget* box = gtk_widget_get_parent(container_);
    gtk_box_pack_start(GTK_BOX(box), child->widget(), TRUE, TRUE, 0);
    // Packing puts the view at the end of the box, so it is moved to the third place, index 2.
    gtk_box_reorder_child(GTK_BOX(box), child->widget(), 2);
    gtk_widget_hide(container_);
    // Without this a later gtk_widget_show_all() on the window would bring the hidden container
    // back beside the view.
    gtk_widget_set_no_show_all(container_, TRUE);
}

// Makes one of two views: the parameter view when the plug-in has no editor or the command line
// asks for it, else the editor's view. view_ owns it, and parmView_ or editorView_ points to the
// same object. The other pointer is not set, and later methods tell the two cases apart by testing
// them for null.
bool CMainFrame::createClient()
{
    if (plugIF_ == nullptr)
        return false;
    ERect* rect = nullptr;
    const bool hasRect = !parameterViewForced() && plugIF_->EditGetRect(&rect) > 0 && rect != nullptr;
    if (!plugIF_->HasEditor() || parameterViewForced()) {
        auto view = std::make_unique<CEffectParmView>(plugIF_);
        view->SetFrame(this);
        parmView_ = view.get();
        view_ = std::move(view);
        return parmView_->CreateView(this) != FALSE;
    }
    // Used until the plug-in can tell its size; openEditor fits the window again once the editor
    // is open.
    CSize size = kEditorWithoutSize;
    if (hasRect)
        size = {rect->right - rect->left, rect->bottom - rect->top};
    auto view = std::make_unique<CEffectGuiView>(plugIF_);
    view->SetFrame(this);
    editorView_ = view.get();
    view_ = std::move(view);
    return editorView_->CreateView(this, size) != FALSE;
}

bool CMainFrame::createBars()
{
    barFont_.CreatePointFont(80, "MS Sans Serif");
    if (!toolBar_.CreateEx(this, 0, WS_CHILD | WS_VISIBLE | CBRS_TOP | CBRS_TOOLTIPS | CBRS_FLYBY,
                           kToolBarId) ||
        !toolBar_.LoadToolBar(128))
        return false;
    int index = toolBar_.CommandToIndex(kTempoField);
    CRect buttonRect;
    toolBar_.GetItemRect(index, &buttonRect);
    const int buttonWidth = buttonRect.Width();
    // The tempo button becomes a gap three buttons wide, 69 pixels for buttons of 23, in which the
    // tempo field is placed. The rectangle has to be read again afterwards, as it has grown.
    toolBar_.SetButtonInfo(index, kTempoField, TBBS_SEPARATOR, buttonWidth * 3);
    toolBar_.GetItemRect(index, &buttonRect);
    if (!tempoField_.CreateControl(
            "---", WS_CHILD | WS_VISIBLE | WS_TABSTOP | SS_NOTIFY | SS_CENTERIMAGE | SS_CENTER, buttonRect,
            &toolBar_, kTempoField))
        return false;
    tempoField_.SetFont(&barFont_);
    // The field gets functions rather than an engine pointer, so each use looks up the engine that
    // exists at that moment.
    tempoField_.SetEngine({[this] { return app_.IsRunning(); },
                           [this](double bpm) {
                               if (app_.engine() != nullptr)
                                   app_.engine()->SetTempo(bpm);
                           },
                           [this] { UpdateTempoDisplay(); }});

    if (!recorderBar_.CreateEx(this, 0, WS_CHILD | WS_VISIBLE | CBRS_TOP | CBRS_TOOLTIPS | CBRS_FLYBY,
                               kRecorderBarCommand) ||
        !recorderBar_.LoadToolBar(159))
        return false;
    index = recorderBar_.CommandToIndex(kTimeField);
    recorderBar_.SetButtonInfo(index, kTimeField, TBBS_SEPARATOR, buttonWidth * 6);
    recorderBar_.GetItemRect(index, &buttonRect);
    if (!timeField_.CreateControl("---/---", WS_CHILD | WS_VISIBLE | WS_TABSTOP | SS_CENTERIMAGE | SS_CENTER,
                                  buttonRect, &recorderBar_, kTimeField))
        return false;
    timeField_.SetFont(&barFont_);

    static const UINT panes[] = {
        0, kLoadPercentPane, kLevelPane, ID_INDICATOR_CAPS, ID_INDICATOR_NUM, ID_INDICATOR_SCRL};
    if (!statusBar_.Create(this, WS_CHILD | WS_VISIBLE | CBRS_BOTTOM, kStatusBarId) ||
        !statusBar_.SetIndicators(panes, 6))
        return false;
    UINT id = 0;
    UINT style = 0;
    int width = 0;
    statusBar_.GetPaneInfo(0, id, style, width);
    // The first pane takes the width that the other panes leave, so the messages have the most
    // room.
    statusBar_.SetPaneInfo(0, id, SBPS_STRETCH, 30);
    statusBar_.GetPaneInfo(CMyStatusBar::kMeterPane, id, style, width);
    // The owner-draw bit is added to the style just read, so the pane's identifier, width and
    // other style bits stay as they were.
    statusBar_.SetPaneInfo(CMyStatusBar::kMeterPane, id, style | SBT_OWNERDRAW, width);
    statusBar_.SetMeterLook(app_.GetColor(20), app_.GetColor(21), static_cast<int>(app_.vuFadeTicks()));

    if (!keyboardBar_.Create(this, CMidiKeyBar::kDefaultSize, kKeyboardBarCommand))
        return false;
    keyboardBar_.SetWindowText(GetPlugInName(plugIF_) + " MIDI Keyboard");
    app_.settings().getBinary(kFrameSettings, "KbdBar", reinterpret_cast<uint8_t*>(&keyboardSettings_),
                              sizeof keyboardSettings_);
    keyboardBar_.LoadState(statePrefix_ + "Settings");
    return true;
}

// Returning -1 makes the creation of the window fail. The view comes before the bars, and the
// editor opens at the end, when the bars that count in the window's size exist.
int CMainFrame::OnCreate()
{
    if (!createClient() || !createBars())
        return -1;
    platform::SettingsStore& settings = app_.settings();
    minimizeToTray_ = settings.getInt(kFrameSettings, "MinSysTray", 0) != 0;
    levelMeter_ = settings.getInt(kFrameSettings, "LevelMeter", 1) != 0;
    LoadBarState("Settings");
    if (fullScreen_ || settings.getInt(kFrameSettings, "MenuBar", 1) == 0)
        hideMenuBar();

    // Set before the timer starts, so that the first idle call passes the time since now and not
    // since zero.
    lastIdleTick_ = tickCount();
    SetTimer(kIdleTimer, app_.idleMilliseconds());
    // The period comes from the settings; a stored 0 or negative number is raised to 1 ms before
    // the conversion to unsigned.
    SetTimer(kPercentTimer,
             static_cast<UINT>(std::max(1, settings.getInt(kFrameSettings, "PercMSecs", 750))));
    const int levelMs = std::max(1, settings.getInt(kFrameSettings, "LevelMSecs", 500));
    SetTimer(kLevelTimer, static_cast<UINT>(levelMs));
    // Gets the period of the level timer, as onLevelTick advances it once per tick.
    levelHold_ = std::make_unique<CLevelHold>(levelMs);
    SetTimer(kTickTimer, 100);

    // The plug-in learns its window before its editor opens; OnDestroy takes it back with a null
    // pointer.
    plugIF_->SetWindows(this);
    openEditor();
    UpdateTitle();
    // Sent, not posted: onPowerBroadcast has stopped the engine by the time the callback returns,
    // which matters as the system is about to sleep.
    sleepNotifier_ = std::make_unique<SleepNotifier>([this](bool suspending) {
        SendMessage(WM_POWERBROADCAST, suspending ? PBT_APMSUSPEND : PBT_APMRESUMESUSPEND, 0);
    });
    return 0;
}

void CMainFrame::openEditor()
{
    if (editorView_ == nullptr)
        return;
    // Fitted before opening, so the editor's parent has its size when the plug-in draws into it,
    // and once more afterwards, because a plug-in may know its real size only when its editor is
    // open.
    FitToEditor();
    const unsigned long parent = editorView_->EditorParentId();
    // Without a native parent window there is nothing the plug-in could open its editor in.
    if (parent == 0)
        return;
    if (plugIF_->EditOpen(reinterpret_cast<void*>(static_cast<uintptr_t>(parent))) >= 1) {
        editorView_->editorOpen_ = true;
        FitToEditor();
        return;
    }
    SetMessageText("The plug-in did not open its editor");
}

// Asks the plug-in first, and ignores an empty or inverted rectangle such as 0 by 0. Next comes
// the size the editor's view holds, and without such a view the fixed size of the parameter form.
CSize CMainFrame::editorSize()
{
    ERect* rect = nullptr;
    if (!parameterViewForced() && editorView_ != nullptr && plugIF_ != nullptr &&
        plugIF_->EditGetRect(&rect) > 0 && rect != nullptr && rect->right > rect->left &&
        rect->bottom > rect->top)
        return {rect->right - rect->left, rect->bottom - rect->top};
    if (editorView_ != nullptr)
        return editorView_->EditorSize();
    return CEffectParmView::kFormSize;
}

// Works out the window's size from the editor outwards. A caller that knows the new editor size
// passes it; otherwise editorSize is asked. Does nothing until view and window exist.
void CMainFrame::FitToEditor(std::optional<CSize> editor)
{
    if (view_ == nullptr || widget() == nullptr)
        return;
    const CSize size = editor.value_or(editorSize());
    if (editorView_ != nullptr)
        editorView_->SetEditorSize(size);
    // An editor larger than the monitor is scrolled in a window that fits the monitor.
    const std::vector<CRect> monitors = monitorRects();
    // An editor of 2500 pixels on a monitor of 1920 gives 1920; the first monitor of the list is
    // the measure.
    const int width = monitors.empty() ? size.cx : std::min(size.cx, monitors.front().Width());
    // The keyboard bar takes the editor's width first: at the width it had, it would keep a window
    // that narrows (a zoom back from 125 % to 100 %) at its old width.
    const bool fitKeyboard = !fullScreen_ && keyboardBar_.GetSafeHwnd() != 0;
    if (fitKeyboard)
        keyboardBar_.fitContentWidth(width);
    // The window's size for the view at the editor's size with the bars shown now.
    GtkWidget* viewWidget = view_->widget();
    // The view asks for the full editor size just while GTK computes the window's smallest size,
    // bars included. The request is then withdrawn, otherwise the user could not make the window
    // smaller than the editor.
    gtk_widget_set_size_request(viewWidget, size.cx, size.cy);
    GtkRequisition minimum;
    gtk_widget_get_preferred_size(widget(), &minimum, nullptr);
    gtk_widget_set_size_request(viewWidget, -1, -1);
    idealWindow_ = {minimum.width, minimum.height};
    if (!monitors.empty()) {
        idealWindow_.cx = std::min(idealWindow_.cx, monitors.front().Width());
        idealWindow_.cy = std::min(idealWindow_.cy, monitors.front().Height());
    }
    // Toolbars wider than the editor make the window wider: the keyboard fills it.
    if (fitKeyboard && idealWindow_.cx != width)
        keyboardBar_.fitContentWidth(idealWindow_.cx);
    GdkGeometry hints{};
    // With checkMaxSize_ on, the user cannot pull the window larger than the editor needs.
    // Otherwise the limit is so high that it does not matter.
    hints.max_width = checkMaxSize_ ? idealWindow_.cx : G_MAXSHORT;
    hints.max_height = checkMaxSize_ ? idealWindow_.cy : G_MAXSHORT;
    // The new limit is set before the resize, as GTK keeps a resize within the window's hints.
    gtk_window_set_geometry_hints(GTK_WINDOW(widget()), nullptr, &hints, GDK_HINT_MAX_SIZE);
    if (!fullScreen_)
        gtk_window_resize(GTK_WINDOW(widget()), idealWindow_.cx, idealWindow_.cy);
}

void CMainFrame::onResize()
{
    keyboardBar_.ApplySettings(keyboardSettings_);
    keyboardBar_.SetNotifyWnd(this);
    // Registering the same text gives the same message number everywhere, so what the keyboard bar
    // sends arrives in WindowProc and goes to onMidiKbd.
    keyboardBar_.SetNotifyMessage(RegisterWindowMessage("MidiKbd"));
    UpdateTempoDisplay();
    FitToEditor();
    // The command can come again. Full screen, the stored position and the donation offer belong
    // to the first time alone, so that a later fit does not move a window the user has placed.
    if (firstFit_) {
        firstFit_ = false;
        if (fullScreen_)
            gtk_window_fullscreen(GTK_WINDOW(widget()));
        else
            placeFromProfile();
        offerDonation();
    }
    checkMaxSize_ = app_.settings().getInt(kFrameSettings, "CheckMaxSize", 1) != 0;
    RecalcLayout();
}

void CMainFrame::placeFromProfile()
{
    uint8_t bytes[64];
    const std::size_t count =
        app_.settings().getBinary(kLoadSection, statePrefix_ + "MainPos", bytes, sizeof bytes);
    // A record that cannot be read leaves the window where the window manager put it.
    const auto record = ReadPlacement(bytes, count);
    if (!record)
        return;
    const CRect stored(record->normal[0], record->normal[1], record->normal[2], record->normal[3]);
    // The stored place may lie on a monitor that has gone since, so it is checked against the
    // monitors of now. Left and top alone are used: the size comes from FitToEditor.
    const CRect placed = PlaceOnMonitors(stored, monitorRects(), {100, 100});
    gtk_window_move(GTK_WINDOW(widget()), placed.left, placed.top);
}

// Compares the version in the resources with the last one the offer was made for. With "1.5" there
// and nothing stored, 1.5 is above the default 1, so the command is posted and "1.5" stored; at
// the next start 1.5 is not above 1.5.
void CMainFrame::offerDonation()
{
    const std::string profile = app_.profileName();
    // The mark is kept in one fixed profile, so the offer is not repeated for each profile. The
    // former profile has to be set again before returning, as the settings that follow belong to
    // it.
    app_.setProfileName("LumoHost");
    const std::string versionText = loadString(kDonateVersionString);
    char* end = nullptr;
    double version = std::strtod(versionText.c_str(), &end);
    // strtod() leaves end at the start when it found no number; this tells an unreadable text from
    // a real 0.
    if (end == versionText.c_str())
        version = 999;
    const std::string shownText = app_.settings().getString(kFrameSettings, "DonateShown", "");
    double shown = std::strtod(shownText.c_str(), &end);
    if (end == shownText.c_str())
        shown = 1;
    if (version > shown) {
        app_.settings().writeString(kFrameSettings, "DonateShown", versionText);
        PostMessage(WM_COMMAND, kDonateCommand, 0);
    }
    app_.setProfileName(profile);
}

void CMainFrame::SaveWindowState()
{
    if (GetSafeHwnd() == 0)
        return;
    // The bars are saved before the test below, so their state is kept even when the window was
    // not realized and has no position yet.
    keyboardBar_.SaveState(statePrefix_ + "Settings");
    SaveBarState(statePrefix_ + "Settings");
    if (widget() == nullptr || !gtk_widget_get_realized(widget()))
        return;
    WindowPlacementRecord record;
    int x = 0, y = 0, width = 0, height = 0;
    gtk_window_get_position(GTK_WINDOW(widget()), &x, &y);
    gtk_window_get_size(GTK_WINDOW(widget()), &width, &height);
    record.showCommand = IsWindowVisible() ? SW_SHOWNORMAL : SW_HIDE;
    record.normal[0] = x;
    record.normal[1] = y;
    // The record holds edges: x 100 with width 800 gives right 900. placeFromProfile reads it back
    // under the same prefix.
    record.normal[2] = x + width;
    record.normal[3] = y + height;
    app_.settings().writeBinary(kLoadSection, statePrefix_ + "MainPos",
                                reinterpret_cast<const uint8_t*>(&record), sizeof record);
}

void CMainFrame::UpdateTempoDisplay()
{
    if (tempoField_.GetSafeHwnd() == 0)
        return;
    // Without an engine the display falls back to 120, the default that the application also uses
    // for "BPM".
    const double bpm = app_.engine() != nullptr ? app_.engine()->GetTempo() : 120.0;
    tempoField_.SetText(TempoFieldText(app_.IsRunning(), bpm));
}

void CMainFrame::UpdateTitle()
{
    SetWindowText(TitleOf(plugIF_));
    // The tray icon shows the window's title, so it changes along with it.
    trayIcon_.Modify(GetWindowText());
}

void CMainFrame::RefreshPlugInDisplay()
{
    if (view_ != nullptr)
        view_->Invalidate(FALSE);
    UpdateTitle();
}

void CMainFrame::ResizeToEditor(int width, int height)
{
    if (editorView_ != nullptr)
        editorView_->ResizeToEditor(width, height);
}

// Goes to whichever of the two views was made; before createClient has run, to neither.
void CMainFrame::PostUpdateDisplay()
{
    if (editorView_ != nullptr)
        editorView_->PostUpdateDisplay();
    else if (parmView_ != nullptr)
        parmView_->PostUpdateDisplay();
}

// The parameter view alone is told: an editor of the plug-in's own is not this window's to draw.
void CMainFrame::ParameterChanged(int index)
{
    if (parmView_ != nullptr)
        parmView_->ParameterChanged(index);
}

// Shows a menu that the plug-in filled, at a point given in the editor's coordinates. The result
// says whether a menu could be shown, not whether something was chosen.
bool CMainFrame::PopupMenu(CVstContextMenu* menu, int x, int y)
{
    if (menu == nullptr || editorView_ == nullptr)
        return false;
    std::unique_ptr<CMenu> popup = BuildPlugInMenu(*menu);
    const CPoint where = editorView_->EditorToScreen(CPoint(x, y));
    const auto chosen = static_cast<UINT>(
        popup->TrackPopupMenu(TPM_LEFTALIGN | TPM_RETURNCMD | TPM_NOANIMATION, where.x, where.y, this));
    // The editor's window let go of the mouse when the menu took it.
    if (CWnd::GetCapture() != nullptr)
        CWnd::ReleaseCapture();
    // TPM_RETURNCMD makes the call return the chosen identifier instead of sending a command. A
    // dismissed menu gives 0, which is outside the range, so nothing is run. The first identifier
    // stands for item 0.
    if (chosen >= kFirstPlugInMenuCommand && chosen <= kLastPlugInMenuCommand)
        menu->ExecuteItem(static_cast<int>(chosen - kFirstPlugInMenuCommand));
    return true;
}

void CMainFrame::onIdleTick()
{
    const unsigned now = tickCount();
    // The plug-in gets the milliseconds since the last idle call, measured and not assumed, since
    // timer ticks can come late.
    if (plugIF_ != nullptr)
        plugIF_->Idle(static_cast<int>(now - lastIdleTick_));
    lastIdleTick_ = now;
    if (app_.engine() != nullptr) {
        const double peak = app_.engine()->TakeOutputPeak();
        // This tick and the slower level tick both take the engine's peak. The one taken here is
        // offered to levelHold_, so that the level text takes it into account too.
        levelHold_->Offer(peak);
        if (levelMeter_)
            statusBar_.SetLevel(static_cast<float>(peak));
        reportFailedRecording(app_.engine()->Recorder());
    }
    timeField_.SetText(app_.engine() != nullptr ? PlayerTimeText(app_.engine()->Player()) : "- / -");
}

void CMainFrame::reportFailedRecording(CRecorder& recorder)
{
    const int error = recorder.WriteErrno();
    // Asked on each idle tick, so an error of a recorder that is not writing is passed over
    // instead of being reported over and over.
    if (error == 0 || !recorder.IsWriting())
        return;
    // Stopping finishes the file with what was written before the failure.
    recorder.Stop();
    SetMessageText("Recording stopped: " + recorder.FileName() + ": " + std::strerror(error));
}

void CMainFrame::onLevelTick()
{
    const double peak = app_.engine() != nullptr ? app_.engine()->TakeOutputPeak() : 0.0;
    statusBar_.SetLevelText(levelHold_->Tick(peak));
    // With the meter switched off the bar is set to zero here, otherwise it would stay at the last
    // level it showed.
    if (!levelMeter_)
        statusBar_.SetLevel(0.0f);
}

void CMainFrame::OnTimer(UINT_PTR id)
{
    switch (id) {
    case kIdleTimer:
        onIdleTick();
        break;
    case kPercentTimer: {
        char text[32];
        // The number is padded to four characters, " 7.5%" and "12.5%", so the text does not
        // change its length below 100.
        std::snprintf(text, sizeof text, "%4.1f%%", app_.GetCpuLoad());
        statusBar_.SetPaneText(1, text);
        break;
    }
    case kLevelTimer:
        onLevelTick();
        break;
    case kMidiReopenTimer:
        onMidiReopenTick();
        break;
    case kReopenTimer:
        // Timers repeat, so this one is stopped before the command runs: it is meant to fire once,
        // and reopening a device can take longer than one period.
        KillTimer(id);
        SendMessage(WM_COMMAND, kReopenWaveCommand, 0);
        break;
    case kTrayTimer:
        // Without a tray the window stays minimised as usual.
        KillTimer(id);
        // Runs half a second after OnSize added the icon, which gives a tray time to take it in.
        // The window is hidden only if the icon can bring it back.
        if (trayIcon_.IsEmbedded())
            PostMessage(kHideMessage, 0, 0);
        else
            trayIcon_.Delete();
        break;
    default:
        break;
    }
}

// True when the plug-in answers 1, meaning it used the key; PreTranslateMessage then takes the
// message out of normal handling.
bool CMainFrame::PlugInKeyDown(UINT virtualKey)
{
    if (plugIF_ == nullptr)
        return false;
    VstKeyCode key = MakeVstKeyCode(virtualKey, CurrentVstModifiers());
    return plugIF_->EditKeyDown(key) == 1;
}

bool CMainFrame::PlugInKeyUp(UINT virtualKey)
{
    if (plugIF_ == nullptr)
        return false;
    VstKeyCode key = MakeVstKeyCode(virtualKey, CurrentVstModifiers());
    return plugIF_->EditKeyUp(key) == 1;
}

bool CMainFrame::PreTranslateMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    const bool down = message == WM_KEYDOWN || message == WM_SYSKEYDOWN;
    if (!down && message != WM_KEYUP && message != WM_SYSKEYUP)
        return false;
    CWnd* focus = GetFocus();
    CMidiKeyWnd* keyboard = keyboardBar_.keyboard();
    // Keys that play notes go to the on-screen keyboard wherever the focus is. When the keyboard
    // has the focus itself, the message reaches it anyway and must not be posted to it again. Bits
    // 16 to 23 of lParam hold the scan code: 0x001E0001 gives 0x1E.
    if (app_.captureKeyboard() && keyboard != nullptr && keyboard->GetSafeHwnd() != 0 && focus != keyboard &&
        IsCapturedScanCode(static_cast<unsigned>((lParam >> 16) & 0xFF))) {
        keyboard->PostMessage(message, wParam, lParam);
        return true;
    }
    // Walks up from the focused window, so a child window inside the editor's view counts as the
    // editor. A key used elsewhere, as in the tempo field, is left alone.
    for (CWnd* window = focus; window != nullptr && editorView_ != nullptr; window = window->GetParent())
        if (window == editorView_)
            return down ? PlugInKeyDown(static_cast<UINT>(wParam)) : PlugInKeyUp(static_cast<UINT>(wParam));
    return false;
}

// Keys that arrive at the frame itself are offered to the plug-in too; here its answer is not
// used.
void CMainFrame::OnKeyDown(UINT key, UINT, UINT)
{
    PlugInKeyDown(key);
}

void CMainFrame::OnKeyUp(UINT key, UINT, UINT)
{
    PlugInKeyUp(key);
}

void CMainFrame::OnSysKeyDown(UINT key, UINT, UINT)
{
    PlugInKeyDown(key);
}

void CMainFrame::OnSysKeyUp(UINT key, UINT, UINT)
{
    PlugInKeyUp(key);
}

// Takes the menu off the window but keeps menu_, from which OnContextMenu makes its popup and
// which showMenuBar puts back.
void CMainFrame::hideMenuBar()
{
    if (GetMenu() != nullptr)
        SetMenu(nullptr);
    app_.settings().writeInt(kFrameSettings, statePrefix_ + "MenuBar", 0);
    menuBarShown_ = false;
    FitToEditor();
}

void CMainFrame::showMenuBar()
{
    if (fullScreen_)
        return;
    SetMenu(menu_.get());
    app_.settings().writeInt(kFrameSettings, statePrefix_ + "MenuBar", 1);
    menuBarShown_ = true;
    FitToEditor();
}

void CMainFrame::OnContextMenu(CWnd*, CPoint screenPoint)
{
    if (menuBarShown_ || menu_ == nullptr)
        return;
    // With the menu bar hidden, the right mouse button offers the same commands. The popup is a
    // copy, so menu_ stays whole for the menu bar.
    std::unique_ptr<CMenu> popup = menu_->copy();
    popup->TrackPopupMenu(TPM_LEFTALIGN | TPM_NOANIMATION, screenPoint.x, screenPoint.y, this);
}

void CMainFrame::OnInitMenuPopup(CMenu* popup, UINT, BOOL)
{
    // The program menu is recognised by the naming command in it: GetMenuState returns -1 for a
    // popup without that command. It is filled at each opening, so it follows the plug-in's
    // current programs.
    if (popup == nullptr || plugIF_ == nullptr ||
        popup->GetMenuState(kNameProgramCommand, MF_BYCOMMAND) == UINT(-1))
        return;
    BuildProgramMenu(*popup, plugIF_);
}

// Code 0 carries a short MIDI message to be played, code 1 one that is just shown on the keyboard.
// With the codes for named ports, value is the input's index, or 0 for the single output, which
// the reopening methods know as port -1.
void CMainFrame::onMidiKbd(WPARAM code, LPARAM value)
{
    if (code == 0) {
        CMidiMessage message(static_cast<uint32_t>(value));
        message.SetFlag(0x40000, false);
        app_.QueueMidiMessage(message);
    } else if (code == 1) {
        keyboardBar_.ShowMidiMessage(static_cast<DWORD>(value));
    } else if (code == kMidiInputArrived && value >= 0 && value < CLumohostApp::kMidiInputs) {
        reopenMidiPort(static_cast<int>(value));
    } else if (code == kMidiOutputArrived && value == 0) {
        reopenMidiPort(-1);
    } else if (code == kMidiInputRemoved && value >= 0 && value < CLumohostApp::kMidiInputs) {
        // A port that went away is also dropped from the waiting ones, so the timer stops trying
        // it.
        midiReopens_.erase(static_cast<int>(value));
        // No note-off can come from a port that went: its held notes end now.
        app_.ReleaseHeldMidiNotes(static_cast<int>(value));
    } else if (code == kMidiOutputRemoved && value == 0) {
        midiReopens_.erase(-1);
    } else if (code == kOtherMidiPortArrived) {
        // A port chosen while it was away has never been seen: any new port may be it.
        for (int port = -1; port < CLumohostApp::kMidiInputs; ++port)
            if (app_.MidiPortAway(port))
                reopenMidiPort(port);
    }
}

// A port is announced as soon as it exists, which may be before its program lets anyone connect
// to it (a JACK client registers its ports before it activates): one that does not open yet is
// tried again for a few seconds.
void CMainFrame::reopenMidiPort(int port)
{
    if (app_.ReopenMidiPort(port)) {
        midiReopens_.erase(port);
        return;
    }
    midiReopens_.insert(port);
    // The counter is shared: a port that joins gives the ones already waiting ten tries more.
    // Setting a timer that runs replaces it, so there is one tick for all of them.
    midiReopenTries_ = kMidiReopenTries;
    SetTimer(kMidiReopenTimer, kMidiReopenMilliseconds);
}

void CMainFrame::onMidiReopenTick()
{
    // erase() returns the element after the erased one, so the loop steps on in its body and not
    // in its head. Ports that still do not open stay in the set.
    for (auto port = midiReopens_.begin(); port != midiReopens_.end();)
        port = app_.ReopenMidiPort(*port) ? midiReopens_.erase(port) : std::next(port);
    // The counter goes from 10 to 0 in ten ticks. The ports left are then forgotten until a new
    // arrival is announced.
    if (midiReopens_.empty() || --midiReopenTries_ <= 0) {
        midiReopens_.clear();
        KillTimer(kMidiReopenTimer);
    }
}

LRESULT CMainFrame::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // Registered messages get their numbers at run time, so they cannot be case labels and are
    // compared one by one. The numbers are fetched once and kept.
    static const UINT midiKbd = RegisterWindowMessage("MidiKbd");
    static const UINT exceptionReport = RegisterWindowMessage("CSEHandler");
    if (message == midiKbd) {
        onMidiKbd(wParam, lParam);
        return 0;
    }
    if (message == exceptionReport) {
        reportException(reinterpret_cast<const CSEHException*>(lParam));
        return 0;
    }
    if (message == kTrayMessage) {
        if (wParam == kTrayIconId)
            onTrayMouse(lParam);
        return 0;
    }
    if (message == kHideMessage) {
        ShowWindow(SW_HIDE);
        return 0;
    }
    if (message == WM_POWERBROADCAST) {
        onPowerBroadcast(static_cast<UINT>(wParam));
        return TRUE;
    }
    return CFrameWnd::WindowProc(message, wParam, lParam);
}

void CMainFrame::reportException(const CSEHException* fault)
{
    // Without a fault record the user still gets this bare word, and the program closes all the
    // same.
    std::string text = "Exception";
    if (fault != nullptr) {
        text = CSEHException::FormatDescription("Exception", fault->record, fault->context, true);
        if (!fault->stackText.empty())
            text += "\nStack Trace:\n" + fault->stackText;
    }
    AfxMessageBox(text, MB_OK | MB_ICONERROR);
    OnClose();
}

// The window does not destroy itself here: ending the session is left to the application. The
// status text is set first, so the user sees why the window stays for a moment.
void CMainFrame::OnClose()
{
    CWaitCursor wait;
    SetMessageText(loadString(kStoppingString));
    app_.EndSession();
}

void CMainFrame::OnSize(UINT type, int cx, int cy)
{
    CFrameWnd::OnSize(type, cx, cy);
    if (!minimizeToTray_)
        return;
    if (type == SIZE_MINIMIZED) {
        // The window is not hidden yet. The timer finds out later whether a tray took the icon; if
        // the icon cannot be added, the window stays minimised.
        if (trayIcon_.Add(this, kTrayIconId, kTrayMessage, loadResourceBitmap("128"), GetWindowText()))
            SetTimer(kTrayTimer, 500);
        return;
    }
    // Any other size means that the window is back. The timer must go too, otherwise a window
    // restored within the half second would be hidden after all.
    KillTimer(kTrayTimer);
    trayIcon_.Delete();
}

void CMainFrame::onTrayMouse(LPARAM mouse)
{
    switch (mouse) {
    case WM_LBUTTONDOWN:
        trayDoubleClick_ = false;
        break;
    case WM_LBUTTONDBLCLK:
        trayDoubleClick_ = true;
        break;
    case WM_LBUTTONUP:
        // A double click arrives as down, up, double click, up. The flag set by the third makes
        // the last one restore the window; the release of a single click finds it false and does
        // nothing.
        if (trayDoubleClick_)
            PostMessage(WM_COMMAND, kRestoreCommand, 0);
        trayDoubleClick_ = false;
        break;
    case WM_RBUTTONDOWN: {
        if (GetMenu() == nullptr || menu_ == nullptr)
            break;
        CMenu popup;
        popup.CreatePopupMenu();
        popup.AppendMenu(MF_STRING, kRestoreCommand, "Restore");
        popup.AppendMenu(MF_SEPARATOR);
        // The popup gets copies of its own, because this copy of the main menu goes away at the
        // end of the block.
        std::unique_ptr<CMenu> main = menu_->copy();
        for (int i = 0; i < main->GetMenuItemCount(); ++i) {
            std::string text;
            main->GetMenuString(static_cast<UINT>(i), text, MF_BYPOSITION);
            if (CMenu* sub = main->GetSubMenu(i))
                popup.AppendMenu(MF_POPUP, sub->copy(), text);
            else
                popup.AppendMenu(MF_STRING, main->GetMenuItemID(i), text);
        }
        // The usual pair around a tray menu: the window is brought forward before and an empty
        // message posted after, so that a click elsewhere closes the menu.
        gtk_window_present(GTK_WINDOW(widget()));
        CPoint pointer;
        GdkDisplay* display = gdk_display_get_default();
        // The tray message tells just the mouse event, so the place for the menu is asked from the
        // pointer itself.
        gdk_device_get_position(gdk_seat_get_pointer(gdk_display_get_default_seat(display)), nullptr,
                                &pointer.x, &pointer.y);
        popup.TrackPopupMenu(TPM_LEFTALIGN | TPM_NOANIMATION, pointer.x, pointer.y, this);
        PostMessage(WM_NULL, 0, 0);
        break;
    }
    default:
        break;
    }
}

// The engine stops while the system sleeps and starts again after it woke when it ran before.
void CMainFrame::onPowerBroadcast(UINT event)
{
    if (event == PBT_APMSUSPEND) {
        engineRanBeforeSleep_ = app_.IsRunning();
        if (engineRanBeforeSleep_)
            app_.StopEngine();
    } else if ((event == PBT_APMRESUMECRITICAL || event == PBT_APMRESUMESUSPEND ||
                event == PBT_APMRESUMEAUTOMATIC) &&
               engineRanBeforeSleep_) {
        // Several resume events can follow one sleep. The flag is cleared at the first, so the
        // engine is started once.
        engineRanBeforeSleep_ = false;
        app_.StartEngine();
    }
    // The tempo field says whether the engine runs, as after the Run command.
    UpdateTempoDisplay();
}

void CMainFrame::OnDestroy()
{
    // The notifier goes first, so that no sleep or wake-up is sent to a window being destroyed.
    // The plug-in then loses its window before the window is gone.
    sleepNotifier_.reset();
    if (plugIF_ != nullptr) {
        plugIF_->SetWindows(nullptr);
        plugIF_->StopProcess();
    }
    CFrameWnd::OnDestroy();
}

// Commands.

bool CMainFrame::flipSetting(const char* name, int defaultValue)
{
    // Zero turns into on, any other number into off. With nothing stored and a default of 1 the
    // first call gives off and writes 0. Returns the new state, which the caller puts in its
    // member.
    const bool on = app_.settings().getInt(kFrameSettings, name, defaultValue) == 0;
    app_.settings().writeInt(kFrameSettings, name, on ? 1 : 0);
    return on;
}

FrameCommandInputs CMainFrame::commandInputs() const
{
    FrameCommandInputs in;
    in.plugIn = plugIF_ != nullptr;
    in.programs = plugIF_ != nullptr ? plugIF_->GetNumPrograms() : 0;
    in.parameters = plugIF_ != nullptr ? plugIF_->GetNumParams() : 0;
    in.levelMeter = levelMeter_;
    in.minimizeToTray = minimizeToTray_;
    in.checkMaxSize = checkMaxSize_;
    in.menuBarShown = menuBarShown_;
    // The handles are tested first, since the state of a command can be asked before the bars have
    // been created.
    in.recorderBarVisible = recorderBar_.GetSafeHwnd() != 0 && recorderBar_.IsWindowVisible();
    in.keyboardBarVisible = keyboardBar_.GetSafeHwnd() != 0 && keyboardBar_.IsWindowVisible();
    in.softClip = app_.engine() != nullptr && app_.engine()->GetSoftClip();
    if (app_.engine() != nullptr)
        FillRecorderCommandInputs(*app_.engine(), in);
    return in;
}

void CMainFrame::registerCommands()
{
    const auto showState = [this](CCmdUI* ui) {
        // A command that the rules do not know gives no state, and its menu entry is left as it
        // is.
        if (const auto state = FrameCommandStateOf(ui->m_nID, commandInputs())) {
            ui->Enable(state->enabled);
            ui->SetCheck(state->checked);
        }
    };
    for (UINT id : {kSelectProgramCommand, kNextProgramCommand, kPreviousProgramCommand, kLoadProgramCommand,
                    kSaveProgramCommand, kMidiToParameterCommand, kParameterToMidiCommand, kLevelMeterCommand,
                    kMinimizeToTrayCommand, kCheckMaxSizeCommand, kMenuBarCommand, kRecorderBarCommand,
                    kKeyboardBarCommand, kSoftClipCommand})
        onUpdate(id, showState);
    for (UINT id : CRecorderCommands::Ids()) {
        // id is captured by value, as the loop variable is gone when the command runs. The dialogs
        // and the command object live for one command.
        onCommand(id, [this, id] {
            if (app_.engine() == nullptr)
                return;
            CRecorderDialogs dialogs(this);
            CRecorderCommands(*app_.engine(), app_.settings(), dialogs).Execute(id);
        });
        onUpdate(id, showState);
    }
    onCommand(kResizeCommand, [this] { onResize(); });
    onCommand(kCheckSizeCommand, [this] { FitToEditor(); });
    onCommand(kMenuBarCommand, [this] {
        if (menuBarShown_)
            hideMenuBar();
        else
            showMenuBar();
        RecalcLayout();
    });
    // A bar shown or hidden: the frame keeps the editor's size.
    const std::pair<UINT, CControlBar*> bars[] = {{kToolBarId, &toolBar_},
                                                  {kStatusBarId, &statusBar_},
                                                  {kRecorderBarCommand, &recorderBar_},
                                                  {kKeyboardBarCommand, &keyboardBar_}};
    for (const auto& [id, bar] : bars) {
        // A structured binding cannot be captured by its name in C++17, hence bar = bar. The
        // pointer is to a member of the frame, so it lasts as long as the handler.
        onCommand(id, [this, bar = bar] {
            ShowControlBar(bar, !bar->IsWindowVisible());
            FitToEditor();
        });
    }
    // These two are asked directly, as commandInputs has no field for them.
    for (UINT id : {kToolBarId, kStatusBarId})
        onUpdate(id, [this](CCmdUI* ui) {
            CControlBar* bar = GetControlBar(ui->m_nID);
            ui->SetCheck(bar != nullptr && bar->IsWindowVisible() ? 1 : 0);
        });
    onCommand(kLevelMeterCommand, [this] { levelMeter_ = flipSetting("LevelMeter", 1); });
    onCommand(kMinimizeToTrayCommand, [this] { minimizeToTray_ = flipSetting("MinSysTray", 0); });
    onCommand(kCheckMaxSizeCommand, [this] {
        checkMaxSize_ = flipSetting("CheckMaxSize", 1);
        // Fitted at once, since FitToEditor is what sets or lifts the size limit.
        FitToEditor();
    });
    onCommand(kSoftClipCommand, [this] {
        if (app_.engine() == nullptr)
            return;
        const bool on = !app_.engine()->GetSoftClip();
        app_.engine()->SetSoftClip(on);
        app_.settings().writeInt(kFrameSettings, "SoftClip", on ? 1 : 0);
    });
    onCommand(kConfigureKeyboardBarCommand, [this] { configureKeyboardBar(); });
    // Serves a window hidden in the tray as well as one that is just minimised: it is shown,
    // restored and brought to the front.
    onCommand(kRestoreCommand, [this] {
        ShowWindow(SW_SHOWNORMAL);
        ShowWindow(SW_RESTORE);
        gtk_window_present(GTK_WINDOW(widget()));
    });
    registerPlugInCommands();
    registerMidiCommands();
}

// The number is passed on unchecked, so callers must keep it within the plug-in's programs.
void CMainFrame::selectProgram(int program)
{
    if (plugIF_ == nullptr)
        return;
    plugIF_->SetProgram(program);
    RefreshPlugInDisplay();
}

void CMainFrame::registerPlugInCommands()
{
    // The program is the distance from the first command, so the first command is program 0 and
    // the last one program 999.
    onCommandRange(kFirstProgramCommand, kFirstProgramCommand + kLastProgram,
                   [this](UINT id) { selectProgram(static_cast<int>(id - kFirstProgramCommand)); });
    onUpdateRange(kFirstProgramCommand, kFirstProgramCommand + kLastProgram, [this](CCmdUI* ui) {
        ui->SetCheck(plugIF_ != nullptr &&
                     static_cast<int>(ui->m_nID - kFirstProgramCommand) == plugIF_->GetProgram());
    });
    onCommand(kNextProgramCommand, [this] {
        // With one program or none there is nowhere to step, so the command does nothing.
        if (plugIF_ != nullptr && plugIF_->GetNumPrograms() > 1)
            selectProgram(NextProgram(plugIF_->GetProgram(), plugIF_->GetNumPrograms()));
    });
    onCommand(kPreviousProgramCommand, [this] {
        if (plugIF_ != nullptr && plugIF_->GetNumPrograms() > 1)
            selectProgram(PreviousProgram(plugIF_->GetProgram(), plugIF_->GetNumPrograms()));
    });
    onCommand(kSelectProgramCommand, [this] {
        if (plugIF_ == nullptr || plugIF_->GetNumPrograms() <= 1)
            return;
        CMenu popup;
        popup.CreatePopupMenu();
        BuildProgramMenu(popup, plugIF_);
        CPoint where(40, 40);
        ClientToScreen(&where);
        popup.TrackPopupMenu(TPM_LEFTALIGN | TPM_NOANIMATION, where.x, where.y, this);
    });
    onCommand(kNameProgramCommand, [this] { nameProgram(); });
    onCommand(kLoadBankCommand, [this] { loadBank(); });
    onCommand(kSaveBankCommand, [this] {
        if (plugIF_ == nullptr)
            return;
        // A bank that has no file yet is saved through the dialog instead.
        if (plugIF_->GetBankFileName().empty()) {
            saveBankAs();
            return;
        }
        if (plugIF_->SaveBank(plugIF_->GetBankFileName().c_str(),
                              app_.settings().getInt(kFrameSettings, "BankSaveVersion", 2)))
            RefreshPlugInDisplay();
    });
    onCommand(kSaveBankAsCommand, [this] { saveBankAs(); });
    onCommand(kLoadProgramCommand, [this] { loadProgram(); });
    onCommand(kSaveProgramCommand, [this] { saveProgram(); });
}

std::string CMainFrame::fileExtension(bool bank) const
{
    // Every VST 3 plug-in keeps its programs in preset files.
    if (plugIF_ != nullptr && plugIF_->GetKind() == kVst3Kind)
        return "vstpreset";
    return bank ? "fxb" : "fxp";
}

std::string CMainFrame::fileFilter(UINT stringId) const
{
    std::string filter = loadString(stringId);
    // Asking with true is enough, as a VST 3 plug-in has the same extension for banks and
    // programs. The preset filter goes in front, which makes it the first one offered.
    if (fileExtension(true) == "vstpreset")
        filter = loadString(kPresetFilterString) + filter;
    return filter;
}

// No value means that the user cancelled, and the callers then do nothing. Saving asks before it
// overwrites a file; opening has no such question. OFN_NOCHANGEDIR keeps the program's working
// directory as it was.
std::optional<std::string> CMainFrame::chooseFile(bool open, bool bank, const std::string& initial) const
{
    const DWORD flags = open ? (OFN_NOCHANGEDIR | OFN_ENABLESIZING)
                             : (OFN_NOCHANGEDIR | OFN_ENABLESIZING | OFN_OVERWRITEPROMPT | OFN_CREATEPROMPT |
                                OFN_NOREADONLYRETURN);
    CFileDialog dialog(open ? TRUE : FALSE, fileExtension(bank).c_str(), initial.c_str(), flags,
                       fileFilter(bank ? kBankFilterString : kProgramFilterString).c_str());
    if (dialog.DoModal() != IDOK)
        return std::nullopt;
    return dialog.GetPathName();
}

void CMainFrame::loadBank()
{
    if (plugIF_ == nullptr)
        return;
    // The display is refreshed only when a file was chosen and the plug-in took it, since the
    // programs and their names may then be new.
    if (const auto path = chooseFile(true, true, plugIF_->GetBankFileName());
        path && plugIF_->LoadBank(path->c_str()))
        RefreshPlugInDisplay();
}

void CMainFrame::saveBankAs()
{
    if (plugIF_ == nullptr)
        return;
    if (const auto path = chooseFile(false, true, plugIF_->GetBankFileName());
        path &&
        plugIF_->SaveBank(path->c_str(), app_.settings().getInt(kFrameSettings, "BankSaveVersion", 2)))
        RefreshPlugInDisplay();
}

void CMainFrame::loadProgram()
{
    if (plugIF_ == nullptr)
        return;
    // The dialog starts from the bank's file name, as programs have no remembered file of their
    // own here.
    if (const auto path = chooseFile(true, false, plugIF_->GetBankFileName());
        path && plugIF_->LoadProgram(path->c_str()))
        RefreshPlugInDisplay();
}

void CMainFrame::saveProgram()
{
    if (plugIF_ == nullptr)
        return;
    char program[256] = {};
    plugIF_->GetProgramName(program);
    // The suggested file name is made from the names of plug-in and program, with the extension
    // for programs.
    const std::string name = DefaultProgramFileName(GetPlugInName(plugIF_), program, fileExtension(false));
    if (const auto path = chooseFile(false, false, name))
        plugIF_->SaveProgram(path->c_str(), 1);
}

void CMainFrame::nameProgram()
{
    if (plugIF_ == nullptr)
        return;
    char current[256] = {};
    plugIF_->GetProgramName(current);
    CProgNameDlg dialog(this);
    // The dialog gets 64 characters of the name at most; a longer one is cut.
    dialog.name = std::string(current).substr(0, 64);
    if (dialog.DoModal() != IDOK)
        return;
    const std::string stored = StoredProgramName(dialog.name);
    if (plugIF_->GetPlugIn() != nullptr)
        plugIF_->GetPlugIn()->SetProgramName(stored.c_str());
    // The program's name is part of the title, so the title is made again.
    UpdateTitle();
}

void CMainFrame::configureKeyboardBar()
{
    // The three pages edit one shared copy. Cancelling drops it, and the keyboard bar and the
    // settings keep what they had.
    SKbdSettings edited = keyboardSettings_;
    CPropertySheet sheet(loadString(kKeyboardCaptionString), this);
    CKbdConfigPage config(&edited);
    CKbdWheelPage wheels(&edited);
    CKbdColorPage colors(&edited);
    sheet.AddPage(&config);
    sheet.AddPage(&wheels);
    sheet.AddPage(&colors);
    if (sheet.DoModal() != IDOK)
        return;
    keyboardSettings_ = edited;
    keyboardBar_.ApplySettings(keyboardSettings_);
    app_.settings().writeBinary(kFrameSettings, "Kbdbar",
                                reinterpret_cast<const uint8_t*>(&keyboardSettings_),
                                sizeof keyboardSettings_);
}
