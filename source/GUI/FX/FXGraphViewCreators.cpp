/*
 * Builds the list of view creators for the effect graphs: one entry, which makes a QMEQMulti from
 * a layout's rectangle, listener and tag and exposes its isPhaseDisplay flag as a layout
 * attribute.
 */
#include "source/GUI/FX/FXGraphViewCreators.h"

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
    return creators;
}
