/*
 * Builds the list of creators that make the effect pages' own views. Each entry joins a view name
 * and a base view name with the attributes the view adds and a lambda that constructs it from the
 * common inputs.
 */
#include "source/GUI/FX/FXViewCreators.h"

#include "source/GUI/FX/FXRackViews.h"
#include "source/GUI/FX/DelayDisplay.h"
#include "source/GUI/FX/DistDisplay.h"
#include "source/GUI/Views/VellViewCreator.h"

std::vector<std::unique_ptr<VellViewCreatorBase>> fxRackViewCreators()
{
    std::vector<std::unique_ptr<VellViewCreatorBase>> creators;
    // The empty attribute list is written with its full type because make_unique cannot deduce one
    // from bare braces.
    creators.push_back(std::make_unique<VellViewCreator<FXRackScrollView>>(
        "FXRackScrollView", "NorvaScrollView", std::vector<VellViewCreator<FXRackScrollView>::Attribute>{},
        [](const VellViewInputs& in) { return new FXRackScrollView(in.rect, in.listener); }));
    creators.push_back(std::make_unique<VellViewCreator<FXSidebarRow>>(
        "FXSidebarRow", "CViewContainer", std::vector<VellViewCreator<FXSidebarRow>::Attribute>{},
        [](const VellViewInputs& in) { return new FXSidebarRow(in.rect); }));
    // Each colour attribute pairs a getter with a setter. This is also the one factory here that
    // passes on the tag.
    creators.push_back(std::make_unique<VellViewCreator<DelayDisplay>>(
        "DelayDisplay", "CControl",
        std::vector{
            ColorAttribute<DelayDisplay>("G1Color", &DelayDisplay::getG1Colour, &DelayDisplay::setG1Colour),
            ColorAttribute<DelayDisplay>("G2Color", &DelayDisplay::getG2Colour, &DelayDisplay::setG2Colour),
            ColorAttribute<DelayDisplay>("lineColor", &DelayDisplay::getLineColour,
                                         &DelayDisplay::setLineColour)},
        [](const VellViewInputs& in) { return new DelayDisplay(in.rect, in.listener, in.tag); }));
    creators.push_back(std::make_unique<VellViewCreator<DistDisplay>>(
        "DistDisplay", "CView", std::vector<VellViewCreator<DistDisplay>::Attribute>{},
        [](const VellViewInputs& in) { return new DistDisplay(in.rect, in.listener); }));
    // Ownership of the creators passes to the caller with the vector.
    return creators;
}
