/*
 * Supplies the view factory with one creator, which maps the name "ZoneEditorDisplay", based on
 * "CControl" and without attributes of its own, to a lambda that builds the view from the rect,
 * listener and tag.
 */
#include "source/GUI/Osc/MultiSampleViewCreators.h"

#include "source/GUI/Osc/ZoneEditorDisplay.h"
#include "source/GUI/Views/VellViewCreator.h"

using namespace vgui;

std::vector<std::unique_ptr<VellViewCreatorBase>> multiSampleViewCreators()
{
    std::vector<std::unique_ptr<VellViewCreatorBase>> creators;
    creators.push_back(std::make_unique<VellViewCreator<ZoneEditorDisplay>>(
        "ZoneEditorDisplay", "CControl", std::vector<VellViewCreator<ZoneEditorDisplay>::Attribute>{},
        [](const VellViewInputs& in) { return new ZoneEditorDisplay(in.rect, in.listener, in.tag); }));
    return creators;
}
