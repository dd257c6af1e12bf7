// A push, toggle, rocker or trigger button: a state index (and an LED bit) shown as a frame of a
// multi-frame face bitmap, or drawn as a 3-D edge around its text.
#pragma once

#include "host/Pane/Text.h"

namespace Pane {

class Button : public Text
{
public:
    enum Mode : UINT
    {
        Kick = 0,
        Toggle = 1,
        ToggleLR = 2,
        ToggleUD = 3,
        RockerHor = 4,
        RockerVer = 5,
        Trigger = 6,
        LedFlag = 0x100,
    };
    static constexpr UINT kLedLit = 0x100;

    Button(const std::string& text, Wnd* window, const CRect& rect, int id, UINT mode);

    // The state index, or half of it for the rockers (0, 0.5, 1).
    double GetValue() const override;
    // Index = (count − 1) × v, truncated and clamped; true when it changed.
    bool SetValue(double value, int redraw) override;
    void SetButtonState(UINT state, int redraw);
    UINT GetButtonState() const { return state_; }
    void SetMode(UINT mode, int redraw);
    UINT GetMode() const { return mode_; }
    void SetStateCount(int count, int redraw);
    int GetStateCount() const { return stateCount_; }
    bool IsPressed() const { return pressed_; }
    // The face: a copy scaled to one control-sized cell per frame when scaled; false for none.
    bool SetFaceBitmap(Bitmap* bitmap, bool scaled, int redraw);
    Bitmap* GetFaceBitmap() const { return face_; }
    CSize GetFaceFrameSize() const { return frameSize_; }
    // The frame the button shows now (before the LED offset), and the LED offset.
    int CurrentFrame() const;

    void SetTransparentColor(int color, int redraw) override;
    void SetAlphaLevel(int alpha, int redraw) override;
    bool SetAttribute(const char* name, const char* value, int redraw) override;
    int OnButtonDown(int button, UINT flags, CPoint point) override;
    int OnButtonDblClk(int button, UINT flags, CPoint point) override
    {
        return OnButtonDown(button, flags, point);
    }
    int OnButtonUp(int button, UINT flags, CPoint point) override;
    void Draw(CDC* dc, CDC* memDC, const CRect& clip) override;
    const char* GetTypeName() const override { return "Button"; }
    std::string GetTypeDescription() const override;

private:
    UINT modeNumber() const { return mode_ & 0xFF; }
    UINT index() const { return state_ & 0xFF; }
    // Stores a new index (LED bit kept); true when it changed.
    bool storeIndex(UINT index);
    // Frames rows (halved when the LED frames are the second half) and the LED offset.
    void ledFrames(int& rows, int& offset) const;

    Bitmap* face_ = nullptr;
    CSize frameSize_;
    UINT mode_ = 0xFFFFFFFF;
    UINT state_ = 0;
    bool outsideRelease_ = false;
    int stateCount_ = 2;
    bool pressed_ = false;
    COLORREF highlight_;
    COLORREF shadow_;
};

class ButtonTypeReg : public ControlTypeReg
{
public:
    ButtonTypeReg() { Register("button", this); }
    Control* Create(Wnd* window, const CRect& rect, int id) const override;
};

}  // namespace Pane
