/*
 * Answers commands and item-state queries from one list of registered id ranges, and looks up keys
 * in an accelerator table. Derived classes fill the list through the registration methods, and
 * OnCmdMsg scans it in that order, so the first matching entry wins.
 */
#include "host/ui/CmdTarget.h"

bool CCmdTarget::OnCmdMsg(UINT id, int code, CCmdUI* update)
{
    if (update != nullptr) {
        for (const Entry& entry : entries_) {
            if (entry.update && id >= entry.first && id <= entry.last) {
                update->handled = true;
                entry.updater(update);
                return true;
            }
        }
        // Runs only after no updater matched, so an updater wins even when registered later than
        // the command. Only code 0 counts here, the code of menu items.
        for (const Entry& entry : entries_) {
            if (!entry.update && entry.code == 0 && id >= entry.first && id <= entry.last) {
                update->handled = true;
                update->Enable(TRUE);
                return true;
            }
        }
        return false;
    }
    for (const Entry& entry : entries_) {
        if (!entry.update && entry.code == code && id >= entry.first && id <= entry.last) {
            entry.command(id);
            return true;
        }
    }
    return false;
}

void CCmdTarget::onCommand(UINT id, std::function<void()> handler, int code)
{
    entries_.push_back({id, id, code, false, [handler = std::move(handler)](UINT) { handler(); }, {}});
}

void CCmdTarget::onCommandRange(UINT first, UINT last, std::function<void(UINT)> handler, int code)
{
    entries_.push_back({first, last, code, false, std::move(handler), {}});
}

void CCmdTarget::onUpdate(UINT id, std::function<void(CCmdUI*)> handler)
{
    entries_.push_back({id, id, 0, true, {}, std::move(handler)});
}

void CCmdTarget::onUpdateRange(UINT first, UINT last, std::function<void(CCmdUI*)> handler)
{
    entries_.push_back({first, last, 0, true, {}, std::move(handler)});
}

UINT CAcceleratorTable::translate(UINT virtualKey, bool shift, bool control, bool alt) const
{
    for (const ACCEL& entry : entries_) {
        if ((entry.fVirt & FVIRTKEY) == 0 || entry.key != virtualKey)
            continue;
        // All three modifiers must match exactly: an entry for Ctrl+S does not answer
        // Ctrl+Shift+S.
        if (((entry.fVirt & FSHIFT) != 0) == shift && ((entry.fVirt & FCONTROL) != 0) == control &&
            ((entry.fVirt & FALT) != 0) == alt)
            return entry.cmd;
    }
    return 0;
}
