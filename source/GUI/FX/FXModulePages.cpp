#include "source/GUI/FX/FXModulePages.h"

#include "source/GUI/FX/FXModuleFactory.h"
#include "source/GUI/FX/FXRackController.h"
#include "source/GUI/Views/TextControls.h"
#include "source/GUI/Views/VellOptionMenu.h"

#include "source/Core/State/ModuleParam.h"
#include "source/Parameters/NorvaParameter.h"

#include <algorithm>
#include <cmath>

using namespace vgui;

namespace {

FXModuleKind kindOf(int32_t fxType)
{
    const FXModuleKind* kind = fxModuleKind(fxType);
    return kind ? *kind : FXModuleKind{"", "", "", -1, -1, -1, -1, -1};
}

}  // namespace

template <int32_t FXTypeNumber>
FXPlainModulePage<FXTypeNumber>::FXPlainModulePage(IController* parent, INorvaController* controller,
                                                   int32_t moduleId, const UIDescription* description,
                                                   IRunLoopService* runLoop)
    : FXModuleSubController(parent, controller, kindOf(FXTypeNumber).typeName, moduleId,
                            kindOf(FXTypeNumber).level, kindOf(FXTypeNumber).wet, kindOf(FXTypeNumber).rate,
                            kindOf(FXTypeNumber).sync, kindOf(FXTypeNumber).swing, description, runLoop)
{}

template class FXPlainModulePage<1>;
template class FXPlainModulePage<2>;
template class FXPlainModulePage<3>;
template class FXPlainModulePage<12>;

FXSplitControllerBase::FXSplitControllerBase(IController* parent, INorvaController* controller,
                                             const char* typeName, int32_t moduleId,
                                             std::vector<int32_t> moduleCountTags,
                                             std::vector<int32_t> bypassTags,
                                             std::vector<std::string> bandLabels,
                                             const UIDescription* description, IRunLoopService* runLoop)
    : FXModuleSubController(parent, controller, typeName, moduleId, kNone, kNone, kNone, kNone, kNone,
                            description, runLoop),
      moduleCountTags_(std::move(moduleCountTags)), bypassTags_(std::move(bypassTags)),
      bandLabels_(std::move(bandLabels))
{
    for (const int32_t tag : moduleCountTags_) {
        vst3::Parameter* parameter = parameterForTag(tag);
        moduleCounts_.push_back(parameter ? moduleCountOf(parameter, parameter->getNormalized()) : 0);
        if (parameter)
            listenForParamChanges(nullptr, static_cast<uint32_t>(tag), false);
    }
}

int32_t FXSplitControllerBase::moduleCountOf(vst3::Parameter* parameter, double normalized)
{
    auto* norva = dynamic_cast<NorvaParameter*>(parameter);
    const double plain = norva && norva->getSpec() ? mapNormalizedToPlain(normalized, *norva->getSpec())
                                                   : parameter->toPlain(normalized);
    // Counts are whole numbers; the normalised round trip may leave one a hair below.
    return std::max(0, static_cast<int32_t>(std::lround(plain)));
}

double FXSplitControllerBase::normalizedModuleCount(vst3::Parameter* parameter, int32_t count)
{
    auto* norva = dynamic_cast<NorvaParameter*>(parameter);
    const double normalized = norva && norva->getSpec() ? plainToNormalized(count, *norva->getSpec())
                                                        : parameter->toNormalized(count);
    return std::clamp(normalized, 0., 1.);
}

int32_t FXSplitControllerBase::getSelectedBand()
{
    const auto band = static_cast<int32_t>(std::lround(getParamPlainValue(kSelectedBandTag)));
    return std::clamp(band, 0, std::max(0, getNumBands() - 1));
}

void FXSplitControllerBase::setSelectedBand(int32_t band)
{
    setParamPlainValue(kSelectedBandTag, band);
}

void FXSplitControllerBase::valueChanged(CControl* control)
{
    if (control && control->getTag() == kSelectedBandTag && getRackController())
        getRackController()->rebuildAfterEventProcessing(true);
    FXModuleSubController::valueChanged(control);
}

void FXSplitControllerBase::onParameterChanged(int32_t tag, double normalized, vst3::Parameter* parameter)
{
    const auto self = vst3::IPtr<FXSplitControllerBase>::share(this);
    for (size_t band = 0; band < moduleCountTags_.size(); ++band)
        if (moduleCountTags_[band] == tag && parameter && getRackController() &&
            moduleCountOf(parameter, normalized) != moduleCounts_[band])
            getRackController()->rebuildAfterEventProcessing(true);
    FXModuleSubController::onParameterChanged(tag, normalized, parameter);
}

void FXSplitControllerBase::onOptionMenuPrePopup(COptionMenu* menu)
{
    if (!menu || menu != static_cast<COptionMenu*>(getPresetMenu()))
        return FXModuleSubController::onOptionMenuPrePopup(menu);
    menu->removeAllEntry();
    FXRackController* rack = getRackController();
    const int32_t position = getPosition();
    menu->addEntry(new LambdaMenuItem("Remove FX Module", [rack, position] {
        if (rack)
            rack->removeFX(position);
    }));
}

FXSplitController::FXSplitController(IController* parent, INorvaController* controller, int32_t moduleId,
                                     const UIDescription* description, IRunLoopService* runLoop)
    : FXSplitControllerBase(parent, controller, "FXSplit", moduleId, {5, 6}, {2, 3}, {"LOWS", "HIGHS"},
                            description, runLoop)
{}

FXSplit3Controller::FXSplit3Controller(IController* parent, INorvaController* controller, int32_t moduleId,
                                       const UIDescription* description, IRunLoopService* runLoop)
    : FXSplitControllerBase(parent, controller, "FXSplit3", moduleId, {7, 8, 9}, {3, 4, 5},
                            {"LOWS", "MIDS", "HIGHS"}, description, runLoop)
{}

FXSplitMSController::FXSplitMSController(IController* parent, INorvaController* controller, int32_t moduleId,
                                         const UIDescription* description, IRunLoopService* runLoop)
    : FXSplitControllerBase(parent, controller, "FXSplitMS", moduleId, {4, 5}, {1, 2}, {"MID", "SIDE"},
                            description, runLoop)
{}
