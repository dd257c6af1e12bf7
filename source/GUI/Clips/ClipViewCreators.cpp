/*
 * Builds the list of creators for the clip strips' views. Each entry pairs a view name and the
 * name of its base with the attributes that can be set on it, and with a lambda that constructs
 * the view from the rectangle and, where needed, the listener and tag in VellViewInputs. The
 * finished list belongs to the caller.
 */
#include "source/GUI/Clips/ClipViewCreators.h"

#include "source/GUI/Clips/ClipSlot.h"
#include "source/GUI/Clips/ClipWidgets.h"
#include "source/GUI/Views/VellViewCreator.h"

using namespace vgui;

namespace {

// The member pointer picks the colour, so one getter and one setter serve the four overview
// colours. Both lambdas hold it by value and stay valid after this call returns.
VellViewCreator<ClipOverview>::Attribute overviewColourAttribute(const char* name,
                                                                 CColor ClipOverview::*member)
{
    return ColorAttribute<ClipOverview>(
        name, [member](const ClipOverview& view) { return view.*member; },
        [member](ClipOverview& view, CColor colour) {
            // noteColour and outsideColour are part of the overview's image key, so the redraw
            // requested here also rebuilds the stored bars when one of them changes.
            view.*member = colour;
            view.setDirty();
        });
}

}  // namespace

std::vector<std::unique_ptr<VellViewCreatorBase>> clipViewCreators()
{
    std::vector<std::unique_ptr<VellViewCreatorBase>> creators;
    creators.push_back(std::make_unique<VellViewCreator<ClipSlot>>(
        "ClipSlot", "CViewContainer",
        std::vector{TagAttribute<ClipSlot>("selectedClipTag", &ClipSlot::getSelectedClipTag,
                                           &ClipSlot::setSelectedClipTag)},
        [](const VellViewInputs& in) { return new ClipSlot(in.rect, in.listener); }));
    // An empty attribute list has to spell out its element type, because std::vector{} has nothing
    // to deduce it from.
    creators.push_back(std::make_unique<VellViewCreator<ClipNameLabel>>(
        "ClipNameLabel", "VellTextLabel", std::vector<VellViewCreator<ClipNameLabel>::Attribute>{},
        [](const VellViewInputs& in) { return new ClipNameLabel(in.rect); }));
    creators.push_back(std::make_unique<VellViewCreator<ClipOverview>>(
        "ClipOverview", "CView",
        std::vector{overviewColourAttribute("noteColor", &ClipOverview::noteColour),
                    overviewColourAttribute("noteActiveColor", &ClipOverview::activeColour),
                    overviewColourAttribute("noteOutsideRegionColor", &ClipOverview::outsideColour),
                    overviewColourAttribute("playheadColor", &ClipOverview::playheadColour)},
        [](const VellViewInputs& in) { return new ClipOverview(in.rect, in.listener); }));
    // The play buttons also take the tag, by which the MIDI slot's controller recognises a start
    // or stop in valueChanged.
    creators.push_back(std::make_unique<VellViewCreator<ClipPlayButton>>(
        "ClipPlayButton", "VellOnOffButton", std::vector<VellViewCreator<ClipPlayButton>::Attribute>{},
        [](const VellViewInputs& in) { return new ClipPlayButton(in.rect, in.listener, in.tag); }));
    creators.push_back(std::make_unique<VellViewCreator<ArpPlayButton>>(
        "ArpPlayButton", "VellRadioButton", std::vector<VellViewCreator<ArpPlayButton>::Attribute>{},
        [](const VellViewInputs& in) { return new ArpPlayButton(in.rect, in.listener, in.tag); }));
    creators.push_back(std::make_unique<VellViewCreator<ClipTransposeControl>>(
        "ClipTransposeControl", "SimpleDraggableParamDisplay",
        std::vector<VellViewCreator<ClipTransposeControl>::Attribute>{},
        [](const VellViewInputs& in) { return new ClipTransposeControl(in.rect, in.listener); }));
    return creators;
}
