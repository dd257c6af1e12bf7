#include "source/GUI/FX/FXViewCreators.h"

#include "source/GUI/FX/FXRackViews.h"
#include "source/GUI/Views/VellViewCreator.h"

std::vector<std::unique_ptr<VellViewCreatorBase>> fxRackViewCreators()
{
    std::vector<std::unique_ptr<VellViewCreatorBase>> creators;
    creators.push_back(std::make_unique<VellViewCreator<FXRackScrollView>>(
        "FXRackScrollView", "NorvaScrollView", std::vector<VellViewCreator<FXRackScrollView>::Attribute>{},
        [](const VellViewInputs& in) { return new FXRackScrollView(in.rect, in.listener); }));
    creators.push_back(std::make_unique<VellViewCreator<FXSidebarRow>>(
        "FXSidebarRow", "CViewContainer", std::vector<VellViewCreator<FXSidebarRow>::Attribute>{},
        [](const VellViewInputs& in) { return new FXSidebarRow(in.rect); }));
    return creators;
}
