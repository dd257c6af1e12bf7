// The application object: starts GTK on its X11 backend, runs the main loop, routes commands that
// no window handled, and keeps the profile (the settings store).
#pragma once

#include "host/ui/CmdTarget.h"
#include "platform/SettingsStore.h"

#include <functional>
#include <memory>
#include <string>

class CWnd;

// Starts GTK once for the process (X11 backend, so editors can embed); false without a display.
// The calling thread becomes the user-interface thread.
bool initializeUi();

class CWinApp : public CCmdTarget
{
public:
    explicit CWinApp(const char* appName = nullptr);
    ~CWinApp() override;

    virtual BOOL InitInstance() { return TRUE; }
    virtual int ExitInstance() { return 0; }
    // Runs the main loop until PostQuitMessage; answers ExitInstance's code.
    virtual int Run();

    // The profile: files under the settings folder, one per profile name.
    void SetRegistryKey(const char* company) {}
    void setProfileName(const std::string& name);
    const std::string& profileName() const;
    UINT GetProfileInt(const char* section, const char* entry, int defaultValue);
    BOOL WriteProfileInt(const char* section, const char* entry, int value);
    std::string GetProfileString(const char* section, const char* entry, const char* defaultValue = "");
    // A null value removes the entry; a null entry removes the section.
    BOOL WriteProfileString(const char* section, const char* entry, const char* value);
    platform::SettingsStore& settings() { return *settings_; }

    CWnd* m_pMainWnd = nullptr;
    std::string m_pszAppName;

private:
    std::unique_ptr<platform::SettingsStore> settings_;
};

CWinApp* AfxGetApp();
CWnd* AfxGetMainWnd();
// Ends the main loop and every modal loop running inside it (dialogs, message boxes, menus).
void PostQuitMessage(int exitCode);
// Whether a quit was posted since the main loop started: a modal loop opened now ends at once.
bool quitPosted();

// A modal loop of the interface thread while it runs: a posted quit calls `end`, which makes the
// loop return as its dialog's cancel would.
class ModalLoop
{
public:
    explicit ModalLoop(std::function<void()> end);
    ~ModalLoop();
    ModalLoop(const ModalLoop&) = delete;
    ModalLoop& operator=(const ModalLoop&) = delete;
    // The modal loops running now.
    static int count();

private:
    std::function<void()> end_;
};
// Delivers posted messages and GTK events until none is pending (tests, modal waits).
void pumpPendingMessages();
