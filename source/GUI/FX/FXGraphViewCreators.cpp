#include "source/GUI/FX/FXGraphViewCreators.h"

#include "source/GUI/FX/CompMeter.h"
#include "source/GUI/FX/EQDisplay.h"
#include "source/GUI/FX/IRDisplay.h"
#include "source/GUI/FX/QMEQMulti.h"
#include "source/GUI/Views/VellViewCreator.h"

std::vector<std::unique_ptr<VellViewCreatorBase>> fxGraphViewCreators()
{
    std::vector<std::unique_ptr<VellViewCreatorBase>> creators;
    creators.push_back(std::make_unique<VellViewCreator<QMEQMulti>>(
        "QMEQMulti", "VellOnOffButton",
        std::vector{SimpleAttribute<QMEQMulti, bool>("isPhaseDisplay", &QMEQMulti::getIsPhaseDisplay,
                                                     &QMEQMulti::setIsPhaseDisplay)},
        [](const VellViewInputs& in) { return new QMEQMulti(in.rect, in.listener, in.tag); }));
    creators.push_back(std::make_unique<VellViewCreator<EQDisplay>>(
        "EQDisplay", "CControl", std::vector<VellViewCreator<EQDisplay>::Attribute>{},
        [](const VellViewInputs& in) { return new EQDisplay(in.rect, in.listener, 0); }));
    creators.push_back(std::make_unique<VellViewCreator<CompMeter>>(
        "CompMeter", "CControl", std::vector<VellViewCreator<CompMeter>::Attribute>{},
        [](const VellViewInputs& in) { return new CompMeter(in.rect, in.listener, in.tag); }));
    creators.push_back(std::make_unique<VellViewCreator<IRDisplay>>(
        "IRDisplay", "CControl", std::vector<VellViewCreator<IRDisplay>::Attribute>{},
        [](const VellViewInputs& in) { return new IRDisplay(in.rect, in.listener, in.tag); }));
    return creators;
}
