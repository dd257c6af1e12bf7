// Small reads of the edit controller's parameters and menu entries that the pages share.
#pragma once

#include "source/Parameters/ParamIds.h"

#include <cstdint>
#include <functional>
#include <string>

class INorvaController;

namespace vgui {
class CMenuItem;
class COptionMenu;
class CScrollView;
}  // namespace vgui

namespace page_params {

// A parameter's normalized and plain value (0 without the parameter) and its title in UTF-8
// (empty without it).
double normalizedOf(INorvaController* controller, ParamID id);
double plainOf(INorvaController* controller, ParamID id);
// The plain value rounded to a whole number (a page or switch position).
int32_t roundedPlainOf(INorvaController* controller, ParamID id);
// Sets an editor parameter (ids from 400,000,000) by its plain value on the controller alone: no
// host edit. Nothing without the parameter.
void setEditorPlain(INorvaController* controller, ParamID id, double plain);
std::string titleOf(INorvaController* controller, ParamID id);
// The id's position in the processor's modulation destination list, or -1.
int32_t destinationIndexOf(INorvaController* controller, ParamID id);
// The value parameter of macro 0..7.
ParamID macroValueID(int32_t macro);
// Appends an entry that runs the function when chosen.
vgui::CMenuItem* addLambdaItem(vgui::COptionMenu* menu, const std::string& title,
                               std::function<void()> function, bool enabled = true, bool checked = false);

// One wheel step of the scroll view's vertical bar moves the content by `pixels` (no step when
// everything is visible).
void setWheelStepPixels(vgui::CScrollView* view, double pixels);

}  // namespace page_params
