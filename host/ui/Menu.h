// Menus of the host: a menu is a list of items (text, command id, check and grey flags, or a
// submenu), kept by the layer and shown through GTK as a window's menu bar or as a tracked pop-up.
// Before a submenu opens its owner window gets WM_INITMENUPOPUP and the update handlers of its
// commands, so menus can be filled and marked on opening.
#pragma once

#include "host/ui/WinTypes.h"

#include <memory>
#include <string>
#include <vector>

class CWnd;
typedef struct _GtkWidget GtkWidget;
typedef struct _GtkMenuItem GtkMenuItem;

constexpr UINT MF_STRING = 0x0000;
constexpr UINT MF_ENABLED = 0x0000;
constexpr UINT MF_UNCHECKED = 0x0000;
constexpr UINT MF_BYCOMMAND = 0x0000;
constexpr UINT MF_GRAYED = 0x0001;
constexpr UINT MF_DISABLED = 0x0002;
constexpr UINT MF_CHECKED = 0x0008;
constexpr UINT MF_POPUP = 0x0010;
constexpr UINT MF_SEPARATOR = 0x0800;
constexpr UINT MF_BYPOSITION = 0x0400;
constexpr UINT MF_RADIOCHECK = 0x0200;

constexpr UINT TPM_LEFTALIGN = 0x0000;
constexpr UINT TPM_CENTERALIGN = 0x0004;
constexpr UINT TPM_RIGHTALIGN = 0x0008;
constexpr UINT TPM_TOPALIGN = 0x0000;
constexpr UINT TPM_VCENTERALIGN = 0x0010;
constexpr UINT TPM_BOTTOMALIGN = 0x0020;
constexpr UINT TPM_LEFTBUTTON = 0x0000;
constexpr UINT TPM_RIGHTBUTTON = 0x0002;
constexpr UINT TPM_NONOTIFY = 0x0080;
constexpr UINT TPM_RETURNCMD = 0x0100;
constexpr UINT TPM_NOANIMATION = 0x4000;

class CMenu
{
public:
    CMenu() = default;
    ~CMenu() = default;
    CMenu(const CMenu&) = delete;
    CMenu& operator=(const CMenu&) = delete;

    BOOL CreateMenu();
    BOOL CreatePopupMenu() { return CreateMenu(); }
    BOOL DestroyMenu();
    bool isCreated() const { return created_; }

    // flags: MF_STRING, MF_SEPARATOR or MF_POPUP (then `submenu` is the popup, taken over), with
    // MF_GRAYED and MF_CHECKED.
    BOOL AppendMenu(UINT flags, UINT_PTR id = 0, const std::string& text = {});
    BOOL AppendMenu(UINT flags, std::unique_ptr<CMenu> submenu, const std::string& text);
    BOOL InsertMenu(UINT position, UINT flags, UINT_PTR id, const std::string& text);
    BOOL InsertMenu(UINT position, UINT flags, std::unique_ptr<CMenu> submenu, const std::string& text);
    BOOL ModifyMenu(UINT position, UINT flags, UINT_PTR id, const std::string& text);
    BOOL RemoveMenu(UINT position, UINT flags);
    BOOL DeleteMenu(UINT position, UINT flags) { return RemoveMenu(position, flags); }

    int GetMenuItemCount() const { return static_cast<int>(items_.size()); }
    UINT GetMenuItemID(int position) const;  // -1 for a submenu, 0 for a separator
    CMenu* GetSubMenu(int position) const;
    int GetMenuString(UINT item, std::string& text, UINT flags) const;
    // The previous state (MF_CHECKED or MF_UNCHECKED; MF_ENABLED or MF_GRAYED), or -1 when the
    // item does not exist. By command, submenus are searched too.
    UINT CheckMenuItem(UINT item, UINT check);
    UINT EnableMenuItem(UINT item, UINT enable);
    UINT GetMenuState(UINT item, UINT flags) const;

    // Shows the menu as a pop-up at a screen position for a window. With TPM_RETURNCMD answers the
    // chosen command (0 for none); else sends it to the window as WM_COMMAND and answers TRUE.
    BOOL TrackPopupMenu(UINT flags, int x, int y, CWnd* window, const CRect* rect = nullptr);

    // A copy of the menu with all its submenus.
    std::unique_ptr<CMenu> copy() const;

    // The font the items show in, as a Pango description text, for this menu and its submenus
    // (empty: the theme's menu font).
    void SetFont(const std::string& description);
    const std::string& font() const { return font_; }

    // A GTK menu shell holding the items (menu bar or pop-up); the shell tells `owner`.
    GtkWidget* buildMenuBar(CWnd* owner);
    GtkWidget* buildPopup(CWnd* owner, UINT* chosen);

    struct Item
    {
        UINT flags = 0;
        UINT_PTR id = 0;
        std::string text;
        std::unique_ptr<CMenu> submenu;
    };
    const std::vector<Item>& items() const { return items_; }

    // The item's submenu made anew from its model, after the owner has filled and marked it.
    static void fillOpeningSubmenu(GtkMenuItem* opening);

private:
    Item* findItem(UINT item, UINT flags, CMenu** holder = nullptr);
    const Item* findItem(UINT item, UINT flags) const;
    void fillShell(GtkWidget* shell, CWnd* owner, UINT* chosen);

    bool created_ = false;
    std::vector<Item> items_;
    std::string font_;
};

// Text with '&' mnemonics and a tab before the key name, in GTK's form ('_' mnemonics).
std::string menuLabel(const std::string& text);

// Runs the update handlers of a menu's commands through the window's command routing.
void updateMenuItems(CMenu* menu, CWnd* owner);
