#include "resources/uidesc/ArpPageTemplates.h"

#include "sdk/gui/uidesc/UIDescriptionBuilder.h"

#include <iterator>
#include <string>

using namespace vgui;

namespace {

struct ArpTag
{
    const char* name;
    int32_t value;
};

constexpr ArpTag kArpPageTags[] = {
    {"UI::Arp::kUIParamClipLength", 400000000},
    {"UI::Arp::kUIParamBeatRetrigFlash", 400000010},
    {"UI::Arp::kUIParamNoteRetrigFlash", 400000011},
    {"UI::Arp::kUIParamShowPianoRoll", 400000013},
    {"UI::Arp::kUIParamHidePianoRoll", 400000014},
    {"UI::Arp::kUIParamClipMenu", 400000016},
    {"UI::Arp::kUIParamClipRockerSwitch", 400000017},
    {"UI::Arp::kUIParamBankMenu", 400000018},
    {"UI::Arp::kUIParamBankRockerSwitch", 400000019},
    {"UI::Arp::kUIParamClipName", 400000020},
    {"UI::Arp::kUIParamEditAllClips", 400000021},
    {"UI::Arp::kUIParamArpShapeRockerSwitch", 400000022},
    {"UI::Arp::kUIParamTransposeShapeRockerSwitch", 400000023},
    {"ArpClip::kParamShape", 0},
    {"ArpClip::kParamNoteRetrig", 5},
    {"ArpClip::kParamFirstNoteRetrig", 6},
    {"ArpClip::kParamBeatRetrig", 7},
    {"ArpClip::kParamRetrigRate", 8},
    {"ArpClip::kParamTransposeShape", 12},
    {"ArpClip::kParamPlaybackMode", 17},
    {"ArpClip::kParamPlaybackModeTime", 18},
    {"ArpClip::kParamRangeWrapMode", 20},
    {"ArpClip::kParamWrapTranspose", 21},
    {"ArpClip::kParamWrapRange", 22},
    {"ArpClip::kParamWrapPhantomNote", 23},
    {"ArpClip::kParamRate", 25},
    {"ArpClip::kParamBeatSync", 26},
    {"ArpClip::kParamDotted", 27},
    {"ArpClip::kParamTriplets", 28},
    {"ArpClip::kParamChance", 30},
};

UIViewNode arpCaption(double x, double y, double width, const char* text)
{
    return view("CTextLabel")
        .at(x, y)
        .size(width, 12)
        .attr("title", text)
        .attr("font-color", "ClipPlayerCaptionColor")
        .attr("back-color", "~ TransparentCColor")
        .attr("frame-color", "~ TransparentCColor");
}

// A switch, button or knob.
UIViewNode arpSwitch(const char* kind, double x, double y, double width, double height, const char* tag)
{
    auto node = view(kind).at(x, y).size(width, height).attr("control-tag", tag);
    const std::string type = kind;
    if (type == "VellRockerSwitch")
        node.attr("bitmap", "control_rocker");
    else if (type == "VellOnOffButton" || type == "VellKickButton")
        node.attr("bitmap", "control_switch");
    return node;
}

// A menu, value box or text field.
UIViewNode arpControl(const char* kind, double x, double y, double width, double height, const char* tag)
{
    return arpSwitch(kind, x, y, width, height, tag)
        .attr("font-color", "ClipPlayerTextColor")
        .attr("back-color", "ClipPlayerFieldColor")
        .attr("frame-color", "ClipPlayerFieldColor");
}

UIViewNode arpLabel(const char* name, const char* title, double x, double y, double width)
{
    return view("VellTextLabel")
        .attr("custom-view-name", name)
        .attr("title", title)
        .attr("mouse-enabled", false)
        .at(x, y)
        .size(width, 12)
        .attr("font-color", "ClipPlayerTextColor")
        .attr("transparent", true)
        .attr("style-no-frame", true);
}

UIViewNode arpTemplate()
{
    auto page = view("CViewContainer")
                    .size(560, 150)
                    .attr("background-color", "ClipPlayerBackground")
                    .sub("ArpController");
    // Slot, files, name and length.
    page.add(arpLabel("SelectedClipLabel", "", 8, 8, 50))
        .add(arpControl("VellAdvancedOptionMenu", 60, 6, 150, 16, "UI::Arp::kUIParamClipMenu"))
        .add(arpSwitch("VellRockerSwitch", 212, 6, 16, 16, "UI::Arp::kUIParamClipRockerSwitch"))
        .add(arpControl("CBitmapTextEdit", 60, 6, 150, 16, "UI::Arp::kUIParamClipName")
                 .attr("mouse-enabled", false)
                 .attr("transparent", true))
        .add(arpControl("VellAdvancedOptionMenu", 236, 6, 130, 16, "UI::Arp::kUIParamBankMenu"))
        .add(arpSwitch("VellRockerSwitch", 368, 6, 16, 16, "UI::Arp::kUIParamBankRockerSwitch"))
        .add(arpCaption(386, 8, 46, "LENGTH"))
        .add(arpControl("BarBeatNumbox", 432, 6, 90, 16, "UI::Arp::kUIParamClipLength"))
        .add(arpSwitch("VellOnOffButton", 528, 6, 24, 16, "UI::Arp::kUIParamShowPianoRoll"))
        .add(arpSwitch("VellKickButton", 528, 26, 24, 16, "UI::Arp::kUIParamHidePianoRoll"));
    // Mode and transpose shape with their steppers.
    page.add(arpCaption(8, 30, 80, "MODE"))
        .add(arpControl("VellAdvancedOptionMenu", 8, 44, 80, 16, "ArpClip::kParamShape"))
        .add(arpSwitch("VellRockerSwitch", 90, 44, 16, 16, "UI::Arp::kUIParamArpShapeRockerSwitch"))
        .add(arpCaption(112, 30, 80, "TRANSPOSE"))
        .add(arpControl("VellAdvancedOptionMenu", 112, 44, 80, 16, "ArpClip::kParamTransposeShape"))
        .add(arpSwitch("VellRockerSwitch", 194, 44, 16, 16, "UI::Arp::kUIParamTransposeShapeRockerSwitch"));
    // Retriggers with their indicators.
    page.add(arpCaption(216, 30, 84, "NOTE RETRIG"))
        .add(arpControl("DraggableParamDisplay", 216, 44, 40, 16, "ArpClip::kParamNoteRetrig"))
        .add(arpControl("DraggableParamDisplay", 258, 44, 30, 16, "ArpClip::kParamFirstNoteRetrig"))
        .add(arpSwitch("VellOnOffButton", 290, 44, 10, 16, "UI::Arp::kUIParamNoteRetrigFlash")
                 .attr("mouse-enabled", false))
        .add(arpCaption(306, 30, 84, "BEAT RETRIG"))
        .add(arpControl("DraggableParamDisplay", 306, 44, 40, 16, "ArpClip::kParamBeatRetrig"))
        .add(arpControl("DraggableParamDisplay", 348, 44, 40, 16, "ArpClip::kParamRetrigRate"))
        .add(arpSwitch("VellOnOffButton", 390, 44, 10, 16, "UI::Arp::kUIParamBeatRetrigFlash")
                 .attr("mouse-enabled", false));
    // Playback and wrap.
    page.add(arpCaption(8, 66, 80, "PLAYBACK"))
        .add(arpControl("VellAdvancedOptionMenu", 8, 80, 80, 16, "ArpClip::kParamPlaybackMode"))
        .add(arpLabel("PlaybackModeTimeLabel", "TIME", 96, 66, 60))
        .add(arpControl("VellAdvancedOptionMenu", 96, 80, 60, 16, "ArpClip::kParamPlaybackModeTime"))
        .add(arpCaption(164, 66, 60, "WRAP"))
        .add(arpControl("VellAdvancedOptionMenu", 164, 80, 60, 16, "ArpClip::kParamRangeWrapMode"))
        .add(arpLabel("WrapPitchLabel", "WRAP PITCH", 232, 66, 80))
        .add(arpControl("DraggableParamDisplay", 232, 80, 40, 16, "ArpClip::kParamWrapTranspose"))
        .add(arpControl("DraggableParamDisplay", 274, 80, 40, 16, "ArpClip::kParamWrapRange"))
        .add(arpControl("DraggableParamDisplay", 316, 80, 40, 16, "ArpClip::kParamWrapPhantomNote"));
    // Rate, chance and edit-all.
    page.add(arpCaption(8, 104, 60, "RATE"))
        .add(arpSwitch("VectorKnob", 8, 118, 28, 28, "ArpClip::kParamRate"))
        .add(arpControl("DraggableParamDisplay", 40, 124, 60, 16, "ArpClip::kParamRate"))
        .add(arpSwitch("VellOnOffButton", 104, 124, 36, 16, "ArpClip::kParamBeatSync"))
        .add(arpSwitch("VellOnOffButton", 144, 124, 36, 16, "ArpClip::kParamDotted"))
        .add(arpSwitch("VellOnOffButton", 184, 124, 36, 16, "ArpClip::kParamTriplets"))
        .add(arpCaption(232, 104, 60, "CHANCE"))
        .add(arpSwitch("VectorKnob", 232, 118, 28, 28, "ArpClip::kParamChance"))
        .add(arpSwitch("VellOnOffButton", 300, 124, 60, 16, "UI::Arp::kUIParamEditAllClips"));
    return page;
}

}  // namespace

void addArpPageTemplates(UIDescriptionBuilder& builder)
{
    for (const ArpTag& tag : kArpPageTags)
        builder.tag(tag.name, tag.value);
    builder.tpl("Arp", arpTemplate());
}
