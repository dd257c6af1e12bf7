// The two client views of the main window: the plug-in's own editor embedded in a scrolled area,
// and the generic parameter view (a list of the parameters and a slider for the selected one) for
// a plug-in without an editor.
#pragma once

#include "host/ui/Controls.h"

class CMainFrame;
class CPlugIF;

// The plug-in's editor: it opens as a child of an X window the size of the editor inside a
// scrolled area, so a window smaller than the editor scrolls it.
class CEffectGuiView : public CWnd
{
public:
    explicit CEffectGuiView(CPlugIF* plugIF);
    ~CEffectGuiView() override;

    // The view as the frame's client with the editor's first size.
    BOOL CreateView(CWnd* frame, CSize editorSize);
    void SetFrame(CMainFrame* frame) { frame_ = frame; }
    // The X window the editor opens in; made when asked.
    unsigned long EditorParentId();
    // The area the editor takes (the scrolled extent).
    void SetEditorSize(CSize size);
    CSize EditorSize() const { return editorSize_; }
    // A point of the editor's window on the screen.
    CPoint EditorToScreen(CPoint point) const;

    // The plug-in asked for a new editor size.
    void ResizeToEditor(int width, int height);
    // One repaint and caption update however many requests arrive before the next loop pass.
    void PostUpdateDisplay();

protected:
    void OnDestroy() override;

private:
    void onUpdateDisplay();

    CPlugIF* plugIF_;
    CMainFrame* frame_ = nullptr;
    GtkWidget* layout_ = nullptr;
    CSize editorSize_;
    bool updatePending_ = false;
    bool editorOpen_ = false;
    friend class CMainFrame;
};

// The generic editor: "NN: name" lines and a vertical slider whose top is the value 1.
class CEffectParmView : public CWnd
{
public:
    static constexpr int kList = 1000;
    static constexpr int kSlider = 1002;
    static constexpr int kValueText = 1004;
    static constexpr int kValueNumber = 1020;
    static constexpr int kSliderSteps = 65535;
    // The form's size.
    static constexpr CSize kFormSize{360, 260};

    explicit CEffectParmView(CPlugIF* plugIF);
    BOOL CreateView(CWnd* frame);
    void SetFrame(CMainFrame* frame) { frame_ = frame; }

    void RefreshAll();
    bool ParameterChanged(int index);
    void PostUpdateDisplay();
    // The slider position of a value (the top is 1) and back.
    static int SliderPosition(double value);
    static double SliderValue(int position);

protected:
    int OnCreate() override;
    void OnVScroll(UINT code, UINT position, CWnd* control) override;

private:
    void fillList();
    void showSelection();
    void writeValueText(int index);
    int selectedParameter() const;

    CPlugIF* plugIF_;
    CMainFrame* frame_ = nullptr;
    CListBox list_;
    CSliderCtrl slider_;
    CStatic text_;
    CStatic number_;
    int automation_ = 0;
    bool updatePending_ = false;
};
