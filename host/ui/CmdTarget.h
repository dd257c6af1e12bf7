// Command routing: targets answer commands by id (menu items, toolbar buttons, accelerators,
// control notifications) and the update queries that enable, check or name the items.
#pragma once

#include "host/ui/WinTypes.h"

#include <functional>
#include <string>
#include <vector>

// The state of one command's user-interface item, filled by an update handler.
class CCmdUI
{
public:
    explicit CCmdUI(UINT id) : m_nID(id) {}
    virtual ~CCmdUI() = default;

    virtual void Enable(BOOL on = TRUE) { enabled = on != 0; }
    virtual void SetCheck(int check = 1) { checked = check; }
    virtual void SetRadio(BOOL on = TRUE) { checked = on ? 1 : 0; }
    virtual void SetText(const std::string& newText)
    {
        text = newText;
        textSet = true;
    }

    UINT m_nID;
    bool enabled = true;
    int checked = 0;
    bool textSet = false;
    std::string text;
    bool handled = false;  // set when some target answered the query
};

class CCmdTarget
{
public:
    virtual ~CCmdTarget() = default;

    // A command (update == nullptr) or an update query: true when this target handled it. A target
    // with a command handler and no update handler enables the item.
    virtual bool OnCmdMsg(UINT id, int code, CCmdUI* update);

protected:
    // Handlers by id or id range; `code` is the notification code of control notifications
    // (0 for menus, accelerators and button clicks).
    void onCommand(UINT id, std::function<void()> handler, int code = 0);
    void onCommandRange(UINT first, UINT last, std::function<void(UINT)> handler, int code = 0);
    void onUpdate(UINT id, std::function<void(CCmdUI*)> handler);
    void onUpdateRange(UINT first, UINT last, std::function<void(CCmdUI*)> handler);

private:
    struct Entry
    {
        UINT first;
        UINT last;
        int code;
        bool update;
        std::function<void(UINT)> command;
        std::function<void(CCmdUI*)> updater;
    };
    std::vector<Entry> entries_;
};

// Accelerator flags and table: keys that send commands.
enum : BYTE
{
    FVIRTKEY = 0x01,
    FSHIFT = 0x04,
    FCONTROL = 0x08,
    FALT = 0x10,
};

struct ACCEL
{
    BYTE fVirt;
    WORD key;
    WORD cmd;
};

class CAcceleratorTable
{
public:
    CAcceleratorTable() = default;
    explicit CAcceleratorTable(std::vector<ACCEL> entries) : entries_(std::move(entries)) {}
    // The command of a virtual key with the modifier state; 0 when none.
    UINT translate(UINT virtualKey, bool shift, bool control, bool alt) const;
    bool empty() const { return entries_.empty(); }

private:
    std::vector<ACCEL> entries_;
};
