/*
 * Builds the arpeggiator panel as a tree of view nodes, 560 by 150 points, and hands it to the
 * builder with the tags its controls name. Nearly all nodes come from the clip_panel helpers,
 * which the clip player panel uses too, so a change to a helper shows on both pages. Controls and
 * tags are tied together only by strings: the name given to a helper must be spelled as in the tag
 * table. The colours are not registered here but in addClipPlayerPageTemplates.
 */
#include "resources/uidesc/ArpPageTemplates.h"

#include "resources/uidesc/ClipPlayerPageTemplates.h"
#include "resources/uidesc/TemplateParts.h"

#include "sdk/gui/uidesc/UIDescriptionBuilder.h"

#include <iterator>
#include <string>

using namespace vgui;

namespace {

// Each entry pairs a name with the number that becomes its control tag, and the table holds
// exactly the names that arpTemplate uses, so a new control needs an entry here as well. The UI
// entries lie from 400000000 upwards, clear of the clip player's, which start above 408000000. The
// ArpClip entries are small numbers that the MidiClip tags use too: 5 is ArpClip::kParamNoteRetrig
// here and MidiClip::kParamNoteGate there, so the number alone does not tell which setting is
// meant.
constexpr template_parts::NamedTag kArpPageTags[] = {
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

// Positions are points within the panel, laid out in rows: files at y 6, then captions at 30 and
// 66 with their controls 14 points below, then the knobs at 102. The knobs are 46 high and end at
// 148, two points above the panel's lower edge.
UIViewNode arpTemplate()
{
    // The name field is added after the pattern menu on the same rectangle (56, 6, 140 × 16);
    // being transparent and closed to the mouse, it is meant to leave the menu visible and
    // clickable. The two pattern editor buttons set their bitmap after switchControl has already
    // chosen "control_led_40", so they rely on the later value replacing the earlier one.
    auto page = view("CViewContainer")
                    .size(560, 150)
                    .attr("background-color", "ClipPlayerBackground")
                    .sub("ArpController");
    // Slot, files, name and length.
    page.add(clip_panel::namedLabel("SelectedClipLabel", "", 8, 8, 46))
        .add(clip_panel::field("VellAdvancedOptionMenu", 56, 6, 140, 16, "UI::Arp::kUIParamClipMenu"))
        .add(clip_panel::switchControl("VellRockerSwitch", 198, 6, 32, 16,
                                       "UI::Arp::kUIParamClipRockerSwitch"))
        .add(clip_panel::field("CBitmapTextEdit", 56, 6, 140, 16, "UI::Arp::kUIParamClipName")
                 .attr("mouse-enabled", false)
                 .attr("transparent", true))
        .add(clip_panel::field("VellAdvancedOptionMenu", 236, 6, 118, 16, "UI::Arp::kUIParamBankMenu"))
        .add(clip_panel::switchControl("VellRockerSwitch", 356, 6, 32, 16,
                                       "UI::Arp::kUIParamBankRockerSwitch"))
        .add(clip_panel::caption(388, 8, 52, "LENGTH"))
        .add(clip_panel::field("BarBeatNumbox", 440, 6, 84, 16, "UI::Arp::kUIParamClipLength"))
        // The pattern editor's buttons, each naming what it does.
        .add(clip_panel::switchControl("VellOnOffButton", 512, 26, 40, 16, "UI::Arp::kUIParamShowPianoRoll")
                 .attr("bitmap", "button_arp_pattern_edit"))
        .add(clip_panel::switchControl("VellKickButton", 512, 46, 40, 16, "UI::Arp::kUIParamHidePianoRoll")
                 .attr("bitmap", "button_arp_pattern_close"));
    // Mode and transpose shape with their steppers.
    page.add(clip_panel::caption(8, 30, 64, "MODE"))
        .add(clip_panel::paramMenu(8, 44, 64, 16, "ArpClip::kParamShape"))
        .add(clip_panel::switchControl("VellRockerSwitch", 74, 44, 32, 16,
                                       "UI::Arp::kUIParamArpShapeRockerSwitch"))
        .add(clip_panel::caption(104, 30, 76, "TRANSPOSE"))
        .add(clip_panel::paramMenu(110, 44, 64, 16, "ArpClip::kParamTransposeShape"))
        .add(clip_panel::switchControl("VellRockerSwitch", 176, 44, 32, 16,
                                       "UI::Arp::kUIParamTransposeShapeRockerSwitch"));
    // Retriggers with their indicators.
    page.add(clip_panel::caption(216, 30, 84, "NOTE RETRIG"))
        .add(clip_panel::field("DraggableParamDisplay", 216, 44, 40, 16, "ArpClip::kParamNoteRetrig"))
        .add(clip_panel::field("DraggableParamDisplay", 258, 44, 30, 16, "ArpClip::kParamFirstNoteRetrig"))
        .add(clip_panel::switchControl("VellOnOffButton", 290, 44, 10, 16, "UI::Arp::kUIParamNoteRetrigFlash")
                 .attr("mouse-enabled", false))
        .add(clip_panel::caption(306, 30, 84, "BEAT RETRIG"))
        .add(clip_panel::field("DraggableParamDisplay", 306, 44, 40, 16, "ArpClip::kParamBeatRetrig"))
        .add(clip_panel::field("DraggableParamDisplay", 348, 44, 40, 16, "ArpClip::kParamRetrigRate"))
        .add(clip_panel::switchControl("VellOnOffButton", 390, 44, 10, 16, "UI::Arp::kUIParamBeatRetrigFlash")
                 .attr("mouse-enabled", false));
    // Playback and wrap.
    page.add(clip_panel::caption(8, 66, 80, "PLAYBACK"))
        .add(clip_panel::paramMenu(8, 80, 80, 16, "ArpClip::kParamPlaybackMode"))
        .add(clip_panel::namedLabel("PlaybackModeTimeLabel", "TIME", 96, 66, 60))
        .add(clip_panel::paramMenu(96, 80, 60, 16, "ArpClip::kParamPlaybackModeTime"))
        .add(clip_panel::caption(164, 66, 60, "WRAP"))
        .add(clip_panel::paramMenu(164, 80, 60, 16, "ArpClip::kParamRangeWrapMode"))
        .add(clip_panel::namedLabel("WrapPitchLabel", "WRAP PITCH", 232, 66, 80))
        .add(clip_panel::field("DraggableParamDisplay", 232, 80, 40, 16, "ArpClip::kParamWrapTranspose"))
        .add(clip_panel::field("DraggableParamDisplay", 274, 80, 40, 16, "ArpClip::kParamWrapRange"))
        .add(clip_panel::field("DraggableParamDisplay", 316, 80, 40, 16, "ArpClip::kParamWrapPhantomNote"));
    // Rate, chance and edit-all: the knobs beside their captions and value boxes.
    page.add(clip_panel::switchControl("VectorKnob", 4, 102, 44, 46, "ArpClip::kParamRate"))
        .add(clip_panel::caption(48, 108, 52, "RATE"))
        .add(clip_panel::field("DraggableParamDisplay", 48, 124, 52, 16, "ArpClip::kParamRate"));
    // A separate call, since the helper adds to the page it is given and returns nothing to chain
    // on. From x 104 the three switches start at 104, 142 and 180 and end at 216, which leaves six
    // points before the chance knob at 222.
    clip_panel::addRateSwitches(page, 104, 110, "ArpClip::kParamBeatSync", "ArpClip::kParamDotted",
                                "ArpClip::kParamTriplets");
    // Chance has a knob and a caption but no value box, unlike rate, whose knob and box share one
    // tag. The edit-all button is 60 wide and so takes the bitmap "control_led_60".
    page.add(clip_panel::switchControl("VectorKnob", 222, 102, 44, 46, "ArpClip::kParamChance"))
        .add(clip_panel::caption(266, 116, 56, "CHANCE"))
        .add(clip_panel::caption(326, 110, 60, "EDIT ALL"))
        .add(clip_panel::switchControl("VellOnOffButton", 326, 124, 60, 16, "UI::Arp::kUIParamEditAllClips"));
    return page;
}

}  // namespace

// A description that carries this panel also needs addClipPlayerPageTemplates, which registers the
// ClipPlayer colours the nodes name; norva2-render refuses a description with unknown names.
void addArpPageTemplates(UIDescriptionBuilder& builder)
{
    template_parts::addTags(builder, kArpPageTags);
    builder.tpl("ArpPanel", arpTemplate());
}
