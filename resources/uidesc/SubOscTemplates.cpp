/*
 * Describes the sub oscillator's small panel, a shape grid and a start phase display, and
 * registers it as the SubOsc template together with the two tags its controls name.
 */
#include "resources/uidesc/SubOscTemplates.h"

#include "resources/uidesc/TemplateParts.h"
#include "sdk/gui/uidesc/UIDescriptionBuilder.h"

using namespace vgui;

namespace sub_osc_templates {

constexpr double kSubPanelWidth = 190.;
constexpr double kSubPanelHeight = 130.;

// Narrows the shared caption to this panel's colour and left alignment, so that each caption
// starts at the same x as the control below it.
UIViewNode subCaption(double x, double y, double width, const char* text)
{
    return template_parts::caption(x, y, width, text, "MainPageCaption").attr("text-alignment", "left");
}

// The six shapes as a grid of two columns and three rows, and the start phase beside them.
UIViewNode subPanel()
{
    // The shape grid's 72 x 102 area divides into cells of 36 x 34, so its size and grid-size have
    // to change together.
    return view("CViewContainer")
        .size(kSubPanelWidth, kSubPanelHeight)
        .attr("transparent", true)
        .sub("SubOscController")
        .add(subCaption(10, 6, 72, "SHAPE"))
        .add(view("GridSwitch")
                 .at(10, 22)
                 .size(72, 102)
                 .attr("control-tag", "SubOsc::kParamShape")
                 .attr("grid-size", "2, 3")
                 .attr("bitmap", "panel_osc_sub_shapes")
                 .attr("tooltip", "Sub Shape"))
        .add(subCaption(98, 22, 80, "PHASE"))
        .add(view("BitmapTextParamDisp")
                 .at(98, 38)
                 .size(80, 22)
                 .attr("control-tag", "SubOsc::kParamInitialPhase")
                 .attr("tooltip", "Sub Phase"));
}

}  // namespace sub_osc_templates

void addSubOscTemplates(UIDescriptionBuilder& builder)
{
    // The names must match the control-tag strings in subPanel exactly.
    builder.tag("SubOsc::kParamShape", 0).tag("SubOsc::kParamInitialPhase", 1);
    builder.tpl("SubOsc", sub_osc_templates::subPanel());
}
