/*
 * Looks up parameters on the edit controller by id and converts between their normalized and plain
 * values, so the pages need no null checks on parameters. Each lookup is made afresh and no state
 * is kept between calls. The controller pointer itself must not be null. The last two functions
 * add menu entries and scale the wheel step of a scroll view.
 */
#include "source/GUI/Pages/PageParams.h"

#include "source/Controller/INorvaController.h"
#include "sdk/vst3/stringconvert.h"
#include "sdk/gui/controls/CScrollbar.h"
#include "sdk/gui/views/CScrollView.h"
#include "source/GUI/Views/VellOptionMenu.h"

#include <algorithm>
#include <cmath>

namespace page_params {

double normalizedOf(INorvaController* controller, ParamID id)
{
    vst3::Parameter* parameter = controller->getParameterObject(id);
    return parameter ? parameter->getNormalized() : 0.0;
}

double plainOf(INorvaController* controller, ParamID id)
{
    vst3::Parameter* parameter = controller->getParameterObject(id);
    return parameter ? parameter->toPlain(parameter->getNormalized()) : 0.0;
}

int32_t roundedPlainOf(INorvaController* controller, ParamID id)
{
    // lround takes halves away from zero, so 2.5 becomes 3 and -2.5 becomes -3.
    return static_cast<int32_t>(std::lround(plainOf(controller, id)));
}

void setEditorPlain(INorvaController* controller, ParamID id, double plain)
{
    if (vst3::Parameter* parameter = controller->getParameterObject(id))
        controller->setParamNormalized(id, parameter->toNormalized(plain));
}

std::string titleOf(INorvaController* controller, ParamID id)
{
    vst3::Parameter* parameter = controller->getParameterObject(id);
    return parameter ? vst3::utf16ToUtf8(parameter->getInfo().title, 128) : std::string();
}

int32_t destinationIndexOf(INorvaController* controller, ParamID id)
{
    const auto& ids = controller->getModDestinationIDs();
    const auto found = std::find(ids.begin(), ids.end(), id);
    return found == ids.end() ? -1 : static_cast<int32_t>(found - ids.begin());
}

ParamID macroValueID(int32_t macro)
{
    constexpr ParamID kFirstMacroValueID = 7000000;
    // Macro ids lie 1000 apart: macro 3 gives 7003000.
    return kFirstMacroValueID + 1000u * static_cast<ParamID>(macro);
}

vgui::CMenuItem* addLambdaItem(vgui::COptionMenu* menu, const std::string& title,
                               std::function<void()> function, bool enabled, bool checked)
{
    auto* item = menu->addEntry(new LambdaMenuItem(title, std::move(function)));
    if (item) {
        item->setEnabled(enabled);
        item->setChecked(checked);
    }
    return item;
}

void setWheelStepPixels(vgui::CScrollView* view, double pixels)
{
    vgui::CScrollbar* bar = view ? view->getVerticalScrollbar() : nullptr;
    if (!bar)
        return;
    // The wheel increment is a fraction of the hidden height: 40 pixels with content 1000 high in
    // a view 600 high gives 40 / 400 = 0.1. The test for a positive height also prevents a
    // division by zero.
    const double hidden = view->getContainerSize().getHeight() - view->getVisibleClientRect().getHeight();
    bar->setWheelInc(hidden > 0. ? static_cast<float>(pixels / hidden) : 0.f);
}

}  // namespace page_params
