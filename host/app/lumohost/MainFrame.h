// The host's main window as far as start-up and shutdown need it: the frame with the host's menu
// and accelerators, titled after the plug-in, routing its commands to the application; closing it
// ends the session.
#pragma once

#include "host/ui/Frame.h"

#include <memory>
#include <string>

class CLumohostApp;
class CSpecPlugIF;

class CMainFrame : public CFrameWnd
{
public:
    // Timer 6 reopens the wave devices after a wave engine error.
    static constexpr UINT_PTR kReopenTimer = 6;

    explicit CMainFrame(CLumohostApp& app);
    ~CMainFrame() override;

    void SetPlugIn(CSpecPlugIF* plugIF) { plugIF_ = plugIF; }
    BOOL LoadFrame();
    // The tempo shown in the status bar.
    void UpdateTempoDisplay();
    // The interface's display name, else its product or effect name, else its file's base name.
    static std::string GetPlugInName(CSpecPlugIF* plugIF);

protected:
    void OnClose() override;
    void OnTimer(UINT_PTR id) override;

private:
    CLumohostApp& app_;
    CSpecPlugIF* plugIF_ = nullptr;
    std::unique_ptr<CMenu> menu_;
    CStatusBar statusBar_;
};
