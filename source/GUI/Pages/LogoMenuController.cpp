/*
 * Fills the logo button's menu anew on each opening, since its labels and check marks depend on
 * the zoom, default zoom and skin of that moment. Zoom entries write the zoom parameter, skin
 * entries go to the editor, and the two default entries write preferences. The actions capture the
 * values shown when the menu was built.
 */
#include "source/GUI/Pages/LogoMenuController.h"

#include "source/Core/Prefs.h"
#include "source/GUI/Editor/NorvaEditor.h"
#include "source/GUI/Views/TextControls.h"
#include "source/GUI/Views/VellOptionMenu.h"

#include <cmath>
#include <cstdio>
#include <string>

using namespace vgui;

namespace {

std::string percentText(const char* format, int32_t percent)
{
    char text[48];
    std::snprintf(text, sizeof(text), format, percent);
    return text;
}

CMenuItem* addAction(COptionMenu* menu, std::string title, std::function<void()> action, bool checked = false)
{
    auto* item = new LambdaMenuItem(std::move(title), std::move(action));
    item->setChecked(checked);
    return menu->addEntry(item);
}

}  // namespace

LogoMenuController::LogoMenuController(IController* parent, INorvaController* controller,
                                       const UIDescription* description, IRunLoopService* runLoop)
    : NorvaSubController(parent, controller, description, runLoop)
{}

NorvaEditor* LogoMenuController::editor() const
{
    // Gives null when the parent controller is not the editor; addSkinMenu then leaves the skins
    // out.
    return dynamic_cast<NorvaEditor*>(getParentController());
}

int32_t LogoMenuController::currentZoomPercent()
{
    if (!parameterForTag(kZoomTag))
        return 0;
    // The parameter holds a factor, and rounding absorbs its floating-point error: 1.2499999
    // becomes 125, which can equal a menu entry, where truncation would give 124.
    return static_cast<int32_t>(std::lround(getParamPlainValue(kZoomTag) * 100.));
}

void LogoMenuController::setZoomPercent(int32_t percent)
{
    setParamPlainValue(kZoomTag, percent * 0.01);
}

// The menu starts filled: a press opens only a menu that has entries, and each opening builds
// them anew. The button shows the logo, not an entry's title.
CView* LogoMenuController::verifyView(CView* view, const UIAttributes& attributes,
                                      const UIDescription* description)
{
    CView* verified = NorvaSubController::verifyView(view, attributes, description);
    if (auto* menu = dynamic_cast<COptionMenu*>(verified); menu && menu->getNbEntries() == 0)
        onOptionMenuPrePopup(menu);
    if (auto* logo = dynamic_cast<VellAdvancedOptionMenu*>(verified))
        logo->setDisplayText({});
    return verified;
}

void LogoMenuController::onOptionMenuPrePopup(COptionMenu* menu)
{
    menu->removeAllEntry();
    const int32_t current = currentZoomPercent();
    const int32_t defaultZoom = Prefs::instance().getInt(Prefs::Int::DefaultZoom);
    addAction(menu, percentText("Default (%d%%)", defaultZoom),
              [this, defaultZoom] { setZoomPercent(defaultZoom); });
    menu->addSeparator();
    addSkinMenu(menu);
    // An entry is checked only on an exact match, so a zoom of 120 percent leaves all sizes
    // unchecked.
    for (const int32_t percent : kZoomPercents)
        addAction(
            menu, percentText("%i%%", percent), [this, percent] { setZoomPercent(percent); },
            percent == current);
    menu->addSeparator();
    addAction(menu, percentText("Set %d%% as Default", current), [current] {
        Prefs& prefs = Prefs::instance();
        prefs.setInt(Prefs::Int::DefaultZoom, current);
        prefs.saveAndNotify();
    });
}

void LogoMenuController::addSkinMenu(COptionMenu* menu)
{
    NorvaEditor* owner = editor();
    const std::vector<std::string> skins = owner ? owner->getSkinNames() : std::vector<std::string>();
    // With a single skin there is nothing to choose. A missing editor gives an empty list and also
    // returns here, so the owner is not null below.
    if (skins.size() < 2)
        return;
    const std::string current = owner->getSkinName();
    auto skinMenu = makeOwned<VellOptionMenu>(vgui::kMultipleCheckStyle);
    // The actions keep a plain pointer to the editor and must not run after it is gone.
    for (const std::string& skin : skins)
        addAction(
            skinMenu.get(), skin, [owner, skin] { owner->loadSkinColors(skin); }, skin == current);
    skinMenu->addSeparator();
    addAction(skinMenu.get(), "Set Current Skin as Default",
              [current] { Prefs::instance().setStringPref(Prefs::Text::DefaultSkin, current); });
    menu->addEntry(skinMenu.get(), "Skin");
    // Added here and not by the caller, so that a menu without skins does not get two separators
    // in a row.
    menu->addSeparator();
}
