/*
 * Builds two horizontal strips of twelve slots as trees of view nodes and registers them with a
 * description builder. Both strips come from the same functions: addClipStripTemplates adds the
 * tags and colours, then passes a StripKind of names to strip, which calls slotView for the slots
 * and through it playButton. The arp flag decides where the two differ in structure: fixed button
 * values and two text labels for one kind, a selection bar for the other. No state is kept between
 * calls, as the nodes are returned by value.
 */
#include "resources/uidesc/ClipStripTemplates.h"

#include "sdk/gui/uidesc/UIDescriptionBuilder.h"

#include <string>

using namespace vgui;

namespace {

// The pitch from slot to slot, not the drawn width. A slot view is 2 pixels narrower, which leaves
// a gap between neighbours: slot 1 covers 56 to 110 and slot 2 starts at 112.
constexpr double kSlotWidth = 56;
constexpr double kSlotHeight = 64;
constexpr int kNumSlots = 12;

// Filled by position in addClipStripTemplates. Seven of the eight fields are plain strings, so two
// swapped names would still compile and bind the wrong page, tag or view class.
struct StripKind
{
    const char* templateName;
    const char* stripPage;
    const char* slotPage;
    const char* selectedTag;
    const char* transposeTag;
    const char* playTag;
    const char* playButton;
    bool arp;
};

// The arp pattern's button stands for its slot as the active pattern; a click on the active one
// still reports (to retrigger it).
UIViewNode playButton(const StripKind& kind, int slot)
{
    // Positions are relative to the slot. The button covers 36 to 52 across and 48 to 64 down,
    // flush with the slot's bottom edge; its x follows kSlotWidth, but its y is a fixed number
    // that has to be changed by hand along with kSlotHeight.
    auto button = view(kind.playButton)
                      .at(kSlotWidth - 20, 48)
                      .size(16, 16)
                      .attr("control-tag", kind.playTag)
                      .attr("bitmap", "button_clip_play");
    // For slot 3 both values are 3.0. The MIDI kind sets neither.
    if (kind.arp)
        button.attr("clickValue", double(slot)).attr("toggleValue", double(slot));
    return button;
}

UIViewNode slotView(const StripKind& kind, int slot)
{
    // The suffix gives page names from ClipSlotController0 to ClipSlotController11. All twelve
    // slots of a strip carry the same transpose and play tags, so this name is what tells one
    // slot's controls from another's. The name field and transpose box use the slot's background
    // colour for back and frame, so that no box shows around the text.
    auto node = view("ClipSlot")
                    .sub(std::string(kind.slotPage) + std::to_string(slot))
                    .at(slot * kSlotWidth, 0)
                    .size(kSlotWidth - 2, kSlotHeight)
                    .attr("selectedClipTag", kind.selectedTag)
                    .attr("background-color", "ClipSlotBackground")
                    .attr("transparent", false)
                    .add(view("CBitmapTextEdit")
                             .at(2, 2)
                             .size(kSlotWidth - 6, 12)
                             .attr("requiresDoubleClick", true)
                             .attr("font-color", "ClipSlotNameColor")
                             .attr("back-color", "ClipSlotBackground")
                             .attr("frame-color", "ClipSlotBackground"))
                    .add(view("ClipOverview")
                             .at(2, 16)
                             .size(kSlotWidth - 6, 30)
                             .attr("mouse-enabled", false)
                             .attr("noteColor", "ClipOverviewNoteColor")
                             .attr("noteActiveColor", "ClipOverviewNoteActiveColor")
                             .attr("noteOutsideRegionColor", "ClipOverviewNoteOutsideRegionColor")
                             .attr("playheadColor", "ClipOverviewPlayheadColor"))
                    .add(view("ClipTransposeControl")
                             .at(2, 48)
                             .size(28, 14)
                             .attr("control-tag", kind.transposeTag)
                             .attr("font-color", "ClipSlotNameColor")
                             .attr("back-color", "ClipSlotBackground")
                             .attr("frame-color", "ClipSlotBackground"))
                    .add(playButton(kind, slot));
    // The labels lie over the overview, which spans 16 to 46 down: the shape at 20 to 32, the rate
    // at 32 to 44. They ignore the mouse, as the overview does.
    if (kind.arp) {
        node.add(view("VellTextLabel")
                     .attr("custom-view-name", "AlgoArpShapeLabel")
                     .attr("mouse-enabled", false)
                     .at(2, 20)
                     .size(kSlotWidth - 6, 12)
                     .attr("font-color", "ClipSlotNameColor")
                     .attr("transparent", true)
                     .attr("style-no-frame", true))
            .add(view("VellTextLabel")
                     .attr("custom-view-name", "AlgoArpRateLabel")
                     .attr("mouse-enabled", false)
                     .at(2, 32)
                     .size(kSlotWidth - 6, 12)
                     .attr("font-color", "ClipSlotNameColor")
                     .attr("transparent", true)
                     .attr("style-no-frame", true));
    } else {
        // The bar takes the bottom 2 pixels, 62 to 64, which the play button also reaches. With
        // its mouse input off it leaves clicks there to the button.
        node.add(view("ColorView")
                     .attr("custom-view-name", "SelectedOverlay")
                     .attr("mouse-enabled", false)
                     .at(0, kSlotHeight - 2)
                     .size(kSlotWidth - 2, 2)
                     .attr("fillColor", "ClipSlotSelectedColor"));
    }
    return node;
}

UIViewNode strip(const StripKind& kind)
{
    // Twelve slots of 56 make the strip 672 wide; the last slot covers 616 to 670.
    auto node = view("CViewContainer")
                    .size(kNumSlots * kSlotWidth, kSlotHeight)
                    .attr("transparent", true)
                    .sub(kind.stripPage);
    for (int slot = 0; slot < kNumSlots; ++slot)
        node.add(slotView(kind, slot));
    return node;
}

}  // namespace

void addClipStripTemplates(UIDescriptionBuilder& builder)
{
    // Both play tags have the number 1000 under different names. A strip uses one or the other, so
    // they do not meet within a slot.
    builder.tag("UI::ClipPlayer::kUIParamSelectedClip", 408000000)
        .tag("Arp::kParamActiveClipID", 112000015)
        .tag("MidiClip::kParamTranspose", 7)
        .tag("ArpClip::kParamTranspose", 24)
        .tag("UI::MidiClipSlot::kUIParamPlay", 1000)
        .tag("UI::ArpClipSlot::kUIParamPlay", 1000)
        .color("ClipSlotBackground", CColor(32, 35, 41, 255))
        .color("ClipSlotNameColor", CColor(200, 206, 216, 255))
        .color("ClipSlotSelectedColor", CColor(255, 176, 46, 255))
        .color("ClipOverviewNoteColor", CColor(143, 184, 232, 255))
        .color("ClipOverviewNoteActiveColor", CColor(255, 176, 46, 255))
        .color("ClipOverviewNoteOutsideRegionColor", CColor(90, 96, 112, 255))
        .color("ClipOverviewPlayheadColor", CColor(255, 255, 255, 255));
    // The values follow the field order of StripKind. The closing flag picks the selection bar
    // here and the shape and rate labels in the strip below.
    builder.tpl("ClipSlotStrip",
                strip({"ClipSlotStrip", "MidiClipSlotContainerController", "ClipSlotController",
                       "UI::ClipPlayer::kUIParamSelectedClip", "MidiClip::kParamTranspose",
                       "UI::MidiClipSlot::kUIParamPlay", "ClipPlayButton", false}));
    builder.tpl("ArpSlotStrip",
                strip({"ArpSlotStrip", "ArpClipSlotContainerController", "ArpClipSlotController",
                       "Arp::kParamActiveClipID", "ArpClip::kParamTranspose", "UI::ArpClipSlot::kUIParamPlay",
                       "ArpPlayButton", true}));
}
