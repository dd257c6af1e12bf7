#include "resources/uidesc/TemplateParts.h"

using namespace vgui;

UIViewNode knob(double x, double y, const char* tag)
{
    return view("VellAnimKnob")
        .at(x, y)
        .size(32, 32)
        .attr("control-tag", tag)
        .attr("bitmap", "control_knob_strip")
        .attr("height-of-one-image", 32.);
}

UIViewNode toggle(double x, double y, const char* tag)
{
    return view("VellOnOffButton")
        .at(x, y)
        .size(32, 32)
        .attr("control-tag", tag)
        .attr("bitmap", "control_switch");
}
