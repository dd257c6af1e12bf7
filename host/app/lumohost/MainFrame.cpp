#include "host/app/lumohost/MainFrame.h"

#include "host/app/lumohost/CommandIds.h"
#include "host/app/lumohost/LumohostApp.h"
#include "host/app/lumohost/PlugInPath.h"
#include "host/app/lumohost/ProgramMenu.h"
#include "host/binding/engine/SpecPlugIF.h"
#include "host/binding/engine/SpecPlugInHost.h"
#include "host/resources/HostResources.h"
#include "host/ui/Resources.h"

#include <cctype>
#include <cstdio>

namespace {

// The program commands reach up to 33999.
constexpr UINT kLastProgram = 999;

}  // namespace

CMainFrame::CMainFrame(CLumohostApp& app) : app_(app) {}

CMainFrame::~CMainFrame()
{
    if (GetSafeHwnd() != 0)
        DestroyWindow();
}

std::string CMainFrame::GetPlugInName(CSpecPlugIF* plugIF)
{
    if (plugIF == nullptr)
        return {};
    if (!plugIF->GetDisplayName().empty())
        return plugIF->GetDisplayName();
    char text[256] = {};
    if (plugIF->GetProductString(text) && text[0] != '\0')
        return text;
    text[0] = '\0';
    if (plugIF->GetEffectName(text) && text[0] != '\0')
        return text;
    std::string name = plugInBaseName(plugIF->GetFileName());
    if (!name.empty())
        name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
    return name;
}

BOOL CMainFrame::LoadFrame()
{
    menu_ = buildMainMenu();
    // The plug-in's programs in the "&PlugIn" menu; a chosen one is selected in the plug-in.
    for (int position = 0; position < menu_->GetMenuItemCount(); ++position) {
        std::string text;
        menu_->GetMenuString(static_cast<UINT>(position), text, MF_BYPOSITION);
        if (text == "&PlugIn" && menu_->GetSubMenu(position) != nullptr)
            BuildProgramMenu(*menu_->GetSubMenu(position), plugIF_);
    }
    onCommandRange(kFirstProgramCommand, kFirstProgramCommand + kLastProgram, [this](UINT id) {
        if (plugIF_ != nullptr && static_cast<int>(id - kFirstProgramCommand) < plugIF_->GetNumPrograms())
            plugIF_->SetProgram(static_cast<int>(id - kFirstProgramCommand));
    });
    onUpdateRange(kFirstProgramCommand, kFirstProgramCommand + kLastProgram, [this](CCmdUI* ui) {
        ui->SetCheck(plugIF_ != nullptr &&
                     static_cast<int>(ui->m_nID - kFirstProgramCommand) == plugIF_->GetProgram());
    });
    const std::string title = GetPlugInName(plugIF_) + " - " + loadString(57344);
    if (!CreateFrame(title, CRect(0, 0, 640, 360), menu_.get()))
        return FALSE;
    setAccelerators(hostAccelerators());
    static const UINT indicators[] = {0, ID_INDICATOR_CAPS, ID_INDICATOR_NUM, ID_INDICATOR_SCRL};
    if (statusBar_.Create(this))
        statusBar_.SetIndicators(indicators, 4);
    RecalcLayout();
    SetMessageText(loadString(57345));
    return TRUE;
}

void CMainFrame::UpdateTempoDisplay()
{
    if (app_.engine() == nullptr || statusBar_.GetSafeHwnd() == 0)
        return;
    char text[64];
    std::snprintf(text, sizeof text, "%.2f BPM", app_.engine()->GetTempo());
    SetMessageText(text);
}

void CMainFrame::OnClose()
{
    app_.EndSession();
}

void CMainFrame::OnTimer(UINT_PTR id)
{
    if (id != kReopenTimer)
        return;
    KillTimer(id);
    SendMessage(WM_COMMAND, kReopenWaveCommand, 0);
}
