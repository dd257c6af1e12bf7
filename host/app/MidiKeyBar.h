// The docking bar at the bottom of the main frame that holds the on-screen keyboard, gives it a
// font, keeps it filling the bar and passes the frame's requests on to it.
#pragma once

#include "host/ui/Frame.h"

#include <memory>

class CMidiKeyWnd;
struct SKbdSettings;

class CMidiKeyBar : public CSizingControlBar
{
public:
    static constexpr UINT kBarId = 59397;
    static constexpr UINT kKeyboardId = 1049;
    static constexpr CSize kDefaultSize{500, 70};

    CMidiKeyBar();
    ~CMidiKeyBar() override;

    // The bar titled " MIDI Keyboard" docked in the parent frame.
    BOOL Create(CWnd* parent, CSize size = kDefaultSize, UINT id = kBarId);

    void ApplySettings(const SKbdSettings& settings);
    void SetNotifyWnd(CWnd* window);
    void SetNotifyMessage(UINT message);
    void ShowMidiMessage(DWORD message);
    CMidiKeyWnd* keyboard() const { return keyboard_.get(); }

    // Keys pass through the bar untranslated, so they reach the keyboard.
    bool PreTranslateMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

protected:
    // The keyboard object the bar shows (not yet a window).
    virtual CMidiKeyWnd* CreateKeyboard();
    int OnCreate() override;
    void OnSize(UINT type, int cx, int cy) override;

private:
    std::unique_ptr<CMidiKeyWnd> keyboard_;
    CFont font_;
};
