// The wavetable editor's formula menu: a submenu per formula list that has entries, a separator
// and "Save Formula...".
#pragma once

#include <functional>
#include <string>

namespace vgui {
class COptionMenu;
}
class FormulaLists;

struct FormulaMenuActions
{
    // Puts the chosen entry's formula into the text box and evaluates it.
    std::function<void(const std::string& formula)> choose;
    // Asks for a name for the last good formula.
    std::function<void()> save;
};

// Rebuilds the menu from the lists. "Save Formula..." is enabled only when lastFormula is not
// empty and equals the text box's current text.
void buildFormulaMenu(vgui::COptionMenu& menu, const FormulaLists& lists, const std::string& lastFormula,
                      const std::string& currentText, const FormulaMenuActions& actions);
