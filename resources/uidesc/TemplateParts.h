#pragma once

#include "sdk/gui/uidesc/UIDescriptionBuilder.h"

#include <cstdint>
#include <span>

// Controls the editor's templates share, drawn with the default skin's art.
// A 32-pixel knob of the skin's knob strip.
vgui::UIViewNode knob(double x, double y, const char* tag);
// A 32-pixel on/off switch of the skin's switch art.
vgui::UIViewNode toggle(double x, double y, const char* tag);
// The caption of a 32-pixel knob or switch at (x, y): its short name centred over it, or under it
// where the row above is taken, in the skin's caption font and colour.
vgui::UIViewNode knobCaption(double x, double y, const char* text);
vgui::UIViewNode knobCaptionBelow(double x, double y, const char* text);
// A caption below a knob or switch set closer than a caption's width to the next one: 34 pixels
// wide, in the smaller caption font.
vgui::UIViewNode narrowKnobCaptionBelow(double x, double y, const char* text);
vgui::UIViewNode narrowKnobCaption(double x, double y, const char* text);
// The caption of a knob with room either side: the width given, in the smaller caption font where
// the text is long, over the knob or under it.
vgui::UIViewNode wideKnobCaption(double x, double y, double width, const char* text, bool small,
                                 bool below = false);
// The caption of a 32-pixel switch at (x, y) right of its lamp, the width given, in the smaller
// caption font, left-aligned.
vgui::UIViewNode switchCaptionRight(double x, double y, double width, const char* text);
// A short caption 11 pixels high in the skin's caption font and colour, centred in its width.
vgui::UIViewNode smallCaption(double x, double y, double width, const char* text);

namespace template_parts {

// A name the description's views use for a parameter tag, and for a colour.
struct NamedTag
{
    const char* name;
    int32_t tag;
};
struct NamedColour
{
    const char* name;
    vgui::CColor colour;
};

void addTags(vgui::UIDescriptionBuilder& builder, std::span<const NamedTag> tags);
void addColours(vgui::UIDescriptionBuilder& builder, std::span<const NamedColour> colours);
// Another template at a place: a view that stands for a template is the template's root as it
// is (at the root's own origin), so a transparent container of its size places it.
vgui::UIViewNode templateAt(const char* name, double x, double y, double width, double height);
// A one-line text label on a transparent background, in the named colour.
vgui::UIViewNode caption(double x, double y, double width, const char* text, const char* colour);

}  // namespace template_parts
