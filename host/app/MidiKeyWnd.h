// The on-screen keyboard: a piano keyboard with up to three wheels at its left edge. Clicks,
// drags and keys of the computer keyboard become short MIDI messages handed synchronously to a
// notification window; incoming MIDI on the keyboard's channel is mirrored on keys and wheels.
#pragma once

#include "host/ui/DC.h"
#include "host/ui/Wnd.h"

#include <cstdint>
#include <memory>
#include <string>

struct SKbdSettings;

class CMidiKeyWnd : public CWnd
{
public:
    static constexpr DWORD kOctaveIndicatorStyle = 0x4000;
    static constexpr DWORD kKeyLabelStyle = 0x8000;
    static constexpr UINT kDefaultNotifyMessage = 2993;
    static constexpr int kMaxWheels = 3;

    // Wheel kinds besides controllers 0..127.
    static constexpr uint8_t kNrpnWheel = 99;
    static constexpr uint8_t kRpnWheel = 101;
    static constexpr uint8_t kVelocityWheel = 253;
    static constexpr uint8_t kPitchBendWheel = 254;
    static constexpr uint8_t kNoWheel = 255;

    // Wheel flags.
    enum : DWORD
    {
        WheelLabel = 0x01,
        WheelButtons = 0x02,
        WheelButtonsAbove = 0x04,
        WheelButtonsApart = 0x08,
        WheelButtonsSideBySide = 0x10,
        WheelSunken = 0x20,
        WheelUpward = 0x40,
        WheelReturnMask = 0x180,
        WheelReturnCentre = 0x80,
        WheelReturnMaximum = 0x100,
        WheelReturnMinimum = 0x180,
        WheelGreyLabel = 0x08000000,
    };

    CMidiKeyWnd();
    ~CMidiKeyWnd() override;

    // The class "MidiKeyb" with its cursor, the wheel texture and the arrow bitmaps; once per
    // process before the first keyboard.
    static void RegisterWndClass();
    static void UnregisterWndClass();

    // Hands a short message (status | data1 << 8 | data2 << 16) to the notify window and returns
    // once it was handled.
    virtual void SendMidi(UINT message, DWORD data);
    virtual BOOL Create(DWORD style, const CRect& rect, CWnd* parent, UINT id);

    void SetNotifyWnd(CWnd* window) { notifyWnd_ = window; }
    void SetNotifyMessage(UINT message) { notifyMessage_ = message; }

    void SetKeyRange(int count, int first);
    void SetVelocity(int velocity);
    void SetColors(COLORREF black, COLORREF white);
    void SetWheelBackground(COLORREF color);
    void SetChannel(int channel);
    void SetPolyphony(BOOL polyphonic, int monoMode);
    void SetSendAftertouch(BOOL on) { sendAftertouch_ = on != 0; }
    void SetSendChannelPressure(BOOL on) { sendChannelPressure_ = on != 0; }
    void SetRowBaseNote(int row, int note);
    void SetWheelCount(int count);
    // Percentage of the wheel column's height used by a wheel's working area (1..100).
    void SetWheelHeight(int percent);

    void SetWheelLayout(int wheel, DWORD flags);
    void SetWheelText(int wheel, const std::string& text);
    void SetWheelType(int wheel, int kind, int lsbController);
    void SetWheelValues(int wheel, int parameterNumber, BOOL dataEntryLsb);
    void SetWheelPosition(int wheel, int value, BOOL erase = TRUE);

    // Mirrors an incoming short message; nothing is sent.
    void ShowMidiMessage(DWORD message);
    // A key of the computer keyboard by its set-1 scan code; true for the note and control keys.
    bool HandleKey(UINT scanCode, bool down);
    void PressKey(int note, int velocity);
    void ReleaseKey(int note);

    // Applies the keyboard bar's settings record.
    void ApplySettings(const SKbdSettings& settings);

    // State the owner and the pages read back.
    int keyCount() const { return keyCount_; }
    int firstKey() const { return firstKey_; }
    int whiteCount() const { return whiteCount_; }
    int velocity() const { return velocity_; }
    int channel() const { return channel_; }
    bool polyphonic() const { return polyphonic_; }
    int monoMode() const { return monoMode_; }
    int rowBaseNote(int row) const { return rowBase_[row & 1]; }
    int wheelCount() const { return wheelCount_; }
    int wheelLimit() const { return wheelLimit_; }
    int wheelHeight() const { return wheelHeight_; }
    COLORREF blackColor() const { return black_; }
    COLORREF whiteColor() const { return white_; }
    COLORREF wheelBackground() const { return wheelBackground_; }
    int blackLength() const { return blackLength_; }
    // The held value of a note (0 when not held).
    int heldValue(int note) const { return note >= 0 && note < 128 ? keys_[note].held : 0; }

    struct WheelState
    {
        DWORD flags = 0;
        std::string label;
        uint8_t lsbController = 255;
        uint8_t kind = 255;
        uint16_t parameterNumber = 0xFFFF;
        bool dataEntryLsb = false;
        int16_t value = 0;
        CRect whole, well, labelRect, buttons[2];
    };
    const WheelState& wheel(int index) const { return wheels_[index].state; }
    // The rectangles of a key: the upper part (the whole of a black key) and the lower part of a
    // white key (empty for a black key).
    CRect keyUpperRect(int note) const { return keys_[note & 127].upper; }
    CRect keyLowerRect(int note) const { return keys_[note & 127].lower; }
    bool isWhiteKey(int note) const { return keys_[note & 127].letter != 0; }
    // The key under a client point, or -1.
    int KeyFromPoint(CPoint point) const;
    // The velocity a click at the point plays on a key.
    int VelocityFromPoint(int note, CPoint point) const;

    // Erases and paints an area as the window does (the window's drawing, also into bitmaps).
    void EraseArea(CDC* dc);
    void PaintArea(CDC* dc, const CRect& area);

protected:
    int OnCreate() override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnPaint() override;
    BOOL OnEraseBkgnd(CDC* dc) override;
    void OnTimer(UINT_PTR id) override;
    void OnMouseMove(UINT flags, CPoint point) override;
    void OnLButtonDown(UINT flags, CPoint point) override { onButtonDown(false, point); }
    void OnLButtonUp(UINT flags, CPoint point) override { onButtonUp(false, point); }
    void OnRButtonDown(UINT flags, CPoint point) override { onButtonDown(true, point); }
    void OnRButtonUp(UINT flags, CPoint point) override { onButtonUp(true, point); }
    void OnSetFocus(CWnd* oldWindow) override;
    void OnKillFocus(CWnd* newWindow) override;
    void OnContextMenu(CWnd* window, CPoint screenPoint) override;
    void applyFont() override;

public:
    bool PreTranslateMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    struct Key
    {
        CRect upper, lower, highlight, outline;
        uint8_t note = 0;
        char letter = 0;
        uint8_t held = 0;
        bool dirty = false;
    };
    struct Wheel
    {
        WheelState state;
        int pressedButton = -1;
        std::unique_ptr<CBitmap> stretched;
        CSize stretchedSize;
    };

    void layout();
    void layoutWheel(int index);
    void onButtonDown(bool right, CPoint point);
    void onButtonUp(bool right, CPoint point);
    int lastShownKey() const { return firstKey_ + keyCount_ - 1; }
    void invalidateKey(int note);
    void invalidateKeysArea();
    void invalidateBars();
    void invalidateWell(int wheel);

    void pushMono(int note);
    void handOverMono(int note);

    bool barRect(int row, CRect* rect) const;
    void dragBar(int row, int x);
    int wheelValueFromPoint(int wheel, CPoint point) const;
    void stepWheel(int wheel, int button);
    void stepWheelsOfKind(bool (*matches)(uint8_t kind), int divisions, int direction);
    void returnWheelsOfKind(bool (*matches)(uint8_t kind));
    int returnValue(int wheel) const;
    void SetWheelValue(int wheel, int value, bool send);
    void SendWheel(int wheel);
    void sendShort(int status, int data1, int data2);

    void drawKey(CDC* dc, Key& key);
    void drawWheel(CDC* dc, int wheel);
    void drawWell(CDC* dc, int wheel);
    void drawWheelButton(CDC* dc, int wheel, int button);
    void drawBars(CDC* dc);

    bool selfDelete_ = false;
    uint8_t keyCount_ = 36;
    uint8_t firstKey_ = 48;
    uint8_t whiteCount_ = 0;
    uint8_t lastKey_ = 255;
    uint8_t pressStart_ = 0;
    bool pressureActive_ = false;
    uint8_t channel_ = 0;
    uint8_t velocity_ = 48;
    bool polyphonic_ = true;
    uint8_t monoMode_ = 3;
    bool sendAftertouch_ = true;
    bool sendChannelPressure_ = false;
    bool captured_ = false;
    bool mouseOnKeys_ = false;  // the mouse button went down on a key
    uint8_t draggedBar_ = 255;
    uint8_t activeWheel_ = 255;
    uint8_t shiftState_ = 1;
    uint8_t rowBase_[2] = {48, 60};
    bool focus_ = false;
    COLORREF black_ = RGB(0, 0, 0);
    COLORREF white_ = RGB(255, 255, 255);
    COLORREF mid_ = RGB(127, 127, 127);
    COLORREF wheelBackground_ = static_cast<COLORREF>(-1);
    int shade_ = 0;
    int textHeight_ = 13;
    std::intptr_t notifyValue_ = 0;
    CWnd* notifyWnd_ = nullptr;
    int width_ = 0;
    int height_ = 0;
    int blackLength_ = 0;
    UINT notifyMessage_ = kDefaultNotifyMessage;
    // The RPN or NRPN last selected by incoming controllers: kind 101 or 99 (0 none) and number.
    uint8_t selectedKind_ = 0;
    uint16_t selectedNumber_ = 0;
    uint8_t heldList_[128];
    // The note each computer key started (255 none), so its release ends that note.
    uint8_t keyNotes_[2][17];
    Key keys_[128];
    uint8_t wheelCount_ = 0;
    uint8_t wheelLimit_ = kMaxWheels;
    uint8_t wheelHeight_ = 100;
    Wheel wheels_[kMaxWheels];
};
