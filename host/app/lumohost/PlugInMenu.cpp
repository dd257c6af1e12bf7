/*
 * Turns the flat item list of a plug-in's context menu into nested popup menus. A stack holds the
 * menus still open: plain items go into the top one, a group start pushes a new one, and a group
 * end hangs it into the menu below. The caller owns the returned root.
 */
#include "host/app/lumohost/PlugInMenu.h"

#include "host/app/lumohost/CommandIds.h"
#include "host/binding/vst3/Vst3ContextMenu.h"

#include <string>
#include <utility>
#include <vector>

std::unique_ptr<CMenu> BuildPlugInMenu(const CVstContextMenu& menu)
{
    using Flags = vst3::IContextMenuItem::Flags;
    struct Level
    {
        std::unique_ptr<CMenu> menu;
        std::string name;
    };
    // The first level is the root; it is never popped, so back() stays valid.
    std::vector<Level> levels;
    levels.push_back({std::make_unique<CMenu>(), {}});
    levels.back().menu->CreatePopupMenu();
    for (int index = 0; index < menu.GetCount(); ++index) {
        const CVstContextMenu::Item* item = menu.GetItem(index);
        const int32_t flags = item->flags;
        // In VST3 the group start flag includes the disabled bit and the group end flag the
        // separator bit. Hence the comparison with the whole mask, and the separator test only
        // after both.
        if ((flags & Flags::kIsGroupStart) == Flags::kIsGroupStart) {
            levels.push_back({std::make_unique<CMenu>(), item->name});
            levels.back().menu->CreatePopupMenu();
        } else if ((flags & Flags::kIsGroupEnd) == Flags::kIsGroupEnd) {
            if (levels.size() > 1) {
                Level group = std::move(levels.back());
                levels.pop_back();
                levels.back().menu->AppendMenu(MF_POPUP, std::move(group.menu), group.name);
            }
        } else if (flags & Flags::kIsSeparator) {
            levels.back().menu->AppendMenu(MF_SEPARATOR);
        } else {
            UINT state = MF_STRING;
            if (flags & Flags::kIsDisabled)
                state |= MF_GRAYED;
            if (flags & Flags::kIsChecked)
                state |= MF_CHECKED;
            // The index counts separators and group marks too, so a command minus
            // kFirstPlugInMenuCommand is the argument for GetItem.
            levels.back().menu->AppendMenu(state, kFirstPlugInMenuCommand + static_cast<UINT>(index),
                                           item->name);
        }
    }
    // Groups the plug-in left open end with the menu.
    while (levels.size() > 1) {
        Level group = std::move(levels.back());
        levels.pop_back();
        levels.back().menu->AppendMenu(MF_POPUP, std::move(group.menu), group.name);
    }
    return std::move(levels.front().menu);
}
