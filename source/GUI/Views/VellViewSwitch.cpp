/*
 * Keeps a view switch container on the template whose index is the plain value of one parameter.
 * Attaching the container finds the parameter through the page or the editor, registers as its
 * dependent and applies the current value; later change messages take the same path through update
 * to switchTo. The parameter is held by a counted reference until the container is removed, the
 * parameter announces its destruction or this object is destroyed.
 */
#include "source/GUI/Views/VellViewSwitch.h"

#include "sdk/gui/frame/CFrame.h"
#include "sdk/vst3/parameter.h"
#include "source/Controller/NorvaController.h"
#include "source/GUI/Editor/NorvaEditor.h"
#include "source/GUI/VellSubController.h"

#include <cmath>

using namespace vgui;

VellUIDescriptionViewSwitchController::VellUIDescriptionViewSwitchController(UIViewSwitchContainer* container,
                                                                             const UIDescription* description,
                                                                             IController* uiController)
    : UIDescriptionViewSwitchController(container, description, uiController), uiController_(uiController)
{}

VellUIDescriptionViewSwitchController::~VellUIDescriptionViewSwitchController()
{
    releaseParameter();
}

void VellUIDescriptionViewSwitchController::releaseParameter()
{
    // The null check lets removal and the destructor both call this. The dependency goes first,
    // since dropping the reference may destroy the parameter.
    if (!parameter_)
        return;
    parameter_->removeDependent(this);
    parameter_->release();
    parameter_ = nullptr;
}

void VellUIDescriptionViewSwitchController::switchContainerAttached()
{
    releaseParameter();
    vst3::EditController* editController = nullptr;
    vst3::ParamID id = static_cast<vst3::ParamID>(getSwitchControlTag());
    // A page maps the tag to a parameter id of its own; under the editor the tag itself is the id.
    if (auto* page = dynamic_cast<VellSubController*>(uiController_)) {
        editController = page->getEditController();
        id = page->getParamIdForTag(getSwitchControlTag());
    } else if (auto* editor = dynamic_cast<NorvaEditor*>(uiController_)) {
        editController = editor->getNorvaController();
    }
    // The sign is tested on the tag, because -1 cast to the unsigned id is 4294967295.
    if (editController && getSwitchControlTag() >= 0)
        parameter_ = editController->getParameterObject(id);
    if (!parameter_) {
        // Nothing to follow (a template drawn without its pages): the first template shows.
        if (index_ < 0) {
            index_ = 0;
            switchTo(0);
        }
        return;
    }
    parameter_->addRef();
    parameter_->addDependent(this);
    update(parameter_, kChanged);
}

void VellUIDescriptionViewSwitchController::switchContainerRemoved()
{
    releaseParameter();
}

void VellUIDescriptionViewSwitchController::update(vst3::FUnknown*, vst3::int32 message)
{
    if (message == kWillDestroy) {
        releaseParameter();
        return;
    }
    if (message != kChanged || !parameter_)
        return;
    const double plain = parameter_->toPlain(parameter_->getNormalized());
    // The cast truncates, so 2.9 selects 2; NaN and infinity have no integer value and select 0.
    const auto index = std::isfinite(plain) ? static_cast<int32_t>(plain) : 0;
    if (index == index_)
        return;
    index_ = index;
    switchTo(index);
}

void VellUIDescriptionViewSwitchController::switchTo(int32_t index)
{
    auto* container = getContainer();
    if (!container)
        return;
    CFrame* frame = container->getFrame();
    // Only an attached container without animation time waits, and only during event processing,
    // since switching could remove the view whose handler is still running.
    if (!container->isAttached() || !frame || !frame->inEventProcessing() ||
        container->getAnimationTime() != 0) {
        container->setCurrentViewIndex(index);
        return;
    }
    // The container stays alive until the event is over; it owns this controller.
    frame->doAfterEventProcessing([keep = shared(container), index] { keep->setCurrentViewIndex(index); });
}
