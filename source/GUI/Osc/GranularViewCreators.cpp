/*
 * Builds the creators by which the granular page's views can be made by name. Each entry pairs a
 * view name with a base view name, an empty attribute list and a lambda that makes the view from
 * its rectangle, listener and tag. The returned list owns the creators.
 */
#include "source/GUI/Osc/GranularViewCreators.h"

#include "source/GUI/Osc/GranularDisplay.h"
#include "source/GUI/Osc/GranularWindowControl.h"
#include "source/GUI/Views/VellViewCreator.h"

using namespace vgui;

std::vector<std::unique_ptr<VellViewCreatorBase>> granularViewCreators()
{
    std::vector<std::unique_ptr<VellViewCreatorBase>> creators;
    creators.push_back(std::make_unique<VellViewCreator<GranularDisplay>>(
        "GranularDisplay", "XYSampleDisplay", std::vector<VellViewCreator<GranularDisplay>::Attribute>{},
        [](const VellViewInputs& in) { return new GranularDisplay(in.rect, in.listener, in.tag); }));
    creators.push_back(std::make_unique<VellViewCreator<GranularWindowControl>>(
        "GranularWindowControl", "CControl", std::vector<VellViewCreator<GranularWindowControl>::Attribute>{},
        [](const VellViewInputs& in) { return new GranularWindowControl(in.rect, in.listener, in.tag); }));
    // The base name repeats the name of the entry above, so the two strings have to change
    // together.
    creators.push_back(std::make_unique<VellViewCreator<MiniGranularWindowControl>>(
        "MiniGranularWindowControl", "GranularWindowControl",
        std::vector<VellViewCreator<MiniGranularWindowControl>::Attribute>{}, [](const VellViewInputs& in) {
            return new MiniGranularWindowControl(in.rect, in.listener, in.tag);
        }));
    return creators;
}
