// Both clip strips of twelve slots as a page of their own, built by the product editor's page
// factory on a run loop the test gives.
#pragma once

#include "sdk/gui/uidesc/UIDescriptionBuilder.h"
#include "source/GUI/Editor/NorvaEditor.h"
#include "source/GUI/Editor/NorvaUIDescription.h"
#include "tests/support/LoopPageEditor.h"

#include <gtest/gtest.h>

#include <string>

namespace clip_strip_test {

using vgui::IRunLoopService;
using vgui::makeOwned;
using vgui::SharedPointer;
using vgui::UIDescriptionBuilder;
using vgui::UIViewNode;
using vgui::view;

// Slots carry only tag names; stripDescription binds "SelectedClip" and "ActiveArp" to these ids.
constexpr vst3::ParamID kSelectedClipID = 408000000;
constexpr vst3::ParamID kActiveArpID = 112000015;
// Twelve slots of this width fill a strip's 480 px exactly: slot 11 covers 440 to 480.
constexpr double kSlotWidth = 40.0;
constexpr double kArpTop = 100.0;

// The editor with its pages on the test's clock.
using StripEditor = LoopPageEditor;

// Builds one slot for either strip. The number is appended to the controller name, so page
// "ClipSlotController" and slot 3 give "ClipSlotController3". The name field, overview and
// transpose control are common; arp chooses the play button, the tags and the extra labels.
inline UIViewNode slotNode(const char* page, int32_t slot, const char* selectedTag, bool arp)
{
    auto play =
        view(arp ? "ArpPlayButton" : "ClipPlayButton").at(28, 44).size(12, 12).attr("control-tag", "Play");
    // An arp button has its slot number as both click and toggle value, 3 and 3 for slot 3. A clip
    // button gets neither attribute.
    if (arp)
        play.attr("clickValue", double(slot)).attr("toggleValue", double(slot));
    auto node = view("ClipSlot")
                    .sub(std::string(page) + std::to_string(slot))
                    .at(slot * kSlotWidth, 0)
                    .size(kSlotWidth, 60)
                    .attr("selectedClipTag", selectedTag)
                    .add(view("CBitmapTextEdit").at(0, 0).size(40, 12).attr("requiresDoubleClick", true))
                    .add(view("ClipOverview").at(0, 12).size(40, 28).attr("mouse-enabled", false))
                    .add(view("ClipTransposeControl")
                             .at(0, 44)
                             .size(20, 12)
                             .attr("control-tag", arp ? "ArpTranspose" : "Transpose"))
                    .add(std::move(play));
    // These views are added last and so lie on top. The arp labels cover part of the overview,
    // which spans 12 to 40, and take no mouse input, so a press there is left to the slot.
    if (arp)
        node.add(view("VellTextLabel")
                     .attr("custom-view-name", "AlgoArpShapeLabel")
                     .attr("mouse-enabled", false)
                     .at(0, 28)
                     .size(40, 10))
            .add(view("VellTextLabel")
                     .attr("custom-view-name", "AlgoArpRateLabel")
                     .attr("mouse-enabled", false)
                     .at(0, 38)
                     .size(40, 6));
    else
        node.add(view("CView")
                     .attr("custom-view-name", "SelectedOverlay")
                     .attr("mouse-enabled", false)
                     .at(0, 40)
                     .size(40, 4));
    return node;
}

// The MIDI strip at the top, the arp strip at kArpTop, in a 500 x 200 page.
inline SharedPointer<NorvaUIDescription> stripDescription()
{
    UIDescriptionBuilder builder;
    auto midi = view("CViewContainer").sub("MidiClipSlotContainerController").at(0, 0).size(480, 60);
    auto arp = view("CViewContainer").sub("ArpClipSlotContainerController").at(0, kArpTop).size(480, 60);
    // Both containers must be filled before they are moved into the page template below.
    for (int32_t s = 0; s < 12; ++s) {
        midi.add(slotNode("ClipSlotController", s, "SelectedClip", false));
        arp.add(slotNode("ArpClipSlotController", s, "ActiveArp", true));
    }
    // The play buttons of both strips share tag 1000, while the transpose controls differ: 7 for
    // clips, 24 for arps.
    builder.tag("SelectedClip", kSelectedClipID)
        .tag("ActiveArp", kActiveArpID)
        .tag("Play", 1000)
        .tag("Transpose", 7)
        .tag("ArpTranspose", 24)
        .tpl("Page", view("CViewContainer").at(0, 0).size(500, 200).add(std::move(midi)).add(std::move(arp)));
    auto description = makeOwned<NorvaUIDescription>();
    // EXPECT is used because ASSERT cannot return from a function with a result. After a parse
    // error the description is still returned, with the error text in the test output.
    EXPECT_TRUE(description->parse(builder.write())) << description->getParseError();
    return description;
}

}  // namespace clip_strip_test
