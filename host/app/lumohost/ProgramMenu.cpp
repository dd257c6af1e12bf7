/*
 * Rebuilds the program submenus at the end of a menu from the plug-in's current list. Old entries
 * are removed first, so it can run again whenever the programs change. Reading the names may
 * switch the plug-in's program, which is set back before the current item is checked.
 */
#include "host/app/lumohost/ProgramMenu.h"

#include "host/binding/PlugIF.h"
#include "host/ui/Menu.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace {

// The 320 characters hold a name of up to 255 with its number and dot.
std::string formatted(const char* format, int a, const char* text)
{
    char buffer[320];
    std::snprintf(buffer, sizeof buffer, format, a, text);
    return buffer;
}

}  // namespace

void BuildProgramMenu(CMenu& menu, CPlugIF* plugIF, int programNumberBase)
{
    // Runs from the end because a removal shifts the items behind it; positions 0 and 1 stay.
    for (int position = menu.GetMenuItemCount() - 1; position > 1; --position)
        if (menu.GetSubMenu(position) != nullptr || menu.GetMenuItemID(position) == kFirstProgramCommand)
            menu.RemoveMenu(static_cast<UINT>(position), MF_BYPOSITION);
    if (plugIF == nullptr || plugIF->GetNumPrograms() <= 1)
        return;

    const int programs = plugIF->GetNumPrograms();
    const int current = plugIF->GetProgram();
    bool selecting = false;
    for (int first = 0; first < programs; first += kProgramsPerSubmenu) {
        // With 40 programs the groups end at 15, 31 and 39, so the last submenu holds 8 items.
        const int last = std::min(first + kProgramsPerSubmenu, programs) - 1;
        auto popup = std::make_unique<CMenu>();
        popup->CreatePopupMenu();
        for (int n = first; n <= last; ++n) {
            char name[256];
            std::memset(name, 0, sizeof name);
            // The first refusal settles it: from then on the plug-in is not asked by index again,
            // and each remaining program is selected to read its name.
            if (selecting || !plugIF->GetProgramNameIndexed(-1, n, name)) {
                selecting = true;
                std::memset(name, 0, sizeof name);
                plugIF->SetProgram(n);
                plugIF->GetProgramName(name);
                if (name[0] == '\0')
                    std::snprintf(name, sizeof name, "Program %d", n + programNumberBase);
            }
            // The command counts from 0; programNumberBase shifts only the number shown.
            popup->AppendMenu(MF_STRING, kFirstProgramCommand + static_cast<UINT>(n),
                              formatted("%d. %s", n + programNumberBase, name));
        }
        char title[64];
        std::snprintf(title, sizeof title, "Programs %d-%d", first + programNumberBase,
                      last + programNumberBase);
        menu.AppendMenu(MF_POPUP, std::move(popup), title);
    }
    if (selecting)
        plugIF->SetProgram(current);
    // MF_BYCOMMAND searches the submenus too, so the popup holding the item need not be known.
    menu.CheckMenuItem(kFirstProgramCommand + static_cast<UINT>(current), MF_BYCOMMAND | MF_CHECKED);
}
