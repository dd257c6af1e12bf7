/*
 * Supplies the building blocks that the template sources share: knobs, switches, their captions,
 * and loops that register tables of tags and colours. The view helpers return a node that the
 * caller can extend with further attributes. Most captions for knobs go through knobCaptionAt,
 * which does the centring, and the captions start from template_parts::caption, whose height and
 * look they then adjust.
 */
#include "resources/uidesc/TemplateParts.h"

using namespace vgui;

UIViewNode knob(double x, double y, const char* tag)
{
    return view("VellAnimKnob")
        .at(x, y)
        .size(32, 32)
        .attr("control-tag", tag)
        .attr("bitmap", "control_knob_strip")
        .attr("height-of-one-image", 32.)
        .attr("allowPopText", true);
}

UIViewNode toggle(double x, double y, const char* tag)
{
    return view("VellOnOffButton")
        .at(x, y)
        .size(32, 32)
        .attr("control-tag", tag)
        .attr("bitmap", "control_switch");
}

namespace {

constexpr double kKnobCaptionWidth = 48.;

// Centres the caption on a 32-pixel knob whose left edge is x: for x = 40 and width 48 it starts
// at 40 + 16 - 24 = 32 and ends at 80. The second size call replaces the height of 14 set by
// caption. Mouse input is off because a caption may overlap its knob.
UIViewNode knobCaptionAt(double x, double y, double height, const char* text, const char* font,
                         double width = kKnobCaptionWidth)
{
    return template_parts::caption(x + 16. - width / 2., y, width, text, "OscSlotCaption")
        .size(width, height)
        .attr("font", font)
        .attr("text-alignment", "center")
        .attr("mouse-enabled", false);
}

}  // namespace

UIViewNode knobCaption(double x, double y, const char* text)
{
    return knobCaptionAt(x, y - 13., 13., text, "Barlow-Condensed-11");
}

// Starts at y + 30, two pixels inside the knob's cell, and ends at y + 41.
UIViewNode knobCaptionBelow(double x, double y, const char* text)
{
    return knobCaptionAt(x, y + 30., 11., text, "Barlow-Condensed-11");
}

UIViewNode narrowKnobCaptionBelow(double x, double y, const char* text)
{
    return knobCaptionAt(x, y + 30., 11., text, "Barlow-Condensed-9", 34.);
}

// Two pixels wider than the narrow caption below a knob; its lower edge meets the knob's top.
UIViewNode narrowKnobCaption(double x, double y, const char* text)
{
    return knobCaptionAt(x, y - 11., 11., text, "Barlow-Condensed-9", 36.);
}

// Uses the same vertical offsets as knobCaption and knobCaptionBelow, so wide and normal captions
// line up in one row.
UIViewNode wideKnobCaption(double x, double y, double width, const char* text, bool small, bool below)
{
    const char* font = small ? "Barlow-Condensed-9" : "Barlow-Condensed-11";
    return below ? knobCaptionAt(x, y + 30., 11., text, font, width)
                 : knobCaptionAt(x, y - 13., 13., text, font, width);
}

// With a height of 11, the offset of 10 centres the text on the 32-pixel switch to within half a
// pixel.
UIViewNode switchCaptionRight(double x, double y, double width, const char* text)
{
    return template_parts::caption(x + 26., y + 10., width, text, "OscSlotCaption")
        .size(width, 11)
        .attr("font", "Barlow-Condensed-9")
        .attr("text-alignment", "left")
        .attr("mouse-enabled", false);
}

UIViewNode smallCaption(double x, double y, double width, const char* text)
{
    return template_parts::caption(x, y, width, text, "OscSlotCaption")
        .size(width, 11)
        .attr("font", "Barlow-Condensed-11")
        .attr("text-alignment", "center")
        .attr("mouse-enabled", false);
}

namespace template_parts {

void addTags(vgui::UIDescriptionBuilder& builder, std::span<const NamedTag> tags)
{
    for (const NamedTag& named : tags)
        builder.tag(named.name, named.tag);
}

void addColours(vgui::UIDescriptionBuilder& builder, std::span<const NamedColour> colours)
{
    for (const NamedColour& named : colours)
        builder.color(named.name, named.colour);
}

// The inner container gets no position of its own; moving the template is the outer one's job.
vgui::UIViewNode templateAt(const char* name, double x, double y, double width, double height)
{
    return vgui::view("CViewContainer")
        .at(x, y)
        .size(width, height)
        .attr("transparent", true)
        .add(vgui::view("CViewContainer").size(width, height).attr("template", name));
}

vgui::UIViewNode caption(double x, double y, double width, const char* text, const char* colour)
{
    return vgui::view("CTextLabel")
        .at(x, y)
        .size(width, 14)
        .attr("title", text)
        .attr("font-color", colour)
        .attr("back-color", "~ TransparentCColor")
        .attr("frame-color", "~ TransparentCColor");
}

}  // namespace template_parts
