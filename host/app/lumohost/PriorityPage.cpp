/*
 * Lays out the priority page and exchanges its choices with the public members. Each level is the
 * position of a button within its radio group, so the button order, the consecutive ids and the
 * order of the level texts have to agree.
 */
#include "host/app/lumohost/PriorityPage.h"

#include "host/app/lumohost/Priorities.h"
#include "host/midi/dialogs/DialogTemplates.h"

namespace {

DialogTemplate priorityTemplate()
{
    DialogTemplate made{"Priority", {250, 150}, {}};
    // WS_GROUP on the first button opens a radio group that runs to the next control with that
    // style; DDX_Radio counts within it.
    auto radio = [&made](int id, const char* text, CRect units, bool first) {
        made.controls.push_back(
            {ControlKind::RadioButton, id, text, units, WS_TABSTOP | (first ? WS_GROUP : 0u)});
    };
    made.controls.push_back({ControlKind::GroupBox, -1, "Process", {5, 5, 80, 75}});
    const char* process[] = {"&Idle", "&Normal", "&High", "&Realtime (dangerous!)"};
    // Rows are 14 units apart and 12 high: the fourth button spans 58 to 70, inside the box that
    // ends at 75.
    for (int n = 0; n < 4; ++n)
        radio(CPriorityPage::kProcessIdle + n, process[n], {10, 16 + 14 * n, 78, 28 + 14 * n}, n == 0);
    made.controls.push_back({ControlKind::GroupBox, -1, "&UI Thread", {85, 5, 165, 120}});
    for (int n = 0; n < 7; ++n)
        radio(CPriorityPage::kUiIdle + n, ThreadLevelText(n), {90, 16 + 14 * n, 163, 28 + 14 * n}, n == 0);
    made.controls.push_back({ControlKind::GroupBox, -1, "&Audio Thread", {170, 5, 245, 120}});
    for (int n = 0; n < 7; ++n)
        radio(CPriorityPage::kAudioIdle + n, ThreadLevelText(n), {175, 16 + 14 * n, 243, 28 + 14 * n},
              n == 0);
    // WS_GROUP here also closes the audio thread's radio group.
    made.controls.push_back({ControlKind::CheckBox,
                             CPriorityPage::kUseMmcss,
                             "Use &MMCSS",
                             {10, 128, 160, 140},
                             WS_TABSTOP | WS_GROUP});
    return made;
}

}  // namespace

CPriorityPage::CPriorityPage() : CPropertyPage(registeredTemplate(kDialogId, priorityTemplate)) {}

BOOL CPriorityPage::OnInitDialog()
{
    // Cleared before the base call, which moves the members into the controls; the hidden box is
    // then unchecked and reads back as 0.
    if (!RealtimeSchedulingPermitted()) {
        useMmcss = 0;
        if (CWnd* box = GetDlgItem(kUseMmcss))
            box->ShowWindow(SW_HIDE);
    }
    return CPropertyPage::OnInitDialog();
}

void CPriorityPage::DoDataExchange(CDataExchange* dx)
{
    DDX_Radio(dx, kProcessIdle, processLevel);
    // Button kUiIdle + 3 stands for level 3, "Normal".
    DDX_Radio(dx, kUiIdle, uiLevel);
    DDX_Radio(dx, kAudioIdle, audioLevel);
    DDX_Check(dx, kUseMmcss, useMmcss);
}
