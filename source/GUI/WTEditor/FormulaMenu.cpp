/*
 * Rebuilds the formula menu from the loaded lists, turning each formula into an entry that hands
 * its text to the caller's callback. Empty lists get no submenu, so a submenu's position does not
 * tell its list index.
 */
#include "source/GUI/WTEditor/FormulaMenu.h"

#include "source/GUI/Views/VellOptionMenu.h"
#include "source/GUI/WTEditor/FormulaFiles.h"

void buildFormulaMenu(vgui::COptionMenu& menu, const FormulaLists& lists, const std::string& lastFormula,
                      const std::string& currentText, const FormulaMenuActions& actions)
{
    menu.removeAllEntry();
    for (int i = 0; i < FormulaLists::kCount; ++i) {
        const FormulaList& list = lists.list(i);
        if (list.names.empty())
            continue;
        auto sub = vgui::makeOwned<VellOptionMenu>();
        for (size_t k = 0; k < list.names.size(); ++k) {
            const std::string formula = list.formulas[k];
            // The entry captures its own copies of the formula and callback, so it does not depend
            // on the list staying unchanged while the menu exists.
            sub->addEntry(new LambdaMenuItem(list.names[k], [choose = actions.choose, formula] {
                if (choose)
                    choose(formula);
            }));
        }
        menu.addEntry(sub.get(), FormulaLists::kTitles[i]);
    }
    menu.addSeparator();
    vgui::CMenuItem* save = menu.addEntry(new LambdaMenuItem("Save Formula...", [save = actions.save] {
        if (save)
            save();
    }));
    save->setEnabled(!lastFormula.empty() && lastFormula == currentText);
}
