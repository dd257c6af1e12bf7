/*
 * Supplies the node helpers shared by the clip player and arpeggiator panels, then builds the clip
 * player panel from them and registers its tags and colours. The helpers are layered: paramMenu
 * extends field, and field extends switchControl, so a change to the lowest one reaches all three.
 * Controls are bound to tags by name alone, while the tag numbers come from the position in a
 * table or from a parallel index table. The order of those tables is therefore part of their
 * meaning.
 */
#include "resources/uidesc/ClipPlayerPageTemplates.h"

#include "sdk/gui/uidesc/UIDescriptionBuilder.h"

#include <string>

using namespace vgui;

namespace clip_panel {

// Captions are 12 points high, and the pages place most of them 14 points above their control,
// which leaves a gap of two.
UIViewNode caption(double x, double y, double width, const char* text)
{
    return view("CTextLabel")
        .at(x, y)
        .size(width, 12)
        .attr("title", text)
        .attr("font-color", "ClipPlayerCaptionColor")
        .attr("back-color", "~ TransparentCColor")
        .attr("frame-color", "~ TransparentCColor");
}

// Picks the bitmap from the view class and, for on/off and kick buttons, from the width: 36 gives
// "control_led_36", and a fraction is cut off. A button of a new width therefore needs a bitmap of
// that name, unless the caller sets its own afterwards. Any other class gets no bitmap, which is
// what lets field build on this helper.
UIViewNode switchControl(const char* kind, double x, double y, double width, double height, const char* tag)
{
    auto node = view(kind).at(x, y).size(width, height).attr("control-tag", tag);
    // Copied into a string because == on two character pointers would compare addresses instead of
    // text.
    const std::string type = kind;
    if (type == "VellRockerSwitch")
        node.attr("bitmap", "control_rocker_small");
    else if (type == "VectorKnob")
        node.attr("bitmap", "control_vector_knob_small").attr("handle-bitmap", "control_vector_knob_handle");
    else if (type == "VellOnOffButton" || type == "VellKickButton")
        node.attr("bitmap", "control_led_" + std::to_string(static_cast<int>(width)));
    return node;
}

// Frame and back share one colour, so the edge does not stand out from the box. The classes the
// pages pass here match none of the bitmap cases in switchControl.
UIViewNode field(const char* kind, double x, double y, double width, double height, const char* tag)
{
    return switchControl(kind, x, y, width, height, tag)
        .attr("font-color", "ClipPlayerTextColor")
        .attr("back-color", "ClipPlayerFieldColor")
        .attr("frame-color", "ClipPlayerFieldColor");
}

// The file and bank menus call field directly and so go without the check style.
UIViewNode paramMenu(double x, double y, double width, double height, const char* tag)
{
    // Filled from the parameter's list when the page binds it, so it shows the value at rest.
    return field("VellAdvancedOptionMenu", x, y, width, height, tag).attr("menu-check-style", true);
}

// Unlike a caption, this label carries a custom view name. Both panels use
// "PlaybackModeTimeLabel", each under its own sub-controller, so the names must stay as they are
// spelled.
UIViewNode namedLabel(const char* name, const char* title, double x, double y, double width)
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

// Appends to the caller's page. Each switch is 36 wide at a step of 38, so the group spans 112
// points: from x 72 it ends at 184.
void addRateSwitches(UIViewNode& page, double x, double y, const char* sync, const char* dotted,
                     const char* triplets)
{
    const char* captions[] = {"SYNC", "DOT", "TRIP"};
    const char* tags[] = {sync, dotted, triplets};
    for (int i = 0; i < 3; ++i)
        page.add(caption(x + 38 * i, y, 36, captions[i]))
            .add(switchControl("VellOnOffButton", x + 38 * i, y + 14, 36, 16, tags[i]));
}

}  // namespace clip_panel

namespace {

// Paired by position with kClipPlayerUIIndices, so both tables must keep the same length and
// order; the registering loop takes its bound from this one.
constexpr const char* kClipPlayerUITags[] = {
    "UI::ClipPlayer::kUIParamClipName",        "UI::ClipPlayer::kUIParamClipLength",
    "UI::ClipPlayer::kUIParamCloseClipPlayer", "UI::ClipPlayer::kUIParamRecord",
    "UI::ClipPlayer::kUIParamRecordStart",     "UI::ClipPlayer::kUIParamRecordDone",
    "UI::ClipPlayer::kUIParamRecordCommit",    "UI::ClipPlayer::kUIParamRecordUndo",
    "UI::ClipPlayer::kUIParamClipMenu",        "UI::ClipPlayer::kUIParamClipRockerSwitch",
    "UI::ClipPlayer::kUIParamBankMenu",        "UI::ClipPlayer::kUIParamBankRockerSwitch",
    "UI::ClipPlayer::kUIParamEditAllClips"};
// Added to 408000000 to give the tag: kUIParamRecord is fourth in its table and meets 15 here, so
// its tag is 408000015. The gaps mean the position cannot stand in for the index.
constexpr int kClipPlayerUIIndices[] = {1, 2, 4, 15, 16, 17, 18, 19, 23, 24, 25, 26, 27};

// The slot settings but the transpose (the strips name it already), by index.
constexpr const char* kMidiClipSlotTags[] = {"MidiClip::kParamPlaybackMode",
                                             "MidiClip::kParamPlaybackModeTime",
                                             "MidiClip::kParamLaunchQuantize",
                                             "MidiClip::kParamLaunchRetrig",
                                             "MidiClip::kParamVelocityTrigger",
                                             "MidiClip::kParamNoteGate",
                                             "MidiClip::kParamSpanKeyboardMode",
                                             nullptr,
                                             "MidiClip::kParamRate",
                                             "MidiClip::kParamBeatSync",
                                             "MidiClip::kParamDotted",
                                             "MidiClip::kParamTriplets",
                                             "MidiClip::kParamRegionOffset"};

UIViewNode clipPlayerTemplate()
{
    auto page = view("CViewContainer")
                    .size(560, 120)
                    .attr("background-color", "ClipPlayerBackground")
                    .sub("ClipPlayerController");
    // Files, name and length.
    page.add(clip_panel::field("VellAdvancedOptionMenu", 8, 6, 150, 16, "UI::ClipPlayer::kUIParamClipMenu"))
        .add(clip_panel::switchControl("VellRockerSwitch", 160, 6, 32, 16,
                                       "UI::ClipPlayer::kUIParamClipRockerSwitch"))
        .add(clip_panel::field("CBitmapTextEdit", 8, 6, 150, 16, "UI::ClipPlayer::kUIParamClipName")
                 .attr("mouse-enabled", false)
                 .attr("transparent", true))
        .add(clip_panel::field("VellAdvancedOptionMenu", 198, 6, 136, 16, "UI::ClipPlayer::kUIParamBankMenu"))
        .add(clip_panel::switchControl("VellRockerSwitch", 336, 6, 32, 16,
                                       "UI::ClipPlayer::kUIParamBankRockerSwitch"))
        .add(clip_panel::caption(372, 8, 52, "LENGTH"))
        .add(clip_panel::field("BarBeatNumbox", 424, 6, 90, 16, "UI::ClipPlayer::kUIParamClipLength"))
        .add(clip_panel::switchControl("VellKickButton", 536, 6, 16, 16,
                                       "UI::ClipPlayer::kUIParamCloseClipPlayer")
                 .attr("bitmap", "button_clip_close"));
    // Playback.
    page.add(clip_panel::caption(8, 30, 80, "PLAYBACK"))
        .add(clip_panel::paramMenu(8, 44, 80, 16, "MidiClip::kParamPlaybackMode"))
        .add(clip_panel::namedLabel("PlaybackModeTimeLabel", "TIME", 96, 30, 60))
        .add(clip_panel::paramMenu(96, 44, 60, 16, "MidiClip::kParamPlaybackModeTime"));
    // In the order of slots 2 to 6 of kMidiClipSlotTags: "QUANTIZE" labels slot 2 and "SPAN KBD"
    // slot 6. Reordering either list alone would put captions over the wrong menus.
    const char* launchCaptions[] = {"QUANTIZE", "RETRIG", "VEL TRIG", "GATE", "SPAN KBD"};
    for (int i = 0; i < 5; ++i) {
        // One point further left and two wider than the menu, so both share a centre: 163 + 31 and
        // 164 + 30 are both 194 for the first pair.
        page.add(clip_panel::caption(163 + 64 * i, 30, 62, launchCaptions[i]));
        page.add(clip_panel::paramMenu(164 + 64 * i, 44, 60, 16, kMidiClipSlotTags[2 + i]));
    }
    // Rate, transpose and offset.
    page.add(clip_panel::caption(8, 66, 60, "RATE"))
        .add(clip_panel::field("BitmapTextParamDisp", 8, 80, 60, 16, "MidiClip::kParamRate"));
    clip_panel::addRateSwitches(page, 72, 66, "MidiClip::kParamBeatSync", "MidiClip::kParamDotted",
                                "MidiClip::kParamTriplets");
    // The transpose tag is used here but not registered by this page, so the description must get
    // it from elsewhere.
    page.add(clip_panel::caption(188, 66, 80, "TRANSPOSE"))
        .add(clip_panel::field("DraggableParamDisplay", 196, 80, 60, 16, "MidiClip::kParamTranspose"))
        .add(clip_panel::caption(266, 66, 60, "OFFSET"))
        .add(clip_panel::field("DraggableParamDisplay", 266, 80, 56, 16, "MidiClip::kParamRegionOffset"))
        .add(clip_panel::caption(326, 66, 60, "EDIT ALL"))
        .add(clip_panel::switchControl("VellOnOffButton", 326, 80, 60, 16,
                                       "UI::ClipPlayer::kUIParamEditAllClips"));
    // Recording, a row of its own: the switch, then start, done, keep (commit) and undo, each
    // after its caption.
    const char* recordTags[] = {"UI::ClipPlayer::kUIParamRecord", "UI::ClipPlayer::kUIParamRecordStart",
                                "UI::ClipPlayer::kUIParamRecordDone", "UI::ClipPlayer::kUIParamRecordCommit",
                                "UI::ClipPlayer::kUIParamRecordUndo"};
    const char* recordCaptions[] = {"RECORD", "START", "DONE", "KEEP", "UNDO"};
    // Tags, captions and bitmaps are matched by index, so a change of order has to be made in all
    // three arrays.
    const char* recordArt[] = {"button_clip_record", "button_clip_start", "button_clip_done",
                               "button_clip_keep", "button_clip_undo"};
    // Only the first is an on/off button; the other four are kick buttons. The last button starts
    // at 236 + 74 × 4 = 532 and ends at 560, the panel's right edge, so a sixth would not fit at
    // this step. The bitmap set here takes the place of the "control_led_28" that switchControl
    // chose.
    for (int i = 0; i < 5; ++i)
        page.add(clip_panel::caption(184 + 74 * i, 102, 52, recordCaptions[i]))
            .add(clip_panel::switchControl(i == 0 ? "VellOnOffButton" : "VellKickButton", 236 + 74 * i, 100,
                                           28, 16, recordTags[i])
                     .attr("bitmap", recordArt[i]));
    return page;
}

}  // namespace

void addClipPlayerPageTemplates(UIDescriptionBuilder& builder)
{
    for (size_t i = 0; i < std::size(kClipPlayerUITags); ++i)
        builder.tag(kClipPlayerUITags[i], 408000000 + kClipPlayerUIIndices[i]);
    // The position is the tag number, and the bound of 13 is the table's length, to be raised with
    // it. The null entry at 7 is skipped yet holds its place, which keeps kParamRate at 8 and
    // kParamRegionOffset at 12.
    for (int i = 0; i < 13; ++i)
        if (kMidiClipSlotTags[i])
            builder.tag(kMidiClipSlotTags[i], i);
    // The arpeggiator panel names the first four as well, so changing one recolours both pages.
    builder.color("ClipPlayerBackground", CColor(27, 29, 35, 255))
        .color("ClipPlayerCaptionColor", CColor(130, 134, 144, 255))
        .color("ClipPlayerTextColor", CColor(220, 222, 228, 255))
        .color("ClipPlayerFieldColor", CColor(40, 43, 51, 255))
        .color("kMyGreyCColor", CColor(110, 114, 124, 255));
    builder.tpl("ClipPlayerPanel", clipPlayerTemplate());
}

// Neither panel's nodes refer to this colour, so the list records that code asks for it by name; a
// rename has to be made here and in the registration above.
std::vector<std::string> clipPlayerPageNamesUsedByCode()
{
    return {"kMyGreyCColor"};
}
