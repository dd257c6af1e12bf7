// The main window's bar widgets: the status bar with its output level meter, the text fields that
// sit in the toolbars, the tempo field with its in-place editor, and the toolbar class.
#pragma once

#include "host/app/lumohost/LevelMeter.h"
#include "host/app/lumohost/TempoText.h"
#include "host/ui/Controls.h"
#include "host/ui/Frame.h"

#include <functional>

typedef struct _GtkCssProvider GtkCssProvider;

// The status bar whose third pane is the output level meter with the dB readout over it.
class CMyStatusBar : public CStatusBar
{
public:
    static constexpr int kMeterPane = 2;

    // The bar's colours and fall steps.
    void SetMeterLook(COLORREF normal, COLORREF over, int fallSteps);
    // A linear level (1.0 = full scale).
    void SetLevel(float level);
    void SetLevelText(const std::string& text);
    const CLevelMeterState& meter() const { return meter_; }

protected:
    void DrawItem(DRAWITEMSTRUCT* item) override;
    void OnContextMenu(CWnd* window, CPoint screenPoint) override;

private:
    CLevelMeterState meter_;
    COLORREF normal_ = 0xA0FFA0;
    COLORREF over_ = 0x6060FF;
};

// A text field inside a toolbar, in the colours the desktop's theme gives the toolbar's buttons:
// their text colour, and their fill colour where the theme gives them an opaque one. Without
// themes (the "theme" switch) the field keeps the plain text colours.
class CXPToolBarStatic : public CStatic
{
public:
    ~CXPToolBarStatic() override;
    BOOL CreateControl(const std::string& text, DWORD style, const CRect& rect, CWnd* parent,
                       UINT id) override;
    void SetText(const std::string& text) { SetWindowText(text); }
    // For the fields made after it; false when the program runs without themes.
    static void SetThemed(bool themed) { themed_ = themed; }
    // Reads the toolbar's colours again (after a change of theme).
    void ApplyToolBarColours();

private:
    static inline bool themed_ = true;
    GtkCssProvider* colours_ = nullptr;
    std::string appliedColours_;  // the style sheet last loaded into colours_
    GtkWidget* themeSource_ = nullptr;
    unsigned long themeHandler_ = 0;
};

// The toolbar class of both toolbars: it hands the clicks of its tempo field to the field.
class CXPToolBar : public CToolBar
{
protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnContextMenu(CWnd* window, CPoint screenPoint) override;
};

class CClockIPEdit;

// The tempo field: a click while the engine runs opens the in-place editor; its entry sets the
// tempo when it lies in 1..280, and the field then shows the engine's tempo again.
class CClockDisp : public CXPToolBarStatic
{
public:
    struct Engine
    {
        std::function<bool()> running;
        std::function<void(double)> setTempo;
        std::function<void()> refresh;  // rewrites the field from the engine
    };
    ~CClockDisp() override;
    void SetEngine(Engine engine) { engine_ = std::move(engine); }
    void OnClicked();
    // The editor lost the focus: its entry is committed and it goes.
    void CloseEditor();
    // An entry: the tempo when it lies in 1..280; the field then shows the engine's tempo.
    void Commit(const std::string& text);
    CClockIPEdit* editor() const { return editor_; }

private:
    Engine engine_;
    CClockIPEdit* editor_ = nullptr;
};

// The in-place tempo editor over the field: the wheel steps the tempo, losing the focus commits.
class CClockIPEdit : public CEdit
{
public:
    explicit CClockIPEdit(CClockDisp* field);
    // A wheel turn (delta in 120ths of a notch).
    void Wheel(int delta, bool shift);
    void FocusLost();

private:
    CClockDisp* field_;
    CTempoWheel wheel_;
    bool closing_ = false;
};
