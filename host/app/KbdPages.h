// The three pages of the keyboard bar configuration: "Keyboard" (range, velocity, channel,
// monophony, what is sent), "Wheels" (three wheel columns) and "Colors" (keys and wheel
// background from a palette of swatches, with a live preview). Each edits the frame's settings
// record in place.
#pragma once

#include "host/ui/Dialog.h"

#include <string>

struct SKbdSettings;

class CKbdConfigPage : public CPropertyPage
{
public:
    static constexpr UINT kDialogId = 148;
    enum : int
    {
        IDC_LAYOUT = 1001,
        IDC_FIRST_KEY = 1003,
        IDC_CHANNEL = 1016,
        IDC_VELOCITY = 1018,
        IDC_MONOPHONIC = 1022,
        IDC_OCTAVE_INDICATORS = 1024,
        IDC_KEY_LABELS = 1025,
        IDC_LOWEST = 1026,
        IDC_HIGHEST = 1027,
        IDC_LAST = 1028,
        IDC_NONE = 1029,
        IDC_SEND_AFTERTOUCH = 1030,
        IDC_SEND_PRESSURE = 1093,
    };

    explicit CKbdConfigPage(SKbdSettings* settings);

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    void enableModes();
    SKbdSettings* settings_;
    std::string keyCountText_;
    std::string firstKeyText_;
};

class CKbdWheelPage : public CPropertyPage
{
public:
    static constexpr UINT kDialogId = 149;
    // Control ids of column 0; column c adds c.
    enum : int
    {
        IDC_KIND = 1050,
        IDC_LABEL = 1053,
        IDC_BUTTONS = 1056,
        IDC_CONTROLLER = 1060,
        IDC_REVERSE = 1063,
        IDC_14BIT = 1066,
        IDC_TOP = 1110,
        IDC_MID = 1113,
        IDC_BOT = 1116,
        IDC_PARAMETER = 1098,
    };
    enum Kind : int
    {
        KindNone = 0,
        KindPitch = 1,
        KindController = 2,
        KindVelocity = 3,
    };

    explicit CKbdWheelPage(SKbdSettings* settings);

    // The wheel flags of a buttons choice (0..5) and back.
    static DWORD ButtonFlags(int index);
    static int ButtonIndex(DWORD flags);

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    struct Column
    {
        int kind = KindNone;
        std::string label;
        int buttons = 0;
        int reverse = 0, fourteenBit = 0, top = 0, mid = 0, bot = 0;
        int controller = 1;
        int parameter = -1;
    };
    void load();
    void store();
    void showColumn(int c);
    void kindChanged(int c);
    SKbdSettings* settings_;
    Column columns_[3];
    bool exchanging_ = false;
};

class CKbdColorPage : public CPropertyPage
{
public:
    static constexpr UINT kDialogId = 150;
    enum : int
    {
        IDC_FIRST_SWATCH = 1075,
        IDC_LAST_SWATCH = 1090,
        IDC_OTHER_COLOR = 1091,
        IDC_PREVIEW = 1092,
        IDC_COLOR_FOR = 1097,
        IDC_RESET = 1118,
    };
    static const COLORREF kSwatchColors[16];

    explicit CKbdColorPage(SKbdSettings* settings);

    // The colour being edited: 0 black keys, 1 white keys, 2 wheel background.
    int editing() const { return editing_; }

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    COLORREF& current();
    void refresh();
    SKbdSettings* settings_;
    int editing_ = 0;
    COLORREF* colors_[3];
};
