/*
 * Builds the creator list for SampleDisplay: one entry tying the view's name to a colour
 * attribute, accessed through the display's own getter and setter, and to a lambda constructing it
 * from rectangle, listener and tag.
 */
#include "source/GUI/Views/SampleViewCreators.h"

#include "source/GUI/Views/SampleDisplay.h"
#include "source/GUI/Views/VellViewCreator.h"

using namespace vgui;

std::vector<std::unique_ptr<VellViewCreatorBase>> sampleViewCreators()
{
    std::vector<std::unique_ptr<VellViewCreatorBase>> creators;
    creators.push_back(std::make_unique<VellViewCreator<SampleDisplay>>(
        "SampleDisplay", "CControl",
        std::vector{ColorAttribute<SampleDisplay>("xfadeShadeColor", &SampleDisplay::getCrossfadeColor,
                                                  &SampleDisplay::setCrossfadeColor)},
        [](const VellViewInputs& in) { return new SampleDisplay(in.rect, in.listener, in.tag); }));
    return creators;
}
