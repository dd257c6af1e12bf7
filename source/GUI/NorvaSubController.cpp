#include "source/GUI/NorvaSubController.h"

#include "source/Parameters/ParamIds.h"

using namespace vgui;

namespace {

constexpr const char* kGlobalModule = "Global";
// Ids from here on belong to the editor's own parameters.
constexpr vst3::ParamID kFirstUIParamID = 400000000;

}  // namespace

NorvaSubController::NorvaSubController(IController* parent, INorvaController* controller,
                                       const UIDescription* description, IRunLoopService* runLoop)
    : VellSubController(parent, controller, description, runLoop), controller_(controller)
{}

vst3::ParamID NorvaSubController::getParamIdForTag(int32_t tag)
{
    const vst3::ParamID id = controller_->getParamIDFor(kGlobalModule, 0, tag);
    return id == kNoParamID ? static_cast<vst3::ParamID>(tag) : id;
}

double NorvaSubController::getModulatedValue(int32_t tag)
{
    return controller_->getModulatedParamValue(getParamIdForTag(tag), false);
}

int32_t NorvaSubController::getTagForParamId(vst3::ParamID id)
{
    return controller_->getModuleParamIndex(id);
}

void NorvaSubController::setParamNormalized(int32_t tag, double normalized)
{
    const vst3::ParamID id = getParamIdForTag(tag);
    if (controller_->setParamAndPerformEdit(id, normalized) != vst3::kResultOk)
        onParameterChanged(tag, normalized, controller_->getParameterObject(id));
}

NorvaModuleSubController::NorvaModuleSubController(IController* parent, INorvaController* controller,
                                                   const char* moduleType, int32_t moduleIndex,
                                                   const UIDescription* description, IRunLoopService* runLoop)
    : NorvaSubController(parent, controller, description, runLoop), moduleType_(moduleType),
      moduleIndex_(moduleIndex)
{}

vst3::ParamID NorvaModuleSubController::getParamIdForTag(int32_t tag)
{
    vst3::ParamID id = controller_->getParamIDFor(moduleType_, moduleIndex_, tag);
    if (id == kNoParamID)
        id = controller_->getTemplateParamIDFor(moduleType_, moduleIndex_, tag);
    return id == kNoParamID ? static_cast<vst3::ParamID>(tag) : id;
}

int32_t NorvaModuleSubController::getTagForParamId(vst3::ParamID id)
{
    if (id >= kFirstUIParamID)
        return -1;
    return controller_->getModuleParamIndex(id);
}

void NorvaModuleSubController::setModuleIndex(int32_t index)
{
    if (index == moduleIndex_)
        return;
    moduleIndex_ = index;
    rebindControls();
}
