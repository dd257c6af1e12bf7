#include "host/ui/App.h"

#include "host/ui/DC.h"
#include "host/ui/Wnd.h"
#include "host/ui/WindowRegistry.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <utility>
#include <vector>

namespace {

CWinApp* currentApp = nullptr;
int exitCode = 0;
int loopDepth = 0;
bool quitRequested = false;
std::vector<std::function<void()>*> modalEnds;

}  // namespace

bool initializeUi()
{
    static int state = 0;  // 0 not tried, 1 ready, -1 no display
    if (state == 0) {
        // Plug-in editors embed through XEmbed, so GDK must speak X11 (XWayland under Wayland).
        gdk_set_allowed_backends("x11");
        // Nothing here draws with OpenGL; without this GDK loads the GL driver at start-up only to
        // choose visuals, tens of megabytes resident (a user's own setting is kept).
        setenv("GDK_GL", "disable", 0);
        gtk_disable_setlocale();
        state = gtk_init_check(nullptr, nullptr) ? 1 : -1;
        // The interface follows the user's language, but numbers in files stay in the C form.
        std::setlocale(LC_ALL, "");
        std::setlocale(LC_NUMERIC, "C");
        registerFontAliases();
        markUiThread();
    }
    return state == 1;
}

CWinApp::CWinApp(const char* appName)
    : m_pszAppName(appName ? appName : "LumoHost"),
      settings_(std::make_unique<platform::SettingsStore>(m_pszAppName))
{
    currentApp = this;
}

CWinApp::~CWinApp()
{
    if (currentApp == this)
        currentApp = nullptr;
}

int CWinApp::Run()
{
    quitRequested = false;
    ++loopDepth;
    gtk_main();
    --loopDepth;
    int code = ExitInstance();
    return code != 0 ? code : exitCode;
}

void CWinApp::setProfileName(const std::string& name)
{
    settings_->setProfileName(name);
}

const std::string& CWinApp::profileName() const
{
    return settings_->profileName();
}

UINT CWinApp::GetProfileInt(const char* section, const char* entry, int defaultValue)
{
    return static_cast<UINT>(settings_->getInt(section, entry, defaultValue));
}

BOOL CWinApp::WriteProfileInt(const char* section, const char* entry, int value)
{
    return settings_->writeInt(section, entry, value);
}

std::string CWinApp::GetProfileString(const char* section, const char* entry, const char* defaultValue)
{
    return settings_->getString(section, entry, defaultValue ? defaultValue : "");
}

BOOL CWinApp::WriteProfileString(const char* section, const char* entry, const char* value)
{
    if (entry == nullptr)
        return settings_->remove(section);
    if (value == nullptr)
        return settings_->remove(section, entry);
    return settings_->writeString(section, entry, value);
}

CWinApp* AfxGetApp()
{
    return currentApp;
}

CWnd* AfxGetMainWnd()
{
    return currentApp ? currentApp->m_pMainWnd : nullptr;
}

void PostQuitMessage(int code)
{
    exitCode = code;
    quitRequested = true;
    // Innermost first; a loop's end may open nothing new, as the flag is up.
    for (auto it = modalEnds.rbegin(); it != modalEnds.rend(); ++it)
        if (**it)
            std::exchange(**it, nullptr)();
    if (gtk_main_level() > 0)
        gtk_main_quit();
}

bool quitPosted()
{
    return quitRequested;
}

ModalLoop::ModalLoop(std::function<void()> end) : end_(std::move(end))
{
    modalEnds.push_back(&end_);
}

ModalLoop::~ModalLoop()
{
    std::erase(modalEnds, &end_);
}

int ModalLoop::count()
{
    return static_cast<int>(modalEnds.size());
}

void pumpPendingMessages()
{
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
}
